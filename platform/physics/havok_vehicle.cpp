/*
 * Simulates a vehicle whose wheels feel the ground through rays, and turns suspension, drive,
 * brakes and tyre friction into one force and one torque on the chassis body. step() sets the time
 * step, updates the components in a fixed order and ends in applyOutputs(). The wheel update
 * writes contact, suspension length and velocities into the WheelInfo entries; applyOutputs()
 * reads them and stores the new spin there for the next step's wheel update. Components exchange
 * values through per-wheel arrays allocated at construction, and the wheels reach the others
 * through the back pointer that the vehicle's constructor sets.
 */
#include "platform/physics/havok_vehicle.h"

#include <algorithm>
#include <cmath>

namespace Havok {

// The count is taken as given, not clamped as in DefaultWheels, so readers test a wheel index
// against this component's own count. The angles start at zero.
SteeringComponent::SteeringComponent(const hkSteeringComponentBP& bp) : m_numWheels(bp.m_numWheels) {
    m_wheelsSteeringAngle = allocArray<float>(m_numWheels);
}
SteeringComponent::~SteeringComponent() { freeArray(m_wheelsSteeringAngle); }

TransmissionComponent::TransmissionComponent(const hkTransmissionComponentBP& bp)
    : m_numWheels(bp.m_numWheels) {
    m_wheelsTransmittedTorque = allocArray<float>(m_numWheels);
}
TransmissionComponent::~TransmissionComponent() { freeArray(m_wheelsTransmittedTorque); }

BrakeComponent::BrakeComponent(const hkBrakeComponentBP& bp) : m_numWheels(bp.m_numWheels) {
    m_wheelsBrakingTorque = allocArray<float>(m_numWheels);
    m_wheelsIsFixed = allocArray<bool>(m_numWheels);
}
BrakeComponent::~BrakeComponent() {
    freeArray(m_wheelsBrakingTorque);
    freeArray(m_wheelsIsFixed);
}

// Only the first kMaxWheels entries are copied from the blueprint; with a larger count the
// remaining wheels keep zero vectors and a zero length.
SuspensionComponent::SuspensionComponent(const hkSuspensionComponentBP& bp) : m_numWheels(bp.m_numWheels) {
    m_wheelsSuspensionForce = allocArray<float>(m_numWheels);
    m_wheelsHardpointCS = allocArray<Vector3>(m_numWheels);
    m_wheelsDirectionCS = allocArray<Vector3>(m_numWheels);
    m_wheelsLength = allocArray<float>(m_numWheels);
    for (int i = 0; i < m_numWheels && i < kMaxWheels; ++i) {
        m_wheelsHardpointCS[i] = bp.m_wheelsHardpointCS[i];
        m_wheelsDirectionCS[i] = bp.m_wheelsDirectionCS[i];
        m_wheelsLength[i] = bp.m_wheelsLength[i];
    }
}
SuspensionComponent::~SuspensionComponent() {
    freeArray(m_wheelsSuspensionForce);
    freeArray(m_wheelsHardpointCS);
    freeArray(m_wheelsDirectionCS);
    freeArray(m_wheelsLength);
}

DefaultChassis::DefaultChassis(const hkChassisComponentBP& bp)
    : m_coordinateSystem(bp.m_coordinateSystem), m_mass(bp.m_mass) {
    m_rightDirCS = Vector3(1, 0, 0);
    // Forward is y and up is z in this system; every other value is taken as y up and z forward.
    // Right is x in both.
    if (bp.m_coordinateSystem == CCS_Z_UP_X_RIGHT) {
        m_upDirCS = Vector3(0, 0, 1);
        m_forwardDirCS = Vector3(0, 1, 0);
    } else {
        m_upDirCS = Vector3(0, 1, 0);
        m_forwardDirCS = Vector3(0, 0, 1);
    }
}

// The count is clamped to 0..kMaxWheels, so the copy loop below needs no second bound.
DefaultWheels::DefaultWheels(const hkDefaultWheelsBP& bp)
    : m_numWheels(std::clamp(bp.m_numWheels, 0, kMaxWheels)) {
    m_wheelsAxle = allocArray<int>(m_numWheels);
    m_wheelsRadius = allocArray<float>(m_numWheels);
    m_wheelsWidth = allocArray<float>(m_numWheels);
    m_wheelsFriction = allocArray<float>(m_numWheels);
    m_wheelsViscosityFriction = allocArray<float>(m_numWheels);
    m_wheelsRigidBody = allocArray<RigidBody*>(m_numWheels);
    m_wheelInfo = allocArray<WheelInfo>(m_numWheels);
    for (int i = 0; i < m_numWheels; ++i) {
        m_wheelsAxle[i] = bp.m_wheelsAxle[i];
        m_wheelsRadius[i] = bp.m_wheelsRadius[i];
        m_wheelsWidth[i] = bp.m_wheelsWidth[i];
        m_wheelsFriction[i] = bp.m_wheelsFriction[i];
        m_wheelsViscosityFriction[i] = bp.m_wheelsViscosityFriction[i];
        m_wheelsRigidBody[i] = bp.m_wheelsRigidBody[i];
        // Without a wheel body, or with one whose mass is not positive, the wheel weighs 10,
        // because applyOutputs() divides by this mass.
        m_wheelInfo[i].m_mass = bp.m_wheelsRigidBody[i] && bp.m_wheelsRigidBody[i]->m_mass > 0
                                    ? bp.m_wheelsRigidBody[i]->m_mass
                                    : 10.0f;
    }
}

// Frees the arrays only; the rigid bodies that m_wheelsRigidBody points to are not deleted here.
DefaultWheels::~DefaultWheels() {
    freeArray(m_wheelsAxle);
    freeArray(m_wheelsRadius);
    freeArray(m_wheelsWidth);
    freeArray(m_wheelsFriction);
    freeArray(m_wheelsViscosityFriction);
    freeArray(m_wheelsRigidBody);
    freeArray(m_wheelInfo);
}

namespace {

struct RayContext {
    const RaycastVehicle* vehicle;
    uint32_t chassisWord;
};

// Ray filter: rejects the chassis and the vehicle's own wheel bodies, then accepts only bodies the
// intersection solver contains. Without a solver no body passes, so every wheel hangs. The group
// test comes last and is skipped when the chassis has no subspace or the subspace no detector.
bool acceptWheelTarget(const RigidBody* b, void* ctx) {
    const auto* rc = static_cast<const RayContext*>(ctx);
    const RaycastVehicle* v = rc->vehicle;
    if (b == v->m_chassisRigidBody) return false;
    for (int i = 0; i < v->m_wheels->m_numWheels; ++i)
        if (b == v->m_wheels->m_wheelsRigidBody[i]) return false;
    if (!v->m_intersectionSolver || !v->m_intersectionSolver->containsRigidBody(b)) return false;
    const Subspace* s = v->m_chassisRigidBody->getSubspace();
    const CollisionDetector* cd = s ? s->getCollisionDetector() : nullptr;
    if (!cd) return true;
    uint32_t w = 0;
    // A body's groups are the OR of its primitives' words, built the same way as chassisWord, so
    // both sides of canCollide() have the same form.
    for (const Primitive* p : b->m_primitives) w |= p->m_collisionGroups;
    return cd->canCollide(rc->chassisWord, w);
}

Vector3 chassisUp(const RaycastVehicle* v) {
    return v->m_chassisRigidBody->getRotation().rotate(v->m_chassis->m_upDirCS).normalized();
}

} // namespace

// Casts one ray per wheel and derives the wheel's pose and velocities from the result. It needs
// m_invDeltaTime from step(), and it reads the spin that the previous applyOutputs() left.
void DefaultWheels::updateComponent() {
    RaycastVehicle* v = m_vehicle;
    RigidBody* chassis = v ? v->m_chassisRigidBody : nullptr;
    if (!chassis || !v->m_suspension) return;
    SuspensionComponent* susp = v->m_suspension;
    Subspace* space = chassis->getSubspace();
    Transform cf = chassis->getTransform();
    RayContext ctx{v, 0};
    for (const Primitive* p : chassis->m_primitives) ctx.chassisWord |= p->m_collisionGroups;
    Vector3 up = chassisUp(v);
    for (int i = 0; i < m_numWheels && i < susp->m_numWheels; ++i) {
        WheelInfo& w = m_wheelInfo[i];
        Vector3 hp = cf.transformPoint(susp->m_wheelsHardpointCS[i]);
        Vector3 dir = cf.m_rotation.rotate(susp->m_wheelsDirectionCS[i]).normalized();
        float rest = susp->m_wheelsLength[i];
        float radius = m_wheelsRadius[i];
        // The ray starts one rest length above the hard point, so a suspension pressed past its travel
        // still finds the ground (length below 0) and its bump stop can hold the chassis up.
        float rayLength = 2.25f * rest + radius;
        Vector3 from = hp - dir * rest;
        Subspace::RayHit hit{};
        bool contact = space && space->castRay(from, from + dir * rayLength, acceptWheelTarget, &ctx, hit);
        float length = rest;
        if (contact) {
            // Takes off the rest length the ray started early and the wheel radius, leaving the
            // distance from hard point to wheel centre. With rest 0.4 and radius 0.3 the ray is
            // 1.2 long; a hit at fraction 0.75 gives 0.9 - 0.4 - 0.3 = 0.2. A hit at the very end
            // gives 0.5, so a wheel in contact can read up to 1.25 rest lengths.
            length = hit.fraction * rayLength - rest - radius;
            w.m_contactPoint = hit.point;
            w.m_contactNormal = hit.normal;
            w.m_contactBody = hit.body;
            w.m_contactFriction = hit.body ? hit.body->m_friction : 0.0f;
        } else {
            // A hanging wheel reports the ground it would touch at full extension: straight against
            // the suspension, under the wheel.
            w.m_contactPoint = hp + dir * (length + radius);
            w.m_contactNormal = -dir;
            w.m_contactBody = nullptr;
            w.m_contactFriction = 0;
        }
        // Rate of change of the suspension length, negative while it compresses: 0.25 to 0.20 in
        // 0.01 s is -5. It must be computed before the next two lines overwrite the old contact
        // flag and length. A wheel in the air both now and in the last step gets zero.
        float rate = w.m_isInContact || contact ? (length - w.m_suspensionLength) * v->m_invDeltaTime : 0.0f;
        w.m_isInContact = contact;
        w.m_suspensionLength = length;
        Vector3 centre = hp + dir * length;
        w.m_linearVelocity = chassis->getPointVelocity(centre) + dir * rate;
        // Steering updates after the wheels in step(), so an angle written in its update reaches
        // this pose one step later, while applyOutputs() uses it in the same step.
        float steer =
            v->m_steering && i < v->m_steering->m_numWheels ? v->m_steering->m_wheelsSteeringAngle[i] : 0.0f;
        // The pose holds steering and chassis rotation but not the rolling of the wheel, which is
        // kept apart in m_spinAngle.
        Quaternion rot = Quaternion::fromAxisAngle(up, -steer) * chassis->getRotation();
        w.m_transform = Transform(centre, rot);
        Vector3 axle = rot.rotate(v->m_chassis->m_rightDirCS);
        w.m_angularVelocity = chassis->m_angularVelocity + axle * w.m_spinVelocity;
        if (RigidBody* wb = m_wheelsRigidBody[i]) {
            // The wheel body's display frame is the wheel centre.
            wb->setDisplayToWorldTransform(Transform(centre, rot));
            w.m_mass = wb->m_mass > 0 ? wb->m_mass : w.m_mass;
        }
    }
}

// Takes over the components, which the destructor deletes, and points each one back at this
// vehicle. The chassis body's mass and inertia are overwritten from the blueprint.
RaycastVehicle::RaycastVehicle(const hkRaycastVehicleBP& bp)
    : m_chassis(bp.m_chassis), m_wheels(bp.m_wheels), m_driverInput(bp.m_driverInput),
      m_steering(bp.m_steering), m_engine(bp.m_engine), m_transmission(bp.m_transmission),
      m_brake(bp.m_brake), m_suspension(bp.m_suspension), m_aerodynamics(bp.m_aerodynamics),
      m_chassisRigidBody(bp.m_chassisRigidBody), m_intersectionSolver(bp.m_intersectionSolver),
      m_frictionEqualizer(bp.m_frictionEqualizer), m_torqueRollFactor(bp.m_torqueRollFactor),
      m_torquePitchFactor(bp.m_torquePitchFactor), m_torqueYawFactor(bp.m_torqueYawFactor),
      m_extraTorqueFactor(bp.m_extraTorqueFactor),
      m_extraAngularImpulseFactor(bp.m_extraAngularImpulseFactor) {
    VehicleComponent* all[] = {m_chassis,      m_wheels, m_driverInput, m_steering,    m_engine,
                               m_transmission, m_brake,  m_suspension,  m_aerodynamics};
    for (VehicleComponent* c : all)
        if (c) c->m_vehicle = this;
    if (m_chassisRigidBody && m_chassis) {
        float m = m_chassis->m_mass;
        m_chassisRigidBody->setMass(m);
        // Body axes x, y, z carry right, then forward and up in the chassis's coordinate system.
        float ix = m * bp.m_chassisUnitInertiaPitch;
        // Unit inertias are per unit of mass, and roll belongs on the forward axis. With mass 200
        // and unit roll inertia 0.1, the value 20 goes to y when z is up, otherwise to z.
        float iy = m_chassis->m_coordinateSystem == CCS_Z_UP_X_RIGHT ? m * bp.m_chassisUnitInertiaRoll
                                                                     : m * bp.m_chassisUnitInertiaYaw;
        float iz = m_chassis->m_coordinateSystem == CCS_Z_UP_X_RIGHT ? m * bp.m_chassisUnitInertiaYaw
                                                                     : m * bp.m_chassisUnitInertiaRoll;
        m_chassisRigidBody->setInertia(Matrix3::diagonal(ix, iy, iz));
    }
}

// Unlinks the action first so that it does not keep a pointer to a deleted vehicle. The chassis
// body and the intersection solver are not deleted here.
RaycastVehicle::~RaycastVehicle() {
    if (m_action) m_action->m_vehicle = nullptr;
    delete m_aerodynamics;
    delete m_suspension;
    delete m_brake;
    delete m_transmission;
    delete m_engine;
    delete m_steering;
    delete m_driverInput;
    delete m_wheels;
    delete m_chassis;
}

HavokVehicleAction::HavokVehicleAction(RaycastVehicle* v) : m_vehicle(v) {
    if (v) v->m_action = this;
}

// The vehicle remembers only the action made last, so an older one must not clear a link that now
// belongs to a newer one.
HavokVehicleAction::~HavokVehicleAction() {
    if (m_vehicle && m_vehicle->m_action == this) m_vehicle->m_action = nullptr;
}

// dt must be above zero, since its inverse is taken. The order matters: wheels come before
// suspension, so the suspension update can read this step's contacts and lengths, and
// applyOutputs() runs once all outputs are written.
void RaycastVehicle::step(float dt) {
    if (!m_chassisRigidBody || !m_chassis || !m_wheels) return;
    m_deltaTime = dt;
    m_invDeltaTime = 1.0f / dt;
    m_currentTime += dt;
    VehicleComponent* order[] = {m_chassis,      m_wheels, m_driverInput, m_steering,    m_engine,
                                 m_transmission, m_brake,  m_suspension,  m_aerodynamics};
    for (VehicleComponent* c : order)
        if (c) c->updateComponent();
    applyOutputs();
}

// Sums the forces of all wheels, then adds them to the body's accumulators. The body's velocity
// does not change inside the loop, so each wheel is solved on its own against the same motion.
// When the chassis cannot move, contact forces are skipped but the wheels still spin.
void RaycastVehicle::applyOutputs() {
    RigidBody* body = m_chassisRigidBody;
    float dt = m_deltaTime;
    bool moves = body->isInWorld() && body->isActive() && !body->isPinned() && body->m_mass > 0;
    Quaternion rot = body->getRotation();
    Vector3 up = rot.rotate(m_chassis->m_upDirCS).normalized();
    Vector3 fwdC = rot.rotate(m_chassis->m_forwardDirCS).normalized();
    Vector3 rightC = rot.rotate(m_chassis->m_rightDirCS).normalized();
    Matrix3 invI = body->getInvInertiaWorld();
    float M = body->m_mass;
    int n = m_wheels->m_numWheels;
    float meanMu = 0;
    for (int i = 0; i < n; ++i) meanMu += m_wheels->m_wheelsFriction[i];
    if (n > 0) meanMu /= float(n);
    Vector3 force, torque;
    // Adds a world force at a world point. The torque about m_position is split along the chassis
    // axes and each part scaled: a roll factor of 0 removes the roll a force would cause without
    // changing its push.
    auto addAt = [&](const Vector3& f, const Vector3& p) {
        force += f;
        Vector3 t = (p - body->m_position).cross(f);
        // Scale the torque per chassis axis.
        torque += fwdC * (t.dot(fwdC) * m_torqueRollFactor) + rightC * (t.dot(rightC) * m_torquePitchFactor) +
                  up * (t.dot(up) * m_torqueYawFactor);
    };
    // Mass the chassis shows to an impulse along dir at offset r. Through the centre it is M
    // itself; with M = 200 and a rotational term of 0.005 it drops to 1 / (0.005 + 0.005) = 100.
    auto effMass = [&](const Vector3& dir, const Vector3& r) {
        Vector3 rc = r.cross(dir);
        float k = 1.0f / M + rc.dot(invI * rc);
        return k > 0 ? 1.0f / k : 0.0f;
    };
    for (int i = 0; i < n; ++i) {
        WheelInfo& w = m_wheels->m_wheelInfo[i];
        float radius = std::max(m_wheels->m_wheelsRadius[i], 1e-3f);
        float mass = std::max(w.m_mass, 1e-3f);
        float torqueIn = 0;
        if (m_transmission && i < m_transmission->m_numWheels)
            torqueIn += m_transmission->m_wheelsTransmittedTorque[i];
        // Braking torque is added like drive torque, so it slows the wheel only if its sign
        // already opposes the spin.
        if (m_brake && i < m_brake->m_numWheels) torqueIn += m_brake->m_wheelsBrakingTorque[i];
        torqueIn -= m_wheels->m_wheelsViscosityFriction[i] * w.m_spinVelocity;
        bool fixed = m_brake && i < m_brake->m_numWheels && m_brake->m_wheelsIsFixed[i];
        // The wheel's inertia is taken as mass / radius. The rim term and the spin correction
        // below rest on the same model, so the three must change together.
        float spin = fixed ? 0.0f : w.m_spinVelocity + torqueIn * dt * radius / mass;
        w.m_sideForce = 0;
        w.m_skidEnergyDensity = 0;
        w.m_forwardSlipVelocity = 0;
        if (w.m_isInContact && moves) {
            Vector3 N = w.m_contactNormal;
            Vector3 P = w.m_contactPoint;
            float fs = m_suspension && i < m_suspension->m_numWheels
                           ? std::max(0.0f, m_suspension->m_wheelsSuspensionForce[i])
                           : 0.0f;
            if (!std::isfinite(fs)) fs = 0;
            addAt(N * fs, P);
            // Bump stop: past half its rest length of compression the suspension is solid, the chassis
            // stops moving into the ground there and is pushed back out by half the excess a step.
            float excess = m_suspension && i < m_suspension->m_numWheels
                               ? -0.5f * m_suspension->m_wheelsLength[i] - w.m_suspensionLength
                               : 0.0f;
            if (excess > 0) {
                Vector3 r0 = P - body->m_position;
                float vn = body->getPointVelocity(P).dot(N);
                // Impulse that brings the contact point to the push-out speed along the normal.
                // With rest 0.4 and length -0.3 the excess is 0.1, which at dt 0.01 asks for a
                // speed of 5. A negative result is dropped, so the stop never pulls the chassis
                // down.
                float jn = (0.5f * excess / dt - vn) * effMass(N, r0);
                if (jn > 0 && std::isfinite(jn)) addAt(N * (jn / dt), P);
            }
            float steer =
                m_steering && i < m_steering->m_numWheels ? m_steering->m_wheelsSteeringAngle[i] : 0.0f;
            Vector3 fw = Quaternion::fromAxisAngle(up, -steer).rotate(fwdC);
            // The steered heading is laid into the contact plane, so friction acts along the
            // ground and does not add to the normal force.
            Vector3 f = (fw - N * fw.dot(N)).normalized();
            Vector3 side = N.cross(f).normalized();
            Vector3 r = P - body->m_position;
            Vector3 vp = body->getPointVelocity(P);
            float vf = vp.dot(f), vs = vp.dot(side);
            float mf = effMass(f, r), ms = effMass(side, r);
            float slip = spin * radius - vf;
            float rim = fixed ? 0.0f : (radius * radius * radius) / mass; // 1 / rim mass
            float kf = rim + (mf > 0 ? 1.0f / mf : 0.0f);
            // Impulse that would bring the slip to zero, shared between rim and chassis. With
            // radius 0.3, wheel mass 10 and mf 100, kf is 0.0027 + 0.01 = 0.0127; a slip of 1.27
            // gives 100, which slows the rim by 0.27 and speeds the chassis up by 1. A fixed wheel
            // has no rim share.
            float jf = kf > 0 ? slip / kf : 0.0f;
            float js = -vs * ms;
            // Equalizer 0 keeps the wheel's own friction and 1 gives every wheel the mean; 0.25
            // with 1.0 and a mean of 0.8 gives 0.95.
            float mu =
                (1.0f - m_frictionEqualizer) * m_wheels->m_wheelsFriction[i] + m_frictionEqualizer * meanMu;
            // Grip comes from the suspension force alone; the bump stop's push does not raise it.
            float limit = std::max(0.0f, mu) * fs * dt;
            float mag = std::sqrt(jf * jf + js * js);
            // Drive and side impulses share one limit and shrink together, keeping their
            // direction: 3 and 4 make 5, so a limit of 2.5 halves both. What was cut off, as a
            // force, becomes the skid value.
            if (mag > limit && mag > 0) {
                float k = limit / mag;
                w.m_skidEnergyDensity = (mag - limit) / dt;
                jf *= k;
                js *= k;
            }
            if (std::isfinite(jf) && std::isfinite(js)) {
                addAt(f * (jf / dt) + side * (js / dt), P);
                // The ground's reaction on the rim: the impulse that pushes the chassis forward
                // slows the wheel. It uses the clipped jf, so a wheel past its grip keeps part of
                // its slip.
                if (!fixed) spin -= jf * radius * radius / mass;
                w.m_sideForce = js / dt;
            }
            // This is the slip before friction acted in this step.
            w.m_forwardSlipVelocity = slip;
        }
        if (!std::isfinite(spin)) spin = 0;
        w.m_spinVelocity = fixed ? 0.0f : spin;
        // fmod keeps the sign, so the angle stays within one turn either way and is negative for a
        // wheel rolling backwards.
        w.m_spinAngle = std::fmod(w.m_spinAngle + w.m_spinVelocity * dt, 6.2831853f);
    }
    // Added directly rather than through addAt, so the roll, pitch and yaw factors do not scale
    // the aerodynamic torque.
    if (m_aerodynamics) {
        force += m_aerodynamics->m_totalForceWS;
        torque += m_aerodynamics->m_totalTorqueWS;
    }
    if (moves) {
        body->m_forceAccum += force;
        body->m_torqueAccum += torque;
    }
}

} // namespace Havok
