// Track lines: advanceControlTime, a rider's progress along the way-point line with the checkpoint gate
// (every tracked rider, every update; target 10 us), on the 16-tile outdoor track o06 built by the disc
// builder's track generator, its rider moving 20 units between calls.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "tests/support/loaded_world.h"
#include "track_generator.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_AdvanceControlTime(benchmark::State& state) {
    kvEngineInit(0, nullptr);
    CGameOptions options;
    options.gameOptions = 0;
    options.trackType = TRACKTYPE_OUTDOOR;
    CRqGame::gameOptions = &options;
    CRqGame::numOfHumanRacers = 1;
    C3DView* view = new C3DView(0, 1);
    C3DView* views[1] = {view};
    CRqGame::view = views;

    const auto descs = mkdisc::parseTrackDescs(
        "o06.bin FOREST 16 45 0.36 0.31 4 0.04 0.6 1600 0.07 200 jump:preload3 jump:jump_skill4\n");
    const mkdisc::Bytes bytes = mkdisc::buildTrackWorld(descs.at(0)).file;
    u8* file = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes.size()), "", 0));
    std::memcpy(file, bytes.data(), bytes.size());
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager* fm = CFileManager::fileManagerPtr;
    fm->checkPackedFile(file, static_cast<u32>(bytes.size()), "world");
    CWorldView* wv = loadWorld(file, false).view;
    CTerrainType* map = getTerrainTypePtr();
    map->lookTable = static_cast<u32*>(fm->loadSubFileLabel(file, 4, 0));
    map->rawData = reinterpret_cast<u8*>(map->lookTable) + 0x1C000;

    CSplineManager* sm = CSplineManager::getSplineManager();
    const float end = sm->arraySpline[WayPoint].GetPointTime(sm->arraySpline[WayPoint].m_curNumPoints - 1);
    std::vector<rqVector3d> path;
    for (float s = 0.1f; s < end; s += 20.0f) {
        rqVector3d p, d;
        if (sm->getPoint(s, WayPoint, p, d)) path.push_back(p);
    }
    float t = 0.1f;
    u8 cur = 0;
    size_t i = 0;
    for (auto _ : state) {
        const rqVector3d& p = path[i];
        t = sm->advanceControlTime(t, p, cur);
        benchmark::DoNotOptimize(t);
        // The bike's checkpoint count (one terrain lookup, timed with the rest).
        if (map->getCheckPoint(p.x, p.z) == cur) ++cur;
        if (++i == path.size()) i = 0, t = 0.1f, cur = 0;
    }
    state.counters["points"] = static_cast<double>(sm->arraySpline[WayPoint].m_curNumPoints);
    state.counters["length"] = end;

    releaseWorld(wv);
    x_free(file);
    delete view;
    CRqGame::view = nullptr;
    CRqGame::gameOptions = nullptr;
}
BENCHMARK(BM_AdvanceControlTime);

} // namespace
