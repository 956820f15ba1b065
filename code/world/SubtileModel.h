// One terrain subtile as a model object: 56 x 56 height samples inside the loaded world file, its
// object box (the data object of a world quad-tree node) and terrain box, its per-type placement lists
// and its terrain texture. The statics describe the grid every subtile of the world shares.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

#include <vector>

class CTexture;

// One row of a subtile: a 16-byte slot for the VIF codes the renderer sends ahead of the row, then 56
// raw heights, column 0 first.
struct _StripHeightData {
    u32 viftag[4];
    u16 col[56];
};
static_assert(sizeof(_StripHeightData) == 128);

struct _SubtileHeightData {
    _StripHeightData row[56];
};
static_assert(sizeof(_SubtileHeightData) == 7168);

// A tile's height data: subtile (row j, column k) at record 4 j + k.
struct _TileData {
    _SubtileHeightData subtile[16];
};
static_assert(sizeof(_TileData) == 114688);

class CSubtileModel : public CModelObject {
  public:
    // Sets CWorldModel::scaleHeight = -(maxHeight - minHeight) / 655.35, so raw 65535 lies 100 maxHeight
    // units above raw 0 (y points down).
    CSubtileModel(s32 subX, s32 subZ, s32 tx, s32 tz, _SubtileHeightData* heightData, f32 maxHeight,
                  f32 minHeight, s32 id);
    // Deletes its terrain bitmap and, the first subtile to go, the shared detail bitmap.
    ~CSubtileModel() override;
    CBoundingBox* getBounds() override { return &bBox; }

    // Object box: the subtile's square, y from 2500 above the highest sample to 10 below the lowest;
    // terrain box: y within 10 of the samples.
    void setBoundingBoxSubtile();
    // Smallest and largest sample, scaled by CWorldModel::scaleHeight (min gets the smaller product).
    void getMinMaxHeight(f32* min, f32* max);

    s32 subX, subZ; // column and row inside the tile, 0..3
    s32 tx, tz;     // tile column and row in the world
    f32 subXPos, subZPos, txPos, tzPos;
    _SubtileHeightData* heightData; // in the world file, not owned
    s32 id;                         // index in the world's subtile lists
    CBoundingBox bBox;
    CBoundingBox terrainBBox;
    std::vector<u32*> objectList; // per object type: its first placement in this subtile, or null
    CTexture* terrainBitmap;      // owned

    static s32 gridSize;    // world units per cell, the integer part of the header's scaleXZ
    static s32 subtileSize; // integer part of 56 scaleXZ
    static s32 tileSize;    // 4 subtileSize
    static s32 microDivisions;
    static s32 numObjects;    // object types of the world
    static s32 firstObjectId; // description id of object type 0
    static CTexture* detailBitmap;
};
