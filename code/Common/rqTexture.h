// A texture: a copy of one stored bitmap's 64-byte header whose pixel and palette fields are addresses
// inside the loaded file. fsBitmap is the only member, so a CTexture* is also an _FS_BITMAP* (geometry
// material tables hold such pointers, see CGeometry::replaceTextures).
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"
#include "hal/engine.h"

class CTexture {
  public:
    CTexture() {} // unset; assigned later by copying another _FS_BITMAP
    // bm is a stored image of imageBytes bytes: header, pixels at bm + 64 + pixdata, palette (4- and 8-bit
    // images) at the next 16-byte boundary after the pixels. An image whose pixels or palette (in whole
    // quadwords, at most 256 colours) reach past its end, or with a side outside 1 to 4096, is reported and
    // gives an empty texture (nothing drawn, texels read as nothing).
    CTexture(_FS_BITMAP* bm, u32 imageBytes);
    ~CTexture() {} // the image stays in its file

    // The texel under (u, v), u and v in [0, 1) (outside it, the nearest edge texel): the palette entry as
    // floats 0..255 for an 8-bit image, (0, 0, 0, 0) for any other depth or an index past the palette.
    _RGBA_GEO getPixelColor(f32 u, f32 v);

    _FS_BITMAP fsBitmap;
};
static_assert(sizeof(CTexture) == sizeof(_FS_BITMAP));
