#include "platform/ee/ee_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <sys/mman.h>
#include <sys/personality.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" char end;                // end of the program's static data, from the linker
extern "C" char __executable_start; // start of the program image, from the linker

namespace ee {
namespace {

bool g_ready = false;
uint32_t g_arenaSize = 0;
bool g_onSystemStack = false;

uint32_t g_arenaBase = kArenaBase;
uint32_t g_stackBase = kStackBase;

void* tryMap(uint32_t addr, uint32_t size) {
    void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
    void* got =
        mmap(want, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    if (got != want) { // an old kernel that ignores the flag
        munmap(got, size);
        return nullptr;
    }
    return got;
}

// Maps size bytes at the preferred address, else at the first free 1 MiB step below 0x10000000 that
// leaves the host's brk heap 16 MiB to grow. Returns the address.
uint32_t mapLow(uint32_t preferred, uint32_t size, const char* what) {
    if (tryMap(preferred, size)) return preferred;
    uintptr_t brk = reinterpret_cast<uintptr_t>(sbrk(0));
    for (uint64_t a = 0x01000000; a + size <= kConsoleLimit; a += 0x100000) {
        if (a <= brk + (16u << 20) && a + size > brk) continue;
        if (tryMap(static_cast<uint32_t>(a), size)) return static_cast<uint32_t>(a);
    }
    fatal("console memory: no room below 0x10000000 for the %s (%u bytes)", what, size);
}
} // namespace

void fatal(const char* fmt, ...) {
    std::fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    std::fputs("FATAL: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
    std::fflush(stderr);
    std::abort();
}

void fixAddressLayout(char** argv) {
    int p = personality(0xffffffff);
    if (p == -1 || (p & ADDR_NO_RANDOMIZE) || getenv("KV_LAYOUT_FIXED")) return;
    if (personality(static_cast<unsigned long>(p) | ADDR_NO_RANDOMIZE) == -1) return;
    setenv("KV_LAYOUT_FIXED", "1", 1);
    execv("/proc/self/exe", argv);
    personality(static_cast<unsigned long>(p)); // exec failed: carry on with the layout we have
}

void memoryInit(uint32_t size) {
    if (g_ready) return;
    size = (size + 0xFFFFu) & ~0xFFFFu;
    if (size == 0 || size > (128u << 20))
        fatal("console memory: arena of %u bytes is not 64 KiB to 128 MiB", size);
    g_arenaBase = mapLow(kArenaBase, size, "heap arena");
    g_arenaSize = size;
    // Guard page below the stack: an overflow faults instead of running into other memory.
    g_stackBase = mapLow(kStackBase - 0x1000u, kStackSize + 0x1000u, "system stack") + 0x1000u;
    mprotect(reinterpret_cast<void*>(static_cast<uintptr_t>(g_stackBase - 0x1000u)), 0x1000u, PROT_NONE);
    if (!tryMap(kScratchpadBase, kScratchpadSize))
        fatal("console memory: cannot map the scratchpad at 0x70000000");
    if (reinterpret_cast<uintptr_t>(&end) > kConsoleLimit) {
        fatal("console memory: static data ends at %p, above 0x10000000", static_cast<void*>(&end));
    }
    g_ready = true;
    detail::arenaLo = g_arenaBase, detail::arenaHi = uint64_t{g_arenaBase} + g_arenaSize;
    detail::imageLo = reinterpret_cast<uintptr_t>(&__executable_start);
    detail::imageHi = reinterpret_cast<uintptr_t>(&end);
}

bool memoryReady() { return g_ready; }
void* arenaBase() { return reinterpret_cast<void*>(static_cast<uintptr_t>(g_arenaBase)); }
uint32_t arenaSize() { return g_arenaSize; }
void* scratchpad() { return reinterpret_cast<void*>(static_cast<uintptr_t>(kScratchpadBase)); }

bool isConsoleAddress(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a < kConsoleLimit || (a >= kScratchpadBase && a < kScratchpadBase + kScratchpadSize);
}

namespace detail {
uint64_t arenaLo = 1, arenaHi = 0, imageLo = 1, imageHi = 0;

bool isMappedConsoleRangeAny(uint32_t addr, uint32_t bytes) {
    if (!g_ready) return false;
    uint64_t a = ee_phys(addr), e = a + bytes;
    auto inside = [&](uint64_t lo, uint64_t hi) { return a >= lo && e <= hi; };
    return inside(g_arenaBase, uint64_t{g_arenaBase} + g_arenaSize) ||
           inside(g_stackBase, uint64_t{g_stackBase} + kStackSize) ||
           inside(kScratchpadBase, kScratchpadBase + kScratchpadSize) ||
           inside(reinterpret_cast<uintptr_t>(&__executable_start), reinterpret_cast<uintptr_t>(&end));
}
} // namespace detail

namespace {
struct StackCall {
    int (*fn)(void*);
    void* ctx;
    int result;
    ucontext_t caller;
    const void* callerBottom; // the caller's stack, for the address sanitizer's switch back
    size_t callerSize;
};
StackCall* g_call = nullptr;

// The address sanitizer is told of each switch between the host's stack and the system's, so that it
// knows which stack a throw unwinds (without it, frames left by an exception read as out of scope).
#if defined(__SANITIZE_ADDRESS__)
void* g_callerFake = nullptr; // the caller's fake stack while the system's runs
void leaveCaller(const void* bottom, size_t size) {
    __sanitizer_start_switch_fiber(&g_callerFake, bottom, size);
}
void backInCaller() { __sanitizer_finish_switch_fiber(g_callerFake, nullptr, nullptr); }
void startedSystem(StackCall* c) {
    __sanitizer_finish_switch_fiber(nullptr, &c->callerBottom, &c->callerSize);
}
void endSystem(StackCall* c) { __sanitizer_start_switch_fiber(nullptr, c->callerBottom, c->callerSize); }
#else
void leaveCaller(const void*, size_t) {}
void backInCaller() {}
void startedSystem(StackCall*) {}
void endSystem(StackCall*) {}
#endif

void trampoline() {
    StackCall* c = g_call;
    startedSystem(c);
    c->result = c->fn(c->ctx);
    endSystem(c); // the system's stack is done with; back to the caller through uc_link
}
} // namespace

int runOnSystemStack(int (*fn)(void*), void* ctx) {
    if (!g_ready) memoryInit();
    if (g_onSystemStack) return fn(ctx);
    StackCall call{fn, ctx, 0, {}, nullptr, 0};
    ucontext_t uc;
    getcontext(&uc);
    uc.uc_stack.ss_sp = reinterpret_cast<void*>(static_cast<uintptr_t>(g_stackBase));
    uc.uc_stack.ss_size = kStackSize;
    uc.uc_link = &call.caller;
    makecontext(&uc, trampoline, 0);
    g_call = &call;
    g_onSystemStack = true;
    leaveCaller(uc.uc_stack.ss_sp, uc.uc_stack.ss_size);
    swapcontext(&call.caller, &uc);
    backInCaller();
    g_onSystemStack = false;
    g_call = nullptr;
    return call.result;
}

bool onSystemStack() { return g_onSystemStack; }

} // namespace ee

uint32_t ee::detail::consoleAddressOutsideMain(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a == ee::kZeroSizeSentinel) return ee::kZeroSizeSentinel;
    if (!ee::isConsoleAddress(p)) {
        ee::fatal("ee_addr: host pointer %p lies outside console memory (below 0x10000000 or the scratchpad)",
                  p);
    }
    return static_cast<uint32_t>(a);
}

void* ee::detail::hostPointerOutsideMain(uint32_t addr) {
    if (addr == ee::kZeroSizeSentinel) return reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
    uint32_t a = ee_phys(addr);
    if (a >= ee::kConsoleLimit &&
        !(a >= ee::kScratchpadBase && a < ee::kScratchpadBase + ee::kScratchpadSize)) {
        ee::fatal("host_ptr: console address 0x%08X is outside console memory", addr);
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(a));
}
