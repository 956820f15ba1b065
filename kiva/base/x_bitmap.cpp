/*
 * Fills an image record in one call; pixels and palette are not copied, only their addresses are
 * stored, in 32 bits.
 */
#include "base/x_bitmap.h"

#include "base/x_string.h"
#include "base/x_memmap.h"

void BMP_InitInstance(_x_bitmap* bmp) { x_memset(bmp, 0, sizeof *bmp); }

void BMP_SetupBitmap(_x_bitmap* bmp, s32 format, s32 w, s32 h, s32 pw, s32 ph, s32 dataOwned, s32 dataSize,
                     void* data, s32 clutOwned, s32 clutSize, void* clut, s32 nClutColors) {
    // Also zeroes Pad, which no assignment below sets.
    BMP_InitInstance(bmp);
    bmp->Format = static_cast<u8>(format);
    bmp->NClutColors = static_cast<s16>(nClutColors);
    bmp->W = static_cast<s16>(w);
    bmp->H = static_cast<s16>(h);
    bmp->PW = static_cast<s16>(pw);
    bmp->PH = static_cast<s16>(ph);
    bmp->DataSize = dataSize;
    bmp->ClutSize = clutSize;
    bmp->Clut = ee_addr(clut);
    bmp->Data = ee_addr(data);
    // Any nonzero argument counts as owned: dataOwned 4 with clutOwned 0 gives Flags 1.
    bmp->Flags =
        static_cast<u8>((dataOwned ? BMP_FLAG_DATA_OWNED : 0) | (clutOwned ? BMP_FLAG_CLUT_OWNED : 0));
}
