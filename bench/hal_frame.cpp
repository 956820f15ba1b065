// The engine's frame cycle with nothing drawn: begin-frame, end-frame, and the flip every field (the
// down-sample of the 640 x 448 frame onto the display buffer and the frame clear). Reports frames per
// second of host time on the virtual clock: the ceiling of every frame the engine shows.
#include "hal/engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_EmptyFrame(benchmark::State& state) {
    static bool started = false;
    if (!started) {
        std::fflush(stdout);
        kvEngineInit(0, nullptr);
        started = true;
    }
    kvEngineSetMaxFPS(0);
    for (auto _ : state) {
        kvEngineBeginFrame();
        kvEngineEndFrame();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

} // namespace
