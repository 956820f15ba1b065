/*
 * Copies an object's pose between its model fields and its physics bodies, in either direction.
 * Bodies are reached through the virtual count and index calls, so a derived class with several
 * bodies needs no copy code of its own; a null body is skipped.
 */
#include "Models/HavokRigidObject.h"

#include "platform/physics/havok.h"

#include <cmath>

namespace {

// The half turn about x between model and kit orientations (the C library's cosine and sine).
Havok::Quaternion halfTurn() { return Havok::Quaternion(sinf(1.570796f), 0.0f, 0.0f, cosf(1.570796f)); }

} // namespace

void HavokRigidObject::updateHavokFromModelObject() {
    const Havok::Quaternion model(qOrientation.Axis.x, qOrientation.Axis.y, qOrientation.Axis.z,
                                  qOrientation.S);
    const Havok::Transform t(Havok::Vector3(position.x * 0.01f, position.y * 0.01f, position.z * 0.01f),
                             model * halfTurn());
    for (int i = 0, n = getRigidBodyCount(); i < n; ++i)
        if (Havok::RigidBody* b = getRigidBody(i)) b->setDisplayToWorldTransform(t);
}

void HavokRigidObject::updateModelObjectFromHavok() {
    for (int i = 0, n = getRigidBodyCount(); i < n; ++i) {
        Havok::RigidBody* b = getRigidBody(i);
        if (!b) continue;
        const Havok::Transform t = b->getDisplayToWorldTransform();
        // The same half turn serves both ways: applied twice it is a full turn, so a round trip
        // gives back the rotation, with the quaternion's components negated.
        const Havok::Quaternion q = t.getRotation() * halfTurn();
        position.x = t.getTranslation().x * 100.0f;
        position.y = t.getTranslation().y * 100.0f;
        position.z = t.getTranslation().z * 100.0f;
        qOrientation.S = q.real;
        qOrientation.Axis.x = q.imag.x;
        qOrientation.Axis.y = q.imag.y;
        qOrientation.Axis.z = q.imag.z;
    }
}
