// Writer for stored _FS_BITMAP images: the 64-byte header (pixdata counted from byte 64, coldata likewise),
// the pixels, and for 4- and 8-bit images the palette at the next 16-byte boundary.
//
// Palettes are stored as the GS reads them: 32-bit entries r, g, b, a (alpha 0x80 opaque) uploaded as a
// PSMCT32 image and looked up with CSM1, whose 256-entry arrangement swaps entries 8-15 and 16-23 in every
// 32. Give palettes in index order; the writer stores the GS order.
#pragma once
#include "mkdisc.h"

#include <string>
#include <vector>

namespace mkdisc {

struct BitmapImage {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerPixel = 32;    // 4, 8 or 32
    std::vector<uint8_t> indices;  // 4 and 8 bits: one palette index a pixel, row by row
    std::vector<uint32_t> rgba;    // 32 bits: one colour a pixel (r in the low byte)
    std::vector<uint32_t> palette; // 4 bits: up to 16, 8 bits: up to 256 colours (r in the low byte)
    std::string id, texName;       // at most 15 characters each
};

// The palette in the order the GS's CSM1 lookup expects (the identity for 16 colours or fewer).
std::vector<uint32_t> csm1Order(const std::vector<uint32_t>& palette);

// Pixels as the GS takes them from a host-to-local transfer: 4 bits two a byte, the first in the low
// nibble; 8 bits a byte each; 32 bits little-endian words.
Bytes packPixels(const BitmapImage& img);

// The whole stored image. Stops the build (fail) on sizes that do not match the pixel count, a palette
// larger than the depth allows, or an unsupported depth.
Bytes writeFsBitmap(const BitmapImage& img);

} // namespace mkdisc
