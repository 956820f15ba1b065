// A full menu screen through the menu library: a generated resource imported as the front end imports it
// (preload), one screen of 40 nodes (a full-screen background, icons, gouraud bars, texts in two engine
// fonts, buttons whose looks are instances of another screen), drawn by SM_Render.
//   BM_VizaMenuFrame: SM_Render, the engine, DMA, VU1 and the GS rasterizer, and the flip: one frame.
//   BM_VizaRenderRecording: SM_Render alone over a recording back end (no engine, no GS): the library's
//   own share.
#include "bench_engine.h"
#include "menu_resource.h"

#include "base/x_memory.h"
#include "hal/display.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "util/viza/KivaDraw.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

std::string description() {
    std::string d = "version engine\n"
                    "languages 1\n"
                    "sprite back bpp=8 w=256 h=256 pattern=checker:32 colours=10204080,20306080,30408080\n"
                    "sprite icon bpp=4 w=32 h=32 pattern=checker:8 colours=FF800080,FFFF0080,2020FF80\n"
                    "font small.fnt size=18 colour=FFFFFF kern=1\n"
                    "font large.fnt size=25 colour=FFD800 kern=1 bold\n"
                    "string TITLE \"Single Race\"\n"
                    "string ITEM \"Options and Settings\"\n"
                    "screen 0\n"
                    "  group id=100 x=0 y=0 w=160 h=24\n"
                    "    rect x=0 y=0 w=160 h=24 colours=80404040,80404040,80202020,80202020\n"
                    "    text x=0 y=2 w=160 h=20 font=small.fnt align=centre string=ITEM\n"
                    "  group id=101 x=0 y=0 w=160 h=24\n"
                    "    rect x=0 y=0 w=160 h=24 colours=80C08000,80C08000,80804000,80804000\n"
                    "    text x=0 y=2 w=160 h=20 font=large.fnt align=centre string=ITEM\n"
                    "screen 1 focus=200\n"
                    "  sprite id=40 x=0 y=0 w=640 h=448 tex=back\n";
    int id = 41;
    for (int i = 0; i < 13; ++i) // icons
        d += "  sprite id=" + std::to_string(id++) + " x=" + std::to_string(20 + 46 * i) +
             " y=20 w=40 h=40 tex=icon\n";
    for (int i = 0; i < 6; ++i) // bars
        d += "  rect id=" + std::to_string(id++) + " x=20 y=" + std::to_string(80 + 40 * i) +
             " w=600 h=30 colours=80102040,80102040,80204080,80204080\n";
    for (int i = 0; i < 14; ++i) // texts, seven in each font
        d += "  text id=" + std::to_string(id++) + " x=" + std::to_string(i % 2 ? 340 : 40) +
             " y=" + std::to_string(84 + 20 * (i / 2)) +
             " w=260 h=20 font=" + (i % 2 ? "large.fnt" : "small.fnt") +
             " align=" + (i % 3 == 0 ? "left" : "centre") + " string=" + (i % 2 ? "TITLE" : "ITEM") + "\n";
    for (int i = 0; i < 3; ++i) { // buttons with their looks
        const int b = 200 + i;
        d += "  button id=" + std::to_string(b) + " x=240 y=" + std::to_string(330 + 30 * i) + " w=160 h=24" +
             (i ? " up=" + std::to_string(b - 1) : "") + (i < 2 ? " down=" + std::to_string(b + 1) : "") +
             "\n";
        d += "    instance id=" + std::to_string(210 + i) + " x=0 y=0 w=160 h=24 link=0:100 hl=0:101\n";
    }
    return d; // 1 + 13 + 6 + 14 + 3 x 2 = 40 nodes under the screen node
}

// Imports the resource once and shows screen 1 (the screen manager and the resource stay for the
// program's life, as in the front end).
bool startMenus() {
    static int ok = -1;
    if (ok >= 0) return ok == 1;
    benchStartEngine();
    SM_InitSystem(255, nullptr);
    SM_PrepSetResourcePreload(-1);
    const mkdisc::MenuResource m =
        mkdisc::buildMenuResource(description(), "bench", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    void* image = x_fn_malloc(static_cast<s32>(m.bytes.size()), "", 0);
    std::memcpy(image, m.bytes.data(), m.bytes.size());
    ok = SM_InitResourcePtr(image, 0, nullptr) ? 1 : 0;
    if (ok) SM_ScreenLink(1);
    return ok == 1;
}

void BM_VizaMenuFrame(benchmark::State& state) {
    if (!startMenus()) {
        state.SkipWithError("the menu resource was refused");
        return;
    }
    static _kv_view view;
    kvDisplayCreateView2D(&view, 0, 0, 640, 448, 1.0f, KV_VIEW_ASPECT_FROM_SIZE);
    for (auto _ : state) {
        kvDisplayActivateView(&view);
        kvEngineBeginFrame();
        kvDisplayActivateView(&view);
        SM_Render();
        kvEngineEndFrame();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VizaMenuFrame)->Unit(benchmark::kMillisecond);

u64 recorded = 0;
_viza_draw_sink sink{[](const _FS_BITMAP*) { ++recorded; }, [](const _kv_quad*, s32) { ++recorded; },
                     [](_font*, s32, s32, const char*) { ++recorded; }};

void BM_VizaRenderRecording(benchmark::State& state) {
    if (!startMenus()) {
        state.SkipWithError("the menu resource was refused");
        return;
    }
    DRAW_Sink = &sink;
    recorded = 0;
    for (auto _ : state) SM_Render();
    DRAW_Sink = nullptr;
    state.counters["calls_per_frame"] =
        double(recorded) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_VizaRenderRecording)->Unit(benchmark::kMicrosecond);

} // namespace
