#include "base/x_string.h"

#include "core/hardware/kvmemory.h"

s32 x_strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return static_cast<s32>(p - s);
}

char* x_strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != 0) {}
    return dst;
}

char* x_strncpy(char* dst, const char* src, s32 n) {
    s32 i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

char* x_strcat(char* dst, const char* src) {
    x_strcpy(dst + x_strlen(dst), src);
    return dst;
}

s32 x_strcmp(const char* a, const char* b) {
    const u8* p = reinterpret_cast<const u8*>(a);
    const u8* q = reinterpret_cast<const u8*>(b);
    while (*p && *p == *q) ++p, ++q;
    return static_cast<s32>(*p) - static_cast<s32>(*q);
}

s32 x_strncmp(const char* a, const char* b, s32 n) {
    const u8* p = reinterpret_cast<const u8*>(a);
    const u8* q = reinterpret_cast<const u8*>(b);
    for (s32 i = 0; i < n; ++i) {
        if (p[i] != q[i]) return static_cast<s32>(p[i]) - static_cast<s32>(q[i]);
        if (!p[i]) break;
    }
    return 0;
}

char* x_strtoupper(char* s) {
    if (!s) return s;
    for (char* p = s; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return s;
}

char* x_strtolower(char* s) {
    if (!s) return s;
    for (char* p = s; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return s;
}

void* x_memcpy(void* dst, const void* src, s32 n) {
    if (n <= 0) return dst;
    return kvMemCpy(dst, src, static_cast<u32>(n));
}

void* x_memset(void* p, s32 c, s32 n) {
    if (n > 0) kvMemSet(p, static_cast<u8>(c), static_cast<u32>(n));
    return p;
}

// Quicksort in the classic BSD form: elements are runs of size bytes, swapped byte by byte. The sort
// keeps its element size, comparator and thresholds (in bytes) in these file-level variables.
namespace {
constexpr s32 kThresh = 4;  // ranges below this many elements are left to the insertion pass
constexpr s32 kMThresh = 6; // ranges of at least this many take the median of three
s32 g_size;
s32 g_thresh;
s32 g_mthresh;
s32 (*g_compare)(const void*, const void*);

inline void swapBytes(char* a, char* b) {
    for (s32 k = 0; k < g_size; ++k) {
        char c = a[k];
        a[k] = b[k];
        b[k] = c;
    }
}

void partitionSort(char* base, char* max) {
    s32 lo = static_cast<s32>(max - base);
    do {
        char* mid = base + g_size * ((lo / g_size) >> 1);
        if (lo >= g_mthresh) {
            char* last = max - g_size;
            char* j = g_compare(base, mid) > 0 ? base : mid;
            if (g_compare(j, last) > 0) {
                j = (j == base) ? mid : base; // the other of the first two
                if (g_compare(j, last) < 0) j = last;
            }
            if (j != mid) swapBytes(mid, j);
        }
        char* i = base;
        char* j = max - g_size;
        for (;;) {
            while (i < mid && g_compare(i, mid) <= 0) i += g_size;
            char* with = nullptr; // element swapped with i
            char* next = nullptr; // i after the swap
            while (j > mid) {
                if (g_compare(mid, j) <= 0) {
                    j -= g_size;
                    continue;
                }
                next = i + g_size;
                if (i == mid) {
                    mid = with = j; // the middle element moves to j
                } else {
                    with = j;
                    j -= g_size;
                }
                break;
            }
            if (!with) {
                if (i == mid) break;
                with = mid; // the middle element moves to i
                next = mid = i;
                j -= g_size;
            }
            swapBytes(i, with);
            i = next;
        }
        // Recurse into the smaller side (the left one on a tie), loop on the larger.
        char* right = mid + g_size;
        s32 left = static_cast<s32>(mid - base);
        s32 rightLen = static_cast<s32>(max - right);
        if (left <= rightLen) {
            if (left >= g_thresh) partitionSort(base, mid);
            base = right;
            lo = rightLen;
        } else {
            if (rightLen >= g_thresh) partitionSort(right, max);
            max = mid;
            lo = left;
        }
    } while (lo >= g_thresh);
}
} // namespace

void x_qsort(void* vbase, s32 n, s32 size, s32 (*compare)(const void*, const void*)) {
    if (n <= 1) return;
    char* base = static_cast<char*>(vbase);
    g_size = size;
    g_compare = compare;
    g_thresh = size * kThresh;
    g_mthresh = size * kMThresh;
    char* max = base + n * size;
    char* hi;
    if (n >= kThresh) {
        partitionSort(base, max);
        hi = base + g_thresh;
    } else {
        hi = max;
    }
    // The smallest of the first elements goes first, as the insertion pass's sentinel.
    char* j = base;
    for (char* lo = base + size; lo < hi; lo += size) {
        if (g_compare(j, lo) > 0) j = lo;
    }
    if (j != base) swapBytes(base, j);
    // Straight insertion: find where each element goes, then rotate its bytes into place.
    for (char* min = base + size; min < max; min += size) {
        char* at = min;
        do at -= size;
        while (g_compare(at, min) > 0);
        at += size;
        if (at != min) {
            for (char* b = min + size - 1; b >= min; --b) {
                char c = *b;
                char* dst = b;
                for (char* src = b - size; src >= at; src -= size) {
                    *dst = *src;
                    dst = src;
                }
                *dst = c;
            }
        }
    }
}
