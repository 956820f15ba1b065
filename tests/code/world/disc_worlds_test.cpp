// The sample disc's 25 track worlds: each loads through the file manager, passes the loader's checks and
// places its objects without an "ERROR" line.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/registries.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include "base/x_memory.h"

namespace {

class DiscWorlds : public HalTest {};

TEST_F(DiscWorlds, EveryWorldLoadsAndPlacesItsObjects) {
    const char* names[] = {"b01", "b02", "b03", "b04", "b05", "f01", "f02", "f03", "f04",
                           "i02", "i03", "i04", "i05", "i07", "i08", "i09", "i10", "o01",
                           "o03", "o04", "o05", "o06", "o07", "o08", "o09"};
    CGameOptions options;
    options.gameOptions = 0x1;
    CRqGame::gameOptions = &options;
    CRqGame::numOfHumanRacers = 1;
    C3DView* view = nullptr;
    consoleOf([&] { view = new C3DView(0, 1); });
    C3DView* views[1] = {view};
    CRqGame::view = views;
    CFileManager fm;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        options.trackType = name[0] == 'b'   ? TRACKTYPE_BAJA
                            : name[0] == 'f' ? TRACKTYPE_FREESTYLE
                            : name[0] == 'i' ? TRACKTYPE_INDOOR
                                             : TRACKTYPE_OUTDOOR;
        void* file = nullptr;
        CWorldModel* world = nullptr;
        CWorldView* wv = nullptr;
        const std::string said = consoleOf([&] {
            file = fm.loadFile((std::string("WORLD\\") + name + ".bin").c_str());
            if (!file) return;
            CModel* model = CModel::getModelPtr();
            world = new CWorldModel;
            model->worldId = static_cast<s32>(model->objects.size());
            model->objects.push_back(world);
            wv = new CWorldView(file, model->worldId, -1);
            wv->addObjectsToWorld();
        });
        ASSERT_NE(file, nullptr) << said;
        EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
        EXPECT_NE(wv->wlb, nullptr);
        EXPECT_TRUE(world->numTiles == 4 || world->numTiles == 9 || world->numTiles == 16) << world->numTiles;
        EXPECT_EQ(world->stmList.size(), 16u * static_cast<u32>(world->numTiles));
        EXPECT_GT(CModel::modelPtr->objects.size(), 1u); // placed objects beside the world model
        if (name[0] == 'b') {
            EXPECT_GT(world->gateSize, 1); // the gates and the finish gate
            EXPECT_LE(world->gateSize, 25);
        }
        rqVector3d v[3];
        const s32 middle = CWorldModel::worldWidthInTiles * CSubtileModel::tileSize / 2;
        EXPECT_EQ(world->getLocation(v, middle, middle), 1);
        consoleOf([&] {
            delete wv;
            delete CModel::modelPtr;
        });
        emptyRegistry<CHavokCollide>();
        emptyRegistry<CObjectDescription>();
        emptyRegistry<CGeometry>();
        x_free(file);
    }
    consoleOf([&] { delete view; });
    CRqGame::view = nullptr;
    CRqGame::gameOptions = nullptr;
}

} // namespace
