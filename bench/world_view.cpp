// A race view of the sample disc's 16-tile desert world from a chase position at the start: the world
// view (terrain, seams and the subtile object lists), 8 racers' shadows and 500 dust particles per view,
// for one player and for two in split screen, with the race's engine limits and distances. The time is
// the whole frame on the host: building the views, then the DMA lists through VIF1, VU1 and the GS.
// Targets: under 8 ms for one player and 12 ms for two, within 15000 DMA tags and 4096 DMA tasks.
//
// Counters beside the time: its two parts (build_ms, dma_vu1_gs_ms), the frame's DMA tags and tasks, the
// visible subtiles per level of detail and the object-list instances drawn (summed over the views), the
// triangles the GS set up and the pixels it covered.
#include "Intersection.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/ParticleView.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/MotionView.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "Views/ShadowMotionView.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "particle/particleSystem.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"
#include "world/SplineManager.h"
#include "world/SubtileView.h"
#include "world/WorldModel.h"
#include "tests/support/pack_description.h"
#include "world/WorldView.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRacers = 8;
constexpr int kDust = 500;

template <class T> void empty() {
    for (T* item : CResourceStorage<T>::instance.data) delete item;
    CResourceStorage<T>::instance.data.clear();
}

// Counts, during a view's render, what the world view chose for it: placed right after the world view.
struct Tally {
    u64 lod[3] = {0, 0, 0};
    u64 instances = 0;
};

class WorldProbe : public C3DViewObject {
  public:
    WorldProbe(CWorldView* wv_, Tally* t_) : wv(wv_), t(t_) {}
    void render(C3DView*) override {
        for (s32 n : wv->viewList) {
            CSubtileView* v =
                n >= 0 && static_cast<size_t>(n) < wv->stvList.size() ? wv->stvList[n] : nullptr;
            if (v && v->drawTerrain && v->LOD >= 0 && v->LOD <= 2) ++t->lod[v->LOD];
        }
        t->instances += static_cast<u64>(CWorldView::numObjectDrawing);
    }
    void update(C3DView*, f32) override {}

  private:
    CWorldView* wv;
    Tally* t;
};

// The frame's DMA tasks so far, kept at a point of a view's object list: the differences between the
// marks give each part's tasks (world view, shadows, particles).
class TaskMark : public C3DViewObject {
  public:
    explicit TaskMark(s32* at_) : at(at_) {}
    void render(C3DView*) override { *at = kvDmaBuild->numTasks; }
    void update(C3DView*, f32) override {}

  private:
    s32* at;
};

// The bike view's level of detail and depth for the view being drawn, as the bike's own draw sets them
// before its shadow is drawn (the bikes themselves are not drawn here).
class BikeLod : public C3DViewObject {
  public:
    BikeLod(CMotionView* v_, CModelObject* bike_) : v(v_), bike(bike_) {}
    void render(C3DView* view) override { v->calculateLodDepth(view, bike); }
    void update(C3DView*, f32) override {}

  private:
    CMotionView* v;
    CModelObject* bike;
};

bool groundY(CWorldModel* world, f32 x, f32 z, f32& y) {
    rqVector3d v[3];
    if (!world->getLocation(v, static_cast<s32>(x), static_cast<s32>(z))) return false;
    const rqVector3d a = v[1] - v[0], b = v[2] - v[0];
    const f32 nx = a.y * b.z - a.z * b.y, ny = a.z * b.x - a.x * b.z, nz = a.x * b.y - a.y * b.x;
    if (ny == 0.0f) return false;
    y = v[0].y - (nx * (x - v[0].x) + nz * (z - v[0].z)) / ny;
    return true;
}

// Baja distances of the race set-up (hundreds of world units), one player and split screen.
void setDistances(bool split) {
    C3DViewObject::objectLod1Depth = split ? 67 : 96;
    C3DViewObject::objectLod2Depth = split ? 179 : 224;
    C3DViewObject::objectFarClipDepth = split ? 720 : 800;
    CWorldModel::terrainLod1Depth = split ? 96 : 120;
    CWorldModel::terrainLod2Depth = split ? 268 : 336;
    CWorldModel::terrainFarClipDepth = split ? 1120 : 1400;
    CRqGame::viewDistanceObjectAdjustment = CRqGame::viewDistanceTerrainAdjustment = 1000;
}

void BM_WorldViewFrame(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const bool split = players == 2;
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    // The race's engine limits, before the engine starts (the first benchmark to run starts it).
    kvEngineSetDMACountLimit(15000);
    kvEngineSetNonBonedViewMatrixLimit(200);
    kvEngineSetBonedViewMatrixLimit(320);
    kvEngineSetInstancedObjectLimit(300);
    benchStartEngine();
    std::fflush(stdout);

    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager& fm = *CFileManager::fileManagerPtr;
    void* pack = fm.loadFile("COMMON\\rq02dat.bin");
    void* file = fm.loadFile("WORLD\\b01.bin");
    if (!pack || !file) {
        state.SkipWithError("the sample disc's master pack or WORLD\\b01.bin is missing");
        return;
    }

    CGameOptions options;
    options.gameOptions = 0x100 | 0x200 | 0x8000 | 0x10000; // terrain, object lists, shadows, particles
    options.trackType = TRACKTYPE_BAJA;
    CRqGame::gameOptions = &options;
    CRqGame::splitScreen = split ? 1 : 0;
    CRqGame::numOfHumanRacers = players;
    CRqGame::performance = PERFORMANCE_VERY_FAST;
    setDistances(split);

    // The world as the race loads it; objects 0 and 1 are the screens' cameras.
    CModel* model = CModel::getModelPtr();
    std::vector<CCamera*> cams;
    for (int s = 0; s < 2; ++s) {
        cams.push_back(new CCamera);
        model->objects.push_back(cams.back());
    }
    std::vector<C3DView*> screens;
    for (int s = 0; s < players; ++s) {
        screens.push_back(new C3DView(static_cast<u32>(s), static_cast<u32>(players)));
        screens.back()->_cameraID = s;
    }
    CRqGame::view = screens.data();
    auto* trackCam = new CTrackCamera;
    CRqGame::trackCam[0] = trackCam;
    auto* world = new CWorldModel;
    model->worldId = static_cast<s32>(model->objects.size());
    model->objects.push_back(world);
    auto* wv = new CWorldView(file, model->worldId, -1);
    wv->addObjectsToWorld();

    // The start: the racing line's first point and its direction; the grid two by two behind it.
    rqVector3d start, vel;
    if (!CSplineManager::getSplineManager()->getPoint(0.1f, WayPoint, start, vel)) {
        state.SkipWithError("the world has no racing line");
        return;
    }
    f32 len = std::sqrt(vel.x * vel.x + vel.z * vel.z);
    const rqVector3d fwd = len > 0 ? rqVector3d(vel.x / len, 0, vel.z / len) : rqVector3d(0, 0, 1);
    const rqVector3d right(-fwd.z, 0, fwd.x); // y points down
    auto onGround = [&](rqVector3d p) {
        f32 y;
        if (groundY(world, p.x, p.z, y)) p.y = y;
        return p;
    };

    const s32 bikeDesc = packDescription(pack, {87, 86, 85}, 88);
    const s32 riderDesc = packDescription(pack, {89, 90, 91}, 92);
    std::vector<CMotionView*> motionViews;
    std::vector<HavokBike*> bikes;
    std::vector<C3DViewObject*> shadows;
    for (int r = 0; r < kRacers; ++r) {
        const rqVector3d at =
            onGround(start + right * ((r % 2) ? 150.0f : -150.0f) - fwd * (350.0f * (r / 2)));
        auto* bike = new HavokBike;
        bike->position = at;
        bike->forwardDir = fwd;
        bike->isCPU = r >= players ? 1 : 0;
        auto* rider = new CModelObject(riderDesc);
        rider->position = at;
        const int bikeId = static_cast<int>(model->objects.size());
        model->objects.push_back(bike);
        model->objects.push_back(rider);
        bikes.push_back(bike);
        auto* bikeView = new CMotionView(bikeId, bikeDesc, r, 2, 0, pack);
        auto* riderView = new CMotionView(bikeId + 1, riderDesc, r, 0, 0, pack);
        motionViews.push_back(bikeView);
        motionViews.push_back(riderView);
        auto* shadow = new CShadowMotionView(bikeId, bikeDesc, bikeView, bikeId + 1, riderDesc, riderView, r);
        shadow->addLightSource(rqVector3d(CShadowView::sunDirection().x, CShadowView::sunDirection().y,
                                          CShadowView::sunDirection().z));
        shadows.push_back(new BikeLod(bikeView, bike));
        shadows.push_back(shadow);
    }
    // The chase cameras: behind and above racer 0 (and racer 1 in split screen), looking ahead.
    for (int s = 0; s < 2; ++s) {
        const rqVector3d b = bikes[static_cast<size_t>(s)]->position;
        cams[static_cast<size_t>(s)]->position = b - fwd * 700.0f + rqVector3d(0, -300.0f, 0);
        cams[static_cast<size_t>(s)]->lookPos = b + fwd * 600.0f + rqVector3d(0, -60.0f, 0);
    }

    // Dust: 500 camera-facing quads per view over the grid and the track ahead.
    CParticleSystem* ps = CParticleSystem::getInstance();
    for (int s = 0; s < 2; ++s) {
        ps->cameraId[s] = s;
        ps->viewPtr[s] = s < players ? &screens[static_cast<size_t>(s)]->_view3d : nullptr;
    }
    for (int i = 0; i < kDust; ++i) {
        CQuadParticle q;
        q.type = QUAD_PARTICLE;
        q.flags = PARTICLE_FACE_CAMERA | PARTICLE_DEPTH_MANAGED;
        q.duration = 1000000;
        const f32 along = 200.0f + 10.0f * static_cast<f32>(i % 100),
                  across = 60.0f * static_cast<f32>(i / 100 - 2);
        q.pos = onGround(start - fwd * 900.0f + fwd * along + right * across) + rqVector3d(0, -40.0f, 0);
        q.vel = rqVector3d(0, 0, 0);
        q.color = CColorRGBA(200, 180, 140, 100);
        q.colorRate = CColorRateRGBA(0, 0, 0, 0);
        q.size = rqVector3d(60, 0, 60);
        q.expand = 0;
        q.directionVector = rqVector3d(0, 0, 0);
        q.texID = -1;
        ps->emitParticle(&q);
    }
    ps->update(1.0f); // one step sets each quad's corners from its size

    Tally tally;
    auto* particles = new CParticleView(-1, -1);
    s32 marks[2][4] = {};     // per screen: before the world view, after it, after shadows, after dust
    u64 partTasks[2][3] = {}; // per screen: world view (terrain, seams, objects), shadows, particles
    for (size_t s = 0; s < screens.size(); ++s) {
        C3DView* screen = screens[s];
        screen->insertObject(new TaskMark(&marks[s][0]));
        screen->insertObject(wv);
        screen->insertObject(new WorldProbe(wv, &tally));
        screen->insertObject(new TaskMark(&marks[s][1]));
        for (C3DViewObject* o : shadows) screen->insertObject(o);
        screen->insertObject(new TaskMark(&marks[s][2]));
        screen->insertObject(particles);
        screen->insertObject(new TaskMark(&marks[s][3]));
    }
    std::fflush(stdout);

    // One frame: every screen's view, then the frame's DMA lists run (VIF1, VU1, GS).
    u64 frames = 0, tags = 0, tasks = 0, maxTags = 0, maxTasks = 0;
    f64 buildSeconds = 0, runSeconds = 0; // the views' building; the DMA lists through VU1 and the GS
    gs::RasterStats& gsStats = gs::rasterStats();
    u64 tri0 = 0, pix0 = 0;
    auto frame = [&](bool count) {
        const auto t0 = std::chrono::steady_clock::now();
        for (C3DView* screen : screens) screen->render();
        const u64 t = kvEngineDMACountLimit - kvEngineDmaTagsLeft(),
                  k = static_cast<u64>(kvDmaBuild->numTasks);
        const auto t1 = std::chrono::steady_clock::now();
        kvEngineEndFrame();
        kvEngineBeginFrame();
        while (!kvDmaTasksAreComplete()) ee::pump();
        const auto t2 = std::chrono::steady_clock::now();
        if (count) {
            buildSeconds += std::chrono::duration<f64>(t1 - t0).count();
            runSeconds += std::chrono::duration<f64>(t2 - t1).count();
            ++frames, tags += t, tasks += k;
            maxTags = t > maxTags ? t : maxTags;
            maxTasks = k > maxTasks ? k : maxTasks;
            for (size_t s = 0; s < screens.size(); ++s)
                for (int p = 0; p < 3; ++p)
                    partTasks[s][p] += static_cast<u64>(marks[s][p + 1] - marks[s][p]);
        }
    };
    kvEngineBeginFrame();
    frame(false); // the first frame's uploads
    tally = Tally{};
    tri0 = gsStats.triangles, pix0 = gsStats.pixels;
    for (auto _ : state) frame(true);
    // The last frame's picture as the display shows it (64-bit FNV-1a over its pixels): a speed change
    // must leave it as it was. Frames from the second on show the same picture.
    {
        host::vector<uint32_t> rgba;
        int w = 0, h = 0;
        u64 hash = 0xcbf29ce484222325ull;
        if (gs::readDisplay(rgba, w, h))
            for (uint32_t px : rgba) hash = (hash ^ px) * 0x100000001b3ull;
        std::printf("world view, %d player(s): picture %dx%d hash 0x%016llx\n", players, w, h,
                    static_cast<unsigned long long>(hash));
    }

    const f64 n = frames ? static_cast<f64>(frames) : 1.0;
    state.counters["build_ms"] = 1000.0 * buildSeconds / n;
    state.counters["dma_vu1_gs_ms"] = 1000.0 * runSeconds / n;
    state.counters["dma_tags"] = static_cast<f64>(tags) / n;
    state.counters["dma_tags_max"] = static_cast<f64>(maxTags);
    state.counters["dma_tasks"] = static_cast<f64>(tasks) / n;
    state.counters["dma_tasks_max"] = static_cast<f64>(maxTasks);
    static const char* const parts[3] = {"world", "shadow", "dust"};
    for (size_t s = 0; s < screens.size(); ++s)
        for (int p = 0; p < 3; ++p)
            state.counters[std::string("tasks_") + parts[p] + std::to_string(s)] =
                static_cast<f64>(partTasks[s][p]) / n;
    state.counters["subtiles_lod0"] = static_cast<f64>(tally.lod[0]) / n;
    state.counters["subtiles_lod1"] = static_cast<f64>(tally.lod[1]) / n;
    state.counters["subtiles_lod2"] = static_cast<f64>(tally.lod[2]) / n;
    state.counters["instances"] = static_cast<f64>(tally.instances) / n;
    state.counters["triangles"] = static_cast<f64>(gsStats.triangles - tri0) / n;
    state.counters["gs_pixels"] = static_cast<f64>(gsStats.pixels - pix0) / n;
    kvEngineEndFrame();
    // Take it all down: the first screen's end deletes every 3D view object (world view included).
    delete ps;
    for (C3DView* s : screens) delete s;
    for (CMotionView* v : motionViews) delete v;
    delete CModel::modelPtr;
    delete trackCam;
    CRqGame::trackCam[0] = nullptr;
    CRqGame::view = nullptr;
    delete CIntersection::intersectionPtr; // the wheel-ray solver the placed objects joined
    delete CTerrainType::terrainTypeInstance;
    CSplineManager::cleanUp();
    empty<CHavokCollide>();
    empty<CObjectDescription>();
    empty<CGeometry>();
    x_free(file);
    x_free(pack);
    CRqGame::gameOptions = nullptr;
    CRqGame::splitScreen = 0;
    CRqGame::numOfHumanRacers = 1;
}
BENCHMARK(BM_WorldViewFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
