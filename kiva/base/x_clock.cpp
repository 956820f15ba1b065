#include "base/x_clock.h"

#include "platform/ee/kernel.h"

namespace {
// Counting enabled; counter 0 counts processor cycles in every mode; counter 1 counts nothing.
constexpr s32 kCounterControl = static_cast<s32>(0x8008003Eu);
constexpr f32 kCyclesPerSecond = 294912000.0f;

u64 g_elapsedCycles = 0; // cycles up to the last vertical blank
// The counter is started at the first vertical blank. A flag rather than elapsedCycles == 0: the first
// fold may add 0 (no cycle passes inside a handler on the host), which would restart the counter at every
// field and keep the clock at 0 for ever.
bool g_started = false;
} // namespace

void kvClockMaintenance() {
    if (!g_started) {
        scePcStart(kCounterControl, 0, 0);
        g_started = true;
    }
    g_elapsedCycles += static_cast<u64>(static_cast<s64>(scePcGetCounter0()));
    scePcStart(kCounterControl, 0, 0);
}

u64 kvClockGetCycles() {
    const s32 counter = scePcGetCounter0();
    return g_elapsedCycles + static_cast<u64>(static_cast<s64>(counter));
}

s32 kvClockGetFrameCycles() { return scePcGetCounter0(); }

f32 kvClockGetSeconds() {
    const u32 counter = static_cast<u32>(scePcGetCounter0());
    return (static_cast<f32>(g_elapsedCycles) + static_cast<f32>(counter)) / kCyclesPerSecond;
}

f32 x_GetTime() { return kvClockGetSeconds(); }
f32 kvClockGetCPUClockSpeed() { return kCyclesPerSecond; }
