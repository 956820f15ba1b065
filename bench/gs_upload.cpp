// Host-to-local image uploads through the GIF, as the game sends its textures: the transfer registers
// by A+D, then the pixels as IMAGE data in one DMA packet. Figures are MB/s of pixel data.
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_regs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// A w x h upload at block 0x2300 (the texture area of the menu), IMAGE tags of at most 0x7FFF qwords.
std::vector<uint64_t> buildUpload(uint32_t psm, uint32_t w, uint32_t h, uint32_t& bytes) {
    using namespace gs::reg;
    const uint32_t bw = (w + 63) / 64;
    std::vector<uint64_t> q = {
        GifTag{.nloop = 4, .nreg = 1}.bits(),
        0xE, // PACKED, A+D
        BitBltBuf{.dbp = 0x2300, .dbw = bw, .dpsm = psm}.bits(),
        BITBLTBUF,
        TrxPos{}.bits(),
        TRXPOS,
        TrxReg{.rrw = w, .rrh = h}.bits(),
        TRXREG,
        0,
        TRXDIR, // host to local
    };
    bytes = w * h * gs::transferBits(psm) / 8;
    uint32_t left = (bytes + 15) / 16, seed = 1;
    while (left) {
        const uint32_t n = left < 0x7FFF ? left : 0x7FFF;
        left -= n;
        q.push_back(GifTag{.nloop = n, .eop = left == 0, .flg = 2}.bits()); // IMAGE
        q.push_back(0);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            q.push_back(uint64_t(seed) * 0x9E3779B97F4A7C15ull);
        }
    }
    return q;
}

// cold: the caches are flushed by 16 MiB of other writes before each upload, as a frame's drawing does
// (the time column counts the flush too; us_per_upload and MB_per_s count the upload alone).
void run(benchmark::State& state, uint32_t psm, uint32_t w, uint32_t h, bool cold = false) {
    gs::reset();
    uint32_t bytes = 0;
    const std::vector<uint64_t> packet = buildUpload(psm, w, h, bytes);
    std::vector<uint8_t> other(cold ? 16u << 20 : 0);
    double seconds = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < other.size(); i += 64) other[i] = uint8_t(other[i] + 1);
        benchmark::ClobberMemory();
        auto t0 = std::chrono::steady_clock::now();
        gs::gifTransfer(3, packet.data(), uint32_t(packet.size() / 2));
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double uploads = double(state.iterations());
    state.counters["MB_per_s"] = double(bytes) * uploads / seconds / 1e6;
    state.counters["us_per_upload"] = seconds * 1e6 / uploads;
}

// The menu's load: a 256 x 256 8-bit texture and a 32 x 32 4-bit one every frame; 32-bit for scale.
void BM_UploadT8_256(benchmark::State& s) { run(s, gs::PSMT8, 256, 256); }
void BM_UploadCT32_256(benchmark::State& s) { run(s, gs::PSMCT32, 256, 256); }
void BM_UploadT4_32(benchmark::State& s) { run(s, gs::PSMT4, 32, 32); }
void BM_UploadT8_256_Cold(benchmark::State& s) { run(s, gs::PSMT8, 256, 256, true); }
// The formats whose pixels straddle doublewords or share bytes.
void BM_UploadCT24_256(benchmark::State& s) { run(s, gs::PSMCT24, 256, 256); }
void BM_UploadCT16_256(benchmark::State& s) { run(s, gs::PSMCT16, 256, 256); }
void BM_UploadT4_256(benchmark::State& s) { run(s, gs::PSMT4, 256, 256); }

// On a shared machine quote the median of repetitions (--benchmark_repetitions=N).
#define UPLOAD_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)
UPLOAD_BENCH(BM_UploadT8_256);
UPLOAD_BENCH(BM_UploadCT32_256);
UPLOAD_BENCH(BM_UploadT4_32);
UPLOAD_BENCH(BM_UploadT8_256_Cold);
UPLOAD_BENCH(BM_UploadCT24_256);
UPLOAD_BENCH(BM_UploadCT16_256);
UPLOAD_BENCH(BM_UploadT4_256);

} // namespace
