// The player's in-race display (the call the cameras make).
#pragma once
#include "Common/rqmath.h"

class CHud {
  public:
    // The camera's eye and basis at each camera set-up; places the tag-mode arrow in front of it.
    void doArrowUpdate(rqVector3d pos, rqVector3d forward, rqVector3d up, rqVector3d right);
};
