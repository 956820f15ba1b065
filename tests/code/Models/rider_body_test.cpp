// The thrown rider's body on the sample disc's "o01.bin" beside a bike whose crash fields the tests set:
// construction, the pose check, the eight-corner ground test, the state machine from the bike to the
// ground and back, the damping curves and the posture classes.
#include "Models/HavokBike.h"
#include "Models/RQHeightfield.h"
#include "Models/RiderModel.h"
#include "particle/random.h"
#include "tests/code/world/disc_world.h"
#include "tests/support/race_world.h"

#include <cmath>
#include <functional>

namespace {

class RiderBody : public DiscWorldTest {
  protected:
    struct Scene {
        HavokBike* bike;
        CRiderModel* rider;
        s32 bikeId;
        f32 groundY; // ground under the bike
    };
    // A bike (no bodies of its own, racer 0's groups) standing on o01's way-point line, its rider's body
    // from the master pack's rider hull (80), both in the model; fn runs on them.
    void withRider(const std::function<void(Scene&)>& fn, bool withHull = true) {
        forEachDiscWorld(
            1,
            [&](DiscWorld& w) {
                RaceWorld race;
                race.initWorld(w.file);
                CFileManager& fm = *CFileManager::fileManagerPtr;
                void* pack = fm.loadFile("COMMON\\rq02dat.bin");
                ASSERT_NE(pack, nullptr);
                auto* desc = new CObjectDescription;
                if (withHull) {
                    auto* h = new CHavokCollide(static_cast<u32*>(fm.loadSubFile(pack, 80)),
                                                static_cast<u32>(fm.getSubFileLength(pack, 80)));
                    h->createCollisionGeometry();
                    desc->collisionIdList.push_back(CResourceStorage<CHavokCollide>::instance.add(h));
                }
                const s32 descId = CResourceStorage<CObjectDescription>::instance.add(desc);
                CModel* model = CModel::modelPtr;
                Scene s{};
                s.bike = new HavokBike;
                s.bike->riderCollisionGroup = 8;
                rqVector3d p, d;
                ASSERT_TRUE(CSplineManager::getSplineManager()->getPoint(2000, WayPoint, p, d));
                ASSERT_TRUE(groundY(w.world, p.x, p.z, s.groundY));
                s.bike->position = rqVector3d(p.x, s.groundY, p.z);
                Q_SetupFromAngles(&s.bike->qOrientation, 1.5707964f, 0, 0); // upright, facing +z
                s.bike->crashUpDir = rqVector3d(0, -1, 0);
                s.bikeId = static_cast<s32>(model->objects.size());
                model->objects.push_back(s.bike);
                w.said += consoleOf([&] { s.rider = new CRiderModel(s.bikeId, descId); });
                model->objects.push_back(s.rider);
                s.rider->waistOffset = rqVector3d(0, 105, -12);
                s.rider->position = s.bike->position; // where the rider view keeps the seated rider
                fn(s);
                x_free(pack);
            },
            "o01");
    }
    // One model step of the rider after the bike's (the bike's own update is what the tests script).
    static void step(Scene& s, int n = 1) {
        CModel* model = CModel::modelPtr;
        Havok::World* world = model->havokToolkit->getDefaultWorld();
        for (int k = 0; k < n; ++k) {
            world->stepTo(world->getCurrentTime() + 0.02f);
            s.rider->update(0.02f);
        }
    }
};

TEST_F(RiderBody, BuiltAsTheRaceBuildsIt) {
    withRider([](Scene& s) {
        Havok::RigidBody* b = s.rider->rider;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(s.rider->getRigidBody(0), b);
        EXPECT_EQ(b->m_userInfo, static_cast<CDynamicObject*>(s.rider));
        EXPECT_TRUE(b->isInWorld());
        EXPECT_FALSE(b->isPinned());
        EXPECT_FLOAT_EQ(b->m_mass, 3000);
        EXPECT_EQ(b->m_restitution, 0);
        EXPECT_EQ(b->m_volume, 20000);
        EXPECT_EQ(b->getInertia().m[0][0], 150);
        EXPECT_EQ(b->getInertia().m[1][1], 150);
        EXPECT_EQ(b->getInertia().m[2][2], 100);
        ASSERT_FALSE(b->getCollidableList().empty());
        for (Havok::Primitive* p : b->getCollidableList()) EXPECT_EQ(p->m_collisionGroups, 1u << 7);
        EXPECT_EQ(s.rider->riderState, 0u);
        EXPECT_EQ(s.rider->crashing, 0);
    });
}

TEST_F(RiderBody, WithoutAHullTheBodyIsEmptyButInTheWorld) {
    withRider(
        [](Scene& s) {
            ASSERT_NE(s.rider->rider, nullptr);
            EXPECT_TRUE(s.rider->rider->getCollidableList().empty());
            EXPECT_TRUE(s.rider->rider->isInWorld());
            EXPECT_EQ(s.rider->collide, nullptr);
            step(s, 3); // and steps like any other
        },
        false);
}

// The bike crashes, the body waits beside it, is released, lands, freezes at the reset and rejoins.
TEST_F(RiderBody, CrashCycleFromTheBikeToTheGroundAndBack) {
    withRider([](Scene& s) {
        step(s, 3);
        EXPECT_EQ(s.rider->riderState, 0u);
        EXPECT_EQ(s.rider->qOrientation.S, s.bike->qOrientation.S); // follows the bike's orientation
        s.bike->crashing = 1, s.bike->crashState = 3, s.bike->bikePitch = 10;
        step(s);
        EXPECT_EQ(s.rider->riderState, 2u);
        // 25 toward the bike's up side: 0.75 of the vertical and 0.25 of its crash up direction.
        EXPECT_NEAR(s.rider->internalRiderPos.y, s.bike->position.y - 25, 0.01f);
        EXPECT_NEAR(s.rider->internalRiderPos.x, s.bike->position.x, 0.01f);
        step(s, 5);
        EXPECT_EQ(s.rider->riderState, 2u); // waits for the bike's second crash step
        s.bike->riderCrashing = 1;
        s.bike->preCrashVelocity = rqVector3d(30, -20, 0); // capped to 13.888889, y to -4.6296296
        step(s);
        EXPECT_EQ(s.rider->riderState, 3u);
        step(s);
        EXPECT_EQ(s.rider->riderState, 4u);
        EXPECT_EQ(s.rider->crashing, 1);
        EXPECT_NEAR(s.rider->crashVelocityMag, 13.888889f, 1e-4f);
        // Thrown for three seconds: it comes to lie on the ground, never deep under it.
        f32 deepest = 1e9f;
        for (int k = 0; k < 150; ++k) {
            s.bike->crashCounter = k;
            step(s);
            deepest = std::fmin(deepest, s.rider->crashDistToGround);
            ASSERT_TRUE(std::isfinite(s.rider->position.y));
        }
        EXPECT_GT(deepest, -75.0f);
        EXPECT_LT(s.rider->crashDistToGround, 20.0f);
        s.bike->crashState = 4;
        step(s);
        EXPECT_EQ(s.rider->riderState, 5u);
        EXPECT_TRUE(s.rider->rider->isPinned());
        EXPECT_EQ(s.rider->crashing, 0);
        s.bike->crashState = 0, s.bike->crashing = 0, s.bike->riderCrashing = 0;
        step(s);
        EXPECT_EQ(s.rider->riderState, 5u); // only on a frame's last step
        CModel::modelPtr->lastUpdateThisFrame = 1;
        step(s);
        CModel::modelPtr->lastUpdateThisFrame = 0;
        EXPECT_EQ(s.rider->riderState, 0u);
        // Back at the bike through the kit's units (x 0.01, x 100): equal to float rounding.
        EXPECT_NEAR(s.rider->position.x, s.bike->position.x, 0.01f);
        EXPECT_NEAR(s.rider->position.z, s.bike->position.z, 0.01f);
    });
}

TEST_F(RiderBody, AWorldEdgeThrowStartsFromAnyState) {
    withRider([](Scene& s) {
        UpdateRandom(7);
        step(s); // seated: the body follows the bike
        s.bike->crashState = 1, s.bike->worldEdgeCrashState = 0;
        s.bike->linearVelocity = rqVector3d(0, 0, 5);
        step(s);
        EXPECT_EQ(s.rider->riderState, 1u);
        s.bike->worldEdgeCrashState = 1;
        step(s);
        f32 d = 0;
        rqMathVectorDistance(&d, &s.rider->internalRiderPos, &s.bike->position);
        EXPECT_GE(d, 240.0f); // put 250-350 away on the second step (then moved one step)
        EXPECT_LE(d, 360.0f);
        const Havok::Vector3& w = s.rider->rider->m_angularVelocity;
        for (f32 c : {w.x, w.y, w.z}) EXPECT_GE(std::fabs(c), 2 / 2.16f * 0.9f);
        for (int k = 0; k < 70 && s.rider->riderState == 1; ++k) step(s);
        s.bike->crashState = 3; // after 60 steps the throw ends once the bike crashes or it is low
        for (int k = 0; k < 3 && s.rider->riderState == 1; ++k) step(s);
        EXPECT_EQ(s.rider->riderState, 4u);
    });
}

TEST_F(RiderBody, DampingCurvesByTheCrashCounter) {
    withRider([](Scene& s) {
        s.rider->riderState = 4, s.rider->crashVelocityMag = 100;
        s.rider->getBaseVectors();
        struct Case {
            s32 counter;
            f32 friction, scale;
        } cases[] = {{0, 0.5f, 1.0f},       {60, 0.25f, 1.0f},    {120, 0.125f, 1.0f},
                     {210, 0.125f, 0.975f}, {300, 0.125f, 0.95f}, {400, 0.125f, 0.95f}};
        for (const Case& c : cases) {
            s.bike->crashCounter = c.counter;
            s.rider->crashPos = s.rider->position;
            s.rider->crashDistToGround = 50, s.rider->crashMoving = 0, s.rider->validCrashRestPos = 1;
            const Havok::Vector3 spin = s.rider->rider->getRotation().rotate(Havok::Vector3(0, 0, 3));
            s.rider->rider->m_angularVelocity = spin; // 3 rad/s about the head: inside every limit
            s.rider->rider->m_linearVelocity = Havok::Vector3(4, 0, 0);
            s.rider->dampenCrashVelocity();
            EXPECT_FLOAT_EQ(s.rider->rider->m_friction, c.friction) << c.counter;
            EXPECT_NEAR(s.rider->rider->m_angularVelocity.length(), 3 * 0.98f * c.scale, 1e-4f) << c.counter;
        }
        // Far from the release point the horizontal speed is cut: 2 % a step beyond 1000, 20 % beyond 2000.
        const struct { f32 away, keep; } far[] = {{500, 1.0f}, {1500, 0.98f}, {2500, 0.8f}};
        for (const auto& f : far) {
            s.rider->crashPos = s.rider->position + rqVector3d(f.away, 0, 0);
            s.rider->rider->m_linearVelocity = Havok::Vector3(4, 0, 0);
            s.rider->dampenCrashVelocity();
            EXPECT_NEAR(s.rider->rider->m_linearVelocity.x, 4 * f.keep, 1e-5f) << f.away;
        }
        // A body that cannot rest keeps spinning at 2.3148148 at least; one at rest may stop.
        s.rider->crashPos = s.rider->position;
        s.rider->rider->m_angularVelocity = Havok::Vector3(0, 0, 0);
        s.rider->validCrashRestPos = 0;
        s.rider->dampenCrashVelocity();
        EXPECT_NEAR(s.rider->rider->m_angularVelocity.length(), 2.3148148f, 1e-5f);
        s.rider->rider->m_angularVelocity = Havok::Vector3(0, 0, 0);
        s.rider->validCrashRestPos = 1;
        s.rider->dampenCrashVelocity();
        EXPECT_EQ(s.rider->rider->m_angularVelocity.length(), 0.0f);
    });
}

TEST_F(RiderBody, GroundTestSortsCornersAndItsOnGroundFlagsLagOneTest) {
    withRider([](Scene& s) {
        s.rider->riderState = 4;
        // Upright with the box's feet end (35 above the position) 5 above the ground: none on it.
        s.rider->position = rqVector3d(s.bike->position.x, s.groundY + (105 - 70) - 5, s.bike->position.z);
        s.rider->qOrientation = s.bike->qOrientation;
        s.rider->rider->setDisplayToWorldTransform(
            Havok::Transform(Havok::Vector3(s.rider->position.x * 0.01f, s.rider->position.y * 0.01f,
                                            s.rider->position.z * 0.01f),
                             Havok::Quaternion(s.bike->qOrientation.Axis.x, s.bike->qOrientation.Axis.y,
                                               s.bike->qOrientation.Axis.z, s.bike->qOrientation.S)));
        s.rider->getBaseVectors();
        ASSERT_NEAR(s.rider->upDir.y, -1.0f, 1e-4f);
        s.rider->findDistancesToGround();
        EXPECT_NEAR(s.rider->crashDistToGround, 5.0f, 1.0f);
        EXPECT_EQ(s.rider->crashOnGround, 0);
        for (int i = 0; i < 8; ++i) {
            EXPECT_LE(s.rider->crashCornerDistToGround[i],
                      i < 7 ? s.rider->crashCornerDistToGround[i + 1] : 1e9f);
            EXPECT_EQ(s.rider->crashCornerOnGround[i], i < 4 ? 1 : 1)
                << i; // zero heights before the first test
        }
        EXPECT_EQ(s.rider->validCrashRestPos, 0); // standing: only the feet end below
        // 10 lower: the lowest corners sink 5 below; their flags follow one test later.
        s.rider->position.y += 10;
        s.rider->findDistancesToGround();
        EXPECT_EQ(s.rider->crashOnGround, 1);
        EXPECT_EQ(s.rider->crashCornerOnGround[0], 0);
        s.rider->findDistancesToGround();
        EXPECT_EQ(s.rider->crashCornerOnGround[0], 1);
    });
}

// The posture classes of a thrown body, set up through its kit pose and speeds.
TEST_F(RiderBody, PostureClasses) {
    withRider([](Scene& s) {
        Havok::RigidBody* b = s.rider->rider;
        // Rotations of the body (kit form) by what its head and chest point at.
        const Havok::Quaternion upright(s.bike->qOrientation.Axis.x, s.bike->qOrientation.Axis.y,
                                        s.bike->qOrientation.Axis.z, s.bike->qOrientation.S);
        // On the back, head slightly raised: chest (0, -0.954, 0.3), head (0, -0.3, -0.954).
        const Havok::Quaternion onBack =
            Havok::Quaternion::fromAxisAngle(Havok::Vector3(1, 0, 0), 2.836f); // chest up, head raised
        struct Case {
            const char* what;
            Havok::Quaternion q;
            Havok::Vector3 spinBody; // about right, chest, head
            Havok::Vector3 velocityBody;
            u8 onGround, wasRolling;
            RiderCrashState want;
        } cases[] = {
            {"standing still", upright, {0, 0, 0}, {0, 0, 0}, 1, 0, ONGROUND_STANDING},
            {"4 rad/s about the head, not rolling", upright, {0, 0, 4}, {0, 0, 0}, 1, 0, ONGROUND_STANDING},
            {"rolling goes on down to 2.3148148", upright, {0, 0, 3}, {0, 0, 0}, 1, 1, ONGROUND_ROLLING_LOG},
            {"somersault", upright, {8, 0, 1}, {0, 0, 0}, 0, 0, INAIR_ROLLING_SOMMERSAULT},
            // Exact axes (lying on its front): equal spins are no log roll and no somersault.
            {"equal head and right spins",
             Havok::Quaternion::identity(),
             {8, 1, 8},
             {0, 0, 0},
             1,
             0,
             ONGROUND_ONFRONT_HEADDOWN},
            {"on the back, head raised, sliding toward the feet",
             onBack,
             {0, 0, 0},
             {0, 0, -3},
             1,
             0,
             ONGROUND_ONBACK_HEADUP_FORWARD},
            {"still and slow above the ground counts as on it",
             upright,
             {0, 0, 0},
             {0, 0, 1},
             0,
             0,
             ONGROUND_STANDING},
        };
        for (const Case& c : cases) {
            b->setDisplayToWorldTransform(
                Havok::Transform(b->getDisplayToWorldTransform().getTranslation(), c.q));
            s.rider->getBaseVectors();
            b->m_angularVelocity = c.q.rotate(c.spinBody);
            b->m_linearVelocity = c.q.rotate(c.velocityBody);
            s.rider->crashOnGround = c.onGround;
            s.rider->lastRiderCrashRolling = c.wasRolling;
            s.rider->crashCount = 0;
            s.rider->setRiderCrashState();
            EXPECT_EQ(s.rider->riderCrashState, c.want) << c.what;
            EXPECT_EQ(s.rider->drawOffset.y, 15.0f);
        }
        // Held for 7 steps against an ordinary change; a change of ground contact goes through at once.
        b->setDisplayToWorldTransform(
            Havok::Transform(b->getDisplayToWorldTransform().getTranslation(), upright));
        s.rider->getBaseVectors();
        b->m_angularVelocity = Havok::Vector3(0, 0, 0), b->m_linearVelocity = Havok::Vector3(0, 0, 0);
        s.rider->crashOnGround = 1, s.rider->crashCount = 0, s.rider->lastRiderCrashRolling = 0;
        s.rider->setRiderCrashState();
        ASSERT_EQ(s.rider->riderCrashState, ONGROUND_STANDING);
        const Havok::Quaternion onFront =
            Havok::Quaternion::fromAxisAngle(Havok::Vector3(1, 0, 0), 1.57f) * upright;
        b->setDisplayToWorldTransform(
            Havok::Transform(b->getDisplayToWorldTransform().getTranslation(), onFront));
        s.rider->getBaseVectors();
        for (int k = 0; k < 6; ++k) {
            s.rider->setRiderCrashState();
            EXPECT_EQ(s.rider->riderCrashState, ONGROUND_STANDING) << k;
        }
        s.rider->setRiderCrashState();
        EXPECT_NE(s.rider->riderCrashState, ONGROUND_STANDING);
        s.rider->crashOnGround = 0;
        b->m_linearVelocity = Havok::Vector3(0, 5, 0);
        s.rider->setRiderCrashState();
        EXPECT_GE(s.rider->riderCrashState, INAIR_STANDING_FORWARD);
        EXPECT_EQ(s.rider->lastRiderCrashOnGround, 0);
    });
}

} // namespace
