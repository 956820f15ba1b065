// Phantom trigger marking a target jump area.
#pragma once
#include "Models/HavokRigidObject.h"

class CHavokJumpObject : public HavokRigidObject {
  public:
    explicit CHavokJumpObject(int descId) : HavokRigidObject(descId) {}
};
