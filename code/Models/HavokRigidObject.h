// Base of the rigid physics objects: world objects, pickups, target areas and the rider's body.
#pragma once
#include "Bases/MODEL/ModelObject.h"

namespace Havok {
class RigidBody;
}

class HavokRigidObject : public CDynamicObject {
  public:
    HavokRigidObject() {}
    explicit HavokRigidObject(int descId) : CDynamicObject(descId) {}
    void doAction(const CPacket&, float) override {}
    // Puts the body into the kit world at the object's position and orientation.
    virtual void updateModelWorld() {}
    // Rigid body number index (0 = the first); null while the object has none.
    virtual Havok::RigidBody* getRigidBody(int) { return nullptr; }
};
