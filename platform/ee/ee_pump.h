// Time on the host. Everything the system does runs on one thread; interrupt handlers and IOP-side work
// run only inside pump(), which every wait of the system and of the stand-ins calls.
//
// Two clocks:
//   virtual  the cycle counter (294,912,000 a second) moves only in pump(), from event to event, so work
//            costs no time and runs are deterministic;
//   real     pump() sleeps until the next event's wall-clock time; the counter follows the host's
//            monotonic clock.
//
// The vertical blank is a built-in event every 5,898,240 cycles (50 fields a second, PAL). At each one
// the pump calls the vblank observers (stand-ins: GS field bit, presentation, input), then raises
// interrupt cause 2 (vblank start) to the handlers registered with AddIntcHandler.
#pragma once
#include "platform/ee/pump.h"

#include <cstdint>

namespace ee {

constexpr uint64_t kCyclesPerSecond = 294912000;
constexpr uint64_t kCyclesPerField = kCyclesPerSecond / 50; // 5,898,240

enum class ClockMode { Virtual, Real };

void clockInit(ClockMode mode);
ClockMode clockMode();

// Current cycle count since clockInit.
uint64_t cycles();
// Number of vertical blanks delivered so far.
uint64_t fieldCount();

// Work that the pump runs when due. Events due at the same cycle run in the order they were scheduled.
// Returns an id for cancel().
using EventFn = void (*)(void* ctx);
uint32_t schedule(uint64_t atCycle, EventFn fn, void* ctx);
uint32_t scheduleIn(uint64_t delayCycles, EventFn fn, void* ctx);
void cancel(uint32_t id);

// Called at every vertical blank before the interrupt handlers, in registration order.
using VblankObserver = void (*)(void* ctx, uint64_t field);
void addVblankObserver(VblankObserver fn, void* ctx);

// Called once at exit() time and at requestExit(), in registration order (screenshot, WAV close...).
using ExitHook = void (*)(void* ctx);
void addExitHook(ExitHook fn, void* ctx);
void runExitHooks();

// Stop the program after this many fields (0 = never): the pump runs the exit hooks and exits with 0.
void setFieldLimit(uint64_t fields);

// Interrupt delivery used by the stand-ins (the DMA controller raises its channel, the GS its causes).
// Handlers run from the pump: raise* only queues the interrupt for the current cycle.
void raiseIntc(int cause);
void raiseDmac(int channel);

// Resets the clock, events, observers and handlers (tests).
void pumpReset();

} // namespace ee
