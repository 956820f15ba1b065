// Eight bikes with their thrown riders on "i02.bin" through the physics kit, two of them crashing at any
// time: one human racer and seven computer racers following the way-point line at full throttle, and
// whenever fewer than two are in a crash the next riding bike in turn is asked to crash. Reports the model
// steps per second (target at least 2000 on one core; a race needs 50).
#include "Models/HavokBike.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"
#include "tests/support/racers.h"
#include "tests/support/rider_bodies.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kRacers = 8;

void BM_CrashSteps(benchmark::State& state) {
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    RaceTrack track("i02.bin", kRacers);
    if (!track.ok()) {
        state.SkipWithError("WORLD\\i02.bin is not on the disc");
        return;
    }
    Racers& r = *track.racers;
    RiderBodies riders(r);
    for (unsigned i = 0; i < kRacers; ++i) {
        r.initRacer(i, i == 0 ? 0 : 1);
        riders.add(i);
    }
    for (unsigned i = 0; i < kRacers; ++i) {
        // A start grid of two columns, 400 way-time units a row.
        r.placeOnSpline(i, 100.0f + 400.0f * static_cast<float>(kRacers - 1 - i / 2 * 2),
                        i % 2 ? 300.0f : -300.0f);
        r.bike[i]->startRace = 1;
    }
    std::vector<Racers::Input> in(kRacers);
    unsigned next = 0, crashes = 0, most = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        unsigned crashing = 0;
        for (unsigned i = 0; i < kRacers; ++i) crashing += r.bike[i]->crashState != 0;
        most = crashing > most ? crashing : most;
        for (unsigned k = 0; k < kRacers && crashing < 2; ++k, next = (next + 1) % kRacers) {
            HavokBike* b = r.bike[next];
            if (b->crashState != 0 || b->postCrashCounter < 180) continue;
            b->startCrash(0);
            if (b->crashState != 0) ++crashing, ++crashes;
        }
        for (unsigned i = 0; i < kRacers; ++i) in[i] = r.followLine(i, 255);
        r.frame(in);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("crash steps: %.0f per second over %llu frames, %u crashes, at most %u crashing at once\n",
                seconds > 0 ? 2.0 * double(state.iterations()) / seconds : 0.0,
                static_cast<unsigned long long>(state.iterations()), crashes, most);
    state.counters["steps_per_s"] =
        benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["crashes"] = crashes;
}
// One minute of racing (1500 frames) a run; the suite's smoke run (KV_BENCH_SMOKE set) rides 20 frames.
const int kFrames = std::getenv("KV_BENCH_SMOKE") ? 20 : 1500;
BENCHMARK(BM_CrashSteps)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace
