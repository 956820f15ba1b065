// A pickup: a static object whose primitives are phantoms. It spins in place; a bike (or its thrown
// rider) touching a stunt-point pickup (objType 22) scores 500 and takes it out of the world; touching
// the tag icon (objType 23) makes that racer "it".
#pragma once
#include "Models/HavokStaticRigidObject.h"

#include <vector>

class CHavokPickupObject : public CHavokStaticRigidObject {
  public:
    explicit CHavokPickupObject(int descId);
    ~CHavokPickupObject() override {}
    // A turn of 6 degrees about the model's y axis; the body is not moved.
    void update(float) override;
    // Joins the removed list, then leaves the world as a static object does (the object stays alive).
    void cleanup() override;
    void phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e) override;
    // Into the toolkit only (wheel rays pass through), placed at the model pose.
    void updateModelWorld() override;
    // Deletes the taken pickups (the race's end).
    static void clearRemovedList();

    s32 objectOn = 1; // 0 while taken or switched off: its view object draws nothing

    // Taken pickups; grows as needed (a race may hold more than 20).
    static std::vector<CHavokPickupObject*> removedList;
    static s32 removedListSize;
};
