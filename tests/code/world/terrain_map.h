// A terrain-type map built in memory: a type for every half cell of the 16 x 16 map tiles, painted in
// world-unit rectangles and encoded in the map's row table and runs. Queries go through the shared
// CTerrainType instance; no world model is registered, so the map is read as a 16-tile world.
#pragma once
#include "Physics/TerrainType.h"
#include "world/SubtileModel.h"

#include <cstring>
#include <vector>

class TerrainMap {
  public:
    static constexpr int kHalfCells = 16 * 112;

    explicit TerrainMap(s32 grid, u8 fill = 0) : grid_(grid), types_(kHalfCells * kHalfCells, fill) {}

    // Types the half cells whose corner lies in [x0, x1) x [z0, z1) (world units).
    void paint(float x0, float z0, float x1, float z1, u8 type) {
        const float h = grid_ / 2.0f;
        for (int r = 0; r < kHalfCells; ++r)
            for (int c = 0; c < kHalfCells; ++c)
                if (c * h >= x0 && c * h < x1 && r * h >= z0 && r * h < z1) types_[r * kHalfCells + c] = type;
    }

    // Encodes the map and points the shared instance at it (with CSubtileModel::gridSize).
    void install() {
        table_.assign(256 * 112, 0);
        runs_.clear();
        for (int t = 0; t < 256; ++t)
            for (int r = 0; r < 112; ++r) {
                table_[t * 112 + r] = static_cast<u32>(runs_.size());
                const u8* row = &types_[((t / 16) * 112 + r) * kHalfCells + (t % 16) * 112];
                int c = 0;
                bool first = true;
                while (c < 112) {
                    int e = c;
                    while (e < 112 && row[e] == row[c]) ++e;
                    runs_.push_back(static_cast<u8>(first ? e - c - 1 : e - c));
                    runs_.push_back(row[c]);
                    first = false;
                    c = e;
                }
            }
        data_.resize(table_.size() * 4 + runs_.size());
        std::memcpy(data_.data(), table_.data(), table_.size() * 4);
        std::memcpy(data_.data() + table_.size() * 4, runs_.data(), runs_.size());
        CSubtileModel::gridSize = grid_;
        CTerrainType* map = getTerrainTypePtr();
        map->lookTable = reinterpret_cast<u32*>(data_.data());
        map->rawData = data_.data() + 0x1C000;
        map->_dropDead = 255;
    }

    ~TerrainMap() {
        delete CTerrainType::terrainTypeInstance;
        CSubtileModel::gridSize = 0;
    }

  private:
    s32 grid_;
    std::vector<u8> types_;
    std::vector<u32> table_;
    std::vector<u8> runs_;
    std::vector<u8> data_;
};
