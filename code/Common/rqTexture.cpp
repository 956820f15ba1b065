#include "Common/rqTexture.h"

#include "base/x_memmap.h"

#include <cstring>

namespace {
u32 roundUp16(u32 a) { return a + ((16 - (a & 15)) & 15); }

// Truncated toward zero and kept inside 0 .. n - 1 (not a number gives 0).
u32 texel(f32 t, u32 n) {
    if (!(t > 0.0f)) return 0;
    return t < static_cast<f32>(n) ? static_cast<u32>(t) : n - 1;
}
} // namespace

CTexture::CTexture(_FS_BITMAP* bm) {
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
    const u8* c = host_ptr_as<u8>(fsBitmap.coldata) + 4u * index;
    return _RGBA_GEO{static_cast<f32>(c[0]), static_cast<f32>(c[1]), static_cast<f32>(c[2]),
                     static_cast<f32>(c[3])};
}
