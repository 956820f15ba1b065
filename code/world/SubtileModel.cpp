/*
 * Places a terrain subtile in the world and derives its two boxes from its grid indices and raw
 * heights. The constructor stores the shared height scale and then builds the boxes, which depend
 * on that scale and on gridSize, so the grid statics must be set before a subtile is made. The
 * height samples are read in place.
 */
#include "world/SubtileModel.h"

#include "Common/rqTexture.h"
#include "world/WorldModel.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

s32 CSubtileModel::gridSize = 0;
s32 CSubtileModel::subtileSize = 0;
s32 CSubtileModel::tileSize = 0;
s32 CSubtileModel::microDivisions = 8;
s32 CSubtileModel::numObjects = 0;
s32 CSubtileModel::firstObjectId = 0;
CTexture* CSubtileModel::detailBitmap = nullptr;

CSubtileModel::CSubtileModel(s32 subX_, s32 subZ_, s32 tx_, s32 tz_, _SubtileHeightData* heightData_,
                             f32 maxHeight, f32 minHeight, s32 id_)
    : subX(subX_), subZ(subZ_), tx(tx_), tz(tz_), heightData(heightData_), id(id_), terrainBitmap(nullptr) {
    // Must precede setBoundingBoxSubtile, since getMinMaxHeight multiplies by it. A height range
    // of 655.35 gives -1 per raw step.
    CWorldModel::scaleHeight = -(maxHeight - minHeight) / 655.35f;
    setBoundingBoxSubtile();
    subXPos = static_cast<f32>(subX * subtileSize);
    subZPos = static_cast<f32>(subZ * subtileSize);
    txPos = static_cast<f32>(tx * tileSize);
    tzPos = static_cast<f32>(tz * tileSize);
}

CSubtileModel::~CSubtileModel() {
    delete terrainBitmap;
    terrainBitmap = nullptr;
    // The bitmap is shared, and clearing the pointer keeps the next destructor from deleting it
    // again.
    if (detailBitmap) {
        delete detailBitmap;
        detailBitmap = nullptr;
    }
}

void CSubtileModel::setBoundingBoxSubtile() {
    const f32 edge = static_cast<f32>(56 * gridSize);
    // A tile is 224 cells, four subtiles of 56. With gridSize 100, subtile 2 of tile 1 starts at
    // 22400 + 11200 = 33600.
    const f32 minX = static_cast<f32>(tx * 224 * gridSize) + static_cast<f32>(subX) * edge;
    const f32 minZ = static_cast<f32>(tz * 224 * gridSize) + static_cast<f32>(subZ) * edge;
    f32 minY, maxY;
    getMinMaxHeight(&minY, &maxY);
    terrainBBox.setBoundingBox(minX, minY - 10, minZ, minX + edge, maxY + 10, minZ + edge);
    bBox.setBoundingBox(minX, minY - 2500, minZ, minX + edge, maxY + 10, minZ + edge);
}

void CSubtileModel::getMinMaxHeight(f32* min, f32* max) {
    u16 lo = 0xFFFF, hi = 0;
    if (heightData) {
#ifdef __SSE2__
        // Eight samples at a time over all rows, one reduction at the end. SSE2 compares 16 bits only
        // signed: the samples are taken less 0x8000 (top bit flipped), which keeps their order.
        const __m128i flip = _mm_set1_epi16(-0x8000);
        // Each running value starts at the opposite end of the signed range, so the first samples
        // replace both.
        __m128i least = _mm_set1_epi16(0x7FFF), most = flip;
        for (const _StripHeightData& r : heightData->row)
#pragma GCC unroll 7
            for (int g = 0; g < 7; ++g) {
                const __m128i v =
                    _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.col) + g), flip);
                least = _mm_min_epi16(least, v);
                most = _mm_max_epi16(most, v);
            }
        // Folds eight lanes into one by comparing halves, then 32-bit neighbours, then 16-bit
        // neighbours; lane 0 ends up with the result.
        least = _mm_min_epi16(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
        most = _mm_max_epi16(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
        least = _mm_min_epi16(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
        most = _mm_max_epi16(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
        least = _mm_min_epi16(least, _mm_srli_epi32(least, 16));
        most = _mm_max_epi16(most, _mm_srli_epi32(most, 16));
        // Flipping the top bit back restores the unsigned sample, and the cast drops the upper 16
        // bits.
        lo = static_cast<u16>(_mm_cvtsi128_si32(least) ^ 0x8000);
        hi = static_cast<u16>(_mm_cvtsi128_si32(most) ^ 0x8000);
#else
        for (const _StripHeightData& r : heightData->row)
            for (u16 v : r.col) {
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
#endif
    } else {
        lo = hi = 0;
    }
    const f32 a = static_cast<f32>(lo) * CWorldModel::scaleHeight;
    // A negative scale reverses the order: raw 100 and 300 at -1 give -100 and -300, so the larger
    // sample supplies min.
    const f32 b = static_cast<f32>(hi) * CWorldModel::scaleHeight;
    *min = a < b ? a : b;
    *max = a < b ? b : a;
}
