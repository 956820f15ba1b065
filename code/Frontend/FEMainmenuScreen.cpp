// The main menu (screen 29): one or two players, career, trophy case, options; every button but Cross
// also goes to the cheat manager, and a completed code toggles its cheat with a message at the bottom.
#include "Frontend/FEMainmenuScreen.h"

#include "Audio/ps2/PS2SoundView.h"
#include "Cheats/CheatMgr.h"
#include "Common/DemoLoopManager.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "hal/hardware/hcontrol.h"
#include "util/font/font.h"

// Indexes modes, swooshes and kItemTarget, so it has to stay within 0..4; the screen's opening
// puts a stray value back to 0.
s8 modenum_mm = 0;
u8 twoControllers = 0;

namespace {
// Writable arrays, because fe_playlist holds plain char pointers, which string literals do not
// convert to. A name has to fit 31 characters and its terminator.
char tuneNames[3][32] = {"cdrom0:\\AUDIO\\MENUTUNE.STM", "cdrom0:\\AUDIO\\TITLE.STM",
                         "cdrom0:\\AUDIO\\CREDIT.STM"};
}
char* fe_playlist[3] = {tuneNames[0], tuneNames[1], tuneNames[2]};

void FE_StartMenuTune() {
    // Coming back to the menu with the tune already current leaves it playing instead of starting
    // it over. currentmusic is set even without a music view.
    if (currentmusic == 0) return;
    if (PS2MusicPlay) {
        PS2MusicPlay->setPlaylist(1, fe_playlist);
        PS2MusicPlay->playlistSetSong(0);
        PS2MusicPlay->pauseMusic(false);
    }
    currentmusic = 0;
}

namespace {
// These tables run in parallel: entry i of the item, swoosh and target lists belongs to menu item
// i. Items 0 and 1 share target 23 and differ in the playerx that Accept sets.
constexpr s16 kItemIds[5] = {2086, 2090, 2093, 2096, 2099};
constexpr s16 kSwooshIds[5] = {2088, 2092, 2095, 2098, 1266};
constexpr s16 kBannerIds[6] = {2070, 2072, 2074, 2076, 2078, 2080};
constexpr s32 kItemTarget[5] = {23, 23, 10, 11, 17};

// A completed code toggles its cheat in the options; the cursor then starts again at the root.
void cheatFeed(CheatButton b) {
    CCheatMgr* m = CCheatMgr::theCheatMgr;
    if (!m) return;
    const CheatName c = m->addButtonPress(b);
    // The bound keeps the shift inside the 32-bit mask. Cheat 5 flips bit 0x20, so entering the
    // same code again switches it off.
    if (c != CHEAT_INVALID && c < 32) {
        if (GO) GO->_cheatList ^= 1u << c;
        m->reset();
    }
}

void highlight(s32 item, u8 alpha) {
    modes[item]->Alpha = alpha;
    swooshes[item]->Alpha = alpha;
}

s32 MainmenuScreen_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    FE_StartMenuTune();
    // The fly-in measures its elapsed time from this stamp.
    currenttime = kvClockGetSeconds();
    FE_StartTitle(2089);
    mmheadsw = FE_Node(2085);
    mmheadsw->Alpha = 0;
    if (modenum_mm < 0 || modenum_mm > 4) modenum_mm = 0;
    for (s32 i = 0; i < 5; ++i) {
        swooshes[i] = FE_Node(kSwooshIds[i]);
        modes[i] = FE_Node(kItemIds[i]);
    }
    // Needs modes filled by the loop above. The node arrays are shared with the event type screen,
    // so they are looked up afresh at each opening.
    FE_FlyInStart(modes, 5);
    for (s32 i = 0; i < 5; ++i) highlight(i, 127);
    highlight(modenum_mm, 255);
    FE_SetUpBanners(kBannerIds);
    FE_SetDefaultFocus(This, modes[modenum_mm]);
    if (CDemoLoopManager::DLManPtr) CDemoLoopManager::DLManPtr->setDemoLoopState(DL_DISABLED);
    return 0;
}

s32 MainmenuScreen_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    newtime = kvClockGetSeconds();
    // Rewrites the alpha of the items on each sync, so there the highlight comes from modenum_mm;
    // the swooshes keep what highlight() gave them.
    FE_FlyInStep(modes, 5, modenum_mm, newtime - currenttime);
    FE_ScrollBanners();
    return 0;
}

// Up and Down: the two-player item is skipped while only one controller is plugged in.
s32 move(s32 dir, CheatButton b) {
    // Fed before the end-of-list test, so Up and Down count towards a code even when the cursor
    // cannot move.
    cheatFeed(b);
    if ((dir < 0 && modenum_mm == 0) || (dir > 0 && modenum_mm == 4)) {
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(0, 1);
    highlight(modenum_mm, 127);
    modenum_mm = static_cast<s8>(modenum_mm + dir);
    // With one controller, Down from 0 passes 1 and lands on 2, and Up from 2 lands on 0. One
    // extra step is enough and cannot leave 0..4, since item 1 has a neighbour on both sides.
    if (!twoControllers && modenum_mm == 1) modenum_mm = static_cast<s8>(modenum_mm + dir);
    highlight(modenum_mm, 255);
    return 0;
}
s32 MainmenuScreen_OnUp(_smdlhdr*, s32, s32, s32, s32) { return move(-1, BTN_CHEAT_UP); }
s32 MainmenuScreen_OnDown(_smdlhdr*, s32, s32, s32, s32) { return move(1, BTN_CHEAT_DOWN); }

// The message table takes plain function pointers, so the button is a template argument and each
// button gets its own handler.
template <CheatButton B> s32 OnCheatButton(_smdlhdr*, s32, s32, s32, s32) {
    cheatFeed(B);
    SM_AcknowledgeMsg();
    return 0;
}

s32 MainmenuScreen_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    const s32 item = modenum_mm >= 0 && modenum_mm <= 4 ? modenum_mm : 0;
    FE_AcceptFade(This);
    SM_ScreenLink(kItemTarget[item]);
    // Only the first two items set the player count; the others leave playerx as it was.
    if (item == 0) playerx = 1;
    if (item == 1) playerx = 2;
    // Drops a half-entered code, so it is not carried on to the next visit.
    if (CCheatMgr::theCheatMgr) CCheatMgr::theCheatMgr->reset();
    SM_AcknowledgeMsg();
    return 0;
}

s32 MainmenuScreen_OnRender(_smdlhdr*, s32, s32, s32, s32) {
    // Both pads are polled on each render. When one is pulled out while the two-player item is
    // highlighted, the selection falls back to item 0, so Accept cannot start two players.
    if (kvControlGetIsPhysicalPadConnected(0) && kvControlGetIsPhysicalPadConnected(4)) {
        twoControllers = 1;
    } else {
        twoControllers = 0;
        if (modenum_mm == 1) modenum_mm = 0;
    }
    // Not initialised here: the text is printed only after getCheat has returned true.
    char text[CCheatMgr::kMaxText];
    if (CCheatMgr::theCheatMgr && CCheatMgr::theCheatMgr->getCheat(GO, text) && fh_fe)
        kvFontPrintfXY(fh_fe, 10, 410, "%s", text);
    SM_AcknowledgeMsg();
    return 0;
}

// Triangle arrives as the cancel message and is fed to the cheat manager like the other buttons,
// so this table gives it no way out of the menu. The zero row ends the table.
const _sm_msgmapstruct kMap[] = {
    {SM_MSG_INITIALUPDATE, 29, MainmenuScreen_OnInitialUpdate},
    {SM_MSG_CANCEL, 29, OnCheatButton<BTN_CHEAT_TRIANGLE>},
    {SM_MSG_SYNC, 29, MainmenuScreen_OnSync},
    {SM_MSG_ACCEPT, 29, MainmenuScreen_OnAccept},
    {SM_MSG_UP, 29, MainmenuScreen_OnUp},
    {SM_MSG_DOWN, 29, MainmenuScreen_OnDown},
    {SM_MSG_LEFT, 29, OnCheatButton<BTN_CHEAT_LEFT>},
    {SM_MSG_RIGHT, 29, OnCheatButton<BTN_CHEAT_RIGHT>},
    {SM_MSG_CIRCLE, 29, OnCheatButton<BTN_CHEAT_CIRCLE>},
    {SM_MSG_SQUARE, 29, OnCheatButton<BTN_CHEAT_SQUARE>},
    {SM_MSG_L1, 29, OnCheatButton<BTN_CHEAT_L1>},
    {SM_MSG_R1, 29, OnCheatButton<BTN_CHEAT_R1>},
    {SM_MSG_L2, 29, OnCheatButton<BTN_CHEAT_L2>},
    {SM_MSG_R2, 29, OnCheatButton<BTN_CHEAT_R2>},
    {SM_MSG_RENDER, 29, MainmenuScreen_OnRender},
    {0, 0, nullptr},
};
} // namespace

s32 MainmenuProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMap, This, Msg, Param1, Param2, Param3);
}
