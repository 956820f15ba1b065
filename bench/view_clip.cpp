// The eight-corner frustum test of a 3D view object (calculateLodDepthClip: the distance, the level of
// detail, then the box's corners through the local-to-bounding-clip matrix), as each placed object and
// subtile runs it every frame. Reports the time per test; target below 50 ns.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "RqGame.h"
#include "Views/3DViewObject.h"
#include "base/x_memory.h"
#include "base/x_vector.h"
#include "hal/engine.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EightCornerClipTest(benchmark::State& state) {
    x_MemoryInit();
    CRqGame::viewDistanceObjectAdjustment = 1000;
    C3DViewObject::objectLod1Depth = 10, C3DViewObject::objectLod2Depth = 20,
    C3DViewObject::objectFarClipDepth = 40;
    CModel* model = CModel::getModelPtr();
    model->objects.push_back(new CCamera);
    C3DView view(0, 1);
    view._cameraID = 0;
    // Boxes inside, across a plane and outside, so each outcome is in the mix.
    CBoundingModelObject objects[3];
    const f32 minX[3] = {-0.5f, 0.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        objects[i].bBox.setBoundingBox(minX[i], -0.5f, -0.5f, minX[i] + 1.0f, 0.5f, 0.5f);
        objects[i].position = rqVector3d(300.0f * i, 0, 500);
    }
    M4_Identity(kvEngineLocalToBoundingClip);
    C3DViewObject drawer(1, -1);
    int i = 0;
    for (auto _ : state) {
        drawer.calculateLodDepthClip(&view, &objects[i]);
        benchmark::DoNotOptimize(drawer.drawWithClipping);
        i = i == 2 ? 0 : i + 1;
    }
    delete model;
}
BENCHMARK(BM_EightCornerClipTest);

} // namespace
