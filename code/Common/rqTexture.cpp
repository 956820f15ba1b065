#include "Common/rqTexture.h"

#include "base/x_memmap.h"
#include "base/x_printf.h"

#include <cstring>

namespace {
u32 roundUp16(u32 a) { return a + ((16 - (a & 15)) & 15); }

// Truncated toward zero and kept inside 0 .. n - 1 (not a number gives 0).
u32 texel(f32 t, u32 n) {
    if (!(t > 0.0f)) return 0;
    return t < static_cast<f32>(n) ? static_cast<u32>(t) : n - 1;
}

// Bytes of pixels the texture upload sends: by the depth alone.
u64 uploadBytes(const _FS_BITMAP& b) {
    const u64 px = u64{b.width} * b.height;
    switch (b.bitsPerPixel) {
    case 4: return (px + 1) / 2;
    case 8: return px;
    case 16: return 2 * px;
    case 24: return 3 * px;
    case 32: return 4 * px;
    default: return 0;
    }
}

} // namespace

CTexture::CTexture(_FS_BITMAP* bm, u32 imageBytes) {
    fsBitmap = _FS_BITMAP{};
    // Everything the upload and the texel reads will touch must lie inside the image: the pixels by the
    // depth, and a palette in whole quadwords.
    const char* bad = nullptr;
    if (imageBytes < sizeof(_FS_BITMAP)) {
        bad = "shorter than its header";
    } else {
        _FS_BITMAP h;
        std::memcpy(&h, bm, sizeof h);
        const u64 pix = 64 + u64{h.pixdata};
        const bool indexed = h.bitsPerPixel == 4 || h.bitsPerPixel == 8;
        const u64 pal = (pix + uploadBytes(h) + 15) & ~u64{15};
        if (h.width == 0 || h.height == 0 || h.width > 4096 || h.height > 4096)
            bad = "size";
        else if (pix + uploadBytes(h) > imageBytes)
            bad = "pixels past its end";
        else if (indexed && (h.numColors > 256 || pal + (u64{h.numColors} + 3) / 4 * 16 > imageBytes))
            bad = "palette past its end";
    }
    if (bad) {
        x_printf("CTexture: damaged image of %u bytes (%s); not drawn\n", imageBytes, bad);
        return;
    }
    std::memcpy(&fsBitmap, bm, sizeof(_FS_BITMAP));
    fsBitmap.pixdata = ee_addr(bm) + 64 + bm->pixdata;
    const u32 pixels = fsBitmap.width * fsBitmap.height;
    if (fsBitmap.bitsPerPixel == 4)
        fsBitmap.coldata = roundUp16(fsBitmap.pixdata + pixels / 2);
    else if (fsBitmap.bitsPerPixel == 8)
        fsBitmap.coldata = roundUp16(fsBitmap.pixdata + pixels);
    else
        fsBitmap.coldata = 0;
}

_RGBA_GEO CTexture::getPixelColor(f32 u, f32 v) {
    if (fsBitmap.bitsPerPixel != 8) return _RGBA_GEO{0, 0, 0, 0};
    // Coordinates outside [0, 1) (a sample offset past a subtile's border, or u just below 1 rounding up
    // to the width) take the nearest edge texel rather than a byte outside the image.
    const u32 x = texel(static_cast<f32>(fsBitmap.width) * u, fsBitmap.width);
    const u32 y = texel(static_cast<f32>(fsBitmap.height) * v, fsBitmap.height);
    const u8 index = host_ptr_as<u8>(fsBitmap.pixdata)[y * fsBitmap.width + x];
    if (index >= fsBitmap.numColors) return _RGBA_GEO{0, 0, 0, 0}; // past the palette the image holds
    const u8* c = host_ptr_as<u8>(fsBitmap.coldata) + 4u * index;
    return _RGBA_GEO{static_cast<f32>(c[0]), static_cast<f32>(c[1]), static_cast<f32>(c[2]),
                     static_cast<f32>(c[3])};
}
