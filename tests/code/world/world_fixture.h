// A world built in memory: tiles of height data with a known sample at every cell, their subtile models
// and a registered world model, on a grid of 50 units (subtiles of 2800, tiles of 11200).
#pragma once
#include "Bases/MODEL/model.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class WorldFixture : public ::testing::Test {
  protected:
    static constexpr s32 kGrid = 50;
    std::vector<std::unique_ptr<_TileData>> tiles;
    CWorldModel* world = nullptr;

    // Raw height of sample (x, z), cells from the origin.
    static u16 raw(s32 x, s32 z) { return static_cast<u16>((x * 7 + z * 131) % 60000); }

    // w x d tiles, row by row; scaleY 65.535 makes scaleHeight -0.1.
    void build(s32 w, s32 d) {
        CSubtileModel::gridSize = kGrid;
        CSubtileModel::subtileSize = 56 * kGrid;
        CSubtileModel::tileSize = 224 * kGrid;
        CWorldModel::worldWidthInTiles = w;
        CWorldModel::worldDepthInTiles = d;
        world = new CWorldModel;
        CModel* model = CModel::getModelPtr();
        model->worldId = static_cast<s32>(model->objects.size());
        model->objects.push_back(world);
        for (s32 t = 0; t < w * d; ++t) {
            tiles.push_back(std::make_unique<_TileData>());
            const s32 tx = t % w, tz = t / w;
            for (s32 j = 0; j < 4; ++j)
                for (s32 k = 0; k < 4; ++k) {
                    _SubtileHeightData& s = tiles.back()->subtile[4 * j + k];
                    for (s32 r = 0; r < 56; ++r)
                        for (s32 c = 0; c < 56; ++c)
                            s.row[r].col[c] = raw(224 * tx + 56 * k + c, 224 * tz + 56 * j + r);
                    world->stmList.push_back(new CSubtileModel(k, j, tx, tz, &s, 65.535f, 0,
                                                               static_cast<s32>(world->stmList.size())));
                }
            world->tileData[t] = tiles.back().get();
        }
        world->numTiles = w * d;
    }
    void TearDown() override {
        if (world)
            for (CSubtileModel* s : world->stmList) delete s;
        delete CModel::modelPtr; // deletes the world model
        CSubtileModel::gridSize = CSubtileModel::subtileSize = CSubtileModel::tileSize = 0;
        CWorldModel::worldWidthInTiles = CWorldModel::worldDepthInTiles = 0;
    }
};
