/*
 * Turns a BitmapImage into the bytes of a stored image. writeFsBitmap checks the palette, has
 * packPixels check the depth and pixel count and encode the pixels, then writes header, pixels and
 * palette in that order. An 8-bit palette passes through csm1Order before it is padded to full
 * size.
 */
#include "bitmap_writer.h"

#include <cstring>

namespace mkdisc {

std::vector<uint32_t> csm1Order(const std::vector<uint32_t>& palette) {
    if (palette.size() <= 16) return palette;
    std::vector<uint32_t> out(256, 0);
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        // The swap moves an entry 8 slots up or down inside its group of 32: entry 8 goes to slot
        // 16, entry 16 to slot 8, entry 40 to slot 48. Slots that receive no colour stay 0.
        size_t slot = i;
        const size_t inGroup = i & 31;
        if (inGroup >= 8 && inGroup < 16)
            slot += 8;
        else if (inGroup >= 16 && inGroup < 24)
            slot -= 8;
        out[slot] = palette[i];
    }
    return out;
}

Bytes packPixels(const BitmapImage& img) {
    const size_t n = size_t(img.width) * img.height;
    Bytes out;
    if (img.bitsPerPixel == 4) {
        if (img.indices.size() != n)
            fail("bitmap %s: %zu indices for %zu pixels", img.id.c_str(), img.indices.size(), n);
        // Rounding up keeps the last pixel of an odd count: 5 pixels take 3 bytes. The bytes must
        // start at zero because each pixel is ORed in; indices 3 and 10 give 0xA3.
        out.assign((n + 1) / 2, 0);
        for (size_t i = 0; i < n; ++i)
            out[i / 2] |= static_cast<uint8_t>((img.indices[i] & 0xF) << (i & 1 ? 4 : 0));
    } else if (img.bitsPerPixel == 8) {
        if (img.indices.size() != n)
            fail("bitmap %s: %zu indices for %zu pixels", img.id.c_str(), img.indices.size(), n);
        out = img.indices;
    } else if (img.bitsPerPixel == 32) {
        if (img.rgba.size() != n)
            fail("bitmap %s: %zu colours for %zu pixels", img.id.c_str(), img.rgba.size(), n);
        out.resize(n * 4);
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(img.rgba[i] >> (8 * b));
    } else {
        fail("bitmap %s: %u bits per pixel are not written", img.id.c_str(), img.bitsPerPixel);
    }
    return out;
}

Bytes writeFsBitmap(const BitmapImage& img) {
    const bool palettized = img.bitsPerPixel == 4 || img.bitsPerPixel == 8;
    const size_t maxColours = img.bitsPerPixel == 4 ? 16 : 256;
    if (palettized && (img.palette.empty() || img.palette.size() > maxColours))
        fail("bitmap %s: %zu palette entries for %u bits", img.id.c_str(), img.palette.size(),
             img.bitsPerPixel);
    const Bytes pixels = packPixels(img);
    std::vector<uint32_t> pal;
    if (palettized) {
        pal = img.bitsPerPixel == 8 ? csm1Order(img.palette) : img.palette;
        pal.resize(img.bitsPerPixel == 8 ? 256 : 16, 0);
    }

    Writer w;
    w.u32(img.width);
    w.u32(img.height);
    w.u32(static_cast<uint32_t>(pal.size()));
    w.u16(img.bitsPerPixel);
    w.u16(palettized ? 1 : 0);
    char name[16];
    std::memset(name, 0, sizeof name);
    // At most 15 characters go into the zeroed buffer, so the 16th byte stays a terminator and a
    // longer name is cut.
    std::strncpy(name, img.id.c_str(), 15);
    w.raw(name, 16);
    std::memset(name, 0, sizeof name);
    std::strncpy(name, img.texName.c_str(), 15);
    w.raw(name, 16);
    // Must match where the align below puts the palette. The header's 64 bytes are a multiple of
    // 16, so rounding the pixel size is enough: 100 bytes give 112.
    const size_t colOffset = (pixels.size() + 15) / 16 * 16;
    w.u32(0);                                                 // pixdata: right after the header
    w.u32(palettized ? static_cast<uint32_t>(colOffset) : 0); // coldata: next 16-byte boundary
    w.u32(0);
    w.u32(0); // deviceInfo: computed by the texture manager
    w.raw(pixels.data(), pixels.size());
    if (palettized) {
        w.align(16);
        for (uint32_t c : pal) w.u32(c);
    }
    w.align(16);
    return w.bytes;
}

} // namespace mkdisc
