// The career series choice (screen 6): a grid of the four event types by the three difficulties with
// lock and won marks; accepting an open series makes it the career's, names its standings riders and
// opens the hub. Cancel opens the leave-career prompt.
#include "Frontend/FEFrontend.h"
#include "Frontend/FECareerCommon.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

// A series index 0..11 packs the grid: index / 3 is the event type's row and index % 3 the
// difficulty's column. The initial update resets the selection and sets the marks from the slot's
// status, where -1 is locked, 0 open and 1 won. The direction handlers work out a target and leave
// the checks to move(), and the render handler places the box from currentsel. seriesbackingout
// switches between grid and prompt: Cancel toggles it, and Accept then either leaves for the main
// menu or sets up the chosen series.
s8 currentsel = 0;
s8 seriesbackingout = 0;

namespace {
char kRosterNames[9][10] = {"Kessler", "Delacroix", "Quint", "Barbeau", "Whitcomb",
                            "Pruett",  "Mallory",   "Okabe", "Dunmore"};
} // namespace
char* const RacerInitStrings[9] = {kRosterNames[0], kRosterNames[1], kRosterNames[2],
                                   kRosterNames[3], kRosterNames[4], kRosterNames[5],
                                   kRosterNames[6], kRosterNames[7], kRosterNames[8]};

namespace {

_smdlhdr* box = nullptr;
s16 boxxpos = 0, boxypos = 0;
_smdlhdr* checkmarks[12] = {};
_smdlhdr* bluecheckmarks[12] = {};

bool locked(int s) { return FE_Career().status[s] == -1; }

// The answers are padded with blanks to their widths (characters) and drawn centred as stored.
struct LeavePrompt {
    const char* question[2];
    const char* exit;
    int exitWidth;
    const char* cancel;
    int cancelWidth;
};
const LeavePrompt kLeavePrompt[5] = {
    {{"Are you sure you want to leave", "Career Mode?"}, "Exit Career", 31, "Cancel", 35},
    {{">Esta#s seguro de que quieres", "dejar el Modo Carrera?"}, "Salir de Carrera", 33, "Cancelar", 35},
    {{"Sei sicuro di voler abbandonare", "la carriera?"}, "SI~", 33, "NO", 35},
    {{"Mo*chtest du den Karriere-Modus", "wirklich verlassen?"}, "Karriere beenden", 28, "Abbrechen", 32},
    {{"Etes-vous su<r(e) de vouloir", "quitter le Mode Carrie\\re ?"}, "Quitter", 33, "Annuler", 33},
};

s32 CareerSeriesChoice_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    FE_StartTitle(329);
    currentsel = 0;
    seriesbackingout = 0;
    static const s32 kLocks[12] = {337, 338, 339, 346, 347, 348, 355, 356, 357, 364, 365, 366};
    static const s32 kWon[12] = {340, 341, 342, 349, 350, 351, 358, 359, 360, 368, 367, 369};
    box = FE_Node(372);
    // The selection has just been set to 0, so the box's position here serves as that of cell 0,
    // from which the render handler counts its offsets.
    if (box) boxxpos = box->x, boxypos = box->y;
    for (int s = 0; s < 12; ++s) {
        checkmarks[s] = FE_Node(kLocks[s]);
        bluecheckmarks[s] = FE_Node(kWon[s]);
        // Locked shows the first node, won the second, open neither. Another status value leaves
        // both alphas as they were.
        switch (FE_Career().status[s]) {
        case -1: FE_SetAlpha(checkmarks[s], 255), FE_SetAlpha(bluecheckmarks[s], 0); break;
        case 1: FE_SetAlpha(checkmarks[s], 0), FE_SetAlpha(bluecheckmarks[s], 255); break;
        case 0: FE_SetAlpha(checkmarks[s], 0), FE_SetAlpha(bluecheckmarks[s], 0); break;
        default: break;
        }
    }
    if (This && This->Type == SM_DL_SCREEN) reinterpret_cast<_sm_dlscreen*>(This)->DefaultFocus = 0;
    SM_AcknowledgeMsg();
    return 0;
}

// The four directions end here: allowed carries the caller's edge test, and the range and lock
// tests follow. A refused move is acknowledged without a cue, and a locked cell is not jumped over
// to reach an open one behind it.
s32 move(int to, bool allowed, int cueA, int cueB) {
    if (allowed && to >= 0 && to < 12 && !locked(to)) {
        currentsel = static_cast<s8>(to);
        FE_PlayCue(cueA, cueB);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerSeriesChoice_OnRight(_smdlhdr*, s32, s32, s32, s32) {
    // The column test stops a step from spilling into the next row: from 2 the target 3 is a valid
    // index, but it belongs to another event type.
    return move(currentsel + 1, currentsel % 3 < 2, 2, 3);
}
s32 CareerSeriesChoice_OnLeft(_smdlhdr*, s32, s32, s32, s32) {
    return move(currentsel - 1, currentsel % 3 > 0, 2, 3);
}
s32 CareerSeriesChoice_OnUp(_smdlhdr*, s32, s32, s32, s32) {
    return move(currentsel - 3, currentsel >= 3, 0, 1);
}
s32 CareerSeriesChoice_OnDown(_smdlhdr*, s32, s32, s32, s32) {
    return move(currentsel + 3, currentsel + 3 < 12, 0, 1);
}

s32 CareerSeriesChoice_OnRender(_smdlhdr*, s32, s32, s32, s32) {
    if (seriesbackingout) {
        fe_popup(popupbox);
        kvFontSetHorizontalAlignment(f_fe, 1);
        const int language = GO->_language;
        if (language >= 0 && language <= 4) {
            const LeavePrompt& p = kLeavePrompt[language];
            kvFontPrintfXY(f_fe, 320, 145, "%s", p.question[0]);
            kvFontPrintfXY(f_fe, 320, 170, "%s", p.question[1]);
            // The blanks follow the text, so centring the padded string shifts the visible words
            // left: Exit Career has 11 characters, and the width 31 adds 20 blanks behind them.
            kvFontPrintfXY(f_fe, 320, 242, "%-*s", p.exitWidth, p.exit);
            kvFontPrintfXY(f_fe, 320, 280, "%-*s", p.cancelWidth, p.cancel);
            kvFontPrintfXY(b_fe, 135, 254, "3");
            kvFontPrintfXY(b_fe, 135, 292, "4");
        }
        // The alignment is put back so that later text in f_fe is not centred too.
        kvFontSetHorizontalAlignment(f_fe, 0);
    } else if (box) {
        // Cells are 102 apart across and 37 down: selection 7 is column 1, row 2, so the box
        // stands 102 right of and 74 below its origin.
        box->x = static_cast<s16>(boxxpos + 102 * (currentsel % 3));
        box->y = static_cast<s16>(boxypos + 37 * (currentsel / 3));
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerSeriesChoice_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    // A second Cancel closes the prompt again, with its own pair of cues.
    seriesbackingout = static_cast<s8>(!seriesbackingout);
    if (seriesbackingout)
        FE_PlayCue(8, 9);
    else
        FE_PlayCue(10, 11);
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerSeriesChoice_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    if (seriesbackingout) {
        seriesbackingout = 0;
        SM_ScreenLink(SCREEN_MAIN_MENU);
    } else {
        CareerData& c = FE_Career();
        // The standings screen takes its series from currentseries, so this choice decides which
        // points and race counter it works on.
        c.currentseries = currentsel;
        // The copy is bounded by the size of savename and may end without a terminator, so the
        // next line writes one just behind it. That needs the name field to be longer than
        // savename.
        x_strncpy(c.player[0].name, c.savename, sizeof c.savename);
        c.player[0].name[sizeof c.savename] = 0;
        GO->sInfo[0].name = c.savename;
        FrontendRacerMap[0] = c.ridernum;
        // Place 0 is the player's, so the roster is used from entry 1: racer i has the same number
        // in the slot's table, in FrontendRacerMap and in GO.
        for (int i = 1; i < 8; ++i) {
            FrontendRacerMap[i] = i;
            x_strncpy(c.player[i].name, RacerInitStrings[i], sizeof c.player[i].name);
            GO->sInfo[i].name = RacerInitStrings[i];
        }
        FE_AcceptFade(This);
        SM_ScreenLink(5);
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 CareerSeriesChoice_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct kCareerSeriesChoiceMap[] = {
    {SM_MSG_INITIALUPDATE, 6, CareerSeriesChoice_OnInitialUpdate},
    {SM_MSG_CANCEL, 6, CareerSeriesChoice_OnCancel},
    {SM_MSG_RENDER, 6, CareerSeriesChoice_OnRender},
    {SM_MSG_ACCEPT, 6, CareerSeriesChoice_OnAccept},
    {SM_MSG_DOWN, 6, CareerSeriesChoice_OnDown},
    {SM_MSG_UP, 6, CareerSeriesChoice_OnUp},
    {SM_MSG_RIGHT, 6, CareerSeriesChoice_OnRight},
    {SM_MSG_SYNC, 6, CareerSeriesChoice_OnSync},
    {SM_MSG_LEFT, 6, CareerSeriesChoice_OnLeft},
    {0, 0, nullptr},
};

} // namespace

s32 CareerSeriesChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kCareerSeriesChoiceMap, This, Msg, Param1, Param2, Param3);
}
