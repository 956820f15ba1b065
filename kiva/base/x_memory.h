// The system's heap: best fit with 16-byte granularity and alignment, a 32-byte header in front of every
// user area, every block also on one list in address order. Free neighbours merge at once. The smallest
// fitting free block wins; among equal sizes the one freed (filed) last. A request that cannot be met
// writes the heap dump to "memfail.txt" and returns null.
#pragma once
#include "base/x_types.h"

// Block header. Links and block start are 32-bit console addresses.
struct X_BLOCK_HEADER {
    u32 ListNext;   // free: next of its size class; allocated: next of its heap-index list
    u32 ListPrev;   // previous of that list (its head sentinel for the first block)
    u32 AddrNext;   // next block in address order; 0 for the last
    u32 AddrPrev;   // previous block in address order; 0 for the first
    u32 BlockStart; // first byte of the extent; below the header only for an allocated block with front waste
    s32 BSize;      // bytes of the extent from BlockStart, header included; multiple of 16, at least 32
    s32 USize;      // bytes asked for; 0 when free
    u16 State;      // X_BLOCK_FREE or X_BLOCK_USED
    u16 HeapIndex;  // 0 to 7; free blocks and every allocation of this system use 0
};
static_assert(sizeof(X_BLOCK_HEADER) == 32);

enum { X_BLOCK_USED = 0, X_BLOCK_FREE = 1 };
constexpr s32 X_HEAP_HEADER_SIZE = 32;
constexpr s32 X_HEAP_NUM_CLASSES = 21; // class k: 2^k <= BSize < 2^(k+1); class 20 from 1 MiB up
constexpr s32 X_HEAP_NUM_INDEXES = 8;

// Empties the heap and donates the whole console arena to it. Called from x_Init; calling it again
// starts over with an empty heap (everything allocated before is forgotten).
void x_MemoryInit();
// Number of x_MemoryInit calls so far. A module that keeps heap blocks across engine start-ups compares it
// with the generation it allocated in: blocks of an earlier generation are gone and must not be freed.
u32 x_MemoryGeneration();
// Adds a region; one that rounds to under 1024 bytes is ignored.
void x_DonateBlock(void* start, s32 size);
// 16-aligned block, the zero-size sentinel (0xFFFFFFF0) for size 0, or null. fileName and lineNumber are
// not recorded. A negative size is refused with a console message and leaves the heap untouched.
void* x_fn_malloc(s32 size, const char* fileName, s32 lineNumber);
// Accepts null and the zero-size sentinel. Anything else must come from x_fn_malloc (not checked).
void x_free(void* p);

// Red zones, for tests that feed damaged files to readers: while on, every new block gets 32 spare bytes
// after its user area, and under the address sanitizer its header and everything after its user bytes
// are poisoned until it is freed, so a read just outside a loaded file is reported. Returns the setting
// before.
s32 x_HeapSetRedZones(s32 on);

s32 x_TotalMemory();      // BSize summed over allocated blocks (headers and rounding included)
s32 x_TotalMemoryFree();  // BSize summed over free blocks
s32 x_LargestBlockFree(); // largest free BSize; the largest request that can succeed is 32 less
// Writes the block table through the file hooks (mode "wt"); nothing when the file cannot be opened.
void x_DumpHeapInfo(const char* fileName);

// Size class of a byte count: floor(log2 s) capped at 20, 0 for s <= 1.
s32 CompFreeHash(s32 s);
// The header of an allocated user address (tests and diagnostics).
const X_BLOCK_HEADER* x_HeapHeader(const void* p);
// Bytes asked for when the block at user address p was allocated. Reads the header through the heap's own
// code, so it stays valid when red zones poison the headers.
s32 x_HeapUserSize(const void* p);
