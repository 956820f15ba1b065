// Terrain queries and world loading: getLocation within the cached subtile (the bikes, cameras and
// shadows ask it many times a frame; target 50 ns), a heightfield row of 896 heights (target 3 us), and
// loading the largest world, 16 tiles, from its file in memory to placed objects (target 50 ms).
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "tests/code/world/world_file.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Times two terrain queries and a full load on a generated world of 4 by 4 tiles. largest()
// describes the world, worldfile::build turns that into bytes, and load() copies them to the heap
// and registers the world with the global model. Because the model, storages and options are
// global, each benchmark creates its Setup before load() and calls unload() before that Setup
// ends.
template <class T> void empty() {
    for (T* item : CResourceStorage<T>::instance.data) delete item;
    CResourceStorage<T>::instance.data.clear();
}

struct Loaded {
    u8* file = nullptr;
    CWorldModel* world = nullptr;
    CWorldView* wv = nullptr;
};

worldfile::WorldDesc largest() {
    worldfile::WorldDesc s;
    s.tiles.clear();
    for (u16 z = 0; z < 4; ++z)
        for (u16 x = 0; x < 4; ++x) s.tiles.push_back({x, z});
    s.types = {{1}, {27}, {22}, {6}, {29}, {33}};
    s.types[0].hullHalf = 100;
    s.types[5].hullHalf = 50;
    // n packs a subtile number: bits 0-1 and 2-3 are its column and row in the tile, bits 4-5 and
    // 6-7 the tile's x and z. For n = 27 the column is 3 + 4 * 1 = 7 and the row 2, so type 0
    // lands at x = 20300, z = 6500.
    for (u32 n = 0; n < 256; n += 3)
        for (u32 t = 0; t < 6; ++t) {
            const float x = 2800.0f * static_cast<float>((n % 4) + 4 * ((n / 16) % 4)) + 700.0f + 300.0f * t;
            const float z = 2800.0f * static_cast<float>(((n / 4) % 4) + 4 * (n / 64)) + 900.0f;
            s.placements.push_back({t, n, x, 0, z});
        }
    return s;
}

Loaded load(const mkdisc::Bytes& bytes) {
    Loaded l;
    l.file = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes.size()), "", 0));
    // Copied because unload() frees this block, while the load benchmark reuses its source bytes
    // every iteration.
    std::memcpy(l.file, bytes.data(), bytes.size());
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager::fileManagerPtr->checkPackedFile(l.file, static_cast<u32>(bytes.size()), "world");
    CModel* model = CModel::getModelPtr();
    l.world = new CWorldModel;
    // The size before the push is the index the world is about to take.
    model->worldId = static_cast<s32>(model->objects.size());
    model->objects.push_back(l.world);
    l.wv = new CWorldView(l.file, model->worldId, -1);
    l.wv->addObjectsToWorld();
    return l;
}

void unload(Loaded& l) {
    delete l.wv;
    delete CModel::modelPtr;
    empty<CHavokCollide>();
    empty<CObjectDescription>();
    empty<CGeometry>();
    // Freed last, after the view built on it.
    x_free(l.file);
}

struct Setup {
    CGameOptions options;
    C3DView* view = nullptr;
    C3DView* views[1] = {};
    Setup() {
        kvEngineInit(0, nullptr);
        options.gameOptions = 0x1;
        // The globals point into this object, so it must outlive the loaded world.
        CRqGame::gameOptions = &options;
        CRqGame::numOfHumanRacers = 1;
        view = new C3DView(0, 1);
        views[0] = view;
        CRqGame::view = views;
    }
    ~Setup() {
        delete view;
        CRqGame::view = nullptr;
        CRqGame::gameOptions = nullptr;
    }
};

void BM_GetLocationCached(benchmark::State& state) {
    Setup setup;
    Loaded l = load(worldfile::build(largest()));
    rqVector3d v[3];
    s32 i = 0;
    for (auto _ : state) {
        // x stays within 1000..2023 and z within 1200..2223, inside one 2800-unit subtile.
        benchmark::DoNotOptimize(l.world->getLocation(v, 1000 + (i & 1023), 1200 + ((i * 7) & 1023)));
        benchmark::DoNotOptimize(v[0].y);
        ++i;
    }
    unload(l);
}
BENCHMARK(BM_GetLocationCached);

void BM_GetRowHeights(benchmark::State& state) {
    Setup setup;
    Loaded l = load(worldfile::build(largest()));
    static f32 row[896];
    s32 r = 0;
    for (auto _ : state) {
        l.world->getRowHeights(r, row);
        benchmark::DoNotOptimize(row[r]);
        // r is both the row and the index read back, so it wraps after 895.
        r = r == 895 ? 0 : r + 1;
    }
    unload(l);
}
BENCHMARK(BM_GetRowHeights);

void BM_LoadLargestWorld(benchmark::State& state) {
    Setup setup;
    const mkdisc::Bytes bytes = worldfile::build(largest());
    for (auto _ : state) {
        Loaded l = load(bytes);
        benchmark::DoNotOptimize(l.world->stmList.size());
        // Teardown is left out of the time; the copy inside load() is counted.
        state.PauseTiming();
        unload(l);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLargestWorld)->Unit(benchmark::kMillisecond);

} // namespace
