// The whole bike put down on "o01.bin" from the sample disc, through the kit stand-in: what a placement
// leaves (bodies in the world once however often it is placed, the pose on the ground, the camera's
// look point, the riding components restored), a placement inside a crash zone going on to the zone's
// end, and the last valid pose taking over from a kit pose thrown 6000 units away or made not a number.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Models/BikeSteering.h"
#include "Models/BikeSuspension.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/Ramps.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "tests/code/world/disc_world.h"
#include "tests/support/race_world.h"
#include "tests/support/racers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Each test body runs inside onO01, which builds the world and the racers around it and takes them
// down again. The tests move time on in two ways: frames() goes through the racers' own frame with
// idle input, while step() drives a single model update directly, so that a test can look at the
// bike right after it.
class BikePlacement : public DiscWorldTest {
  protected:
    // fn(racers, human bike) on "o01.bin" with one human and one computer racer, neither placed yet.
    template <class F> void onO01(F fn) {
        forEachDiscWorld(
            1,
            [&](DiscWorld& w) {
                x_InitMATH();
                RaceWorld race;
                race.initWorld(w.file);
                RaceWorld::initRamps();
                CRqGame::numOfTotalRacers = 2;
                CRqGame::numOfHumanRacers = 1;
                {
                    // The inner scope destroys the racers while `race` still exists and before the
                    // racer total goes back to 0.
                    Racers racers;
                    ASSERT_NE(racers.pack, nullptr);
                    HavokBike* human = racers.initRacer(0, 0);
                    racers.initRacer(1, 1);
                    fn(racers, human);
                }
                CRqGame::numOfTotalRacers = 0;
            },
            "o01");
    }
    // One model step (the first of a frame), no packets.
    static void step() {
        CModel* model = CModel::getModelPtr();
        // With the count put back to 0 out of 2 on each call, repeated calls all run as a frame's
        // first update. Time moves on by 0.02 after the update, so the next call sees a later
        // time.
        model->updatesPerFrame = 2;
        model->updateCount = 0;
        std::vector<CPacket> none;
        model->processPackets(none, globalTime);
        model->update(globalTime);
        globalTime += 0.02f;
    }
    static void frames(Racers& racers, int n) {
        // Value-initialised inputs, one for each racer, are held unchanged for all n frames.
        const std::vector<Racers::Input> held(racers.count);
        for (int i = 0; i < n; ++i) racers.frame(held);
    }
};

// One infinite or not-a-number component is enough to make the vector fail.
bool finite(const _vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float distance(const rqVector3d& a, const rqVector3d& b) {
    float d2;
    rqMathVectorDistanceSquared(&d2, &a, &b);
    return std::sqrt(d2);
}

// The bike's fields are first filled with values a placement has to overwrite, then it is put down
// three times on the same point.
TEST_F(BikePlacement, APlacementPutsTheBikeOnTheGroundOnce) {
    onO01([&](Racers& racers, HavokBike* bike) {
        CModel* model = CModel::getModelPtr();
        auto* camera = new CCamera;
        // The id is the camera's index in the object list, so it has to be read before the push.
        bike->cameraId = static_cast<s32>(model->objects.size());
        model->objects.push_back(camera);
        const Havok::Subspace* sub = model->havokToolkit->getDefaultSubspace();
        // Counted before the first placement, so the four bodies of the bike show up as the
        // difference.
        const size_t before = sub->getRigidBodies().size();

        rqVector3d p, d;
        ASSERT_TRUE(CSplineManager::getSplineManager()->getPoint(3000, WayPoint, p, d));
        // The direction is flattened before it is normalized, because it is compared with a level
        // heading below.
        d.y = 0;
        rqMathVectorNormalize(&d);
        // Without these odd values the checks below could pass on fields that no placement had
        // touched.
        bike->isOffTrack = 1, bike->silentCount = 1, bike->trackToHudOffTrack = 2;
        bike->m_suspension->m_wheelsStrength[1] = 7;
        bike->m_steering->steeringPercent[0] = 0.5f;
        for (int k = 0; k < 3; ++k) racers.placeOnSpline(0, 3000);

        // Every body once in the world, however often the bike is put down.
        const auto& bodies = sub->getRigidBodies();
        // Adding the bodies anew on each of the three placements would give before + 12 here.
        EXPECT_EQ(bodies.size(), before + 4);
        for (Havok::RigidBody* b : {bike->chassis, bike->frontWheel, bike->backWheel, bike->crashBike})
            EXPECT_EQ(std::count(bodies.begin(), bodies.end(), b), 1);

        float ground;
        ASSERT_TRUE(getGroundSample(p.x, p.z, &ground, nullptr));
        EXPECT_NEAR(bike->position.x, p.x, 1e-2f);
        EXPECT_NEAR(bike->position.z, p.z, 1e-2f);
        // Smaller y is higher up, so the bike is put down 45 units above the ground.
        EXPECT_NEAR(bike->position.y, ground - 45, 1e-2f);
        EXPECT_NEAR(bike->lastValidPos.y, ground - 45, 1e-2f);
        EXPECT_EQ(bike->lastPos.x, bike->lastValidPos.x);
        EXPECT_EQ(bike->isOffTrack, 0);
        EXPECT_EQ(bike->silentCount, 0);
        EXPECT_EQ(bike->trackToHudOffTrack, 8);
        EXPECT_EQ(bike->cameraLookAtPos.x, p.x);
        // The product of two vectors is their dot product; 1 for unit vectors means the same
        // heading.
        EXPECT_NEAR(bike->forwardDir * d, 1.0f, 1e-5f);
        EXPECT_EQ(bike->m_suspension->m_wheelsStrength[1], SUSP_STRENGTH);
        EXPECT_EQ(bike->m_steering->steeringPercent[0], 0.0f);
        EXPECT_FALSE(bike->m_steering->m_wheelsDoesSteer[0]);
        EXPECT_EQ(bike->curWayTime, 3000.0f);

        // It settles there on both wheels.
        frames(racers, 60);
        EXPECT_TRUE(bike->wheelInfo[0].m_isInContact && bike->wheelInfo[1].m_isInContact);
        // The bike starts 45 units up, so the limit of 60 leaves room for settling down.
        EXPECT_LT(distance(bike->position, bike->lastValidPos), 60.0f);
        EXPECT_LT(std::fabs(bike->bikePitch), 2.0f);
        // What the ground sensing makes of it through the frame update: level hardpack under both
        // wheels, resting on it.
        EXPECT_EQ(bike->levelGround, 1);
        EXPECT_LT(std::fabs(bike->terrainPitchAvg), 2.0f);
        EXPECT_EQ(bike->minDistToGround, 0.0f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bike->distToGround[i], 0.0f) << i;
            EXPECT_LT(std::fabs(bike->distToGroundLevel[i]), 5.0f) << i;
            // The ground normal points up, which is -y here.
            EXPECT_NEAR(bike->wheelNormVec[i].y, -1.0f, 1e-3f) << i;
        }
        EXPECT_EQ(bike->drivingOnObjectMaybe, 0);
    });
}

// The zone runs from way time 5000 to 9000, so a placement asked for at 6000 falls inside it and
// has to end at 9000.
TEST_F(BikePlacement, APlacementInsideACrashZoneGoesOnToItsEnd) {
    onO01([&](Racers& racers, HavokBike* bike) {
        rqVector3d end, d;
        ASSERT_TRUE(CSplineManager::getSplineManager()->getPoint(9000, WayPoint, end, d));
        rqMathVectorNormalize(&d);
        RampPair zone{};
        zone.wayTime = 5000, zone.wayTime2 = 9000;
        zone.landing = end, zone.dir = d;
        // The ramp table is shared, so the zone added here is popped again at the end of the test.
        getRampsPtr()->crashRampPairSets.push_back(zone);
        racers.placeOnSpline(0, 6000);
        EXPECT_EQ(bike->curWayTime, 9000.0f);
        EXPECT_NEAR(bike->position.x, end.x, 1e-2f);
        EXPECT_NEAR(bike->position.z, end.z, 1e-2f);
        EXPECT_EQ(bike->crashRampPair, nullptr);
        getRampsPtr()->crashRampPairSets.pop_back();
    });
}

TEST_F(BikePlacement, AKitPoseThrown6000AwayLeavesTheBikeAtItsLastValidPose) {
    onO01([&](Racers& racers, HavokBike* bike) {
        racers.placeOnSpline(0, 3000);
        racers.placeOnSpline(1, 3000, 400);
        frames(racers, 30);
        // Copies, because the update under test may write these fields again.
        const rqVector3d valid = bike->lastValidPos;
        const rqQuaternion orient = bike->lastValidRqOrient;
        Havok::Transform t = bike->chassis->getDisplayToWorldTransform();
        // One kit unit is 100 world units, so 60 of them throw the chassis 6000 away.
        t.m_translation += Havok::Vector3(60, 0, 0); // kit units
        bike->chassis->setDisplayToWorldTransform(t);
        step();

        // Exact comparison: the stored pose has to come back unchanged, not merely near.
        EXPECT_EQ(bike->position.x, valid.x);
        EXPECT_EQ(bike->position.y, valid.y);
        EXPECT_EQ(bike->position.z, valid.z);
        EXPECT_EQ(bike->qOrientation.S, orient.S);
        EXPECT_EQ(bike->qOrientation.Axis.x, orient.Axis.x);
        EXPECT_EQ(bike->linearVelocityMag, 0.0f);
        EXPECT_EQ(bike->forwardVelocityMag, 0.0f);
        // Just the chassis was thrown, yet the crash body has to stand still at the valid pose
        // too.
        for (Havok::RigidBody* b : {bike->chassis, bike->crashBike}) {
            EXPECT_EQ(b->m_linearVelocity.length(), 0.0f);
            EXPECT_EQ(b->m_angularVelocity.length(), 0.0f);
            EXPECT_LT(std::fabs(b->getDisplayToWorldTransform().m_translation.x * 100 - valid.x), 1.0f);
        }
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(bike->lastVelocityMag[i], 0.0f) << i;
            // A vector's product with itself is 0 just when each component is 0, so this tests the
            // whole vector.
            EXPECT_EQ(bike->lastVelocity[i] * bike->lastVelocity[i], 0.0f) << i;
            EXPECT_EQ(bike->lastAngVelocity[i] * bike->lastAngVelocity[i], 0.0f) << i;
        }
        // And it rides on from there.
        frames(racers, 10);
        EXPECT_LT(distance(bike->position, valid), 60.0f);
    });
}

// Four ways to spoil the chassis, one component at a time: the pose goes in through the transform,
// the speeds straight into the body.
TEST_F(BikePlacement, ANotANumberPoseOrSpeedPutsTheBikeBackAtItsLastValidPose) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        int what; // 0 position, 1 orientation, 2 linear velocity, 3 angular velocity
        float value;
    } cases[] = {
        {"position not a number", 0, nan},
        {"orientation infinite", 1, inf},
        {"speed not a number", 2, nan},
        {"spin infinite", 3, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world and racers, so a bad value cannot carry over into the next
        // case.
        onO01([&](Racers& racers, HavokBike* bike) {
            racers.placeOnSpline(0, 3000);
            frames(racers, 30);
            const rqVector3d valid = bike->lastValidPos;
            Havok::Transform t = bike->chassis->getDisplayToWorldTransform();
            if (c.what == 0) t.m_translation.y = c.value;
            if (c.what == 1) t.m_rotation.imag.x = c.value;
            if (c.what <= 1) bike->chassis->setDisplayToWorldTransform(t);
            if (c.what == 2) bike->chassis->m_linearVelocity.z = c.value;
            if (c.what == 3) bike->chassis->m_angularVelocity.x = c.value;
            // Several steps, because a bad value could pass from the body into the bike's fields
            // later than the first update.
            for (int k = 0; k < 4; ++k) {
                step();
                ASSERT_TRUE(finite(bike->position)) << k;
                ASSERT_TRUE(std::isfinite(bike->qOrientation.S) && finite(bike->qOrientation.Axis)) << k;
                ASSERT_TRUE(std::isfinite(bike->linearVelocityMag)) << k;
                ASSERT_TRUE(finite(bike->lastValidPos) && std::isfinite(bike->lastValidRqOrient.S)) << k;
                // The velocity histories are tested as well: one bad sample left in them would
                // outlive the repair of the pose.
                for (int i = 0; i < 30; ++i)
                    ASSERT_TRUE(finite(bike->lastVelocity[i]) && finite(bike->lastAngVelocity[i]));
            }
            // The bike may move a little in the four steps, hence a limit instead of the exact
            // match used for the thrown pose.
            EXPECT_LT(distance(bike->position, valid), 10.0f);
            EXPECT_LT(bike->linearVelocityMag, 1.0f);
            frames(racers, 20);
            EXPECT_TRUE(finite(bike->position));
            EXPECT_LT(distance(bike->position, valid), 60.0f);
        });
    }
}

} // namespace
