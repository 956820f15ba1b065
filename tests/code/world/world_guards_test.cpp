// World files the loader takes although a field lies outside what the game knows: the world's type
// outside 0..7 colours the scenery as a normal world.
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "tests/code/world/world_file.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/loaded_world.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Scenery colour by world type (the type's byte in the header): normal, night, then two tinted kinds,
// 4..7 normal; anything larger is taken as normal.
TEST_F(HalTest, WorldTypeBeyondTheColourTableColoursAsNormal) {
    CGameOptions options;
    CRqGame::gameOptions = &options;
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    const struct {
        u8 type;
        float r, g, b;
    } cases[] = {{0, 83, 83, 83}, {1, 41.5f, 41.5f, 41.5f}, {2, 63, 63, 93},
                 {3, 93, 63, 63}, {7, 83, 83, 83},          {8, 83, 83, 83},
                 {9, 83, 83, 83}, {200, 83, 83, 83},        {255, 83, 83, 83}};
    for (const auto& c : cases) {
        worldfile::WorldDesc s;
        s.tiles = {{0, 0}};
        s.types = {{1}};
        s.worldType = c.type;
        const mkdisc::Bytes bytes = worldfile::build(s);
        u8* file = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes.size()), "", 0));
        std::memcpy(file, bytes.data(), bytes.size());
        CWorldModel::worldRGBA = _RGBA_GEO{-1, -1, -1, -1};
        LoadedWorld w;
        consoleOf([&] { w = loadWorld(file, false); });
        ASSERT_NE(w.view->wlb, nullptr) << "type " << int(c.type);
        EXPECT_EQ(CWorldModel::worldRGBA.r, c.r) << "type " << int(c.type);
        EXPECT_EQ(CWorldModel::worldRGBA.g, c.g) << "type " << int(c.type);
        EXPECT_EQ(CWorldModel::worldRGBA.b, c.b) << "type " << int(c.type);
        EXPECT_EQ(CWorldModel::worldRGBA.a, 128) << "type " << int(c.type);
        consoleOf([&] { releaseWorld(w.view); });
        x_free(file);
    }
    CRqGame::gameOptions = nullptr;
}

} // namespace
