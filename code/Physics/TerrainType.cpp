#include "Physics/TerrainType.h"

#include "Bases/MODEL/model.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

#include <typeinfo>

CTerrainType* CTerrainType::terrainTypeInstance = nullptr;

CTerrainType::Scale CTerrainType::scale() const {
    const s32 grid = CSubtileModel::gridSize;
    Scale s;
    if (!lookTable || !rawData || grid <= 0) return s;
    s.g = static_cast<float>(grid);
    s.usable = true;
    // Smaller worlds are stretched so that the map's 16 x 16 tiles cover them. Asked several hundred
    // times a frame: the world model's exact type is checked first, which is cheaper than the cast's walk
    // through the type's bases.
    if (CModel* model = CModel::modelPtr)
        if (model->worldId >= 0 && static_cast<size_t>(model->worldId) < model->objects.size()) {
            CModelObject* o = model->objects[model->worldId];
            if (o && typeid(*o) == typeid(CWorldModel))
                s.tiles = static_cast<CWorldModel*>(o)->numTiles;
            else if (auto* w = dynamic_cast<CWorldModel*>(o))
                s.tiles = w->numTiles;
        }
    return s;
}

CTerrainType::TypeList CTerrainType::typeIn(const Scale& s, float x, float z) const {
    if (!s.usable) return outOfBounds;
    float gx = x / s.g, gz = z / s.g;
    if (s.tiles == 9) {
        gx *= 1.3333334f;
        gz *= 1.3333334f;
    } else if (s.tiles == 4) {
        gx *= 2.0f;
        gz *= 2.0f;
    }
    // Far beyond the map (or not a number): no conversion to an integer can hold it.
    if (!(gx > -1.0e6f && gx < 1.0e6f && gz > -1.0e6f && gz < 1.0e6f)) return outOfBounds;

    const s32 t = static_cast<s32>(gx / 56.0f) + 16 * static_cast<s32>(gz / 56.0f);
    const s32 r = static_cast<s32>(2.0f * gz) % 112;
    const s32 c = static_cast<s32>(2.0f * gx) % 112;
    if (t < 0 || t > 255 || r < 0) return outOfBounds;
    u32 o = lookTable[t * 112 + r];
    s32 sum = rawData[o];
    while (sum < c) {
        o += 2;
        sum += rawData[o];
    }
    return static_cast<TypeList>(rawData[o + 1]);
}

CTerrainType::TypeList CTerrainType::getTypeAtPoint(float x, float z) { return typeIn(scale(), x, z); }

u8 CTerrainType::getCheckPoint(float x, float z) {
    const u32 t = static_cast<u32>(getTypeAtPoint(x, z));
    if (t < 128) return 255;
    if (t < 128 + _dropDead) return static_cast<u8>(t - 128);
    return 255;
}
