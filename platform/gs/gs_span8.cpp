// The rasterizer's one-pass spans eight pixels at a time, for processors with AVX2: fusedSpan (see
// gs_span4.cpp) and the display copy's rows with the same arithmetic lane for lane, so the results are the
// same bit for bit. 256-bit unpacks and packs work within each 128-bit half; the orders below follow from
// that.
//
// This file alone is built with AVX2 (see CMakeLists.txt) and is called only after the run-time check.
// So that no function built here can stand in for another file's copy, it includes no header with inline
// or template code of our own (gs_span.h holds types and declarations only) and uses nothing of the
// standard library's templates; the few small helpers it shares with the four-pixel spans are its own
// copies here.
#include "platform/gs/gs_span.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace gs::raster {
namespace {

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store16(uint8_t* p, uint32_t v) {
    uint16_t h = uint16_t(v);
    std::memcpy(p, &h, 2);
}

// Texel u of the row starting at row: a decoded texture's or a 32-bit one's.
template <int F> inline uint32_t texelAt(const Ctx& c, uint32_t row, uint32_t u) {
    if (F == kLinear) return c.decoded[row + u];
    return load32(c.mem + ((row + c.texColumns[u & 2047]) & c.texWrap));
}

// Four 32-bit words at mem + a[0..3], neighbouring ones as one 64-bit load; and the lanes set in pass
// (bits 0-3) stored back the same way.
inline __m128i loadQuad(const uint8_t* mem, const uint32_t* a) {
    if (a[1] == a[0] + 4 && a[3] == a[2] + 4)
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + a[0])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mem + a[2])));
    return _mm_setr_epi32(int(load32(mem + a[0])), int(load32(mem + a[1])), int(load32(mem + a[2])),
                          int(load32(mem + a[3])));
}
inline void storeQuad(uint8_t* mem, const uint32_t* a, __m128i v, int pass) {
    if (pass == 15) {
        if (a[1] == a[0] + 4 && a[3] == a[2] + 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[0]), v);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[2]), _mm_unpackhi_epi64(v, v));
            return;
        }
        if (a[2] == a[1] + 4) { // the group starts at an odd pixel
            store32(mem + a[0], uint32_t(_mm_cvtsi128_si32(v)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(mem + a[1]), _mm_srli_si128(v, 4));
            store32(mem + a[3], uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 12))));
            return;
        }
    }
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
    for (int j = 0; j < 4; ++j)
        if (pass >> j & 1) store32(mem + a[j], w[j]);
}

// The small helpers of the spans below are always inlined: with many spans compiled here, the compiler's
// inlining budget otherwise leaves some of them as calls (a call with 256-bit arguments also makes the
// caller realign its stack and spill).

// The blend's operands, chosen once per primitive.
struct Blend {
    int a, b, c, d;
    __m128i fix;
};

// Texel positions in 1/128 texel, floored and saturated well inside int: the four-pixel spans' toFixed (a
// NaN goes to the low bound there too: maxps returns its second operand). Rounded down before the
// conversion: every float of at least 2^23 in size is a whole number, so the floor is exact.
__attribute__((always_inline)) inline __m256i toFixed8(__m256 x) {
    x = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(x, _mm256_set1_ps(128.0f)), _mm256_set1_ps(-4.0e8f)),
                      _mm256_set1_ps(4.0e8f));
    return _mm256_cvttps_epi32(_mm256_round_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

struct Wrap8 {
    bool rep;
    __m256i andm, orm, lo, hi;
    static Wrap8 of(bool r, int a, int o, int l, int h) {
        return {r, _mm256_set1_epi32(a), _mm256_set1_epi32(o), _mm256_set1_epi32(l), _mm256_set1_epi32(h)};
    }
    __m256i repeated(__m256i x) const { return _mm256_or_si256(_mm256_and_si256(x, andm), orm); }
    __m256i clamped(__m256i x) const { return _mm256_min_epi32(_mm256_max_epi32(x, lo), hi); } // lo <= hi
    __m256i apply(__m256i x) const { return rep ? repeated(x) : clamped(x); }
};

__attribute__((always_inline)) inline __m256i halves(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

inline __m256i loadWords8(const uint8_t* mem, const uint32_t* a) {
    return halves(loadQuad(mem, a), loadQuad(mem, a + 4));
}

inline void storeWords8(uint8_t* mem, const uint32_t* a, __m256i v, int pass) {
    storeQuad(mem, a, _mm256_castsi256_si128(v), pass & 15);
    storeQuad(mem, a + 4, _mm256_extracti128_si256(v, 1), pass >> 4);
}

// The 64 bits at lo and those at hi, loaded into one register's low and high halves (the second load goes
// into the high half directly: no load and unpack).
__attribute__((always_inline)) inline __m128i twoPairs(const void* lo, const void* hi) {
    uint64_t h;
    std::memcpy(&h, hi, 8);
    return _mm_insert_epi64(_mm_loadl_epi64(static_cast<const __m128i*>(lo)), int64_t(h), 1);
}

// Eight words at a[0..7] where a[2k + 1] == a[2k] + 4: four 64-bit loads.
__attribute__((always_inline)) inline __m256i loadPairs8(const uint8_t* mem, const uint32_t* a) {
    return halves(twoPairs(mem + a[0], mem + a[2]), twoPairs(mem + a[4], mem + a[6]));
}

// The same from the addresses in a register (reading them back from memory just after storing them would
// wait for the store).
__attribute__((always_inline)) inline __m256i loadPairs8(const uint8_t* mem, __m256i a) {
    const auto at = [mem](int x) { return mem + uint32_t(x); };
    const __m128i lo = _mm256_castsi256_si128(a), hi = _mm256_extracti128_si256(a, 1);
    return halves(twoPairs(at(_mm_cvtsi128_si32(lo)), at(_mm_extract_epi32(lo, 2))),
                  twoPairs(at(_mm_cvtsi128_si32(hi)), at(_mm_extract_epi32(hi, 2))));
}

// The lanes not in pass (bits 0-7): all ones each.
__attribute__((always_inline)) inline __m256i keptLanes(int pass) {
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(pass), bits), _mm256_setzero_si256());
}

// The lanes in pass (bits 0-7) as inPass takes them: bit k of pass shifted into lane k's sign.
__attribute__((always_inline)) inline __m256i passSigns(int pass) {
    return _mm256_sllv_epi32(_mm256_set1_epi32(pass), _mm256_setr_epi32(31, 30, 29, 28, 27, 26, 25, 24));
}
// v in the lanes of passSigns's signs, old in the others (blendv_ps reads the sign alone).
__attribute__((always_inline)) inline __m256i inPass(__m256i old, __m256i v, __m256i signs) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(old), _mm256_castsi256_ps(v), _mm256_castsi256_ps(signs)));
}

// The lanes of v in pass (bits 0-7), the others' from old.
__attribute__((always_inline)) inline __m256i merged(__m256i v, __m256i old, int pass) {
    return inPass(old, v, passSigns(pass));
}

// All eight lanes of v to such words.
// Each half's high pair is stored as it is (a high-half store), not shifted down first.
__attribute__((always_inline)) inline void storeAllPairs8(uint8_t* mem, const uint32_t* a, __m256i v) {
    const auto at = [mem](uint32_t k) { return reinterpret_cast<__m64*>(mem + k); };
    const __m128 lo = _mm_castsi128_ps(_mm256_castsi256_si128(v)),
                 hi = _mm_castsi128_ps(_mm256_extracti128_si256(v, 1));
    _mm_storel_pi(at(a[0]), lo);
    _mm_storeh_pi(at(a[2]), lo);
    _mm_storel_pi(at(a[4]), hi);
    _mm_storeh_pi(at(a[6]), hi);
}

// The lanes of v in pass to such words. Lanes outside pass keep what is there: their pair is read, merged
// and written back unchanged (they are pixels of the same buffer row), so every store is a whole pair.
__attribute__((always_inline)) inline void storePairs8(uint8_t* mem, const uint32_t* a, __m256i v, int pass) {
    storeAllPairs8(mem, a, pass == 255 ? v : merged(v, loadPairs8(mem, a), pass));
}

// The same two with the addresses in a register.
__attribute__((always_inline)) inline void storeAllPairs8(uint8_t* mem, __m256i a, __m256i v) {
    const auto at = [mem](int k) { return reinterpret_cast<__m64*>(mem + uint32_t(k)); };
    const __m128i alo = _mm256_castsi256_si128(a), ahi = _mm256_extracti128_si256(a, 1);
    const __m128 lo = _mm_castsi128_ps(_mm256_castsi256_si128(v)),
                 hi = _mm_castsi128_ps(_mm256_extracti128_si256(v, 1));
    _mm_storel_pi(at(_mm_cvtsi128_si32(alo)), lo);
    _mm_storeh_pi(at(_mm_extract_epi32(alo, 2)), lo);
    _mm_storel_pi(at(_mm_cvtsi128_si32(ahi)), hi);
    _mm_storeh_pi(at(_mm_extract_epi32(ahi, 2)), hi);
}
__attribute__((always_inline)) inline void storePairs8(uint8_t* mem, __m256i a, __m256i v, int pass) {
    storeAllPairs8(mem, a, pass == 255 ? v : merged(v, loadPairs8(mem, a), pass));
}

// A group's eight pixels (a row's from a multiple of 8) lie in one block as four pairs of words at a, a + 16,
// a + 32 and a + 48 (kGroupOffsets in gs_memory.h; a 32-bit format's pairs), the other row's pairs of the
// block's column between them: two loads, from a and a + 24 (a + 55 is still in the column), and one
// blend give the pairs as [P0 P2 | P1 P3], so lane k holds pixel kGroupLane[k].
constexpr int kGroupLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};
// kGroupLane as a vector: the pixel index each of loadGroup's lanes holds.
__attribute__((always_inline)) inline __m256i groupLaneIndices() {
    return _mm256_setr_epi32(kGroupLane[0], kGroupLane[1], kGroupLane[2], kGroupLane[3], kGroupLane[4],
                             kGroupLane[5], kGroupLane[6], kGroupLane[7]);
}
__attribute__((always_inline)) inline __m256i loadGroup(const uint8_t* p) {
    return _mm256_blend_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 24)), 0xCC);
}
// loadGroup's lanes v back to their words.
__attribute__((always_inline)) inline void storeGroup(uint8_t* p, __m256i v) {
    const __m128 lo = _mm_castsi128_ps(_mm256_castsi256_si128(v)),
                 hi = _mm_castsi128_ps(_mm256_extracti128_si256(v, 1));
    _mm_storel_pi(reinterpret_cast<__m64*>(p), lo);
    _mm_storeh_pi(reinterpret_cast<__m64*>(p + 32), lo);
    _mm_storel_pi(reinterpret_cast<__m64*>(p + 16), hi);
    _mm_storeh_pi(reinterpret_cast<__m64*>(p + 48), hi);
}
// Pixel bits (bit j: pixel j) as loadGroup's lane bits: pixels 2, 3 and 4, 5 trade places.
constexpr int groupLanes(int pixels) { return (pixels & 0xC3) | (pixels & 0x0C) << 2 | (pixels & 0x30) >> 2; }
// As lane bits: a row's first group's pixels from k on (k 0-7), its last group's first k + 1 (k 0-7).
constexpr uint8_t kFromPixel[8] = {groupLanes(255), groupLanes(254), groupLanes(252), groupLanes(248),
                                   groupLanes(240), groupLanes(224), groupLanes(192), groupLanes(128)};
constexpr uint8_t kToPixel[8] = {groupLanes(1),  groupLanes(3),  groupLanes(7),   groupLanes(15),
                                 groupLanes(31), groupLanes(63), groupLanes(127), groupLanes(255)};
// Eight 32-bit lanes of pixels 0-7 in order as loadGroup's lanes: their pairs 1 and 2 trade places.
__attribute__((always_inline)) inline __m256i inGroupOrder(__m256i v) {
    return _mm256_permute4x64_epi64(v, 0xD8);
}

__attribute__((always_inline)) inline __m256i blend2w(const Blend& bl, __m256i cs, __m256i cd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i A = bl.a == 0 ? cs : bl.a == 1 ? cd : zero;
    const __m256i Bv = bl.b == 0 ? cs : bl.b == 1 ? cd : zero;
    const __m256i D = bl.d == 0 ? cs : bl.d == 1 ? cd : zero;
    const __m256i C = bl.c == 2
                          ? _mm256_broadcastsi128_si256(bl.fix)
                          : _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(bl.c == 0 ? cs : cd, 0xFF), 0xFF);
    return _mm256_add_epi16(
        _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(A, Bv), 7), _mm256_slli_epi16(C, 2)), D);
}

// alpha: 0xFF000000 in every lane.
__attribute__((always_inline)) inline __m256i blend8(const Blend& bl, __m256i col, __m256i dst,
                                                     __m256i alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = blend2w(bl, _mm256_unpacklo_epi8(col, zero), _mm256_unpacklo_epi8(dst, zero));
    const __m256i hi = blend2w(bl, _mm256_unpackhi_epi8(col, zero), _mm256_unpackhi_epi8(dst, zero));
    return _mm256_or_si256(_mm256_andnot_si256(alpha, _mm256_packus_epi16(lo, hi)),
                           _mm256_and_si256(alpha, col));
}

// blend8 of the hot states' blend (Cs - Cd) * As + Cd: the same arithmetic, with each channel's As (the
// source alpha of its pixel as a 16-bit lane) taken from col by one byte shuffle per unpack, and col's
// alpha kept by one byte blend.
__attribute__((always_inline)) inline __m256i hotBlend8(__m256i col, __m256i dst) {
    const __m256i zero = _mm256_setzero_si256();
    // The alpha byte of pixel k (byte 4k + 3 of each 128-bit half) into the low bytes of pixel k's channels
    // (-1: a zero byte); the low unpack holds pixels 0 and 1 of each half, the high one 2 and 3.
    const __m256i alphaLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3,
                                             -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1),
                  alphaHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,
                                             11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const auto half = [](__m256i cs, __m256i cd, __m256i as) __attribute__((always_inline)) {
        return _mm256_add_epi16(
            _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(cs, cd), 7), _mm256_slli_epi16(as, 2)), cd);
    };
    const __m256i lo = half(_mm256_unpacklo_epi8(col, zero), _mm256_unpacklo_epi8(dst, zero),
                            _mm256_shuffle_epi8(col, alphaLo));
    const __m256i hi = half(_mm256_unpackhi_epi8(col, zero), _mm256_unpackhi_epi8(dst, zero),
                            _mm256_shuffle_epi8(col, alphaHi));
    return _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), col, _mm256_set1_epi32(int(0xFF000000u)));
}

// The weight pairs (128 - f, f) of a blend of two bytes (t, b) as signed bytes for maddubs, and the shift
// that makes its sum ((128 - f) t + f b, up to 32640: no saturation) floor(that / 128): for f 0 (a weight of
// 128) the pair (64, 0) and 6. f is 0-127.
struct SignedWeights {
    __m256i pairs;
    __m128i shift;
    explicit SignedWeights(int f)
        : pairs(_mm256_set1_epi16(short(f ? f << 8 | (128 - f) : 64))), shift(_mm_cvtsi32_si128(f ? 7 : 6)) {}
    // The blends of the byte pairs in pairs (unsigned), as 16-bit lanes.
    __attribute__((always_inline)) __m256i of(__m256i bytePairs) const {
        return _mm256_srl_epi16(_mm256_maddubs_epi16(bytePairs, pairs), shift);
    }
};

// directRow's columns from j on, eight at a time: both rows' texels (in pairs where the eight columns
// are neighbours from an even one), blended down with weight fv into t0 (bilinear8's step, rounded down
// alike). Column k is cu[k], or with Run u0 + k clamped to [cmin, cmax] up to k = m (and column m after it;
// u0 + j even for a 32-bit texture). Stacked (a 32-bit texture, r0 an even row and r1 the next one of its
// block): an even column's pair is 16-byte aligned with the next row's pair just after it, so one 16-byte
// load reads both rows' pairs.
template <int F, bool Stacked, bool Run>
void columns8(const Ctx& c, const int32_t* cu, int u0, int cmin, int cmax, int j, int m, uint32_t r0,
              uint32_t r1, int fv, uint32_t* t0) {
    const SignedWeights w(fv);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const uint8_t* const mem = c.mem;
    // The column table's entries of columns a .. a + 7: one load where their indices need no wrap (a
    // texture's columns in a row, up to 2047), else one by one.
    const auto columnsFrom = [&](uint32_t a) __attribute__((always_inline)) {
        if (a <= 2047 - 7) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.texColumns + a));
        alignas(32) uint32_t e[8];
        for (int k = 0; k < 8; ++k) e[k] = c.texColumns[(a + uint32_t(k)) & 2047];
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(e));
    };
    // Their texels' offsets in row row, (row + entry k) & texWrap in lane k, and the even lanes' addresses.
    const __m256i wrap = _mm256_set1_epi32(int(c.texWrap));
    const auto offsets = [&](uint32_t row, __m256i cols) __attribute__((always_inline)) {
        return _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(int(row)), cols), wrap);
    };
    const auto evenLane = [mem](__m256i o, int k) __attribute__((always_inline)) {
        const __m128i h = k < 4 ? _mm256_castsi256_si128(o) : _mm256_extracti128_si256(o, 1);
        return mem + uint32_t(k & 2 ? _mm_extract_epi32(h, 2) : _mm_cvtsi128_si32(h));
    };
    // With Run, the groups from runFrom to runTo are whole and inside the clamp (j + 7 <= m, u0 + j >= cmin,
    // u0 + j + 7 <= cmax), worked out once in 64 bits.
    const int64_t runFrom = int64_t(cmin) - u0,
                  runTo = (int64_t(m) < int64_t(cmax) - u0 ? int64_t(m) : int64_t(cmax) - u0) - 7;
    for (; j <= m; j += 8) {
        alignas(32) int32_t last[8];
        const int32_t* u = cu + j;
        bool run;
        if (Run) {
            run = j >= runFrom && j <= runTo;
            if (!run) {
                // The group at an edge of the clamp or the row: its columns one by one.
                for (int k = 0; k < 8; ++k) {
                    const int x = u0 + (j + k < m ? j + k : m);
                    last[k] = x > cmax   ? cmax
                              : x < cmin ? cmin
                                         : x; // directRow's clamp, also where cmin > cmax
                }
                u = last;
            }
        } else {
            const __m256i cols = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
            run = _mm256_movemask_epi8(
                      _mm256_cmpeq_epi32(cols, _mm256_add_epi32(_mm256_set1_epi32(u[0]), lane))) == -1 &&
                  (F == kLinear || !(u[0] & 1));
        }
        const uint32_t a = Run ? uint32_t(u0 + j) : uint32_t(u[0]);
        // Both rows blended down into the eight columns at t0 + j (t and b in loadGroup's lanes with
        // inGroup).
        const auto down = [&](__m256i t, __m256i b, bool inGroup) __attribute__((always_inline)) {
            const __m256i v =
                _mm256_packus_epi16(w.of(_mm256_unpacklo_epi8(t, b)), w.of(_mm256_unpackhi_epi8(t, b)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t0 + j), inGroup ? inGroupOrder(v) : v);
        };
        if (F != kLinear && run && !(a & 7)) {
            // Eight columns from a multiple of 8 lie in one column of a block (gs_memory.h's kGroupOffsets:
            // pairs at 0, 16, 32 and 48 bytes from the first, the other row's pairs between): each row's are
            // loadGroup's lanes from its first texel, and stacked, both rows' pairs are the block column's
            // 64 bytes from the top row's first texel, [T0 B0 | T1 B1] and [T2 B2 | T3 B3]. With Run, the
            // run's next groups (a steps by 8) are the same: one loop with nothing else tested, its values in
            // registers.
            const uint32_t* const columns = c.texColumns + a;
            const uint32_t texWrap = c.texWrap;
            uint32_t* const outs = t0 + j;
            uint32_t* out = outs;
            const int groups = Run ? (int(runTo) - j) / 8 + 1 : 1; // j <= runTo <= m - 7
            // The byte pairs (top, bottom) of the group's pixels 0-1 | 2-3 and 4-5 | 6-7 blended down and
            // stored in pixel order.
            const auto downPairs = [&](__m256i p01, __m256i p45) __attribute__((always_inline)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                    inGroupOrder(_mm256_packus_epi16(w.of(p01), w.of(p45))));
            };
            // Each half's top pair (its low 8 bytes) and bottom pair, bytes interleaved.
            const __m256i interleave = _mm256_broadcastsi128_si256(
                _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
            for (int k = 0; k < 8 * groups; k += 8) {
                const uint32_t column = columns[k];
                out = outs + k;
                const uint8_t* const top = mem + ((r0 + column) & texWrap);
                if (Stacked) {
                    const __m256i p01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)),
                                  p23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 32));
                    downPairs(_mm256_shuffle_epi8(p01, interleave), _mm256_shuffle_epi8(p23, interleave));
                } else {
                    const __m256i t = loadGroup(top), b = loadGroup(mem + ((r1 + column) & texWrap));
                    downPairs(_mm256_unpacklo_epi8(t, b), _mm256_unpackhi_epi8(t, b));
                }
            }
            j += 8 * (groups - 1); // and the loop's step
            continue;
        }
        __m256i t, b;
        if (run && F == kLinear) {
            t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.decoded + r0 + a));
            b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.decoded + r1 + a));
        } else if (run && Stacked) {
            // [T0 B0 | T2 B2] and [T1 B1 | T3 B3]: pair k of the top row (T) and of the bottom row (B).
            const __m256i o = offsets(r0, columnsFrom(a));
            const auto both = [&](int k) __attribute__((always_inline)) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(evenLane(o, k)));
            };
            const __m256i even = halves(both(0), both(4)), odd = halves(both(2), both(6));
            t = _mm256_unpacklo_epi64(even, odd);
            b = _mm256_unpackhi_epi64(even, odd);
        } else if (run) {
            const __m256i cols = columnsFrom(a), ot = offsets(r0, cols), ob = offsets(r1, cols);
            const auto pairAt = [&](__m256i o, int k) __attribute__((always_inline)) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(evenLane(o, k)));
            };
            t = halves(_mm_unpacklo_epi64(pairAt(ot, 0), pairAt(ot, 2)),
                       _mm_unpacklo_epi64(pairAt(ot, 4), pairAt(ot, 6)));
            b = halves(_mm_unpacklo_epi64(pairAt(ob, 0), pairAt(ob, 2)),
                       _mm_unpacklo_epi64(pairAt(ob, 4), pairAt(ob, 6)));
        } else {
            alignas(32) uint32_t tt[8], bb[8];
            for (int k = 0; k < 8; ++k) {
                tt[k] = texelAt<F>(c, r0, uint32_t(u[k]));
                bb[k] = texelAt<F>(c, r1, uint32_t(u[k]));
            }
            t = _mm256_load_si256(reinterpret_cast<const __m256i*>(tt));
            b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bb));
        }
        down(t, b, false);
    }
}

// Per-channel (col * tex) >> 7 (MODULATE) and the alpha TCC keeps.
__attribute__((always_inline)) inline __m256i tfx8(__m256i col, __m256i tex, bool modulateTfx,
                                                   __m256i keepCol) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i r = tex;
    if (modulateTfx) {
        const __m256i lo = _mm256_srli_epi16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(col, zero), _mm256_unpacklo_epi8(tex, zero)), 7);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(col, zero), _mm256_unpackhi_epi8(tex, zero)), 7);
        r = _mm256_packus_epi16(lo, hi);
    }
    return _mm256_or_si256(_mm256_andnot_si256(keepCol, r), _mm256_and_si256(keepCol, col));
}

// The texel pairs at p + k[0], k[1], k[4], k[5] as [P0 P1 | P4 P5]. Texel indices are never negative: read
// unsigned, an index taken from a vector lane needs no sign extension.
__attribute__((always_inline)) inline __m256i fourPairs(const uint32_t* p, const uint32_t* k) {
    return halves(twoPairs(p + k[0], p + k[1]), twoPairs(p + k[4], p + k[5]));
}

// The same of texels that are not neighbours: pair j is (p[l[j]], p[r[j]]).
__attribute__((always_inline)) inline __m256i fourSplitPairs(const uint32_t* p, const uint32_t* l,
                                                             const uint32_t* r) {
    return _mm256_setr_epi32(int(p[l[0]]), int(p[r[0]]), int(p[l[1]]), int(p[r[1]]), int(p[l[4]]),
                             int(p[r[4]]), int(p[l[5]]), int(p[r[5]]));
}

// bilinear8's constants in every lane, read where they are used (as values, the compiler builds each from
// a general register every time).
struct BilinearConsts {
    __m256i bias;   // 0x80 in every byte
    __m256i times;  // 0x00FF00FF
    __m256i offset; // 0x00800080
    static BilinearConsts make() {
        return {_mm256_set1_epi8(char(0x80)), _mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi32(0x00800080)};
    }
};

// Eight bilinear pixels: the texel pairs (left and right texel each) of the top row, quad(false, o) for
// pixels o, o + 1, o + 4, o + 5 (o 0 or 2, as [P0 P1 | P4 P5]: each 128-bit half then holds pixels of the
// weights' own half), blended down to the bottom row's, quad(true, o), with weights fv, then across with
// weights fu (eight 32-bit lanes each): eight RGBA8 pixels in order, the general pipeline's bilerp each.
// Each step a + ((b - a) * w >> 7) is ((128 - w) * a + w * b) >> 7, the floor of the same quotient, which
// maddubs forms from the byte pairs (a, b) and the weight pairs (128 - w, w) once a and b are taken less 128
// into signed bytes: the sums (-16384 .. 16256) do not saturate, and shifted they are the step's value less
// 128, which the next step takes as its signed bytes (packs does not saturate them) and the last gives back.
// The result: out(lo, hi) of the pixels [p0 p1 | p4 p5] and [p2 p3 | p6 p7] as 16-bit lanes, each 128 less.
template <class Quad, class Out>
__attribute__((always_inline)) inline __m256i bilinear8(const BilinearConsts& k, Quad quad, __m256i fu,
                                                        __m256i fv, Out out) {
    const __m256i bias = k.bias;
    // Weight pairs as 16-bit lanes (w << 8 | (128 - w)), two per 32-bit lane (pixel k's at lane k).
    // One multiply and add (the multiplier read from memory: as a known value, the compiler would make it
    // five shifts and adds).
    const auto weights = [&k](__m256i w) __attribute__((always_inline)) {
        return _mm256_add_epi32(_mm256_mullo_epi32(w, k.times), k.offset);
    };
    const __m256i fu2 = weights(fu), fv2 = weights(fv);
    // Pixels o, o + 1 | o + 4, o + 5: unpacklo gives [P(o) | P(o + 4)], unpackhi [P(o + 1) | P(o + 5)] as
    // byte pairs (top, bottom) of the left texel's channels, then the right one's, their weights lane o and
    // o + 1 of each half. Across, the bytes (left, right) of each channel, pixel o then o + 1 of each half,
    // take fu's lanes o, o, o + 1, o + 1 of each half.
    const __m256i acrossOrder = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4,
                                                 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const auto step = [](__m256i w, __m256i pairs) __attribute__((always_inline)) {
        return _mm256_srai_epi16(_mm256_maddubs_epi16(w, pairs), 7);
    };
    const auto two = [&](__m256i t, __m256i u, __m256i wl, __m256i wr, __m256i wa)
        __attribute__((always_inline)) {
        t = _mm256_xor_si256(t, bias);
        u = _mm256_xor_si256(u, bias);
        const __m256i a = step(wl, _mm256_unpacklo_epi8(t, u)), b = step(wr, _mm256_unpackhi_epi8(t, u));
        return step(wa, _mm256_shuffle_epi8(_mm256_packs_epi16(a, b), acrossOrder));
    };
    const __m256i lo = two(quad(false, 0), quad(true, 0), _mm256_shuffle_epi32(fv2, 0x00),
                           _mm256_shuffle_epi32(fv2, 0x55), _mm256_unpacklo_epi32(fu2, fu2));
    const __m256i hi = two(quad(false, 2), quad(true, 2), _mm256_shuffle_epi32(fv2, 0xAA),
                           _mm256_shuffle_epi32(fv2, 0xFF), _mm256_unpackhi_epi32(fu2, fu2));
    return out(lo, hi);
}

template <class Quad>
__attribute__((always_inline)) inline __m256i pairs8(const BilinearConsts& k, Quad quad, __m256i fu,
                                                     __m256i fv) {
    // packs puts the pixels in order.
    return bilinear8(
        k, quad, fu, fv, [&k](__m256i lo, __m256i hi) __attribute__((always_inline)) {
            return _mm256_xor_si256(_mm256_packs_epi16(lo, hi), k.bias);
        });
}

// One RGBA8 colour in every lane as 16-bit channels: both unpacks of each 128-bit half.
struct FlatColour16 {
    __m256i c;
};
__attribute__((always_inline)) inline FlatColour16 flatColour16(uint32_t col) {
    return {_mm256_unpacklo_epi8(_mm256_set1_epi32(int(col)), _mm256_setzero_si256())};
}

// tfx8's MODULATE of col (TCC: the texture's alpha) by pairs8's texels, taken before their last pack: their
// 16-bit lanes are the pixels col's unpacks give. Col: eight colours (__m256i, unpacked where they are
// used: two unpacks held past the texels take registers the texels need) or a FlatColour16.
template <class Quad, class Col>
__attribute__((always_inline)) inline __m256i modulated8(const BilinearConsts& k, Quad quad, __m256i fu,
                                                         __m256i fv, Col col) {
    return bilinear8(
        k, quad, fu, fv, [col](__m256i lo, __m256i hi) __attribute__((always_inline)) {
            // (c * (t + 128)) >> 7 is ((c * t) >> 7) + c, c * t in -32640 .. 32385.
            const auto times = [](__m256i c, __m256i t) __attribute__((always_inline)) {
                return _mm256_add_epi16(_mm256_srai_epi16(_mm256_mullo_epi16(c, t), 7), c);
            };
            if constexpr (std::is_same_v<Col, FlatColour16>) {
                return _mm256_packus_epi16(times(col.c, lo), times(col.c, hi));
            } else {
                const __m256i zero = _mm256_setzero_si256();
                return _mm256_packus_epi16(times(_mm256_unpacklo_epi8(col, zero), lo),
                                           times(_mm256_unpackhi_epi8(col, zero), hi));
            }
        });
}

// The state a span tests group by group.
struct Switches {
    bool zread, zwrite, zuse, greater, blend, iip, modulateTfx;
    bool fpaired, zpaired; // the frame's and Z's words come in pixel pairs (Layout::pairs)
    bool fog, atest;       // FGE; an alpha test that can fail (its fail mode is not RGB_ONLY)
    int zkind, atst, afail;
    Blend bl;
    __m256i keepCol; // the colour's channels the texture leaves (TCC 0: alpha)
};

// Wide's H: 0 any state, else kHot and the bits below: the state of nearly every textured drawing of a race
// (perspective bilinear MODULATE with the texture's alpha, 24-bit Z paired, tested GEQUAL and written, a
// 32-bit paired frame, no fog), with or without the blend (Cs - Cd) * As + Cd, the alpha test GREATER
// keeping neither write, Gouraud colour; or the same with Z neither tested (ALWAYS) nor written. Its spans
// have those switches as constants, and the texture's wrap on each axis: clamped (kHotUClamp, kHotVClamp)
// or repeated.
enum : int { kHot = 8, kHotBlend = 1, kHotAlphaTest = 2, kHotGouraud = 4, kHotNoZ = 16 };
enum : int { kHotUClamp = 32, kHotVClamp = 64 };

// How a group's bilinear texels lie (storeTaps): each right texel the left one's neighbour and each bottom
// one the next row's (kNeighbours), only the first (kAcross), or neither (kScattered).
enum : int { kNeighbours, kAcross, kScattered };

// The per-primitive part of fusedSpan8: the values of the context's state every span of its primitives
// shares, with the primitive's own in g_step.
template <int F, bool Stq, bool Bilinear, int H = 0> struct Wide {
    uint8_t* mem;
    const uint32_t* decoded;
    const uint32_t* decodedBelow; // decoded from its second row (rowLength on; null with no decoded texture)
    Switches sw;
    bool z32;
    __m256d zmax;
    Wrap8 wu, wv;
    bool uPairs; // the clamp across holds two texels or more (uMin < uMax)
    __m128i linShift;
    int rowLength;     // the decoded texture's (texels)
    __m256i rowStride; // the same in every lane
    __m256i fmask, zmask, fbaV, fogCol, aref;
    // Constants in every lane, read where they are used: written as values in the spans, the compiler
    // builds each from a general register (three instructions) every time it needs one.
    __m256i kOne, k64, k127, kLow24, kSign, kAlpha;
    BilinearConsts kBilinear;

    // The values of the context's state (the same for every primitive of one prepared context).
    void initState(const Ctx& x) {
        mem = x.mem;
        decoded = x.decoded;
        sw.zread = x.zread;
        sw.zwrite = x.zwrite;
        sw.zuse = x.zread || x.zwrite;
        sw.greater = x.ztst == 3;
        sw.blend = x.blend;
        sw.iip = x.iip;
        z32 = x.zmax > 0x7FFFFFFF;
        sw.modulateTfx = x.tfx == 0;
        sw.zkind = x.zKind;
        wu = Wrap8::of(x.uRepeat, x.uAnd, x.uOr, x.uMin, x.uMax);
        wv = Wrap8::of(x.vRepeat, x.vAnd, x.vOr, x.vMin, x.vMax);
        uPairs = x.uMin < x.uMax;
        sw.bl = {x.blendA, x.blendB, x.blendC, x.blendD, _mm_set1_epi16(short(x.blendFix))};
        sw.fpaired = x.framePairs;
        sw.zpaired = sw.zuse && x.zPairs;
        zmax = _mm256_set1_pd(double(x.zmax));
        linShift = _mm_cvtsi32_si128(x.decodedShift);
        rowLength = x.decodedShift >= 0 && x.decodedShift < 31 ? 1 << x.decodedShift : 0;
        rowStride = _mm256_set1_epi32(rowLength);
        decodedBelow = decoded ? decoded + rowLength : nullptr;
        fmask = _mm256_set1_epi32(int(x.frameWrap));
        zmask = _mm256_set1_epi32(int(x.zWrap));
        sw.keepCol = x.tcc ? _mm256_setzero_si256() : _mm256_set1_epi32(int(0xFF000000u));
        fbaV = _mm256_set1_epi32(int(x.fbaBits));
        sw.fog = x.fge;
        // The fog colour's R, G, B as 16-bit lanes of one pixel (A: 0), for two pixels per 128 bits.
        fogCol =
            _mm256_set1_epi64x(int64_t(uint64_t(x.fogcol & 0xFF) | uint64_t((x.fogcol >> 8) & 0xFF) << 16 |
                                       uint64_t((x.fogcol >> 16) & 0xFF) << 32));
        sw.atest = x.ate && x.atst != 1;
        sw.atst = x.atst;
        sw.afail = x.afail;
        aref = _mm256_set1_epi32(x.aref);
        kOne = _mm256_set1_epi32(1);
        k64 = _mm256_set1_epi32(64);
        k127 = _mm256_set1_epi32(127);
        kLow24 = _mm256_set1_epi32(0xFFFFFF);
        kSign = _mm256_set1_epi32(int(0x80000000u));
        kAlpha = _mm256_set1_epi32(int(0xFF000000u));
        kBilinear = BilinearConsts::make();
    }

    // The colour mixed with the fog colour by f = f0 + i * df (0-255, the general pipeline's arithmetic:
    // (f * C + (255 - f) * fog) >> 8 per channel, alpha kept).
    __m256i fogged(__m256i col, float f0, __m256 i8) const {
        __m256i f = _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_set1_ps(f0), _mm256_mul_ps(_mm256_set1_ps(g_step.tg[3]), i8)));
        f = _mm256_min_epi32(_mm256_max_epi32(f, _mm256_setzero_si256()), _mm256_set1_epi32(255));
        const __m256i f2 = _mm256_or_si256(f, _mm256_slli_epi32(f, 16)); // (f, f) per pixel
        const __m256i k255 = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
        const auto mix = [&](__m256i c16, __m256i w) {
            // At most 255 * 255 in all: the 16-bit sums do not carry out.
            return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(w, c16),
                                                      _mm256_mullo_epi16(_mm256_sub_epi16(k255, w), fogCol)),
                                     8);
        };
        const __m256i lo = mix(_mm256_unpacklo_epi8(col, zero), _mm256_unpacklo_epi32(f2, f2));
        const __m256i hi = mix(_mm256_unpackhi_epi8(col, zero), _mm256_unpackhi_epi32(f2, f2));
        return _mm256_or_si256(_mm256_andnot_si256(kAlpha, _mm256_packus_epi16(lo, hi)),
                               _mm256_and_si256(kAlpha, col));
    }

    // The lanes whose alpha passes the test atst (bits 0-7).
    int alphaPasses(__m256i col, int atst) const {
        const __m256i a = _mm256_srli_epi32(col, 24);
        const __m256i lt = _mm256_cmpgt_epi32(aref, a), gt = _mm256_cmpgt_epi32(a, aref);
        const int l = _mm256_movemask_ps(_mm256_castsi256_ps(lt)),
                  h = _mm256_movemask_ps(_mm256_castsi256_ps(gt));
        switch (atst) {
        case 0: return 0;
        case 2: return l;
        case 3: return ~h & 255;
        case 4: return ~(l | h) & 255;
        case 5: return ~l & 255;
        case 6: return h;
        case 7: return l | h;
        default: return 255;
        }
    }

    void span(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow) const;
    // span for a span of one group in a hot state (over half of their spans): the same arithmetic with the
    // group's values kept in registers, and none of the loops' set-up.
    void single(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow) const;

    // A span's texel positions: s, t, q at pixel 0; 2D spans take shortcuts to the same values: q that
    // neither steps nor differs from 1 (s / 1 is s), t that does not step (t + 0 * i is t: every pixel has
    // pixel i0's texel rows and weight, vFlat).
    struct TexStart {
        __m256 s0, t0, q0;
        bool qOne, tFlat;
        __m256i vFlat;
    };
    // The hot states' spans take neither: there the tests (some 20 instructions a row and 5 a group) cost
    // more than the shortcuts save, and the general arithmetic gives the same texels (1 + 0 * i is 1, s / 1
    // is s, t + 0 * i is t).
    __attribute__((always_inline)) TexStart texStart(const float* ta, int i0) const {
        constexpr bool shortcuts = H == 0;
        TexStart r{_mm256_set1_ps(ta[0]),
                   _mm256_set1_ps(ta[1]),
                   _mm256_set1_ps(ta[2]),
                   shortcuts && Stq && ta[2] == 1.0f && g_step.tg[2] == 0.0f,
                   shortcuts && g_step.tg[1] == 0.0f && (!Stq || g_step.tg[2] == 0.0f),
                   _mm256_setzero_si256()};
        if (r.tFlat) {
            const __m256 i80 = _mm256_cvtepi32_ps(_mm256_set1_epi32(i0));
            __m256 tv = _mm256_add_ps(r.t0, _mm256_mul_ps(g_step.dt, i80));
            if (Stq) tv = _mm256_div_ps(tv, _mm256_add_ps(r.q0, _mm256_mul_ps(g_step.dq, i80)));
            r.vFlat = toFixed8(tv);
        }
        return r;
    }
    // The texel positions (1/128 texel) of the pixels at i8: (s / q, t / q).
    __attribute__((always_inline)) void texPositions(const TexStart& ts, __m256 i8, __m256i& U,
                                                     __m256i& V) const {
        // The hot states' flags are false: tested as constants, not read back from the stack in every group.
        const bool tFlat = H == 0 && ts.tFlat, qOne = H == 0 && ts.qOne;
        __m256 sv = _mm256_add_ps(ts.s0, _mm256_mul_ps(g_step.ds, i8));
        if (tFlat) {
            V = ts.vFlat;
            if (Stq && !qOne) sv = _mm256_div_ps(sv, _mm256_add_ps(ts.q0, _mm256_mul_ps(g_step.dq, i8)));
        } else {
            __m256 tv = _mm256_add_ps(ts.t0, _mm256_mul_ps(g_step.dt, i8));
            if (Stq && !qOne) {
                const __m256 qv = _mm256_add_ps(ts.q0, _mm256_mul_ps(g_step.dq, i8));
                sv = _mm256_div_ps(sv, qv);
                tv = _mm256_div_ps(tv, qv);
            }
            V = toFixed8(tv);
        }
        U = toFixed8(sv);
    }

    // w's wrap of x (wu's: Clamp kHotUClamp, wv's: kHotVClamp), a hot state's as its H has it (a hot
    // state's repeat has no or: hotState).
    template <int Clamp> __attribute__((always_inline)) __m256i wrapped(const Wrap8& w, __m256i x) const {
        if constexpr (H == 0)
            return w.apply(x);
        else
            return H & Clamp ? w.clamped(x) : _mm256_and_si256(x, w.andm);
    }

    // The texels of positions U, V into the group at index L of B's arrays, for texels(); how they lie:
    // kNeighbours, kAcross or kScattered.
    __attribute__((always_inline)) int storeTaps(SpanBuffers& B, int L, __m256i U, __m256i V) const {
        const __m256i one = kOne;
        if (!Bilinear) {
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(B.u + L),
                _mm256_add_epi32(_mm256_sll_epi32(wv.apply(_mm256_srai_epi32(V, 7)), linShift),
                                 wu.apply(_mm256_srai_epi32(U, 7))));
            return kNeighbours;
        }
        U = _mm256_sub_epi32(U, k64);
        V = _mm256_sub_epi32(V, k64);
        const __m256i iu = _mm256_srai_epi32(U, 7), iv = _mm256_srai_epi32(V, 7);
        const __m256i U0 = wrapped<kHotUClamp>(wu, iu), V0 = wrapped<kHotVClamp>(wv, iv);
        const __m256i R0 = _mm256_sll_epi32(V0, linShift);
        // The right and bottom texels' columns and rows, wrapped as the left and top ones; each made where it
        // is used (on a clamped axis, only past the neighbours' test).
        const auto right = [&]() __attribute__((always_inline)) {
            return wrapped<kHotUClamp>(wu, _mm256_add_epi32(iu, one));
        };
        const auto below = [&]() __attribute__((always_inline)) {
            return _mm256_sll_epi32(wrapped<kHotVClamp>(wv, _mm256_add_epi32(iv, one)), linShift);
        };
        // B.u: the top left texels; B.u1: the bottom left ones, kept when they are not the next row's
        // (a wrapped or clamped edge); B.v, B.v1: the right ones, kept when they are not the left ones'
        // neighbours (the group is scattered).
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.u + L), _mm256_add_epi32(R0, U0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.fu + L), _mm256_and_si256(U, k127));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.fv + L), _mm256_and_si256(V, k127));
        // The lanes whose right texel is the left one's neighbour (U1 == U0 + 1), and whose bottom one is the
        // next row's (R1 == R0 + rowStride). A hot state's clamped axis (lo <= hi, positions far inside int)
        // has them where lo <= i < hi: where the clamp leaves i as it is and i is not hi. (The rows: V1 ==
        // V0 + 1 there, the same test, as rows of a decoded texture do not reach 2^31 when shifted.)
        const auto clampedNext = [](const Wrap8& w, __m256i i, __m256i x) __attribute__((always_inline)) {
            return _mm256_andnot_si256(_mm256_cmpeq_epi32(i, w.hi), _mm256_cmpeq_epi32(x, i));
        };
        // A hot state's repeated axis (its mask 2^k - 1, k < 16, no or: hotState) has them where the wrapped
        // i (x) is not the mask: there i + 1 wraps to x + 1 (the rows' shift keeps them below 2^31), at the
        // mask to 0. Such an axis keeps the lanes that fail instead (uEnds, vEnds).
        constexpr bool uEnds = H != 0 && !(H & kHotUClamp), vEnds = H != 0 && !(H & kHotVClamp);
        const auto atMask = [](const Wrap8& w, __m256i x) __attribute__((always_inline)) {
            return _mm256_cmpeq_epi32(x, w.andm);
        };
        __m256i across, down;
        if constexpr (uEnds)
            across = atMask(wu, U0);
        else if constexpr (H != 0)
            across = clampedNext(wu, iu, U0);
        else
            across = _mm256_cmpeq_epi32(right(), _mm256_add_epi32(U0, one));
        if constexpr (vEnds)
            down = atMask(wv, V0);
        else if constexpr (H != 0)
            down = clampedNext(wv, iv, V0);
        else
            down = _mm256_cmpeq_epi32(below(), _mm256_add_epi32(R0, rowStride));
        const __m256i both = uEnds && vEnds ? _mm256_or_si256(across, down)
                             : uEnds        ? _mm256_andnot_si256(across, down)
                             : vEnds        ? _mm256_andnot_si256(down, across)
                                            : _mm256_and_si256(across, down);
        // (Every lane all ones or all zeros: one test of all their bits.)
        if (uEnds && vEnds ? _mm256_testz_si256(both, both) : _mm256_testc_si256(both, _mm256_set1_epi32(-1)))
            return kNeighbours;
        // The other groups (one in six) read the wraps' values again: kept in registers past the test for
        // them, the values are spilled in every group.
        asm volatile("" ::: "memory");
        const __m256i R1 = below();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.u1 + L), _mm256_add_epi32(R1, U0));
        if (_mm256_movemask_epi8(across) == (uEnds ? 0 : -1)) return kAcross;
        if ((H & kHotUClamp) && (H & kHotNoZ) && uPairs) {
            // Clamped across, the lanes not across have U1 == U0 (lo or hi), whose value is that texel's
            // whatever the weight. They take the pair of it and its neighbour inside the clamp instead:
            // (lo, lo + 1) weighted 0 or (hi - 1, hi) weighted 128, the same value (each step's
            // ((128 - w) * a + w * b) >> 7 is a or b), and every lane is then across. Only without Z (the
            // sky's state, many of whose groups lie past the clamp): elsewhere the branch costs more than it
            // saves.
            const __m256i atHi = _mm256_andnot_si256(across, _mm256_cmpeq_epi32(U0, wu.hi));
            const __m256i left = _mm256_add_epi32(U0, atHi);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.u + L), _mm256_add_epi32(R0, left));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.u1 + L), _mm256_add_epi32(R1, left));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.fu + L),
                                _mm256_or_si256(_mm256_and_si256(across, _mm256_and_si256(U, k127)),
                                                _mm256_and_si256(atHi, _mm256_add_epi32(k127, one))));
            return kAcross;
        }
        const __m256i U1 = right();
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.v + L), _mm256_add_epi32(R0, U1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.v1 + L), _mm256_add_epi32(R1, U1));
        return kScattered;
    }

    // Gouraud colour of the pixels at i8 (RGBA8): each channel ca + cg * i truncated, ca the colour at pixel
    // 0 in both halves. One vector holds pixels k and k + 4 (RGBA each, as ca): the packs then leave the
    // eight pixels in order.
    __attribute__((always_inline)) __m256i gouraud(__m256 ca, __m256 i8) const {
        const auto ch = [&](__m256 i) __attribute__((always_inline)) {
            return _mm256_cvttps_epi32(_mm256_add_ps(ca, _mm256_mul_ps(g_step.cg, i)));
        };
        const __m256i p01 =
            _mm256_packs_epi32(ch(_mm256_permute_ps(i8, 0x00)), ch(_mm256_permute_ps(i8, 0x55)));
        const __m256i p23 =
            _mm256_packs_epi32(ch(_mm256_permute_ps(i8, 0xAA)), ch(_mm256_permute_ps(i8, 0xFF)));
        return _mm256_packus_epi16(p01, p23);
    }

    // The texels of the group at index L of B's arrays, laid out as storeTaps found (taps), as quad(b, o)
    // of pairs8 (o 0 or 2, b the bottom row), to f(quad, fu, fv).
    template <class Fn>
    __attribute__((always_inline)) __m256i withTaps(const SpanBuffers& B, int L, int taps, Fn f) const {
        const uint32_t* const lin = decoded;
        const __m256i fu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.fu + L));
        const __m256i fv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.fv + L));
        const auto unsignedAt = [L](const int32_t* a) { return reinterpret_cast<const uint32_t*>(a + L); };
        const uint32_t* top = unsignedAt(B.u);
        if (taps == kNeighbours) {
            // The bottom texels are the next row's: the top ones' indices from the next row's start.
            const uint32_t* const next = decodedBelow;
            return f(
                [&](bool b, int o)
                    __attribute__((always_inline)) { return fourPairs(b ? next : lin, top + o); },
                fu, fv);
        }
        const uint32_t* bottom = unsignedAt(B.u1);
        if (taps == kAcross)
            return f(
                [&](bool b, int o)
                    __attribute__((always_inline)) { return fourPairs(lin, (b ? bottom : top) + o); },
                fu, fv);
        const uint32_t *topRight = unsignedAt(B.v), *bottomRight = unsignedAt(B.v1);
        return f(
            [&](bool b, int o) __attribute__((always_inline)) {
                return b ? fourSplitPairs(lin, bottom + o, bottomRight + o)
                         : fourSplitPairs(lin, top + o, topRight + o);
            },
            fu, fv);
    }

    // The texels of the group at index L of B's arrays, laid out as storeTaps found (taps).
    __attribute__((always_inline)) __m256i texels(const SpanBuffers& B, int L, int taps) const {
        if (!Bilinear) {
            const uint32_t* const lin = decoded;
            const uint32_t* t8 = reinterpret_cast<const uint32_t*>(B.u + L);
            return _mm256_setr_epi32(int(lin[t8[0]]), int(lin[t8[1]]), int(lin[t8[2]]), int(lin[t8[3]]),
                                     int(lin[t8[4]]), int(lin[t8[5]]), int(lin[t8[6]]), int(lin[t8[7]]));
        }
        return withTaps(
            B, L, taps, [this](auto quad, __m256i fu, __m256i fv) __attribute__((always_inline)) {
                return pairs8(kBilinear, quad, fu, fv);
            });
    }
    // tfx8(col, texels(B, L, taps), true, 0) of a bilinear state.
    template <class Col>
    __attribute__((always_inline)) __m256i modulatedTexels(const SpanBuffers& B, int L, int taps,
                                                           Col col) const {
        return withTaps(
            B, L, taps, [ this, col ](auto quad, __m256i fu, __m256i fv) __attribute__((always_inline)) {
                return modulated8(kBilinear, quad, fu, fv, col);
            });
    }

    // The alpha test GREATER of MODULATE with the texture's alpha on a bilinear group (pairs8's quad and
    // weights) in Gouraud colour (alpha ca + cg * i at pixels i8, ca and cg in every lane): the lanes that
    // pass (bits 0-7 as loadGroup's lanes). pairs8's,
    // gouraud's and tfx8's arithmetic on the alpha channel alone, in 32-bit lanes (no 16-bit product there
    // overflows, so the values are the same); the texels of pairs P(o), P(o + 1) | P(o + 4), P(o + 5) are
    // (left, right) lanes.
    template <class Quad>
    __attribute__((always_inline)) int alphaGreater(Quad quad, __m256i fu, __m256i fv, __m256 ca, __m256 cg,
                                                    __m256 i8) const {
        // a + ((b - a) * w >> 7); madd multiplies the low 16 bits (b - a: -255 .. 255) by w (0 .. 127).
        const auto lerp = [](__m256i a, __m256i b, __m256i w) __attribute__((always_inline)) {
            return _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_madd_epi16(_mm256_sub_epi32(b, a), w), 7));
        };
        const auto half = [&](int o, __m256i down, __m256i across) __attribute__((always_inline)) {
            const __m256i m = lerp(_mm256_srli_epi32(quad(false, o), 24),
                                   _mm256_srli_epi32(quad(true, o), 24), down); // (left, right)
            return lerp(m, _mm256_srli_epi64(m, 32), across);                   // even lanes
        };
        const __m256i r01 = half(0, _mm256_unpacklo_epi32(fv, fv), _mm256_unpacklo_epi32(fu, fu));
        const __m256i r23 = half(2, _mm256_unpackhi_epi32(fv, fv), _mm256_unpackhi_epi32(fu, fu));
        const __m256i ta = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(r01), _mm256_castsi256_ps(r23), _MM_SHUFFLE(2, 0, 2, 0)));
        // The colour's alpha as its packs saturate it: 0 .. 255.
        const __m256i ga =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(_mm256_add_ps(ca, _mm256_mul_ps(cg, i8))),
                                              _mm256_setzero_si256()),
                             _mm256_set1_epi32(255));
        const __m256i a =
            _mm256_min_epi32(_mm256_srli_epi32(_mm256_madd_epi16(ga, ta), 7), _mm256_set1_epi32(255));
        return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(a, aref)));
    }

    // z0 + i * dz of the eight pixels idx, clamped to the format (the stages' arithmetic, pixel by pixel).
    __m256i zValues(__m256d z0, __m256i idx) const {
        return zValues(z0, _mm256_cvtepi32_pd(_mm256_castsi256_si128(idx)),
                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(idx, 1)));
    }
    // The same of the pixels whose indices are the lanes of ilo, then ihi (whole numbers).
    __m256i zValues(__m256d z0, __m256d ilo, __m256d ihi) const {
        const __m256d dz = g_step.dz;
        const __m256d rlo = _mm256_add_pd(z0, _mm256_mul_pd(ilo, dz)),
                      rhi = _mm256_add_pd(z0, _mm256_mul_pd(ihi, dz));
        // The hot states' Z is 24-bit. Below 2^31 the clamp at 0 comes after the conversion, once for both
        // halves: min(zmax, z) keeps a NaN (minpd returns its second operand), which converts, as any z of
        // -2^31 or less does, to -2^31, and z in (-1, 0) truncates to 0, so max(., 0) gives the same 0.
        if (H || !z32)
            return _mm256_max_epi32(halves(_mm256_cvttpd_epi32(_mm256_min_pd(zmax, rlo)),
                                           _mm256_cvttpd_epi32(_mm256_min_pd(zmax, rhi))),
                                    _mm256_setzero_si256());
        const __m256d zlo = _mm256_min_pd(_mm256_max_pd(rlo, _mm256_setzero_pd()), zmax);
        const __m256d zhi = _mm256_min_pd(_mm256_max_pd(rhi, _mm256_setzero_pd()), zmax);
        alignas(32) double zd[8];
        alignas(32) uint32_t zi[8];
        _mm256_store_pd(zd, zlo);
        _mm256_store_pd(zd + 4, zhi);
        for (int j = 0; j < 8; ++j) zi[j] = uint32_t(_mm_cvttsd_si64(_mm_set_sd(zd[j])));
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(zi));
    }
};

template <int F, bool Stq, bool Bilinear, int H>
void Wide<F, Stq, Bilinear, H>::span(int x0, int i0, int n, const Attr& a0, uint32_t frow,
                                     uint32_t zrow) const {
    const Ctx& c = *g_step.ctx;
    Switches s = sw;
    if (H) {
        s.zread = s.zwrite = s.zuse = s.zpaired = !(H & kHotNoZ);
        s.modulateTfx = s.fpaired = true;
        s.greater = s.fog = false;
        s.blend = H & kHotBlend;
        s.atest = H & kHotAlphaTest;
        s.iip = H & kHotGouraud;
        s.zkind = 1;
        s.atst = 6;
        s.afail = 0;
        s.bl.a = 0;
        s.bl.b = 1;
        s.bl.c = 0;
        s.bl.d = 1;
        s.keepCol = _mm256_setzero_si256();
    }
    // Constants as locals, not members: the compiler reads them from its constant pool where they are used
    // instead of copying them to the stack on every call.
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), flip = kSign, lowMask = kLow24;
    const __m256i groupLane = groupLaneIndices();
    // The pixels of a group's lanes: the hot states' texels, colours and tests are worked out in loadGroup's
    // lane order (each lane's value is its pixel's), the others' in pixel order.
    const __m256i order = H ? groupLane : lane;
    SpanBuffers& B = g_span;
    const __m256 ca = _mm256_set_m128(a0.c, a0.c);
    // The Gouraud alpha-tested states (MODULATE, GREATER, KEEP) test the alpha before the colour.
    constexpr bool kAlphaFirst = (H & kHotAlphaTest) && (H & kHotGouraud);
    const __m256 caAlpha = _mm256_permute_ps(ca, 0xFF), cgAlpha = _mm256_permute_ps(g_step.cg, 0xFF);
    alignas(16) float ta[4];
    _mm_store_ps(ta, a0.stqf);
    // Groups of eight start at a multiple of eight pixels of the buffer row: every pair of pixels 2k, 2k + 1
    // is then one doubleword of the frame and Z, and the loads and stores take the same branch every time.
    // Three short passes over the groups rather than one long one: the loads and divisions of many groups
    // are then in flight at once. Group g covers span pixels iStart + 8g .. + 7, at index 8g of B's arrays.
    const int iStart = i0 - ((x0 + i0) & 7);
    const int groups = (n - iStart + 7) >> 3;
    uint8_t* const passOf = B.flags;
    uint16_t* const tapsOf = B.idx; // storeTaps of each group
    {
        const __m256d z0 = _mm256_set1_pd(a0.z);
        const __m256i frowV = _mm256_set1_epi32(int(frow)), zrowV = _mm256_set1_epi32(int(zrow));
        // Z that does not step takes a shortcut to the same values (z0 + i * 0 is z0). Not the hot states':
        // there the test in every group costs more than the shortcut saves.
        const __m256i idx0 = _mm256_set1_epi32(i0);
        __m256i zsFlat = _mm256_setzero_si256();
        if (!H && s.zuse && g_step.zFlat) zsFlat = zValues(z0, idx0);
        // The hot states' Z indices of group 0's lanes (loadGroup's order), stepped a group at a time.
        const __m256i first = _mm256_add_epi32(_mm256_set1_epi32(iStart), groupLane);
        __m256d ilo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(first)),
                ihi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(first, 1));
        const TexStart ts = F == kLinear ? texStart(ta, i0) : TexStart{};
        // The pixels of the first and the last group that are the span's (the others: all eight; the hot
        // states' as loadGroup's lanes), and the groups that prefetch (those from x 1984 on and in the span's
        // last 64 pixels do not).
        const int firstPass = H ? kFromPixel[i0 - iStart] : 255 & ~((1 << (i0 - iStart)) - 1),
                  lastPass =
                      H ? kToPixel[n - iStart - 8 * groups + 7] : (1 << (n - iStart - 8 * (groups - 1))) - 1;
        const int xs = x0 + iStart; // a multiple of 8
        const int prefetching =
            (1984 - xs) >> 3 < (n - iStart - 57) >> 3 ? (1984 - xs) >> 3 : (n - iStart - 57) >> 3;
        // Addresses, depth test, texel positions.
        // The column tables and wraps as locals: read from c, they are read again in every group (the barrier
        // below), some through the stack.
        const uint32_t *const fcols = c.frameColumns, *const zcols = c.zColumns;
        const uint32_t fwrap = c.frameWrap, zwrap = c.zWrap;
        // The loop compiled with and without the prefetches: the rows that do not prefetch (most are too
        // short to) do not test for it in every group.
        const auto firstLoop = [&](auto prefetches) __attribute__((always_inline)) {
            // The groups' pixel indices as floats, stepped by 8 (exact: whole numbers well below 2^24).
            __m256 i8 = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(iStart), order));
            for (int g = 0; g < groups; ++g, i8 = _mm256_add_ps(i8, _mm256_set1_ps(8.0f))) {
                // No loads move across (here and in the next pass): the primitive's values are read where
                // they are used, instead of being copied to the stack once per call (more of them than
                // registers).
                asm volatile("" ::: "memory");
                const int i = iStart + 8 * g, L = 8 * g, x = x0 + i; // x: 0 .. 2040
                // The frame and Z lines eight groups ahead (a 64-byte line holds eight pixels of two rows).
                if (decltype(prefetches)::value && g < prefetching) {
                    _mm_prefetch(reinterpret_cast<const char*>(mem + ((frow + fcols[x + 64]) & fwrap)),
                                 _MM_HINT_T0);
                    if (s.zuse)
                        _mm_prefetch(reinterpret_cast<const char*>(mem + ((zrow + zcols[x + 64]) & zwrap)),
                                     _MM_HINT_T0);
                }
                // The first and last groups' lanes outside the span are dropped after the loop: every lane is
                // worked out here whether or not it is the span's, and nothing is stored before then.
                int pass = 255;
                // The group's frame line (eight pixels of two rows), read by the blend or for a partial
                // group's kept lanes after the texels, and written.
                if constexpr (H != 0) {
                    // The hot states' frame and Z words as loadGroup's lanes: from the first column's
                    // address, kept for each group.
                    const uint32_t fo = (frow + fcols[x]) & fwrap;
                    B.frameAddr[g] = fo;
                    _mm_prefetch(reinterpret_cast<const char*>(mem + fo), _MM_HINT_T0);
                } else {
                    const __m256i fa = _mm256_and_si256(
                        _mm256_add_epi32(frowV,
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fcols + x))),
                        fmask);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.frameAddr + L), fa);
                    _mm_prefetch(reinterpret_cast<const char*>(mem + uint32_t(_mm256_cvtsi256_si32(fa))),
                                 _MM_HINT_T0);
                }
                const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(i), lane);
                if (H && s.zuse) {
                    const uint32_t zo = (zrow + zcols[x]) & zwrap;
                    B.zAddr[g] = zo;
                    const __m256i zs = zValues(z0, ilo, ihi);
                    // The next group's indices: 8 more, exact in doubles.
                    ilo = _mm256_add_pd(ilo, _mm256_set1_pd(8.0));
                    ihi = _mm256_add_pd(ihi, _mm256_set1_pd(8.0));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.z + L), zs);
                    const __m256i zword = loadGroup(mem + zo);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.zold + L), zword);
                    // Both sides 24-bit: the signed comparison is the unsigned one.
                    pass &= ~_mm256_movemask_ps(
                        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_and_si256(zword, lowMask), zs)));
                } else if (s.zuse) {
                    const __m256i za = _mm256_and_si256(
                        _mm256_add_epi32(zrowV,
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zcols + x))),
                        zmask);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.zAddr + L), za);
                    const __m256i zs = g_step.zFlat ? zsFlat : zValues(z0, idx);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.z + L), zs);
                    if (s.zread) {
                        const uint32_t* a = B.zAddr + L;
                        const __m256i zword =
                            s.zkind == 2 ? _mm256_setr_epi32(int(load16(mem + a[0])), int(load16(mem + a[1])),
                                                             int(load16(mem + a[2])), int(load16(mem + a[3])),
                                                             int(load16(mem + a[4])), int(load16(mem + a[5])),
                                                             int(load16(mem + a[6])), int(load16(mem + a[7])))
                            : s.zpaired  ? loadPairs8(mem, za)
                                         : loadWords8(mem, a);
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.zold + L), zword);
                        const __m256i zb = s.zkind == 1 ? _mm256_and_si256(zword, lowMask) : zword;
                        __m256i fail =
                            _mm256_cmpgt_epi32(_mm256_xor_si256(zb, flip), _mm256_xor_si256(zs, flip));
                        if (s.greater) fail = _mm256_or_si256(fail, _mm256_cmpeq_epi32(zb, zs));
                        pass &= ~_mm256_movemask_ps(_mm256_castsi256_ps(fail));
                    }
                }
                passOf[g] = uint8_t(pass);
                if (F != kLinear || !pass) continue;
                __m256i U, V;
                texPositions(ts, i8, U, V);
                tapsOf[g] = storeTaps(B, L, U, V);
            }
        };
        prefetching > 0 ? firstLoop(std::true_type{}) : firstLoop(std::false_type{});
        if (groups > 0) {
            passOf[0] = uint8_t(passOf[0] & firstPass);
            passOf[groups - 1] = uint8_t(passOf[groups - 1] & lastPass);
        }
    }
    // Texels, colour, TFX, Z write, blend, store.
    [[maybe_unused]] const FlatColour16 flat16 =
        flatColour16(c.flatColour); // a flat hot state's, unpacked once
    __m256 i8 = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(iStart), order));
    for (int g = 0; g < groups; ++g, i8 = _mm256_add_ps(i8, _mm256_set1_ps(8.0f))) {
        asm volatile("" ::: "memory");
        const int pass = passOf[g];
        if (!pass) continue;
        const int L = 8 * g;
        __m256i col;
        int zpass = pass, fpass = pass;
        if constexpr (kAlphaFirst) {
            // Most groups of these states fail the test: it comes first, on the alpha alone.
            const __m256i tex = withTaps(
                B, L, tapsOf[g], [&](auto quad, __m256i fu, __m256i fv) __attribute__((always_inline)) {
                    // The texel pairs once, for the test and the colour.
                    const __m256i q[4] = {quad(false, 0), quad(true, 0), quad(false, 2), quad(true, 2)};
                    const auto loaded = [&](bool b, int o) __attribute__((always_inline)) {
                        return q[o + b];
                    };
                    fpass = pass & alphaGreater(loaded, fu, fv, caAlpha, cgAlpha, i8);
                    return fpass ? modulated8(kBilinear, loaded, fu, fv, gouraud(ca, i8))
                                 : _mm256_setzero_si256();
                });
            if (!fpass) continue;
            zpass = fpass;
            col = tex;
        } else {
            if constexpr (H != 0 && !(H & kHotGouraud)) {
                col = modulatedTexels(B, L, tapsOf[g], flat16);
            } else {
                col = _mm256_set1_epi32(int(c.flatColour));
                if (s.iip) col = gouraud(ca, i8);
                if (F == kLinear)
                    col = H ? modulatedTexels(B, L, tapsOf[g], col)
                            : tfx8(col, texels(B, L, tapsOf[g]), s.modulateTfx, s.keepCol);
            }
            if (s.fog) col = fogged(col, ta[3], i8);
            // What a failing alpha test keeps: FB_ONLY the frame write, ZB_ONLY the Z write, KEEP neither.
            if (s.atest) {
                const int ok = pass & alphaPasses(col, s.atst);
                zpass = s.afail == 2 ? pass : ok;
                fpass = s.afail == 1 ? pass : ok;
            }
        }
        // The lanes a partial group writes, once for both writes when they pass the same lanes.
        const bool samePass = !s.atest || s.afail == 0;
        const __m256i fsigns = fpass == 255 ? _mm256_setzero_si256() : passSigns(fpass);
        if (H && s.zwrite && zpass) {
            // The lanes kept take the words read for the test (no other pixel of the row shares them).
            const __m256i zold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.zold + L));
            const __m256i zw = _mm256_or_si256(_mm256_andnot_si256(lowMask, zold),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.z + L)));
            storeGroup(mem + B.zAddr[g], zpass == 255 ? zw : inPass(zold, zw, fsigns));
        } else if (s.zwrite && zpass) {
            const uint32_t* za = B.zAddr + L;
            const __m256i zs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.z + L));
            const __m256i zword = s.zkind != 1 ? zs
                                  : s.zread ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.zold + L))
                                  : s.zpaired ? loadPairs8(mem, za)
                                              : loadWords8(mem, za);
            const __m256i zw = s.zkind == 1 ? _mm256_or_si256(_mm256_andnot_si256(lowMask, zword), zs) : zs;
            if (s.zpaired && s.zread) {
                // The lanes kept take the words read for the test (no other pixel of the row shares them).
                const __m256i zold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B.zold + L));
                storeAllPairs8(mem, za,
                               zpass == 255 ? zw
                               : samePass   ? inPass(zold, zw, fsigns)
                                            : merged(zw, zold, zpass));
            } else if (s.zpaired) {
                storePairs8(mem, za, zw, zpass);
            } else if (s.zkind != 2) {
                storeWords8(mem, za, zw, zpass);
            } else {
                alignas(32) uint32_t w[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(w), zw);
                for (int j = 0; j < 8; ++j)
                    if (zpass >> j & 1) store16(mem + za[j], w[j]);
            }
        }
        if (!fpass) continue;
        if constexpr (H != 0) {
            uint8_t* const fp = mem + B.frameAddr[g];
            const __m256i dst = s.blend || fpass != 255 ? loadGroup(fp) : _mm256_setzero_si256();
            if (s.blend) col = hotBlend8(col, dst);
            col = _mm256_or_si256(col, fbaV);
            storeGroup(fp, fpass == 255 ? col : inPass(dst, col, fsigns));
            continue;
        }
        const uint32_t* fa = B.frameAddr + L;
        if (s.fpaired) {
            // The pairs are read once, for the blend and for the lanes a partial group keeps.
            const __m256i dst = s.blend || fpass != 255 ? loadPairs8(mem, fa) : _mm256_setzero_si256();
            if (s.blend) col = blend8(s.bl, col, dst, kAlpha);
            col = _mm256_or_si256(col, fbaV);
            storeAllPairs8(mem, fa, fpass == 255 ? col : inPass(dst, col, fsigns));
        } else {
            if (s.blend) col = blend8(s.bl, col, loadWords8(mem, fa), kAlpha);
            storeWords8(mem, fa, _mm256_or_si256(col, fbaV), fpass);
        }
    }
}

template <int F, bool Stq, bool Bilinear, int H>
void Wide<F, Stq, Bilinear, H>::single(int x0, int i0, int n, const Attr& a0, uint32_t frow,
                                       uint32_t zrow) const {
    static_assert(H && F == kLinear && Stq && Bilinear, "a hot state's span");
    const Ctx& c = *g_step.ctx;
    const __m256i lowMask = kLow24;
    const __m256 ca = _mm256_set_m128(a0.c, a0.c);
    alignas(16) float ta[4];
    _mm_store_ps(ta, a0.stqf);
    // span's group 0: pixels iStart .. iStart + 7 (n - iStart <= 8); the frame's and Z's words and the pass
    // bits as loadGroup's lanes.
    const int iStart = i0 - ((x0 + i0) & 7), x = x0 + iStart; // x: 0 .. 2040
    int pass = kFromPixel[i0 - iStart] & kToPixel[n - iStart - 1];
    uint8_t* const fp = mem + ((frow + c.frameColumns[x]) & c.frameWrap);
    _mm_prefetch(reinterpret_cast<const char*>(fp), _MM_HINT_T0);
    const __m256i idx =
        _mm256_add_epi32(_mm256_set1_epi32(iStart), groupLaneIndices()); // as loadGroup's lanes
    constexpr bool z = !(H & kHotNoZ);
    uint8_t* zp = mem;
    __m256i zs = _mm256_setzero_si256(), zword = zs;
    if (z) {
        zp = mem + ((zrow + c.zColumns[x]) & c.zWrap);
        zs = zValues(_mm256_set1_pd(a0.z), idx);
        zword = loadGroup(zp);
        // Both sides 24-bit: the signed comparison is the unsigned one.
        pass &= ~_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_and_si256(zword, lowMask), zs)));
        if (!pass) return;
    }
    SpanBuffers& B = g_span;
    __m256i U, V;
    texPositions(texStart(ta, i0), _mm256_cvtepi32_ps(idx), U, V);
    const int taps = storeTaps(B, 0, U, V);
    // The texel indices are read back where each is used: kept from the registers, the compiler works out
    // every texel's address first and spills them (the stack then holds what B holds).
    asm volatile("" ::: "memory");
    __m256i col;
    if constexpr ((H & kHotGouraud) != 0)
        col = modulatedTexels(B, 0, taps, gouraud(ca, _mm256_cvtepi32_ps(idx)));
    else
        col = modulatedTexels(B, 0, taps, flatColour16(c.flatColour));
    if (H & kHotAlphaTest) pass &= alphaPasses(col, 6);
    if (!pass) return;
    const __m256i signs = pass == 255 ? _mm256_setzero_si256() : passSigns(pass); // for both writes
    if (z) {
        // The lanes kept take the Z words read for the test: nothing has been stored to memory since.
        const __m256i zw = _mm256_or_si256(_mm256_andnot_si256(lowMask, zword), zs);
        storeGroup(zp, pass == 255 ? zw : inPass(zword, zw, signs));
    }
    const __m256i dst = (H & kHotBlend) || pass != 255 ? loadGroup(fp) : _mm256_setzero_si256();
    if (H & kHotBlend) col = hotBlend8(col, dst);
    col = _mm256_or_si256(col, fbaV);
    storeGroup(fp, pass == 255 ? col : inPass(dst, col, signs));
}

template <int F, bool Stq, bool Bilinear>
void spanOnce(const Ctx& c, int x0, int i0, int n, const Attr& a0, const Attr& d, uint32_t frow,
              uint32_t zrow) {
    Wide<F, Stq, Bilinear> w;
    w.initState(c);
    setStep(c, d);
    w.span(x0, i0, n, a0, frow, zrow);
}

// prepareWideRows's values, one set per kind of primitive (the rasterizer is single-threaded).
template <int F, bool Stq, bool Bilinear, int H> Wide<F, Stq, Bilinear, H> g_prepared;

// A hot state's one-group row, out of line: it saves fewer registers than span's loops and needs no
// aligned stack, and preparedRow's test leads to it by a jump.
template <int F, bool Stq, bool Bilinear, int H>
__attribute__((noinline)) void singleRow(int x0, int i0, int n, const Attr& a0, uint32_t frow,
                                         uint32_t zrow) {
    g_prepared<F, Stq, Bilinear, H>.single(x0, i0, n, a0, frow, zrow);
}

template <int F, bool Stq, bool Bilinear, int H>
void preparedRow(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow) {
    if constexpr (H != 0)
        if (n - i0 + ((x0 + i0) & 7) <= 8) return singleRow<F, Stq, Bilinear, H>(x0, i0, n, a0, frow, zrow);
    g_prepared<F, Stq, Bilinear, H>.span(x0, i0, n, a0, frow, zrow);
}

// g_prepared's state values from context c, and the function that draws a row with them.
template <int F, bool Stq, bool Bilinear, int H = 0> WideRowFn prepare(const Ctx& c) {
    g_prepared<F, Stq, Bilinear, H>.initState(c);
    return preparedRow<F, Stq, Bilinear, H>;
}

// The hot states' frame and Z, textured or not: 24-bit Z paired, tested GEQUAL and written, or neither
// tested nor written; a 32-bit paired frame; no fog; the blend (Cs - Cd) * As + Cd or none. Their H bits
// but the alpha test's (kHot, kHotNoZ, kHotBlend, kHotGouraud), else 0.
int hotFrameAndZ(const Ctx& c) {
    const bool noZ = !c.zread && !c.zwrite;
    if ((!noZ && (!c.zread || !c.zwrite || c.zKind != 1 || !c.zPairs || c.ztst != 2)) || !c.framePairs ||
        c.fge || (c.blend && (c.blendA != 0 || c.blendB != 1 || c.blendC != 0 || c.blendD != 1)))
        return 0;
    return kHot | (noZ ? kHotNoZ : 0) | (c.blend ? kHotBlend : 0) | (c.iip ? kHotGouraud : 0);
}

// Wide's H for a perspective bilinear primitive of context c: kHot and its bits when c is in that state, else
// 0.
int hotState(const Ctx& c) {
    const bool atest = c.ate && c.atst != 1;
    // A repeat by a mask of low bits (2^k - 1) and no or: REPEAT's, and most region repeats'.
    const auto lowBits = [](bool rep, int andm, int orm) {
        return !rep || (orm == 0 && !(andm & (andm + 1)));
    };
    if (c.tfx != 0 || !c.tcc || (atest && (c.atst != 6 || c.afail != 0)) ||
        !lowBits(c.uRepeat, c.uAnd, c.uOr) || !lowBits(c.vRepeat, c.vAnd, c.vOr))
        return 0;
    const int h = hotFrameAndZ(c);
    if (!h) return 0;
    return h | (atest ? kHotAlphaTest : 0) | (c.uRepeat ? 0 : kHotUClamp) | (c.vRepeat ? 0 : kHotVClamp);
}

using PrepareFn = WideRowFn (*)(const Ctx&);

// prepare for the hot state h (kHot and its bits), among H and the states above it.
template <int H = kHot> PrepareFn hotPreparer(int h) {
    if constexpr (H > (kHot | kHotNoZ | kHotUClamp | kHotVClamp | 7))
        return prepare<kLinear, true, true>;
    else if constexpr (!(H & kHot))
        return hotPreparer<H + 1>(h);
    else
        return h == H ? prepare<kLinear, true, true, H> : hotPreparer<H + 1>(h);
}

// Untextured primitives in the hot states' frame and Z (a 32-bit paired frame, no fog, no alpha test that
// can fail; 24-bit Z paired, tested GEQUAL and written, or neither tested nor written), with or without
// the blend (Cs - Cd) * As + Cd, flat or Gouraud: the race's and the world view's dust. Wide's H for them
// is kHot and the bits of the textured ones (kHotAlphaTest never set); 0 for any other state. Out of line:
// the textured primitives' preparerFor then does none of its work.
__attribute__((noinline)) int plainState(const Ctx& c) { return c.ate && c.atst != 1 ? 0 : hotFrameAndZ(c); }

// Wide<kNone, false, false, H>::span's pixels in one pass over the groups, each group's Z tested and
// written, then its frame blended and written, with nothing kept in the span buffers: the groups of a row
// are different pixels of one frame and one Z buffer that do not meet (Ctx::wide), so the order of their
// reads and writes makes no difference. A flat colour's part of the blend is worked out once a row; the
// lanes are loadGroup's order in row throughout.
// The values the rows share are made once: each(row, pair) calls row(x0, i0, n, colour, z, frow, zrow) for
// each row, or pair(r, r + 1) for two rows that share their groups (see pair below; null for Gouraud, which
// has no such path). ZFlat: Z does not step across (every pixel's is
// pixel i0's). Convex: 0, or where the flat colour's alpha is at most 128, the flat blend's shift (6 or 7,
// see flatBlend).
template <int H, bool ZFlat, int Convex, class Each>
__attribute__((always_inline)) inline void plainGroups(Each each) {
    const Wide<kNone, false, false, H>& w = g_prepared<kNone, false, false, H>;
    const Ctx& c = *g_step.ctx;
    uint8_t* const mem = w.mem;
    constexpr bool z = !(H & kHotNoZ), blend = H & kHotBlend, gouraud = H & kHotGouraud;
    const __m256i lowMask = w.kLow24;
    const __m256d dz = g_step.dz, zmax = w.zmax, zero = _mm256_setzero_pd(), eight = _mm256_set1_pd(8.0);
    // The flat colour as blend8 takes it apart: its 16-bit channels (the same in both unpacks), its alpha
    // times 4 in every channel, and the alpha it keeps with FBA's bit.
    const __m256i flat = _mm256_set1_epi32(int(c.flatColour));
    const __m256i cs16 = _mm256_unpacklo_epi8(flat, _mm256_setzero_si256());
    const __m256i as4 =
        _mm256_slli_epi16(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(cs16, 0xFF), 0xFF), 2);
    const __m256i flatKept = _mm256_or_si256(_mm256_and_si256(w.kAlpha, flat), w.fbaV);
    const __m256i flatOut = _mm256_or_si256(flat, w.fbaV);
    const __m256i lane = groupLaneIndices();
    const __m256i alpha = w.kAlpha;
    // Convex (As at most 128, see plainGroupsOf): Cd + (Cs - Cd) * As / 128 rounded down is
    // (Cd * (128 - As) + Cs * As) >> 7, in 0-255 (nothing to clamp): one multiply-add of each channel's Cd
    // and Cs bytes (unsigned, interleaved) by the weights 128 - As and As (signed bytes: 1-127 for As 1-127),
    // the sum at most 255 * 128 (no saturation). Convex 6 (As 0 or 128, or 126 with FBA; As even): the
    // weights halved, >> 6, the same sums halved. The alpha channel: weights 0 and 127 (>> 7) on
    // ceil(128 K / 127), or 0 and 64 (>> 6) on K, give flatKept's alpha K (ceil(128 K / 127) is a byte for K
    // up to 253).
    const uint32_t as = c.flatColour >> 24, kept = as | c.fbaBits >> 24;
    constexpr bool halved = Convex == 6;
    const uint32_t cdW = halved ? (128 - as) >> 1 : 128 - as, csW = halved ? as >> 1 : as;
    const uint32_t keptByte = halved ? kept : (128 * kept + 126) / 127;
    const __m256i csBytes = _mm256_set1_epi32(int((c.flatColour & 0xFFFFFF) | keptByte << 24));
    const uint64_t channelW = cdW | csW << 8, alphaW = (halved ? 64u : 127u) << 8;
    const __m256i weights = _mm256_set1_epi64x(int64_t(channelW * 0x100010001u | alphaW << 48));
    // The flat colour blended over the group dst, with flatKept's alpha.
    const auto flatBlend = [&](__m256i dst) __attribute__((always_inline)) {
        const __m256i z8 = _mm256_setzero_si256();
        if (Convex) {
            const auto half = [&](__m256i pairs) __attribute__((always_inline)) {
                return _mm256_srli_epi16(_mm256_maddubs_epi16(pairs, weights), halved ? 6 : 7);
            };
            return _mm256_packus_epi16(half(_mm256_unpacklo_epi8(dst, csBytes)),
                                       half(_mm256_unpackhi_epi8(dst, csBytes)));
        }
        const auto half = [&](__m256i cd) __attribute__((always_inline)) {
            return _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(cs16, cd), 7), as4),
                                    cd);
        };
        return _mm256_or_si256(
            _mm256_andnot_si256(alpha, _mm256_packus_epi16(half(_mm256_unpacklo_epi8(dst, z8)),
                                                           half(_mm256_unpackhi_epi8(dst, z8)))),
            flatKept);
    };
    // The column tables and the wraps, kept in registers (the stores could change c's, for all the compiler
    // knows).
    const uint32_t *const zTable = c.zColumns, *const frameTable = c.frameColumns;
    const uint32_t zWrap = c.zWrap, frameWrap = c.frameWrap;
    const auto row = [&](int x0, int i0, int n, __m128 c0, double z00, uint32_t frow, uint32_t zrow)
        __attribute__((always_inline)) {
        const __m256 ca = _mm256_set_m128(c0, c0);
        const __m256d z0 = _mm256_set1_pd(z00);
        // zValues of 24-bit Z (never above 2^31: converted in 32-bit lanes) at pixels lo, hi (four each).
        const auto zAt = [&](__m256d lo, __m256d hi) __attribute__((always_inline)) {
            const auto one = [&](__m256d i) __attribute__((always_inline)) {
                return _mm256_cvttpd_epi32(
                    _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(z0, _mm256_mul_pd(i, dz)), zero), zmax));
            };
            return halves(one(lo), one(hi));
        };
        // Group g: pixels iStart + 8g .. + 7, from a multiple of eight pixels of the buffer row.
        const int iStart = i0 - ((x0 + i0) & 7), groups = (n - iStart + 7) >> 3;
        const int firstPass = kFromPixel[i0 - iStart], lastPass = kToPixel[n - iStart - 8 * groups + 7];
        const __m256d i0d = _mm256_set1_pd(double(i0));
        const __m256i zsFlat = z && ZFlat ? zAt(i0d, i0d) : _mm256_setzero_si256();
        // The group's pixel indices as doubles (exact: below 2^11), lanes 0-3 and 4-7.
        __m256d ilo = _mm256_add_pd(_mm256_set1_pd(double(iStart)), _mm256_setr_pd(0, 1, 4, 5)),
                ihi = _mm256_add_pd(ilo, _mm256_set1_pd(2.0));
        // The column tables from the first group on.
        const uint32_t *const zColumns = zTable + x0 + iStart, *const frameColumns = frameTable + x0 + iStart;
        for (int g = 0; g < groups; ++g) {
            const int i = iStart + 8 * g;
            int pass = g == 0 ? firstPass : 255;
            if (g == groups - 1) pass &= lastPass;
            uint8_t* zp = mem;
            __m256i zs = _mm256_setzero_si256(), zword = zs;
            if (z) {
                zp = mem + ((zrow + zColumns[8 * g]) & zWrap);
                zs = ZFlat ? zsFlat : zAt(ilo, ihi);
                ilo = _mm256_add_pd(ilo, eight);
                ihi = _mm256_add_pd(ihi, eight);
                zword = loadGroup(zp);
                // Both sides 24-bit: the signed comparison is the unsigned one.
                pass &= ~_mm256_movemask_ps(
                    _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_and_si256(zword, lowMask), zs)));
                if (!pass) continue;
            }
            const __m256i keep = pass == 255 ? _mm256_setzero_si256() : keptLanes(pass); // for both writes
            if (z) {
                const __m256i zw = _mm256_or_si256(_mm256_andnot_si256(lowMask, zword), zs);
                storeGroup(zp, pass == 255 ? zw : _mm256_blendv_epi8(zw, zword, keep));
            }
            uint8_t* const fp = mem + ((frow + frameColumns[8 * g]) & frameWrap);
            __m256i col;
            const __m256i dst = blend || pass != 255 ? loadGroup(fp) : _mm256_setzero_si256();
            if (gouraud) {
                col = w.gouraud(ca, _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), lane)));
                if (blend) col = blend8(Blend{0, 1, 0, 1, _mm_setzero_si128()}, col, dst, w.kAlpha);
                col = _mm256_or_si256(col, w.fbaV);
            } else if (blend) {
                col = flatBlend(dst);
            } else {
                col = flatOut;
            }
            storeGroup(fp, pass == 255 ? col : _mm256_blendv_epi8(col, dst, keep));
        }
    };
    // A row's group and the next row's of the same column of the block (frame and Z row starts 64-byte
    // aligned and 8 bytes apart) fill its 64 bytes: lanes 0, 1, 4, 5 of the words at a hold the first row's
    // pixels 0-3, lanes 2, 3, 6, 7 the second's, and the words at a + 32 pixels 4-7 the same way. Both rows'
    // groups from the leftmost one on, at any width, are drawn with two whole loads and stores each: the
    // same pixels and values as row for each, whose groups never meet (Ctx::wide: nor do frame and Z).
    // Its constants made once for all the pairs (as asm, else the compiler makes them again at each pair).
    __m256i step = _mm256_set1_epi32(8), highMask = _mm256_set1_epi32(int(0xFF000000u));
    asm("" : "+x"(step), "+x"(highMask));
    const auto pair = [&](const PlainRow& ra, const PlainRow& rb) __attribute__((always_inline)) {
        const int x = (ra.x < rb.x ? ra.x : rb.x) & ~7, ea = ra.x + ra.n - x, eb = rb.x + rb.n - x;
        const int groups = ((ea > eb ? ea : eb) + 7) >> 3;
        // Each lane's pixel from x less its row's first one (its row's x - x), plus 2^31 (wrapping): the
        // lane is outside its row when that is above its row's n - 1 + 2^31 (one signed compare for both
        // ends; the pixels below 2^11). Lanes 0-7 of the words at a, then those at a + 32 (4 pixels on).
        const __m128i sn =
            _mm_sub_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&ra.x)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rb.x))),
                          _mm_setr_epi32(x, 0, x, 0)); // the first row's x - x and n, the second's
        // In both halves, each lane's row's x - x (lanes 0, 0, 2, 2) and n (1, 1, 3, 3) by in-lane shuffles.
        const __m256i both = _mm256_broadcastsi128_si256(sn);
        constexpr int kBias = int(0x80000000u);
        const __m256i lastIn =
            _mm256_add_epi32(_mm256_shuffle_epi32(both, 0xF5), _mm256_set1_epi32(int(0x7FFFFFFFu)));
        __m256i fromA = _mm256_sub_epi32(
            _mm256_setr_epi32(kBias, kBias + 1, kBias, kBias + 1, kBias + 2, kBias + 3, kBias + 2, kBias + 3),
            _mm256_shuffle_epi32(both, 0xA0));
        __m256i fromB = _mm256_add_epi32(fromA, _mm256_set1_epi32(4));
        // Each row's Z in its lanes: row's z + 0 * dz clamped, dz 0 (ZFlat): max(z + 0, 0) is max(z, 0) for
        // every z (+0 for -0 and NaN too, max's second operand).
        __m256i zs = _mm256_setzero_si256();
        // Else (Z stepping across) as row works it out: a lane's row's z + i * dz clamped, i the lane's pixel
        // from its row's x (exact as a double), at lanes 0-3 of the words at a (i of the first row's first
        // pixel, the next, then the second row's), 2 more at lanes 4-7, 4 and 6 more at a + 32.
        const __m256d zRows = _mm256_setr_pd(ra.z, ra.z, rb.z, rb.z);
        __m256d iFirst =
            _mm256_cvtepi32_pd(_mm_xor_si128(_mm256_castsi256_si128(fromA), _mm_set1_epi32(kBias)));
        const auto zAt = [&](__m256d i) __attribute__((always_inline)) {
            return _mm256_cvttpd_epi32(
                _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(zRows, _mm256_mul_pd(i, dz)), zero), zmax));
        };
        if (z && ZFlat) {
            const __m128i zz = _mm_cvttpd_epi32(_mm_min_pd(
                _mm_max_pd(_mm_setr_pd(ra.z, rb.z), _mm_setzero_pd()), _mm256_castpd256_pd128(zmax)));
            zs = _mm256_broadcastsi128_si256(_mm_shuffle_epi32(zz, 0x50));
        }
        const uint32_t *const zColumns = zTable + x, *const frameColumns = frameTable + x;
        const uint32_t zrow = ra.zrow, frow = ra.frow;
        const auto load = [](const uint8_t* p) __attribute__((always_inline)) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        };
        const auto store = [](uint8_t * p, __m256i v) __attribute__((always_inline)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        };
        // The bytes of old where keep's are all ones, else v's (keep's bytes all ones or all zeros).
        // As asm: the compiler would first compare keep with 0, not knowing its lanes. selectAt: old is the
        // 32 bytes at p (read by the blend).
        const auto select = [](__m256i v, __m256i old, __m256i keep) __attribute__((always_inline)) {
            __m256i out;
            asm("vpblendvb %3, %2, %1, %0" : "=x"(out) : "x"(v), "x"(old), "x"(keep));
            return out;
        };
        const auto selectAt = [](__m256i v, const uint8_t* p, __m256i keep) __attribute__((always_inline)) {
            __m256i out;
            asm("vpblendvb %3, %2, %1, %0"
                : "=x"(out)
                : "x"(v), "m"(*reinterpret_cast<const __m256i*>(p)), "x"(keep));
            return out;
        };
        for (int g = 0; g < groups; ++g) {
            __m256i failA = _mm256_cmpgt_epi32(fromA, lastIn), failB = _mm256_cmpgt_epi32(fromB, lastIn);
            fromA = _mm256_add_epi32(fromA, step);
            fromB = _mm256_add_epi32(fromB, step);
            if (z) {
                __m256i zsA = zs, zsB = zs;
                if (!ZFlat) {
                    const auto at = [&](double k) __attribute__((always_inline)) {
                        return zAt(_mm256_add_pd(iFirst, _mm256_set1_pd(k)));
                    };
                    zsA = halves(zAt(iFirst), at(2.0));
                    zsB = halves(at(4.0), at(6.0));
                    iFirst = _mm256_add_pd(iFirst, _mm256_set1_pd(8.0));
                }
                uint8_t* const zp = mem + ((zrow + zColumns[8 * g]) & zWrap);
                // Both sides 24-bit: the signed comparison is the unsigned one.
                failA = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_and_si256(load(zp), lowMask), zsA), failA);
                failB =
                    _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_and_si256(load(zp + 32), lowMask), zsB), failB);
                // zs's three low bytes into the lanes passed (zs below 2^24). No test for a group that
                // passes none: the dust lies over what it is drawn on (no such group in the world view).
                store(zp, selectAt(zsA, zp, _mm256_or_si256(failA, highMask)));
                store(zp + 32, selectAt(zsB, zp + 32, _mm256_or_si256(failB, highMask)));
            }
            uint8_t* const fp = mem + ((frow + frameColumns[8 * g]) & frameWrap);
            __m256i da = load(fp), db = load(fp + 32);
            asm(""
                : "+x"(da), "+x"(db)); // each read once (the compiler would read them again for the selects)
            const auto colour = [&](__m256i dst) __attribute__((always_inline)) {
                return blend ? flatBlend(dst) : flatOut;
            };
            // Both blended before either store: db stays in its register (else read again after it).
            const __m256i outA = select(colour(da), da, failA), outB = select(colour(db), db, failB);
            store(fp, outA);
            store(fp + 32, outB);
        }
    };
    if constexpr (!gouraud)
        each(row, pair);
    else
        each(row, nullptr);
}

// plainGroups<H, ZFlat, Convex>(each) for the primitive prepared: Convex for a flat blend with alpha at most
// 128 but 127 with FBA (its kept alpha 255 is out of the weights' reach); 6 where a weight (As 0 or 128: a
// weight of 128) or the kept alpha (254: As 126 with FBA) is out of reach at >> 7, else 7.
template <int H, class Each> __attribute__((always_inline)) inline void plainGroupsOf(Each each) {
    const bool zFlat = g_step.zFlat;
    if constexpr ((H & kHotBlend) && !(H & kHotGouraud)) {
        const uint32_t as = g_step.ctx->flatColour >> 24, fba = g_step.ctx->fbaBits;
        if (as <= 128 && (as != 127 || !fba)) {
            if (!(as & 127) || (as == 126 && fba))
                return zFlat ? plainGroups<H, true, 6>(each) : plainGroups<H, false, 6>(each);
            return zFlat ? plainGroups<H, true, 7>(each) : plainGroups<H, false, 7>(each);
        }
    }
    zFlat ? plainGroups<H, true, 0>(each) : plainGroups<H, false, 0>(each);
}

template <int H> void plainRow(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow) {
    plainGroupsOf<H>([&](auto row, auto)
                         __attribute__((always_inline)) { row(x0, i0, n, a0.c, a0.z, frow, zrow); });
}

template <int H> void plainRows(const PlainRow* rows, int count) {
    const auto all = [&](auto row, auto pair) __attribute__((always_inline)) {
        const PlainRow *r = rows, *const end = rows + count;
        if constexpr (!std::is_same_v<decltype(pair), std::nullptr_t>) {
            // A row not paired, by plainRow's call (few of them): no row values kept in registers by the
            // pairs.
            const auto single = [](const PlainRow& one) {
                Attr a;
                a.c = one.c;
                a.z = one.z;
                plainRow<H>(one.x, 0, one.n, a, one.frow, one.zrow);
            };
            // Frame and Z row starts 64-byte aligned, the next row's 8 bytes on: one test of both starts as
            // one 64-bit word (frow low, zrow high; an aligned frow plus 8 carries nothing into zrow).
            static_assert(offsetof(PlainRow, zrow) == offsetof(PlainRow, frow) + 4);
            const auto starts = [](const PlainRow& one) __attribute__((always_inline)) {
                uint64_t v;
                std::memcpy(&v, &one.frow, 8);
                return v;
            };
            const uint64_t aligned = 63 | uint64_t(63) << 32, apart = 8 | uint64_t(8) << 32;
            // The pairs in a loop of their own with no call (fewer of their constants loaded at each).
            while (r + 1 < end) {
                while (r + 1 < end && !((starts(r[0]) & aligned) | (starts(r[1]) - starts(r[0]) - apart))) {
                    pair(r[0], r[1]);
                    r += 2;
                }
                if (r + 1 < end) single(*r++);
            }
            if (r != end) single(*r);
            return;
        }
        for (; r != end; ++r) row(r->x, 0, r->n, r->c, r->z, r->frow, r->zrow);
    };
    plainGroupsOf<H>(all);
}

template <int H> WideRowFn preparePlain(const Ctx& c) {
    g_prepared<kNone, false, false, H>.initState(c);
    return plainRow<H>;
}

// preparePlain for the untextured state h (plainState, not 0), among H and the states above it.
template <int H = kHot> PrepareFn plainPreparer(int h) {
    if constexpr (H > (kHot | kHotNoZ | 7))
        return prepare<kNone, false, false>;
    else if constexpr (!(H & kHot) || (H & kHotAlphaTest))
        return plainPreparer<H + 1>(h);
    else
        return h == H ? preparePlain<H> : plainPreparer<H + 1>(h);
}

// plainRowsOf among H and the states above it.
template <int H = kHot> PlainRowsFn plainRowsFor(WideRowFn row) {
    if constexpr (H > (kHot | kHotNoZ | 7))
        return nullptr;
    else if constexpr (!(H & kHot) || (H & kHotAlphaTest))
        return plainRowsFor<H + 1>(row);
    else
        return row == plainRow<H> ? plainRows<H> : plainRowsFor<H + 1>(row);
}

} // namespace

PlainRowsFn plainRowsOf(WideRowFn row) { return plainRowsFor(row); }

void fusedSpan8(const Ctx& c, bool textured, int x0, int i0, int n, const Attr& a0, const Attr& d,
                uint32_t frow, uint32_t zrow) {
    if (!textured)
        spanOnce<kNone, false, false>(c, x0, i0, n, a0, d, frow, zrow);
    else if (c.fst)
        c.bilinear ? spanOnce<kLinear, false, true>(c, x0, i0, n, a0, d, frow, zrow)
                   : spanOnce<kLinear, false, false>(c, x0, i0, n, a0, d, frow, zrow);
    else
        c.bilinear ? spanOnce<kLinear, true, true>(c, x0, i0, n, a0, d, frow, zrow)
                   : spanOnce<kLinear, true, false>(c, x0, i0, n, a0, d, frow, zrow);
}

namespace {

PrepareFn preparerFor(const Ctx& c, bool textured) {
    if (!textured) {
        const int h = plainState(c);
        return h ? plainPreparer(h) : prepare<kNone, false, false>;
    }
    if (c.fst) return c.bilinear ? prepare<kLinear, false, true> : prepare<kLinear, false, false>;
    if (!c.bilinear) return prepare<kLinear, true, false>;
    const int h = hotState(c);
    return h ? hotPreparer(h) : prepare<kLinear, true, true>;
}

} // namespace

WideRowFn prepareWideRows(const Ctx& c, bool textured) {
    // Kept for the primitives of the same context (a context with serial 0 is never the same as another).
    g_preparedRows = {c.serial ? c.serial : ~uint64_t(0), textured, preparerFor(c, textured)(c)};
    return g_preparedRows.row;
}

namespace {

template <bool Run>
void columnsOf(const Ctx& c, bool linear, const int32_t* cu, int u0, int cmin, int cmax, int j, int m,
               uint32_t r0, uint32_t r1, int fv, uint32_t* t0) {
    if (linear)
        columns8<kLinear, false, Run>(c, cu, u0, cmin, cmax, j, m, r0, r1, fv, t0);
    else if (!(r0 & 15) && r1 == r0 + 8)
        columns8<k32, true, Run>(c, cu, u0, cmin, cmax, j, m, r0, r1, fv, t0);
    else
        columns8<k32, false, Run>(c, cu, u0, cmin, cmax, j, m, r0, r1, fv, t0);
}

} // namespace

void copyColumns8(const Ctx& c, bool linear, const int32_t* cu, int u0, int cmin, int cmax, int j, int m,
                  uint32_t r0, uint32_t r1, int fv, uint32_t* t0) {
    if (cu)
        columnsOf<false>(c, linear, cu, u0, cmin, cmax, j, m, r0, r1, fv, t0);
    else
        columnsOf<true>(c, linear, cu, u0, cmin, cmax, j, m, r0, r1, fv, t0);
}

// directRow's pixels, eight at a time: columns k and k + 1 blended across with weight fu as columns8 blends
// them down, stored at fa[k], or with fa null at (frow + fcol[k]) & fwrap (the words in pairs
// from pixel 0).
void copyAcross8(uint8_t* mem, const uint32_t* t0, const uint32_t* fa, int m, int fu, uint32_t fba,
                 const uint32_t* fcol, uint32_t frow, uint32_t fwrap) {
    const SignedWeights w(fu);
    const __m256i fbaV = _mm256_set1_epi32(int(fba)), rowV = _mm256_set1_epi32(int(frow)),
                  wrapV = _mm256_set1_epi32(int(fwrap));
    // Pixels k .. k + 7 (withFba false: fba is 0).
    const auto pixels = [&](int k, bool withFba = true) __attribute__((always_inline)) {
        __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t0 + k));
        asm("" : "+x"(l)); // loaded once (the compiler would load it again for the second unpack)
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t0 + k + 1));
        const __m256i v =
            _mm256_packus_epi16(w.of(_mm256_unpacklo_epi8(l, r)), w.of(_mm256_unpackhi_epi8(l, r)));
        return withFba ? _mm256_or_si256(v, fbaV) : v;
    };
    // The groups of eight whole pixels, then the last pixels (fewer than eight): the loops test neither
    // where the words lie nor whether the group is whole.
    if (m <= 0) return;
    const int whole = m & ~7;
    if (!fa) {
        // A row from a multiple of 8 pixels (its first word at 0 or 8 bytes into a block column): each
        // group's pairs lie as kGroupOffsets has them, at 0, 16, 32 and 48 bytes from the first's address
        // (pixels' lanes are in pixel order: pairs 0 and 1 in the low half, 2 and 3 in the high one).
        // Compiled with and without FBA's bit (the display copy's rows have none).
        const auto groups = [&](bool withFba) __attribute__((always_inline)) {
            for (int k = 0; k < whole; k += 8) {
                const __m256 v = _mm256_castsi256_ps(pixels(k, withFba));
                // As asm, into another register: the compiler would copy the low half away first.
                __m128 hi;
                asm("vextractf128 $1, %1, %0" : "=&x"(hi) : "x"(v));
                const __m128 lo = _mm256_castps256_ps128(v);
                __m64* const p = reinterpret_cast<__m64*>(mem + ((frow + fcol[k]) & fwrap));
                _mm_storel_pi(p, lo);
                _mm_storeh_pi(p + 2, lo);
                _mm_storel_pi(p + 4, hi);
                _mm_storeh_pi(p + 6, hi);
            }
        };
        if (!(((frow + fcol[0]) & fwrap) & 0x37)) {
            if (fba)
                groups(true);
            else
                groups(false);
        } else {
            for (int k = 0; k < whole; k += 8) {
                const __m256i a = _mm256_and_si256(
                    _mm256_add_epi32(rowV, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fcol + k))),
                    wrapV);
                storeAllPairs8(mem, a, pixels(k));
            }
        }
        if (whole == m) return;
        // The column table may end with the last pixels.
        alignas(32) uint32_t words[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(words), pixels(whole));
        for (int j = 0; j < m - whole; ++j) store32(mem + ((frow + fcol[whole + j]) & fwrap), words[j]);
        return;
    }
    for (int k = 0; k < whole; k += 8) {
        // Four pixel pairs (the group starts at an even pixel of a 32-bit frame): four 64-bit stores,
        // found by comparing the addresses as one vector.
        const __m256i px = pixels(k);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fa + k));
        const __m256i paired =
            _mm256_add_epi32(_mm256_shuffle_epi32(a, 0xA0), _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, paired)) == -1)
            storeAllPairs8(mem, a, px);
        else
            storeWords8(mem, fa + k, px, 255);
    }
    if (whole < m) storeWords8(mem, fa + whole, pixels(whole), (1 << (m - whole)) - 1);
}

} // namespace gs::raster
