// A rider's attributes (the stunt motion lists the rider view reads).
#pragma once
#include "base/x_types.h"

#include <vector>

class CRiderAttributes {
  public:
    std::vector<s16> riderStuntList; // rider motion by stunt number, -1 for none
    std::vector<s16> bikeStuntList;  // bike motion by stunt number, -1 for none
};
