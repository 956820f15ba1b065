/*
 * Works out a spring and damper force per wheel from how far the wheel sits along its suspension
 * direction from the hardpoint. A first pass finds each force and caps it, a second scales all of
 * them if their sum is too large, and a last one multiplies by the chassis mass for the vehicle.
 * Without a body or wheels, the last step's forces stay in place.
 */
#include "Models/BikeSuspension.h"

#include <cmath>

namespace Havok {

namespace {

constexpr f32 kMinContactFactor = 0.1f; // a contact normal across the suspension gives at most 10x

} // namespace

CBikeSuspension::CBikeSuspension(const hkDefaultSuspensionBP& bp) : SuspensionComponent(bp) {
    m_wheelsStrength = allocArray<f32>(m_numWheels);
    m_wheelsDampingRelaxation = allocArray<f32>(m_numWheels);
    m_wheelsDampingCompression = allocArray<f32>(m_numWheels);
    suspensionRestLength = allocArray<f32>(m_numWheels);
    suspensionCurrentLength = allocArray<f32>(m_numWheels);
    wheelForce = allocArray<f32>(m_numWheels);
    wheelForceActual = allocArray<f32>(m_numWheels);
    for (int i = 0; i < m_numWheels && i < kMaxWheels; ++i) {
        m_wheelsStrength[i] = bp.m_wheelsStrength[i];
        m_wheelsDampingCompression[i] = bp.m_wheelsDampingCompression[i];
        m_wheelsDampingRelaxation[i] = bp.m_wheelsDampingRelaxation[i];
    }
    suspensionOn = true;
}

CBikeSuspension::~CBikeSuspension() {
    freeArray(m_wheelsStrength);
    freeArray(m_wheelsDampingRelaxation);
    freeArray(m_wheelsDampingCompression);
    freeArray(suspensionRestLength);
    freeArray(suspensionCurrentLength);
    freeArray(wheelForce);
    freeArray(wheelForceActual);
}

void CBikeSuspension::updateComponent() {
    const RigidBody* body = m_vehicle ? m_vehicle->getChassisRigidBody() : nullptr;
    const DefaultWheels* wheels = m_vehicle ? m_vehicle->m_wheels : nullptr;
    if (!body || !wheels) return;
    const f32 wheelCap = suspensionOn ? 200.0f : 120.0f;
    const f32 totalCap = suspensionOn ? 300.0f : 200.0f;
    const Transform chassis = body->getTransform();
    // The smaller count keeps the index inside the arrays of both components.
    const int n = m_numWheels < wheels->m_numWheels ? m_numWheels : wheels->m_numWheels;
    f32 total = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Vector3 hardpoint = chassis.transformPoint(m_wheelsHardpointCS[i]);
        const Vector3 dir = chassis.m_rotation.rotate(m_wheelsDirectionCS[i]);
        const f32 rest = m_wheelsLength[i];
        f32 length = (wheels->getPosition(i) - hardpoint).dot(dir);
        // With a rest length of 0.4, the length is held to -0.2..0.5 while suspensionOn is set and
        // to 0..0.5 otherwise. Compression therefore peaks at 0.6 or 0.4, and goes down to -0.1
        // when the wheel hangs beyond its rest length.
        if (suspensionOn) {
            if (length < -0.5f * rest) length = -0.5f * rest;
        } else if (length < 0.0f) {
            length = 0.0f;
        }
        if (length > 1.25f * rest) length = 1.25f * rest;
        suspensionRestLength[i] = rest;
        suspensionCurrentLength[i] = length;
        const f32 compression = rest - length;
        // For unit vectors q is 1 when the contact normal points straight back along the
        // suspension, and shrinks as the contact slants, which raises the force.
        f32 q = -dir.dot(wheels->getContactNormal(i));
        // Keeps the sign and lifts the size to the minimum, so the division below never meets 0.
        if (std::fabs(q) < kMinContactFactor) q = q < 0.0f ? -kMinContactFactor : kMinContactFactor;
        f32 force = m_wheelsStrength[i] * compression / q;
        // The hardpoint's own velocity includes the chassis's turning, so pitching alone also
        // works the damper.
        const Vector3 hardpointVelocity =
            body->m_linearVelocity + body->m_angularVelocity.cross(hardpoint - body->m_position);
        // Speed along the suspension times the compression.
        const f32 p = (wheels->getLinearVelocity(i) - hardpointVelocity).dot(dir * compression);
        if (p > 0.0f)
            force -= m_wheelsDampingCompression[i] * p;
        else
            force -= m_wheelsDampingRelaxation[i] * p;
        wheelForceActual[i] = force;
        if (std::fabs(force) > wheelCap) force = force < 0.0f ? -wheelCap : wheelCap;
        wheelForce[i] = force;
        total += force;
    }
    // Forces of 200 and 160 sum to 360; against a cap of 300 they become about 167 and 133, which
    // keeps their ratio. Forces of opposite sign offset each other in this sum.
    if (std::fabs(total) > totalCap) {
        const f32 k = totalCap / std::fabs(total);
        for (int i = 0; i < n; ++i) wheelForce[i] *= k;
    }
    // The mass comes in last because both caps are set per unit of mass.
    for (int i = 0; i < n; ++i) m_wheelsSuspensionForce[i] = wheelForce[i] * body->m_mass;
}

} // namespace Havok
