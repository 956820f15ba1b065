// The bike's drive: torque and boost curves, and the seven vehicle components on a kit vehicle built
// from the bike's blueprints (chassis body outside any world unless a test puts it on the ground).
#include "Models/BikeAerodynamics.h"
#include "Models/BikeBrake.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/BikeSuspension.h"
#include "Models/BikeTransmission.h"
#include "Models/PowerBands.h"
#include "Models/SpeedBands.h"
#include "tests/support/physics_scene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Havok;

namespace {

// ---------------------------------------------------------------- the bike's vehicle

CPowerBands* bikePowerBands() {
    // Returns a heap object with no owner yet. The curve test deletes it itself, while the kit
    // vehicle hands it to the engine's constructor and doesn't delete it.
    auto* p = new CPowerBands;
    p->setTorque(0, 0);
    p->setTorque(1000, 3000);
    p->setTorque(9000, 3000);
    // The curve is flat at 3000 between the two middle bands and falls to 0 over the last 1000
    // rpm, so 9500 rpm gives 1500.
    p->setTorque(10000, 0);
    return p;
}

// The caller takes ownership here too.
CSpeedBands* bikeSpeedBands() {
    auto* s = new CSpeedBands;
    const float boost[14] = {3.0f, 1.8f, 1.6f, 1.4f, 1.2f, 1.0f, 0.8f, 0.5f, 0.2f, 0, 0, 0, 0, 0};
    // The index doubles as the key: entry i sits at speed key 10 * i, so the 14 values span 0 to
    // 130. Inserting or dropping a value moves the later ones and breaks the keys the engine cases
    // rely on, such as boost 1 at key 50.
    for (unsigned i = 0; i < 14; ++i) s->setBoost(10 * i, boost[i]);
    return s;
}

// The bike's nine components with the bike's blueprint values; chassis z up, y forward, x right,
// turned a quarter turn about x so that forward is world +z and up world -y.
struct DriveVehicle {
    RigidBody* chassis = new RigidBody;
    // Both stay null unless the bike rides on the ground; the destructor's delete accepts null.
    RigidBody* wheelBodies[2] = {nullptr, nullptr};
    RaycastVehicle* vehicle = nullptr;
    // This pointer and the ones below alias components that go into the vehicle blueprint. They
    // give the tests typed access, and the destructor doesn't delete through them.
    DefaultWheels* wheels;
    CBikeDriverInput* input;
    CBikeSteering* steering;
    CBikeEngine* engine;
    CBikeTransmission* transmission;
    CBikeBrake* brake;
    CBikeSuspension* suspension;
    CBikeAerodynamics* aero;

    // withBodies: a chassis box (group 7) and pinned wheel bodies (group 6), for a ride on the ground.
    explicit DriveVehicle(bool withBodies = false) {
        if (withBodies) {
            Geometry* g = scene::boxGeometry(0.15f, 0.8f, 0.2f);
            PrimitiveBlueprint pb;
            pb.m_geometry = g;
            pb.m_mass = 100;
            chassis->addPrimitive(pb)->m_collisionGroups = 1u << 6;
            // The box geometry stays owned here and is freed once the primitive has been added.
            delete g;
            chassis->m_friction = 0;
            for (RigidBody*& w : wheelBodies) w = scene::makeBikeWheel();
        }
        // The wheel bodies have to exist by now, because the wheel blueprint is built from this
        // array.
        const hkDefaultWheelsBP wbp = scene::bikeWheelsBP(wheelBodies);
        hkChassisComponentBP cbp;
        cbp.m_coordinateSystem = CCS_Z_UP_X_RIGHT;
        cbp.m_mass = 1500;
        hkDefaultSteeringBP stbp;
        stbp.m_numWheels = 2;
        stbp.m_maxSteeringAngle = 0.5235988f;
        stbp.m_maxSpeedFullSteeringAngle = 20000;
        // Only the front wheel steers. The steering test switches the back wheel on by hand where
        // a case needs it.
        stbp.m_wheelsDoesSteer[0] = true;
        hkDefaultEngineBP ebp;
        ebp.m_minRPM = 1000, ebp.m_optRPM = 6500, ebp.m_maxRPM = 8000;
        ebp.m_torque = 1500;
        // The resistance factors run in a straight line between these three speeds. At 2000 rpm
        // the factor is 0.45 - 0.25 * 4500 / 5500 = 0.2455, which times 1500 makes a resistance of
        // about 368.
        ebp.m_torqueFactorAtMinRPM = 1, ebp.m_torqueFactorAtMaxRPM = 1;
        ebp.m_resistanceFactorAtMinRPM = 0.2f, ebp.m_resistanceFactorAtOptRPM = 0.45f;
        ebp.m_resistanceFactorAtMaxRPM = 0.65f;
        hkDefaultTransmissionBP tbp;
        tbp.m_numWheels = 2, tbp.m_numGears = 4;
        tbp.m_downshiftRPM = 3500, tbp.m_upshiftRPM = 6550;
        // The primary ratio multiplies each gear's own: 2 * 2.4 = 4.8 overall in first and 0.75 *
        // 2.4 = 1.8 in top. With a clutch delay of 0 a shift is over by the next update, which
        // still transmits no drive.
        tbp.m_primaryTransmissionRatio = 2.4f, tbp.m_clutchDelayTime = 0, tbp.m_reverseGearRatio = 3.5f;
        const float gears[4] = {2, 1.5f, 1, 0.75f};
        for (int g = 0; g < 4; ++g) tbp.m_gearsRatio[g] = gears[g];
        // Only the back wheel is driven, with half of the main transmitted torque.
        tbp.m_wheelsTorqueRatio[0] = 0, tbp.m_wheelsTorqueRatio[1] = 0.5f;
        hkDefaultBrakeBP bbp;
        bbp.m_numWheels = 2;
        for (int i = 0; i < 2; ++i) {
            bbp.m_wheelsMaxBrakingTorque[i] = 8000;
            bbp.m_wheelsMinTimeToBlock[i] = 10.5f;
            // The pedal has to exceed this value; exactly 0.9 doesn't count, as the threshold test
            // checks.
            bbp.m_wheelsMinPedalInputToBlock[i] = 0.9f;
        }
        // Only the front wheel is tied to the handbrake, so that is the one it fixes.
        bbp.m_wheelsIsConnectedToHandbrake[0] = true;
        hkDefaultSuspensionBP sbp = scene::bikeSuspensionBP();
        for (int i = 0; i < 2; ++i) {
            sbp.m_wheelsStrength[i] = SUSP_STRENGTH;
            sbp.m_wheelsDampingCompression[i] = SUSP_DAMPEN_COMP;
            sbp.m_wheelsDampingRelaxation[i] = SUSP_DAMPEN_RELAX;
        }
        hkDefaultAerodynamicsBP abp;
        abp.m_airDensity = 0.15f, abp.m_frontalArea = 4, abp.m_dragCoefficient = 0.55f,
        abp.m_liftCoefficient = 0;
        abp.m_extraGravity = Vector3(1, 2, 3); // not taken

        hkRaycastVehicleBP vbp;
        vbp.m_chassis = new DefaultChassis(cbp);
        // The chained assignment keeps the concrete type, since the tests read members of the
        // component that they reach through these pointers.
        vbp.m_wheels = wheels = new DefaultWheels(wbp);
        vbp.m_driverInput = input = new CBikeDriverInput(hkDriverInputComponentBP());
        vbp.m_steering = steering = new CBikeSteering(stbp);
        vbp.m_engine = engine = new CBikeEngine(ebp, bikePowerBands(), bikeSpeedBands());
        vbp.m_transmission = transmission = new CBikeTransmission(tbp);
        vbp.m_brake = brake = new CBikeBrake(bbp);
        chassis->shiftCentreOfMass(Vector3(0, 0.05f, -0.5f));
        vbp.m_suspension = suspension = new CBikeSuspension(sbp);
        vbp.m_aerodynamics = aero = new CBikeAerodynamics(abp);
        vbp.m_chassisRigidBody = chassis;
        vbp.m_frictionEqualizer = 0.5f;
        vbp.m_chassisUnitInertiaYaw = vbp.m_chassisUnitInertiaRoll = vbp.m_chassisUnitInertiaPitch = 0.5f;
        vehicle = new RaycastVehicle(vbp);
        // These settings replace what the constructor built in. The limits match those of a fresh
        // transmission; the wheel scale changes from 45 to 40, and the expected speeds below
        // depend on it.
        transmission->setMinRPM(2000);
        transmission->setMaxRPM(8000);
        transmission->setWheelRPMScale(40);
        chassis->setDisplayToWorldTransform(Transform(Vector3(10, 3, 5), quarterTurn()));
    }
    ~DriveVehicle() {
        // The vehicle goes first, while the chassis and wheel bodies it was built on still exist.
        delete vehicle;
        delete chassis;
        for (RigidBody* w : wheelBodies) delete w;
    }
    static Quaternion quarterTurn() { return Quaternion::fromAxisAngle(Vector3(1, 0, 0), 1.5707963f); }
    Vector3 forward() const { return chassis->getRotation().rotate(Vector3(0, 1, 0)); }
    Vector3 up() const { return chassis->getRotation().rotate(Vector3(0, 0, 1)); }
    // World-space hard point and suspension direction of a wheel.
    Vector3 hardpoint(int i) const {
        // A point needs rotation and translation, whereas a direction takes the rotation only.
        return chassis->getTransform().transformPoint(suspension->m_wheelsHardpointCS[i]);
    }
    Vector3 direction(int i) const {
        return chassis->getRotation().rotate(suspension->m_wheelsDirectionCS[i]);
    }
    // Puts wheel i at `length` along its suspension with the given contact normal and velocity.
    void placeWheel(int i, float length, const Vector3& normal, const Vector3& velocity = Vector3()) {
        // Writes the wheel state directly, so a test can update the suspension alone without
        // casting rays. It uses the chassis pose of the moment, so move the chassis before calling
        // this, not after.
        WheelInfo& w = wheels->m_wheelInfo[i];
        w.m_transform.m_translation = hardpoint(i) + direction(i) * length;
        w.m_contactNormal = normal;
        w.m_linearVelocity = velocity;
    }
};

} // namespace

// ---------------------------------------------------------------- curves

TEST(BikeBands, CurvesInterpolateInsideAndHoldTheirEndsOutside) {
    CPowerBands* power = bikePowerBands();
    CSpeedBands* speed = bikeSpeedBands();
    struct Case {
        u32 key;
        float torque, boost;
    };
    const Case cases[] = {
        {0, 0, 3.0f},    {500, 1500, 0}, {1000, 3000, 0}, {5000, 3000, 0},     {9500, 1500, 0},
        {10000, 0, 0},   {20000, 0, 0},  {5, 15, 2.4f},   {10, 30, 1.8f},      {15, 45, 1.7f},
        {85, 255, 0.1f}, {130, 390, 0},  {131, 393, 0},   {4294967295u, 0, 0},
    };
    // Each key is looked up in both curves. Key 85, for instance, lies on the first torque ramp (3
    // * 85 = 255) and halfway between the boosts 0.2 and 0; the largest u32 lies past both ends.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(power->getTorque(c.key), c.torque) << c.key;
        EXPECT_NEAR(speed->getBoost(c.key), c.boost, 1e-6f) << c.key;
    }
    delete power;
    delete speed;

    // One band: its value everywhere; none: 0 (also with turbo bands).
    CPowerBands one;
    one.setTorque(1000, 2600);
    one.setTorque(1000, 3000); // replaces
    ASSERT_EQ(one.powerBands.size(), 1u);
    EXPECT_EQ(one.powerBands[0].torque, 3000u);
    EXPECT_FLOAT_EQ(one.getTorque(0), 3000);
    EXPECT_FLOAT_EQ(one.getTorque(5000), 3000);
    CPowerBands none;
    EXPECT_FLOAT_EQ(none.getTorque(1000), 0);
    CSpeedBands noSpeed;
    // A turbo band multiplies the curve's value, so without speed bands there is nothing but 0 to
    // raise, even at the band's peak.
    noSpeed.setTurbo(0, 40, 2);
    EXPECT_FLOAT_EQ(noSpeed.getBoost(20), 0);

    // Insertion order, not key order, decides; a descending pair gives the same segment.
    CSpeedBands desc;
    desc.setBoost(10, 1.8f);
    desc.setBoost(0, 3.0f);
    EXPECT_FLOAT_EQ(desc.getBoost(5), 2.4f);
}

// A turbo band rises from its first key to a peak halfway and falls back to its second key. At key
// 5 of the band 0 to 40 the tent is 5 / 20 = 0.25, so the curve value 2.4 is multiplied by 1 + 2 *
// 0.25 and gives 3.6.
TEST(BikeBands, TurboBandsRaiseTheBoostBetweenTheirEnds) {
    CSpeedBands s;
    s.setBoost(0, 3.0f);
    s.setBoost(10, 1.8f);
    s.setTurbo(0, 40, 2);
    struct Case {
        u32 key;
        float boost;
    };
    // Curve value times 1 + 2 x the tent at the key; the range excludes both ends.
    const Case cases[] = {{5, 3.6f}, {40, 1.8f}, {0, 3.0f}, {20, 5.4f}, {30, 1.8f * 2.0f}, {39, 1.8f * 1.1f}};
    for (const Case& c : cases) EXPECT_NEAR(s.getBoost(c.key), c.boost, 1e-5f) << c.key;

    // Peaks halfway, in unsigned arithmetic.
    CSpeedBands peaks;
    // The peak is the sum of both ends halved as an integer: 40 + 65 = 105 gives 52, not 52.5.
    peaks.setTurbo(0, 40, 2);
    peaks.setTurbo(40, 65, 1);
    peaks.setTurbo(65, 75, 0.5f);
    peaks.setTurbo(0xFFFFFFFFu, 3, 1); // the sum wraps to 2
    ASSERT_EQ(peaks.turboBands.size(), 4u);
    const u32 opt[] = {20, 52, 70, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(peaks.turboBands[i].optVel, opt[i]) << i;

    // Overlap: only the band added first counts; a fractional scale raises by up to that share.
    CSpeedBands over;
    over.setBoost(0, 1.0f);
    over.setTurbo(65, 75, 0.5f);
    over.setTurbo(60, 80, 4);
    // Key 70 is the peak of both bands. The first gives 1 + 0.5 = 1.5; had the second counted, the
    // result would be 5.
    EXPECT_FLOAT_EQ(over.getBoost(70), 1.5f);
    EXPECT_FLOAT_EQ(over.getBoost(65), 1 + 4 * 5 / 10.0f); // outside the first, inside the second
    // Clearing drops the turbo bands only; the speed curve stays and answers alone.
    over.clearTurbo();
    EXPECT_FLOAT_EQ(over.getBoost(70), 1.0f);
    EXPECT_EQ(over.speedBands.size(), 1u);
}

// ---------------------------------------------------------------- engine

TEST(BikeEngine, TorqueFromCurvesResistanceCapAndBoost) {
    struct Case {
        const char* what;
        float transmissionRPM, accel, velocity, engineBoost;
        float rpm, bandTorque, bandBoost, torque;
    };
    // Full throttle at 2000 rpm: 3000 - 1500 x (0.45 - 0.25 x 4500 / 5500) = 2631.82 before the boost.
    const float at2000 = 3000 - 1500 * (0.45f - 0.25f * 4500 / 5500);
    // The speed key is the velocity times 2.16, cut to a whole number. The added 0.001 keeps
    // rounding from turning key 50 into 49, where the boost would no longer be exactly 1. Throttle
    // scales the curve's torque but not the resistance, so half throttle starts from 1500 while
    // the band torque still reads 3000. With the throttle shut neither curve is read: the band
    // torque is 0 and the band boost 1.
    const Case cases[] = {
        {"speed key 50, boost 1", 2000, 1, 50 / 2.16f + 0.001f, 1, 2000, 3000, 1.0f, at2000},
        {"standing start, boost 3", 2000, 1, 0, 1, 2000, 3000, 3.0f, at2000 * 3},
        {"boost 3 x 3 is capped at 6", 2000, 1, 0, 3, 2000, 3000, 3.0f, at2000 * 6},
        {"half throttle", 2000, 0.5f, 0, 1, 2000, 3000, 3.0f,
         (1500 - 1500 * (0.45f - 0.25f * 4500 / 5500)) * 3},
        {"throttle shut: resistance times the boost only", 4000, 0, 20, 2, 4000, 0, 1.0f,
         -1500 * (0.45f - 0.25f * 2500 / 5500) * 2},
        {"above the optimum", 7000, 1, 50 / 2.16f + 0.001f, 1, 7000, 3000, 1.0f,
         3000 - 1500 * (0.45f + 0.2f * 500 / 1500)},
        {"at the maximum", 8000, 1, 50 / 2.16f + 0.001f, 1, 8000, 3000, 1.0f, 3000 - 1500 * 0.65f},
    };
    for (const Case& c : cases) {
        DriveVehicle v;
        // The transmission's speed is set by hand and only the engine is updated, so nothing
        // recomputes it before the engine reads it.
        v.transmission->m_transmissionRPM = c.transmissionRPM;
        v.input->m_acceleratorPedalInput = c.accel;
        v.engine->setVelocity(c.velocity);
        v.engine->setEngineBoost(c.engineBoost);
        v.engine->updateComponent();
        EXPECT_FLOAT_EQ(v.engine->m_engineRPM, c.rpm) << c.what;
        EXPECT_FLOAT_EQ(v.engine->powerBandTorque, c.bandTorque) << c.what;
        EXPECT_FLOAT_EQ(v.engine->speedBandBoost, c.bandBoost) << c.what;
        EXPECT_NEAR(v.engine->m_engineTorque, c.torque, 0.02f) << c.what;
    }
    DriveVehicle v;
    v.transmission->m_transmissionRPM = 2000;
    v.input->m_acceleratorPedalInput = 1;
    v.engine->updateComponent();
    // calcTorque gives the torque before any boost, even though the standing bike's band boost is
    // 3 here.
    EXPECT_NEAR(v.engine->calcTorque(), 2632, 0.5f);
}

TEST(BikeEngine, TorqueIsCappedAt3000BeforeTheBoostButEngineBrakingIsNot) {
    DriveVehicle v;
    v.engine->m_torque = 0; // no resistance: the curve's torque straight through
    // Setting a key that exists replaces its band, so the flat part of the curve rises from 3000
    // to 3500.
    v.engine->powerBand->setTorque(1000, 3500);
    v.engine->powerBand->setTorque(9000, 3500);
    v.transmission->m_transmissionRPM = 3000;
    v.input->m_acceleratorPedalInput = 1;
    v.engine->setVelocity(50 / 2.16f + 0.001f); // boost 1
    v.engine->updateComponent();
    // The cap isn't part of calcTorque; the update applies it to the result.
    EXPECT_FLOAT_EQ(v.engine->calcTorque(), 3500);
    EXPECT_FLOAT_EQ(v.engine->m_engineTorque, 3000);
    v.engine->setEngineBoost(2);
    v.engine->updateComponent();
    // Capping first gives 3000 * 2 = 6000. Boosting first would give 7000 or, with the cap after
    // it, 3000.
    EXPECT_FLOAT_EQ(v.engine->m_engineTorque, 6000);

    // Throttle shut above the maximum: resistance 400 x 1 stays -400, times the boost.
    v.engine->m_torque = 400;
    // At 8000 rpm the factor for the maximum applies in full, so the resistance is 400 * 1. The
    // cap works on positive torque only and must not cut engine braking.
    v.engine->m_resistanceFactorAtMaxRPM = 1;
    v.transmission->m_transmissionRPM = 8000;
    v.input->m_acceleratorPedalInput = 0;
    v.engine->setEngineBoost(1);
    v.engine->updateComponent();
    EXPECT_FLOAT_EQ(v.engine->m_engineTorque, -400);
}

// Disabling the boost blocks scaleEngineBoost only. setEngineBoost still writes the value, and the
// update still multiplies by it.
TEST(BikeEngine, BoostSwitchSpeedBelowMinimumAndThrottleShare) {
    DriveVehicle v;
    CBikeEngine& e = *v.engine;
    EXPECT_FLOAT_EQ(e.engineBoost, 1);
    EXPECT_TRUE(e.engineBoostEnabled);
    e.scaleEngineBoost(0.5f);
    EXPECT_FLOAT_EQ(e.engineBoost, 0.5f);
    // From here scaling has no effect until the boost is enabled again: 0.5 stays 0.5 instead of
    // becoming 0.25.
    e.disableEngineBoost();
    e.scaleEngineBoost(0.5f);
    EXPECT_FLOAT_EQ(e.engineBoost, 0.5f);
    e.setEngineBoost(2);
    EXPECT_FLOAT_EQ(e.engineBoost, 2);
    // The update uses the boost while disabled too.
    v.transmission->m_transmissionRPM = 2000;
    v.input->m_acceleratorPedalInput = 1;
    e.setVelocity(50 / 2.16f + 0.001f);
    e.updateComponent();
    EXPECT_NEAR(e.m_engineTorque, 2 * 2631.82f, 0.05f);
    e.enableEngineBoost();
    e.scaleEngineBoost(0.5f);
    EXPECT_FLOAT_EQ(e.engineBoost, 1);

    // Below the minimum speed the clutch slips (the kit's default slip of 500 rpm).
    struct Rpm {
        // The second table reuses this type with other meanings: the first field is then the
        // engine speed and the second the expected throttle share.
        float transmission, engine;
    };
    const Rpm rpms[] = {{0, 1500},   {400, 1500},  {500, 1000}, {750, 1250},
                        {999, 1499}, {1000, 1000}, {3000, 3000}};
    // Below 1000 rpm the slip of 500 is added; if the sum is still under 1000, the result is 1000
    // + 500. So 400 gives 1500 while 500 gives 1000, and the engine speed isn't monotonic here.
    // From 1000 rpm on the engine turns with the transmission.
    for (const Rpm& r : rpms) {
        v.transmission->m_transmissionRPM = r.transmission;
        e.calcRPM();
        EXPECT_FLOAT_EQ(e.m_engineRPM, r.engine) << r.transmission;
    }
    // Throttle share of the optimum.
    const Rpm shares[] = {{3250, 0.5f}, {6500, 1}, {7000, 1}, {1300, 0.2f}};
    // The share is the engine speed over 6500, held at 1 above it: 1300 / 6500 = 0.2.
    for (const Rpm& r : shares) {
        e.m_engineRPM = r.transmission;
        EXPECT_FLOAT_EQ(e.getThrottle(), r.engine) << r.transmission;
    }
}

// ---------------------------------------------------------------- transmission

TEST(BikeTransmission, ShiftsOnTheSpeedAndEveryShiftCostsOneStepOfDrive) {
    struct Case {
        unsigned gear;
        float rpm; // after the step: the throttle is shut, so the speed falls by 50
        unsigned after;
    };
    // Shifts happen below 3500 and above 6550 rpm. The rows with gears 3 and 0 that stay put show
    // that the top gear can't shift up and the lowest can't shift down.
    const Case cases[] = {{2, 3400, 1}, {3, 6600, 3}, {0, 6600, 1}, {0, 3400, 0}, {1, 5000, 1}, {3, 3499, 2}};
    for (const Case& c : cases) {
        DriveVehicle v;
        CBikeTransmission& t = *v.transmission;
        t.m_currentGear = c.gear;
        // The 50 added here is what the shut throttle takes off during the update, so the shift
        // decision sees exactly c.rpm.
        t.m_transmissionRPM = c.rpm + 50;
        v.engine->m_engineTorque = 1000;
        // The shift stamps this time into m_lastTimeGearChanged.
        v.vehicle->m_currentTime = 1;
        t.updateComponent();
        EXPECT_FLOAT_EQ(t.m_transmissionRPM, c.rpm) << c.gear << " " << c.rpm;
        // An assertion rather than an expectation, because the ratios checked below are those of
        // this gear.
        ASSERT_EQ(t.m_currentGear, c.after) << c.gear << " " << c.rpm;
        const bool shifted = c.after != c.gear;
        EXPECT_EQ(t.m_delayed, shifted);
        if (shifted) { EXPECT_FLOAT_EQ(t.m_lastTimeGearChanged, 1); }
        // The next step transmits nothing after a shift, then drives again.
        t.m_transmissionRPM = 5000 + 50;
        v.vehicle->m_currentTime = 1.02f;
        t.updateComponent();
        // At 5000 rpm no further shift is due, so the gear stays at c.after. In first gear the
        // ratio is 2 * 2.4 = 4.8, and 1000 of engine torque becomes 4800.
        const float ratio = t.m_gearsRatio[c.after] * 2.4f;
        EXPECT_FLOAT_EQ(t.m_mainTransmittedTorque, shifted ? 0 : 1000 * ratio);
        EXPECT_FALSE(t.m_delayed);
        t.m_transmissionRPM = 5000 + 50;
        v.vehicle->m_currentTime = 1.04f;
        t.updateComponent();
        EXPECT_FLOAT_EQ(t.m_mainTransmittedTorque, 1000 * ratio);
        EXPECT_FLOAT_EQ(t.m_wheelsTransmittedTorque[0], 0);
        EXPECT_FLOAT_EQ(t.m_wheelsTransmittedTorque[1], 500 * ratio);
    }
}

// Under throttle the speed is computed from the chassis and clamped to 2000 and 8000; with the
// throttle shut it only falls by 50 per update, whatever the bike's speed.
TEST(BikeTransmission, SpeedFollowsTheForwardSpeedWithinItsLimits) {
    struct Case {
        const char* what;
        float forwardSpeed, accel;
        unsigned gear;
        float startRPM, rpm;
    };
    // rpm = 40 x (v x 60 / 2pi x 0.5) x (gear ratio x 2.4)
    const float perSpeed = 40 * (60 * 0.1591549f * 0.5f);
    // One unit of forward speed is worth about 191 rpm before the gears. Speed 5 in first gives
    // 191 * 5 * 4.8, about 4584; speed 30 would give about 27500 and is clamped to 8000. With the
    // throttle shut, 2020 - 50 = 1970 is raised to 2000.
    const Case cases[] = {
        {"first gear", 5, 1, 0, 2000, perSpeed * 5 * 4.8f},
        {"top gear", 20, 1, 3, 2000, perSpeed * 20 * 1.8f},
        {"rolling backwards under throttle", -3, 1, 0, 5000, 2000},
        {"faster than the clamp", 30, 1, 0, 2000, 8000},
        {"throttle shut falls by 50", 5, 0, 1, 5000, 4950},
        {"throttle shut stops at the minimum", 5, 0, 1, 2020, 2000},
    };
    for (const Case& c : cases) {
        DriveVehicle v;
        // Only the part of the velocity along the chassis' forward axis is used, which is why an
        // upward part is mixed in.
        v.chassis->m_linearVelocity = v.forward() * c.forwardSpeed + v.up() * 2.0f; // up does not count
        v.input->m_acceleratorPedalInput = c.accel;
        v.transmission->m_currentGear = c.gear;
        v.transmission->m_transmissionRPM = c.startRPM;
        v.transmission->updateComponent();
        EXPECT_NEAR(v.transmission->m_transmissionRPM, c.rpm, 0.05f) << c.what;
    }
    // Reverse only from first gear: the negated reverse ratio, and no shifting.
    DriveVehicle v;
    // A new vehicle starts in first gear, the only one in which this request takes effect.
    v.input->m_tryingToReverse = true;
    v.engine->m_engineTorque = 1000;
    v.transmission->updateComponent();
    EXPECT_TRUE(v.transmission->m_isReversing);
    EXPECT_FLOAT_EQ(v.transmission->m_mainTransmittedTorque, -1000 * 3.5f * 2.4f);
    // Even after losing 50 this is well above the upshift speed of 6550, so only reversing keeps
    // the gear at 0.
    v.transmission->m_transmissionRPM = 8000;
    v.transmission->updateComponent();
    EXPECT_EQ(v.transmission->m_currentGear, 0u);
    // The request to reverse is still set, but in second gear the update clears the reversing
    // state.
    v.transmission->m_currentGear = 1;
    v.transmission->updateComponent();
    EXPECT_FALSE(v.transmission->m_isReversing);
}

TEST(BikeTransmission, BuiltInFirstGearWithTheBlueprintValues) {
    DriveVehicle v;
    const CBikeTransmission& t = *v.transmission;
    EXPECT_EQ(t.m_currentGear, 0u);
    EXPECT_FALSE(t.m_delayed);
    EXPECT_FALSE(t.m_isReversing);
    EXPECT_FLOAT_EQ(t.m_lastTimeGearChanged, -1);
    EXPECT_EQ(t.m_numGears, 4u);
    EXPECT_FLOAT_EQ(t.m_gearsRatio[3], 0.75f);
    EXPECT_FLOAT_EQ(t.m_wheelsTorqueRatio[1], 0.5f);
    EXPECT_FLOAT_EQ(t.wheelRPMScale, 40); // the bike's setting over the built 45
    hkDefaultTransmissionBP bp;
    bp.m_numWheels = 2;
    // Built without a vehicle, so the checks below see the constructor's own values before any
    // setter has run.
    CBikeTransmission fresh(bp);
    EXPECT_FLOAT_EQ(fresh.wheelRPMScale, 45);
    EXPECT_FLOAT_EQ(fresh.minRPM, 2000);
    EXPECT_FLOAT_EQ(fresh.maxRPM, 8000);
    // Driver input starts at rest and its update changes nothing.
    v.input->updateComponent();
    EXPECT_EQ(v.input->m_acceleratorPedalInput + v.input->m_brakePedalInput + v.input->m_steeringWheelInput,
              0);
    EXPECT_FALSE(v.input->m_handbrakeOn || v.input->m_tryingToReverse);
}

// ---------------------------------------------------------------- brake and steering

TEST(BikeBrake, PedalTorqueStopsASlowWheelInOneStepAndHandbrakeFixesTheFront) {
    struct Case {
        // The torque opposes the spin and is the smaller of what stops the wheel within the 0.02
        // step and what the pedal allows. Spin 2 needs 50 * 20 / 0.36 = 2778, under 8000, so the
        // wheel stops at 0 without turning backwards. Spin 10 needs 13889, so the pedal's 8000
        // applies and takes off 8000 * 0.02 * 0.36 / 10 = 5.76, leaving 4.24.
        float pedal, spin, torque, spinAfter;
    };
    // Stopping torque = 50 x (-spin x 10 / 0.36); the pedal allows up to 8000 x pedal.
    const Case cases[] = {
        {1, 2, -50 * 20 / 0.36f, 0},
        {1, -2, 50 * 20 / 0.36f, 0},
        {1, 10, -8000, 10 - 8000 * 0.02f * 0.36f / 10},
        {0.5f, 10, -4000, 10 - 4000 * 0.02f * 0.36f / 10},
        {0, 10, 0, 10},
        {1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DriveVehicle v;
        v.input->m_brakePedalInput = c.pedal;
        for (int i = 0; i < 2; ++i) v.wheels->m_wheelInfo[i].m_spinVelocity = c.spin;
        // A whole step is needed rather than a brake update, because the spin after braking is
        // checked too.
        v.vehicle->step(0.02f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(v.brake->m_wheelsBrakingTorque[i], c.torque, 0.01f) << c.pedal << " " << c.spin;
            EXPECT_NEAR(v.wheels->getSpinVelocity(i), c.spinAfter, 1e-4f) << c.pedal << " " << c.spin;
            // Full pedal for a single step is far short of the 10.5 needed to block a wheel, so
            // neither is fixed.
            EXPECT_FALSE(v.brake->m_wheelsIsFixed[i]);
        }
    }
    DriveVehicle v;
    v.input->m_handbrakeOn = true;
    v.vehicle->step(0.02f);
    EXPECT_TRUE(v.brake->m_wheelsIsFixed[0]);
    EXPECT_FALSE(v.brake->m_wheelsIsFixed[1]);
}

// The time is stored when the pedal first exceeds 0.9 and kept while it stays above. Falling to
// the threshold or lower resets it to -1, so the next hard press counts from its own start.
TEST(BikeBrake, RemembersWhenThePedalFirstPassedTheThreshold) {
    DriveVehicle v;
    // Points into the brake itself, so each check reads what the latest update left there.
    const float* last = v.brake->m_wheelsLastTimeMaxPedalInput;
    EXPECT_FLOAT_EQ(last[0], -1);
    struct Step {
        float pedal, time, last;
    };
    const Step steps[] = {{0.5f, 1, -1}, {0.95f, 2, 2}, {1, 3, 2}, {0.9f, 4, -1}, {0, 5, -1}, {1, 6, 6}};
    for (const Step& s : steps) {
        v.input->m_brakePedalInput = s.pedal;
        v.vehicle->m_currentTime = s.time;
        v.brake->updateComponent();
        EXPECT_FLOAT_EQ(last[0], s.last) << s.time;
        EXPECT_FLOAT_EQ(last[1], s.last) << s.time;
    }
}

// A wheel's angle is input * maximum * its percentage, or 0 if it doesn't steer. Input -1 at half
// share gives -0.5236 * 0.5 = -0.2618, while the back wheel stays at 0 despite its share of 1.
TEST(BikeSteering, InputTimesMaximumSharedByTheWheelPercentages) {
    struct Case {
        float input, front, back;
        bool backSteers;
        float frontAngle, backAngle;
    };
    const Case cases[] = {
        {1, 1, 1, false, 0.5235988f, 0}, {-1, 0.5f, 1, false, -0.2617994f, 0},
        {0.5f, 0, 1, false, 0, 0},       {1, 1, 0.5f, true, 0.5235988f, 0.2617994f},
        {0, 1, 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        DriveVehicle v;
        // The shares start at 0, so a wheel gets no angle until its share has been set.
        EXPECT_FLOAT_EQ(v.steering->steeringPercent[0] + v.steering->steeringPercent[1], 0);
        v.steering->m_wheelsDoesSteer[1] = c.backSteers;
        v.steering->setSteeringAnglePercent(0, c.front);
        v.steering->setSteeringAnglePercent(1, c.back);
        // An index past the two wheels must leave both angles as they are.
        v.steering->setSteeringAnglePercent(2, 7); // no such wheel
        v.input->m_steeringWheelInput = c.input;
        v.vehicle->m_chassisRigidBody->m_linearVelocity = Vector3(0, 0, 50); // speed changes nothing
        v.steering->updateComponent();
        EXPECT_FLOAT_EQ(v.steering->m_mainSteeringAngle, c.input * 0.5235988f);
        EXPECT_NEAR(v.steering->m_wheelsSteeringAngle[0], c.frontAngle, 1e-6f) << c.input;
        EXPECT_NEAR(v.steering->m_wheelsSteeringAngle[1], c.backAngle, 1e-6f) << c.input;
    }
}

// ---------------------------------------------------------------- suspension

TEST(BikeSuspension, SpringAndDamperPerWheelWithClampedLength) {
    struct Case {
        const char* what;
        bool on;
        float length, normalAcross; // share of the normal across the suspension (0: square on)
        float wheelSpeed;           // along the suspension direction
        float current, actual, force;
    };
    // q = 1 square on; a normal across the suspension gives q = 0.1.
    const Case cases[] = {
        {"hanging free is 0.5 long", true, 0.7f, 0, 0, 0.5f, -12, -12},
        {"at rest length", true, 0.4f, 0, 0, 0.4f, 0, 0},
        {"compressed", true, 0.3f, 0, 0, 0.3f, 12, 12},
        {"compressed past the wheel's top", true, -0.5f, 0, 0, -0.2f, 72, 72},
        {"stiffer fallback stops at 0", false, -0.5f, 0, 0, 0, 48, 48},
        {"normal across: tenfold, capped", true, 0.2f, 1, 0, 0.2f, 240, 200},
        {"normal across, fallback cap", false, 0.2f, 1, 0, 0.2f, 240, 120},
        {"extending: p > 0 uses the compression damping", true, 0.3f, 0, 1, 0.3f, 12 - 30 * 0.1f,
         12 - 30 * 0.1f},
        {"closing: relaxation damping", true, 0.3f, 0, -1, 0.3f, 12 + 25 * 0.1f, 12 + 25 * 0.1f},
    };
    // The uncapped force is strength * (rest length - current length) / q, less damping, with a
    // strength of 120. At length 0.2 that is 120 * 0.2 = 24 square on, and 240 where q is 0.1.
    // With the suspension on, the length is held between -0.2 and 0.5.
    for (const Case& c : cases) {
        DriveVehicle v;
        v.suspension->suspensionOn = c.on;
        for (int i = 0; i < 2; ++i) {
            Vector3 d = v.direction(i);
            // -d faces the suspension squarely. The chassis' forward axis is perpendicular to it
            // and gives the smallest q.
            Vector3 n = c.normalAcross > 0 ? v.forward() : -d;
            v.placeWheel(i, c.length, n, d * c.wheelSpeed);
        }
        v.suspension->updateComponent();
        // Two caps follow each other: one per wheel (200, or 120 in the fallback), already
        // contained in c.force, then one on the sum (300, or 200). For the normal across, 200 +
        // 200 exceeds 300, so each wheel ends with 150; in the fallback 120 + 120 exceeds 200 and
        // leaves 100.
        const bool totalCapped = c.on ? 2 * std::fabs(c.force) > 300 : 2 * std::fabs(c.force) > 200;
        const float each = totalCapped ? std::copysign(c.on ? 150.0f : 100.0f, c.force) : c.force;
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(v.suspension->suspensionRestLength[i], 0.4f) << c.what;
            EXPECT_NEAR(v.suspension->suspensionCurrentLength[i], c.current, 1e-5f) << c.what;
            // wheelForceActual keeps the force before both caps, wheelForce the one after them.
            EXPECT_NEAR(v.suspension->wheelForceActual[i], c.actual, 1e-3f) << c.what;
            EXPECT_NEAR(v.suspension->wheelForce[i], each, 1e-3f) << c.what;
            // The force is worked out per unit of mass; the component's output is multiplied by
            // the chassis mass of 1500.
            EXPECT_NEAR(v.suspension->m_wheelsSuspensionForce[i], each * 1500, 0.5f) << c.what;
        }
        EXPECT_FLOAT_EQ(v.suspension->getSuspensionRestLength(1), 0.4f);
    }
}

// When the sum passes the cap, both forces shrink by the same factor and keep their proportion.
// Strengths 500 and 375 at length 0 give 200 and 150; their sum of 350 is scaled by 300 / 350 to
// about 171.4 and 128.6. Negative sums are capped alike.
TEST(BikeSuspension, TotalCapSharesOutTheForcesAndTheHardpointMovesWithTheChassis) {
    struct Case {
        bool on;
        float strength0, strength1, length;
        float force0, force1;
    };
    const Case cases[] = {
        {true, 500, 500, 0, 150, 150},        // 200 + 200
        {true, 2000, 2000, 0.5f, -150, -150}, // -200 + -200
        {true, 500, 250, 0, 200, 100},        // 300: not above the cap
        {true, 500, 375, 0, 300 * 200 / 350.0f, 300 * 150 / 350.0f},
        {false, 250, 250, 0, 100, 100}, // fallback: 100 each within the 120 cap, 200 total
        {false, 500, 500, 0, 100, 100}, // 120 + 120 over 200
    };
    for (const Case& c : cases) {
        DriveVehicle v;
        v.suspension->suspensionOn = c.on;
        v.suspension->m_wheelsStrength[0] = c.strength0;
        v.suspension->m_wheelsStrength[1] = c.strength1;
        // The wheels are placed at rest and square on, so neither damping nor q enters these
        // forces.
        for (int i = 0; i < 2; ++i) v.placeWheel(i, c.length, -v.direction(i));
        v.suspension->updateComponent();
        EXPECT_NEAR(v.suspension->wheelForce[0], c.force0, 1e-3f) << c.strength0 << " " << c.strength1;
        EXPECT_NEAR(v.suspension->wheelForce[1], c.force1, 1e-3f) << c.strength0 << " " << c.strength1;
    }
    // The chassis pitching about its right axis moves the front hard point along the suspension: the
    // wheel, at rest, closes on it at that speed.
    DriveVehicle v;
    const Vector3 right = v.chassis->getRotation().rotate(Vector3(1, 0, 0));
    v.chassis->m_angularVelocity = right * 2.0f;
    for (int i = 0; i < 2; ++i) v.placeWheel(i, 0.3f, -v.direction(i));
    v.suspension->updateComponent();
    for (int i = 0; i < 2; ++i) {
        // The hard point moves with the rotation, at angular velocity cross its offset from the
        // chassis position; the chassis has no linear velocity here.
        const Vector3 hpVel = v.chassis->m_angularVelocity.cross(v.hardpoint(i) - v.chassis->m_position);
        // The damper sees the wheel's velocity relative to the hard point, along the suspension
        // and scaled by 0.1. A positive p means the two are moving apart.
        const float p = (Vector3() - hpVel).dot(v.direction(i) * 0.1f);
        // With p near 0 the damping would vanish and the next check would pass whichever
        // coefficient was used.
        ASSERT_GT(std::fabs(p), 0.01f);
        EXPECT_NEAR(v.suspension->wheelForceActual[i], 12 - (p > 0 ? 30 : 25) * p, 1e-4f) << i;
    }
    EXPECT_LT(v.suspension->wheelForceActual[0], 12); // the front hard point rises away from its wheel
}

// The vehicle is in no world, so a full step finds no ground. At rest length the spring gives 120
// * (0.4 - 0.4) = 0, whereas a wheel hung at another length would pull on the chassis.
TEST(BikeSuspension, AHangingWheelOfTheKitIsSquareOn) {
    // No ground: the kit hangs both wheels at rest length with the normal against the suspension.
    DriveVehicle v;
    v.vehicle->step(0.02f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(v.wheels->getWheelInfo(i).m_isInContact);
        EXPECT_NEAR(v.suspension->suspensionCurrentLength[i], 0.4f, 1e-5f);
        EXPECT_NEAR(v.suspension->wheelForce[i], 0, 1e-4f);
    }
}

// ---------------------------------------------------------------- aerodynamics

TEST(BikeAerodynamics, DragAlongForwardLiftAlongUpAndExtraGravity) {
    struct Case {
        float forwardSpeed, sideSpeed, lift;
        Vector3 extraGravity;
        float drag, liftForce;
    };
    // Drag is 0.5 * 0.15 * 4 * 0.55 = 0.165 times the squared forward speed, against the motion:
    // 16.5 at speed 10 and 0.66 at speed 2. Lift with a coefficient of 0.3 is 0.5 * 0.15 * 4 * 0.3
    // * 100 = 9. Side speed adds to neither.
    const Case cases[] = {
        {-10, 0, 0, Vector3(), 16.5f, 0},    {10, 0, 0, Vector3(), -16.5f, 0},
        {0, 20, 0, Vector3(), 0, 0}, // side speed makes no drag
        {10, 5, 0.3f, Vector3(), -16.5f, 9}, {-2, 0, 0, Vector3(0, 2, 0), 0.66f, 0},
    };
    for (const Case& c : cases) {
        DriveVehicle v;
        // The blueprint asked for (1, 2, 3), so a length of 0 shows that the constructor dropped
        // it. A value set on the component afterwards does count.
        EXPECT_FLOAT_EQ(v.aero->m_extraGravity.length(), 0);
        v.aero->m_liftCoefficient = c.lift;
        v.aero->m_extraGravity = c.extraGravity;
        const Vector3 right = v.chassis->getRotation().rotate(Vector3(1, 0, 0));
        v.chassis->m_linearVelocity = v.forward() * c.forwardSpeed + right * c.sideSpeed;
        v.aero->updateComponent();
        // Extra gravity is an acceleration, so it is multiplied by the mass of 1500, unlike drag
        // and lift.
        const Vector3 expect = v.forward() * c.drag + v.up() * c.liftForce + c.extraGravity * 1500;
        const Vector3 got = v.aero->m_totalForceWS;
        EXPECT_NEAR((got - expect).length(), 0, 1e-3f) << c.forwardSpeed;
        EXPECT_FLOAT_EQ(v.aero->m_totalTorqueWS.length(), 0);
    }
}

// ---------------------------------------------------------------- on the ground

TEST(BikeDrive, RestsAcceleratesThroughTheGearsAndBrakesOnFlatGround) {
    // The scene is declared before the vehicle, so the vehicle is destroyed first, while the scene
    // it points into still exists.
    scene::Scene s;
    DriveVehicle v(true);
    // Without this the chassis box would collide with the bike's own wheel bodies.
    s.tk->getDefaultCollisionDetector()->disableCollisionGroups(6, 7);
    for (RigidBody* w : v.wheelBodies) s.tk->addRigidBody(w, Vector3(), Quaternion());
    v.vehicle->m_intersectionSolver = &s.is;
    RigidBody* c = v.chassis;
    const float ground = 0.01f * scene::kFlatH;
    s.tk->addRigidBody(c, Vector3(), Quaternion());
    // Comes after addRigidBody, which was given the origin. World up is -y, so ground - 1 lies one
    // unit above the ground.
    c->setDisplayToWorldTransform(Transform(Vector3(10, ground - 1.0f, 3), DriveVehicle::quarterTurn()));
    auto* action = new HavokVehicleAction(v.vehicle);
    s.tk->getDefaultRigidCollection()->addAction(action, 0);
    // Hold pitch and roll as the riding control and the roll constraint do; only yaw stays free.
    struct Upright : Action {
        RigidBody* body;
        void applyAction(const StepInfo&) override {
            Vector3 up = body->getRotation().rotate(Vector3(0, 0, 1));
            // Keeps only the part of the spin along the chassis' up axis: 0.5 about up plus 0.3
            // about right becomes 0.5 about up.
            body->m_angularVelocity = up * body->m_angularVelocity.dot(up);
        }
    };
    auto* upright = new Upright;
    upright->body = c;
    s.tk->getDefaultRigidCollection()->addAction(upright, 0);

    // The bike first settles on its springs with the brake held, so the resting load is checked
    // before it drives off.
    v.input->m_brakePedalInput = 1;
    s.step(100);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(v.wheels->getWheelInfo(i).m_isInContact) << i;
        // The spring carries the weight: about 15.1 / 120 per unit mass between two wheels.
        EXPECT_NEAR(v.suspension->wheelForce[i], 15.1074f / 2, 1.0f) << i;
    }
    // (Engine braking at rest creeps the bike backwards; the bike's own creep stop holds it.)
    EXPECT_LT(c->m_linearVelocity.length(), 0.2f);

    v.input->m_brakePedalInput = 0;
    v.input->m_acceleratorPedalInput = 1;
    float top = 0;
    unsigned gear = 0;
    for (int k = 0; k < 60; ++k) {
        s.step(1);
        const float u = c->m_linearVelocity.dot(v.forward());
        // std::fmax ignores a NaN operand, so without this stop a broken speed would never show in
        // top.
        ASSERT_TRUE(std::isfinite(u));
        // The engine has to be told the speed from outside; the value set here picks the speed
        // band for the next step.
        v.engine->setVelocity(c->m_linearVelocity.length());
        top = std::fmax(top, u);
        gear = std::max(gear, v.transmission->m_currentGear);
    }
    EXPECT_GT(top, 10.0f);
    // Gears count from 0, so at least third gear must have been reached.
    EXPECT_GE(gear, 2u);
    EXPECT_TRUE(v.wheels->getWheelInfo(0).m_isInContact && v.wheels->getWheelInfo(1).m_isInContact);
    // The engine speed follows the back wheel's rolling speed through the gear.
    const float u = c->m_linearVelocity.dot(v.forward());
    // Same formula as in the transmission test. It uses the highest gear reached, so it holds as
    // long as the bike is still in that gear after the last step.
    const float rpm = 40 * u * 60 * 0.1591549f * 0.5f * v.transmission->m_gearsRatio[gear] * 2.4f;
    EXPECT_NEAR(v.transmission->m_transmissionRPM, std::fmin(rpm, 8000.0f), 100.0f);

    v.input->m_acceleratorPedalInput = 0;
    v.input->m_brakePedalInput = 1;
    s.step(150);
    EXPECT_LT(c->m_linearVelocity.length(), 0.3f);
    // Both actions are taken out of the collection before they are deleted, and the vehicle action
    // goes before the vehicle it was built on.
    s.tk->getDefaultRigidCollection()->removeAction(action);
    s.tk->getDefaultRigidCollection()->removeAction(upright);
    delete action;
    delete upright;
    // The bodies have to leave the toolkit here, because the vehicle's destructor deletes them at
    // the end of the test while the scene is still alive.
    s.tk->removeRigidBody(c);
    for (RigidBody* w : v.wheelBodies) s.tk->removeRigidBody(w);
}
