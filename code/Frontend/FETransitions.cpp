/*
 * Keeps the state of the running menu animation in globals: two clock values, the title and its
 * companion. FE_StartTitle sets the start time and the title nodes, and each sync then advances
 * the fade and slide from there. Time drives the screen's fade, but the title moves one pixel per
 * call. The fade-out reuses the same two clock values, so it ends any entry animation still
 * running.
 */
#include "Frontend/FETransitions.h"

#include "Frontend/FEFrontend.h"
#include "Frontend/FEMenuCommon.h"
#include "base/x_clock.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hcontrol.h"
#include "hal/hardware/ps2sound.h"
#include "util/font/font.h"

f32 currenttime = 0.0f;
f32 newtime = 0.0f;
_smdlhdr* mmhead = nullptr;
_smdlhdr* mmheadsw = nullptr;
_smdlhdr* swooshes[5];
_smdlhdr* modes[5];

namespace {
constexpr f32 kFade = 0.2f; // seconds

// Limited to 0..kFade, so the alpha worked out from it stays within 0 and 255.
f32 fadeTime() {
    f32 t = newtime - currenttime;
    return t < kFade ? (t < 0.0f ? 0.0f : t) : kFade;
}
} // namespace

void FE_StartTitle(s32 titleId) {
    currenttime = kvClockGetSeconds();
    mmhead = FE_Node(titleId);
    // A title at x 200 starts with an offset of -100.
    mmhead->xOffset = static_cast<s16>(static_cast<s32>(-0.5f * static_cast<f32>(mmhead->x)));
    mmhead->Alpha = 0;
    mmheadsw = FE_Node(titleId - 1);
    mmheadsw->Alpha = 0;
}

void FE_ScreenFadeIn(_smdlhdr* screen) {
    newtime = kvClockGetSeconds();
    screen->Alpha = static_cast<u8>(255.0f * (fadeTime() / kFade));
}

void FE_EntryAnimation(_smdlhdr* screen) {
    FE_ScreenFadeIn(screen);
    if (!mmhead) return;
    // A title at x 0 (or left of it) has no slide to measure: it is shown fully.
    f32 a = 255.0f;
    // Alpha follows the slide: with x 200, offset -100 gives 0, -50 gives 127 and 0 gives 255.
    if (mmhead->x > 0)
        a = 255.0f * static_cast<f32>(mmhead->x + 2 * mmhead->xOffset) / static_cast<f32>(mmhead->x);
    a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
    mmhead->Alpha = static_cast<u8>(a);
    if (mmheadsw) mmheadsw->Alpha = static_cast<u8>(a);
    if (mmhead->xOffset != 0) ++mmhead->xOffset;
}

void FE_PlayCue(s32 first, s32 second) {
    const s32 pair[2] = {first, second};
    for (s32 i : pair) {
        // Indices outside the twelve samples are skipped.
        if (i < 0 || i >= 12) continue;
        SampleInstances[i] = kvSoundCreateSampleInstance(SampleHandles[i], 22050, 0, nullptr);
        if (SampleInstances[i]) kvSoundStartSampleInstance(SampleInstances[i]);
    }
    kvSoundMaintenance();
}

void FE_AcceptFade(_smdlhdr* screen) {
    currenttime = kvClockGetSeconds();
    newtime = currenttime;
    // Blocks until the fade is over, so it must draw whole frames itself.
    while (newtime - currenttime <= kFade) {
        screen->Alpha = static_cast<u8>(255.0f - 255.0f * (fadeTime() / kFade));
        kvDisplayActivateView(&g_view2d);
        kvEngineBeginFrame();
        kvDisplayActivateView(&g_view2d);
        SM_Render();
        kvEngineEndFrame();
        newtime = kvClockGetSeconds();
    }
}

void FE_ExitFade(_smdlhdr* screen, s32 target) {
    FE_AcceptFade(screen);
    SM_ScreenLink(target);
}

// Only the low 16 bits hold the pad number.
bool FE_FromController(s32 param1, s32 pad) { return (param1 & 0xFFFF) == pad; }

bool FE_ControllerFilter(s32 param1, s32 pad) {
    if (FE_FromController(param1, pad)) return true;
    SM_AcknowledgeMsg();
    return false;
}

s32 FE_StandardSync(_smdlhdr* This, s32, s32, s32, s32) {
    FE_EntryAnimation(This);
    SM_AcknowledgeMsg();
    return 0;
}

void FE_AskForController2(s32 x, s32 y1, s32 y2) {
    if (kvControlGetIsPhysicalPadConnected(4) || !f_fe) return;
    kvFontPrintfXY(f_fe, x, y1, "Please Enter");
    kvFontPrintfXY(f_fe, x, y2, "Controller 2");
}
