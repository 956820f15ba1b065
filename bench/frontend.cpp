// One front-end frame on the Indoor settings screen (27) with its bonus panel: CFrontend::update with the
// input pumps, the screen's Sync, both Render passes, the engine, DMA, VU1 and the GS rasterizer, the
// flip, and the sound, pad, input and resource services, over the sample disc's menu resource and master
// pack, unpaced.
#include "bench_engine.h"

#include "Common/FileManager.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "hal/hardware/Hmemcard.h"
#include "hal/hardware/ps2sound.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FrontendIndoorFrame(benchmark::State& state) {
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    kvSoundSetMaxSamples(120);
    kvSoundInit();
    kvMemCardInit();
    std::fflush(stdout);
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    void* pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
    auto* menu = static_cast<unsigned char*>(x_LoadFile("frontend\\FE_game.exp"));
    if (!pack || !menu) {
        state.SkipWithError("the sample disc's master pack or menu resource is missing");
        return;
    }
    CGameOptions options;
    options.trackType = TRACKTYPE_INDOOR;
    options.timeOrLap = 1;
    options.duration = 4;
    {
        CFrontend fe(&options, 27, menu, pack);
        for (int i = 0; i < 20; ++i) fe.update(); // the screen's fade-in and title slide
        for (auto _ : state) fe.update();
    }
    x_free(pack);
}
BENCHMARK(BM_FrontendIndoorFrame)->Unit(benchmark::kMillisecond);

} // namespace
