// Steps per second of a race-sized scene: 8 two-wheel vehicles driving, their rider bodies, a
// 896 x 896 heightfield and 50 fixed convex objects. A race needs 50 steps a second.
#include "tests/support/physics_scene.cpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace scene;

struct RaceScene {
    Toolkit* tk;
    TestHeightField* hf;
    IntersectionSolver is;
    std::vector<Bike*> bikes;
    std::vector<RigidBody*> riders;
    bool riding;
    float t = 0;
    // riding: the rider bodies are pinned and follow their bikes, as while racing; otherwise they
    // lie free on rough ground, as after a crash.
    explicit RaceScene(bool riding_) : riding(riding_) {
        tk = new Toolkit(1);
        tk->getDefaultSubspace()->setGravity(Vector3(0, 15.1074f, 0));
        hf = new TestHeightField(896, 0.4f);
        RigidBody* ground = makeGround(*tk, hf);
        hf->removeReference();
        is.addRigidBody(ground);
        for (int i = 0; i < 50; ++i) {
            RigidBody* b = makeBox(0.3f + 0.02f * (i % 5), 0.5f, 0.3f, 100, 2);
            b->setPinned(true);
            float x = 2.0f + float(i % 10) * 2.0f, z = 60.0f + float(i / 10) * 3.0f;
            tk->addRigidBody(b, Vector3(x, groundY(hf, x, z) - 0.5f, z), Quaternion());
            is.addRigidBody(b);
        }
        for (int i = 0; i < 8; ++i) {
            float x = 6.0f + 7.0f * float(i % 2), z = 6.0f + 6.5f * float(i / 2);
            Bike* b = makeBike(*tk, is, Vector3(x, 3.6f, z));
            b->input->m_acceleratorPedalInput = 0.4f;
            b->input->m_steeringWheelInput = 0.35f;
            bikes.push_back(b);
            RigidBody* rider = makeBox(0.25f, 0.6f, 0.25f, 100, 1u << (7 + 2 * i));
            rider->setMass(3000);
            tk->getDefaultCollisionDetector()->disableCollisionGroups(7, 8 + 2 * i);
            float rx = 25.0f + 1.5f * float(i), rz = 20.0f + 2.0f * float(i);
            tk->addRigidBody(rider, Vector3(rx, groundY(hf, rx, rz) - 1.0f, rz), Quaternion());
            rider->setPinned(riding);
            riders.push_back(rider);
        }
        step(100);
    }
    ~RaceScene() {
        for (Bike* b : bikes) delete b;
        delete tk;
    }
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            if (riding)
                for (size_t k = 0; k < riders.size(); ++k) {
                    Transform c = bikes[k]->chassis->getDisplayToWorldTransform();
                    riders[k]->setDisplayToWorldTransform(
                        Transform(c.m_translation + Vector3(0, -0.8f, 0), c.m_rotation));
                }
            t += 0.02f;
            tk->getDefaultWorld()->stepTo(t, 1);
        }
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    RaceScene scene(state.range(0) != 0);
    for (auto _ : state) scene.step(1);
    state.counters["steps_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Argument 1: riders on their bikes; 0: eight riders lying on rough ground. Two seconds each for a steady
// figure; the suite's smoke run (KV_BENCH_SMOKE set) only checks that the scene steps.
const double kMinTime = std::getenv("KV_BENCH_SMOKE") ? 0.01 : 2.0;
BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(0)->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);

} // namespace
