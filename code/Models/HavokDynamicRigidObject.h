// A movable world object with its own body.
#pragma once
#include "Models/HavokRigidObject.h"

class CHavokDynamicRigidObject : public HavokRigidObject {
  public:
    explicit CHavokDynamicRigidObject(int descId) : HavokRigidObject(descId) {}

    s32 activeTime = 0; // its view object sets 60 every frame it draws the object at full detail
};
