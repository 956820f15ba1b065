/*
 * Lets two players edit a control preset and a vibration switch side by side. The message map at
 * the end routes each message to a handler, and the initial update must come first: it copies the
 * game options into the working arrays and looks up the label nodes the others write to. Direction
 * messages carry the pad in Param1, which selects the player, whose current row then decides what
 * changes. What is chosen shows through label alpha alone. Accept writes the working copies back,
 * while Cancel leaves the options untouched.
 */
#include "Frontend/FEControlScreen.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"

s8 preset[2];
s8 vibrationstate[2];
s8 Control_ItemCurrent[2];
_smdlhdr* P_presets[16];
_smdlhdr* Textplayer[2];
_smdlhdr* Textvibration[2];
_smdlhdr* Textvibrationstate[4]; // player 1 off, on; player 2 off, on

namespace {
constexpr s16 kPresetBase[2] = {1072, 1166}; // preset k at base + 10 k
constexpr s16 kPlayerIds[2] = {1071, 1165};
constexpr s16 kVibrationIds[2] = {1154, 1248};
// In each pair the off label comes first although its id is the higher one; showVibration relies
// on that order, off at p * 2 and on at p * 2 + 1.
constexpr s16 kStateIds[4] = {1156, 1155, 1250, 1249};

// The player whose pad sent the message: pad 0 (port 1) player 1, pad 4 (port 2) player 2; -1 else.
s32 playerOf(s32 Param1) {
    const s32 pad = Param1 & 0xFF;
    return pad == 0 ? 0 : pad == 4 ? 1 : -1;
}

s32 clampPreset(s32 v) { return v < 0 ? 0 : v > 7 ? 7 : v; }

void showVibration(s32 p) {
    Textvibrationstate[p * 2]->Alpha = vibrationstate[p] ? 0 : 255;
    Textvibrationstate[p * 2 + 1]->Alpha = vibrationstate[p] ? 255 : 0;
}

s32 Control_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    currenttime = kvClockGetSeconds();
    for (s32 p = 0; p < 2; ++p) {
        Control_ItemCurrent[p] = 0;
        // Values from a damaged save are kept inside the eight presets.
        preset[p] = static_cast<s8>(clampPreset(static_cast<s8>(GO ? GO->presetHumanControls[p] & 0xFF : 0)));
        vibrationstate[p] = static_cast<s8>(GO ? GO->vibrationEnabled[p] & 0xFF : 0);
    }
    for (s32 p = 0; p < 2; ++p)
        for (s32 k = 0; k < 8; ++k) {
            // Player 2's preset 3, for instance, is slot 8 + 3 = 11 and node 1166 + 30 = 1196. All
            // start hidden, and one per player is raised after the loop.
            P_presets[p * 8 + k] = FE_Node(kPresetBase[p] + 10 * k);
            P_presets[p * 8 + k]->Alpha = 0;
        }
    P_presets[preset[0]]->Alpha = 255;
    P_presets[8 + preset[1]]->Alpha = 255;
    for (s32 p = 0; p < 2; ++p) {
        Textplayer[p] = FE_Node(kPlayerIds[p]);
        Textplayer[p]->Alpha = 255;
        Textvibration[p] = FE_Node(kVibrationIds[p]);
        Textvibration[p]->Alpha = 127;
    }
    for (s32 i = 0; i < 4; ++i) {
        Textvibrationstate[i] = FE_Node(kStateIds[i]);
        Textvibrationstate[i]->Alpha = 0;
    }
    showVibration(0);
    showVibration(1);
    FE_SetDefaultFocus(This, nullptr);
    SM_AcknowledgeMsg();
    return 0;
}

s32 Control_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    f32 t = kvClockGetSeconds() - currenttime;
    // Without this cap the product would pass 255 and no longer fit the u8 alpha. Halfway, at 0.1
    // s, the alpha is 127.
    if (t > 0.2f) t = 0.2f;
    This->Alpha = static_cast<u8>(255.0f * t / 0.2f);
    SM_AcknowledgeMsg();
    return 0;
}

s32 Control_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    FE_PlayCue(8, 9);
    SM_ScreenLink(17);
    SM_AcknowledgeMsg();
    return 0;
}

s32 Control_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    if (GO)
        for (s32 p = 0; p < 2; ++p) {
            GO->presetHumanControls[p] = preset[p];
            GO->vibrationEnabled[p] = static_cast<u32>(static_cast<s32>(vibrationstate[p]));
        }
    FE_ExitFade(This, 17);
    SM_AcknowledgeMsg();
    return 0;
}

// Down from the preset row and Up from the vibration row change the player's row; the other way round
// they are swallowed.
s32 changeRow(s32 Param1, s32 to) {
    const s32 p = playerOf(Param1);
    if (p < 0 || Control_ItemCurrent[p] == to) {
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(0, 1);
    // The active row's label is drawn at 255 and the other at 127, the same pair of values the
    // initial update sets for row 0.
    Textplayer[p]->Alpha = to ? 127 : 255;
    Textvibration[p]->Alpha = to ? 255 : 127;
    Control_ItemCurrent[p] = static_cast<s8>(to);
    return 0;
}
s32 Control_OnDown(_smdlhdr*, s32, s32 Param1, s32, s32) { return changeRow(Param1, 1); }
s32 Control_OnUp(_smdlhdr*, s32, s32 Param1, s32, s32) { return changeRow(Param1, 0); }

// On the vibration row either direction toggles the switch, so dir matters only for presets. Those
// stop at 0 and 7 instead of wrapping, and a step past the end plays no cue.
s32 changeValue(s32 Param1, s32 dir) {
    const s32 p = playerOf(Param1);
    if (p < 0) {
        SM_AcknowledgeMsg();
        return 0;
    }
    if (Control_ItemCurrent[p] == 1) {
        FE_PlayCue(2, 3);
        vibrationstate[p] = vibrationstate[p] ? 0 : 1;
        showVibration(p);
        return 0;
    }
    const s32 next = preset[p] + dir;
    if (next < 0 || next > 7) {
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(2, 3);
    // The old label must be hidden before preset[p] changes, because its slot is computed from
    // that value.
    P_presets[p * 8 + preset[p]]->Alpha = 0;
    preset[p] = static_cast<s8>(next);
    P_presets[p * 8 + preset[p]]->Alpha = 255;
    return 0;
}
s32 Control_OnLeft(_smdlhdr*, s32, s32 Param1, s32, s32) { return changeValue(Param1, -1); }
s32 Control_OnRight(_smdlhdr*, s32, s32 Param1, s32, s32) { return changeValue(Param1, 1); }

const _sm_msgmapstruct kMap[] = {
    {SM_MSG_INITIALUPDATE, 16, Control_OnInitialUpdate},
    {SM_MSG_SYNC, 16, Control_OnSync},
    {SM_MSG_CANCEL, 16, Control_OnCancel},
    {SM_MSG_ACCEPT, 16, Control_OnAccept},
    {SM_MSG_UP, 16, Control_OnUp},
    {SM_MSG_DOWN, 16, Control_OnDown},
    {SM_MSG_LEFT, 16, Control_OnLeft},
    {SM_MSG_RIGHT, 16, Control_OnRight},
    {0, 0, nullptr},
};
} // namespace

s32 ControlProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMap, This, Msg, Param1, Param2, Param3);
}
