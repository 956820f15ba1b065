// Track lines: advanceControlTime, a rider's progress along the way-point line with the checkpoint gate
// (every tracked rider, every update; target 10 us), on the 16-tile outdoor track o06 built by the disc
// builder's track generator, its rider moving 20 units between calls; and the binding of that track's
// lines at the race load.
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

#include "o06_track.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_AdvanceControlTime(benchmark::State& state) {
    O06Track track;
    CTerrainType* map = getTerrainTypePtr();
    CFileManager* fm = CFileManager::fileManagerPtr;
    map->lookTable = static_cast<u32*>(fm->loadSubFileLabel(track.file, 4, 0));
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
}
BENCHMARK(BM_AdvanceControlTime);

// The race load's binding of the track's other lines to its way-point line (each walked in steps of a
// thousandth of the way-point line's first segment): all of them once per iteration, in milliseconds.
void BM_BindLines(benchmark::State& state) {
    O06Track track;
    CSplineManager* sm = CSplineManager::getSplineManager();
    CRQSpline& control = sm->arraySpline[WayPoint];
    int lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (int e = WayPoint + 1; e < lastEntry; ++e)
            if (sm->arraySpline[e].m_bSplineValid) lines += sm->arraySpline[e].Bind(&control);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_BindLines)->Unit(benchmark::kMillisecond);

} // namespace
