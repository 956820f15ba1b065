/*
 * Runs the audio settings by showing and hiding nodes: each volume step and speaker mode has its
 * own node, and Alpha picks the one seen. The initial update must come first, because it fills the
 * node tables that the other handlers write through without a null test. Up and Down move
 * modenum_audiocfg, Left and Right change the value of the row it names, and Accept switches a
 * track. Changes go from the working arrays to GO, while a second copy taken on opening gives
 * Cancel the values to restore.
 */
#include "Frontend/FEAudioCfgScreen.h"

#include "Audio/ps2/PS2SoundView.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "Frontend/FETransitions.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "base/x_string.h"

s8 modenum_audiocfg = 0;
// Values per row: rows 0 and 1 have steps 0 to 10, row 2 has modes 0 to 2. change() looks up only
// these three rows.
const s8 Audio_ItemCount[15] = {11, 11, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
s8 Audio_ItemCurrent[15];
s8 Audio_ItemCurrentSave[15];
s8 audiocfg_playlist[12];
s8 songs[12];
_smdlhdr* Audio_sound[11];
_smdlhdr* Audio_music[11];
_smdlhdr* Audio_channel[3];
_smdlhdr* Audio_tune[12];
_smdlhdr* Audio_check[12];
_smdlhdr* Audio_x[12];
_smdlhdr** Audio_modes[15];

namespace {
constexpr s16 kTuneIds[12] = {1006, 1010, 1014, 1018, 1022, 1030, 1026, 1034, 1038, 1042, 1046, 1052};
constexpr s16 kCheckIds[12] = {1008, 1012, 1016, 1020, 1024, 1028, 1032, 1036, 1040, 1044, 1048, 1051};
constexpr s16 kCrossIds[12] = {1007, 1011, 1015, 1019, 1023, 1027, 1031, 1035, 1039, 1043, 1047, 1050};
constexpr s16 kSwooshIds[4] = {917, 969, 995, 1003};
constexpr s16 kModeIds[3] = {914, 966, 992};

// The nearest of the eleven steps; a volume outside 0..1 is held to the ends.
s8 stepOf(f32 volume) {
    // Adding 0.5 makes the truncating cast round: 0.74 gives 7.9 and step 7, 0.76 gives 8.1 and
    // step 8.
    const s32 s = static_cast<s32>(0.5f + 10.0f * volume);
    return static_cast<s8>(s < 0 ? 0 : s > 10 ? 10 : s);
}

// A row outside 0 to 14 reads as 0, which keeps the result a valid index for the fifteen-entry
// tables.
s32 row() { return modenum_audiocfg >= 0 && modenum_audiocfg <= 14 ? modenum_audiocfg : 0; }

// Tick and cross lie in pairs, so one is always shown and the other hidden; any non-zero switch
// counts as on.
void showTrack(s32 k) {
    Audio_check[k]->Alpha = audiocfg_playlist[k] ? 255 : 0;
    Audio_x[k]->Alpha = audiocfg_playlist[k] ? 0 : 255;
}

void sendVolumes() {
    if (PS2MusicPlay && GO) PS2MusicPlay->setVolume(GO->musicVolume, GO->soundVolume);
}

s32 Audio_OnInitialUpdate(_smdlhdr* This, s32, s32, s32, s32) {
    // A row from 0 to 2 is kept from the last visit. A track row goes back to 0, because modes has
    // focus nodes for the first three rows only and is indexed with this value below.
    if (modenum_audiocfg >= 3 || modenum_audiocfg < 0) modenum_audiocfg = 0;
    currenttime = kvClockGetSeconds();
    for (s32 k = 0; k < 11; ++k) {
        Audio_sound[k] = FE_Node(919 + 2 * k);
        Audio_music[k] = FE_Node(971 + 2 * k);
        Audio_sound[k]->Alpha = 0;
        Audio_music[k]->Alpha = 0;
    }
    for (s32 k = 0; k < 3; ++k) {
        Audio_channel[k] = FE_Node(997 + 2 * k);
        Audio_channel[k]->Alpha = 0;
    }
    for (s32 k = 0; k < 12; ++k) {
        Audio_tune[k] = FE_Node(kTuneIds[k]);
        Audio_check[k] = FE_Node(kCheckIds[k]);
        Audio_x[k] = FE_Node(kCrossIds[k]);
        Audio_check[k]->Alpha = 0;
        Audio_x[k]->Alpha = 0;
        Audio_tune[k]->Alpha = 255;
        // A track row has a single node, so its table is just the address of that entry: row 3
        // points at Audio_tune[0], row 14 at Audio_tune[11].
        Audio_modes[3 + k] = &Audio_tune[k];
    }
    Audio_modes[0] = Audio_sound;
    Audio_modes[1] = Audio_music;
    Audio_modes[2] = Audio_channel;
    // Without GO the three value rows stay at 0, which still picks a valid node in the loop that
    // lights them.
    x_memset(Audio_ItemCurrent, 0, sizeof Audio_ItemCurrent);
    if (GO) {
        Audio_ItemCurrent[0] = stepOf(GO->soundVolume);
        Audio_ItemCurrent[1] = stepOf(GO->musicVolume);
        Audio_ItemCurrent[2] = static_cast<s8>(GO->audioType >= 0 && GO->audioType <= 2 ? GO->audioType : 0);
    }
    for (s32 r = 0; r < 3; ++r) Audio_modes[r][Audio_ItemCurrent[r]]->Alpha = 255;
    for (s32 i = 0; i < 4; ++i) {
        swooshes[i] = FE_Node(kSwooshIds[i]);
        swooshes[i]->Alpha = 127;
    }
    swooshes[modenum_audiocfg]->Alpha = 255;
    for (s32 i = 0; i < 3; ++i) modes[i] = FE_Node(kModeIds[i]);
    FE_SetDefaultFocus(This, modes[modenum_audiocfg]);
    if (GO) x_memcpy(audiocfg_playlist, GO->mplaylist, 12);
    for (s32 k = 0; k < 12; ++k) showTrack(k);
    // The saved volumes are steps, not the raw figures: an opening volume of 0.73 is saved as step
    // 7 and comes back from Cancel as 0.7.
    x_memcpy(Audio_ItemCurrentSave, Audio_ItemCurrent, 15);
    x_memcpy(songs, audiocfg_playlist, 12);
    SM_AcknowledgeMsg();
    return 0;
}

s32 Audio_OnSync(_smdlhdr* This, s32, s32, s32, s32) {
    newtime = kvClockGetSeconds();
    f32 t = newtime - currenttime;
    // Holding t at 0.2 keeps the alpha within a byte: 0.1 seconds gives 127, and from 0.2 seconds
    // on it stays 255.
    if (t > 0.2f) t = 0.2f;
    This->Alpha = static_cast<u8>(255.0f * t / 0.2f);
    SM_AcknowledgeMsg();
    return 0;
}

// The swoosh of a row: rows 0..2 their own, the tracks share the playlist's.
s32 swooshOf(s32 r) { return r < 3 ? r : 3; }

s32 move(s32 dir) {
    const s32 old = row();
    // At either end the message is acknowledged with no cue and no move. A real move returns
    // without acknowledging it.
    if ((dir < 0 && old == 0) || (dir > 0 && old == 14)) {
        SM_AcknowledgeMsg();
        return 0;
    }
    FE_PlayCue(0, 1);
    modenum_audiocfg = static_cast<s8>(old + dir);
    // Between two track rows both sides give swoosh 3, so nothing is redrawn; going from row 2 to
    // row 3 dims swoosh 2 and lights swoosh 3.
    if (swooshOf(old) != swooshOf(modenum_audiocfg)) {
        swooshes[swooshOf(old)]->Alpha = 127;
        swooshes[swooshOf(modenum_audiocfg)]->Alpha = 255;
    }
    return 0;
}
s32 Audio_OnUp(_smdlhdr*, s32, s32, s32, s32) { return move(-1); }
s32 Audio_OnDown(_smdlhdr*, s32, s32, s32, s32) { return move(1); }

s32 change(s32 dir) {
    const s32 r = row();
    if (r < 3) {
        const s32 v = Audio_ItemCurrent[r] + dir;
        // A step past either end is refused without a cue: speaker mode 2 plus 1 gives 3, above
        // the limit of 2. The code below still runs and stores the unchanged value.
        if (v >= 0 && v <= Audio_ItemCount[r] - 1) {
            FE_PlayCue(2, 3);
            // The old node has to be hidden before Audio_ItemCurrent changes, since that entry is
            // what finds it.
            Audio_modes[r][Audio_ItemCurrent[r]]->Alpha = 0;
            Audio_ItemCurrent[r] = static_cast<s8>(v);
            Audio_modes[r][v]->Alpha = 255;
        }
        if (GO) {
            if (r == 0) GO->soundVolume = static_cast<f32>(Audio_ItemCurrent[0]) / 10.0f;
            if (r == 1) GO->musicVolume = static_cast<f32>(Audio_ItemCurrent[1]) / 10.0f;
            if (r == 2) GO->audioType = Audio_ItemCurrent[2];
        }
        if (r < 2) sendVolumes();
    }
    if (GO) CFrontend::applyGameOptions(GO);
    SM_AcknowledgeMsg();
    return 0;
}
s32 Audio_OnLeft(_smdlhdr*, s32, s32, s32, s32) { return change(-1); }
s32 Audio_OnRight(_smdlhdr*, s32, s32, s32, s32) { return change(1); }

s32 Audio_OnAccept(_smdlhdr* This, s32, s32, s32, s32) {
    FE_PlayCue(6, 7);
    const s32 r = row();
    if (r >= 3) {
        // Track rows start at 3, so row 5 switches playlist entry 2. On rows 0 to 2 Accept starts
        // the exit instead.
        const s32 k = r - 3;
        audiocfg_playlist[k] = audiocfg_playlist[k] ? 0 : 1;
        showTrack(k);
    } else {
        FE_ExitFade(This, 17);
    }
    if (GO) x_memcpy(GO->mplaylist, audiocfg_playlist, 12);
    SM_AcknowledgeMsg();
    return 0;
}

// Puts back what the screen opened with; the speaker set-up of the sound layer stays as last applied.
s32 Audio_OnCancel(_smdlhdr*, s32, s32, s32, s32) {
    if (GO) {
        GO->soundVolume = static_cast<f32>(Audio_ItemCurrentSave[0]) / 10.0f;
        GO->musicVolume = static_cast<f32>(Audio_ItemCurrentSave[1]) / 10.0f;
        sendVolumes();
        GO->audioType = Audio_ItemCurrentSave[2];
        x_memcpy(GO->mplaylist, songs, 12);
    }
    FE_PlayCue(8, 9);
    return 0;
}

const _sm_msgmapstruct kMap[] = {
    {SM_MSG_INITIALUPDATE, 15, Audio_OnInitialUpdate},
    {SM_MSG_SYNC, 15, Audio_OnSync},
    {SM_MSG_CANCEL, 15, Audio_OnCancel},
    {SM_MSG_ACCEPT, 15, Audio_OnAccept},
    {SM_MSG_UP, 15, Audio_OnUp},
    {SM_MSG_DOWN, 15, Audio_OnDown},
    {SM_MSG_LEFT, 15, Audio_OnLeft},
    {SM_MSG_RIGHT, 15, Audio_OnRight},
    {0, 0, nullptr},
};
} // namespace

s32 AudioProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(kMap, This, Msg, Param1, Param2, Param3);
}
