/*
 * Handlers for one screen, dispatched from a message table by StartScreenProc. The initial update
 * stores the clock in the shared currenttime, and each sync measures the fade from it, so the
 * initial update must come first. Rendering watches the demo loop manager's state and reveals the
 * loading box once that state asks for it. The demo loop manager and the box may both be absent,
 * and both are tested before use.
 */
#include "Frontend/FEStartScreen.h"

#include "Common/DemoLoopManager.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FELanguage.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"
#include "util/viza/SM_SMngr.h"

_smdlhdr* sLoadingBox = nullptr;

namespace {

constexpr s32 kLoadingBox = 2107;
constexpr s8 kTitleMusic = 1;

s32 StartScreen_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    This->Alpha = 0;
    // Coming back while the title music is already current leaves it playing instead of starting
    // it again.
    if (currentmusic != kTitleMusic) fe_playMusic(kTitleMusic);
    currenttime = kvClockGetSeconds();
    if (CDemoLoopManager* dl = CDemoLoopManager::DLManPtr) {
        dl->setDemoLoopState(DL_FRONT_END);
        dl->setStartTimer();
    }
    sLoadingBox = FE_Node(kLoadingBox);
    if (sLoadingBox) sLoadingBox->Alpha = 0;
    SM_AcknowledgeMsg();
    return 0;
}

// A one-second fade-in.
s32 StartScreen_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    newtime = kvClockGetSeconds();
    f32 t = newtime - currenttime;
    // Clamped at 1 so that 255 * t still fits the u8 alpha: half a second gives 127, a full second
    // or more 255.
    if (!(t < 1.0f)) t = 1.0f;
    This->Alpha = t > 0 ? static_cast<u8>(static_cast<u32>(255.0f * t)) : 0;
    SM_AcknowledgeMsg();
    return 0;
}

s32 StartScreen_OnRender(_smdlhdr*, s32, s32, s32, s32) {
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    if (dl && dl->getDemoLoopState() == DL_SHOW_LOADING_BOX && sLoadingBox) sLoadingBox->Alpha = 255;
    SM_AcknowledgeMsg();
    return 0;
}

s32 StartScreen_OnStart(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(4, 5);
    SM_ScreenLink(SCREEN_MAIN_MENU);
    SM_AcknowledgeMsg();
    return 0;
}

// Cross and Triangle: neither follows a focus link nor goes back.
s32 StartScreen_OnIgnored(_smdlhdr*, s32, s32, s32, s32) {
    SM_AcknowledgeMsg();
    return 0;
}

s32 StartScreen_OnDestroy(_smdlhdr*, s32, s32, s32, s32) {
    // The box is left at full alpha on the way out; the next initial update hides it again.
    if (sLoadingBox) sLoadingBox->Alpha = 255;
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct StartScreenMap[] = {
    {SM_MSG_INITIALUPDATE, SCREEN_START, StartScreen_OnInitialUpdate},
    {SM_MSG_SYNC, SCREEN_START, StartScreen_OnSync},
    {SM_MSG_CANCEL, SCREEN_START, StartScreen_OnIgnored},
    {SM_MSG_ACCEPT, SCREEN_START, StartScreen_OnIgnored},
    {SM_MSG_START, SCREEN_START, StartScreen_OnStart},
    {SM_MSG_RENDER, SCREEN_START, StartScreen_OnRender},
    {SM_MSG_DESTROY, SCREEN_START, StartScreen_OnDestroy},
    {0, 0, nullptr},
};

} // namespace

s32 StartScreenProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(StartScreenMap, This, Msg, Param1, Param2, Param3);
}
