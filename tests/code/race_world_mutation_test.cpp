// The race's own set-up of a damaged world file: a sample-disc world damaged one sub-file at a time goes
// through what CRqGame does with the file it loads: the file manager's check of the packed file, the world
// model and view, the terrain-type map, the heightfield and ground body, the sky, the arena with its hull,
// the world in the player's view with its objects placed, the ramps, and one drawn frame of the world for
// every copy taken. A copy is refused with a console line saying why (the file manager's or the world
// loader's; the memory report initWorld prints says nothing about the file) or taken and then every
// lookup over the world stays inside it (red-zoned heap blocks; run under the address sanitizer too).
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/HavokPickupObject.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "Views/3DViewObject.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "hal/engine.h"
#include "tests/code/world/world_repack.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/registries.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kWorld = "f02.bin"; // the smallest world of the disc, with an arena and its hull
constexpr const char* kWorldPath = "WORLD\\f02.bin";

// Records what the system prints (and still prints it) while alive.
class PrintRecorder {
  public:
    explicit PrintRecorder(std::string& text) : saved_(x_StdioHooks.FnPrint) {
        text_() = &text;
        next_() = saved_;
        x_StdioHooks.FnPrint = [](const char* t) {
            if (text_()) *text_() += t;
            if (next_()) next_()(t);
        };
    }
    ~PrintRecorder() {
        x_StdioHooks.FnPrint = saved_;
        text_() = nullptr;
    }
    PrintRecorder(const PrintRecorder&) = delete;
    PrintRecorder& operator=(const PrintRecorder&) = delete;

  private:
    static std::string*& text_() {
        static std::string* t = nullptr;
        return t;
    }
    static void (*&next_())(const char*) {
        static void (*n)(const char*) = nullptr;
        return n;
    }
    void (*saved_)(const char*);
};

// True when text has a line besides initWorld's memory report.
bool saysWhy(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line.find("rqHeightfield:") == std::string::npos) return true;
        at = end + 1;
    }
    return false;
}

class RaceWorldMutation : public HalTest {
  protected:
    CGameOptions options;
    void* pack = nullptr;
    bool keepLines = false; // the track lines stay loaded after a copy, as over a restart

    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr); // a world frame sends far too much to keep
        std::strcpy(options.WorldFile, kWorld);
        options.trackType = TRACKTYPE_FREESTYLE;
        options.gameOptions = 0x1; // collision hulls
        CRqGame::gameOptions = &options;
        CRqGame::numOfHumanRacers = 1;
        CRqGame::splitScreen = 0;
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        CRqGame::fileManager = CFileManager::fileManagerPtr;
        consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        ASSERT_NE(pack, nullptr);
        CRqGame::masterFileCommonObjects = pack;
    }
    void TearDown() override {
        if (pack) x_free(pack);
        CRqGame::masterFileCommonObjects = nullptr;
        CRqGame::restartGame = 0;
        CSplineManager::cleanUp();
        CRqGame::masterFileWorld = nullptr;
        CRqGame::view = nullptr;
        CRqGame::gameOptions = nullptr;
        HalTest::TearDown();
    }

    // The race's world set-up over the loaded file `data` (as CRqGame's constructor runs it); true when
    // the race takes the world. `drawn`: one frame of the world drawn through the GS.
    struct Counts {
        u32 inputs = 0, refused = 0, taken = 0, silent = 0;
    };

    bool race(u8* data, u32 size, bool drawn, Counts& n) {
        ++n.inputs;
        const bool took = setUpWorld(data, size, drawn, n.silent);
        ++(took ? n.taken : n.refused);
        return took;
    }

    bool setUpWorld(u8* data, u32 size, bool drawn, u32& silent) {
        std::string said;
        PrintRecorder rec(said);
        if (!CFileManager::fileManagerPtr->checkPackedFile(data, size, kWorldPath)) {
            if (!saysWhy(said)) ++silent;
            return false;
        }
        CRqGame::masterFileWorld = data;
        C3DView* view = new C3DView(0, 1);
        C3DView* views[1] = {view};
        CRqGame::view = views;
        CRqGame race;
        race.nullAllIDs();
        race.model = CModel::modelPtr = CModel::newModelPtr();
        view->_cameraID = race.initCamera(0);
        race.initWorld();
        const bool took = race.worldView->wlb != nullptr;
        if (!took && !saysWhy(said)) ++silent;
        if (took) {
            race.initSky();
            race.initArena();
            race.addWorld();
            CRqGame::initRamps();
            race.initHud(static_cast<CCamera*>(race.model->objects[view->_cameraID]), 0); // the track map
            probe(race);
            if (drawn) drawFrame(race, view);
        }
        // Taken down as the race's destructor does it.
        delete getRampsPtr();
        CHavokPickupObject::clearRemovedList();
        if (race.groundBody) {
            race.model->havokToolkit->removeRigidBody(race.groundBody);
            delete race.groundBody;
        }
        delete race.model;
        race.model = nullptr;
        CModel::modelPtr = nullptr;
        if (race.worldView) race.worldView->clearStvList();
        if (!took) delete race.worldView; // not yet in the view, whose bin deletes it
        delete view;
        CRqGame::view = nullptr;
        if (race.rqHeightfield) race.rqHeightfield->removeReference();
        if (!keepLines) CSplineManager::cleanUp();
        delete getTerrainTypePtr();
        delete getIntersectionPtr();
        emptyRegistry<CGeometry>();
        emptyRegistry<CTexture>();
        emptyRegistry<CObjectDescription>();
        emptyRegistry<CHavokCollide>();
        CRqGame::masterFileWorld = nullptr;
        return took;
    }

    // Terrain types, heights and ground collisions over the whole world and a little beyond.
    static void probe(CRqGame& race) {
        CTerrainType* map = getTerrainTypePtr();
        const float w = static_cast<float>(CWorldModel::worldWidth),
                    d = static_cast<float>(CWorldModel::worldDepth);
        Havok::Vector3 pts[2], norm[2];
        float dist[2];
        rqVector3d tri[3];
        for (float z = -100; z < d + 200; z += 997)
            for (float x = -100; x < w + 200; x += 997) {
                map->getTypeAtPoint(x, z);
                race.rqHeightfield->getHeightAt(x * 0.01f, z * 0.01f);
                pts[0] = pts[1] = Havok::Vector3(x * 0.01f, 150.0f, z * 0.01f);
                race.rqHeightfield->collidePoints(pts, 2, 1.0f, dist, norm);
                race.world->getLocation(tri, static_cast<s32>(x), static_cast<s32>(z));
            }
    }

    // The player's view over the world's middle, the sky and the arena, sent through the GS.
    static void drawFrame(CRqGame& race, C3DView* view) {
        auto* cam = static_cast<CCamera*>(race.model->objects[view->_cameraID]);
        const float c = static_cast<float>(CWorldModel::worldWidth) / 2;
        cam->position = rqVector3d(c, -400, c - 2000);
        cam->lookPos = cam->lastLookPos = rqVector3d(c, 0, c);
        kvEngineBeginFrame();
        view->setupCamera();
        for (C3DViewObject* o : {race.skyView, race.arenaView})
            if (o) o->render(view);
        view->render();
        kvEngineEndFrame();
        kvEngineBeginFrame(); // the lists go out with the next frame's start
        kvEngineEndFrame();
    }
};

TEST_F(RaceWorldMutation, EachSubFileDamagedAloneIsRefusedWithAMessageOrRaced) {
    kvtest::Bytes sample;
    {
        void* file = nullptr;
        consoleOf([&] { file = CFileManager::fileManagerPtr->loadFile(kWorldPath); });
        ASSERT_NE(file, nullptr);
        const u8* p = static_cast<const u8*>(file);
        sample.assign(p, p + x_HeapUserSize(file));
        x_free(file);
    }
    // The undamaged world is taken, drawn and taken down, its track lines kept as over a restart.
    keepLines = true;
    {
        u32 silent = 0;
        u8* data = static_cast<u8*>(x_fn_malloc(static_cast<s32>(sample.size()), "", 0));
        std::memcpy(data, sample.data(), sample.size());
        bool took = false;
        consoleOf([&] { took = setUpWorld(data, static_cast<u32>(sample.size()), true, silent); });
        x_free(data);
        ASSERT_TRUE(took);
    }

    CFileManager& fm = *CFileManager::fileManagerPtr;
    const u32 n = fm.getSubFileCount(sample.data());
    const u32 head = fm.getLabelIndex(sample.data(), 0); // the header with the track lines
    const u32 total = kvtest::mutationCount(3000);
    Counts all;
    for (u32 k = 0; k < n; ++k) {
        if (k > 0 && fm.loadSubFile(sample.data(), k) == fm.loadSubFile(sample.data(), k - 1))
            continue; // shared
        const u8* p = static_cast<const u8*>(fm.loadSubFile(sample.data(), k));
        const kvtest::Bytes sub(p, p + fm.getSubFileLength(sample.data(), k));
        std::vector<kvtest::Field> fields;
        for (u32 o = 0; o < 64 && o + 4 <= sub.size(); o += 4) fields.push_back({o, 4});
        kvtest::Mutator subs(sub, 900 + k, fields);
        const std::string name = std::string("race world ") + kWorld + ", sub-file " + std::to_string(k);
        Counts here;
        // The track lines cost most of a load: read for every copy only while their sub-file is damaged,
        // else kept from the undamaged world as the race keeps them over a restart.
        CRqGame::restartGame = k == head ? 0 : 1;
        keepLines = k != head;
        kvtest::runMutations(
            name.c_str(), kvtest::Mutator(kvtest::Bytes{0}, 1), total / n + 1, [&](u8*, u32) {
                std::string what;
                const kvtest::Bytes w = kvtest::repack(sample, k, subs.next(&what));
                u8* data = static_cast<u8*>(x_fn_malloc(static_cast<s32>(w.size()), "", 0));
                std::memcpy(data, w.data(), w.size());
                const u32 before = here.silent;
                const bool took = race(data, static_cast<u32>(w.size()), here.inputs % 16 == 15, here);
                if (here.silent != before && here.silent == 1)
                    ADD_FAILURE() << name << ": refused saying nothing about the file, " << what;
                x_free(data);
                return took;
            });
        all.inputs += here.inputs;
        all.refused += here.refused;
        all.taken += here.taken;
        all.silent += here.silent;
    }
    std::printf("race world %s: %u copies over %u sub-files: %u refused with a message, %u taken, %u refused "
                "silently\n",
                kWorld, all.inputs, n, all.refused - all.silent, all.taken, all.silent);
    EXPECT_EQ(all.silent, 0u);
    EXPECT_GT(all.refused, 0u);
    EXPECT_GT(all.taken, 0u);
}

} // namespace
