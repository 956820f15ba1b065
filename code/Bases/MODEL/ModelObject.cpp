#include "Bases/MODEL/ModelObject.h"

#include "base/x_vector.h"

CModelObject::CModelObject() : position(0, 0, 0), descriptionId(-1), maxUpdates(100) {
    Q_SetupFromAngles(&qOrientation, 0, 0, 0);
}

CModelObject::CModelObject(int descId) : CModelObject() { descriptionId = descId; }

CBoundingModelObject::CBoundingModelObject(int descId) : CModelObject(descId) { setBoundingBox(descId); }

void* CBoundingModelObject::setBoundingBox(int descId) {
    if (descId == -1) return nullptr;
    return nullptr;
}

CDynamicObject::CDynamicObject()
    : linearVelocity(0, 0, 0), linearAcceleration(0, 0, 0), angularVelocity(0, 0, 0),
      angularAcceleration(0, 0, 0) {}

CDynamicObject::CDynamicObject(int descId)
    : CBoundingModelObject(descId), linearVelocity(0, 0, 0), linearAcceleration(0, 0, 0),
      angularVelocity(0, 0, 0), angularAcceleration(0, 0, 0) {}

void CDynamicObject::collisionHandler(CModelObject*, const Havok::CollisionEvent&) {}
void CDynamicObject::phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) {}
