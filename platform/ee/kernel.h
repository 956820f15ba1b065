// The console kernel calls the system uses, on the host. Interrupt handlers run from ee::pump() on the
// main thread, never concurrently with the system.
#pragma once
#include <cstdint>

// Interrupt causes (INTC).
enum {
    INTC_GS = 0,
    INTC_SBUS = 1,
    INTC_VBLANK_S = 2,
    INTC_VBLANK_E = 3,
    INTC_VIF0 = 4,
    INTC_VIF1 = 5,
    INTC_VU0 = 6,
    INTC_VU1 = 7,
    INTC_IPU = 8,
    INTC_TIM0 = 9,
    INTC_TIM1 = 10,
};

// Handlers return non-zero to stop later handlers of the same cause (the kernel's convention).
using IntcHandler = int (*)(int cause);
using DmacHandler = int (*)(int channel);

// next: 0 adds at the head, -1 at the tail of the cause's chain. Returns a handler id (> 0).
int AddIntcHandler(int cause, IntcHandler handler, int next);
int RemoveIntcHandler(int cause, int handlerId);
int EnableIntc(int cause);
int DisableIntc(int cause);
int AddDmacHandler(int channel, DmacHandler handler, int next);
int RemoveDmacHandler(int channel, int handlerId);
int EnableDmac(int channel);
int DisableDmac(int channel);

// Interrupt masking around critical sections; handlers never preempt the system on the host.
int DIntr();
int EIntr();
void ExitHandler();

// Cache control: the host has one coherent memory, so these only order memory.
void FlushCache(int mode);
void iFlushCache(int mode);
void SyncDCache(void* start, void* end);
void InvalidDCache(void* start, void* end);

// Semaphores. WaitSema pumps until the count is positive.
struct SemaParam {
    int count;
    int max_count;
    int init_count;
    int wait_threads;
    uint32_t attr;
    uint32_t option;
};
int CreateSema(SemaParam* param);
int DeleteSema(int sema);
int SignalSema(int sema);
int iSignalSema(int sema);
int WaitSema(int sema);
int PollSema(int sema);

int GetThreadId();

// Performance counter (libpc). Counter 0 counts processor cycles when the control word's bits for
// counter 0 are enabled; scePcStart also clears both counters.
void scePcStart(int control, int counter0, int counter1);
void scePcStop();
int scePcGetCounter0();
int scePcGetCounter1();
