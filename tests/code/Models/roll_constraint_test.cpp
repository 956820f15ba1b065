// The bike's roll constraint on a free box in the kit (no gravity, no ground). The box's body y axis lies
// along world z (a quarter turn about x), as the chassis' forward axis lies horizontal.
#include "Models/AngularConstraint1D.h"
#include "Models/hk_Bike_Roll_Constraint.h"
#include "tests/support/physics_scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Havok;

class Roll : public ::testing::Test {
  protected:
    Toolkit tk;
    RigidBody* box = nullptr;
    FastConstraintSolver* solver = nullptr;
    AngularConstraint1D* roll = nullptr;
    float t = 0;

    void SetUp() override {
        tk.getDefaultSubspace()->setGravity(Vector3(0, 0, 0));
        box = scene::makeBox(0.15f, 0.8f, 0.2f, 100.0f, 1u << 6);
        tk.addRigidBody(box, Vector3(0, 0, 0), Quaternion::identity());
        roll = new AngularConstraint1D(box);
        roll->m_tau = 0.075f;
        roll->m_strength = 1.0f;
        solver = new FastConstraintSolver;
        solver->addConstraint(roll);
        roll->setAxis(Vector3(0, -1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0));
        tk.getDefaultRigidCollection()->addAction(solver, 0);
    }
    void TearDown() override {
        tk.getDefaultRigidCollection()->removeAction(solver);
        solver->removeConstraint(roll);
        delete roll;
        delete solver;
    }
    // Tilted by `angle` about world z (the forward axis).
    void tilt(float angle) {
        const Quaternion q = Quaternion::fromAxisAngle(Vector3(0, 0, 1), angle) *
                             Quaternion::fromAxisAngle(Vector3(1, 0, 0), 1.5707964f);
        box->setDisplayToWorldTransform(Transform(Vector3(0, 0, 0), q));
        box->m_angularVelocity = Vector3(0, 0, 0);
    }
    // The measured roll: asin of the side axis' upward component.
    float measured() const {
        return std::asin(Vector3(0, -1, 0).dot(box->getRotation().rotate(Vector3(1, 0, 0))));
    }
    void step(int n) {
        for (int i = 0; i < n; ++i) tk.getDefaultWorld()->stepTo(t += 0.02f, 1);
    }
    hk_Bike_Roll_Constraint* core() {
        return static_cast<hk_Bike_Roll_Constraint*>(roll->m_internal_constraint);
    }
};

TEST_F(Roll, UprightsATiltedBodyAndHoldsATargetLean) {
    tilt(0.3f);
    step(100);
    EXPECT_NEAR(measured(), 0.0f, 0.01f);
    roll->setAngle(20.0f / 57.29578f);
    step(200);
    EXPECT_NEAR(measured() * 57.29578f, 20.0f, 1.0f);
}

TEST_F(Roll, ImpulseOfOnePass) {
    tilt(0.0f);
    hk_PSI_Info info; // 0.02 s
    char storage[224];
    // e = 0 - sin(angle) = 0.1 with the body upright; tau' 0.5, v 0: lambda k = 0.1 x 0.5 x 50 = 2.5.
    core()->m_tau = 0.5f;
    core()->set_roll_angle(std::asin(-0.1f));
    const Vector3 a = box->getRotation().rotate(Vector3(0, 1, 0));
    EXPECT_EQ(core()->setup_and_step_constraint(info, storage, 1.0f, 1.0f), 224);
    EXPECT_NEAR(box->m_angularVelocity.dot(a), 2.5f, 1e-4f);
    // A pure spin with no error: lambda = -v sigma' / k removes sigma' of it.
    tilt(0.0f);
    core()->set_roll_angle(0.0f);
    core()->m_strength = 0.4f;
    box->m_angularVelocity = a * 3.0f;
    core()->setup_and_step_constraint(info, storage, 1.0f, 1.0f);
    EXPECT_NEAR(box->m_angularVelocity.dot(a), 3.0f * 0.6f, 1e-4f);
    // Later passes reuse the error and effective mass: the target changes nothing until the next set-up.
    core()->set_roll_angle(0.5f);
    core()->step_constraint(info, storage, 1.0f, 1.0f);
    EXPECT_NEAR(box->m_angularVelocity.dot(a), 3.0f * 0.6f * 0.6f, 1e-4f);
}

TEST_F(Roll, RunsOnlyWhileTheSolverIsAnAction) {
    tilt(0.3f);
    tk.getDefaultRigidCollection()->removeAction(solver);
    step(20);
    EXPECT_NEAR(measured(), -0.3f, 1e-4f); // the side axis tilted down by 0.3 about z
    tk.getDefaultRigidCollection()->addAction(solver, 0);
    step(100);
    EXPECT_NEAR(measured(), 0.0f, 0.01f);
}

TEST_F(Roll, ReappliedConstraintStartsAtRollZero) {
    roll->setAngle(0.4f);
    EXPECT_FLOAT_EQ(core()->m_roll_angle, 0.4f);
    roll->m_tau = 0.5f;
    roll->applyChanges();
    EXPECT_FLOAT_EQ(core()->m_roll_angle, 0.0f);
    EXPECT_FLOAT_EQ(core()->m_tau, 0.5f);
}

} // namespace
