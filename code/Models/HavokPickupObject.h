// A pickup (the stunt-score bonus): a static object whose primitives are phantoms. A taken pickup is
// removed from the model inside its phantom handler and parked in the removed list until race end.
#pragma once
#include "Models/HavokRigidObject.h"

#include <vector>

class CHavokPickupObject : public HavokRigidObject {
  public:
    explicit CHavokPickupObject(int descId) : HavokRigidObject(descId) {}
    // Deletes the parked pickups.
    static void clearRemovedList();

    s32 objectOn = 1; // 0 while taken or switched off: its view object draws nothing

    static std::vector<CHavokPickupObject*> removedList;
};
