// The computer riders' share of one mid-race frame on "o01.bin", physics excluded: seven decision
// passes at stride 1 (snapshot, five modules, banding, bike control and its packets) and the frame's
// way-position steps (the four racers of the frame's parity). Eight computer riders first ride 200
// frames from the grid. Reports the microseconds a frame (target under 300 on one core).
#include "AI/AIInterface.h"
#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"
#include "tests/support/racers.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned kRacers = 8;

void BM_AiFrame(benchmark::State& state) {
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    RaceTrack track("o01.bin", kRacers);
    if (!track.ok()) {
        state.SkipWithError("WORLD\\o01.bin is not on the disc");
        return;
    }
    Racers& r = *track.racers;
    for (unsigned i = 0; i < kRacers; ++i) {
        r.initRacer(i, 1);
        r.ai[i]->startPos(1 + 300.0f * static_cast<float>(kRacers - 1 - i / 2), i % 2 ? 150.0f : -150.0f);
        r.ai[i]->setDifficulty(1 + static_cast<int>(i % 3));
        r.bike[i]->startRace = 1;
    }
    CAIInterface* const* ai = r.ai;
    CModel* model = CModel::getModelPtr();
    for (unsigned f = 0; f < 200; ++f) {
        model->updatesPerFrame = 2;
        model->updateCount = 0;
        for (int step = 0; step < 2; ++step) {
            std::vector<CPacket> packets;
            if (step == 0)
                for (unsigned i = 0; i < kRacers; ++i) ai[i]->processAI(packets, 1);
            model->processPackets(packets, globalTime);
            model->update(globalTime);
            globalTime += 0.02f;
        }
        r.trackWayTimes();
    }
    std::vector<CPacket> packets;
    packets.reserve(64);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        packets.clear();
        for (unsigned i = 1; i < kRacers; ++i) ai[i]->processAI(packets, 1);
        r.trackWayTimes();
        benchmark::DoNotOptimize(packets.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("computer riders: %.1f us a frame over %llu frames\n",
                state.iterations() ? 1e6 * seconds / double(state.iterations()) : 0.0,
                static_cast<unsigned long long>(state.iterations()));
}
BENCHMARK(BM_AiFrame)->Unit(benchmark::kMicrosecond);

} // namespace
