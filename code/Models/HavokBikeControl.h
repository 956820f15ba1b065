// Small helpers of the bike's riding control (HavokBikeStates, Turn, Slide, Air, Control): the game's
// vectors and the kit's, the heading, and changes of a body's velocity. World and kit share their axes
// (y down), so directions pass between them unchanged.
#pragma once
#include "Common/rqmath.h"
#include "platform/physics/havok.h"

inline Havok::Vector3 toKit(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }
inline rqVector3d fromKit(const Havok::Vector3& v) { return rqVector3d(v.x, v.y, v.z); }
inline rqVector3d cross(const rqVector3d& a, const rqVector3d& b) {
    return rqVector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Heading of a flat forward axis in degrees, -180..180: 0 along +z, 90 along +x.
float headingOf(const rqVector3d& flatForward);

// Yaw and lean scale of turns and slides by the speed v (kit units per second): 0.75 standing, 0.45 at
// 40 display units, 1 from 65 up.
float turnSpeedScale(float v);

// An impulse of `size` along `dir`: the body's velocity changes by size x dir / mass at once.
inline void addImpulse(Havok::RigidBody* body, const Havok::Vector3& dir, float size) {
    body->m_linearVelocity += dir * (size * body->m_massInv);
}

// The body's velocity scaled to the length `speed`; a body at rest stays at rest.
inline void setSpeed(Havok::RigidBody* body, float speed) {
    body->m_linearVelocity = body->m_linearVelocity.normalized() * speed;
}

// A body's velocity split along three axes (the bike's forward, right and up), changed part by part and
// put back.
struct BodyVelocity {
    float forward, side, up;
    BodyVelocity(const Havok::RigidBody* body, const rqVector3d& f, const rqVector3d& r, const rqVector3d& u)
        : forward(body->m_linearVelocity.dot(toKit(f))), side(body->m_linearVelocity.dot(toKit(r))),
          up(body->m_linearVelocity.dot(toKit(u))) {}
    void store(Havok::RigidBody* body, const rqVector3d& f, const rqVector3d& r, const rqVector3d& u) const {
        body->m_linearVelocity = toKit(f) * forward + toKit(r) * side + toKit(u) * up;
    }
};
