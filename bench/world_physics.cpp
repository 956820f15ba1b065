// World physics on the largest world (16 tiles, the generator's o06): the heightfield's height lookup
// and the terrain-type lookup at 10^5 points beside the track (the bike, its wheels and the computer
// riders ask both many times a frame; target 100 ns each), and the race's set-up of the loaded world:
// terrain-type map, heightfield on its ground body and the ramps walk (target 50 ms).
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "tests/support/loaded_world.h"
#include "tests/support/race_world.h"
#include "track_generator.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include "o06_track.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The loaded world with its lines, as the race has it before its set-up.
struct Track : O06Track {
    std::vector<rqVector3d> points; // 10^5 points on and beside the track

    Track() {
        CSplineManager* sm = CSplineManager::getSplineManager();
        const float end =
            sm->arraySpline[WayPoint].GetPointTime(sm->arraySpline[WayPoint].m_curNumPoints - 1);
        for (int i = 0; i < 100000; ++i) {
            rqVector3d p, d;
            if (!sm->getPoint(end * static_cast<float>(i) / 100000.0f, WayPoint, p, d)) continue;
            p.x += static_cast<float>((i * 37) % 2001 - 1000); // across the track's width
            points.push_back(p);
        }
    }
};

void BM_HeightAt(benchmark::State& state) {
    Track track;
    RaceWorld race;
    race.initWorld(track.file);
    size_t i = 0;
    for (auto _ : state) {
        const rqVector3d& p = track.points[i];
        benchmark::DoNotOptimize(race.heightfield->getHeightAt(p.x * 0.01f, p.z * 0.01f));
        if (++i == track.points.size()) i = 0;
    }
}
BENCHMARK(BM_HeightAt);

void BM_TerrainTypeAt(benchmark::State& state) {
    Track track;
    RaceWorld race;
    race.initWorld(track.file);
    CTerrainType* map = getTerrainTypePtr();
    size_t i = 0;
    for (auto _ : state) {
        const rqVector3d& p = track.points[i];
        benchmark::DoNotOptimize(map->getTypeAtPoint(p.x, p.z));
        if (++i == track.points.size()) i = 0;
    }
}
BENCHMARK(BM_TerrainTypeAt);

void BM_LargestWorldSetUp(benchmark::State& state) {
    Track track;
    for (auto _ : state) {
        auto* race = new RaceWorld;
        race->initWorld(track.file);
        RaceWorld::initRamps();
        benchmark::DoNotOptimize(getRampsPtr()->jumpRampPairSets.size());
        state.PauseTiming();
        delete race;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargestWorldSetUp)->Unit(benchmark::kMillisecond);

} // namespace
