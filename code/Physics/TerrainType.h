// The terrain-type map: which surface or race marker lies under a ground point. One shared instance,
// pointed at the world file's map data while a race loads.
#pragma once
#include "base/x_types.h"

class CTerrainType {
  public:
    enum TypeList {
        // Track surfaces; the surface class is the value itself.
        hardpack = 0,
        cement = 1,
        loam = 2,
        clay = 3,
        sand = 4,
        grass = 5,
        gravel = 6,
        oil = 7,
        wetstuff = 29, // wet variants follow: class = value - 30
        wetHardpack = 30,
        wetCement = 31,
        wetLoam = 32,
        wetClay = 33,
        wetSand = 34,
        wetGrass = 35,
        wetGravel = 36,
        offtrack = 58, // off-track variants follow (59..107 count as off track): class = value - 59
        offHardpack = 59,
        offCement = 60,
        offLoam = 61,
        offClay = 62,
        offSand = 63,
        offGrass = 64,
        offGravel = 65,
        offOil = 66,
        offwet = 87, // class = value - 88
        offwetHardpack = 88,
        offwetCement = 89,
        offwetLoam = 90,
        offwetClay = 91,
        offwetSand = 92,
        offwetGrass = 93,
        offwetGravel = 94,
        special = 108,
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
        holeShot = 124,
        obsolete = 125,
        autoCrash = 126,
        outOfBounds = 127,
        checkpoint0 = 128 // checkpoint n is 128 + n
    };

    CTerrainType() {}
    ~CTerrainType() { terrainTypeInstance = nullptr; }

    // The type byte under (x, z) of the map (16 x 16 map tiles of 112 x 112 half-cell cells; worlds of 9
    // and 4 tiles stretched onto it); outOfBounds off the map and while no map is set. The map's row
    // table and rows are trusted: the world loader refuses a world whose map leaves its sub-file.
    TypeList getTypeAtPoint(float x, float z);
    // What a look-up works out before the point: the world's cell size and how its tiles stretch onto
    // the map. A walk of many points (the ramp search asks a few hundred thousand while a race loads)
    // takes it once; typeIn(scale(), x, z) is getTypeAtPoint(x, z).
    struct Scale {
        f32 g = 0.0f; // cell size, > 0 when usable
        s32 tiles = 16;
        bool usable = false;
    };
    Scale scale() const;
    TypeList typeIn(const Scale& s, float x, float z) const;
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
