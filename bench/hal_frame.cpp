// The engine's frame cycle with nothing drawn: begin-frame, end-frame, and the flip every field (the
// down-sample of the 640 x 448 frame onto the display buffer and the frame clear). Reports frames per
// second of host time on the virtual clock: the ceiling of every frame the engine shows.
#include "hal/engine.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EmptyFrame(benchmark::State& state) {
    benchStartEngine();
    for (auto _ : state) {
        kvEngineBeginFrame();
        kvEngineEndFrame();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

} // namespace
