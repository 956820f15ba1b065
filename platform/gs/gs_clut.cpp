#include "platform/gs/gs_clut.h"

#include "platform/gs/gs_memory.h"

#include <cstring>

namespace gs {

bool isIndexed(uint32_t psm) {
    return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

namespace {
bool is8bit(uint32_t psm) { return psm == PSMT8 || psm == PSMT8H; }
// CPSM 1 (PSMCT24) is taken as 32-bit; anything else that is not 16-bit as well.
bool is16(uint32_t cpsm) { return cpsm == PSMCT16 || cpsm == PSMCT16S; }
} // namespace

void Clut::reset() {
    std::memset(slot_, 0, sizeof slot_);
    cbp0_ = cbp1_ = 0;
}

bool Clut::onTex0(uint64_t tex0, uint64_t texclut, const uint8_t* mem) {
    uint32_t psm = (tex0 >> 20) & 0x3F;
    if (!isIndexed(psm)) return false;
    uint32_t cbp = (tex0 >> 37) & 0x3FFF, cld = (tex0 >> 61) & 7;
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
    uint32_t psm = (tex0 >> 20) & 0x3F, cbp = (tex0 >> 37) & 0x3FFF, cpsm = (tex0 >> 51) & 0xF;
    uint32_t csm = (tex0 >> 55) & 1, csa = (tex0 >> 56) & 0x1F;
    bool wide = is8bit(psm);
    uint32_t n = wide ? 256 : 16;
    uint32_t fmt = is16(cpsm) ? cpsm : PSMCT32;
    const Layout& L = *layoutOf(fmt);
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
            bw = texclut & 0x3F;
            x = ((texclut >> 6) & 0x3F) * 16 + i;
            y = (texclut >> 12) & 0x3FF;
        }
        uint32_t v = readPixel(mem, fmt, pixelAddress(L, cbp, bw, x, y));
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
    uint32_t psm = (tex0 >> 20) & 0x3F, cpsm = (tex0 >> 51) & 0xF, csa = (tex0 >> 56) & 0x1F;
    uint32_t n = is8bit(psm) ? 256 : 16;
    if (!is16(cpsm)) {
        // A CT32 palette with CSA != 0 on an 8-bit texture wraps inside the 256 entries.
        uint32_t base = (csa & 15) * 16;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t e = (base + i) & 255;
            out[i] = slot_[e] | uint32_t(slot_[e + 256]) << 16;
        }
    } else {
        uint32_t ta0 = texa & 0xFF, ta1 = (texa >> 32) & 0xFF;
        bool aem = (texa >> 15) & 1;
        for (uint32_t i = 0; i < n; ++i) out[i] = expand16(slot_[(csa * 16 + i) & 511], ta0, ta1, aem);
    }
}

} // namespace gs
