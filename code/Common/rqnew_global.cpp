// The global allocation operators over the base runtime's heap. Linked only into the game and the tests
// that ask for them, never into the libraries.
//
// <new> is deliberately not included: it declares these operators as throwing, and the definitions here
// are noexcept. New-expressions test the result because the whole system is compiled with -fcheck-new.
//
// Before x_MemoryInit has run (static objects, the host libraries' start-up) requests go to the host's
// malloc, and delete hands a block back to free() unless it lies inside the heap's arena, so blocks
// taken before the heap existed are never given to x_free (base/x_memmap.h).
//
// Standard containers call the same operator new and do not test its result. The system's own code uses
// none; a container in a program that links these operators sees the console line below (with the heap
// figures) before it faults on the null block.
#include "Common/rqnew.h"

#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_printf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace std {
struct nothrow_t;
} // namespace std

namespace {

void* allocate(size_t sz) noexcept {
    if (!x_MemoryReady()) return std::malloc(sz ? sz : 1);
    if (sz >= 0x7FFFFFF0u) {
        x_printf("operator new: %zu bytes cannot be met\n", sz);
        return nullptr;
    }
    void* p = x_fn_malloc(static_cast<s32>(sz), "", 0);
    if (!p)
        x_printf("operator new: no block of %zu bytes (used %d, free %d, largest free %d); null returned\n",
                 sz, x_TotalMemory(), x_TotalMemoryFree(), x_LargestBlockFree());
    return p;
}

void release(void* p) noexcept {
    if (!p || reinterpret_cast<uintptr_t>(p) == X_ZERO_SIZE_SENTINEL) return;
    if (x_InHeap(p))
        x_free(p);
    else
        std::free(p);
}

} // namespace

void* operator new(size_t sz) noexcept { return allocate(sz); }
void* operator new[](size_t sz) noexcept { return allocate(sz); }
void* operator new(size_t sz, const std::nothrow_t&) noexcept { return allocate(sz); }
void* operator new[](size_t sz, const std::nothrow_t&) noexcept { return allocate(sz); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
