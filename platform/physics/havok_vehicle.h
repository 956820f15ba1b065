// The raycast vehicle. A RaycastVehicle owns its nine components; a HavokVehicleAction steps it once
// per world step:
//   1. vehicle time += dt (m_currentTime, s; m_invDeltaTime = 1/dt);
//   2. updateComponent of chassis, wheels, driver input, steering, engine, transmission, brake,
//      suspension, aerodynamics, in that order;
//   3. the components' outputs act on the chassis (when it is neither pinned nor inactive).
//
// Chassis space is the chassis body's centre-of-mass frame (see havok_world.h); suspension hard
// points and directions are in it.
//
// Wheel rays (DefaultWheels::updateComponent): from one rest length above the hard point H (so a
// hard point pressed under the ground still finds it) along the suspension direction D, down to
// 1.25 x rest length + radius below H. They hit the bodies listed in the vehicle's intersection
// solver that are active, not phantoms, not the chassis or a wheel body of this vehicle, and whose
// groups may collide with the chassis's. On a hit at distance t below H (negative above it): in
// contact, wheel centre H + D (t - radius), contact point and normal of the hit (the ground's normal
// comes from its getHeightAndNormalAt; normals face the wheel). Without a hit the wheel hangs at H + D x rest
// length and reports contact normal -D and contact point H + D (rest length + radius), so a suspension that
// divides by the normal's share along D sees a hanging wheel as square on.
// The pinned wheel body is put at the wheel centre, turned with the chassis and the steering.
// The wheel's linear velocity is the chassis point velocity there plus D times the rate of change of
// the suspension length.
//
// Outputs, per wheel in contact (N the contact normal, P the contact point):
//   suspension: force max(0, m_wheelsSuspensionForce) along N at P (a tyre never pulls the ground);
//   bump stop: with the wheel centre more than half the rest length above H (past the suspension's
//     travel), a force at P along N stops the chassis there moving into the ground and pushes it
//     back out by half the excess a step, so a soft or overloaded suspension bottoms out instead of
//     letting the hard point sink through the ground;
//   tyre: the wheel's forward axis is the chassis forward axis turned by the steering angle about the
//     chassis down axis, so a positive angle steers right (the bike's left turns steer negative),
//     projected onto the contact plane; side = N x forward.
//     Spin first integrates the torques: spin += (transmitted + braking - viscosity x spin) x dt x
//     radius / mass (effective inertia mass / radius, so the brake's stopping torque
//     -spin x mass / (radius dt) stops the wheel in one step). A fixed wheel has spin 0 and no spin
//     freedom. The forward impulse J removes the slip (spin x radius - chassis speed at P along
//     forward) between the wheel (rim mass mass / radius^3) and the chassis (effective mass at P);
//     the side impulse removes the chassis's side speed at P. Both are limited together to a circle
//     of radius mu x suspension force x dt, mu the wheel's m_wheelsFriction after the friction
//     equalizer e: mu_i' = (1 - e) mu_i + e x mean(mu). The wheel's spin takes back J (spin -= J x
//     radius^2 / mass). The torque of the tyre and suspension forces about the centre of mass is
//     scaled per chassis axis by the roll (forward), pitch (right) and yaw (up) factors.
//   A wheel out of contact only integrates its spin.
//   aerodynamics: m_totalForceWS and m_totalTorqueWS on the chassis.
// The extra torque and extra angular impulse factors are kept; the bike gives 0 and they do nothing.
// Chassis mass comes from the chassis blueprint; its inertia is mass x unit inertia (yaw about up,
// roll about forward, pitch about right).
#pragma once
#include "platform/physics/havok_world.h"

namespace Havok {

class RaycastVehicle;
class DefaultChassis;
class DefaultWheels;

constexpr int kMaxWheels = 4;
constexpr int kMaxGears = 8;

// ---------------------------------------------------------------- blueprints

enum ChassisCoordinateSystem { CCS_Z_UP_X_RIGHT = 0, CCS_Y_UP_X_RIGHT = 1 };

struct hkChassisComponentBP {
    ChassisCoordinateSystem m_coordinateSystem = CCS_Z_UP_X_RIGHT;
    float m_mass = 1000;
};

struct hkDefaultWheelsBP {
    int m_numWheels = 0;
    int m_wheelsAxle[kMaxWheels] = {};
    float m_wheelsRadius[kMaxWheels] = {};
    float m_wheelsWidth[kMaxWheels] = {};
    float m_wheelsFriction[kMaxWheels] = {};
    float m_wheelsViscosityFriction[kMaxWheels] = {};
    RigidBody* m_wheelsRigidBody[kMaxWheels] = {};
};

struct hkDriverInputComponentBP {};

struct hkSteeringComponentBP {
    int m_numWheels = 0;
};
struct hkDefaultSteeringBP : hkSteeringComponentBP {
    float m_maxSteeringAngle = 0;
    float m_maxSpeedFullSteeringAngle = 0;
    bool m_wheelsDoesSteer[kMaxWheels] = {};
};

struct hkEngineComponentBP {};
struct hkDefaultEngineBP : hkEngineComponentBP {
    float m_minRPM = 1000, m_optRPM = 5000, m_maxRPM = 8000;
    float m_torque = 0;
    float m_torqueFactorAtMinRPM = 1, m_torqueFactorAtMaxRPM = 1;
    float m_resistanceFactorAtMinRPM = 0, m_resistanceFactorAtOptRPM = 0, m_resistanceFactorAtMaxRPM = 0;
    float m_clutchSlipRPM = 500; // the kit's default
};

struct hkTransmissionComponentBP {
    int m_numWheels = 0;
};
struct hkDefaultTransmissionBP : hkTransmissionComponentBP {
    int m_numGears = 0;
    float m_downshiftRPM = 0, m_upshiftRPM = 0;
    float m_primaryTransmissionRatio = 1;
    float m_clutchDelayTime = 0;
    float m_reverseGearRatio = 1;
    float m_gearsRatio[kMaxGears] = {};
    float m_wheelsTorqueRatio[kMaxWheels] = {};
};

struct hkBrakeComponentBP {
    int m_numWheels = 0;
};
struct hkDefaultBrakeBP : hkBrakeComponentBP {
    float m_wheelsMaxBrakingTorque[kMaxWheels] = {};
    float m_wheelsMinTimeToBlock[kMaxWheels] = {};
    float m_wheelsMinPedalInputToBlock[kMaxWheels] = {};
    bool m_wheelsIsConnectedToHandbrake[kMaxWheels] = {};
};

struct hkSuspensionComponentBP {
    int m_numWheels = 0;
    Vector3 m_wheelsHardpointCS[kMaxWheels];
    Vector3 m_wheelsDirectionCS[kMaxWheels];
    float m_wheelsLength[kMaxWheels] = {};
};
struct hkDefaultSuspensionBP : hkSuspensionComponentBP {
    float m_wheelsStrength[kMaxWheels] = {};
    float m_wheelsDampingCompression[kMaxWheels] = {};
    float m_wheelsDampingRelaxation[kMaxWheels] = {};
};

struct hkAerodynamicsComponentBP {};
struct hkDefaultAerodynamicsBP : hkAerodynamicsComponentBP {
    float m_airDensity = 0, m_frontalArea = 0, m_dragCoefficient = 0, m_liftCoefficient = 0;
    Vector3 m_extraGravity;
};

class VehicleComponent;
class DriverInputComponent;
class SteeringComponent;
class EngineComponent;
class TransmissionComponent;
class BrakeComponent;
class SuspensionComponent;
class AerodynamicsComponent;

struct hkRaycastVehicleBP {
    DefaultChassis* m_chassis = nullptr;
    DefaultWheels* m_wheels = nullptr;
    DriverInputComponent* m_driverInput = nullptr;
    SteeringComponent* m_steering = nullptr;
    EngineComponent* m_engine = nullptr;
    TransmissionComponent* m_transmission = nullptr;
    BrakeComponent* m_brake = nullptr;
    SuspensionComponent* m_suspension = nullptr;
    AerodynamicsComponent* m_aerodynamics = nullptr;
    int m_numExternalControllers = 0;
    RigidBody* m_chassisRigidBody = nullptr;
    IntersectionSolver* m_intersectionSolver = nullptr;
    float m_frictionEqualizer = 0;
    float m_torqueRollFactor = 1, m_torquePitchFactor = 1, m_torqueYawFactor = 1;
    float m_extraTorqueFactor = 0;
    float m_extraAngularImpulseFactor = 0;
    float m_chassisUnitInertiaYaw = 1, m_chassisUnitInertiaRoll = 1, m_chassisUnitInertiaPitch = 1;
};

// ---------------------------------------------------------------- component bases

class VehicleComponent : public Object {
  public:
    virtual ~VehicleComponent() = default;
    virtual void updateComponent() {}
    RaycastVehicle* m_vehicle = nullptr;
};

class DriverInputComponent : public VehicleComponent {
  public:
    DriverInputComponent() = default;
    explicit DriverInputComponent(const hkDriverInputComponentBP&) {}
    float m_acceleratorPedalInput = 0; // 0..1
    float m_brakePedalInput = 0;       // 0..1
    float m_steeringWheelInput = 0;    // -1..1
    bool m_handbrakeOn = false;
    bool m_tryingToReverse = false;
};

class SteeringComponent : public VehicleComponent {
  public:
    explicit SteeringComponent(const hkSteeringComponentBP& bp);
    ~SteeringComponent() override;
    float m_mainSteeringAngle = 0;          // radians
    float* m_wheelsSteeringAngle = nullptr; // per wheel, radians
    int m_numWheels;
};

class EngineComponent : public VehicleComponent {
  public:
    EngineComponent() = default;
    explicit EngineComponent(const hkEngineComponentBP&) {}
    float m_engineTorque = 0;
    float m_engineRPM = 0;
};

class TransmissionComponent : public VehicleComponent {
  public:
    explicit TransmissionComponent(const hkTransmissionComponentBP& bp);
    ~TransmissionComponent() override;
    unsigned m_currentGear = 0;
    bool m_isReversing = false;
    float m_transmissionRPM = 0;
    float m_mainTransmittedTorque = 0;
    float* m_wheelsTransmittedTorque = nullptr; // per wheel, forward positive
    int m_numWheels;
};

class BrakeComponent : public VehicleComponent {
  public:
    explicit BrakeComponent(const hkBrakeComponentBP& bp);
    ~BrakeComponent() override;
    float* m_wheelsBrakingTorque = nullptr; // per wheel, added to the spin torque
    bool* m_wheelsIsFixed = nullptr;        // per wheel: locked
    int m_numWheels;
};

class SuspensionComponent : public VehicleComponent {
  public:
    explicit SuspensionComponent(const hkSuspensionComponentBP& bp);
    ~SuspensionComponent() override;
    float* m_wheelsSuspensionForce = nullptr; // per wheel, force units (pushes the chassis up)
    int m_numWheels;
    Vector3* m_wheelsHardpointCS = nullptr;
    Vector3* m_wheelsDirectionCS = nullptr; // unit
    float* m_wheelsLength = nullptr;        // rest length
};

class AerodynamicsComponent : public VehicleComponent {
  public:
    AerodynamicsComponent() = default;
    explicit AerodynamicsComponent(const hkAerodynamicsComponentBP&) {}
    Vector3 m_totalForceWS;
    Vector3 m_totalTorqueWS;
};

// ---------------------------------------------------------------- the kit's own components

class DefaultChassis : public VehicleComponent {
  public:
    explicit DefaultChassis(const hkChassisComponentBP& bp);
    ChassisCoordinateSystem m_coordinateSystem;
    float m_mass;
    Vector3 m_forwardDirCS, m_upDirCS, m_rightDirCS;
};

// Per-wheel state; the game copies it.
struct WheelInfo {
    Transform m_transform;    // wheel centre, chassis rotation turned by the steering
    Vector3 m_linearVelocity; // of the wheel centre
    Vector3 m_angularVelocity;
    float m_mass = 0;
    bool m_isInContact = false;
    Vector3 m_contactPoint;
    Vector3 m_contactNormal;     // facing the wheel
    float m_contactFriction = 0; // friction of the body hit
    RigidBody* m_contactBody = nullptr;
    float m_spinVelocity = 0; // rad/s, positive rolling forward
    float m_spinAngle = 0;    // rad
    float m_skidEnergyDensity = 0;
    float m_sideForce = 0;
    float m_forwardSlipVelocity = 0;
    float m_suspensionLength = 0; // kit's current length (hard point to wheel centre)
};

class DefaultWheels : public VehicleComponent {
  public:
    explicit DefaultWheels(const hkDefaultWheelsBP& bp);
    ~DefaultWheels() override;
    void updateComponent() override; // casts the wheel rays and places the wheel bodies

    const WheelInfo& getWheelInfo(int i) const { return m_wheelInfo[i]; }
    float getSpinVelocity(int i) const { return m_wheelInfo[i].m_spinVelocity; }
    float getMass(int i) const { return m_wheelInfo[i].m_mass; }
    float getRadius(int i) const { return m_wheelsRadius[i]; }
    const Vector3& getPosition(int i) const { return m_wheelInfo[i].m_transform.m_translation; }
    const Vector3& getLinearVelocity(int i) const { return m_wheelInfo[i].m_linearVelocity; }
    const Vector3& getContactNormal(int i) const { return m_wheelInfo[i].m_contactNormal; }

    int m_numWheels;
    int* m_wheelsAxle;
    float* m_wheelsRadius;
    float* m_wheelsWidth;
    float* m_wheelsFriction; // written by the game each step
    float* m_wheelsViscosityFriction;
    RigidBody** m_wheelsRigidBody;
    WheelInfo* m_wheelInfo;
};

// ---------------------------------------------------------------- vehicle and action

class RaycastVehicle : public Object {
  public:
    explicit RaycastVehicle(const hkRaycastVehicleBP& bp);
    ~RaycastVehicle() override; // deletes the nine components

    RigidBody* getChassisRigidBody() const { return m_chassisRigidBody; }
    float getCurrentTime() const { return m_currentTime; }
    float getInvDeltaTime() const { return m_invDeltaTime; }
    // One step of the vehicle (the action calls it).
    void step(float dt);

    DefaultChassis* m_chassis;
    DefaultWheels* m_wheels;
    DriverInputComponent* m_driverInput;
    SteeringComponent* m_steering;
    EngineComponent* m_engine;
    TransmissionComponent* m_transmission;
    BrakeComponent* m_brake;
    SuspensionComponent* m_suspension;
    AerodynamicsComponent* m_aerodynamics;
    RigidBody* m_chassisRigidBody;
    IntersectionSolver* m_intersectionSolver;
    float m_frictionEqualizer;
    float m_torqueRollFactor, m_torquePitchFactor, m_torqueYawFactor;
    float m_extraTorqueFactor, m_extraAngularImpulseFactor;
    float m_currentTime = 0;
    float m_deltaTime = 0.02f;
    float m_invDeltaTime = 50.0f;
    class HavokVehicleAction* m_action = nullptr; // the action stepping it, cleared when either goes

  private:
    void applyOutputs();
};

// Owned by whoever adds it (the race hands it to the toolkit's clean-up). It outlives its vehicle
// harmlessly: a deleted vehicle leaves the action empty.
class HavokVehicleAction : public Action {
  public:
    explicit HavokVehicleAction(RaycastVehicle* v);
    ~HavokVehicleAction() override;
    void applyAction(const StepInfo& info) override {
        if (m_vehicle) m_vehicle->step(info.m_deltaTime);
    }
    RaycastVehicle* m_vehicle;
};

} // namespace Havok
