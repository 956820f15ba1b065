// The terrain-type map: which surface or race marker lies under a ground point. One shared instance,
// pointed at the world file's map data while a race loads.
#pragma once
#include "base/x_types.h"

class CTerrainType {
  public:
    enum TypeList {
        offtrack = 58, // plain surfaces lie below
        crash_end = 109,
        crash_begin = 110,
        jump_skill4 = 111,
        jump_skill3 = 112,
        jump_skill2 = 113,
        preload4 = 114,
        preload3 = 115,
        preload2 = 116,
        landing4 = 117,
        landing3 = 118,
        landing2 = 119,
        landingStrip = 120,
        nitroOK = 121,
        aiPreLoad = 122,
        jumpLand = 123,
        obsolete = 125,
        outOfBounds = 127,
        checkpoint0 = 128
    };

    CTerrainType() {}
    ~CTerrainType() { terrainTypeInstance = nullptr; }

    // The type byte under (x, z); outOfBounds off the map (and while no map is set).
    TypeList getTypeAtPoint(float x, float z);
    // The checkpoint number under (x, z), 255 for none.
    u8 getCheckPoint(float x, float z);

    u32* lookTable = nullptr;
    u8* rawData = nullptr;
    u32 _dropDead = 255; // type bytes 128 .. 128 + _dropDead - 1 are checkpoints

    static CTerrainType* terrainTypeInstance;
};

// The shared map, made empty on first use.
inline CTerrainType* getTerrainTypePtr() {
    if (!CTerrainType::terrainTypeInstance) CTerrainType::terrainTypeInstance = new CTerrainType;
    return CTerrainType::terrainTypeInstance;
}
