// World loading, object placement and collision streaming over world files the tests build; the checks
// that refuse a damaged world whole; a mutation run over world files.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Views/WorldViewObject.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/HavokDynamicRigidObject.h"
#include "Models/HavokPickupObject.h"
#include "Models/HavokStaticRigidObject.h"
#include "RqGame.h"
#include "tests/code/world/world_file.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/loaded_world.h"
#include "tests/support/mutation.h"
#include "tests/support/registries.h"
#include "world/SplineManager.h"
#include "world/SubtileModel.h"
#include "world/SubtileView.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include "base/x_memory.h"
#include <typeinfo>

namespace {

using worldfile::Placement;
using worldfile::Type;
using worldfile::WorldDesc;

// Holds what a race sets up around a world: options, one player view, the file buffer and the
// world's model and view. A test calls load once for each world and must call unload before the
// next load, because load overwrites these pointers without freeing what they held. TearDown
// unloads the last world.
class Loader : public HalTest {
  protected:
    CGameOptions options;
    C3DView* view = nullptr;
    C3DView* views[1] = {};
    CWorldModel* world = nullptr;
    CWorldView* wv = nullptr;
    // Owned here and released last by unload. The subtile object lists point straight at placement
    // records in this buffer, and streaming writes its marks there, so it has to outlive the world
    // model.
    u8* file = nullptr;
    // Console output of the latest load. Tests search it for error lines, counts and the reason
    // for a refusal.
    std::string printed;

    void SetUp() override {
        HalTest::SetUp();
        options.gameOptions = 0x1; // collision hulls
        options.trackType = TRACKTYPE_OUTDOOR;
        CRqGame::gameOptions = &options;
        CRqGame::numOfHumanRacers = 1;
        consoleOf([&] { view = new C3DView(0, 1); });
        views[0] = view;
        // The global takes the address of a member array, so TearDown has to null it before the
        // fixture goes away.
        CRqGame::view = views;
    }
    void TearDown() override {
        // The world goes first, while the 3D view and the options it was loaded with still exist.
        unload();
        consoleOf([&] { delete view; });
        CRqGame::view = nullptr;
        CRqGame::gameOptions = nullptr;
        CRqGame::bike[0] = nullptr;
        HalTest::TearDown();
    }
    // Takes the world apart in dependency order: world view, then the model with its objects, then
    // the shared registries, then the file. The world model clears its streaming marks inside the
    // file as it ends, so freeing the buffer earlier would make it write to freed memory.
    void unload() {
        consoleOf([&] {
            delete wv;
            wv = nullptr;
            delete CModel::modelPtr; // the world model, its subtiles and the placed objects
            world = nullptr;
        });
        // These registries are global and outlive the model. Leftovers would carry into the next
        // load and spoil tests that count entries, such as the check for zero hulls after a second
        // load.
        emptyRegistry<CHavokCollide>();
        emptyRegistry<CObjectDescription>();
        emptyRegistry<CGeometry>();
        x_free(file);
        file = nullptr;
    }
    // Loads the file as the race does: whole, checked, the world model registered, then the world view.
    bool load(const mkdisc::Bytes& bytes, bool place = true) {
        // Each load gets its own writable copy, because streaming sets marks in the records. The
        // test's byte vector stays unchanged and can be loaded again.
        file = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes.size()), "", 0));
        std::memcpy(file, bytes.data(), bytes.size());
        printed = consoleOf([&] {
            if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
            // Even the deliberately damaged worlds are expected to pass this outer check, so that
            // a refusal comes from the world loader's own checks.
            EXPECT_EQ(
                CFileManager::fileManagerPtr->checkPackedFile(file, static_cast<u32>(bytes.size()), "w"), 1);
            CModel* model = CModel::getModelPtr();
            world = new CWorldModel;
            // The id is the index the world is about to take, so it must be read before the push.
            // The world view is then given this id to find its model.
            model->worldId = static_cast<s32>(model->objects.size());
            model->objects.push_back(world);
            wv = new CWorldView(file, model->worldId, -1);
            if (place) wv->addObjectsToWorld();
        });
        // A null wlb is how the world view reports a refused file. The view and an empty model
        // still exist then, and tests inspect both.
        return wv->wlb != nullptr;
    }
    template <class T> std::vector<T*> objectsOf() {
        std::vector<T*> r;
        // The cast also accepts derived classes, so asking for static objects returns pickups and
        // target areas as well. Null slots fail the cast and are skipped.
        for (CModelObject* o : CModel::modelPtr->objects)
            if (auto* t = dynamic_cast<T*>(o)) r.push_back(t);
        return r;
    }
};

TEST_F(Loader, TwoByOneWorld) {
    WorldDesc s;
    s.types = {{1}};
    ASSERT_TRUE(load(worldfile::build(s)));
    EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
    EXPECT_EQ(world->numTiles, 2);
    EXPECT_EQ(CWorldModel::worldWidthInTiles, 2);
    EXPECT_EQ(CWorldModel::worldDepthInTiles, 1);
    EXPECT_EQ(CSubtileModel::gridSize, 50);
    // A subtile is 56 cells of 50 units, 2800, and a tile is four subtiles wide, 11200.
    EXPECT_EQ(CSubtileModel::subtileSize, 2800);
    EXPECT_EQ(CSubtileModel::tileSize, 11200);
    // Two tiles of 4 x 4 subtiles each make 32.
    ASSERT_EQ(world->stmList.size(), 32u);
    ASSERT_EQ(wv->stvList.size(), 32u);
    for (u32 n = 0; n < 32; ++n) {
        EXPECT_EQ(world->stmList[n]->id, static_cast<s32>(n));
        EXPECT_NE(world->stmList[n]->terrainBitmap, nullptr);
        EXPECT_EQ(world->stmList[n]->objectList.size(), 1u);
    }
    // Index 17 is 16 + 1: the second subtile of the second tile.
    EXPECT_EQ(world->stmList[17]->tx, 1);
    EXPECT_EQ(world->stmList[17]->subX, 1);
    EXPECT_NE(world->quadTree, nullptr);
    CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(CSubtileModel::firstObjectId);
    ASSERT_NE(d, nullptr);
    // There is a slot for each of the three levels even when one is absent. The middle one is -1
    // here, which leaves two distinct geometries.
    EXPECT_EQ(d->geometryIdList.size(), 3u);
    EXPECT_EQ(d->geometryIdList[1], -1);
    EXPECT_EQ(d->numUniqueGeometry, 2);
    // Heights from the file: column 0 of every row of tile t holds t + 1.
    rqVector3d v[3];
    // Tile 0 ends at x 11200, so x 11201 falls in column 0 of tile 1, where the stored height is 1
    // + 1 = 2.
    ASSERT_EQ(world->getLocation(v, 11200 + 1, 1), 1);
    EXPECT_FLOAT_EQ(v[0].y, 2 * CWorldModel::scaleHeight);
    // Ten out-of-bounds tiles around the 2 x 1 rectangle, the first at (-1, -1).
    const auto tiles = objectsOf<CBoundingModelObject>();
    // The border around 2 x 1 tiles is (2 + 2) x (1 + 2) - 2 = 10 tiles. Positions are tile
    // centres: tile -1 gives -11200 + 5600 = -5600, and the last entry is the tile just right of
    // the row, at x 28000.
    ASSERT_EQ(tiles.size(), 10u);
    EXPECT_EQ(tiles[0]->position.x, -5600.0f);
    EXPECT_EQ(tiles[0]->position.z, -5600.0f);
    EXPECT_EQ(tiles[9]->position.x, 2 * 11200.0f + 5600.0f);
    EXPECT_EQ(tiles[9]->position.z, 5600.0f);
    EXPECT_EQ(view->_objects.size(), 10u);
}

TEST_F(Loader, NineTileWorldMirrorsItsLinesAboutZ671) {
    WorldDesc s;
    // The default description already lists tiles, so they are cleared before the 3 x 3 set is
    // added row by row, the order the loader insists on.
    s.tiles.clear();
    for (u16 z = 0; z < 3; ++z)
        for (u16 x = 0; x < 3; ++x) s.tiles.push_back({x, z});
    s.wayZ = 671;
    CRqGame::restartGame = 0;
    ASSERT_TRUE(load(worldfile::build(s)));
    EXPECT_EQ(world->numTiles, 9);
    EXPECT_EQ(world->stmList.size(), 144u);
    rqVector3d p, t;
    // Just after the first way point (stored x 100, z 671): world x 100 x 50, z 50 (671 - 671).
    ASSERT_EQ(CSplineManager::getSplineManager()->getPoint(10, WayPoint, p, t), 1);
    EXPECT_NEAR(p.x, 5000.0f, 20.0f); // 10 units along
    EXPECT_NEAR(p.z, 0.0f, 20.0f);
    CSplineManager::cleanUp();
}

TEST_F(Loader, GeometryLevelsAndHulls) {
    WorldDesc s;
    s.types = {{27}, {27}, {27}};
    s.types[1].threeSharedLods = true;
    s.types[1].hullHalf = 10;
    s.types[2].hullHalf = 10;
    options.gameOptions = 0x1;
    ASSERT_TRUE(load(worldfile::build(s)));
    // This line is a complaint and not a refusal: the load above still succeeded.
    EXPECT_NE(printed.find("ERROR -- There must be a high level of detail for this object!!\n"),
              std::string::npos);
    auto& descs = CResourceStorage<CObjectDescription>::instance;
    const CObjectDescription* one = descs.get(CSubtileModel::firstObjectId);
    const CObjectDescription* shared = descs.get(CSubtileModel::firstObjectId + 1);
    EXPECT_EQ(one->numUniqueGeometry, 2);
    EXPECT_TRUE(one->collisionIdList.empty()); // an empty hull label
    ASSERT_EQ(shared->geometryIdList.size(), 3u);
    // Levels that name the same geometry share one registry id, so three filled slots count as a
    // single unique geometry.
    EXPECT_EQ(shared->geometryIdList[0], shared->geometryIdList[2]);
    EXPECT_NE(shared->geometryIdList[0], -1);
    EXPECT_EQ(shared->numUniqueGeometry, 1);
    EXPECT_EQ(shared->collisionIdList.size(), 1u);
    unload();
    // Bit 0x1 of the options turns hulls on. The unload before this emptied the registry, so the
    // count below covers the second load alone.
    options.gameOptions = 0; // no hulls at all
    ASSERT_TRUE(load(worldfile::build(s)));
    EXPECT_EQ(CResourceStorage<CHavokCollide>::instance.count(), 0u);
}

TEST_F(Loader, FractionalCellSize) {
    WorldDesc s;
    s.scaleXZ = 50.7f;
    ASSERT_TRUE(load(worldfile::build(s)));
    EXPECT_EQ(CSubtileModel::gridSize, 50);
    // The subtile size comes from the unrounded scale: 56 x 50.7 = 2839.2, cut to 2839. The cell
    // size is cut to 50 on its own, so 56 cells cover only 2800 and leave 39 units over.
    EXPECT_EQ(CSubtileModel::subtileSize, 2839);
    rqVector3d v[3];
    // 2838 / 50 gives cell 56, one past the last index of 55, and the lookup must still find a
    // triangle there.
    EXPECT_EQ(world->getLocation(v, 2838, 10), 1); // the overhang belongs to the last cell
}

TEST_F(Loader, PlacementsByTypeCode) {
    WorldDesc s;
    s.types = {{6}, {22}, {50}, {27}, {2, 2}, {2}, {3}, {29, 1, 0, 40}};
    // Each entry is type index, subtile index, then x, y and z. For example {1, 17, 14100, 0, 10}
    // puts a code-22 object in subtile 17, which starts at x 11200 + 2800 = 14000.
    s.placements = {{0, 4, 100, 100, 200},  {1, 0, 10, 0, 10},      {1, 1, 3000, 0, 10},
                    {1, 1, 3100, 0, 10},    {1, 2, 5700, 0, 10},    {1, 17, 14100, 0, 10},
                    {2, 3, 1, 1, 1},        {2, 3, 2, 2, 2},        {3, 3, 8500, 7, 8},
                    {4, 5, 3000, -5, 3000}, {4, 5, 3100, -5, 3100}, {4, 5, 3200, -5, 3200},
                    {5, 6, 6000, -5, 3000}, {6, 7, 9000, -5, 3000}, {7, 8, 500, 0, 6000}};
    ASSERT_TRUE(load(worldfile::build(s)));
    // The printed total leaves out the finish gate, while gateSize further down counts it and is
    // 3.
    EXPECT_NE(printed.find("Total Number of Gates 2\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("InitWorld After collisions: Used Mem = "), std::string::npos);
    const auto movable = objectsOf<CHavokDynamicRigidObject>();
    ASSERT_EQ(movable.size(), 1u);
    // The file stores y 100 for this code-6 object, and it is placed 10 units lower.
    EXPECT_EQ(movable[0]->position.y, 90.0f);
    EXPECT_EQ(movable[0]->maxUpdates, 1);
    EXPECT_EQ(objectsOf<CHavokPickupObject>().size(), 5u);
    // The five pickups lie in subtiles 0, 1, 1, 2 and 17. The two in subtile 1 belong to one
    // block, so the count is 4 and not 5.
    EXPECT_EQ(CWorldModel::bonus1Count, 4); // one a subtile block
    // Lists: 0 for objects of their own; scenery and gates point at their first record; the unknown
    // code is stepped over with a 0 entry and the type after it still finds its own record.
    CSubtileModel* sub3 = world->stmList[3];
    // A subtile's list has one entry for each of the world's eight types, indexed by type and not
    // by placement.
    ASSERT_EQ(sub3->objectList.size(), 8u);
    EXPECT_EQ(sub3->objectList[2], nullptr);
    ASSERT_NE(sub3->objectList[3], nullptr);
    // A record begins with its x, y and z as floats, so reading word 0 as a float shows which
    // placement the entry points at.
    EXPECT_EQ(reinterpret_cast<f32*>(sub3->objectList[3])[0], 8500.0f);
    EXPECT_EQ(world->stmList[4]->objectList[0], nullptr);
    ASSERT_NE(world->stmList[5]->objectList[4], nullptr);
    // Gates: the first placement of each gate type, then the finish gate.
    ASSERT_EQ(world->gateSize, 3);
    // Gate type 4 has placements at x 3000, 3100 and 3200, and only the first becomes the gate.
    EXPECT_EQ(world->gateObjects[0].position.x, 3000.0f);
    EXPECT_EQ(world->gateObjects[1].position.x, 6000.0f);
    EXPECT_EQ(world->gateObjects[2].position.x, 9000.0f);
    EXPECT_EQ(world->gateObjects[2].descriptionId, CSubtileModel::firstObjectId + 6);
    EXPECT_GT(world->gateObjects[0].bBox.maxX, world->gateObjects[0].bBox.minX);
    // A code-29 object whose ambient id lies outside the world sounds makes no sound.
    size_t plainStatic = 0; // pickups and target areas are static objects too
    for (CHavokStaticRigidObject* o : objectsOf<CHavokStaticRigidObject>())
        plainStatic += typeid(*o) == typeid(CHavokStaticRigidObject);
    EXPECT_EQ(plainStatic, 1u);
    // The counts are indexed by position in the type list, not by type code: type 1 has five
    // placements and type 4 has three.
    EXPECT_EQ(CWorldView::objectTypesAndCount[1], 5);
    EXPECT_EQ(CWorldView::objectTypesAndCount[4], 3);
}

TEST_F(Loader, NoGatesReachTheWorldWithoutGateTypes) {
    WorldDesc s;
    s.types = {{3}};
    s.placements = {{0, 0, 100, 0, 100}};
    ASSERT_TRUE(load(worldfile::build(s)));
    // The code-3 finish gate is placed, but without a code-2 type beside it no gate is registered
    // at all.
    EXPECT_EQ(world->gateSize, 0);
}

TEST_F(Loader, LargeObjectsAtASubtileEdgeArePermanent) {
    const struct {
        TrackType track;
        float x; // in cells of 50
        bool permanent;
    } cases[] = {{TRACKTYPE_BAJA, 2, true}, {TRACKTYPE_OUTDOOR, 2, false}, {TRACKTYPE_OUTDOOR, 20, false}};
    for (const auto& c : cases) {
        options.trackType = c.track;
        WorldDesc s;
        s.types = {{1, 1, 0, 0, 250}}; // radius in the plane 100 x 2.5 sqrt 2 = 353.6: r = 6 cells
        s.types[0].hullHalf = 180;     // 254.6 in the plane: r = 4
        // x 2 becomes 110, in cell 2 and so within the object's reach of the subtile edge, while x
        // 20 becomes 1010, well inside. z 1400 is the middle of the 2800-unit subtile, so only the
        // x edge matters.
        s.placements = {{0, 0, c.x * 50 + 10, 0, 1400}};
        ASSERT_TRUE(load(worldfile::build(s)));
        EXPECT_EQ(objectsOf<CHavokStaticRigidObject>().size(), c.permanent ? 1u : 0u) << c.x;
        // A permanent placement becomes an object of its own and leaves a null entry. Otherwise
        // the entry keeps pointing at the record for streaming, so exactly one of the two holds.
        EXPECT_EQ(world->stmList[0]->objectList[0] == nullptr, c.permanent) << c.x;
        unload();
    }
}

TEST_F(Loader, DamagedWorldsAreRefusedWhole) {
    const struct {
        const char* check;
        std::function<void(WorldDesc&)> edit;
    } cases[] = {
        {"tiles do not fill a rectangle",
         [](WorldDesc& s) {
             // The gap at x 1 is the damage: two tiles cannot fill a rectangle three wide.
             s.tiles = {{0, 0}, {2, 0}};
         }},
        {"tiles not listed row by row",
         [](WorldDesc& s) {
             s.tiles = {{1, 0}, {0, 0}};
         }},
        {"scaleXZ below 1", [](WorldDesc& s) { s.scaleXZ = 0.5f; }},
        {"more than 100 object types", [](WorldDesc& s) { s.types.assign(101, Type{27}); }},
        {"placements beyond their sub-file",
         [](WorldDesc& s) {
             s.types = {{27}};
             // Byte 163 is the top byte of the little-endian word at 160. Setting it to 0x40 makes
             // that word at least 0x40000000, far past the end of any file built here.
             s.editHeader = [](mkdisc::Bytes& b) { b[80 + 16 * 5 + 3] = 0x40; };
         }},
        {"camera list without its end record",
         [](WorldDesc& s) {
             s.cameraEnd = false;
             s.wayPoints = -1;
             s.editHeader = [](mkdisc::Bytes& b) { b.resize(b.size() - 4 * 9 + 3); };
         }},
        {"splines beyond their sub-file, or naming no way point", [](WorldDesc& s) { s.reconnect = 4; }},
        {"splines beyond their sub-file",
         [](WorldDesc& s) { s.editHeader = [](mkdisc::Bytes& b) { b.resize(b.size() - 40); }; }},
        {"height sub-file not 114688 bytes", [](WorldDesc& s) { s.heightBytes = 114672; }},
        {"missing terrain bitmaps", [](WorldDesc& s) { s.terrainBitmaps = 31; }},
        {"more than 24 gates",
         [](WorldDesc& s) {
             // 26 types stay under the limit of 100, so the gate check is the one that trips, with
             // 25 against a limit of 24.
             s.types.assign(26, Type{27}), s.types[0] = Type{2, 25};
         }},
        {"gate type outside the gate table",
         [](WorldDesc& s) {
             s.types = {{27}, {2, 1, 40}};
         }},
    };
    for (const auto& c : cases) {
        WorldDesc s;
        c.edit(s);
        const size_t before = 0;
        EXPECT_FALSE(load(worldfile::build(s))) << c.check;
        // The reason is matched as well, so a refusal by some other check fails the case. The
        // match is by substring, so a shorter text also accepts a longer message that begins with
        // it.
        EXPECT_NE(printed.find(std::string("WorldView: ERROR -- world file refused: ") + c.check),
                  std::string::npos)
            << c.check << ":\n"
            << printed;
        EXPECT_EQ(world->numTiles, 0);
        EXPECT_TRUE(wv->stvList.empty());
        EXPECT_TRUE(world->stmList.empty());
        // load called addObjectsToWorld on the refused world too, and it must add nothing, not
        // even the out-of-bounds tiles.
        EXPECT_EQ(CModel::modelPtr->objects.size(), before + 1) << c.check; // the world model alone
        rqVector3d v[3];
        // A refused world has no subtiles, and a location query has to report no ground instead of
        // indexing the empty list.
        EXPECT_EQ(world->getLocation(v, 10, 10), 0);
        unload();
    }
}

// Adds one bike for racer 0, whose position decides which placements get collision objects. Tests
// move it with at and count the result with streamed.
class Streaming : public Loader {
  protected:
    HavokBike* bike = nullptr;
    void SetUp() override {
        Loader::SetUp();
        bike = new HavokBike;
        bike->staticCollisionGroup = 24; // racer 0's static group
        bike->linearVelocity = rqVector3d(0, 0, 0);
        CRqGame::bike[0] = bike;
    }
    void TearDown() override {
        // The base class clears the global bike pointer and ends the world first, so nothing still
        // refers to the bike when it is deleted.
        Loader::TearDown();
        delete bike;
    }
    s32 streamed() const {
        s32 n = 0;
        // Slots can be empty, so the filled ones are counted instead of taking the container's
        // size.
        for (auto* o : world->collisionObjects[0]) n += o != nullptr;
        return n;
    }
    void at(f32 x, f32 z) {
        bike->position = rqVector3d(x, 0, z);
        world->update(0);
    }
};

TEST_F(Streaming, ObjectsComeWithinRangeGoBeyondItAndComeBack) {
    WorldDesc s;
    s.types = {{1}};
    s.types[0].hullHalf = -1; // radius 0
    s.placements = {{0, 0, 1000, 0, 1000}};
    ASSERT_TRUE(load(worldfile::build(s)));
    // Word 3 of a placement record, just after x, y and z, holds the streaming mark. It lives in
    // the file buffer, so the pointer stays valid until unload.
    u32* mark = world->stmList[0]->objectList[0] + 3;
    // With a hull radius of 0 the limit is the bare distance: 1499 is within range and 1500 is
    // already out.
    at(1000 + 1499, 1000);
    ASSERT_EQ(streamed(), 1);
    // Group 24 as a group word: bit 23 alone.
    for (const Havok::Primitive* p : world->collisionObjects[0][0]->rigidBody->getCollidableList())
        EXPECT_EQ(p->m_collisionGroups, 1u << 23);
    EXPECT_EQ(world->collisionsOn[0], 1);
    EXPECT_EQ(*mark, 1u);
    at(1000 + 1500, 1000); // out of range: dropped, and the mark with it
    EXPECT_EQ(streamed(), 0);
    EXPECT_EQ(*mark, 0u);
    // x 5500 lies in subtile 1, which spans 2800 to 5600. Coming back then has to pick the
    // placement's subtile up afresh, which a stale mark would prevent.
    at(1000 + 1500 + 3000, 1000); // the placement's subtile is no candidate now
    at(1000 + 1499, 1000);        // back: streamed again
    EXPECT_EQ(streamed(), 1);
    unload(); // the world model's end clears the marks in the kept file
}

TEST_F(Streaming, AtMostTwentyABikeAndMarksClearWithTheWorldModel) {
    WorldDesc s;
    s.types = {{33}};
    s.types[0].hullHalf = 10;
    for (int i = 0; i < 25; ++i) s.placements.push_back({0, 0, 1000.0f + 10 * i, 0, 1000});
    const mkdisc::Bytes bytes = worldfile::build(s);
    ASSERT_TRUE(load(bytes));
    u32* first = world->stmList[0]->objectList[0];
    // The placements run from x 1000 to 1240 at z 1000, so the farthest is about 172 units away.
    // All 25 are in range and only the limit of 20 holds any back.
    at(1100, 1100);
    EXPECT_EQ(streamed(), 20);
    u32 marked = 0;
    // Records are 8 words apart and the mark is bit 0 of word 3.
    for (int i = 0; i < 25; ++i) marked += first[8 * i + 3] & 1u;
    EXPECT_EQ(marked, 20u);
    // The world model goes (a restart keeps the file): every mark is clear again.
    consoleOf([&] {
        // unload later deletes the model together with the objects it still lists, so the slot is
        // emptied first to keep the world from being deleted twice.
        CModel::modelPtr->objects[CModel::modelPtr->worldId] = nullptr;
        delete world;
        world = nullptr;
    });
    for (int i = 0; i < 25; ++i) EXPECT_EQ(first[8 * i + 3], 0u) << i;
}

TEST_F(Loader, MutatedWorldFilesAreRefusedOrLoadSafely) {
    WorldDesc s;
    s.tiles = {{0, 0}};
    // One type of each kind the loader treats differently, so that mutations reach each placement
    // path. A single tile keeps the sample small.
    s.types = {{6}, {22}, {1}, {2, 2}, {27}, {3}, {29, 1, 0, 3}};
    s.types[2].hullHalf = 200;
    s.placements = {{0, 1, 100, 100, 200},  {1, 2, 10, 0, 10},      {2, 3, 3000, 0, 10},
                    {3, 5, 3000, -5, 3000}, {4, 6, 6000, -5, 3000}, {5, 7, 9000, -5, 3000},
                    {6, 8, 500, 0, 6000}};
    const mkdisc::Bytes sample = worldfile::build(s);
    // The fields: the header and records of label 0 (entries 0 and 1), every word.
    const u32* w = reinterpret_cast<const u32*>(sample.data());
    std::vector<kvtest::Field> fields;
    // The low four bits of a table word are masked off to get a 16-byte aligned offset. The loop
    // then offers each word between the first sub-file's start and the next one's as a field to
    // mutate.
    for (u32 o = w[1] & ~15u; o < (w[3] & ~15u); o += 4) fields.push_back({o, 4});
    // Word 1 of the table, which supplies the start offset used above, is a target too.
    fields.push_back({4, 4});
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager; // run alone too
    const kvtest::MutationStats st =
        kvtest::runMutations("world file", kvtest::Mutator(sample, 18, fields), kvtest::mutationCount(2000),
                             [&](u8* data, u32 size) {
                                 // A mutant stopped by the outer check counts as refused, the same
                                 // as one the world loader turns down.
                                 if (!CFileManager::fileManagerPtr->checkPackedFile(data, size, "w"))
                                     return false;
                                 const LoadedWorld lw = loadWorld(data, true);
                                 CWorldModel* wm = lw.model;
                                 const bool took = lw.view->wlb != nullptr;
                                 rqVector3d tri[3];
                                 // Eight points along the diagonal, 0 to 10500, make a mutant that
                                 // was accepted use its height data. The results are ignored,
                                 // since the point is that the queries survive.
                                 for (s32 x = 0; x < 12000; x += 1500) wm->getLocation(tri, x, x);
                                 releaseWorld(lw.view);
                                 return took;
                             });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // Guards against an empty result: a run in which no mutant was refused would prove nothing
    // about the checks.
    EXPECT_GT(st.refused, 0u);
}

} // namespace

namespace {

// Tests the level choice of a single view object without loading a world. The description has
// three empty levels, so render decides a level but has no geometry to draw.
class WorldObjectView : public Loader {
  protected:
    // The description points at this member, so a test changes the type of later draws by setting
    // objType. It outlives the registry, which TearDown empties.
    _Info info{};
    s32 descId = -1;
    void SetUp() override {
        Loader::SetUp();
        CModel* model = CModel::getModelPtr();
        auto* cam = new CCamera;
        // Taken before the push, so the id equals the camera's index in the object list.
        view->_cameraID = static_cast<s32>(model->objects.size());
        model->objects.push_back(cam);
        auto* d = new CObjectDescription;
        for (int l = 0; l < 3; ++l) d->addGeometryId(-1);
        d->typeInfo = &info;
        descId = CResourceStorage<CObjectDescription>::instance.add(d);
        // Depths are in hundreds of world units: an object 100 away is at depth 1, inside level 0,
        // and one 5000 away is at depth 50, past the far clip of 30.
        C3DViewObject::objectLod1Depth = 10, C3DViewObject::objectLod2Depth = 20;
        C3DViewObject::objectFarClipDepth = 30;
        CWorldModel::terrainLod1Depth = 10, CWorldModel::terrainLod2Depth = 20;
        CWorldModel::terrainFarClipDepth = 30;
    }
    // Draws object o (registered here) once at distance d from the camera; the view object's level.
    s32 drawAt(CModelObject* o, f32 d, CWorldViewObject** out = nullptr) {
        CModel* model = CModel::modelPtr;
        o->position = rqVector3d(d, 0, 0);
        model->objects.push_back(o);
        auto* vo = new CWorldViewObject(static_cast<s32>(model->objects.size()) - 1, descId);
        view->insertObject(vo);
        // 7 is no real level, so finding it afterwards shows that render returned without choosing
        // one.
        vo->LOD = 7;
        consoleOf([&] { vo->render(view); });
        if (out) *out = vo;
        return vo->LOD;
    }
};

TEST_F(WorldObjectView, LevelsOfDetailByTypeAndState) {
    info.objType = 22;
    auto* off = new CHavokPickupObject(descId);
    off->objectOn = 0;
    EXPECT_EQ(drawAt(off, 100), 7); // a taken pickup: nothing drawn, nothing decided
    EXPECT_EQ(drawAt(new CHavokPickupObject(descId), 100), 0);
    info.objType = 29;
    EXPECT_EQ(drawAt(new CHavokStaticRigidObject(descId), 5000), 2); // never dropped for distance
    info.objType = 6;
    EXPECT_EQ(drawAt(new CHavokStaticRigidObject(descId), 5000), -1);
    auto* dyn = new CHavokDynamicRigidObject(descId);
    EXPECT_EQ(drawAt(dyn, 100), 0);
    EXPECT_EQ(dyn->activeTime, 60);
    info.objType = 38; // the out-of-bounds tile: the terrain distances
    // With this at 0 a distance of 100 is past the first terrain level, while the object depths
    // would still give level 0. The expected 1 therefore shows which set was used.
    CWorldModel::terrainLod1Depth = 0;
    EXPECT_EQ(drawAt(new CBoundingModelObject, 100), 1);
}

TEST_F(Loader, ClearingTheSubtileViewsBeforeTheDestructorDeletesEachOnce) {
    WorldDesc s;
    ASSERT_TRUE(load(worldfile::build(s)));
    EXPECT_EQ(wv->stvList.size(), 32u);
    wv->clearStvList();
    EXPECT_TRUE(wv->stvList.empty());
    delete wv; // finds the list empty
    // Cleared so that unload in TearDown does not delete the view a second time.
    wv = nullptr;
}

} // namespace
