/*
 * Wraps memcpy and memset in two styles: byte-counted calls return the end of the range, so calls
 * can be chained, while quad-word copies return the destination.
 */
#include "core/hardware/kvmemory.h"

#include <cstring>

void* kvMemCpy(void* dst, const void* src, u32 n) {
    std::memcpy(dst, src, n);
    return static_cast<u8*>(dst) + n;
}

void* kvMemSet(void* p, u8 c, u32 n) {
    std::memset(p, c, n);
    return static_cast<u8*>(p) + n;
}

// The mask drops a partial tail: n = 20 fills 16 bytes here, and the returned pointer is then p +
// 16.
void* kvMemSet8(void* p, u8 c, u32 n) { return kvMemSet(p, c, n & ~7u); }
void* kvMemSet16(void* p, u8 c, u32 n) { return kvMemSet(p, c, n & ~15u); }

void* kvMemCpyQuadWord(void* dest, const void* src, u32 count) {
    std::memcpy(dest, src, static_cast<size_t>(count) * 16);
    return dest;
}

void* kvMemCpyQuadWord4(void* dest, const void* src) { return kvMemCpyQuadWord(dest, src, 4); }
void* kvMemCpyQuadWord9(void* dest, const void* src) { return kvMemCpyQuadWord(dest, src, 9); }
void* kvMemCpyQuadWord12(void* dest, const void* src) { return kvMemCpyQuadWord(dest, src, 12); }
void* kvMemCpyQuadWord13(void* dest, const void* src) { return kvMemCpyQuadWord(dest, src, 13); }
