// The console memory map as the system sees it: the one place where kiva/ and code/ reach the host's
// mapping of console memory (platform/ee/ee_memory.h). Everything the system keeps in a 32-bit record
// field lies below 0x10000000 or in the scratchpad at 0x70000000; these are the conversions for it.
//
//   ee_addr(p)       host pointer -> 32-bit console address; stops the program with a message when p lies
//                    outside console memory. Null gives 0, the heap's zero-size sentinel passes unchanged.
//   host_ptr(a)      console address -> host pointer, segment bits (uncached | 0x20000000, accelerated
//                    | 0x30000000) masked off; stops the program on an address console memory cannot hold.
//   host_ptr_as<T>   the same, typed.
//   ee_phys(a)       the address with its segment bits removed, as the DMA controller sees it.
//   EE_UNCACHED(a)   the uncached alias of an address.
//
// Statics constructed before the heap exists: on the console x_Init runs before any static constructor;
// on the host the C++ runtime constructs statics before main. Until x_MemoryInit has run (x_MemoryReady()
// false) the global allocation operators take blocks from the host's malloc, and operator delete hands
// every block outside the heap's arena (x_InHeap false) back to free(), before and after the heap comes
// up. So a static may allocate in its constructor and free at any time; nothing of it is counted in the
// heap's figures. x_fn_malloc itself is not ready before x_MemoryInit and returns null.
#pragma once
#include "base/x_types.h"
#include "platform/ee/ee_memory.h"

// The zero-size sentinel: what x_fn_malloc returns for 0 bytes; never null, never a heap address.
constexpr u32 X_ZERO_SIZE_SENTINEL = ee::kZeroSizeSentinel;

// True once x_MemoryInit has donated the arena: from then on the global operators allocate from the heap.
bool x_MemoryReady();

// True when p lies inside the heap's arena (a block that x_free may take back).
bool x_InHeap(const void* p);
