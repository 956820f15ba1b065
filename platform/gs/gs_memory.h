// GS local memory: 4 MiB with the hardware's page / block / column arrangement for every pixel format.
//
// Addresses are in the format's unit: bytes for 32-, 24-, 16- and 8-bit formats, nibbles for the 4-bit
// formats PSMT4 (its byte is address >> 1, even nibble = low). The formats whose pixels live inside a
// 32-bit word (PSMCT24, PSMT8H, PSMT4HL, PSMT4HH, PSMZ24) give the byte address of that word.
//
// Every arrangement is separable: the address of (x, y) is
//     base(bp) + rowOffset(bw, y) + column[x ^ xorMask(y)]
// (the 8- and 4-bit formats swap 4-pixel groups on alternate row pairs), so the rasterizer can keep one
// row offset per span and one table lookup per pixel.
#pragma once
#include <cstdint>

namespace gs {

enum Psm : uint32_t {
    PSMCT32 = 0x00,
    PSMCT24 = 0x01,
    PSMCT16 = 0x02,
    PSMCT16S = 0x0A,
    PSMT8 = 0x13,
    PSMT4 = 0x14,
    PSMT8H = 0x1B,
    PSMT4HL = 0x24,
    PSMT4HH = 0x2C,
    PSMZ32 = 0x30,
    PSMZ24 = 0x31,
    PSMZ16 = 0x32,
    PSMZ16S = 0x3A,
};

constexpr uint32_t kMemBytes = 4u << 20;

struct Layout {
    uint8_t pwShift, phShift; // page size in pixels, log2 (64x32, 64x64, 128x64, 128x128)
    uint8_t bitsPerPixel;     // storage bits of one pixel (32 for the formats inside a word)
    bool nibbles;             // addresses count nibbles (PSMT4)
    bool xorRows;             // 8/4-bit: 4-pixel groups swap on alternate row pairs
    uint32_t pageUnits;       // one page in address units (8192 bytes or 16384 nibbles)
    uint32_t mask;            // address wrap (4 MiB in units) minus one
    const uint32_t* column;   // [2048]: page column offset plus in-page offset of x in row 0
    const uint32_t* row;      // [page height]: in-page offset of row y (at x = xorMask(y))
    bool pairs; // pixels 2k and 2k + 1 of a row are neighbouring 32-bit words (the 32-bit formats)
};

// In every format the eight pixels of a row from a multiple of 8 lie in one block, at these byte offsets
// from the first (twice as many nibbles for PSMT4); the 32-bit formats' are pairs of neighbouring words.
// Rows with xorMask 4 swap the two groups of four, so there the first pixel sits at the fifth one's place.
constexpr int32_t kGroupOffsets[8] = {0, 4, 16, 20, 32, 36, 48, 52};

// The layout of a PSM code; nullptr for codes that are no format.
const Layout* layoutOf(uint32_t psm);

inline uint32_t xorMask(const Layout& L, uint32_t y) {
    return L.xorRows ? (((y >> 1) ^ (y >> 2)) & 1) << 2 : 0;
}

// Pages per buffer row. 8/4-bit pages are 128 pixels wide; an odd width there is undefined on the
// hardware: we round down but keep at least one page so that rows never fold onto each other.
inline uint32_t pagesPerRow(const Layout& L, uint32_t bw) {
    if (L.pwShift == 7) return bw > 1 ? bw >> 1 : 1;
    return bw ? bw : 1;
}

// Row starts of one buffer at block bp (256-byte units) with width bw (64-pixel units): at(y) is the start
// of pixel row y, before the column offset is added and the sum wrapped with L.mask. Callers that walk
// many rows keep one, so the layout's values are read once.
struct RowAddresses {
    uint32_t base, stride, rowMask;
    int shift;
    const uint32_t* rows;
    RowAddresses(const Layout& L, uint32_t bp, uint32_t bw)
        : base(L.nibbles ? bp << 9 : bp << 8), stride(pagesPerRow(L, bw) * L.pageUnits),
          rowMask((1u << L.phShift) - 1), shift(L.phShift), rows(L.row) {}
    uint32_t at(uint32_t y) const {
        y &= 2047;
        return base + (y >> shift) * stride + rows[y & rowMask];
    }
};

inline uint32_t rowAddress(const Layout& L, uint32_t bp, uint32_t bw, uint32_t y) {
    return RowAddresses(L, bp, bw).at(y);
}

// Pixel x of row y whose start rowAddress gave (kept by callers that walk along a row).
inline uint32_t pixelAddressInRow(const Layout& L, uint32_t rowStart, uint32_t x, uint32_t y) {
    return (rowStart + L.column[((x & 2047) ^ xorMask(L, y)) & 2047]) & L.mask;
}

inline uint32_t pixelAddress(const Layout& L, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    return pixelAddressInRow(L, rowAddress(L, bp, bw, y), x, y);
}

// Bits of one pixel in a transfer's stream (24 for PSMCT24, 8 for PSMT8H, 4 for PSMT4HL...).
uint32_t transferBits(uint32_t psm);

// Raw pixel values in the format's storage (CT32 word, CT24 low 24 bits, 16-bit halfword, 8-bit index,
// 4-bit index, PSMT8H top byte...). Writes keep the bits the format does not own.
uint32_t readPixel(const uint8_t* mem, uint32_t psm, uint32_t addr);
void writePixel(uint8_t* mem, uint32_t psm, uint32_t addr, uint32_t value);

// Page range [first, last] (page numbers modulo 512) touched by rows y0..y1 of a buffer. Inline: every
// drawn band, transfer and texture decode asks.
inline void pageSpan(const Layout& L, uint32_t bp, uint32_t bw, uint32_t y0, uint32_t y1, uint32_t& first,
                     uint32_t& count) {
    const uint32_t ppr = pagesPerRow(L, bw);
    first = (bp >> 5) + (y0 >> L.phShift) * ppr;
    count = ((y1 >> L.phShift) - (y0 >> L.phShift) + 1) * ppr + ((bp & 31) ? 1 : 0);
}

} // namespace gs
