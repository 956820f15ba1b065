// The GS palette buffer: 512 16-bit slots, loaded from local memory when TEX0/TEX2 ask for it (CLD), and
// expanded into an RGBA8 palette for the texture unit.
#pragma once
#include "platform/gs/gs_memory.h"

#include <cstdint>

namespace gs {

struct Layout;

class Clut {
  public:
    void reset();

    // The load decision of a TEX0/TEX2 write (the register value after the write). Returns true when the
    // buffer was loaded from memory.
    bool onTex0(uint64_t tex0, uint64_t texclut, const uint8_t* mem);

    // Palette of an indexed texture of format tex0.PSM as RGBA8 (R in the low byte), TEXA applied to
    // 16-bit entries: 256 entries for 8-bit formats, 16 for 4-bit ones.
    void expand(uint64_t tex0, uint64_t texa, uint32_t* out) const;

    const uint16_t* slots() const { return slot_; }
    // Changes whenever the buffer may have: every load that changed a slot, and reset.
    uint64_t version() const { return version_; }

  private:
    void load(uint64_t tex0, uint64_t texclut, const uint8_t* mem);
    void loadSlots(uint64_t tex0, uint64_t texclut, const uint8_t* mem);
    void loadSlots8x32(const Layout& L, uint32_t cbp, const uint8_t* mem);
    uint16_t slot_[512] = {};
    uint32_t cbp0_ = 0, cbp1_ = 0;
    uint64_t version_ = 0;
};

// 16-bit colour to RGBA8 with the TEXA alpha rules (bit 15 set: TA1; clear: TA0, or 0 for black with AEM).
inline uint32_t expand16(uint32_t h, uint32_t ta0, uint32_t ta1, bool aem) {
    uint32_t rgb = ((h & 0x1F) << 3) | ((h & 0x3E0) << 6) | ((h & 0x7C00) << 9);
    uint32_t a = (h & 0x8000) ? ta1 : (aem && !(h & 0x7FFF)) ? 0 : ta0;
    return rgb | (a << 24);
}

// Inline: the draw state and the texture cache ask at every build and lookup.
inline bool isIndexed(uint32_t psm) {
    return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

} // namespace gs
