#include "platform/gs/gs_clut.h"

#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_regs.h"

#include <cstring>

#include <emmintrin.h>

namespace gs {

namespace {
bool is8bit(uint32_t psm) { return psm == PSMT8 || psm == PSMT8H; }
// CPSM 1 (PSMCT24) is taken as 32-bit; anything else that is not 16-bit as well.
bool is16(uint32_t cpsm) { return cpsm == PSMCT16 || cpsm == PSMCT16S; }
} // namespace

void Clut::reset() {
    std::memset(slot_, 0, sizeof slot_);
    cbp0_ = cbp1_ = 0;
    ++version_;
}

bool Clut::onTex0(uint64_t tex0, uint64_t texclut, const uint8_t* mem) {
    const reg::Tex0 t = reg::Tex0::of(tex0);
    if (!isIndexed(t.psm)) return false;
    const uint32_t cbp = t.cbp, cld = t.cld;
    switch (cld) {
    case 1: load(tex0, texclut, mem); return true;
    case 2:
        load(tex0, texclut, mem);
        cbp0_ = cbp;
        return true;
    case 3:
        load(tex0, texclut, mem);
        cbp1_ = cbp;
        return true;
    case 4:
        if (cbp == cbp0_) return false;
        load(tex0, texclut, mem);
        cbp0_ = cbp;
        return true;
    case 5:
        if (cbp == cbp1_) return false;
        load(tex0, texclut, mem);
        cbp1_ = cbp;
        return true;
    default: return false;
    }
}

void Clut::load(uint64_t tex0, uint64_t texclut, const uint8_t* mem) {
    // The version moves on only when a slot changes: a palette loaded again with the same colours (most
    // reloads of a frame) keeps the palette and draw state built from the buffer, and what they share.
    uint16_t before[512];
    std::memcpy(before, slot_, sizeof slot_);
    loadSlots(tex0, texclut, mem);
    if (std::memcmp(before, slot_, sizeof slot_) != 0) ++version_;
}

// The most common load: a 256-entry CT32 palette stored CSM1, 16 x 16 pixels. Each half row of 8 pixels
// lies in one block as four pairs of words (kGroupOffsets) and fills 8 neighbouring entries: position p
// holds entry p with bits 3 and 4 swapped. The low and high halfwords of each word go to slots e and e + 256.
void Clut::loadSlots8x32(const Layout& L, uint32_t cbp, const uint8_t* mem) {
    const auto pairAt = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    // Halfwords of the four words as signed 16-bit values: packing them back is exact.
    const auto lows = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
    for (uint32_t y = 0; y < 16; ++y) {
        const uint32_t rowStart = rowAddress(L, cbp, 1, y);
        for (uint32_t x = 0; x < 16; x += 8) {
            const uint8_t* p = mem + pixelAddressInRow(L, rowStart, x, y);
            const __m128i w03 = _mm_unpacklo_epi64(pairAt(p), pairAt(p + kGroupOffsets[2]));
            const __m128i w47 =
                _mm_unpacklo_epi64(pairAt(p + kGroupOffsets[4]), pairAt(p + kGroupOffsets[6]));
            const uint32_t e = 32 * (y >> 1) + 8 * (y & 1) + 2 * x;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slot_ + e), _mm_packs_epi32(lows(w03), lows(w47)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slot_ + e + 256),
                             _mm_packs_epi32(_mm_srai_epi32(w03, 16), _mm_srai_epi32(w47, 16)));
        }
    }
}

void Clut::loadSlots(uint64_t tex0, uint64_t texclut, const uint8_t* mem) {
    const reg::Tex0 t = reg::Tex0::of(tex0);
    const reg::TexClut clut = reg::TexClut::of(texclut);
    const uint32_t psm = t.psm, cbp = t.cbp, cpsm = t.cpsm, csm = t.csm, csa = t.csa;
    bool wide = is8bit(psm);
    uint32_t n = wide ? 256 : 16;
    uint32_t fmt = is16(cpsm) ? cpsm : PSMCT32;
    const Layout& L = *layoutOf(fmt);
    if (csm == 0 && wide && fmt == PSMCT32) return loadSlots8x32(L, cbp, mem);
    uint32_t rowY = ~0u, rowStart = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t x, y, bw = 1;
        if (csm == 0) {
            if (wide) {
                // CSM1 stores 256-entry palettes with indices 8-15 and 16-23 of every 32 swapped.
                uint32_t p = i;
                p = (p & ~0x18u) | ((p & 0x08) << 1) | ((p & 0x10) >> 1);
                x = p & 15;
                y = p >> 4;
            } else {
                x = i & 7;
                y = i >> 3;
            }
        } else {
            bw = clut.cbw;
            x = clut.cou * 16 + i;
            y = clut.cov;
        }
        if (y != rowY) { // the row's start kept across the row
            rowY = y;
            rowStart = rowAddress(L, cbp, bw, y);
        }
        const uint32_t a = pixelAddressInRow(L, rowStart, x, y);
        uint32_t v;
        if (fmt == PSMCT32)
            std::memcpy(&v, mem + (a & ~3u), 4); // readPixel's CT32 word, inline
        else
            v = readPixel(mem, fmt, a);
        if (fmt == PSMCT32) {
            uint32_t e = ((wide ? 0 : (csa & 15) * 16) + i) & 255;
            slot_[e] = uint16_t(v);
            slot_[e + 256] = uint16_t(v >> 16);
        } else {
            slot_[(csa * 16 + i) & 511] = uint16_t(v);
        }
    }
}

void Clut::expand(uint64_t tex0, uint64_t texa, uint32_t* out) const {
    const reg::Tex0 t = reg::Tex0::of(tex0);
    const uint32_t psm = t.psm, cpsm = t.cpsm, csa = t.csa;
    uint32_t n = is8bit(psm) ? 256 : 16;
    if (!is16(cpsm)) {
        // A CT32 palette with CSA != 0 on an 8-bit texture wraps inside the 256 entries.
        uint32_t base = (csa & 15) * 16;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t e = (base + i) & 255;
            out[i] = slot_[e] | uint32_t(slot_[e + 256]) << 16;
        }
    } else {
        const reg::Texa a = reg::Texa::of(texa);
        for (uint32_t i = 0; i < n; ++i) out[i] = expand16(slot_[(csa * 16 + i) & 511], a.ta0, a.ta1, a.aem);
    }
}

} // namespace gs
