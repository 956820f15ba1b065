// One model sub-step as the race runs it: 16 input packets dispatched, the kit stepped 0.02 s (no
// bodies) and 300 objects updated. Target: under 20 us a sub-step on one core.
#include "Bases/MODEL/model.h"
#include "PauseObj.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class Mover : public CDynamicObject {
  public:
    void doAction(const CPacket& p, float) override { action = p._action; }
    void update(float) override {
        position.x += linearVelocity.x * 0.02f;
        position.z += linearVelocity.z * 0.02f;
    }
    s32 action = 0;
};

void BM_ModelSubStep(benchmark::State& state) {
    CPauseObj::pauseSwitch = 0;
    CModel* model = CModel::getModelPtr();
    for (int i = 0; i < 300; ++i) {
        auto* m = new Mover;
        m->linearVelocity = rqVector3d(1, 0, 2);
        m->maxUpdates = i % 10 == 0 ? 1 : 100; // cameras and the world model: last sub-step only
        model->objects.push_back(m);
    }
    unsigned char parms[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<CPacket> packets;
    for (int i = 0; i < 16; ++i) packets.emplace_back(i * 17, PKT_ACTION, 1 << (i % 19), parms);
    model->updatesPerFrame = 2;
    float t = 0;
    for (auto _ : state) {
        if (model->updateCount == 2) model->updateCount = 0;
        t += 0.02f;
        model->processPackets(packets, 0);
        model->update(t);
    }
    benchmark::DoNotOptimize(model->objects[0]->position.x);
    delete model;
}
BENCHMARK(BM_ModelSubStep);

} // namespace
