// The race frame on "b01.bin" after the start signal: CRqGame::updateGame as the entry calls it, on the
// virtual clock, the GS included (each frame's start runs the DMA lists of the frame before through VIF1,
// VU1 and the GS stand-in). One player with seven computer riders, and two players (split screen) with
// six. Targets on one core: under 16 ms and 20 ms a frame.
//
// Counters beside the time: the triangles the GS set up and the pixels it covered per frame, and the
// race's CPU load level at the end.
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "gamestart/GameStart.h"
#include "hal/hardware/ps2sound.h"
#include "platform/gs/gs.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void BM_RaceFrame(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    static bool soundUp = false;
    if (!soundUp) {
        kvSoundSetMaxSamples(120);
        kvSoundInit();
        soundUp = true;
    }
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    // Loaded once for the program, as the entry keeps it: the races' fonts stay registered over it.
    static void* pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
    if (!pack) {
        state.SkipWithError("the sample disc's master pack is missing");
        return;
    }
    CGameOptions options;
    options.numHumanPlayers = players;
    options.cpuRiders = 8 - players;
    CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
    auto game = std::make_unique<CRqGame>(&options, pack, 0);
    // Up to the start signal and a second past it (the computer riders under way); the suite's smoke run
    // stops as soon as the race is shown.
    const bool smoke = std::getenv("KV_BENCH_SMOKE") != nullptr;
    s32 result = 0;
    for (int f = 0; f < 600 && result == 0; ++f) {
        result = game->updateGame();
        if (smoke ? frameCounter >= 31 : raceStartFrameCounter >= 25) break;
    }
    if (result != 0 || (!smoke && raceStartFrameCounter < 25)) {
        state.SkipWithError("the race did not reach its start");
    } else {
        gs::RasterStats& gsStats = gs::rasterStats();
        const u64 tri0 = gsStats.triangles, pix0 = gsStats.pixels;
        u64 frames = 0;
        for (auto _ : state) {
            if (game->updateGame() != 0) {
                state.SkipWithError("the race ended");
                break;
            }
            ++frames;
        }
        const double n = frames ? static_cast<double>(frames) : 1.0;
        state.counters["triangles"] = static_cast<double>(gsStats.triangles - tri0) / n;
        state.counters["gs_pixels"] = static_cast<double>(gsStats.pixels - pix0) / n;
        state.counters["cpu_level"] = static_cast<double>(CRqGame::performance);
    }
    game.reset();
    CRqGame::gameOptions = nullptr;
    std::fflush(stdout);
}
BENCHMARK(BM_RaceFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
