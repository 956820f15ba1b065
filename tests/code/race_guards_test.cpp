// The race's set-up over what it does not control: a career name longer than the racer's record, and a
// world two tiles wide and one deep.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/HavokBike.h"
#include "Models/HavokPickupObject.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "PauseObj.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "hal/hardware/ps2sound.h"
#include "tests/code/world/world_file.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/registries.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each test frees what its race built. The fixture only supplies the options and the file manager
// and clears the statics that pointed into the test.
class RaceGuards : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr); // a race sends far too much to keep
        // The file manager is made once and kept for later tests in the same process.
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        CRqGame::fileManager = CFileManager::fileManagerPtr;
    }
    // These statics point at the fixture's options, at a world buffer the test has freed and at an
    // array on the test's stack, so none may survive into the next test.
    void TearDown() override {
        CRqGame::gameOptions = nullptr;
        CRqGame::masterFileWorld = nullptr;
        CRqGame::view = nullptr;
        HalTest::TearDown();
    }
    CGameOptions options;
};

// The record keeps 19 characters and a terminator, so the name ends at "Abcdefghijklmnopqrs".
// Reading playerName as a C string checks the terminator too, since without one the comparison
// would run on into the following bytes.
TEST_F(RaceGuards, ACareerNameLongerThanTheRacersRecordIsCutAndTerminated) {
    consoleOf([] {
        kvSoundSetMaxSamples(120);
        kvSoundInit();
    });
    void* pack = nullptr;
    consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
    ASSERT_NE(pack, nullptr);
    // Both switches are static and may still be set from an earlier test, so the race is made to
    // begin unpaused.
    CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
    char name[] = "Abcdefghijklmnopqrstuvwxyz0123456789"; // 36 characters
    options.isCareer = 1;
    options.sInfo[0].name = name;
    // One computer rider gives the race a second bike, which shows that the career name goes to
    // the player's bike alone.
    options.cpuRiders = 1;
    std::unique_ptr<CRqGame> game;
    const std::string said = consoleOf([&] { game = std::make_unique<CRqGame>(&options, pack, 0); });
    ASSERT_NE(CRqGame::bike[0], nullptr) << said;
    EXPECT_EQ(std::string(CRqGame::bike[0]->playerName), std::string(name, 19));
    EXPECT_NE(std::string(CRqGame::bike[1]->playerName), std::string(name, 19)); // a computer rider's own
    // The race was given the pack, so it is destroyed before the pack is freed.
    consoleOf([&] { game.reset(); });
    CSplineManager::cleanUp(); // kept by the race for a restart
    x_free(pack);
}

// The heightfield spans the world's width and its own depth.
TEST_F(RaceGuards, ANarrowWorldHasGroundOverItsOwnDepth) {
    std::strcpy(options.WorldFile, "narrow.bin");
    options.trackType = TRACKTYPE_OUTDOOR;
    CRqGame::gameOptions = &options;
    CRqGame::numOfHumanRacers = 1;
    CRqGame::splitScreen = 0;
    worldfile::WorldDesc s; // two tiles along x, one along z
    s.types = {{1}};
    const mkdisc::Bytes bytes = worldfile::build(s);
    // The world is copied out of the vector into memory from the game's own allocator, because it
    // is released with x_free at the end.
    u8* data = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes.size()), "", 0));
    std::memcpy(data, bytes.data(), bytes.size());
    ASSERT_EQ(CFileManager::fileManagerPtr->checkPackedFile(data, static_cast<u32>(bytes.size()), "w"), 1);
    CRqGame::masterFileWorld = data;
    C3DView* view = nullptr;
    consoleOf([&] { view = new C3DView(0, 1); });
    C3DView* views[1] = {view};
    CRqGame::view = views;
    // The race is set up by hand, with just the model, camera and world steps, instead of through
    // the constructor that builds a whole race.
    CRqGame race;
    race.nullAllIDs();
    race.model = CModel::modelPtr = CModel::newModelPtr();
    view->_cameraID = race.initCamera(0);
    const std::string said = consoleOf([&] { race.initWorld(); });
    ASSERT_NE(race.worldView->wlb, nullptr) << said;
    // Two tiles against one makes the width twice the depth, so a heightfield that used the width
    // for both sides would fail the check on z below. Its size is the world's size times 0.01.
    EXPECT_EQ(CWorldModel::worldDepth * 2, CWorldModel::worldWidth);
    ASSERT_NE(race.rqHeightfield, nullptr);
    EXPECT_FLOAT_EQ(race.rqHeightfield->m_size.x, CWorldModel::worldWidth * 0.01f);
    EXPECT_FLOAT_EQ(race.rqHeightfield->m_size.z, CWorldModel::worldDepth * 0.01f);

    // Taken down as the race's destructor does it.
    delete getRampsPtr();
    CHavokPickupObject::clearRemovedList();
    // The body leaves the physics world before it is deleted, and both come before the model,
    // through which the toolkit is reached.
    race.model->havokToolkit->removeRigidBody(race.groundBody);
    delete race.groundBody;
    delete race.model;
    // The race is a local whose destructor still runs when the test ends, so it must not find a
    // pointer to the deleted model.
    race.model = nullptr;
    CModel::modelPtr = nullptr;
    race.worldView->clearStvList();
    delete race.worldView;
    consoleOf([&] { delete view; });
    // Havok objects are reference counted, so the heightfield is released rather than deleted.
    race.rqHeightfield->removeReference();
    CSplineManager::cleanUp();
    delete getTerrainTypePtr();
    delete getIntersectionPtr();
    // The registries are global, and what this world loaded would otherwise still be there for
    // later tests.
    emptyRegistry<CGeometry>();
    emptyRegistry<CTexture>();
    emptyRegistry<CObjectDescription>();
    emptyRegistry<CHavokCollide>();
    // The world buffer goes last, after everything that was built from it.
    x_free(data);
}

} // namespace
