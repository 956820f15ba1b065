// Small scenes against the physics kit: heightfield, groups, events, phantoms, pinning, activation,
// teleports, bad input, determinism.
#include "platform/physics/physics_control.h"
#include "tests/support/child_hash.h"
#include "tests/support/physics_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace scene;

namespace {

Quaternion I() { return Quaternion(); }

// Keeps both kinds of event in one list, in order of arrival. A phantom record has no speed or
// normal (both zero) and a collision record has phase 0, so read the phantom flag before trusting
// those fields.
struct Recorder {
    struct Rec {
        int step;
        RigidBody* a;
        RigidBody* b;
        float nrv;
        Vector3 n;
        uint32_t phase;
        bool phantom;
    };
    std::vector<Rec> recs;
    // Advanced by stepCounted() just before each step, so events of the first step carry 1.
    // Calling step() directly leaves it behind.
    int step = 0;
    // The cast is unchecked. It holds because EventWorld registers this handler under the
    // collision event's ID alone, and the phantom handler under the phantom one.
    void onCollide(Event& e) {
        auto& ce = static_cast<CollisionEvent&>(e);
        recs.push_back(
            {step, ce.m_objectA->getEntity(), ce.m_objectB->getEntity(), ce.m_nrv, ce.m_normal, 0, false});
    }
    void onPhantom(Event& e) {
        auto& pe = static_cast<PhantomPenetrationEvent&>(e);
        recs.push_back({step, pe.m_objectA->getEntity(), pe.m_objectB->getEntity(), 0, {}, pe.m_phase, true});
    }
};

// The race's set-up of events: a filter on the resolver, proxies for both event kinds.
struct EventWorld : Scene {
    Recorder rec;
    CollisionEventFilter* filter;
    // The resolver sends its events into the filter, which is built on the subspace's delegator,
    // and the callbacks are registered on that same subspace. The proxies keep a pointer to rec,
    // so rec must stay where it is while events can arrive.
    EventWorld() {
        Subspace* s = tk->getDefaultSubspace();
        filter = new CollisionEventFilter(s->getEventDelegator(), s);
        s->getResolver()->setEventPipe(filter);
        auto* c = new EventCallbackProxy<Recorder>(&rec, &Recorder::onCollide);
        auto* p = new EventCallbackProxy<Recorder>(&rec, &Recorder::onPhantom);
        tk->getDefaultCleanup()->remember(c);
        tk->getDefaultCleanup()->remember(p);
        s->registerCallbackObject(c, CollisionEvent::defaultID);
        s->registerCallbackObject(p, PhantomPenetrationEvent::defaultID);
    }
    // Runs before the base Scene is destroyed, so the filter goes while the subspace it was built
    // on still exists. The proxies are not deleted here, as they were handed to the toolkit's
    // cleanup.
    ~EventWorld() { delete filter; }
    // Collision events need this call for at least one body of the pair; the null partner stands
    // for any other body. Phantom events arrive without it. The 1.0f is the least approach speed
    // that the event test below expects to see reported.
    void interest(RigidBody* b) {
        for (Primitive* p : b->getCollidableList())
            filter->registerInterest(p, nullptr, 1.0f, 0.0f, CollisionEvent::defaultID);
    }
    void stepCounted(int n) {
        for (int i = 0; i < n; ++i) {
            ++rec.step;
            step(1);
        }
    }
};

// Height of the underside of a level box whose half height is hy. The y axis points down, so the
// underside is at the larger y.
float bottomY(RigidBody* b, float hy) { return b->getDisplayToWorldTransform().m_translation.y + hy; }

} // namespace

TEST(PhysicsHeightField, BoxComesToRestAtTheHeightOfTheHeightFunction) {
    Scene w;
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    w.tk->addRigidBody(box, Vector3(6, 2, 7), I());
    w.step(250);
    float ground = groundY(w.hf, 6, 7);
    EXPECT_FLOAT_EQ(ground, 0.01f * kFlatH);
    EXPECT_NEAR(bottomY(box, 0.3f), ground, 0.02f);
    EXPECT_LT(box->m_linearVelocity.length(), 0.05f);
    // Rows are read from the game once each.
    int calls = w.hf->m_rowCalls;
    // The box now lies still on rows that were already read, so more steps must not ask for
    // another.
    w.step(20);
    EXPECT_EQ(w.hf->m_rowCalls, calls);
}

// Casts rays at some 400 scattered points and compares height and normal with the height function.
// It also works out what the opposite cell diagonal would give, to prove that the points can tell
// the two splits apart.
TEST(PhysicsHeightField, TrianglesAreTheGamesSplit) {
    Scene w;
    Subspace* s = w.tk->getDefaultSubspace();
    int differsFromOtherSplit = 0;
    for (int i = 0; i < 400; ++i) {
        // Points inside cells of the bumpy part, away from the cell diagonals.
        int c = 52 + (i * 7) % 60, r = 1 + (i * 11) % 120;
        float fx = 0.1f + 0.8f * float((i * 37) % 97) / 97.0f,
              fz = 0.1f + 0.8f * float((i * 53) % 89) / 89.0f;
        // Near either diagonal a rounding error could pick the neighbouring triangle, so those
        // points are left out. For i = 3, fx is about 0.215 and fz 0.729: they sum to 0.945, just
        // outside the band of 0.05 around 1, so the point is used.
        if (std::fabs(fx + fz - 1.0f) < 0.05f || std::fabs(fx - fz) < 0.05f) continue;
        float x = (c + fx) * 0.4f, z = (r + fz) * 0.4f;
        Subspace::RayHit hit{};
        // Cast from y = -50 to y = 50, which is downwards, so the ray meets the ground from above.
        ASSERT_TRUE(s->castRay(Vector3(x, -50, z), Vector3(x, 50, z), nullptr, nullptr, hit));
        float want = groundY(w.hf, x, z);
        EXPECT_NEAR(hit.point.y, want, 2e-3f) << "at " << x << "," << z;
        float h;
        Vector3 n;
        ASSERT_TRUE(w.hf->getHeightAndNormalAt(x, z, h, n));
        EXPECT_NEAR(hit.normal.dot(n), 1.0f, 1e-4f);
        // The opposite split (Bullet's zigzag parity) would answer differently here.
        auto H = [](int cc, int rr) { return 0.01f * sampleHeight(cc, rr); };
        float other;
        // The split alternates by row, so the opposite one does too: odd rows get the (1,0)-(0,1)
        // diagonal here and even rows the (0,0)-(1,1) one.
        bool even = (r & 1) == 0;
        if (!even) { // other split: along (1,0)-(0,1)
            other = fx + fz < 1 ? H(c, r) + fx * (H(c + 1, r) - H(c, r)) + fz * (H(c, r + 1) - H(c, r))
                                : H(c + 1, r + 1) + (1 - fx) * (H(c, r + 1) - H(c + 1, r + 1)) +
                                      (1 - fz) * (H(c + 1, r) - H(c + 1, r + 1));
        } else { // other split: along (0,0)-(1,1)
            // Walks the two cell edges of the triangle that holds the point. With fx = 0.215 and
            // fz = 0.729 the second branch applies: start at H(c, r), go 0.729 of the way along z,
            // then add 0.215 of the rise along x on the far edge.
            other = fz < fx ? H(c, r) + fx * (H(c + 1, r) - H(c, r)) + fz * (H(c + 1, r + 1) - H(c + 1, r))
                            : H(c, r) + fz * (H(c, r + 1) - H(c, r)) + fx * (H(c + 1, r + 1) - H(c, r + 1));
        }
        if (std::fabs(other - want) > 0.01f) ++differsFromOtherSplit;
    }
    // Without this count the test would also pass on ground so even that both splits give the same
    // heights.
    EXPECT_GT(differsFromOtherSplit, 50);
    // No triangle past the far edge or at negative coordinates: rays miss there.
    Subspace::RayHit hit{};
    // 127.5 cells is half a cell past column 127, and -0.2 below is half a cell before column 0.
    EXPECT_FALSE(
        s->castRay(Vector3(127.5f * 0.4f, -50, 10), Vector3(127.5f * 0.4f, 50, 10), nullptr, nullptr, hit));
    EXPECT_FALSE(s->castRay(Vector3(-0.2f, -50, 10), Vector3(-0.2f, 50, 10), nullptr, nullptr, hit));
}

// Skipping the triangles beyond a hull's reach only saves time: boxes of several shapes, thrown
// spinning onto the rolling ground, tumble and slide to the very same states as with the full walk.
TEST(PhysicsHeightField, SkippingFarTrianglesLeavesEveryStateAsTheFullWalk) {
    // Runs the whole scene with skipping on or off and returns a hash of the final states. The
    // switch is not part of the Scene, so it is set before the scene is built and put back to true
    // before returning, or later tests would inherit it.
    auto run = [](bool skipping) {
        setGroundTriangleSkipping(skipping);
        Scene w;
        const float sizes[][3] = {{0.29f, 1.1f, 0.6f},
                                  {0.35f, 0.35f, 0.7f},
                                  {0.6f, 0.05f, 0.4f},
                                  {0.09f, 0.09f, 0.18f},
                                  {0.5f, 0.5f, 0.5f}};
        std::vector<RigidBody*> boxes;
        for (int i = 0; i < 5; ++i) {
            RigidBody* b = makeBox(sizes[i][0], sizes[i][1], sizes[i][2], 100, 8);
            w.tk->addRigidBody(b, Vector3(22.0f + 4.0f * i, 2.0f, 8.0f + 5.0f * i),
                               Quaternion::fromAxisAngle(Vector3(0.6f, 0, 0.8f), 0.7f * i + 0.3f));
            b->m_linearVelocity = Vector3(3.0f - i, 0, 1.5f * i - 2.0f);
            b->m_angularVelocity = Vector3(2.0f, -1.0f * i, 3.0f);
            boxes.push_back(b);
        }
        w.step(300);
        // Both runs start from the same value and hash the bodies in the same order. Each hash
        // feeds the next, so a change of order would change the result.
        uint64_t h = 1469598103934665603ull;
        for (RigidBody* b : boxes) h = hashBody(h, b);
        setGroundTriangleSkipping(true);
        return h;
    };
    // The counter is a running total, so only differences count: the full walk must add nothing,
    // and the other run more than 1000, which proves that triangles really were skipped.
    const uint64_t skippedBefore = groundTrianglesSkipped();
    const uint64_t full = run(false);
    EXPECT_EQ(groundTrianglesSkipped(), skippedBefore);
    EXPECT_EQ(run(true), full);
    EXPECT_GT(groundTrianglesSkipped(), skippedBefore + 1000);
}

// The table's top is at 2 - 0.2 = 1.8, so the box settles with its centre at 1.5. Group n is bit n
// - 1 of a body's word, while the detector's enable and disable calls take the group numbers
// themselves.
TEST(PhysicsGroups, PairDisabledBetweenStepsStopsATouchingPairInTheNextStep) {
    Scene w;
    CollisionDetector* cd = w.tk->getDefaultCollisionDetector();
    RigidBody* table = makeBox(1, 0.2f, 1, 100, 1u << 1); // group 2
    table->setPinned(true);
    w.tk->addRigidBody(table, Vector3(5, 2, 5), I());
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 1u << 3); // group 4
    w.tk->addRigidBody(box, Vector3(5, 1.45f, 5), I());
    w.step(60);
    float rest = box->getDisplayToWorldTransform().m_translation.y;
    EXPECT_NEAR(rest, 2 - 0.2f - 0.3f, 0.02f);
    EXPECT_LT(std::fabs(box->m_linearVelocity.y), 0.02f);
    // Disabled as (4, 2) and queried as (2, 4): the order of the two groups must not matter.
    cd->disableCollisionGroups(4, 2);
    EXPECT_FALSE(cd->isCollisionEnabled(2, 4));
    w.step(1);
    // One step of gravity from rest gives about 0.302. A contact kept from the step before would
    // hold the speed near 0.
    EXPECT_NEAR(box->m_linearVelocity.y, 15.1074f * 0.02f, 1e-3f); // free fall from this step on
    w.step(20);
    EXPECT_GT(box->getDisplayToWorldTransform().m_translation.y, rest + 0.5f);
    // Words with several bits: any enabled pair is enough.
    EXPECT_TRUE(cd->canCollide((1u << 1) | (1u << 4), 1u << 3));
    // The word above passed through its second bit, as group 5 against group 4 is still enabled.
    // Group 2 alone has no enabled pair left.
    EXPECT_FALSE(cd->canCollide(1u << 1, 1u << 3));
}

// Writes made by an action count in the step that runs it, as writes between steps do.
TEST(PhysicsGroups, GroupOrPhantomChangeMadeByAnActionCountsInThatStep) {
    // Does nothing until write is set, then makes that write once and disarms itself. It can
    // therefore stay registered while the box settles.
    struct Write : Action {
        Primitive* p = nullptr;
        void (*write)(Primitive*) = nullptr;
        void applyAction(const StepInfo&) override {
            if (write) write(p);
            write = nullptr;
        }
    };
    const struct {
        const char* what;
        void (*write)(Primitive*);
    } cases[] = {
        {"groups cleared", [](Primitive* p) { p->m_collisionGroups = 0; }},
        {"phantom set", [](Primitive* p) { p->m_isPhantom = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene w;
        RigidBody* table = makeBox(1, 0.2f, 1, 100, 1u << 1);
        table->setPinned(true);
        w.tk->addRigidBody(table, Vector3(5, 2, 5), I());
        RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 1u << 1);
        w.tk->addRigidBody(box, Vector3(5, 1.45f, 5), I());
        Write action;
        action.p = box->getCollidableList()[0];
        w.tk->getDefaultRigidCollection()->addAction(&action, 0);
        w.step(60);
        ASSERT_LT(std::fabs(box->m_linearVelocity.y), 0.02f); // at rest on the table
        // Armed only now that the box is at rest, so the change happens inside the next step and
        // not before it.
        action.write = c.write;
        w.step(1);
        EXPECT_NEAR(box->m_linearVelocity.y, 15.1074f * 0.02f, 1e-3f); // free fall from this step on
        // The action is a local declared after the scene and is destroyed before it, so it has to
        // leave the collection first.
        w.tk->getDefaultRigidCollection()->removeAction(&action);
    }
}

// The boxes fall 1.0 and 2.5 onto the base, reaching it at speeds of roughly 5.5 and 8.7, well
// over the reporting limit of 1. They stand 0.4 apart, so they meet the base and not each other.
TEST(PhysicsEvents, ArriveAThenBWithPositiveApproachSpeedOncePerPairAndStep) {
    EventWorld w;
    RigidBody* base = makeBox(1, 0.2f, 1, 100, 8);
    base->setPinned(true);
    w.tk->addRigidBody(base, Vector3(5, 2, 5), I());
    RigidBody* a = makeBox(0.3f, 0.3f, 0.3f, 100, 8); // created before b: object A of their pair
    RigidBody* b = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    w.tk->addRigidBody(a, Vector3(4.5f, 0.5f, 5), I());
    w.tk->addRigidBody(b, Vector3(5.5f, -1.0f, 5), I());
    // Interest is registered for the falling boxes only. The base is still reported as object A,
    // since one interested body is enough and the order in the pair follows the serial numbers.
    w.interest(a);
    w.interest(b);
    w.stepCounted(150);
    int hitsA = 0, hitsB = 0;
    for (size_t i = 0; i < w.rec.recs.size(); ++i) {
        const auto& r = w.rec.recs[i];
        ASSERT_FALSE(r.phantom);
        EXPECT_GE(r.nrv, 1.0f);
        EXPECT_LT(r.a->getSerial(), r.b->getSerial());
        EXPECT_EQ(r.a, base);   // both land on the base, created first
        EXPECT_GT(r.n.y, 0.9f); // pushes A (the base, below) down, away from B
        // Compares each record with all later ones, so a second report of the same pair in the
        // same step is found wherever it stands in the list.
        for (size_t j = i + 1; j < w.rec.recs.size(); ++j)
            EXPECT_FALSE(w.rec.recs[j].step == r.step && w.rec.recs[j].a == r.a && w.rec.recs[j].b == r.b);
        hitsA += r.b == a;
        hitsB += r.b == b;
    }
    EXPECT_GE(hitsA, 1);
    EXPECT_GE(hitsB, 1);
    // Resting contacts report nothing: the last 50 steps are quiet.
    for (const auto& r : w.rec.recs) EXPECT_LT(r.step, 100);
}

// The area spans y from 0.5 to 1.5 and the box starts above it with its underside at -0.8, so it
// has to enter, cross and leave. No interest is registered, which is why every record must be a
// phantom one.
TEST(PhysicsEvents, PhantomBeginAndEndArriveOnceEach) {
    EventWorld w;
    RigidBody* area = makeBox(1, 0.5f, 1, 100, 2);
    area->setPinned(true);
    area->getCollidableList()[0]->m_isPhantom = true;
    w.tk->addRigidBody(area, Vector3(10, 1, 10), I());
    RigidBody* box = makeBox(0.2f, 0.2f, 0.2f, 100, 8);
    w.tk->addRigidBody(box, Vector3(10, -1, 10), I());
    w.stepCounted(120);
    int begins = 0, ends = 0, beginStep = -1, endStep = -1;
    for (const auto& r : w.rec.recs) {
        ASSERT_TRUE(r.phantom);
        EXPECT_EQ(r.a, area);
        if (r.phase == PhantomPenetrationEvent::PHASE_BEGIN) {
            ++begins;
            beginStep = r.step;
        } else {
            // Any phase other than begin is counted here, so one begin and one end together mean
            // exactly two records.
            ++ends;
            endStep = r.step;
        }
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_LT(beginStep, endStep);
    // It fell through (no response) and now rests on the ground.
    EXPECT_NEAR(bottomY(box, 0.2f), groundY(w.hf, 10, 10), 0.02f);
}

// The pinned body's position is compared exactly, not within a tolerance: neither gravity nor the
// box landing on it may change a single bit.
TEST(PhysicsBodies, PinnedBodyStaysPutButStopsAFallingOne) {
    Scene w;
    RigidBody* pin = makeBox(0.5f, 0.5f, 0.5f, 100, 8);
    pin->setPinned(true);
    Vector3 at(8, 1, 8);
    w.tk->addRigidBody(pin, at, I());
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    w.tk->addRigidBody(box, Vector3(8, -1, 8), I());
    w.step(120);
    Transform t = pin->getDisplayToWorldTransform();
    EXPECT_EQ(t.m_translation.x, at.x);
    EXPECT_EQ(t.m_translation.y, at.y);
    EXPECT_EQ(t.m_translation.z, at.z);
    // The pinned box's top is at 1 - 0.5 = 0.5, and that is where the other's underside must rest.
    EXPECT_NEAR(bottomY(box, 0.3f), 0.5f, 0.02f);
    // Unpinned, it falls to the ground with its own mass.
    pin->setPinned(false);
    w.step(150);
    EXPECT_NEAR(bottomY(pin, 0.5f), groundY(w.hf, 8, 8), 0.03f);
}

TEST(PhysicsBodies, InactiveBodyIsPassedThroughAndReportsNothing) {
    EventWorld w;
    RigidBody* ghost = makeBox(0.5f, 0.5f, 0.5f, 100, 8);
    w.tk->addRigidBody(ghost, Vector3(12, 1, 12), I());
    ghost->setActive(false, true);
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    w.tk->addRigidBody(box, Vector3(12, -1, 12), I());
    w.interest(ghost);
    w.interest(box);
    // Shows that the box's centre really went through the space of the inactive body. Without it,
    // a box that missed the body would also leave no pairs and no events.
    bool everInside = false;
    for (int i = 0; i < 150; ++i) {
        w.stepCounted(1);
        float y = box->getDisplayToWorldTransform().m_translation.y;
        if (std::fabs(y - 1) < 0.5f) everInside = true;
        // Checked after every single step, because a pair could appear briefly during the fall and
        // be gone by the end.
        for (const CollidablePair& p : w.tk->getDefaultCollisionDetector()->getInterpenetrations())
            EXPECT_TRUE(p.m_objectA->getEntity() != ghost && p.m_objectB->getEntity() != ghost);
    }
    EXPECT_TRUE(everInside);
    for (const auto& r : w.rec.recs) EXPECT_TRUE(r.a != ghost && r.b != ghost);
    EXPECT_EQ(ghost->getDisplayToWorldTransform().m_translation.y, 1.0f); // not simulated
    EXPECT_NEAR(bottomY(box, 0.3f), groundY(w.hf, 12, 12), 0.02f);
    // Active again, it collides: put just above the box, it comes to rest on it.
    ghost->setActive(true, true);
    Vector3 top = box->getDisplayToWorldTransform().m_translation;
    // The half heights add up to 0.5 + 0.3 = 0.8, so 0.85 leaves a gap of 0.05 and the bodies do
    // not start inside each other.
    ghost->setDisplayToWorldTransform(Transform(Vector3(top.x, top.y - 0.85f, top.z), I()));
    w.step(100);
    // It rests on the smaller box, whose full height is 0.6, so its underside is that far above
    // the ground.
    EXPECT_NEAR(bottomY(ghost, 0.5f), groundY(w.hf, 12, 12) - 0.6f, 0.04f)
        << ghost->m_position.x << " " << ghost->m_position.z << " box " << box->m_position.x << " "
        << box->m_position.y << " " << box->m_position.z;
}

TEST(PhysicsBodies, TeleportedBodyIsWhereItWasPutAfterTheNextStep) {
    Scene w;
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    RigidBody* pin = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    pin->setPinned(true);
    w.tk->addRigidBody(box, Vector3(3, 0, 3), I());
    w.tk->addRigidBody(pin, Vector3(4, 0, 4), I());
    w.step(30);
    Quaternion q = Quaternion::fromAxisAngle(Vector3(0, 1, 0), 0.7f);
    box->setDisplayToWorldTransform(Transform(Vector3(15, 1, 15), q));
    // Cleared so that the next step starts from rest and the speed of the earlier fall does not
    // add to the expected movement.
    box->m_linearVelocity.setZero();
    box->m_angularVelocity.setZero();
    pin->setDisplayToWorldTransform(Transform(Vector3(16, 1, 16), q));
    Transform before = pin->getDisplayToWorldTransform();
    EXPECT_EQ(before.m_rotation.real, q.real); // stored exactly
    w.step(1);
    Transform t = box->getDisplayToWorldTransform();
    EXPECT_NEAR(t.m_translation.x, 15, 1e-4f);
    // Speed is updated before position, so even the first step from rest moves the body: 15.1074 x
    // 0.02 x 0.02, about 0.006 downwards.
    EXPECT_NEAR(t.m_translation.y, 1 + 15.1074f * 0.02f * 0.02f, 1e-4f);
    EXPECT_NEAR(t.m_translation.z, 15, 1e-4f);
    EXPECT_EQ(pin->getDisplayToWorldTransform().m_translation.x, 16.0f);
    EXPECT_EQ(pin->getDisplayToWorldTransform().m_rotation.imag.y, q.imag.y);
}

// With the usual right-handed quarter turn about x, the offset (0, 0.7, 0.6) becomes (0, -0.6,
// 0.7) and the shift (0, 0.05, -0.5) becomes (0, 0.5, 0.05). From the display position (5, 0, 5),
// the body origin is then (5, -0.6, 5.7) and the centre of mass (5, -0.1, 5.75).
TEST(PhysicsBodies, CentreOfMassShiftAndDisplayOffsetKeepTheBodyPut) {
    Scene w;
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    box->setLocalToDisplayTranslation(Vector3(0, 0.7f, 0.6f));
    Quaternion q = Quaternion::fromAxisAngle(Vector3(1, 0, 0), 1.5707963f);
    w.tk->addRigidBody(box, Vector3(5, 0, 5), q);
    // Pinned so that the steps at the end cannot move it and the exact comparisons hold.
    box->setPinned(true);
    Transform before = box->getDisplayToWorldTransform();
    Vector3 com0 = box->m_position;
    box->shiftCentreOfMass(Vector3(0, 0.05f, -0.5f));
    Transform after = box->getDisplayToWorldTransform();
    EXPECT_EQ(after.m_translation.x, before.m_translation.x);
    EXPECT_EQ(after.m_translation.y, before.m_translation.y);
    Vector3 moved = box->m_position - com0;
    Vector3 want = q.rotate(Vector3(0, 0.05f, -0.5f));
    EXPECT_NEAR((moved - want).length(), 0, 1e-5f);
    // Body origin = display + R d; centre of mass = body origin + R c.
    Vector3 origin = before.m_translation + q.rotate(Vector3(0, 0.7f, 0.6f));
    EXPECT_NEAR((box->m_position - (origin + want)).length(), 0, 1e-5f);
    w.step(2);
    EXPECT_EQ(box->getDisplayToWorldTransform().m_translation.z, before.m_translation.z);
}

TEST(PhysicsBodies, AddingTwiceIsANoOpAndRemovingIsSafe) {
    Scene w;
    RigidBody* box = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    w.tk->addRigidBody(box, Vector3(5, 0, 5), I());
    w.tk->addRigidBody(box, Vector3(), I());
    EXPECT_EQ(w.tk->getDefaultSubspace()->getRigidBodies().size(), 2u); // ground and box
    w.step(5);
    w.tk->removeRigidBody(box);
    w.tk->removeRigidBody(box);
    // Put straight into the solver, without the toolkit. Deleting the body must then take it off
    // the solver's list, or a dangling pointer would stay there.
    w.is.addRigidBody(box);
    EXPECT_TRUE(w.is.containsRigidBody(box));
    delete box; // leaves the solver's list
    EXPECT_EQ(w.is.getRigidBodies().size(), 1u);
    // A body without primitives is still addable and simulated.
    RigidBody* empty = new RigidBody;
    // There is no primitive to bring a mass, so it is set by hand.
    empty->setMass(10);
    w.tk->addRigidBody(empty, Vector3(1, 1, 1), I());
    w.step(1);
    EXPECT_GT(empty->m_linearVelocity.y, 0);
}

TEST(PhysicsBadInput, NonFiniteValuesAreRepairedAndTheWorldGoesOn) {
    Scene w;
    RigidBody* bad = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    RigidBody* good = makeBox(0.3f, 0.3f, 0.3f, 100, 8);
    w.tk->addRigidBody(bad, Vector3(5, 0, 5), I());
    w.tk->addRigidBody(good, Vector3(7, 0, 7), I());
    w.step(10);
    Vector3 was = bad->getDisplayToWorldTransform().m_translation;
    bad->m_linearVelocity.x = std::nanf("");
    bad->m_forceAccum.y = INFINITY;
    w.step(1);
    Transform t = bad->getDisplayToWorldTransform();
    EXPECT_TRUE(t.m_translation.isFinite() && bad->m_linearVelocity.isFinite());
    // After ten steps of falling, a normal step would move the body about 0.066. Staying within
    // 0.01 means that the spoilt step did not carry it on.
    EXPECT_NEAR((t.m_translation - was).length(), 0, 0.01f);
    bad->setDisplayToWorldTransform(Transform(Vector3(INFINITY, 0, 0), I()));
    w.step(1);
    EXPECT_TRUE(bad->getDisplayToWorldTransform().m_translation.isFinite());
    // Long enough for both to land. The second body was never given a bad value and shows that the
    // damage did not spread.
    w.step(200);
    EXPECT_NEAR(bottomY(bad, 0.3f), groundY(w.hf, 5, 5), 0.02f);
    EXPECT_NEAR(bottomY(good, 0.3f), groundY(w.hf, 7, 7), 0.02f);
}

// A refused primitive gives null. No vertices and three points on one line are refused, while a
// flat triangle is accepted. At the end the body holds exactly one primitive and its mass of 5, so
// the refused ones left nothing behind.
TEST(PhysicsBadInput, PrimitivesWithoutVerticesOrExtentAreRefused) {
    RigidBody body;
    Geometry none;
    PrimitiveBlueprint bp;
    bp.m_geometry = &none;
    EXPECT_EQ(body.addPrimitive(bp), nullptr);
    Geometry line;
    Vector3 v[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    line.addVertices(v, 3);
    bp.m_geometry = &line;
    EXPECT_EQ(body.addPrimitive(bp), nullptr);
    Geometry flat;
    Vector3 f[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    flat.addVertices(f, 3);
    bp.m_geometry = &flat;
    bp.m_mass = 5;
    EXPECT_NE(body.addPrimitive(bp), nullptr);
    EXPECT_EQ(body.m_mass, 5);
    EXPECT_TRUE(body.getCollidableList().size() == 1);
    Geometry* box = boxGeometry(1, 1, 1);
    EXPECT_TRUE(GeometryUtil::isConvex(box));
    delete box;
}

namespace {

// The inputs depend on the step number alone: full throttle for steps 0 to 299, steering from 151
// to 399, coasting until 599 and braking from 600 on. The boxes start one above the other and
// overlap sideways, so they can land on each other and make many contacts.
uint64_t determinismScene() {
    Scene w;
    Bike* bike = makeBike(*w.tk, w.is, Vector3(10, 3.6f, 5));
    std::vector<RigidBody*> boxes;
    for (int i = 0; i < 4; ++i) {
        RigidBody* b = makeBox(0.2f + 0.05f * i, 0.25f, 0.3f, 100, 8);
        w.tk->addRigidBody(b, Vector3(12.0f + 0.3f * i, -1.0f * i, 6.0f + 0.2f * i),
                           Quaternion::fromAxisAngle(Vector3(0.6f, 0.8f, 0), 0.3f * i));
        boxes.push_back(b);
    }
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 1000; ++i) {
        bike->input->m_acceleratorPedalInput = i < 300 ? 1.0f : 0.0f;
        bike->input->m_steeringWheelInput = i > 150 && i < 400 ? 0.4f : 0.0f;
        bike->input->m_brakePedalInput = i >= 600 ? 1.0f : 0.0f;
        w.step(1);
    }
    // All hashes are taken before the bike is deleted, as its chassis and wheels are read here.
    h = hashBody(h, bike->chassis);
    for (RigidBody* b : boxes) h = hashBody(h, b);
    for (int k = 0; k < 2; ++k) h = hashBody(h, bike->wheels[k]);
    delete bike;
    return h;
}

} // namespace

// Skipped in a normal run. The test below starts it in a second process with the variable set and
// gets the hash from the printed line, so the text and format of that line must stay as the reader
// expects.
TEST(PhysicsDeterminism, ChildPrintsHash) {
    if (!std::getenv("KV_PHYSICS_HASH_CHILD")) GTEST_SKIP() << "run by SameStatesInOneAndInTwoProcesses";
    std::printf("HASH %016llx\n", static_cast<unsigned long long>(determinismScene()));
}

// Two runs in one process would differ if the first left state behind that the second picks up.
// The run in a child process catches results that depend on the process itself, such as on memory
// addresses.
TEST(PhysicsDeterminism, SameStatesInOneAndInTwoProcesses) {
    uint64_t a = determinismScene();
    uint64_t b = determinismScene();
    EXPECT_EQ(a, b);
    uint64_t child = 0;
    // The first string is the full name of the test above and the second its variable. Renaming
    // either there means changing it here too.
    ASSERT_TRUE(hashFromChildProcess("PhysicsDeterminism.ChildPrintsHash", "KV_PHYSICS_HASH_CHILD", child));
    EXPECT_EQ(child, a);
}
