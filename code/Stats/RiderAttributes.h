// A rider's ratings (levels 3..5 from the race's rider table, 0 until filled) and the stunt lists the
// rider view picks its motions from.
#pragma once
#include "base/x_types.h"

#include <vector>

class CRiderAttributes {
  public:
    CRiderAttributes() : jumping(0), cornering(0), stability(0), stunt(0) {}

    s32 jumping;
    s32 cornering;
    s32 stability;
    s32 stunt;
    // Parallel lists by stunt number; 0xFFFF (-1): the bike has no motion / the stunt is not available.
    std::vector<s16> bikeStuntList;
    std::vector<s16> riderStuntList;
};
