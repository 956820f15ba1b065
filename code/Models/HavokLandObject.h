// Phantom trigger marking a target landing area.
#pragma once
#include "Models/HavokRigidObject.h"

class CHavokLandObject : public HavokRigidObject {
  public:
    explicit CHavokLandObject(int descId) : HavokRigidObject(descId) {}
};
