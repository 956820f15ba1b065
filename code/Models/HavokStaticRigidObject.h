// A fixed world object: one fixed body with its description's collision hulls.
#pragma once
#include "Models/HavokRigidObject.h"

class CHavokStaticRigidObject : public HavokRigidObject {
  public:
    explicit CHavokStaticRigidObject(int descId) : HavokRigidObject(descId) {}
    // collideMask: the primitives' group word (a bike's staticCollisionGroup: that bike only).
    CHavokStaticRigidObject(int descId, unsigned int mask) : HavokRigidObject(descId), collideMask(mask) {}

    u32 collideMask = 0;
};
