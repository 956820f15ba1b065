// The riding control on its own: the three-point curve, the state choice and its bookkeeping, the simple
// states, turns, power slides, the air, and the application to the vehicle. The bike's fields are set by
// each test; the vehicle is a real raycast vehicle with the bike's components, never stepped, so every
// result is the control's own.
#include "GameOptions.h"
#include "Models/AngularConstraint1D.h"
#include "Models/BikeBrake.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "Models/hk_Bike_Roll_Constraint.h"
#include "RqGame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Havok::Vector3;

// Turns an action's index into its mask, so action 3 becomes 8. The tests combine such masks with
// | to build the bikePacket word that the control reads.
u32 bit(int action) { return 1u << action; }
// Takes the flag's index and does the shift itself. Passing a mask made by bit() would test the
// wrong bit.
bool has(u32 flags, int flag) { return (flags >> flag) & 1u; }

// A bike without kit objects of its own, given a vehicle with the bike's components and a built roll
// constraint. The pointers are taken back before the bike goes.
struct Rig {
    // Declared first, so it is destroyed last, after the bodies and the solver below. Its pointers
    // to them must therefore be cleared in the destructor's body.
    HavokBike bike;
    Havok::RigidBody chassis, wheels[2];
    Havok::RaycastVehicle* vehicle = nullptr;
    Havok::FastConstraintSolver solver;
    Havok::AngularConstraint1D* roll = nullptr;
    CGameOptions options;
    // This initialiser runs before the constructor's body, so it captures the global pointer
    // before the body replaces it. Moving the capture after that assignment would save the rig's
    // own options, and later tests would be left with a dangling pointer.
    CGameOptions* savedOptions = CRqGame::gameOptions;

    Rig() {
        // Wheel 0 is the front wheel and wheel 1 the back wheel in the whole fixture: index 0
        // steers and has the hardpoint at y +0.84, index 1 sits at y -0.84. The per-wheel checks
        // below count on this order.
        Havok::hkDefaultWheelsBP wbp;
        wbp.m_numWheels = 2;
        for (int w = 0; w < 2; ++w) {
            wbp.m_wheelsAxle[w] = w;
            wbp.m_wheelsRadius[w] = 0.36f;
            wbp.m_wheelsWidth[w] = 0.2f;
            wbp.m_wheelsFriction[w] = 8.1f;
            wbp.m_wheelsRigidBody[w] = &wheels[w];
        }
        Havok::hkChassisComponentBP cbp;
        cbp.m_mass = 1500;
        Havok::hkDefaultSteeringBP sbp;
        sbp.m_numWheels = 2;
        // In radians, 30 degrees.
        sbp.m_maxSteeringAngle = 0.5235988f;
        sbp.m_maxSpeedFullSteeringAngle = 20000;
        // Wheel 1 is not set to steer here. The power slide tests watch its m_wheelsDoesSteer
        // entry turn on in the slide phase and off again afterwards.
        sbp.m_wheelsDoesSteer[0] = true;
        Havok::hkDefaultEngineBP ebp;
        ebp.m_minRPM = 1000, ebp.m_optRPM = 6500, ebp.m_maxRPM = 8000, ebp.m_torque = 1500;
        ebp.m_resistanceFactorAtMinRPM = 0.2f, ebp.m_resistanceFactorAtOptRPM = 0.45f;
        ebp.m_resistanceFactorAtMaxRPM = 0.65f;
        Havok::hkDefaultBrakeBP bbp;
        bbp.m_numWheels = 2;
        for (int w = 0; w < 2; ++w) {
            // 8000 is the baseline of the downhill braking test, which expects 14000 once the
            // stronger braking sets in.
            bbp.m_wheelsMaxBrakingTorque[w] = 8000;
            bbp.m_wheelsMinTimeToBlock[w] = 10.5f;
            bbp.m_wheelsMinPedalInputToBlock[w] = 0.9f;
        }
        bbp.m_wheelsIsConnectedToHandbrake[0] = true;
        Havok::hkDefaultSuspensionBP pbp;
        pbp.m_numWheels = 2;
        // In chassis space y runs along the bike and z points up, as the wheel direction (0, 0,
        // -1) below shows. In the world set up by ride(), up is -y instead, so the two frames must
        // not be mixed.
        pbp.m_wheelsHardpointCS[0] = Vector3(0, 0.84f, 0.14f);
        pbp.m_wheelsHardpointCS[1] = Vector3(0, -0.84f, 0.14f);
        for (int w = 0; w < 2; ++w) {
            pbp.m_wheelsDirectionCS[w] = Vector3(0, 0, -1);
            pbp.m_wheelsLength[w] = 0.4f;
            pbp.m_wheelsStrength[w] = SUSP_STRENGTH;
            pbp.m_wheelsDampingCompression[w] = SUSP_DAMPEN_COMP;
            pbp.m_wheelsDampingRelaxation[w] = SUSP_DAMPEN_RELAX;
        }
        HavokBike& b = bike;
        // The bike and the vehicle share these component objects: the same pointers go into the
        // vehicle blueprint below. A value the control writes through the bike can so be read back
        // from the component, but there is one owner for deletion, the vehicle.
        b.m_wheels = new Havok::DefaultWheels(wbp);
        b.m_chassis = new Havok::DefaultChassis(cbp);
        b.m_steering = new Havok::CBikeSteering(sbp);
        b.m_engine = new Havok::CBikeEngine(ebp, new CPowerBands, new CSpeedBands);
        b.m_brakes = new Havok::CBikeBrake(bbp);
        b.m_suspension = new Havok::CBikeSuspension(pbp);
        b.m_input = new Havok::CBikeDriverInput(Havok::hkDriverInputComponentBP());
        Havok::hkRaycastVehicleBP vbp;
        vbp.m_chassis = b.m_chassis, vbp.m_wheels = b.m_wheels, vbp.m_driverInput = b.m_input;
        vbp.m_steering = b.m_steering, vbp.m_engine = b.m_engine, vbp.m_brake = b.m_brakes;
        vbp.m_suspension = b.m_suspension, vbp.m_chassisRigidBody = &chassis;
        vbp.m_chassisUnitInertiaYaw = vbp.m_chassisUnitInertiaRoll = vbp.m_chassisUnitInertiaPitch = 0.5f;
        vehicle = new Havok::RaycastVehicle(vbp);
        b.chassis = &chassis;
        roll = new Havok::AngularConstraint1D(&chassis);
        // The stiffness is set before the constraint goes to the solver. The simple-state test
        // expects the built inner constraint to hold this 0.075 even after the control has written
        // another value to the outer field.
        roll->m_tau = 0.075f;
        roll->setAxis(Vector3(0, -1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0));
        solver.addConstraint(roll);
        b.constraint = roll;
        // One coefficient for four filters, so expected values can be worked out by hand. The yaw
        // rate test repeats the number for its single filter step and must change together with
        // it.
        for (CFilter* f : {&b.filterSAV, &b.leanFilter, &b.frictionFilter[0], &b.frictionFilter[1]})
            f->loCoefficient = 0.3078438f;
        // The control sees this rig's options through the global pointer, so a test can set
        // rig.options.demoMode without touching other tests.
        CRqGame::gameOptions = &options;
        // Starts the rig as a standing bike on the ground. A test that needs speed calls ride()
        // again, which overwrites the same fields.
        ride(0);
    }
    ~Rig() {
        // The constraint leaves the solver before it is freed, so the solver, which lives until
        // the members are destroyed, does not keep a dangling pointer.
        solver.removeConstraint(roll);
        delete roll;
        delete vehicle; // and its components
        HavokBike& b = bike;
        // The vehicle has just deleted these components, so the pointers dangle from here on. They
        // are cleared while the bike still exists, because its own destructor runs after this
        // body.
        b.m_wheels = nullptr, b.m_chassis = nullptr, b.m_steering = nullptr, b.m_engine = nullptr;
        b.m_brakes = nullptr, b.m_suspension = nullptr, b.m_input = nullptr;
        // The chassis is a member of the rig and is destroyed before the bike, and the constraint
        // was deleted above. Neither may stay reachable from the bike.
        b.chassis = nullptr, b.constraint = nullptr;
        CRqGame::gameOptions = savedOptions;
    }

    // Riding straight along +z on flat hardpack at kit speed v, as the riding-variable reset leaves the
    // control (state 10, counters at -1000), with the best grip rows and cornering level 3.
    void ride(float v) {
        HavokBike& b = bike;
        // The current, flattened and last headings start equal, so the first step sees no change
        // of heading.
        b.forwardDir = b.fForwardDir = b.lastFForwardDir = rqVector3d(0, 0, 1);
        b.rightDir = b.fRightDir = rqVector3d(1, 0, 0);
        // World y points down: up is (0, -1, 0). A positive y force therefore presses the bike
        // onto the ground, and a yaw rate about up is the negated y component. Many signs in the
        // tests follow from this.
        b.upDir = b.fUpDir = rqVector3d(0, -1, 0);
        b.wheelNormVec[0] = b.wheelNormVec[1] = rqVector3d(0, -1, 0);
        b.distToGround[0] = b.distToGround[1] = b.minDistToGround = 0;
        b.wheelInfo[0].m_isInContact = b.wheelInfo[1].m_isInContact = true;
        setSpeed(v);
        // Equal to the current speed, so the first step does not look like a gain or a loss of
        // speed.
        b.lastLinearVelocityMag = v;
        b.movingForward = 1;
        b.tFriction = {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 0}, {1, 1, 1, 1}};
        // The first-step turn test builds on the 0.6: a computer rider's turn uses the rating
        // alone, and the two added parts of 0.4 contribute nothing at step 0.
        b.attributes.corneringPercent = 0.6f;
        b.attributes.corneringPercentAdd1 = b.attributes.corneringPercentAdd2 = 0.4f;
        b.attributes.corneringPercentAdd1Time = 180, b.attributes.corneringPercentAdd2Time = 240;
        b.bikeState = b.lastBikeState = b.lastFrameBikeState = 10;
        // A negative counter tells how long ago a state was left, and it falls by one a step. With
        // -1000 the states look long past, so rules that ask for a recent state do not fire at the
        // start.
        for (s32& c : b.bikeStateCounter) c = -1000;
        // High enough not to count as a fresh collision for the pedal, which is held at 0 in the
        // test that uses 10. It is still under 50, so a test that sets collisionType to 2 would
        // get the suspension held nominal.
        b.collidedCounter = 40;
        b.postCrashCounter = 180;
        b.bikeLandCounter = 100;
    }
    // The speed is held in three places: the magnitude, the bike's vector and the chassis body's
    // vector. They are set together because handlers read the bike's fields while pushes land on
    // the chassis. Speeds are in kit units; the tests divide display units by 2.16, so 50 on the
    // display is about 23.15 here.
    void setSpeed(float v) {
        bike.linearVelocityMag = v;
        bike.linearVelocity = rqVector3d(0, 0, v);
        chassis.m_linearVelocity = Vector3(0, 0, v);
    }
    // One control step with these action bits; the turn and slide amounts all take `amount`.
    void step(u32 actions, int amount = 255) {
        bike.bikePacket = actions;
        // Fills the amounts whether or not the action bit is set, so it is the bits in bikePacket
        // that decide what is pressed. Actions outside this range, such as forward and back in the
        // air tests, keep their amounts.
        for (int a = BIKEACTION_LEFT_TURN; a <= BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE; ++a)
            bike.pressed[a] = amount;
        // Cleared before the control runs, so has() afterwards reports what this one step raised.
        bike.flags = 0;
        // The vehicle is never stepped, so nothing consumes the accumulated force and torque.
        // Without the reset the results of several steps would add up. The velocity is not reset
        // here: pushes stay in it until a test calls setSpeed().
        bike.chassis->m_forceAccum.setZero();
        bike.chassis->m_torqueAccum.setZero();
        bike.control();
    }
    float rollTarget() const {
        // Reads the target from the built inner constraint, not from the outer object. The value
        // is in radians, while the tests list lean in degrees.
        return static_cast<hk_Bike_Roll_Constraint*>(roll->m_internal_constraint)->m_roll_angle;
    }
    // The control's start values, as a handler called on its own sees them.
    static BikeControlValues startValues() {
        // The braces zero the fields first; the ones that act as factors or ground flags are then
        // set to 1. A test that calls a handler directly must fill in whatever else that handler
        // takes from earlier parts of the control.
        BikeControlValues cv{};
        cv.slideAngVel = 1, cv.friction[0] = cv.friction[1] = 1, cv.pitchDampening = 1;
        cv.onGround = cv.onGroundPowerSlide = 1;
        return cv;
    }
};

// ---------------------------------------------------------------- the three-point curve

TEST(SlopePoint, ThroughItsThreePointsAndFlatOutside) {
    // Columns are the three points as x and value pairs, then the input and the result. Between
    // points the curve is linear: 47.5 lies halfway from 45 to 50, so the value is halfway from 1
    // to 0, and 270 lies halfway from 180 to 360, giving 250 between 500 and 0. The two rows with
    // equal points make one segment zero wide, where a plain interpolation would divide by zero.
    const struct {
        float min, minP, opt, optP, max, maxP, x, want;
    } cases[] = {
        {0, 0, 30, 2, 55, 2, 45, 2},
        {0, 1, 45, 1, 50, 0, 47.5f, 0.5f},
        {4.62963f, 1, 18.51852f, 1, 27.77778f, 0, 3, 1},
        {10, 5, 20, 7, 30, 9, -100, 5}, // flat below
        {10, 5, 20, 7, 30, 9, 1e9f, 9}, // flat above
        {10, 5, 20, 7, 30, 9, 10, 5},
        {10, 5, 20, 7, 30, 9, 20, 7},
        {10, 5, 20, 7, 30, 9, 30, 9},
        {10, 5, 20, 7, 30, 9, 15, 6},
        {10, 5, 20, 7, 30, 9, 25, 8},
        {0, 0, 10, 1, 10, 3, 10, 3},  // opt equal to max: the far end
        {10, 5, 10, 7, 30, 9, 10, 7}, // opt equal to min
        {0, 300, 180, 500, 360, 0, 270, 250},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(getSlopePoint(c.min, c.minP, c.opt, c.optP, c.max, c.maxP, c.x), c.want, 1e-5f)
            << c.min << " " << c.opt << " " << c.max << " at " << c.x;
}

// ---------------------------------------------------------------- state choice and bookkeeping

TEST(RidingStates, TheStateOfTheStepAndItsStrength) {
    // Display speeds of 50, 20 and 4, chosen to lie on different sides of the limits. At 20 a
    // brake slide becomes a turn, and at 4 a turn is not taken, so brake, throttle or coasting
    // decides.
    const float fast = 50 / 2.16f, slow = 20 / 2.16f, crawl = 4 / 2.16f;
    const u32 L = bit(BIKEACTION_LEFT_TURN), R = bit(BIKEACTION_RIGHT_TURN);
    const u32 LSA = bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL), RSA = bit(BIKEACTION_RIGHT_POWERSLIDE_ACCEL);
    const u32 LSB = bit(BIKEACTION_LEFT_POWERSLIDE_BRAKE), RSB = bit(BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
    const u32 A = bit(BIKEACTION_ACCEL), B = bit(BIKEACTION_BRAKE);
    // The three places map to two flags below: GROUND sets both, NEAR_GROUND sets just
    // onGroundPowerSlide, AIR sets neither. Near the ground a slide can still be chosen, but a
    // plain turn ends up in the air state 10.
    enum Where { GROUND, NEAR_GROUND, AIR };
    // Each row gives the inputs and the expected state number: 0 coasting, 1 throttle, 2 brake, 3
    // and 4 left and right turn, 5 left throttle slide, 7 and 8 left and right brake slide, 10
    // air, 11 and 12 wheelie turns, 13 wheelie, 16 stoppie. Rows with two actions fix the
    // priority, for example a turn over a brake slide and a stoppie over a turn.
    const struct {
        const char* what;
        Where where;
        u8 wheelie;
        u32 actions;
        float v, pitch, roll;
        u32 want;
        float wantPercent;
    } cases[] = {
        {"left turn at speed", GROUND, 0, L | A, fast, 0, 0, 3, 1},
        {"right turn at speed", GROUND, 0, R, fast, 0, 0, 4, 1},
        {"turn wins over the brake slide", GROUND, 0, L | LSB, fast, 0, 0, 3, 1},
        {"crawling turn, braking", GROUND, 0, L | B, crawl, 0, 0, 2, 0},
        {"crawling turn, throttle", GROUND, 0, L | A, crawl, 0, 0, 1, 0},
        {"crawling turn", GROUND, 0, L, crawl, 0, 0, 0, 0},
        {"brake slide from a slow start", GROUND, 0, LSB, slow, 0, 0, 3, 1},
        {"brake slide", GROUND, 0, LSB, fast, 0, 0, 7, 1},
        {"right brake slide", GROUND, 0, RSB, fast, 0, 0, 8, 1},
        {"throttle slide", GROUND, 0, LSA, fast, 0, 0, 5, 1},
        {"throttle slide on a steep slope", GROUND, 0, LSA, fast, 55, 0, 3, 1},
        {"throttle slide, ground rolled left", GROUND, 0, LSA, fast, 0, -45, 3, 1},
        {"throttle slide, ground rolled right", GROUND, 0, LSA, fast, 0, 45, 5, 1},
        {"right throttle slide, ground rolled right", GROUND, 0, RSA, fast, 0, 45, 4, 1},
        {"stoppie", GROUND, 0, bit(BIKEACTION_STOPPIE) | L, fast, 0, 0, 16, 0},
        {"brake", GROUND, 0, B, fast, 0, 0, 2, 0},
        {"throttle", GROUND, 0, A, fast, 0, 0, 1, 0},
        {"nothing", GROUND, 0, 0, fast, 0, 0, 0, 0},
        {"wheelie turning left", GROUND, 1, LSB, fast, 0, 0, 11, 1},
        {"wheelie turning right", GROUND, 1, RSA, fast, 0, 0, 12, 1},
        {"wheelie", GROUND, 1, A, fast, 0, 0, 13, 0},
        {"brake slide near the ground", NEAR_GROUND, 0, LSB, fast, 0, 0, 7, 1},
        {"steep throttle slide near the ground", NEAR_GROUND, 1, RSA, fast, 60, 0, 4, 1},
        {"turn near the ground", NEAR_GROUND, 0, L, fast, 0, 0, 10, 0},
        {"in the air", AIR, 0, LSB, fast, 0, 0, 10, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        b.bikePacket = c.actions;
        // The slide amounts lie above 255 and differ by action, so the expected percentage of 1
        // also shows that an amount past full is capped.
        for (int a = BIKEACTION_LEFT_TURN; a <= BIKEACTION_RIGHT_POWERSLIDE_BRAKE; ++a)
            b.pressed[a] = 300 + a;
        b.pressed[BIKEACTION_LEFT_TURN] = b.pressed[BIKEACTION_RIGHT_TURN] = 255;
        b.wheelieCondition = c.wheelie;
        // Both the current speed and the entry speed are set, because the slow-start rule needs
        // both to be low.
        b.linearVelocityMag = b.eventStartVelocityMag = c.v;
        b.terrainPitchAvg = c.pitch, b.terrainRoll = c.roll;
        // A fresh set of values has pressedPercent at 0, which is what states without a turn or
        // slide amount must leave behind.
        BikeControlValues cv = Rig::startValues();
        cv.onGround = c.where == GROUND;
        cv.onGroundPowerSlide = c.where != AIR;
        // The choice is called alone, so the result does not depend on counters or on the handler
        // of the chosen state.
        b.chooseBikeState(cv);
        EXPECT_EQ(b.bikeState, c.want) << c.what;
        EXPECT_FLOAT_EQ(cv.pressedPercent, c.wantPercent) << c.what;
    }
}

// A slow brake slide is ridden as a turn, and the turn handling reads its own action's slot. The
// choice must therefore copy the slide's amount there, or the turn would work with a stale value.
TEST(RidingStates, ATurnRunOnASlidesAmountReadsItFromItsOwnSlot) {
    Rig rig;
    HavokBike& b = rig.bike;
    b.bikePacket = bit(BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
    b.pressed[BIKEACTION_RIGHT_POWERSLIDE_BRAKE] = 91;
    // 10 display units: fast enough for a turn, slow enough for the slide to be replaced by one.
    b.linearVelocityMag = b.eventStartVelocityMag = 10 / 2.16f;
    BikeControlValues cv = Rig::startValues();
    b.chooseBikeState(cv);
    EXPECT_EQ(b.bikeState, 4u);
    EXPECT_EQ(b.pressed[BIKEACTION_RIGHT_TURN], 91);
    // The expected value equals 91 / 244, so the amount counts as full somewhat below 255.
    EXPECT_NEAR(cv.pressedPercent, 0.3729508f, 1e-6f);
    // A slow start needs both the state's entry speed and the speed below 40 display units.
    b.eventStartVelocityMag = 40 / 2.16f;
    // The current speed is still 10 display units; the higher entry speed alone is enough to bring
    // back the real slide, state 8.
    b.chooseBikeState(cv);
    EXPECT_EQ(b.bikeState, 8u);
}

// Counters are positive for the running state and negative for the others. Entering a state starts
// its counter at 1, and leaving one starts it at -1 on that same step.
TEST(RidingStates, CountersAndTheEventRecordFollowTheState) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(30 / 2.16f);
    for (int i = 0; i < 3; ++i) rig.step(bit(BIKEACTION_ACCEL));
    EXPECT_EQ(b.bikeState, 1u);
    EXPECT_EQ(b.bikeStateCounter[1], 3);
    EXPECT_EQ(b.bikeStateCounter[10], -3); // left on the first step, which counts as step 1
    EXPECT_EQ(b.bikeStateCounter[0], -1003);
    EXPECT_EQ(b.bikeStateCounter[9], -1003); // never chosen, falls like any other
    EXPECT_FLOAT_EQ(b.eventStartVelocityMag, 30 / 2.16f);

    // The speed changes before the state does, so the new event must record 25, the speed at its
    // own start, and not the 30 of the event before.
    rig.setSpeed(25 / 2.16f);
    rig.step(0);
    EXPECT_EQ(b.bikeState, 0u);
    EXPECT_EQ(b.lastBikeState, 1u);
    // The length of the state just left is kept here, because its own counter has already
    // restarted at -1.
    EXPECT_EQ(b.lastBikeStateCounter, 3);
    EXPECT_EQ(b.bikeStateCounter[1], -1);
    EXPECT_EQ(b.bikeStateCounter[0], 1);
    EXPECT_FLOAT_EQ(b.eventStartVelocityMag, 25 / 2.16f);
    EXPECT_FLOAT_EQ(b.eventStartVelocity.z, 25 / 2.16f);
    // A new state starts with no heading change of its own; whatever was turned in the state
    // before does not carry over.
    EXPECT_EQ(b.eventDeltaAngle, 0);
}

// The heading change must lie within half a turn. From 170 to -170 the plain difference is -340,
// and adding 360 gives the real change of 20.
TEST(RidingStates, TheHeadingChangeIsTakenAcrossTheWrap) {
    const float rad = 0.01745329f;
    // -90 to 90 is a tie between +180 and -180: the later one, -180, is taken.
    const struct {
        float start, now, want;
    } cases[] = {{170, -170, 20}, {-170, 170, -20}, {10, 40, 30}, {-90, 90, -180}, {0, -45, -45}};
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(30 / 2.16f);
        // Angle 0 looks along +z and 90 along +x, hence sine in x and cosine in z. The last
        // heading is set as well, so the jump from ride()'s heading is not counted as a turn.
        b.fForwardDir = b.lastFForwardDir = rqVector3d(std::sin(c.start * rad), 0, std::cos(c.start * rad));
        rig.step(bit(BIKEACTION_ACCEL)); // the state begins at the start heading
        EXPECT_NEAR(b.eventStartAngle, c.start, 0.05f);
        b.fForwardDir = rqVector3d(std::sin(c.now * rad), 0, std::cos(c.now * rad));
        rig.step(bit(BIKEACTION_ACCEL));
        // The change from the start keeps its sign, while the delta below is compared with its
        // size: -170 to 170 must give -20 here and 20 there.
        EXPECT_NEAR(b.eventFromStartAngle, c.want, 0.05f) << c.start << " -> " << c.now;
        EXPECT_NEAR(b.eventDeltaAngle, std::fabs(c.want), 0.1f) << c.start << " -> " << c.now;
    }
}

// Follows wheelieCounter through its whole course: a high back wheel sets it to 180 and drops the
// request, holding the buttons keeps it there, and once no wheelie is attempted it returns to 0.
TEST(RidingStates, AWheelieAttemptedWithTheBackWheelHighEndsTheRequest) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(30 / 2.16f);
    const u32 wheelie = bit(BIKEACTION_WHEELIE) | bit(BIKEACTION_ACCEL);
    rig.step(wheelie);
    EXPECT_EQ(b.wheelieRequested, 1);
    EXPECT_TRUE(has(b.flags, BIKE_WHEELIE));
    // The back wheel is 40 above the ground while the front wheel stays at 0, the reverse of a
    // wheelie.
    b.distToGround[1] = 40;
    rig.step(wheelie);
    EXPECT_EQ(b.wheelieCounter, 180);
    EXPECT_EQ(b.wheelieRequested, 0);
    EXPECT_FALSE(has(b.flags, BIKE_WHEELIE));
    // Lowering the back wheel is not enough to get the request back; while the buttons are held
    // the block stays.
    b.distToGround[1] = 0;
    rig.step(wheelie); // still attempted: the counter stays
    EXPECT_EQ(b.wheelieCounter, 180);
    EXPECT_EQ(b.wheelieRequested, 0);
    // At 10 display units the same buttons no longer count as an attempt, and that is what
    // releases the counter.
    rig.setSpeed(10 / 2.16f); // too slow to attempt, front wheel down
    rig.step(wheelie);
    EXPECT_EQ(b.wheelieCounter, 0);
}

// ---------------------------------------------------------------- simple states

TEST(RidingStates, SimpleStatesSettings) {
    // The columns after the state and the request are the expected results. Coasting and throttle
    // on the ground take twice their drive entry (0.5 gives 1.0, 0.25 gives 0.5), while the
    // wheelie states take 0.25 as it is. A flag of -1 means that the state raises none.
    const struct {
        u32 state;
        u8 wheelieRequested;
        float friction, throttleStep, brakeStep, downForce, steering, turnStep, slide, sign, lean, front;
        u8 eligible;
        u32 comShift;
        int flag;
    } cases[] = {
        // friction from the drive row: coast 0.5, accel 0.25
        {0, 0, 1.0f, 0, 0, 90000, 0, 0.75f, 0, 0, 1, 1, 0, 9, -1},
        {1, 0, 0.5f, 0.01f, 0, 90000, 0, 0.75f, 0, 0, 1, 1, 1, 9, -1},
        {2, 0, 2.0f, 0, 0.01f, 90000, 0, 0.75f, 0, 0, 1, 1, 0, 9, -1},
        // wheelie turns, 30 steps in, amount 0.5: n = 0.5, lean 0.5 x 0.5 x turnPercent (0.5)
        {11, 1, 0.25f, 0.0001f, 0, 0, 0.01f, -0.00625f, 0.15f, 1, 0.125f, 0.5f, 0, 2, BIKE_LEFT_TURN},
        {12, 0, 0.25f, 0.0001f, 0, 0, 0.01f, 0.00625f, -0.15f, -1, 0.125f, 0.5f, 0, 1, BIKE_RIGHT_TURN},
        {13, 0, 0.25f, 0.01f, 0, 0, 0, 0.75f, 0, 0, 1, 0, 0, 1, -1},
        {16, 0, 6.0f, 0, 0.01f, 0, 0, 0.75f, 0, 0, 1, 0, 0, 1, BIKE_STOPPIE},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        // 32.5 display units, half of 65, which makes the speed factor n of the wheelie turns 0.5.
        rig.ride(65 / 2.16f / 2);
        // The four entries are made unequal so that the friction result shows which one a state
        // has used.
        b.tFriction.drive = {0.25f, 0.5f, 1, 1};
        b.bikeState = c.state;
        b.bikeStateCounter[c.state] = 30;
        b.wheelieRequested = c.wheelieRequested;
        // 9 is a marker that no state writes here. Coasting, throttle and brake must leave it
        // standing, while the wheelie and stoppie states replace it with 1, or with 2 when a
        // wheelie is requested.
        b.comShiftState = 9;
        // Starts away from zero so that the change to 0.75 can be seen in the states without a
        // turn. The wheelie turns replace it with a small step of their own direction instead.
        b.turnStep = 1;
        // A starting value that no row expects, so a state that forgot to write the lean would be
        // caught.
        b.leanPercent = -1;
        BikeControlValues cv = Rig::startValues();
        cv.pressedPercent = 0.5f;
        cv.turnPercent = 0.5f;
        b.controlSimpleState(cv);
        EXPECT_FLOAT_EQ(cv.friction[0], c.friction) << c.state;
        EXPECT_FLOAT_EQ(cv.friction[1], c.friction) << c.state;
        EXPECT_FLOAT_EQ(cv.throttleStep, c.throttleStep) << c.state;
        EXPECT_FLOAT_EQ(cv.brakeStep, c.brakeStep) << c.state;
        EXPECT_FLOAT_EQ(cv.downForceMag, c.downForce) << c.state;
        EXPECT_FLOAT_EQ(cv.steeringPercent, c.steering) << c.state;
        EXPECT_FLOAT_EQ(b.turnStep, c.turnStep) << c.state;
        EXPECT_FLOAT_EQ(cv.slideAngVel, c.slide) << c.state;
        EXPECT_FLOAT_EQ(cv.turnDirSign, c.sign) << c.state;
        EXPECT_FLOAT_EQ(cv.maxLeanRot, 40) << c.state;
        EXPECT_FLOAT_EQ(b.leanPercent, c.lean) << c.state;
        EXPECT_FLOAT_EQ(cv.turnAnglePercent[0], c.front) << c.state;
        EXPECT_EQ(cv.eligibleBoostState, c.eligible) << c.state;
        EXPECT_EQ(b.comShiftState, c.comShift) << c.state;
        // Compares the whole word, so a state that raised an extra flag would fail as well.
        EXPECT_EQ(b.flags, c.flag < 0 ? 0u : 1u << c.flag) << c.state;
        // The roll stiffness is written to the field; the built constraint keeps its 0.075.
        EXPECT_FLOAT_EQ(b.constraint->m_tau, 0.0005f) << c.state;
        EXPECT_FLOAT_EQ(static_cast<hk_Bike_Roll_Constraint*>(rig.roll->m_internal_constraint)->m_tau,
                        0.075f);
    }
}

// The boost is multiplied by a quarter on each call, from 2 to 0.5. The stoppie gives shift 1 at
// the 32.5 display units of the table above, but 2 when the speed is down to 4.
TEST(RidingStates, WheelieTurnsQuarterTheEngineBoostAndAStoppieAtCrawlShiftsBack) {
    Rig rig;
    HavokBike& b = rig.bike;
    b.m_engine->engineBoost = 2;
    b.bikeState = 11;
    BikeControlValues cv = Rig::startValues();
    b.controlSimpleState(cv);
    EXPECT_FLOAT_EQ(b.m_engine->engineBoost, 0.5f);
    b.bikeState = 16;
    rig.setSpeed(4 / 2.16f);
    b.controlSimpleState(cv);
    EXPECT_EQ(b.comShiftState, 2u);
}

// ---------------------------------------------------------------- turns

// Left 255 with throttle at 40 display units: the turn from the first step, the steering input ramping
// to the full 0.28 over 60 steps, the yaw always into the turn and the lean target with it; the right
// turn mirrors it.
TEST(GroundTurns, FullTurnWithThrottleAtForty) {
    // Both directions run through the same checks; sign is +1 for left and -1 for right, so a
    // mirrored result gives the same numbers.
    for (bool right : {false, true}) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(40 / 2.16f);
        const float sign = right ? -1.0f : 1.0f;
        const u32 actions = bit(BIKEACTION_ACCEL) | bit(right ? BIKEACTION_RIGHT_TURN : BIKEACTION_LEFT_TURN);
        bool leaned = false;
        // 61 steps, because the first one has zero steps behind it. Step 30 expects half the
        // input, 0.14, and step 60 is the first with the full 0.28. A left turn gives a negative
        // steering input.
        for (int i = 0; i <= 60; ++i) {
            rig.step(actions);
            ASSERT_EQ(b.bikeState, right ? 4u : 3u) << i;
            EXPECT_TRUE(has(b.flags, right ? BIKE_RIGHT_TURN : BIKE_LEFT_TURN)) << i;
            EXPECT_NEAR(b.m_input->m_steeringWheelInput, -sign * 0.28f * (i < 60 ? i / 60.0f : 1.0f), 1e-6f)
                << i;
            // The yaw rate about the ground's up (0, -1, 0) turns the heading toward the turn only.
            EXPECT_GE(sign * -rig.chassis.m_angularVelocity.y, 0.0f) << i;
            // The lean passes through a filter, so the target may take some steps to show. The
            // test asks for it within the first 20 and not on a given step.
            if (i < 20 && sign * rig.rollTarget() > 0) leaned = true;
            EXPECT_GE(sign * b.leanRot, 0.0f) << i;
            EXPECT_EQ(b.m_input->m_acceleratorPedalInput, b.throttle) << i;
        }
        EXPECT_TRUE(leaned) << right;
        EXPECT_GT(b.throttle, 0.1f);
        EXPECT_FLOAT_EQ(b.m_steering->steeringPercent[0], 1.0f);
        // In a full turn the back wheel's factor is half the front one's and of opposite sign.
        EXPECT_FLOAT_EQ(b.m_steering->steeringPercent[1], -0.5f);
    }
}

TEST(GroundTurns, TheFirstStepHasNoSteeringAndHalfBuildUp) {
    // The handler is called directly at counter 0. Worked out, the rows are 0.5 x 1.45 x 1.6 x
    // 0.45 = 0.522 for the human and 0.5 x 1.45 x 0.6 x 0.45 = 0.19575 for the computer; the
    // throttle bonus of 1 makes the difference.
    const struct {
        u8 cpu;
        float v;
        float wantSlide; // k 0.5 x 1.45 x cp x p x S(v)
    } cases[] = {
        // human holding throttle at 40: cp = 0.6 + 0 (no time yet) + 1 (throttle bonus); S = 0.45
        {0, 40 / 2.16f, 0.5f * 1.45f * 1.6f * 0.45f},
        // computer: the rating alone
        {1, 40 / 2.16f, 0.5f * 1.45f * 0.6f * 0.45f},
        // at 5 display units and below: no yaw target, no lean
        {0, 5 / 2.16f, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(c.v);
        b.isCPU = c.cpu;
        b.bikeState = 3;
        // The counter is set by hand because controlTurn is called without the bookkeeping that
        // would normally advance it.
        b.bikeStateCounter[3] = 0;
        b.bikePacket = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_TURN);
        b.pressed[BIKEACTION_LEFT_TURN] = 255;
        // A value that differs from the expected 5, so the check shows that the first step chose
        // the type itself.
        b.leftTurnType = 0;
        BikeControlValues cv = Rig::startValues();
        cv.pressedPercent = 1;
        b.controlTurn(cv);
        EXPECT_EQ(b.leftTurnType, 5u);
        EXPECT_EQ(b.turnStep, 0);
        EXPECT_NEAR(cv.slideAngVel, c.wantSlide, 1e-5f) << int(c.cpu) << " " << c.v;
        // Lean and yaw target must vanish together: a bike that does not turn at low speed must
        // not lean either.
        EXPECT_EQ(b.leanPercent == 0, c.wantSlide == 0);
        EXPECT_EQ(cv.eligibleBoostState, 1);
        EXPECT_FLOAT_EQ(cv.throttleStep, 0.01f);
    }
}

// The first step picks type 5; from the second on the turn is of type 0 with throttleUpActive set.
// The sideways push comes later still, once the counter reaches 7.
TEST(GroundTurns, AThrottleUpTurnFromStandstillKicksTheBackOut) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(2 / 2.16f);
    b.throttleUp = 0.5f;
    const u32 actions = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_TURN);
    for (int c = 0; c < 10; ++c) {
        b.bikeState = 3;
        b.bikeStateCounter[3] = c;
        b.bikePacket = actions;
        b.pressed[BIKEACTION_LEFT_TURN] = 255;
        // Puts the chassis back to straight motion in each pass, so the sideways speed read below
        // is the push of this pass and not a sum.
        rig.setSpeed(2 / 2.16f);
        BikeControlValues cv = Rig::startValues();
        cv.pressedPercent = 1;
        b.controlTurn(cv);
        EXPECT_EQ(b.leftTurnType, c == 0 ? 5u : 0u) << c;
        EXPECT_EQ(b.throttleUpActive, c == 0 ? 0 : 1) << c;
        // From the seventh step a push along fRightDir of 1200 x force x throttleUp.
        EXPECT_NEAR(rig.chassis.m_linearVelocity.x, c >= 7 ? 1200 * 0.5f / 1500 : 0, 1e-6f) << c;
    }
}

// Here the loop plays the engine by adding one percent of speed after each pass. If the turn did
// not hold the speed down, this would compound quickly, so the limit is tested against a steady
// push.
TEST(GroundTurns, ASharpTurnNeverGainsSpeedWhileItsPushLasts) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(55 / 2.16f);
    b.throttleUp = 1;
    b.leftTurnType = 5;
    const u32 actions = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_TURN);
    // Starts at 1, since step 0 is where the type is first picked; the type is preset to 5 above
    // as if that step had run.
    for (int c = 1; c < 130; ++c) {
        b.bikeState = 3;
        b.bikeStateCounter[3] = c;
        b.bikePacket = actions;
        b.pressed[BIKEACTION_LEFT_TURN] = 255; // a jump of 255 in one step starts a sharp turn
        BikeControlValues cv = Rig::startValues();
        cv.pressedPercent = 1;
        cv.turnPercent = 1;
        b.controlTurn(cv);
        ASSERT_EQ(b.leftTurnType, 4u) << c;
        const float v = rig.chassis.m_linearVelocity.length();
        rig.setSpeed(v * 1.01f); // the engine would add speed
        // The limit is checked while sharpTurnCounter is at most 120 and from pass 8 on, which
        // leaves the first passes out. The factor 1.0001 allows for rounding.
        if (b.sharpTurnCounter <= 120 && c >= 8) { EXPECT_LE(v, 55 / 2.16f * 1.0001f) << c; }
        // The tyres let go for 20 steps of the sharp turn and grip fully from its 50th.
        if (c == 10) { EXPECT_FLOAT_EQ(cv.friction[0], 0) << c; }
        if (c == 70) { EXPECT_FLOAT_EQ(cv.friction[0], 2) << c; }
    }
    // At 255 the sharp turn of type 4 held through the whole loop; with 149 a single step brings
    // the type back to 5.
    b.pressed[BIKEACTION_LEFT_TURN] = 149; // a lighter hand ends it
    BikeControlValues cv = Rig::startValues();
    b.controlTurn(cv);
    EXPECT_EQ(b.leftTurnType, 5u);
}

// ---------------------------------------------------------------- power slides

// Runs the whole control with these actions for n steps.
void hold(Rig& rig, u32 actions, int n) {
    for (int i = 0; i < n; ++i) rig.step(actions);
}

// State 5 is entered at once, but the handler first runs a start phase that behaves like a turn.
// turnCounter counts it, negative for left, and the slide itself begins on the step after it has
// reached -19.
TEST(PowerSlides, AThrottleSlideStraightFromAcceleratingTurnsFor19StepsFirst) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(50 / 2.16f);
    // Puts the bike in the throttle state, where no turn has been built up. Coming from a turn
    // instead would shorten the start phase, as the next test shows.
    hold(rig, bit(BIKEACTION_ACCEL), 5);
    const u32 slide = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL);
    for (int i = 0; i < 19; ++i) {
        rig.step(slide);
        ASSERT_EQ(b.bikeState, 5u);
        // The state number does not tell the two phases apart. The flag does: a turn flag in the
        // start phase, a power slide flag once the slide has begun.
        EXPECT_TRUE(has(b.flags, BIKE_LEFT_TURN)) << i; // start phase
        EXPECT_FALSE(b.m_steering->m_wheelsDoesSteer[1]) << i;
    }
    EXPECT_EQ(b.turnCounter, -19);
    rig.step(slide);
    EXPECT_TRUE(has(b.flags, BIKE_POWERSLIDE_LEFT));
    EXPECT_TRUE(b.m_steering->m_wheelsDoesSteer[1]); // the back wheel steers in the slide phase
    EXPECT_EQ(b.m_input->m_steeringWheelInput, 0);
    // Holds the 19 steps of the start phase, while the counter on the next line is at 1 for the
    // first step of the slide itself.
    EXPECT_EQ(b.powerSlideLeftAccelAddCounter, 19);
    EXPECT_EQ(b.bikeStateCounter3, 1);
    // Both changes must be undone on leaving: a back wheel that kept steering would spoil normal
    // riding, and a kept turnCounter would let the next slide skip its start phase.
    rig.step(bit(BIKEACTION_ACCEL)); // any other state ends the slide
    EXPECT_FALSE(b.m_steering->m_wheelsDoesSteer[1]);
    EXPECT_EQ(b.turnCounter, 0);
}

TEST(PowerSlides, ASlideAfterTwentyStepsOfTurnSlidesAtOnce) {
    for (bool right : {false, true}) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(50 / 2.16f);
        // Twenty steps bring turnCounter to -20 for left or +20 for right, past the 19 steps of
        // the start phase, so the brake slide has nothing left to build up.
        hold(rig, bit(right ? BIKEACTION_RIGHT_TURN : BIKEACTION_LEFT_TURN), 20);
        EXPECT_EQ(b.turnCounter, right ? 20 : -20);
        rig.step(bit(right ? BIKEACTION_RIGHT_POWERSLIDE_BRAKE : BIKEACTION_LEFT_POWERSLIDE_BRAKE));
        EXPECT_EQ(b.bikeState, right ? 8u : 7u);
        EXPECT_TRUE(has(b.flags, right ? BIKE_POWERSLIDE_RIGHT : BIKE_POWERSLIDE_LEFT));
        EXPECT_EQ(b.powerSlideBrakeTurnCounter, right ? 1 : -1);
        EXPECT_EQ(b.powerSlideBrakeBoostEligible, 1);
    }
}

TEST(PowerSlides, TheArcGrowsWithTheEntrySpeed) {
    // The arc scales with the entry speed up to the 75 display units used here. At 75 a throttle
    // slide may turn 270 degrees and a brake slide 200; at 37.5 the limits are half, 135 and 100.
    // Each limit is tested 0.1 degrees to either side.
    const struct {
        u32 state;
        float entry, turned;
        bool sliding;
    } cases[] = {
        {5, 75 / 2.16f, 269.9f, true},   {5, 75 / 2.16f, 270.1f, false},    {7, 75 / 2.16f, 199.9f, true},
        {7, 75 / 2.16f, 200.1f, false},  {5, 37.5f / 2.16f, 134.9f, true},  {5, 37.5f / 2.16f, 135.1f, false},
        {8, 37.5f / 2.16f, 99.9f, true}, {8, 37.5f / 2.16f, 100.1f, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(30 / 2.16f);
        b.bikeState = c.state;
        b.bikeStateCounter[c.state] = 40;
        // Forty steps of turn in the slide's own direction, positive for the right-hand state 8,
        // so the start phase is over and the arc alone decides.
        b.turnCounter = c.state == 8 ? 40 : -40;
        // Set apart from the riding speed of 30, to show that the arc follows the speed at entry
        // and not the current one.
        b.eventStartVelocityMag = c.entry;
        b.eventDeltaAngle = c.turned;
        BikeControlValues cv = Rig::startValues();
        b.controlPowerSlide(cv);
        EXPECT_EQ(b.powerSlideEnd, c.sliding ? 0 : 1) << c.state << " " << c.turned;
        // The back wheel steers during the slide and stops as soon as the end phase begins, even
        // though the slide state itself goes on.
        EXPECT_EQ(b.m_steering->m_wheelsDoesSteer[1], c.sliding) << c.state << " " << c.turned;
    }
}

// Changing the kind of slide does not give a second arc. The new state opens in its end phase, and
// that lasts while the slide buttons are held.
TEST(PowerSlides, ABrakeSlideTurnedIntoAThrottleSlideEndsAtOnce) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(50 / 2.16f);
    // The turn comes first so that the brake slide slides from its first step, which makes the 18
    // steps below count in full: -18.
    hold(rig, bit(BIKEACTION_LEFT_TURN), 20);
    hold(rig, bit(BIKEACTION_LEFT_POWERSLIDE_BRAKE), 18);
    EXPECT_EQ(b.powerSlideBrakeTurnCounter, -18);
    rig.step(bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL));
    EXPECT_EQ(b.bikeState, 5u);
    EXPECT_EQ(b.powerSlideEnd, 1);
    EXPECT_FLOAT_EQ(b.turnStep, 1.0f); // the left throttle slide's end steers out of its turn
    // The brake slide's count must not survive the change of state, or it could affect a later
    // slide.
    EXPECT_EQ(b.powerSlideBrakeTurnCounter, 0);
    rig.step(bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL));
    EXPECT_EQ(b.powerSlideEnd, 1); // held until the rider leaves the slide
}

TEST(PowerSlides, SlidingBackwardsKeepsOnlyPartOfTheForwardSpeed) {
    // From a backward speed of 4, one call leaves a quarter (-1) in the throttle slide, half (-2)
    // in the brake slide and nine tenths (-3.6) in the end phase. The end phase also presses the
    // brake by 0.1.
    const struct {
        u32 state;
        bool endPhase;
        float wantForward, wantBrake;
    } cases[] = {{5, false, -4 * 0.25f, 0}, {7, false, -4 * 0.5f, 0}, {5, true, -4 * 0.9f, 0.1f}};
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(0);
        rig.chassis.m_linearVelocity = Vector3(0, 0, -4);
        // These are magnitudes and stay positive; the backward direction is carried by
        // movingForward and by the chassis velocity.
        b.linearVelocityMag = b.eventStartVelocityMag = 4;
        b.movingForward = 0;
        b.bikeState = c.state;
        b.bikeStateCounter[c.state] = 40;
        b.turnCounter = -40;
        b.powerSlideEnd = c.endPhase;
        // Raised beforehand so that clearing it in the end phase can be told apart from not
        // touching it.
        b.notAbleToMoveEnabled = 1;
        BikeControlValues cv = Rig::startValues();
        b.controlPowerSlide(cv);
        EXPECT_NEAR(rig.chassis.m_linearVelocity.z, c.wantForward, 1e-3f) << c.state << c.endPhase;
        EXPECT_FLOAT_EQ(cv.brakeStep, c.wantBrake);
        EXPECT_EQ(b.notAbleToMoveEnabled, c.endPhase ? 0 : 1); // the end phase does not count as stuck
    }
}

// The slide records its entry speed, and after it ends a short window of boost helps the rider
// back to that speed. The test walks through the window step by step and then checks the upper
// limit.
TEST(PowerSlides, LeavingASlideBackOnTheThrottleBoostsBackToItsEntrySpeed) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(40 / 2.16f);
    b.m_engine->engineBoost = 1;
    hold(rig, bit(BIKEACTION_LEFT_TURN), 20); // built up: the slide slides at once
    const u32 slide = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL);
    hold(rig, slide, 10);
    EXPECT_EQ(b.powerSlideAccelBoostEligible, 1);
    EXPECT_FLOAT_EQ(b.powerSlideAccelBoostVelocityMag, 40 / 2.16f);
    const u32 turn = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_TURN);
    // Turn step k reads the slide's counter as -(k - 1): the step of leaving is the first.
    for (int k = 1; k <= 50; ++k) {
        // The speed goes back to 30 in each pass, so the gain of 1.0 is that of one step and the
        // entry speed is not reached by adding up.
        rig.setSpeed(30 / 2.16f);
        b.lastLinearVelocityMag = 30 / 2.16f; // not losing speed: no turn help on the engine
        // Reset as well, since the control raises the current value; otherwise the 4.5 would build
        // on the step before.
        b.m_engine->engineBoost = 1;
        rig.step(turn);
        const bool window = k - 1 >= 6 && k - 1 <= 44;
        EXPECT_NEAR(rig.chassis.m_linearVelocity.z, 30 / 2.16f + (window ? 1.0f : 0), 1e-4f) << k;
        if (window) { EXPECT_FLOAT_EQ(b.throttle, 1) << k; }
        EXPECT_FLOAT_EQ(b.m_engine->engineBoost, window ? 4.5f : 1) << k;
    }
    rig.setSpeed(41 / 2.16f); // at the entry speed nothing more
    b.lastLinearVelocityMag = 41 / 2.16f;
    // Puts the counter back in the middle of the window. Time would now allow the boost, so its
    // absence must come from the speed of 41 against an entry speed of 40.
    b.bikeStateCounter[5] = -10;
    rig.step(turn);
    EXPECT_NEAR(rig.chassis.m_linearVelocity.z, 41 / 2.16f, 1e-4f);
}

// ---------------------------------------------------------------- the air

TEST(AirControl, PitchFromForwardBackBrakeAndThrottle) {
    const u32 A = bit(BIKEACTION_ACCEL), B = bit(BIKEACTION_BRAKE), F = bit(BIKEACTION_FORWARD),
              K = bit(BIKEACTION_BACK);
    // An amount of 232 already counts as full, so 255 gives the same torque and 116 gives half.
    // Forward and back replace the small torque of brake or throttle and do not add to it: brake
    // with half back is +10500, with no trace of the -2625. The rows turned by 30 and by -60 both
    // halve the torque.
    const struct {
        u32 actions;
        int forward, back;
        float turned;
        float want; // torque about rightDir (1, 0, 0)
    } cases[] = {
        {B, 0, 0, 0, -21000 * 0.125f}, {B | K, 0, 116, 0, 21000 * 0.5f}, {F, 232, 0, 0, -21000},
        {F, 255, 0, 0, -21000},        {F, 232, 0, 30, -10500},          {F, 232, 0, -60, -10500},
        {A, 0, 0, 0, 21000 * 0.125f},  {A | F, 116, 0, 0, -10500},       {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        b.bikeState = 10;
        b.bikePacket = c.actions;
        b.pressed[BIKEACTION_FORWARD] = c.forward, b.pressed[BIKEACTION_BACK] = c.back;
        b.eventFromStartAngle = c.turned;
        BikeControlValues cv = Rig::startValues();
        b.controlInAir(cv);
        EXPECT_NEAR(rig.chassis.m_torqueAccum.x, c.want, 0.5f) << c.actions << " " << c.turned;
        b.inStunt = 1; // a stunt takes the pitch away
        // The first call left its torque in the accumulator, so it is cleared to see what the
        // second call adds.
        rig.chassis.m_torqueAccum.setZero();
        b.controlInAir(cv);
        EXPECT_EQ(rig.chassis.m_torqueAccum.x, 0);
    }
}

TEST(AirControl, YawPushAndLeanOfATurn) {
    const u32 L = bit(BIKEACTION_LEFT_TURN), R = bit(BIKEACTION_RIGHT_TURN), W = bit(BIKEACTION_WHIP);
    // Heading grows to the right, so +30 means turned right. Without the whip the yaw torque comes
    // when the bike is turned away from the key: left at +30 gives 61000, right at +10 gives none.
    // The push falls from 100 to 25 with time in the air. With the whip, 45750 is three quarters
    // of 61000, and the lean is 2.5 times the angle turned into the whip, up to 120: 40 gives 100,
    // 47.5 gives 118.75, 60 gives 120.
    const struct {
        u32 actions;
        float turned;
        int steps;  // in the air so far
        float yaw;  // torque about upDir (0, -1, 0)
        float push; // velocity change along fRightDir (1, 0, 0)
        float lean; // roll target, degrees
    } cases[] = {
        {L, 0, 0, 0, -100.0f / 1500, 35},
        {L, 30, 0, 61000, -100.0f / 1500, 35},
        {L, 30, 135, 61000, -25.0f / 1500, 35},
        {L, 30, 500, 61000, -25.0f / 1500, 35},
        {R, -30, 0, -61000, 100.0f / 1500, -35},
        {R, 10, 0, 0, 100.0f / 1500, -35},
        {L | W, -40, 0, 45750, -120.0f / 1500, 100},
        {L | W, -47.5f, 0, 45750 * 0.5f, -120.0f / 1500, 118.75f},
        {L | W, -60, 0, 0, -120.0f / 1500, 120},
        {L | W, 20, 0, 45750, -120.0f / 1500, 0},
        {R | W, 40, 0, -45750, 120.0f / 1500, -100},
        {L | R, 30, 0, 61000, -100.0f / 1500, 35}, // left first
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(20);
        b.bikeState = 10;
        // The counter is set by hand to stand for the time in the air; 135 and 500 steps expect
        // the same push, so it has stopped falling by then.
        b.bikeStateCounter[10] = c.steps;
        b.bikePacket = c.actions;
        b.pressed[BIKEACTION_LEFT_TURN] = b.pressed[BIKEACTION_RIGHT_TURN] = 255;
        b.eventFromStartAngle = c.turned;
        b.eventStartFRightDir = rqVector3d(1, 0, 0);
        b.linearVelocityMag = 20;
        BikeControlValues cv = Rig::startValues();
        b.controlInAir(cv);
        // Negated because up is -y. A positive yaw here turns the bike to the left.
        EXPECT_NEAR(-rig.chassis.m_torqueAccum.y, c.yaw, 1) << c.actions << " " << c.turned;
        EXPECT_NEAR(rig.chassis.m_linearVelocity.x, c.push, 1e-6f) << c.actions << " " << c.turned;
        EXPECT_NEAR(rig.rollTarget(), c.lean * 0.01745329f, 1e-5f) << c.actions << " " << c.turned;
        EXPECT_TRUE(has(b.flags, (c.actions & L) ? BIKE_LEFT_INAIR : BIKE_RIGHT_INAIR));
        // Far stiffer than the 0.0005 the simple states write on the ground. As there, this is the
        // outer field.
        EXPECT_FLOAT_EQ(b.constraint->m_tau, 0.75f);
    }
}

// Two calls on the same rig: the first shows that demo mode removes the sideways push but not the
// yaw torque, the second that letting go of the turn sends the roll target back to 0.
TEST(AirControl, TheDemoLoopNeverPushesAndNoTurnLetsTheLeanGo) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(20);
    rig.options.demoMode = 1;
    b.bikeState = 10;
    b.bikePacket = bit(BIKEACTION_LEFT_TURN);
    b.pressed[BIKEACTION_LEFT_TURN] = 255;
    b.eventFromStartAngle = 30;
    BikeControlValues cv = Rig::startValues();
    b.controlInAir(cv);
    EXPECT_EQ(rig.chassis.m_linearVelocity.x, 0);
    EXPECT_NEAR(-rig.chassis.m_torqueAccum.y, 61000, 1);
    b.bikePacket = 0;
    // Changed between the calls, to show that the recorded start speed follows the current speed
    // in the air instead of staying at take-off.
    b.linearVelocityMag = 17;
    b.bikeRoll = -100;
    b.controlInAir(cv);
    EXPECT_EQ(rig.rollTarget(), 0);
    EXPECT_FLOAT_EQ(b.eventStartVelocityMag, 17);
    EXPECT_FLOAT_EQ(b.inAirWhipPercent, -1);
}

// ---------------------------------------------------------------- applying the control

TEST(ApplyControl, SuspensionMovesFiveAStepTowardItsTargets) {
    // There are two ways to change the suspension: off the ground or on a jump marker it takes the
    // nominal values in one step, while on the ground it creeps by 5 a step toward the values of
    // the state.
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(30 / 2.16f);
    b.distToGround[0] = b.distToGround[1] = b.minDistToGround = 100; // in the air: nominal at once
    rig.step(0);
    EXPECT_FLOAT_EQ(b.m_suspension->m_wheelsStrength[0], SUSP_STRENGTH);
    EXPECT_FLOAT_EQ(b.m_suspension->m_wheelsDampingRelaxation[1], SUSP_DAMPEN_RELAX);
    b.distToGround[0] = b.distToGround[1] = b.minDistToGround = 0;
    // Records the first step at which each value has arrived; 0 means not yet.
    int steps[3] = {};
    for (int i = 1; i <= 13; ++i) {
        rig.step(0); // coasting on the ground: 170 / 80 / 90
        // An exact comparison works because the last move stops on the target. Arriving at step 10
        // with moves of 5 means that the nominal strength lies more than 45 and at most 50 away
        // from 170.
        if (!steps[0] && b.m_suspension->m_wheelsStrength[1] == 170) steps[0] = i;
        if (!steps[1] && b.m_suspension->m_wheelsDampingRelaxation[1] == 80) steps[1] = i;
        if (!steps[2] && b.m_suspension->m_wheelsDampingCompression[1] == 90) steps[2] = i;
    }
    EXPECT_EQ(steps[0], 10);
    EXPECT_EQ(steps[1], 11);
    EXPECT_EQ(steps[2], 12);
    b.terrainType = 112; // a jump marker: nominal at once
    rig.step(0);
    EXPECT_FLOAT_EQ(b.m_suspension->m_wheelsStrength[0], SUSP_STRENGTH);
    EXPECT_FLOAT_EQ(b.m_suspension->m_wheelsDampingCompression[0], SUSP_DAMPEN_COMP);
}

// Downhill depends on the direction of travel: pitch -45 riding forward and +45 rolling backward
// both count. The stronger torque comes after 120 steps of braking, so step 120 still reads 8000
// and step 121 reads 14000.
TEST(ApplyControl, BrakingTorqueOnADownhill) {
    const struct {
        float pitch;
        u8 forward;
        float first, later;
    } cases[] = {{-45, 1, 8000, 14000}, {45, 1, 8000, 8000}, {-45, 0, 8000, 8000}, {45, 0, 8000, 14000}};
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(30 / 2.16f);
        b.terrainPitchAvg = c.pitch;
        for (int i = 1; i <= 121; ++i) {
            // Written again in each pass, so the direction stays as the row asks whatever the
            // control does with it.
            b.movingForward = c.forward;
            rig.step(bit(BIKEACTION_BRAKE));
            if (i == 120) { EXPECT_FLOAT_EQ(b.m_brakes->m_wheelsMaxBrakingTorque[0], c.first) << c.pitch; }
        }
        EXPECT_FLOAT_EQ(b.m_brakes->m_wheelsMaxBrakingTorque[1], c.later) << c.pitch << int(c.forward);
        // With the brake growing by 0.01 a step, 121 steps would pass 1; the pedal must stop at
        // full.
        EXPECT_FLOAT_EQ(b.m_input->m_brakePedalInput, 1.0f);
        EXPECT_EQ(b.brakeAppliedCounter, 121);
    }
}

TEST(ApplyControl, ThrottleEngineAndPedals) {
    // Slope adds to the boost, 0.15 at 30 degrees uphill, but not in a wheelie. A wheelie raises
    // the engine's resistance from 0.01 to 0.9, and past 65 degrees to 1.0 with the throttle cut.
    // After a fresh collision the throttle still builds up but does not reach the pedal.
    const struct {
        const char* what;
        float pitch;
        u8 wheelie;
        float relPitch;
        u32 collided;
        float boost;     // engine boost after the step (starts at 1)
        float resistMin; // engine resistance at minimum rpm
        bool throttleOn;
    } cases[] = {
        {"flat", 0, 0, 0, 40, 1, 0.01f, true},
        {"30 degrees uphill", 30, 0, 0, 40, 1.15f, 0.01f, true},
        {"a wheelie", 30, 1, -30, 40, 1, 0.9f, true},
        {"a wheelie steeper than 65", 0, 1, -66, 40, 1, 1.0f, false},
        {"a fresh collision", 0, 0, 0, 10, 1, 0.01f, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(30 / 2.16f);
        b.terrainPitchAvg = c.pitch;
        b.wheelieCondition = c.wheelie;
        b.bikeRelativePitch = c.relPitch;
        b.collidedCounter = c.collided;
        // Starting at 0.5 makes both outcomes visible: one step of 0.01 gives 0.51, and a cut
        // gives 0.
        b.throttle = 0.5f;
        b.m_engine->engineBoost = 1;
        rig.step(bit(BIKEACTION_ACCEL));
        EXPECT_NEAR(b.m_engine->engineBoost, c.boost, 1e-6f) << c.what;
        EXPECT_FLOAT_EQ(b.m_engine->m_resistanceFactorAtMinRPM, c.resistMin) << c.what;
        EXPECT_FLOAT_EQ(b.throttle, c.throttleOn ? 0.51f : 0) << c.what;
        EXPECT_FLOAT_EQ(b.m_input->m_acceleratorPedalInput, c.collided < 11 ? 0 : b.throttle) << c.what;
    }
}

TEST(ApplyControl, AStandingBikeLeansToNothing) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(0);
    // Leaves a lean in the filter's memory, so that the test covers both an old lean dying away
    // and a held turn button not bringing in a new one at standstill.
    b.leanFilter.lo0 = 10; // a lean left from before
    b.leanFilter.lo1 = 0;
    for (int i = 0; i < 40; ++i) rig.step(bit(BIKEACTION_LEFT_TURN));
    // After a step the two stored values add up to the filter's last input, so the sum reveals the
    // input without reaching into the control.
    EXPECT_EQ(b.leanFilter.lo1 + b.leanFilter.lo0, 0); // the filter's input was 0
    EXPECT_NEAR(b.leanRot, 0, 0.05f);
}

TEST(ApplyControl, TheCentreOfMassShiftFollowsTheState) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(30 / 2.16f);
    // A copy, taken before the first shift. A reference would follow the hardpoint as it moves and
    // make the comparisons below meaningless.
    const Vector3 hardpoint = b.m_suspension->m_wheelsHardpointCS[0];
    rig.step(bit(BIKEACTION_STOPPIE)); // forward while moving
    EXPECT_FLOAT_EQ(b.centerOfMass.y, 0.35f);
    rig.step(0); // coasting leaves it
    EXPECT_FLOAT_EQ(b.centerOfMass.y, 0.35f);
    // The hardpoints are measured from the centre of mass, so they move the opposite way to keep
    // the wheels in place on the bike: with the mass 0.35 forward, the front one goes from 0.84 to
    // 0.49.
    EXPECT_NEAR(b.m_suspension->m_wheelsHardpointCS[0].y, hardpoint.y - 0.35f, 1e-6f);
    rig.step(bit(BIKEACTION_WHEELIE) | bit(BIKEACTION_ACCEL)); // asking for a wheelie: back
    EXPECT_EQ(b.bikeState, 13u);
    EXPECT_EQ(b.lastComShiftState, 2u);
    EXPECT_FLOAT_EQ(b.centerOfMass.y, -0.35f);
    // Measured from the original position again, 0.84 to 1.19. The shifts must replace each other,
    // not add up.
    EXPECT_NEAR(b.m_suspension->m_wheelsHardpointCS[0].y, hardpoint.y + 0.35f, 1e-6f);
}

TEST(ApplyControl, SideAndDownForcesOnTheGround) {
    // The side force opposes the sideways speed: 12 kit units are 25.92 on the display, above the
    // limit of 20, while 8 are 17.28 and give none. The turn and the human's slide get half of it,
    // a computer's slide the full 150000. With the back wheel off the ground, 150000 of down force
    // takes the place of the general 90000.
    const struct {
        u32 state;
        float side;      // kit speed along rightDir
        u8 cpu, backOff; // back wheel off the ground, within 35 of it
        float wantSide, wantDown;
        u8 breakAway;
    } cases[] = {
        {1, 12, 0, 0, -150000, 100000 + 90000, 0}, // the general down force too
        {1, -12, 0, 1, 150000, 150000, 0},
        {1, 8, 0, 0, 0, 90000, 0}, // below 20 display units sideways
        {3, 12, 0, 0, -75000, 90000, 0},
        {3, 12, 0, 1, -75000, 150000, 0},
        {7, 12, 1, 0, -150000, 90000, 0},
        {7, 12, 0, 1, -75000, 150000, 1}, // breaking away: no general down force
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(40 / 2.16f);
        b.isCPU = c.cpu;
        b.linearVelocity = rqVector3d(c.side, 0, 40 / 2.16f);
        // The contact flag alone is cleared; the distance stays at the 0 from ride(), which puts
        // the wheel within the 35.
        b.wheelInfo[1].m_isInContact = !c.backOff;
        b.bikeState = c.state;
        b.bikeStateCounter[c.state] = 5;
        BikeControlValues cv = Rig::startValues();
        cv.onGround = 1;
        cv.onGroundPowerSlide = 1;
        cv.downForceMag = 90000;
        b.applyControl(cv);
        const Vector3& F = rig.chassis.m_forceAccum;
        EXPECT_NEAR(F.x, c.wantSide, 1) << c.state << " " << c.side;
        // Positive y is down in this world, so the down force is expected with a plus sign.
        EXPECT_NEAR(F.y, c.wantDown, 1) << c.state << " " << c.side;
        EXPECT_EQ(b.powerSlideBreakAway, c.breakAway) << c.state;
    }
}

// The spin is rebuilt from parts: yaw comes from the filter, pitch is scaled by the damping and
// roll is kept. Below a minimum speed the control leaves the spin alone.
TEST(ApplyControl, YawRateFollowsTheStateAndPitchAndRollRatesStay) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(30 / 2.16f);
    b.filterSAV.lo0 = 0.5f, b.filterSAV.lo1 = 0.5f;
    rig.chassis.m_angularVelocity = Vector3(0.25f, 3, 0.125f); // pitch, yaw (about -up), roll
    BikeControlValues cv = Rig::startValues();
    // applyControl is called on its own, so the terrain axes and the projected rates that the
    // control would have worked out earlier are supplied by hand. Left at zero, the rebuilt spin
    // would have no directions.
    cv.terrainUpVector = rqVector3d(0, -1, 0), cv.terrainForwardVector = rqVector3d(0, 0, 1);
    cv.terrainRightVector = rqVector3d(1, 0, 0);
    cv.projAngVelRight = 0.25f, cv.projAngVelForward = 0.125f;
    cv.slideAngVel = 2;
    cv.pitchDampening = 0.5f;
    b.applyControl(cv);
    // The step's output comes from the two stored values, about 0.654; the new target of 2 does
    // not show in it yet. This is why the yaw does not jump to the target.
    const float yaw = 0.5f + 0.3078438f * 0.5f; // the filter's step
    EXPECT_NEAR(rig.chassis.m_angularVelocity.y, -yaw, 1e-6f);
    EXPECT_NEAR(rig.chassis.m_angularVelocity.z, 0.125f, 1e-6f);
    // Half of 0.25, from the pitch damping of 0.5.
    EXPECT_NEAR(rig.chassis.m_angularVelocity.x, 0.125f, 1e-6f);
    rig.setSpeed(1 / 2.16f); // too slow: the spin is left alone
    rig.chassis.m_angularVelocity = Vector3(0.25f, 3, 0.125f);
    b.applyControl(cv);
    EXPECT_EQ(rig.chassis.m_angularVelocity.y, 3);
}

// Holds for 50 steps after a collision of type 2: a counter of 49 is still inside, 50 is outside.
TEST(ApplyControl, AFreshCollisionOfTheJoltKindHoldsTheSuspensionNominal) {
    Rig rig;
    HavokBike& b = rig.bike;
    rig.ride(30 / 2.16f);
    // Starts at the riding value, so the jump back to nominal in one step is visible and cannot be
    // mistaken for a value that never moved.
    for (int w = 0; w < 2; ++w) b.m_suspension->m_wheelsStrength[w] = 170;
    b.collidedCounter = 49;
    b.collisionType = 2;
    rig.step(0);
    EXPECT_FLOAT_EQ(b.m_suspension->m_wheelsStrength[1], SUSP_STRENGTH);
    b.collidedCounter = 50; // long enough ago: back toward the riding values
    rig.step(0);
    // One ordinary move of 5 toward 170, which shows that the slow approach has resumed.
    EXPECT_FLOAT_EQ(b.m_suspension->m_wheelsStrength[1], SUSP_STRENGTH + 5);
}

TEST(GroundTurns, APivotTurnHoldsTheForwardSpeedAndLimitsTheSideSpeed) {
    // Type 3 lifts a forward speed of 3 to 10 display units, about 4.63, and cuts a side speed of
    // 20 to 15 display units, about 6.94. Type 2 lifts 3 to about 9.26 and keeps the side speed of
    // 2. In the last row the forward speed of 15 is already above that floor, so both speeds stay.
    const struct {
        bool right;
        u32 slideBit;
        float forward, side;
        float wantForward, wantSide, wantLean;
    } cases[] = {
        {false, BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE, 3, 20, 10 / 2.16f, 15 / 2.16f, 60},
        {true, BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE, 3, -20, 10 / 2.16f, -15 / 2.16f, 60},
        {false, BIKEACTION_LEFT_POWERSLIDE_ACCEL, 3, 2, 20 / 2.16f, 2, 50},
        {false, BIKEACTION_LEFT_POWERSLIDE_ACCEL, 15, -20, 15, -20, 50},
    };
    for (const auto& c : cases) {
        Rig rig;
        HavokBike& b = rig.bike;
        rig.ride(10 / 2.16f);
        b.throttleUp = 0; // pulling away: no push along fRightDir, only the rebuild
        b.bikeState = c.right ? 4 : 3;
        b.bikeStateCounter[b.bikeState] = 8;
        // The slide bit together with the turn bit selects the type; the state is forced to a turn
        // above, since the handler is called without the state choice.
        b.bikePacket = bit(c.slideBit) | bit(c.right ? BIKEACTION_RIGHT_TURN : BIKEACTION_LEFT_TURN);
        b.pressed[c.right ? BIKEACTION_RIGHT_TURN : BIKEACTION_LEFT_TURN] = 255;
        // Changes just the chassis velocity; the bike's own speed fields keep the 10 display units
        // from ride(). The -1 in y is upward motion that the rebuild must carry over.
        rig.chassis.m_linearVelocity = Vector3(c.side, -1, c.forward);
        BikeControlValues cv = Rig::startValues();
        cv.pressedPercent = 1;
        b.controlTurn(cv);
        EXPECT_EQ(c.right ? b.rightTurnType : b.leftTurnType, c.slideBit >= 11 ? 3u : 2u);
        EXPECT_NEAR(rig.chassis.m_linearVelocity.z, c.wantForward, 1e-5f) << c.slideBit << " " << c.side;
        EXPECT_NEAR(rig.chassis.m_linearVelocity.x, c.wantSide, 1e-5f) << c.slideBit << " " << c.side;
        EXPECT_NEAR(rig.chassis.m_linearVelocity.y, -1, 1e-6f); // the up part kept
        EXPECT_FLOAT_EQ(b.leanPercent, 1);
        EXPECT_FLOAT_EQ(cv.maxLeanRot, c.wantLean);
    }
}

} // namespace
