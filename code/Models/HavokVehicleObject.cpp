/*
 * Copies the pose between the model and the chassis body of a raycast vehicle, in either
 * direction. Without a vehicle or a chassis both copies return early and leave the pose as it was,
 * so update may run before a derived class has built the vehicle.
 */
#include "Models/HavokVehicleObject.h"

#include "base/x_vector.h"
#include "platform/physics/havok.h"

#include <cmath>

namespace {
// The half turn about x: scalar cos(pi/2), vector sin(pi/2) x (1, 0, 0).
Havok::Quaternion halfTurnX() { return Havok::Quaternion(sinf(1.570796f), 0.0f, 0.0f, cosf(1.570796f)); }
} // namespace

HavokVehicleObject::HavokVehicleObject(int descId) : CDynamicObject(descId), vehicle(nullptr) {}

void HavokVehicleObject::updateHavokFromModelObject() {
    Havok::RigidBody* body = vehicle ? vehicle->getChassisRigidBody() : nullptr;
    if (!body) return;
    const Havok::Quaternion q(qOrientation.Axis.x, qOrientation.Axis.y, qOrientation.Axis.z, qOrientation.S);
    const Havok::Vector3 pos(position.x * 0.01f, position.y * 0.01f, position.z * 0.01f);
    body->setDisplayToWorldTransform(Havok::Transform(pos, q * halfTurnX()));
}

void HavokVehicleObject::updateModelObjectFromHavok() {
    Havok::RigidBody* body = vehicle ? vehicle->getChassisRigidBody() : nullptr;
    if (!body) return;
    const Havok::Transform t = body->getDisplayToWorldTransform();
    // A second half turn undoes the first: the rotation comes back equal, its quaternion negated.
    const Havok::Quaternion q = t.getRotation() * halfTurnX();
    Q_Set(&qOrientation, q.imag.x, q.imag.y, q.imag.z, q.real);
    const Havok::Vector3& p = t.getTranslation();
    position = rqVector3d(p.x * 100.0f, p.y * 100.0f, p.z * 100.0f);
}
