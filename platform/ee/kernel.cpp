/*
 * Models the kernel for a single host thread, so plain variables need no locks and the masking and
 * cache calls do little or nothing. Semaphores are counts in a fixed table; a wait advances the
 * system through ee::pump() until the count turns positive. The performance counter is a
 * difference between two readings of ee::cycles().
 */
#include "platform/ee/kernel.h"

#include "platform/ee/ee_pump.h"

#include <atomic>

int DIntr() { return 1; }
int EIntr() { return 1; }
void ExitHandler() { std::atomic_thread_fence(std::memory_order_seq_cst); }

void FlushCache(int) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void iFlushCache(int) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void SyncDCache(void*, void*) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void InvalidDCache(void*, void*) { std::atomic_thread_fence(std::memory_order_seq_cst); }

namespace {
constexpr int kMaxSema = 256;
struct Sema {
    bool used;
    int count;
    int max;
};
Sema g_sema[kMaxSema];
} // namespace

int CreateSema(SemaParam* p) {
    if (!p) return -1;
    // Slot 0 is skipped, so valid ids are 1 to 255 and the other calls can reject 0.
    for (int i = 1; i < kMaxSema; ++i) {
        if (!g_sema[i].used) {
            // A max_count of zero or less means no practical limit.
            g_sema[i] = Sema{true, p->init_count, p->max_count > 0 ? p->max_count : 0x7fffffff};
            return i;
        }
    }
    return -1;
}

int DeleteSema(int s) {
    if (s <= 0 || s >= kMaxSema || !g_sema[s].used) return -1;
    g_sema[s].used = false;
    return s;
}

int SignalSema(int s) {
    if (s <= 0 || s >= kMaxSema || !g_sema[s].used) return -1;
    // At the maximum the signal is dropped, yet the call still returns the id.
    if (g_sema[s].count < g_sema[s].max) ++g_sema[s].count;
    return s;
}
int iSignalSema(int s) { return SignalSema(s); }

// The signal has to come from work run inside pump(), since nothing else executes during the wait.
int WaitSema(int s) {
    if (s <= 0 || s >= kMaxSema || !g_sema[s].used) return -1;
    while (g_sema[s].count <= 0) ee::pump();
    --g_sema[s].count;
    return s;
}

int PollSema(int s) {
    if (s <= 0 || s >= kMaxSema || !g_sema[s].used || g_sema[s].count <= 0) return -1;
    --g_sema[s].count;
    return s;
}

int GetThreadId() { return 1; }

// Performance counter: counter 0 counts processor cycles while the control word enables counting
// (bit 31) with event 1 (processor cycle) for counter 0; counter 1 is never asked to count here.
namespace {
bool g_pcCounting = false;
uint64_t g_pcBase = 0;
uint32_t g_pcFrozen0 = 0;
} // namespace

void scePcStart(int control, int counter0, int) {
    uint32_t c = static_cast<uint32_t>(control);
    // Also needs one of the mode bits 1 to 4; 0x80000022 passes all three tests.
    g_pcCounting = (c & 0x80000000u) && ((c >> 5) & 0x1F) == 1 && (c & 0x1E);
    // Sets the base back so that reading starts at counter0: at cycle 1000 with counter0 200 the
    // base is 800, and 50 cycles later the counter reads 250.
    g_pcBase = ee::cycles() - static_cast<uint32_t>(counter0);
    g_pcFrozen0 = static_cast<uint32_t>(counter0);
}

void scePcStop() {
    // A second stop keeps the value frozen by the first.
    if (g_pcCounting) g_pcFrozen0 = static_cast<uint32_t>(ee::cycles() - g_pcBase);
    g_pcCounting = false;
}

int scePcGetCounter0() {
    if (!g_pcCounting) return static_cast<int>(g_pcFrozen0);
    return static_cast<int>(static_cast<uint32_t>(ee::cycles() - g_pcBase));
}

int scePcGetCounter1() { return 0; }
