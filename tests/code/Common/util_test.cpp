// Debug lines and body outlines through the engine's primitive buffer; the profiling timer.
#include "Common/Util.h"
#include "Common/timer.h"

#include "kiva/hal/render/hal2d_fixture.h"
#include "support/physics_scene.h"

namespace {

// The lines queued since task `from`, as their two vertices.
std::vector<std::pair<_kv_vertex, _kv_vertex>> linesSince(s32 from) {
    std::vector<std::pair<_kv_vertex, _kv_vertex>> out;
    // Primitive packets count only when their ninth word is 4, and each adds just its first two
    // vertices.
    for (const Batch& b : primitiveBatches(from))
        for (const Packet& p : b.packets)
            if (p.kind == Packet::PRIMITIVE && p.words[8] == 4)
                out.emplace_back(verticesOf(p)[0], verticesOf(p)[1]);
    return out;
}

// Gives each test a 3D view and an engine frame already begun, so that drawing calls can queue
// their primitives at once.
class Util : public Hal2dTest {
  protected:
    _kv_view view3d{};
    void SetUp() override {
        Hal2dTest::SetUp();
        kvDisplayCreateView3D(&view3d, 0, 0, 640, 448, 1.0f, 10000.0f, 0);
        kvEngineBeginFrame();
    }
};

TEST_F(Util, ALineRunsFromToToFromInItsColourOpaque) {
    // The task count is taken before drawing, so that linesSince skips whatever was queued
    // earlier.
    const s32 from = kvDmaBuild->numTasks;
    _vector3d a{1, 2, 3}, b{4, 5, 6};
    CUtil::drawLine(&view3d, &a, &b, 10, 20, 30);
    CUtil::drawLine(&view3d, &a, &a, 1, 1, 1); // one point: drawn, no failure
    const auto lines = linesSince(from);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first.x, 4.0f); // v1 at `to`
    EXPECT_EQ(lines[0].second.z, 3.0f);
    EXPECT_EQ(lines[0].first.r, 10u);
    EXPECT_EQ(lines[0].second.b, 30u);
    EXPECT_EQ(lines[0].first.a, 255u);
    EXPECT_EQ(kvPrimTexture, 0u);
    EXPECT_EQ(kvPrimAlpha, 1u);
}

TEST_F(Util, ABoxHullDrawsThreeEdgesPerTriangleAndAHeightfieldNothing) {
    Havok::Toolkit tk;
    Havok::RigidBody* box = scene::makeBox(1, 2, 3, 1, 4);
    tk.addRigidBody(box, Havok::Vector3(0.5f, 0, 0), Havok::Quaternion());
    s32 from = kvDmaBuild->numTasks;
    CUtil::drawDebugRigidBody(box, &view3d, 255, 0, 0);
    const auto lines = linesSince(from);
    // Six faces of two triangles make 12, times three edges is 36. Edges shared by two triangles
    // are drawn twice, not merged.
    ASSERT_EQ(lines.size(), 36u);
    // Game units: the kit's world vertices times 100.
    for (const auto& l : lines) {
        // The box reaches 1 either side of its centre at x = 0.5, so x is -0.5 or 1.5, scaled to
        // -50 or 150; z is 3 either way, hence 300.
        EXPECT_TRUE(l.first.x == -50.0f || l.first.x == 150.0f) << l.first.x;
        EXPECT_TRUE(l.first.z == -300.0f || l.first.z == 300.0f) << l.first.z;
    }

    auto* hf = new scene::TestHeightField(16, 1.0f);
    Havok::RigidBody* ground = scene::makeGround(tk, hf);
    // Gives up the test's own reference only after makeGround has taken the shape, since the
    // ground body is still drawn below.
    hf->removeReference();
    // The mark is taken again, or the box's 36 lines would be counted here too.
    from = kvDmaBuild->numTasks;
    CUtil::drawDebugRigidBody(ground, &view3d, 0, 255, 0);
    EXPECT_TRUE(linesSince(from).empty());
}

TEST(Timer, TheAccessorMakesOneAndAFreshOneAfterDeletion) {
    // Holds only while nothing earlier in the process has left a timer behind.
    EXPECT_EQ(CTimer::timerPtr, nullptr);
    CTimer* t = CTimer::getTimerPtr();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CTimer::getTimerPtr(), t);
    delete t;
    // Deleting the timer must clear the static pointer, otherwise the accessor would hand out a
    // dangling one.
    EXPECT_EQ(CTimer::timerPtr, nullptr);
    // The new address is not compared with t, because the allocator may reuse the same memory.
    EXPECT_NE(CTimer::getTimerPtr(), nullptr);
    // Leaves the pointer null again for whichever test runs next.
    delete CTimer::timerPtr;
}

} // namespace
