// The race frame on "b01.bin" after the start signal: CRqGame::updateGame as the entry calls it, on the
// virtual clock, the GS included (each frame's start runs the DMA lists of the frame before through VIF1,
// VU1 and the GS stand-in). One player with seven computer riders, and two players (split screen) with
// six. Targets on one core: under 16 ms and 20 ms a frame.
//
// Counters beside the time: the triangles the GS set up and the pixels it covered per frame, and the
// race's CPU load level at the end.
#include "RqGame.h"
#include "platform/gs/gs.h"

#include "race_fixture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RaceFrame(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    CGameOptions options;
    std::unique_ptr<CRqGame> game = benchStartRace(state, options, players, "b01.bin");
    if (game) {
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
    benchEndRace(game);
}
BENCHMARK(BM_RaceFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
