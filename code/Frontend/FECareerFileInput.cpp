// The career name entry (screen 9): an on-screen keyboard types a name of up to nine characters, the first
// as its key is labelled and the rest in lower case; Done gives the slot its name and opens the rider
// choice.
#include "Frontend/FEFrontend.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"

#include <initializer_list>

// Defined in FECareerFileChoice.cpp and declared by hand here, so a change of its signature has to
// be made in both places.
void CareerFile_NewRecord(CareerData& c);

char careerfilename[16] = {};
// Characters typed so far, 0 to 9, and also the index where the next one goes.
s8 countch = 0;
const char DefFileName[] = " ";

namespace {

constexpr int kMaxNameChars = 9;

// The label is compared with the words of all the languages at once, so the language setting is
// not needed.
bool isOneOf(const char* label, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (x_strcmp(label, n) == 0) return true;
    return false;
}

// The focused key's label: the string of its first child, a text node; null when there is no focused
// key, no child, or no text.
const char* focusedLabel() {
    const s32 id = SM_GetSelectedControl();
    if (id < 0) return nullptr;
    _smdlhdr* key = FE_Node(id);
    if (!key || !key->pChildren) return nullptr;
    _smdlhdr* child = SM_DLNode(key->pChildren);
    // The type is tested before the cast below, since only a text node may be read as _sm_dltext.
    if (!child || child->Type != SM_DL_TEXT) return nullptr;
    const s32 index = reinterpret_cast<_sm_dltext*>(child)->StringIndex;
    if (index < 0) return nullptr;
    const char* label = SM_GetStringByID(index);
    return label && label[0] ? label : nullptr;
}

// Takes back the last character by writing a blank over it, without ending the string there: Alex
// erased twice is Al and two blanks, with countch at 2.
void erase() {
    if (careerfilename[0] != ' ' && careerfilename[0] != 0 && countch > 0) {
        --countch;
        careerfilename[countch] = ' ';
    }
}

s32 CareerFileInput_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    if (This && This->Type == SM_DL_SCREEN) {
        _smdlhdr* first = FE_Node(579);
        // The focus goes to node 579 on each opening; without that node the link is set to 0.
        reinterpret_cast<_sm_dlscreen*>(This)->DefaultFocus = first ? SM_DLLink(first) : 0;
    }
    // The slot is renewed as the screen opens, before a name is typed, so leaving with Cancel does
    // not bring the old record back.
    CareerFile_NewRecord(FE_Career());
    // The whole buffer is zeroed because typing adds one character at a time and writes no
    // terminator; the zeros behind it end the string.
    for (char& ch : careerfilename) ch = 0;
    countch = 0;
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileInput_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    const char* label = focusedLabel();
    if (!label) {
    } else if (isOneOf(label, {"Done", "Hecho", "Fertig", "Fatto", "OK"})) {
        // Done with no characters typed neither names the slot nor leaves the screen.
        if (countch > 0) {
            // Ends the name at the typed length, which cuts off the blanks that erase() leaves
            // behind.
            careerfilename[countch] = 0;
            CareerData& c = FE_Career();
            x_strncpy(c.savename, careerfilename, sizeof c.savename);
            // A bounded string copy may fill the field without a terminator, so the last byte is
            // set by hand.
            c.savename[sizeof c.savename - 1] = 0;
            FE_PlayCue(6, 7);
            FE_AcceptFade(This);
            SM_ScreenLink(8);
        }
    } else if (isOneOf(label, {"Backspace", "Retroceder", "Indietro", "Retour arrie\\re"})) {
        FE_PlayCue(10, 11);
        erase();
    } else if (countch < kMaxNameChars) {
        // Only the label's first character is taken. countch is at most 8 here, so the ninth
        // character goes to index 8 and index 9 stays free for the terminator.
        careerfilename[countch] = label[0];
        // Starts at the new character, so the first keeps its case: A and then B gives Ab. Behind
        // the new one there are only blanks or zeros.
        if (countch > 0) x_strtolower(careerfilename + countch);
        ++countch;
        FE_PlayCue(6, 7);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileInput_OnCircle(_smdlhdr*, s32, s32, s32, s32) {
    erase();
    // The cue plays even when there was nothing to erase.
    FE_PlayCue(10, 11);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerFileInput_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(8, 9);
    return 0;
}

s32 keyMove() {
    // Not acknowledged, so the focus may follow the key's own link; an acknowledged move would
    // keep it where it is.
    FE_PlayCue(2, 3);
    return 0;
}
s32 CareerFileInput_OnDown(_smdlhdr*, s32, s32, s32, s32) { return keyMove(); }
s32 CareerFileInput_OnUp(_smdlhdr*, s32, s32, s32, s32) { return keyMove(); }
s32 CareerFileInput_OnRight(_smdlhdr*, s32, s32, s32, s32) { return keyMove(); }
s32 CareerFileInput_OnLeft(_smdlhdr*, s32, s32, s32, s32) { return keyMove(); }

s32 CareerFileInput_OnRender(_smdlhdr*, s32, s32 pass, s32, s32) {
    if (pass == 0) return 0;
    if (careerfilename[0] == 0)
        kvFontPrintfXY(f_fe, 200, 315, "%s", DefFileName);
    else
        kvFontPrintfXY(f_fe, 200, 315, "%.15s", careerfilename);
    return 0;
}

s32 CareerFileInput_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    // Only the screen's fade-in: the name entry has no title of its own.
    newtime = kvClockGetSeconds();
    f32 t = newtime - currenttime;
    // Limits the alpha to 255, so it cannot wrap round in the byte: 0.05 seconds gives 63, and any
    // time past 0.2 gives 255.
    if (t > 0.2f) t = 0.2f;
    FE_SetAlpha(This, static_cast<u8>(255.0f * (t / 0.2f)));
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerFileInputMap[] = {
    {SM_MSG_INITIALUPDATE, 9, CareerFileInput_OnInitialUpdate},
    {SM_MSG_CANCEL, 9, CareerFileInput_OnCancel},
    {SM_MSG_RENDER, 9, CareerFileInput_OnRender},
    {SM_MSG_ACCEPT, 9, CareerFileInput_OnAccept},
    {SM_MSG_CIRCLE, 9, CareerFileInput_OnCircle},
    {SM_MSG_DOWN, 9, CareerFileInput_OnDown},
    {SM_MSG_UP, 9, CareerFileInput_OnUp},
    {SM_MSG_RIGHT, 9, CareerFileInput_OnRight},
    {SM_MSG_LEFT, 9, CareerFileInput_OnLeft},
    {SM_MSG_SYNC, 9, CareerFileInput_OnSync},
    {0, 0, nullptr},
};

} // namespace

s32 CareerFileInputProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerFileInputMap, This, Msg, Param1, Param2, Param3);
}
