/*
 * Lets the player pick one of five languages on a message-driven screen, and starts the front
 * end's music streams. LanguageProc passes each message to LanguageMap, whose handlers share
 * currentLanguage: Up and Down move it, Accept copies it to langx, and render places the bar by
 * it. Render also drives the pulse, which keeps its phase between frames in FElanguagetime,
 * direction and bluebarAlpha.
 */
#include "Frontend/FELanguage.h"

#include "Audio/ps2/PS2SoundView.h"
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FEMainmenuScreen.h"
#include "GameOptions.h"
#include "base/x_clock.h"
#include "hal/display.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "hal/hardware/hprim.h"
#include "util/font/font.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"

s8 currentLanguage = 0;
s8 langx = 0;
f32 FElanguagetime = 0;
s8 direction = 1;
s16 bluebarAlpha = 0;

namespace {
constexpr s32 kLastLanguage = 4;
constexpr f32 kPulseRate = 1.5f; // half-periods a second over 128 steps: 2/3 s up, 2/3 s down

const char* const kNames[] = {"English", "Spanish", "Italian", "German", "French"};

// The bar's alpha at t seconds into the current half of the pulse; the half ends at 128 going up and at 0
// going down.
void pulse() {
    // The alpha changes by 1.5 x 128 = 192 a second, so 0.5 s into a rising half it is 96. At the
    // end of a half the clock restarts from now: time past the end is dropped, and the next half
    // runs its full length.
    const f32 now = kvClockGetSeconds();
    const f32 t = now - FElanguagetime;
    if (direction == 1) {
        const f32 a = 128.0f * (kPulseRate * t);
        if (a >= 128.0f) {
            bluebarAlpha = 128;
            FElanguagetime = now;
            direction = -1;
        } else {
            // Converting a negative float to unsigned is undefined, so a value not above 0 becomes
            // 0 before the cast.
            bluebarAlpha = a > 0 ? static_cast<s16>(static_cast<u32>(a)) : 0;
        }
    } else {
        const f32 a = 128.0f * (1.0f - kPulseRate * t);
        if (a <= 0.0f) {
            bluebarAlpha = 0;
            FElanguagetime = now;
            direction = 1;
        } else {
            bluebarAlpha = a < 128.0f ? static_cast<s16>(static_cast<u32>(a)) : 128;
        }
    }
}

void drawBar() {
    // Rows are 30 apart: German (3) puts the bar at y 240, 10 below the y 230 where its name is
    // printed.
    const f32 y = 150.0f + 30.0f * static_cast<f32>(currentLanguage);
    kv_texture_handle* t = bluebar ? kvTextureLoadTextureMem(&bluebar->fsBitmap) : nullptr;
    if (!t) return; // no picture: the names alone
    kvDisplaySetActiveTexture(t);
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE | KV_RENDER_SHADING);
    _kv_quad q{};
    const f32 xy[4][2] = {{240, y}, {412, y}, {412, y + 30}, {240, y + 30}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    const u32 a = static_cast<u32>(bluebarAlpha);
    for (int i = 0; i < 4; ++i)
        *v[i] = _kv_vertex{xy[i][0], xy[i][1], 0, 1, st[i][0], st[i][1], 1.0f, 0, 128, 128, 128, a};
    kvPrimDrawQuad(&q);
}

s32 Language_OnInitialUpdate(_smdlhdr*, s32, s32, s32, s32) {
    // Restarts the pulse at the dark end of a rising half. currentLanguage is left alone, so an
    // earlier highlight stands.
    FElanguagetime = kvClockGetSeconds();
    direction = 1;
    SM_AcknowledgeMsg();
    return 0;
}

s32 Language_OnUp(_smdlhdr*, s32, s32, s32, s32) {
    if (currentLanguage > 0) --currentLanguage;
    SM_AcknowledgeMsg();
    return 0;
}

s32 Language_OnDown(_smdlhdr*, s32, s32, s32, s32) {
    if (currentLanguage < kLastLanguage) ++currentLanguage;
    SM_AcknowledgeMsg();
    return 0;
}

s32 Language_OnAccept(_smdlhdr*, s32, s32, s32, s32) {
    langx = currentLanguage;
    // Must be stored before the link: the memory-card screen picks its texts by GO->_language.
    if (GO) GO->_language = langx;
    const s32 slot = fe_languageSlot(langx);
    if (slot >= 0 && FrontendData) SM_SetLanguagePtr(slot, FrontendData);
    SM_ScreenLink(SCREEN_NO_MEMCARD);
    SM_AcknowledgeMsg();
    return 0;
}

s32 Language_OnRender(_smdlhdr*, s32, s32 Param1, s32, s32) {
    if (Param1 == 0) return 0;
    // The order matters: the pulse sets the alpha the bar uses in this frame, and the names are
    // printed after the bar so they lie over it.
    pulse();
    drawBar();
    if (f_fe)
        for (s32 i = 0; i <= kLastLanguage; ++i) kvFontPrintfXY(f_fe, 280, 140 + 30 * i, "%s", kNames[i]);
    SM_AcknowledgeMsg();
    return 0;
}

const _sm_msgmapstruct LanguageMap[] = {
    {SM_MSG_INITIALUPDATE, SCREEN_LANGUAGE, Language_OnInitialUpdate},
    {SM_MSG_UP, SCREEN_LANGUAGE, Language_OnUp},
    {SM_MSG_DOWN, SCREEN_LANGUAGE, Language_OnDown},
    {SM_MSG_ACCEPT, SCREEN_LANGUAGE, Language_OnAccept},
    {SM_MSG_RENDER, SCREEN_LANGUAGE, Language_OnRender},
    {0, 0, nullptr},
};

} // namespace

void fe_playMusic(s8 music) {
    if (music < 0 || music > 2) return;
    if (PS2MusicPlay) {
        // Passing the address of one entry with a count of 1 makes a one-stream playlist, so the
        // song index is 0 whichever tune was asked for.
        PS2MusicPlay->setPlaylist(1, &fe_playlist[music]);
        PS2MusicPlay->playlistSetSong(0);
        PS2MusicPlay->pauseMusic(false);
    }
    currentmusic = music;
}

s32 fe_languageSlot(s32 language) {
    // Indexed by game language: Italian (2) gives slot 4, German (3) slot 2. The range test comes
    // before the lookup, and Accept loads no strings on -1.
    static const s32 slots[] = {0, 1, 4, 2, 3};
    return language >= 0 && language <= kLastLanguage ? slots[language] : -1;
}

s32 LanguageProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3) {
    return SM_WalkMessageMap(LanguageMap, This, Msg, Param1, Param2, Param3);
}
