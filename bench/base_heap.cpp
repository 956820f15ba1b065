// The base heap under load, and the 16-byte-aligned block copy.
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "base/x_string.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Sizes as the game asks for them: mostly small records, some buffers, a few larger loads.
int mixedSize(unsigned& seed) {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = seed >> 8;
    switch (r % 8) {
    case 0:
    case 1:
    case 2: return 16 + static_cast<int>(r % 48); // small records
    case 3:
    case 4: return 64 + static_cast<int>(r % 448); // objects
    case 5:
    case 6: return 512 + static_cast<int>(r % 3584);    // buffers
    default: return 4096 + static_cast<int>(r % 60000); // loaded data
    }
}

// A heap with `live` blocks of mixed sizes (about 5 KB on average; 10,000 take about half the arena),
// every third one freed again so the size classes hold holes.
void fillHeap(int live, std::vector<void*>& keep) {
    x_InitSTDIO();
    x_MemoryInit();
    unsigned seed = 1;
    std::vector<void*> all;
    for (int i = 0; i < live * 3 / 2; ++i) all.push_back(x_fn_malloc(mixedSize(seed), "", 0));
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % 3 == 1)
            x_free(all[i]);
        else
            keep.push_back(all[i]);
    }
}

void BM_MallocFreePair(benchmark::State& state) {
    std::vector<void*> keep;
    fillHeap(static_cast<int>(state.range(0)), keep);
    unsigned seed = 7;
    std::vector<int> sizes(4096);
    for (int& s : sizes) s = mixedSize(seed);
    size_t i = 0;
    for (auto _ : state) {
        void* p = x_fn_malloc(sizes[i++ & 4095], "", 0);
        benchmark::DoNotOptimize(p);
        x_free(p);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["live"] = static_cast<double>(keep.size());
    for (void* p : keep) x_free(p);
}
BENCHMARK(BM_MallocFreePair)->Arg(1000)->Arg(4000)->Arg(10000);

// Allocation churn: a window of live blocks where each step frees the oldest and allocates a new one.
void BM_MallocFreeChurn(benchmark::State& state) {
    std::vector<void*> keep;
    fillHeap(4000, keep);
    unsigned seed = 99;
    std::vector<void*> window(512, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        void*& slot = window[i++ & 511];
        x_free(slot);
        slot = x_fn_malloc(mixedSize(seed), "", 0);
        benchmark::DoNotOptimize(slot);
    }
    state.SetItemsProcessed(state.iterations());
    for (void* p : window) x_free(p);
    for (void* p : keep) x_free(p);
}
BENCHMARK(BM_MallocFreeChurn);

void BM_Memcpy(benchmark::State& state) {
    x_InitSTDIO();
    x_MemoryInit();
    const int n = static_cast<int>(state.range(0));
    void* src = x_fn_malloc(n, "", 0);
    void* dst = x_fn_malloc(n, "", 0);
    x_memset(src, 0x5A, n);
    for (auto _ : state) {
        x_memcpy(dst, src, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
    x_free(dst);
    x_free(src);
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(1024)->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20);

} // namespace
