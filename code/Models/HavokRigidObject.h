// Base of the rigid physics objects: world objects, pickups, target areas and the rider's body. Model and
// kit poses differ by the scale 100 (model = 100 x kit) and a half turn about x (kit orientation = model
// orientation x R, model = kit x R, R the half turn).
#pragma once
#include "Bases/MODEL/ModelObject.h"

namespace Havok {
class RigidBody;
}

class HavokRigidObject : public CDynamicObject {
  public:
    HavokRigidObject() : rigidBody(nullptr) {}
    explicit HavokRigidObject(int descId) : CDynamicObject(descId), rigidBody(nullptr) {}
    ~HavokRigidObject() override {} // the model-object part only: the derived classes own their bodies
    void update(float) override { updateModelObjectFromHavok(); }
    void doAction(const CPacket&, float) override {}
    void phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) override {}
    // The model pose to every body.
    virtual void updateHavokFromModelObject();
    // Each body's pose to the model; the last body wins.
    virtual void updateModelObjectFromHavok();
    virtual void setRigidBody(Havok::RigidBody* body) { rigidBody = body; }
    // The body whatever the index (one body).
    virtual Havok::RigidBody* getRigidBody(int) { return rigidBody; }
    virtual int getRigidBodyCount() { return 1; }
    // Puts the bodies into the kit world at the object's position and orientation.
    virtual void updateModelWorld() {}

    Havok::RigidBody* rigidBody;
};
