// Phantom trigger marking a target jump area: a bike inside has inTargetJumpArea set; leaving starts
// its 20-frame inTargetJumpAreaTime.
#pragma once
#include "Models/HavokStaticRigidObject.h"

class CHavokJumpObject : public CHavokStaticRigidObject {
  public:
    explicit CHavokJumpObject(int descId);
    ~CHavokJumpObject() override {}
    void phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e) override;
    // Into the toolkit only, placed at the model pose.
    void updateModelWorld() override;
};
