// Eight bikes riding "o01.bin" through the physics kit, as a race steps them: one human racer and seven
// computer racers on scripted inputs that follow the way-point line at full throttle, two model steps a
// frame. Reports the model steps per second (target at least 2000 on one core; a race needs 50) and
// fails when a bike has left the track by the end, so the figure is never one of bikes in free fall.
#include "Models/HavokBike.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"
#include "tests/support/racers.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kRacers = 8;

void BM_BikeSteps(benchmark::State& state) {
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    RaceTrack track("o01.bin", kRacers);
    if (!track.ok()) {
        state.SkipWithError("WORLD\\o01.bin is not on the disc");
        return;
    }
    Racers& r = *track.racers;
    for (unsigned i = 0; i < kRacers; ++i) {
        r.initRacer(i, i == 0 ? 0 : 1);
        // A start grid of two columns, 400 way-time units a row.
        r.placeOnSpline(i, 100.0f + 400.0f * static_cast<float>(kRacers - 1 - i / 2 * 2),
                        i % 2 ? 300.0f : -300.0f);
        r.bike[i]->startRace = 1;
    }
    std::vector<Racers::Input> in(kRacers);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (unsigned i = 0; i < kRacers; ++i) in[i] = r.followLine(i, 255);
        r.frame(in);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    unsigned onTrack = 0, riding = 0;
    for (unsigned i = 0; i < kRacers; ++i) {
        onTrack += r.onTrack(i);
        riding += r.bike[i]->linearVelocityMag > 10 / 2.16f; // faster than 10 display units
    }
    std::printf("bike steps: %.0f per second over %llu frames, %u of %u bikes on the track, %u riding\n",
                seconds > 0 ? 2.0 * double(state.iterations()) / seconds : 0.0,
                static_cast<unsigned long long>(state.iterations()), onTrack, kRacers, riding);
    state.counters["steps_per_s"] =
        benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["on_track"] = onTrack;
    if (onTrack != kRacers) state.SkipWithError("a bike left the track");
}
// One minute of racing (1500 frames) a run; the suite's smoke run (KV_BENCH_SMOKE set) rides 20 frames.
const int kFrames = std::getenv("KV_BENCH_SMOKE") ? 20 : 1500;
BENCHMARK(BM_BikeSteps)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace
