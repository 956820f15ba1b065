// The sample disc's 25 track worlds: each loads through the file manager, passes the loader's checks and
// places its objects without an "ERROR" line.
#include "disc_world.h"
#include "world/SubtileModel.h"

namespace {

class DiscWorlds : public DiscWorldTest {};

TEST_F(DiscWorlds, EveryWorldLoadsAndPlacesItsObjects) {
    forEachDiscWorld(0x1, [](DiscWorld& w) {
        CWorldModel* world = w.world;
        EXPECT_EQ(w.said.find("ERROR"), std::string::npos) << w.said;
        EXPECT_NE(w.wv->wlb, nullptr);
        EXPECT_TRUE(world->numTiles == 4 || world->numTiles == 9 || world->numTiles == 16) << world->numTiles;
        EXPECT_EQ(world->stmList.size(), 16u * static_cast<u32>(world->numTiles));
        EXPECT_GT(CModel::modelPtr->objects.size(), 1u); // placed objects beside the world model
        if (w.name[0] == 'b') {
            EXPECT_GT(world->gateSize, 1); // the gates and the finish gate
            EXPECT_LE(world->gateSize, 25);
        }
        rqVector3d v[3];
        const s32 middle = CWorldModel::worldWidthInTiles * CSubtileModel::tileSize / 2;
        EXPECT_EQ(world->getLocation(v, middle, middle), 1);
    });
}

} // namespace
