// Console memory on the host: every address the system keeps in a 32-bit record field must be a real
// host address below 0x10000000 (or in the scratchpad at 0x70000000).
//
//   0x00400000..        program image and static data (-no-pie)
//   0x04000000..        the base heap's arena (default 96 MiB)
//   0x0C000000..        the stack the system runs on (16 MiB, guard page below)
//   0x70000000..        the 16 KiB scratchpad
//
// Uncached (| 0x20000000) and accelerated (| 0x30000000) aliases are the identity on the host; host_ptr()
// masks them off. Stand-in code allocates with the host allocator, never from the arena.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ee {

constexpr uint32_t kArenaBase = 0x04000000;
constexpr uint32_t kDefaultArenaSize = 96u << 20;
constexpr uint32_t kStackBase = 0x0C000000;
constexpr uint32_t kStackSize = 16u << 20;
constexpr uint32_t kScratchpadBase = 0x70000000;
constexpr uint32_t kScratchpadSize = 16u << 10;
constexpr uint32_t kConsoleLimit = 0x10000000;     // first address that is not console main memory
constexpr uint32_t kZeroSizeSentinel = 0xFFFFFFF0; // the heap's answer to a 0-byte request

// Call first in main(): when the host randomises addresses, re-executes the program once without
// randomisation, so the host's brk heap starts right after static data and every run has the same layout.
void fixAddressLayout(char** argv);

// Maps the arena, the system's stack and the scratchpad (at the addresses above, or at the first free
// place below 0x10000000 if the host has put something there). Idempotent; aborts with a message when a fixed
// mapping cannot be made. arenaSize is rounded up to 64 KiB.
void memoryInit(uint32_t arenaSize = kDefaultArenaSize);
bool memoryReady();

// The arena that the base runtime donates to its heap.
void* arenaBase();
uint32_t arenaSize();
void* scratchpad();

// Runs fn(ctx) on the low stack and returns its result. Nested calls run on the current stack.
int runOnSystemStack(int (*fn)(void*), void* ctx);
bool onSystemStack();

// True when p lies in memory a console address can name (below 0x10000000 or the scratchpad).
bool isConsoleAddress(const void* p);

// True when [addr, addr + bytes) lies wholly inside memory that is really mapped: the arena, the system
// stack, the scratchpad or the program's image and static data. addr is a console address (segment bits
// allowed). For stand-ins that read addresses out of records (DMA tags): an address below 0x10000000 may
// still be unmapped (0 in an uninitialised tag). Inline below: the arena and the image, where DMA data
// lies, come first.
inline bool isMappedConsoleRange(uint32_t addr, uint32_t bytes);
// The same for an address without segment bits (ee_phys leaves it as it is): one less step.
inline bool isMappedPhysicalRange(uint32_t addr, uint32_t bytes);

namespace detail {
// The bytes [lo, hi) of the arena and of the program's image and static data once console memory is
// mapped; before, lo > hi, so that no range is in them. DMA data lies in one or the other.
extern uint64_t arenaLo, arenaHi, imageLo, imageHi;
// isMappedConsoleRange for all the places.
bool isMappedConsoleRangeAny(uint32_t addr, uint32_t bytes);
// ee_addr and host_ptr for what is not main memory: the scratchpad, the sentinel, or a fatal stop.
uint32_t consoleAddressOutsideMain(const void* p);
void* hostPointerOutsideMain(uint32_t addr);
} // namespace detail

[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace ee

// Checked conversions between host pointers and 32-bit console addresses. Both stop the program with a
// clear message on an address that console memory cannot hold. Null maps to 0 and back; the heap's
// zero-size sentinel passes through unchanged.
// Main memory (nearly every call) is tested inline.
inline uint32_t ee_addr(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (__builtin_expect(a < ee::kConsoleLimit, 1)) return static_cast<uint32_t>(a);
    return ee::detail::consoleAddressOutsideMain(p);
}

// Address with the segment bits (uncached / accelerated alias) removed, as the DMA controller sees it.
constexpr uint32_t ee_phys(uint32_t addr) {
    uint32_t seg = addr >> 28;
    return (seg == 2 || seg == 3) ? (addr & 0x0FFFFFFFu) : addr;
}

inline void* host_ptr(uint32_t addr) {
    const uint32_t a = ee_phys(addr);
    if (__builtin_expect(a < ee::kConsoleLimit, 1)) return reinterpret_cast<void*>(static_cast<uintptr_t>(a));
    return ee::detail::hostPointerOutsideMain(addr);
}
template <class T> inline T* host_ptr_as(uint32_t addr) { return static_cast<T*>(host_ptr(addr)); }
#define EE_UNCACHED(addr) ((addr) | 0x20000000u)

inline bool ee::isMappedPhysicalRange(uint32_t addr, uint32_t bytes) {
    const uint64_t a = addr;
    const uint64_t e = a + bytes;
    if ((a >= detail::arenaLo && e <= detail::arenaHi) || (a >= detail::imageLo && e <= detail::imageHi))
        return true;
    return detail::isMappedConsoleRangeAny(addr, bytes);
}

inline bool ee::isMappedConsoleRange(uint32_t addr, uint32_t bytes) {
    return isMappedPhysicalRange(ee_phys(addr), bytes); // ee_phys(ee_phys(a)) is ee_phys(a)
}
