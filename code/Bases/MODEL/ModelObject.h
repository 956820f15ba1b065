// Model objects: everything the model simulates. An object's id is its index in the model's list;
// views and controllers keep ids, never pointers.
#pragma once
#include "Bases/MODEL/BoundingBox.h"
#include "Common/rqmath.h"
#include "base/x_types.h"

class CPacket;
namespace Havok {
class CollisionEvent;
}

class CModelObject {
  public:
    CModelObject();
    explicit CModelObject(int descId);
    virtual ~CModelObject() {}
    virtual CBoundingBox* getBounds() { return nullptr; }
    virtual void update(float) {}
    virtual void cleanup() {} // called by CModel::removeObject for every slot the object held

    rqVector3d position;
    rqQuaternion qOrientation;
    s32 descriptionId; // object description registry id, -1 for none
    s32 maxUpdates;    // updated in this many of a frame's last sub-steps (100: always, 1: last only)
};

class CBoundingModelObject : public CModelObject {
  public:
    CBoundingModelObject() {}
    // Bounds from the description's highest-detail geometry.
    explicit CBoundingModelObject(int descId);
    CBoundingBox* getBounds() override { return &bBox; }
    // Bounds from the eight-corner box of description descId's first geometry; returns that engine
    // geometry, or null (bounds unchanged) for -1, a description without geometry or a first entry -1.
    void* setBoundingBox(int descId);

    CBoundingBox bBox;
};

// Every object that takes packets or collision events.
class CDynamicObject : public CBoundingModelObject {
  public:
    CDynamicObject();
    explicit CDynamicObject(int descId);
    virtual void doAction(const CPacket& pkt, float currentTime) = 0;
    // Called during the kit's step, once for each side of a collision; other is null when the other
    // body belongs to no object.
    virtual void collisionHandler(CModelObject* other, const Havok::CollisionEvent& e);
    virtual void phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e);

    rqVector3d linearVelocity;
    rqVector3d linearAcceleration;
    rqVector3d angularVelocity;
    rqVector3d angularAcceleration;
};
