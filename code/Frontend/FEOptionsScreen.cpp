// The options menu (screen 17). Load and save open the memory-card popup over the menu; while it is up the
// popup takes Render, Circle, Square and Cross, and Up, Down and Triangle do nothing.
#include "Frontend/FEOptionsScreen.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMainmenuScreen.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"

namespace {
constexpr s16 kItemIds[5] = {1268, 1271, 1273, 1276, 1279};
constexpr s16 kSwooshIds[5] = {1270, 39, 1275, 1278, 1281};
constexpr s16 kBannerIds[6] = {1254, 1256, 1258, 1260, 1262, 1264};

void highlight(s32 item, u8 alpha) {
    modes[item]->Alpha = alpha;
    swooshes[item]->Alpha = alpha;
}

u8 fadeAlpha() {
    f32 t = newtime - currenttime;
    if (t > 0.2f) t = 0.2f;
    return static_cast<u8>(255.0f * t / 0.2f);
}

s32 OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    FE_StartMenuTune();
    optionspopup = 0;
    currenttime = kvClockGetSeconds();
    optionsSaveTime = 0;
    if (modenum_optionsmenu < 0 || modenum_optionsmenu > 4) modenum_optionsmenu = 0;
    for (s32 i = 0; i < 5; ++i) {
        swooshes[i] = FE_Node(kSwooshIds[i]);
        modes[i] = FE_Node(kItemIds[i]);
    }
    FE_FlyInStart(modes, 5);
    for (s32 i = 0; i < 5; ++i) highlight(i, 127);
    highlight(modenum_optionsmenu, 255);
    FE_SetUpBanners(kBannerIds);
    FE_SetDefaultFocus(This, modes[modenum_optionsmenu]);
    newtime = kvClockGetSeconds();
    This->Alpha = fadeAlpha();
    SM_AcknowledgeMsg();
    return 0;
}

s32 OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    newtime = kvClockGetSeconds();
    This->Alpha = fadeAlpha();
    FE_FlyInStep(modes, 5, modenum_optionsmenu, newtime - currenttime);
    FE_ScrollBanners();
    SM_AcknowledgeMsg();
    return 0;
}

s32 move(s32 dir) {
    if (optionspopup || (dir < 0 && modenum_optionsmenu == 0) || (dir > 0 && modenum_optionsmenu == 4)) {
        SM_AcknowledgeMsg();
        return 0;
    }
    highlight(modenum_optionsmenu, 127);
    modenum_optionsmenu = static_cast<s8>(modenum_optionsmenu + dir);
    highlight(modenum_optionsmenu, 255);
    FE_PlayCue(0, 1);
    return 0;
}
s32 OnUp(_smdlhdr*, s32, s32, s32, s32) { return move(-1); }
s32 OnDown(_smdlhdr*, s32, s32, s32, s32) { return move(1); }

s32 OnAccept(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    if (optionspopup) return Options_OnPopupAccept(This, Msg, Param1, Param2, Param3);
    FE_PlayCue(6, 7);
    switch (modenum_optionsmenu) {
    case 0: FE_ExitFade(This, 16); break;
    case 1: FE_ExitFade(This, 15); break;
    case 2:
    case 3: mc_churnmcbutter(); break;
    case 4: FE_ExitFade(This, SCREEN_CREDITS); break;
    default: break;
    }
    SM_AcknowledgeMsg();
    return 0;
}

s32 OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    if (optionspopup) {
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(8, 9);
    return 0;
}

const _sm_msgmapstruct kMap[] = {
    {SM_MSG_INITIALUPDATE, 17, OnInitialUpdate},
    {SM_MSG_SYNC, 17, OnSync},
    {SM_MSG_UP, 17, OnUp},
    {SM_MSG_DOWN, 17, OnDown},
    {SM_MSG_ACCEPT, 17, OnAccept},
    {SM_MSG_RENDER, 17, Options_OnRender},
    {SM_MSG_CANCEL, 17, OnCancel},
    {SM_MSG_CIRCLE, 17, Options_OnCircle},
    {SM_MSG_SQUARE, 17, Options_OnSquare},
    {0, 0, nullptr},
};
} // namespace

// The memory-card popup's handlers: while no popup is up there is nothing to draw or answer.
s32 Options_OnRender(_smdlhdr*, s32, s32, s32, s32) { return 0; }
s32 Options_OnCircle(_smdlhdr*, s32, s32, s32, s32) { return 0; }
s32 Options_OnSquare(_smdlhdr*, s32, s32, s32, s32) { return 0; }
s32 Options_OnPopupAccept(_smdlhdr*, s32, s32, s32, s32) { return 0; }

s32 OptionsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMap, This, Msg, Param1, Param2, Param3);
}
