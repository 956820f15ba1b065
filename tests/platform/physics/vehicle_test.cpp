// A two-wheel vehicle with trivial components: suspension, drive, brake, steering.
#include "tests/support/physics_scene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scene;

namespace {

struct BikeWorld : Scene {
    Bike* bike;
    BikeWorld() { bike = makeBike(*tk, is, Vector3(10, 3.6f, 5)); }
    ~BikeWorld() { delete bike; }
    Vector3 forward() const { return bike->chassis->getRotation().rotate(Vector3(0, 1, 0)); }
    bool bothInContact() const {
        return bike->vehicle->m_wheels->getWheelInfo(0).m_isInContact &&
               bike->vehicle->m_wheels->getWheelInfo(1).m_isInContact;
    }
};

} // namespace

TEST(PhysicsVehicle, RestsOnItsSuspension) {
    BikeWorld w;
    w.bike->input->m_brakePedalInput = 1;
    w.step(200);
    EXPECT_TRUE(w.bothInContact());
    EXPECT_LT(w.bike->chassis->m_linearVelocity.length(), 0.05f);
    float ground = 0.01f * kFlatH;
    for (int i = 0; i < 2; ++i) {
        const WheelInfo& wi = w.bike->vehicle->m_wheels->getWheelInfo(i);
        EXPECT_NEAR(wi.m_transform.m_translation.y, ground - 0.36f, 0.01f);
        EXPECT_NEAR(wi.m_contactNormal.y, -1.0f, 1e-4f);
        // Static compression: the spring carries half the weight each.
        EXPECT_NEAR(0.4f - wi.m_suspensionLength, 15.1074f / 240.0f, 0.01f);
        // The pinned wheel body sits at the wheel centre.
        EXPECT_NEAR(
            (w.bike->wheels[i]->getDisplayToWorldTransform().m_translation - wi.m_transform.m_translation)
                .length(),
            0, 1e-5f);
    }
    // Upright: the right axis is level.
    EXPECT_NEAR(w.bike->chassis->getRotation().rotate(Vector3(1, 0, 0)).y, 0, 0.01f);
}

TEST(PhysicsVehicle, ASuspensionPressedPastHalfItsLengthStopsAtItsBumpStop) {
    BikeWorld w;
    w.bike->input->m_brakePedalInput = 1;
    // The chassis box goes through the ground: only the wheels hold the bike up.
    for (Primitive* p : w.bike->chassis->getCollidableList()) p->m_isPhantom = true;
    w.step(100);
    // Ten times its weight on top: the springs alone would need 1.4 units of travel.
    float y80 = 0;
    for (int i = 0; i < 100; ++i) {
        w.bike->chassis->m_forceAccum += Vector3(0, 150.0f * w.bike->chassis->m_mass, 0);
        w.step(1);
        if (i == 79) y80 = w.bike->chassis->m_position.y;
    }
    EXPECT_TRUE(w.bothInContact());
    EXPECT_NEAR(w.bike->chassis->m_position.y, y80, 0.01f); // no longer sinking
    for (int i = 0; i < 2; ++i) {
        const float length = w.bike->vehicle->m_wheels->getWheelInfo(i).m_suspensionLength;
        EXPECT_GT(length, -0.25f) << i; // the springs alone would give way to -0.29
        EXPECT_LT(length, -0.2f) << i;
    }
    // Let go: it rises back onto its springs.
    w.step(100);
    EXPECT_NEAR(0.4f - w.bike->vehicle->m_wheels->getWheelInfo(1).m_suspensionLength, 15.1074f / 240.0f,
                0.01f);
}

TEST(PhysicsVehicle, AWheelWhoseHardPointIsUnderTheGroundStillFindsIt) {
    BikeWorld w;
    w.bike->input->m_brakePedalInput = 1;
    w.step(100);
    // Held 0.75 lower: the hard points (0.7 above the ground at rest) lie 0.05 under it.
    w.bike->chassis->setPinned(true);
    Transform t = w.bike->chassis->getDisplayToWorldTransform();
    t.m_translation.y += 0.75f;
    w.bike->chassis->setDisplayToWorldTransform(t);
    w.step(1);
    for (int i = 0; i < 2; ++i) {
        const WheelInfo& wi = w.bike->vehicle->m_wheels->getWheelInfo(i);
        EXPECT_TRUE(wi.m_isInContact) << i;
        EXPECT_NEAR(wi.m_suspensionLength, 0.337f - 0.75f, 0.02f) << i; // the wheel above its hard point
    }
}

TEST(PhysicsVehicle, DrivesForwardStopsUnderBrakingAndSteers) {
    BikeWorld w;
    w.step(100);
    Vector3 start = w.bike->chassis->m_position;
    w.bike->input->m_acceleratorPedalInput = 1;
    w.step(100);
    float v = w.bike->chassis->m_linearVelocity.dot(w.forward());
    EXPECT_GT(v, 2.0f);
    EXPECT_GT(w.bike->chassis->m_position.z - start.z, 1.0f);
    EXPECT_NEAR(w.bike->chassis->m_position.x, start.x, 0.05f); // straight on
    EXPECT_GT(w.bike->vehicle->m_wheels->getWheelInfo(1).m_spinVelocity, v / 0.36f * 0.8f);
    // Braking: the brake's stopping torque stops the wheels' spin every step; the bike comes to rest.
    w.bike->input->m_acceleratorPedalInput = 0;
    w.bike->input->m_brakePedalInput = 1;
    w.step(250);
    EXPECT_LT(w.bike->chassis->m_linearVelocity.length(), 0.1f);
    EXPECT_TRUE(w.bothInContact());
    // Steering: driving with the wheel turned changes the heading, to the right (+x) for a positive angle.
    w.bike->input->m_brakePedalInput = 0;
    w.bike->input->m_acceleratorPedalInput = 1;
    w.step(40);
    Vector3 f0 = w.forward();
    w.bike->input->m_steeringWheelInput = 1;
    w.bike->input->m_acceleratorPedalInput = 0.3f;
    w.step(40);
    Vector3 f1 = w.forward();
    float turned = std::acos(std::fmin(1.0f, f0.dot(f1)));
    EXPECT_GT(turned, 0.3f);
    EXPECT_GT(f1.x, f0.x);
    EXPECT_TRUE(w.bothInContact());
}

TEST(PhysicsVehicle, BrakeStoppingTorqueStopsAFreeWheelInOneStep) {
    BikeWorld w;
    w.step(50);
    // Lift the bike off the ground, spin the back wheel, then brake: its spin is 0 after one step.
    w.bike->chassis->setPinned(true);
    w.bike->chassis->setDisplayToWorldTransform(Transform(Vector3(10, 0, 5), w.bike->chassis->getRotation()));
    w.step(1);
    float spin0 = w.bike->vehicle->m_wheels->getWheelInfo(1).m_spinVelocity;
    w.bike->input->m_acceleratorPedalInput = 0.05f;
    w.step(3);
    EXPECT_FALSE(w.bike->vehicle->m_wheels->getWheelInfo(1).m_isInContact);
    float spin = w.bike->vehicle->m_wheels->getWheelInfo(1).m_spinVelocity;
    // spin += torque x dt x radius / mass
    EXPECT_NEAR(spin - spin0, 3 * 150.0f * 0.02f * 0.36f / 10.0f, 1e-4f);
    w.bike->input->m_acceleratorPedalInput = 0;
    w.bike->input->m_brakePedalInput = 1;
    w.step(1);
    EXPECT_NEAR(w.bike->vehicle->m_wheels->getWheelInfo(1).m_spinVelocity, 0.0f, 1e-5f);
}

TEST(PhysicsVehicle, AHangingWheelReportsTheGroundSquareUnderItsSuspension) {
    BikeWorld w;
    w.step(50);
    ASSERT_TRUE(w.bothInContact());
    w.bike->chassis->setPinned(true);
    w.bike->chassis->setDisplayToWorldTransform(Transform(Vector3(10, 0, 5), w.bike->chassis->getRotation()));
    w.step(1);
    const Transform cf = w.bike->chassis->getTransform();
    const SuspensionComponent* s = w.bike->vehicle->m_suspension;
    for (int i = 0; i < 2; ++i) {
        const WheelInfo& wi = w.bike->vehicle->m_wheels->getWheelInfo(i);
        EXPECT_FALSE(wi.m_isInContact);
        const Vector3 hp = cf.transformPoint(s->m_wheelsHardpointCS[i]);
        const Vector3 dir = cf.m_rotation.rotate(s->m_wheelsDirectionCS[i]);
        EXPECT_NEAR((wi.m_contactNormal + dir).length(), 0, 1e-5f) << i;
        EXPECT_NEAR((wi.m_contactPoint - (hp + dir * (0.4f + 0.36f))).length(), 0, 1e-5f) << i;
        EXPECT_NEAR(wi.m_suspensionLength, 0.4f, 1e-6f) << i;
    }
}

TEST(PhysicsConstraint, SolverIsAnActionThatCanBeRemovedAndReadded) {
    BikeWorld w;
    RigidCollection* rc = w.tk->getDefaultRigidCollection();
    EXPECT_TRUE(rc->hasAction(w.bike->solver));
    rc->removeAction(w.bike->solver);
    rc->removeAction(w.bike->solver); // harmless
    w.step(1);
    EXPECT_FALSE(rc->hasAction(w.bike->solver));
    rc->addAction(w.bike->solver, 0);
    rc->addAction(w.bike->solver, 0);
    EXPECT_EQ(std::count(rc->m_actions.begin(), rc->m_actions.end(), w.bike->solver), 1);
}
