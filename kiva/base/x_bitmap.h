// Image records: the base runtime's _x_bitmap (menu sprites, font characters, imported images) and the
// engine's 64-byte _FS_BITMAP that describes every texture. Address fields hold 32-bit console addresses.
#pragma once
#include "base/x_types.h"

struct _x_bitmap {
    u8 Format; // pixel format code of the menu library
    u8 Flags;  // bit 0: owns its pixel data; bit 1: owns its palette
    s16 NClutColors;
    s16 W, H;
    s16 PW, PH; // padded size, as the caller computes it
    s32 DataSize;
    s32 ClutSize; // bytes
    u32 Clut;     // palette address
    u32 Data;     // pixel data address
    u8 Pad[4];
};
static_assert(sizeof(_x_bitmap) == 32);

enum { BMP_FLAG_DATA_OWNED = 1, BMP_FLAG_CLUT_OWNED = 2 };

void BMP_InitInstance(_x_bitmap* bmp);
void BMP_SetupBitmap(_x_bitmap* bmp, s32 format, s32 w, s32 h, s32 pw, s32 ph, s32 dataOwned, s32 dataSize,
                     void* data, s32 clutOwned, s32 clutSize, void* clut, s32 nClutColors);

// In a packed file the header is followed by its pixels (pixdata = their offset from byte 64) and, at the
// next 16-byte boundary, the palette; loaders turn both offsets into addresses.
struct _FS_BITMAP {
    u32 width, height;
    u32 numColors;    // palette entries (4- and 8-bit images)
    u16 bitsPerPixel; // 4, 8, or another value for an image without palette
    u16 palettized;
    char id[16];
    char texName[16];
    u32 pixdata;       // pixel data address
    u32 coldata;       // palette address: numColors entries of r, g, b, a bytes
    u32 deviceInfo[2]; // kept for the graphics layer

    // Member-wise, shallow: the copy shares pixels and palette.
    _FS_BITMAP& operator=(const _FS_BITMAP& src) = default;
};
static_assert(sizeof(_FS_BITMAP) == 64);
