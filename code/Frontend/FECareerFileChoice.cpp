// The career slot choice (screen 10): the six career slots; a used slot continues at the series choice,
// an empty one opens the name entry; Circle on a used slot asks to delete it (Square yes, Circle no).
#include "Frontend/FEFrontend.h"
#include "Frontend/FEPopupText.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

#include <new>

s8 careerfilechosen = 0;
// 1 while the delete question is open. Up, Down and Accept then do nothing, and Square acts only
// in that state.
s8 careerfilechoicedelete = 0;
// The render handler's loop counter; it stands at kNumCareerSlots after the rows have been drawn.
s8 bt = 0;

void CareerFile_NewRecord(CareerData& c) {
    // A new record over the old one: the name of player row 7 stays as it was, as in a fresh slot.
    char row7[sizeof c.player[7].name];
    for (unsigned i = 0; i < sizeof row7; ++i) row7[i] = c.player[7].name[i];
    // The name is copied out first because destroying the record ends its life. The new one is
    // built at the same address, so it stays in its place in CareerFile and no heap block is taken
    // for it.
    c.~CareerData();
    new (&c) CareerData();
    for (unsigned i = 0; i < sizeof row7; ++i) c.player[7].name[i] = row7[i];
}

namespace {

// The slot under the cursor, with anything out of range read as slot 0, so that it can index
// CareerFile.
int chosen() { return careerfilechosen >= 0 && careerfilechosen < kNumCareerSlots ? careerfilechosen : 0; }

// The yes and no answers are padded with blanks to their widths (characters) and drawn centred at x 370,
// so the visible words sit left of it, next to their glyphs.
struct DeletePrompt {
    const char* question[2];
    FEPopupGlyph yesGlyph, noGlyph;
    s16 yesY;
    const char* yes;
    int yesWidth;
    s16 noY;
    const char* no;
    int noWidth;
};
// Indexed with GO->_language, so the order of the entries must follow the language numbers: 0 is
// the English text, 4 the French.
const DeletePrompt kDeletePrompt[5] = {
    {{"Are you sure you want", "to delete this career?"},
     {'2', 185, 200},
     {'1', 185, 230},
     188,
     "YES",
     32,
     212,
     "NO",
     32},
    {{">Seguro que quieres", "borrar esta carrera?"},
     {'2', 185, 200},
     {'1', 185, 230},
     188,
     " SI~",
     34,
     218,
     "NO",
     32},
    {{"Sei sicuro di voler", "eliminare questa carriera?"},
     {'2', 170, 250},
     {'1', 170, 290},
     238,
     "SI~",
     39,
     278,
     "NO",
     39},
    {{"Mo*chtest du diese Karriere", "wirklich lo*schen?"},
     {'2', 185, 250},
     {'1', 185, 290},
     238,
     "JA",
     33,
     278,
     "NEIN",
     32},
    {{"Etes-vous su<r(e) de vouloir", "effacer cette Carrie\\re ?"},
     {'2', 185, 270},
     {'1', 185, 310},
     258,
     "OUI",
     32,
     298,
     "NON",
     31},
};

s32 CareerFileChoice_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    FE_StartTitle(648);
    // A question left open on an earlier visit does not come back when the screen opens again.
    careerfilechoicedelete = 0;
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnUp(_smdlhdr*, s32, s32, s32, s32) {
    // The cursor must not move while the question is open, because Square erases the slot it
    // stands on at that moment.
    if (careerfilechoicedelete) return 0;
    if (careerfilechosen > 0) {
        --careerfilechosen;
        FE_PlayCue(0, 1);
        return 0;
    }
    // On the first slot there is nowhere to go: the message is acknowledged without a cue, while a
    // real move leaves it unacknowledged.
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnDown(_smdlhdr*, s32, s32, s32, s32) {
    if (careerfilechoicedelete) return 0;
    if (careerfilechosen < kNumCareerSlots - 1) {
        ++careerfilechosen;
        FE_PlayCue(0, 1);
        return 0;
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    if (careerfilechoicedelete) return 0;
    FE_PlayCue(6, 7);
    // Set before the link is chosen, since the next line but one reads the slot through cfc, and
    // FE_Career() finds the career in play by it.
    cfc = static_cast<s8>(chosen());
    FE_AcceptFade(This);
    SM_ScreenLink(CareerFile[cfc].used ? 6 : 9);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    // With the question open, Cancel is only acknowledged, without a cue; the question stays until
    // Circle or Square answers it.
    if (careerfilechoicedelete) return SM_AcknowledgeMsg(), 0;
    FE_PlayCue(8, 9);
    return 0;
}

s32 CareerFileChoice_OnCircle(_smdlhdr*, s32, s32, s32, s32) {
    if (careerfilechoicedelete) {
        FE_PlayCue(9, 10);
        careerfilechoicedelete = 0;
    } else if (CareerFile[chosen()].used) {
        FE_PlayCue(6, 7);
        careerfilechoicedelete = 1;
    } else {
        // An empty slot has nothing to delete, so no question opens.
        FE_PlayCue(8, 9);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnSquare(_smdlhdr*, s32, s32, s32, s32) {
    if (!careerfilechoicedelete) return 0;
    FE_PlayCue(6, 7);
    // This is the slot the question was opened on, as Up and Down are blocked in the meantime. It
    // is replaced by a new record, not just marked empty.
    CareerFile_NewRecord(CareerFile[chosen()]);
    careerfilechoicedelete = 0;
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnRender(_smdlhdr*, s32, s32 pass, s32, s32) {
    // Nothing is drawn on pass 0, and that pass is not acknowledged.
    if (pass == 0) return 0;
    for (bt = 0; bt < kNumCareerSlots; ++bt) {
        const bool lit = bt == careerfilechosen;
        _font* f = lit ? fh_fe : f_fe;
        // Rows are 46 apart, and the chosen one is drawn in the other font with y 10 greater: slot
        // 2 is at 182, or at 192 when chosen.
        const int y = 46 * bt + (lit ? 100 : 90);
        if (CareerFile[bt].used)
            kvFontPrintfXY(f, 170, y, "%.15s", CareerFile[bt].savename);
        else
            kvFontPrintfXY(f, 170, y, "EMPTY SLOT");
    }
    const int language = GO->_language;
    // The language is tested here because it indexes the five-entry prompt table.
    if (careerfilechoicedelete && language >= 0 && language <= 4) {
        const DeletePrompt& p = kDeletePrompt[language];
        fe_popup(popupbox);
        kvFontSetHorizontalAlignment(f_fe, 1);
        kvFontPrintfXY(f_fe, 320, 120, "%s", p.question[0]);
        kvFontPrintfXY(f_fe, 320, 145, "%s", p.question[1]);
        kvFontPrintfXY(b_fe, p.yesGlyph.x, p.yesGlyph.y, "%c", p.yesGlyph.button);
        kvFontPrintfXY(b_fe, p.noGlyph.x, p.noGlyph.y, "%c", p.noGlyph.button);
        // The star takes the width from the argument and the minus puts the blanks on the right:
        // YES at width 32 is three letters and 29 blanks.
        kvFontPrintfXY(f_fe, 370, p.yesY, "%-*s", p.yesWidth, p.yes);
        kvFontPrintfXY(f_fe, 370, p.noY, "%-*s", p.noWidth, p.no);
        // The alignment belongs to the font, and the slot rows are drawn with f_fe too, so it has
        // to be put back before the next frame.
        kvFontSetHorizontalAlignment(f_fe, 0);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileChoice_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerFileChoiceMap[] = {
    {SM_MSG_INITIALUPDATE, 10, CareerFileChoice_OnInitialUpdate},
    {SM_MSG_CANCEL, 10, CareerFileChoice_OnCancel},
    {SM_MSG_RENDER, 10, CareerFileChoice_OnRender},
    {SM_MSG_ACCEPT, 10, CareerFileChoice_OnAccept},
    {SM_MSG_CIRCLE, 10, CareerFileChoice_OnCircle},
    {SM_MSG_SQUARE, 10, CareerFileChoice_OnSquare},
    {SM_MSG_DOWN, 10, CareerFileChoice_OnDown},
    {SM_MSG_UP, 10, CareerFileChoice_OnUp},
    {SM_MSG_SYNC, 10, CareerFileChoice_OnSync},
    {0, 0, nullptr},
};

} // namespace

s32 CareerFileChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerFileChoiceMap, This, Msg, Param1, Param2, Param3);
}
