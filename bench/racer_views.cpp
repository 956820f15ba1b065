// Eight racers' riders and bikes through their views for two screens, as a split-screen race frame runs
// them: each view's update (motion, stunt and crash choice, the skeleton's pose, wheels and suspension)
// and its draw call down to the HAL's packets. The GS is left out: the frame's packets are sent and the
// next frame started outside the timing. Reports the time per frame; target below 2 ms on one core.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/RiderView.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "Views/HavokPhysicsView.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "hal/hardware/hdma.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRacers = 8, kScreens = 2;

void BM_RacerViewsFrame(benchmark::State& state) {
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    void* pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
    if (!pack) {
        state.SkipWithError("COMMON\\rq02dat.bin is not on the disc");
        return;
    }
    // Descriptions 0: the rider (geometries 89, 90, 91), 1: the bike (85, 86, 87), by level of detail.
    const u32 geos[2][3] = {{89, 90, 91}, {85, 86, 87}};
    for (const auto& levels : geos) {
        auto* d = new CObjectDescription;
        for (u32 sub : levels) {
            CFileManager& fm = *CFileManager::fileManagerPtr;
            auto* g =
                new CGeometry(fm.loadSubFile(pack, sub), static_cast<u32>(fm.getSubFileLength(pack, sub)));
            d->addGeometryId(CResourceStorage<CGeometry>::instance.add(g));
        }
        CResourceStorage<CObjectDescription>::instance.add(d);
    }
    CGameOptions options;
    options.gameOptions = 0x2000 | 0x4000; // riders and bikes drawn
    CRqGame::gameOptions = &options;
    CRqGame::viewDistanceObjectAdjustment = 1000;
    CRqGame::splitScreen = 1;
    CPauseObj::pauseSwitch = 0;
    C3DViewObject::objectFarClipDepth = 300, C3DViewObject::objectLod1Depth = 100,
    C3DViewObject::objectLod2Depth = 200;

    // Objects 0 and 1 the screens' cameras, then each racer's rider and bike; the racers side by side
    // ahead of the cameras (cm), 5 m and 155 m away so that every level of detail is drawn.
    CModel* model = CModel::getModelPtr();
    model->objects.push_back(new CCamera);
    model->objects.push_back(new CCamera);
    std::vector<C3DView*> screens;
    for (int s = 0; s < kScreens; ++s) {
        screens.push_back(new C3DView(static_cast<u32>(s), kScreens));
        screens.back()->_cameraID = s;
    }
    std::vector<CMotionView*> views; // per screen: rider, bike, rider, bike, ...
    for (int r = 0; r < kRacers; ++r) {
        const int riderId = static_cast<int>(model->objects.size());
        auto* rider = new CRiderModel;
        auto* bike = new HavokBike;
        rider->bikeId = riderId + 1;
        const rqVector3d at(200.0f * (r % 4) - 300.0f, 0, 500.0f + 15000.0f * (r / 4));
        rider->position = at, bike->position = at;
        bike->linearVelocityMag = 20;
        bike->wheelInfo[0].m_isInContact = bike->wheelInfo[1].m_isInContact = true;
        bike->wheelInfo[0].m_spinVelocity = bike->wheelInfo[1].m_spinVelocity = 30;
        model->objects.push_back(rider);
        model->objects.push_back(bike);
    }
    for (int s = 0; s < kScreens; ++s)
        for (int r = 0; r < kRacers; ++r) {
            const int riderId = 2 + 2 * r;
            auto* bikeView = new CHavokPhysicsView(riderId + 1, 1, r, 2, 0, pack);
            auto* riderView = new CRiderView(riderId, 0, r, 0, 0, pack);
            riderView->SetBikeView(bikeView);
            views.push_back(riderView);
            views.push_back(bikeView);
        }
    std::fflush(stdout);

    const f32 dt = 1.0f / 60;
    for (auto _ : state) {
        for (int s = 0; s < kScreens; ++s) {
            C3DView* screen = screens[static_cast<size_t>(s)];
            for (int i = 0; i < 2 * kRacers; ++i) {
                CMotionView* v = views[static_cast<size_t>(s * 2 * kRacers + i)];
                v->update(screen, dt);
                v->render(screen);
            }
        }
        state.PauseTiming();
        kvEngineEndFrame();
        kvEngineBeginFrame();
        while (!kvDmaTasksAreComplete()) ee::pump();
        state.ResumeTiming();
    }
    int drawn = 0;
    for (CMotionView* v : views) drawn += v->LOD >= 0;
    state.counters["drawn"] = drawn;
    for (CMotionView* v : views) delete v;
    for (C3DView* s : screens) delete s;
    delete model;
    CRqGame::gameOptions = nullptr;
    CRqGame::splitScreen = 0;
}
BENCHMARK(BM_RacerViewsFrame)->Unit(benchmark::kMillisecond);

} // namespace
