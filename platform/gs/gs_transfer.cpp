// GS stand-in: image transfers. Host to local (pixel by pixel, or whole rows and bands at a time from an
// IMAGE run), local to host (what the EE reads through the VIF1 FIFO) and local to local.
#include "platform/gs/gs_state.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace gs::detail {
namespace {

bool setupTransfer(Transfer& t, uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x0, uint32_t y0) {
    t = Transfer{};
    t.layout = layoutOf(psm);
    const reg::TrxReg trx = reg::TrxReg::of(g->reg[reg::TRXREG]);
    t.w = trx.rrw;
    t.h = trx.rrh;
    if (!t.layout) {
        report("image transfer with unknown format 0x%x ignored", psm);
        return false;
    }
    t.bp = bp;
    t.bw = bw;
    t.psm = psm;
    t.bpp = transferBits(psm);
    t.x0 = x0;
    t.y0 = y0;
    t.active = t.w && t.h;
    return t.active;
}

uint32_t transferAddress(const Transfer& t) {
    return pixelAddress(*t.layout, t.bp, t.bw, (t.x0 + t.cx) & 2047, (t.y0 + t.cy) & 2047);
}

// Advances to the next pixel; false when the rectangle is done.
bool advance(Transfer& t) {
    if (++t.cx == t.w) {
        t.cx = 0;
        if (++t.cy == t.h) {
            t.active = false;
            return false;
        }
    }
    return true;
}

// The whole rectangle has arrived: its rows are reported written; bits left in the doubleword are dropped.
void finishUpload(Transfer& t) {
    g->uploadPending = false;
    noteWrite(*t.layout, t.bp, t.bw, t.y0, t.y0 + t.h - 1);
    t.acc = 0;
    t.accBits = 0;
}

void reportExcessImage() { report("image data without an active host-to-local transfer skipped"); }

// One doubleword, pixel by pixel: the reference, and the path for pixels that straddle calls or tags.

} // namespace

void hostToLocal(uint64_t data) {
    Transfer& t = g->toLocal;
    if (!t.active) return reportExcessImage();
    g->uploadPending = true;
    t.acc |= static_cast<unsigned __int128>(data) << t.accBits;
    t.accBits += 64;
    const uint32_t mask = t.bpp == 32 ? 0xFFFFFFFFu : (1u << t.bpp) - 1;
    while (t.accBits >= t.bpp) {
        writePixel(g->mem, t.psm, transferAddress(t), uint32_t(t.acc) & mask);
        t.acc >>= t.bpp;
        t.accBits -= t.bpp;
        if (!advance(t)) return finishUpload(t);
    }
}

namespace {

// Stores pixel k of the byte stream s (4-bit formats: nibble k, low first) at address a of the format,
// keeping the bits the format does not own, as writePixel does.
template <uint32_t Psm> inline void storePixel(uint8_t* mem, uint32_t a, const uint8_t* s, uint32_t k) {
    if constexpr (Psm == PSMCT32) {
        std::memcpy(mem + (a & ~3u), s + 4 * k, 4);
    } else if constexpr (Psm == PSMCT24) {
        std::memcpy(mem + (a & ~3u), s + 3 * k, 3);
    } else if constexpr (Psm == PSMCT16) {
        std::memcpy(mem + (a & ~1u), s + 2 * k, 2);
    } else if constexpr (Psm == PSMT8) {
        mem[a] = s[k];
    } else if constexpr (Psm == PSMT8H) {
        mem[(a & ~3u) + 3] = s[k];
    } else {
        const uint32_t v = (s[k >> 1] >> ((k & 1) * 4)) & 15;
        uint8_t& b = Psm == PSMT4 ? mem[a >> 1] : mem[(a & ~3u) + 3];
        const bool high = Psm == PSMT4 ? (a & 1) : Psm == PSMT4HH;
        b = high ? uint8_t((b & 0x0F) | v << 4) : uint8_t((b & 0xF0) | v);
    }
}

// Pixel j of eight from a multiple of 8 (kGroupOffsets), on a row whose groups of four swap or not.
constexpr int32_t groupOffset(bool swap, int j) {
    return swap ? kGroupOffsets[j ^ 4] - kGroupOffsets[4] : kGroupOffsets[j];
}

// Eight pixels k .. k+7 of s from the pixel at address a (of the format, already wrapped).
template <uint32_t Psm, bool Swap>
inline void storeGroup(uint8_t* mem, uint32_t a, const uint8_t* s, uint32_t k) {
    if constexpr (Psm == PSMT4 || Psm == PSMT4HL || Psm == PSMT4HH) {
        uint32_t nib; // pixels k .. k+7 as nibbles, k's lowest
        std::memcpy(&nib, s + (k >> 1), 4);
        if (k & 1) nib = nib >> 4 | uint32_t(s[(k >> 1) + 4]) << 28;
        uint8_t* p = Psm == PSMT4 ? mem + (a >> 1) : mem + (a & ~3u) + 3;
        const uint32_t shift = (Psm == PSMT4 ? (a & 1) : Psm == PSMT4HH) ? 4 : 0, keep = 0xF0u >> shift;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            uint8_t& b = p[groupOffset(Swap, j)];
            b = uint8_t((b & keep) | ((nib >> (4 * j)) & 15) << shift);
        }
    } else {
        uint8_t* p = mem + a;
        if constexpr (Psm != PSMT8) p = mem + (a & ~(Psm == PSMCT16 ? 1u : 3u));
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            uint8_t* d = p + groupOffset(Swap, j);
            if constexpr (Psm == PSMCT32)
                std::memcpy(d, s + 4 * (k + j), 4);
            else if constexpr (Psm == PSMCT24)
                std::memcpy(d, s + 3 * (k + j), 3);
            else if constexpr (Psm == PSMT8)
                *d = s[k + j];
            else if constexpr (Psm == PSMT8H)
                d[3] = s[k + j];
            else
                std::memcpy(d, s + 2 * (k + j), 2);
        }
    }
}

template <uint32_t Psm, bool Swap>
void storeGroups(uint8_t* mem, const Layout& L, uint32_t base, uint32_t x, uint32_t groups, const uint8_t* s,
                 uint32_t k) {
    const uint32_t* col = L.column + (x ^ (Swap ? 4 : 0));
    for (uint32_t i = 0; i < groups; ++i, col += 8, k += 8)
        storeGroup<Psm, Swap>(mem, (base + *col) & L.mask, s, k);
}

// Stores pixels k .. k+n-1 of the byte stream s into one row: base = rowAddress of the row, xm its
// xorMask, x the first column (0-2047; the row wraps at 2048). Whole groups of eight from a multiple of
// 8 take one column lookup; the pixels around them one each.
template <uint32_t Psm>
void storeRow(uint8_t* mem, const Layout& L, uint32_t base, uint32_t xm, uint32_t x, uint32_t n,
              const uint8_t* s, uint32_t k) {
    while (n) {
        if (!(x & 7) && n >= 8) {
            const uint32_t groups = n / 8 < (2048 - x) / 8 ? n / 8 : (2048 - x) / 8;
            if (xm)
                storeGroups<Psm, true>(mem, L, base, x, groups, s, k);
            else
                storeGroups<Psm, false>(mem, L, base, x, groups, s, k);
            x = (x + 8 * groups) & 2047;
            n -= 8 * groups;
            k += 8 * groups;
            continue;
        }
        storePixel<Psm>(mem, (base + L.column[x ^ xm]) & L.mask, s, k);
        x = (x + 1) & 2047;
        --n;
        ++k;
    }
}

using StoreRow = void (*)(uint8_t*, const Layout&, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*,
                          uint32_t);

// The Z formats store as their colour namesakes (the layout tells them apart).
StoreRow storeRowFor(uint32_t psm) {
    switch (psm) {
    case PSMCT32:
    case PSMZ32: return storeRow<PSMCT32>;
    case PSMCT24:
    case PSMZ24: return storeRow<PSMCT24>;
    case PSMT8: return storeRow<PSMT8>;
    case PSMT8H: return storeRow<PSMT8H>;
    case PSMT4: return storeRow<PSMT4>;
    case PSMT4HL: return storeRow<PSMT4HL>;
    case PSMT4HH: return storeRow<PSMT4HH>;
    default: return storeRow<PSMCT16>;
    }
}

#ifdef __SSE2__
// Rows y .. y+3 (y a multiple of 4) of a PSMT8 transfer, w <= 2048 pixels each from column x0, the
// rows' pixels from k, k + w, k + 2w, k + 3w of s. A 32-bit word holds two pixels of row y + r and two
// of row y + r + 2, so each 16-pixel column of a row pair is interleaved in registers and stored eight
// bytes at a time; the pixels before the first and after the last whole column go one by one.
void storeBand8(uint8_t* mem, const Layout& L, uint32_t bp, uint32_t bw, uint32_t x0, uint32_t y, uint32_t w,
                const uint8_t* s, uint32_t k) {
    const uint32_t head = ((16 - (x0 & 15)) & 15) < w ? (16 - (x0 & 15)) & 15 : w;
    const uint32_t columns = (w - head) / 16, tailAt = head + 16 * columns;
    // The pixels around the whole columns (none when the rectangle's edges are on 16-pixel columns).
    if (head || tailAt < w)
        for (uint32_t r = 0; r < 4; ++r) {
            const uint32_t base = rowAddress(L, bp, bw, y + r), xm = xorMask(L, y + r), row = k + r * w;
            storeRow<PSMT8>(mem, L, base, xm, x0, head, s, row);
            storeRow<PSMT8>(mem, L, base, xm, (x0 + tailAt) & 2047, w - tailAt, s, row + tailAt);
        }
    const uint32_t base0 = rowAddress(L, bp, bw, y);
    // Word j of a column holds pixels j, j + 8 of row y + r and j ^ 4, (j ^ 4) + 8 of row y + r + 2; it
    // sits at kGroupOffsets[j ^ 4] on bands whose rows y, y + 1 have their groups of four swapped. Row y +
    // 1's words follow row y's eight bytes on: each 64-byte column is four 16-byte stores.
    const bool swap = (y >> 2) & 1;
    auto words = [w](const uint8_t* src, __m128i& w03, __m128i& w47) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b =
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * w)), 0xB1);
        const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
        w03 = _mm_unpacklo_epi16(lo, hi);
        w47 = _mm_unpackhi_epi16(lo, hi);
    };
    const uint8_t* src = s + k + head;
    for (uint32_t c = 0; c < columns; ++c, src += 16) {
        __m128i a03, a47, b03, b47;
        words(src, a03, a47);
        words(src + w, b03, b47);
        uint8_t* p = mem + ((base0 + L.column[(x0 + head + 16 * c) & 2047]) & L.mask);
        uint8_t* first = swap ? p + 32 : p;
        uint8_t* second = swap ? p : p + 32;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_unpacklo_epi64(a03, b03));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 16), _mm_unpackhi_epi64(a03, b03));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm_unpacklo_epi64(a47, b47));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 16), _mm_unpackhi_epi64(a47, b47));
    }
}
#endif

void localToLocal() {
    const reg::BitBltBuf bb = reg::BitBltBuf::of(g->reg[reg::BITBLTBUF]);
    const reg::TrxPos pos = reg::TrxPos::of(g->reg[reg::TRXPOS]);
    const reg::TrxReg trx = reg::TrxReg::of(g->reg[reg::TRXREG]);
    const uint32_t spsm = bb.spsm, dpsm = bb.dpsm;
    const Layout *S = layoutOf(spsm), *D = layoutOf(dpsm);
    if (!S || !D) {
        report("local-to-local transfer with unknown format ignored");
        return;
    }
    const uint32_t sbp = bb.sbp, sbw = bb.sbw, dbp = bb.dbp, dbw = bb.dbw;
    const uint32_t sx = pos.ssax, sy = pos.ssay, dx = pos.dsax, dy = pos.dsay;
    const uint32_t dir = pos.dir, w = trx.rrw, h = trx.rrh;
    for (uint32_t j = 0; j < h; ++j) {
        uint32_t row = (dir & 1) ? h - 1 - j : j;
        for (uint32_t i = 0; i < w; ++i) {
            uint32_t col = (dir & 2) ? w - 1 - i : i;
            uint32_t v =
                readPixel(g->mem, spsm, pixelAddress(*S, sbp, sbw, (sx + col) & 2047, (sy + row) & 2047));
            writePixel(g->mem, dpsm, pixelAddress(*D, dbp, dbw, (dx + col) & 2047, (dy + row) & 2047), v);
        }
    }
    if (w && h) noteWrite(*D, dbp, dbw, dy, dy + h - 1);
}

} // namespace

// Pages of an unfinished host-to-local transfer, reported before anything samples them.
void flushUpload() {
    if (!g->uploadPending) return;
    g->uploadPending = false;
    const Transfer& t = g->toLocal;
    if (t.layout && t.h) noteWrite(*t.layout, t.bp, t.bw, t.y0, t.y0 + t.h - 1);
}

// n doublewords of IMAGE data in a row (a run of an IMAGE tag's qwords): whole rows at a time, one row
// address per row and the column table per pixel. Leftover bits of a pixel that continues in the next
// doubleword wait in the accumulator, as hostToLocal keeps them.
void hostToLocalRun(const uint64_t* data, uint32_t n) {
    Transfer& t = g->toLocal;
    for (; n && t.active && t.accBits; --n) hostToLocal(*data++); // back on a pixel boundary in <= 2
    if (!n) return;
    if (!t.active) return reportExcessImage();
    g->uploadPending = true;
    const Layout& L = *t.layout;
    const StoreRow store = storeRowFor(t.psm);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(data);
    const uint32_t bits = n * 64, pixels = bits / t.bpp; // n <= 2 * 0x7FFF
    for (uint32_t k = 0; k < pixels;) {
        const uint32_t y = (t.y0 + t.cy) & 2047, m = t.w - t.cx < pixels - k ? t.w - t.cx : pixels - k;
#ifdef __SSE2__
        if (t.psm == PSMT8 && !t.cx && !(y & 3) && t.h - t.cy >= 4 && t.w >= 16 && t.w <= 2048 &&
            pixels - k >= 4 * t.w) {
            storeBand8(g->mem, L, t.bp, t.bw, t.x0, y, t.w, s, k);
            k += 4 * t.w;
            t.cy += 4;
            if (t.cy < t.h) continue;
        } else
#endif
        {
            store(g->mem, L, rowAddress(L, t.bp, t.bw, y), xorMask(L, y), (t.x0 + t.cx) & 2047, m, s, k);
            k += m;
            t.cx += m;
            if (t.cx < t.w) continue;
            t.cx = 0;
            if (++t.cy < t.h) continue;
        }
        t.active = false;
        finishUpload(t);
        if ((k * t.bpp + 63) / 64 < n) reportExcessImage(); // whole doublewords past the rectangle
        return;
    }
    // Bits of a pixel that continues in the next doubleword (24-bit formats: 8 or 16).
    for (uint32_t b = pixels * t.bpp; b < bits; b += 8) {
        t.acc |= static_cast<unsigned __int128>(s[b / 8]) << t.accBits;
        t.accBits += 8;
    }
}

void startTransfer(uint32_t xdir) {
    const reg::BitBltBuf bb = reg::BitBltBuf::of(g->reg[reg::BITBLTBUF]);
    const reg::TrxPos pos = reg::TrxPos::of(g->reg[reg::TRXPOS]);
    switch (xdir) {
    case 0:
        flushUpload(); // the rows an unfinished upload wrote, before its rectangle is replaced
        setupTransfer(g->toLocal, bb.dbp, bb.dbw, bb.dpsm, pos.dsax, pos.dsay);
        break;
    case 1: setupTransfer(g->toHost, bb.sbp, bb.sbw, bb.spsm, pos.ssax, pos.ssay); break;
    case 2: localToLocal(); break;
    default:
        g->toLocal.active = false;
        g->toHost.active = false;
        break;
    }
}

} // namespace gs::detail

namespace gs {

using namespace detail;

void readTransfer(void* dst, uint32_t qwc) {
    ensure();
    Transfer& t = g->toHost;
    uint64_t* out = static_cast<uint64_t*>(dst);
    uint32_t n = 0;
    while (n < qwc && (t.active || t.accBits)) {
        for (int half = 0; half < 2; ++half) {
            while (t.accBits < 64 && t.active) {
                t.acc |= static_cast<unsigned __int128>(readPixel(g->mem, t.psm, transferAddress(t)))
                         << t.accBits;
                t.accBits += t.bpp;
                advance(t);
            }
            out[2 * n + half] = uint64_t(t.acc);
            if (t.accBits >= 64) {
                t.acc >>= 64;
                t.accBits -= 64;
            } else {
                t.acc = 0;
                t.accBits = 0;
            }
        }
        ++n;
    }
    if (n < qwc) std::memset(out + 2 * n, 0, size_t(qwc - n) * 16);
}

} // namespace gs
