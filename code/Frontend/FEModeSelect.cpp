/*
 * Runs the event type menu: a message table drives four rows, and the selected row picks the
 * target screen, the letter in fn[0] and trackx. Opening the screen looks up the nodes and
 * prepares the shared fly-in and banners, which each sync then advances. Up and Down keep
 * modenum_modeselect within 0..3, which Accept relies on when it indexes the tables.
 */
#include "Frontend/FEModeSelect.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "base/x_clock.h"

s8 modenum_modeselect = 0;

namespace {
// Entry i of the label, bar, letter and target tables describes row i, so a change of row order
// has to be made in all four.
constexpr s16 kLabelIds[4] = {2046, 2049, 2052, 2055};
constexpr s16 kBarIds[4] = {2048, 2051, 2054, 2057};
constexpr s16 kBannerIds[6] = {2032, 2034, 2036, 2038, 2040, 2042};
constexpr char kLetter[4] = {'b', 'i', 'o', 'f'};
constexpr s32 kTarget[4] = {25, 27, 26, 24};

void highlight(s32 row, u8 alpha) {
    modes[row]->Alpha = alpha;
    swooshes[row]->Alpha = alpha;
}

s32 ModeSelect_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    FE_StartTitle(2045);
    if (modenum_modeselect < 0 || modenum_modeselect > 3) modenum_modeselect = 0;
    for (s32 i = 0; i < 4; ++i) {
        swooshes[i] = FE_Node(kBarIds[i]);
        modes[i] = FE_Node(kLabelIds[i]);
    }
    // Has to follow the loop that fills modes, since it saves each label's x before moving it off
    // screen.
    FE_FlyInStart(modes, 4);
    for (s32 i = 0; i < 4; ++i) highlight(i, 127);
    highlight(modenum_modeselect, 255);
    FE_SetUpBanners(kBannerIds);
    FE_SetDefaultFocus(This, modes[modenum_modeselect]);
    SM_AcknowledgeMsg();
    return 0;
}

s32 ModeSelect_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    // Sets the label alphas again from the selected row on each sync; the bars keep the alpha that
    // highlight() gave them.
    FE_FlyInStep(modes, 4, modenum_modeselect, newtime - currenttime);
    FE_ScrollBanners();
    SM_AcknowledgeMsg();
    return 0;
}

s32 move(s32 dir) {
    // The list does not wrap. A press at either end is acknowledged without a cue, and the row
    // stays as it is.
    if ((dir < 0 && modenum_modeselect == 0) || (dir > 0 && modenum_modeselect == 3)) {
        SM_AcknowledgeMsg();
        return 0;
    }
    highlight(modenum_modeselect, 127);
    modenum_modeselect = static_cast<s8>(modenum_modeselect + dir);
    highlight(modenum_modeselect, 255);
    FE_PlayCue(0, 1);
    return 0;
}
s32 ModeSelect_OnUp(_smdlhdr*, s32, s32, s32, s32) { return move(-1); }
s32 ModeSelect_OnDown(_smdlhdr*, s32, s32, s32, s32) { return move(1); }

s32 ModeSelect_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    const s32 row = modenum_modeselect;
    // Row 2, for example, writes 'o' to fn[0], fades towards screen 26 and sets trackx to 2.
    fn[0] = kLetter[row];
    FE_ExitFade(This, kTarget[row]);
    trackx = static_cast<s8>(row);
    SM_AcknowledgeMsg();
    return 0;
}

s32 ModeSelect_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    // Plays the cue and leaves the message unacknowledged, so the default handling follows.
    FE_PlayCue(8, 9);
    return 0;
}

const _sm_msgmapstruct kMap[] = {
    {SM_MSG_INITIALUPDATE, 28, ModeSelect_OnInitialUpdate},
    {SM_MSG_SYNC, 28, ModeSelect_OnSync},
    {SM_MSG_CANCEL, 28, ModeSelect_OnCancel},
    {SM_MSG_ACCEPT, 28, ModeSelect_OnAccept},
    {SM_MSG_DOWN, 28, ModeSelect_OnDown},
    {SM_MSG_UP, 28, ModeSelect_OnUp},
    {0, 0, nullptr},
};
} // namespace

s32 ModeSelectProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMap, This, Msg, Param1, Param2, Param3);
}
