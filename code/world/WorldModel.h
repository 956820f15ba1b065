// The whole track as one model object: the tile map and height data (in place in the loaded world
// file), the subtile models (owned through the quad tree), the race gates and the collision objects
// streamed in near each human player's bike. It answers the terrain questions of the race: the
// triangle under a point, a row of heights for the physics heightfield, heights and triangles over an
// area, and the ground colour under a point.
//
// Height grid: sample (x, z), in whole cells from the origin, is row z mod 56, column x mod 56 of
// subtile (x mod 224 / 56, z mod 224 / 56) of tile (x / 224, z / 224); its world position is
// (x gridSize, raw scaleHeight, z gridSize). Tile (tx, tz) is entry tx + tz worldWidthInTiles of the
// tile list.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "Common/rqmath.h"
#include "base/x_types.h"
#include "hal/engine.h"
#include "world/WorldQuadTree.h"

#include <vector>

class CSubtileModel;
class CHavokStaticRigidObject;
struct _SubtileHeightData;
struct _TileData;

enum WorldType {
    WORLD_TYPE_NORMAL = 0,
    WORLD_TYPE_NIGHT = 1,
    WORLD_TYPE_WINTER = 2,
    WORLD_TYPE_SUNSET = 3,
    WORLD_TYPE_DESERT = 4,
    WORLD_TYPE_DARK_INDOOR = 5,
    WORLD_TYPE_INDOOR = 6,
    WORLD_TYPE_FOREST = 7
};

class CWorldModel : public CModelObject {
  public:
    CWorldModel();
    // Deletes the quad tree with the subtile models, every streamed object (clearing its placement's
    // mark, so a restart over the kept file streams again), and empties the cache.
    ~CWorldModel() override;
    // Streams collision objects for each human player's bike (the model's last sub-step).
    void update(float) override;

    // 1 and the corners of the terrain triangle under (xpos, zpos) in v[0..2]; 0 without terrain there.
    s32 getLocation(rqVector3d* v, s32 xpos, s32 zpos);
    // The 896 scaled heights of sample row `row` across four tile columns, west to east; 0 where the
    // world has no tile.
    void getRowHeights(s32 row, f32* ptr);
    // 1 and w x d scaled heights (w, d at most 56) from sample (x, z), row by row; 0 when any part of the
    // block has no data.
    s32 getAreaHeights(s32 x, s32 z, s32 w, s32 d, f32* ptr);
    // A block inside one subtile; after each row ptr skips skipW more values. 1, or 0 without data.
    s32 getAreaHeightsWithinSubtile(s32 x, s32 z, s32 w, s32 d, s32 skipW, f32* ptr);
    // Two triangles (six vertices) per cell over the area (world units); returns the cells, width and
    // depth receive the cells across and down (both 0 when the heights cannot be read).
    s32 getAreaTris(f32 x, f32 z, f32 w, f32 d, rqVector3d* ptr, s32& width, s32& depth);
    // The terrain colour near pos: of eight texels 60 world units around it, the one whose hue is
    // closest to 50; alpha 0. (0, 0, 0, 0) without terrain.
    _RGBA_GEO getLocationPixelColor(rqVector3d pos);

    u16* worldMap; // the header's tile list
    _TileData* tileData[16];
    s32 numTiles;
    s32 lastSubtileX, lastSubtileZ; // cache key: subtile of the last point located, -1 for none
    s32 lastXSubtile, lastZSubtile; // its column and row within its tile
    s32 lastXTile, lastZTile;       // its tile
    std::vector<CSubtileModel*> stmList;
    CBoundingModelObject gateObjects[25]; // the gates in course order, then the finish gate
    s32 gateSize;
    CWorldTree* quadTree;
    CHavokStaticRigidObject* collisionObjects[8][20]; // per racer; null = free
    s32 collisionsOn[8];
    s32 aiCollisions;

    static s32 worldWidth, worldDepth; // world units, set by the race
    static s32 worldWidthInTiles, worldDepthInTiles;
    static f32 scaleHeight; // world y per raw height unit (negative: y points down)
    static s32 worldType;
    static _RGBA_GEO worldRGBA;
    static s32 bonus1Count; // pickup blocks placed
    static u32 terrainLod1Depth, terrainLod2Depth, terrainFarClipDepth;
    static u32 terrainLod1DepthSquared, terrainLod2DepthSquared, terrainFarClipDepthSquared;
    static _SubtileHeightData* lastSubtileHeightDataPtr;
    static CSubtileModel* lastSubtileModel;

  private:
    // Locates the subtile of (xpos, zpos) through the cache; false without data there.
    bool locate(s32 xpos, s32 zpos);
    // Height data of the subtile at whole-subtile position (sx, sz); null outside the tile rectangle.
    _SubtileHeightData* heightsAt(s32 sx, s32 sz);
    // The placement mark of each streamed object (bit r: racer r has an object for that placement).
    u32* collisionMarks[8][20];
};
