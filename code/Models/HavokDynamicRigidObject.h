// A movable world object (something a bike can knock over) that freezes once it has come to rest.
#pragma once
#include "Models/HavokRigidObject.h"

class CHavokCollide;

class CHavokDynamicRigidObject : public HavokRigidObject {
  public:
    // Needs a type record (its mass, elasticity, friction); group word 8 (dynamic objects).
    explicit CHavokDynamicRigidObject(int descId);
    ~CHavokDynamicRigidObject() override;
    // Counts activeTime down (back to 60 while faster than 1 kit unit/s); pins the body at 0; pose to model.
    void update(float) override;
    void doAction(const CPacket&, float) override {}
    void collisionHandler(CModelObject*, const Havok::CollisionEvent&) override {}
    void phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) override {}
    // Into the toolkit (not the intersection solver: wheel rays pass through), placed at the model pose.
    void updateModelWorld() override;

    CHavokCollide* collide = nullptr;
    s32 activeTime = 60; // updates left before the object freezes
};
