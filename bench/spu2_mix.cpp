// 48-voice mixing of the sound processor model: seconds of audio mixed per second of work on one core
// (the "realtime_x" counter is the real-time factor over the run, "best_realtime_x" that of the fastest
// second; the target is at least 100).
#include "platform/common/host_alloc.h"
#include "platform/iop/spu2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A looped tone of 12 blocks with filter 2 (any of filters 1-4 costs the same; filter 0 is as the
// others too, its history multiplies by 0). The content does not matter to the cost.
void writeTone(iop::Spu2& spu, uint32_t addr) {
    uint8_t blocks[12 * 16] = {};
    uint32_t seed = 1;
    for (int b = 0; b < 12; ++b) {
        uint8_t* blk = blocks + 16 * b;
        blk[0] = 0x20 | 8; // filter 2, shift 8: small residuals, the decoded wave stays within 16 bits
        blk[1] = b == 0 ? 0x04 : b == 11 ? 0x03 : 0x00;
        for (int i = 0; i < 28; ++i) {
            seed = seed * 1103515245 + 12345;
            int n = static_cast<int>((seed >> 16) % 5) - 2;
            blk[2 + i / 2] |= static_cast<uint8_t>((n & 15) << ((i & 1) * 4));
        }
    }
    spu.write(addr, blocks, sizeof blocks);
}

void BM_Spu2Mix48Voices(benchmark::State& state) {
    iop::Spu2* spu = host::make<iop::Spu2>();
    writeTone(*spu, 0x10000);
    for (int c = 0; c < 2; ++c) {
        spu->setMasterVolume(c, 0, 0x3FFF);
        spu->setMasterVolume(c, 1, 0x3FFF);
        for (int v = 0; v < iop::kSpuVoices; ++v) {
            spu->setStartAddress(c, v, 0x10000);
            spu->setVoiceParam(c, v, iop::VP_PITCH,
                               static_cast<uint16_t>(0x0400 + 97 * v + 13 * c)); // 12..25 kHz
            spu->setVoiceParam(c, v, iop::VP_ADSR1, 0x000F);
            spu->setVoiceParam(c, v, iop::VP_ADSR2, 0x0008);
            spu->setVoiceParam(c, v, iop::VP_VOLL, 0x0400);
            spu->setVoiceParam(c, v, iop::VP_VOLR, 0x0300);
        }
        spu->keyOn(c, 0xFFFFFF);
    }
    std::vector<int16_t> out(2 * iop::kSpuRate);
    double fastest = 1e9;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        spu->mix(out.data(), iop::kSpuRate); // one second of audio
        benchmark::DoNotOptimize(out.data());
        fastest =
            std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // Mean over the run, and the fastest single second (the least disturbed by other work on the host).
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["best_realtime_x"] = 1.0 / fastest;
    host::destroy(spu);
}
BENCHMARK(BM_Spu2Mix48Voices)->Unit(benchmark::kMillisecond);

} // namespace
