// The sample disc's 25 track worlds, each loaded in turn as the race loads it: the file through the file
// manager, the first track camera, the world model and the world view with its placed objects.
#pragma once
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/registries.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <string>

struct DiscWorld {
    const char* name;
    void* file;
    CWorldModel* world;
    CWorldView* wv;
    CTrackCamera* cam;
    std::string said; // the console output of loading and placing
};

// Ground y under (x, z): the plane of the terrain triangle there; false without terrain.
inline bool groundY(CWorldModel* world, float x, float z, float& y) {
    rqVector3d v[3];
    if (!world->getLocation(v, s32(x), s32(z))) return false;
    const rqVector3d a = v[1] - v[0], b = v[2] - v[0];
    const float nx = a.y * b.z - a.z * b.y, ny = a.z * b.x - a.x * b.z, nz = a.x * b.y - a.y * b.x;
    if (ny == 0.0f) return false;
    y = v[0].y - (nx * (x - v[0].x) + nz * (z - v[0].z)) / ny;
    return true;
}

class DiscWorldTest : public HalTest {
  protected:
    // Calls fn(DiscWorld&) for every world (or only the one named `only`) with the given game-options
    // bits (bit 0: object hulls), then takes the world down again (lines, terrain-type map and
    // registries included).
    template <class F> static void forEachDiscWorld(u32 gameOptions, F fn, const char* only = nullptr);
};

template <class F> void DiscWorldTest::forEachDiscWorld(u32 gameOptions, F fn, const char* only) {
    const char* names[] = {"b01", "b02", "b03", "b04", "b05", "f01", "f02", "f03", "f04",
                           "i02", "i03", "i04", "i05", "i07", "i08", "i09", "i10", "o01",
                           "o03", "o04", "o05", "o06", "o07", "o08", "o09"};
    CGameOptions options;
    options.gameOptions = gameOptions;
    CRqGame::gameOptions = &options;
    CRqGame::numOfHumanRacers = 1;
    C3DView* view = nullptr;
    consoleOf([&] { view = new C3DView(0, 1); });
    C3DView* views[1] = {view};
    CRqGame::view = views;
    CFileManager fm;
    for (const char* name : names) {
        if (only && std::string(only) != name) continue;
        SCOPED_TRACE(name);
        options.trackType = name[0] == 'b'   ? TRACKTYPE_BAJA
                            : name[0] == 'f' ? TRACKTYPE_FREESTYLE
                            : name[0] == 'i' ? TRACKTYPE_INDOOR
                                             : TRACKTYPE_OUTDOOR;
        DiscWorld w{name, nullptr, nullptr, nullptr, nullptr, ""};
        w.said = consoleOf([&] {
            w.file = fm.loadFile((std::string("WORLD\\") + name + ".bin").c_str());
            if (!w.file) return;
            CModel* model = CModel::getModelPtr();
            w.cam = new CTrackCamera;
            CRqGame::trackCam[0] = w.cam;
            w.world = new CWorldModel;
            model->worldId = static_cast<s32>(model->objects.size());
            model->objects.push_back(w.world);
            w.wv = new CWorldView(w.file, model->worldId, -1);
            w.wv->addObjectsToWorld();
        });
        ASSERT_NE(w.file, nullptr) << w.said;
        fn(w);
        consoleOf([&] {
            delete w.wv;
            delete CModel::modelPtr;
            delete w.cam;
        });
        CRqGame::trackCam[0] = nullptr;
        delete CIntersection::intersectionPtr; // the wheel-ray solver the placed objects joined
        CIntersection::intersectionPtr = nullptr;
        delete CTerrainType::terrainTypeInstance;
        CSplineManager::cleanUp();
        emptyRegistry<CHavokCollide>();
        emptyRegistry<CObjectDescription>();
        emptyRegistry<CGeometry>();
        x_free(w.file);
    }
    consoleOf([&] { delete view; });
    CRqGame::view = nullptr;
    CRqGame::gameOptions = nullptr;
}
