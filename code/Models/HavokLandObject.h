// Phantom trigger marking a target landing area: a bike inside has inTargetLandArea set.
#pragma once
#include "Models/HavokStaticRigidObject.h"

class CHavokLandObject : public CHavokStaticRigidObject {
  public:
    explicit CHavokLandObject(int descId);
    ~CHavokLandObject() override {}
    void phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e) override;
    // Into the toolkit only, placed at the model pose.
    void updateModelWorld() override;
};
