// The order one decision module proposes for a computer rider and its bike control carries out: where
// to ride, how fast, how strictly, and which buttons beyond steering and throttle to use.
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"
#include "stunts/StuntNode.h"

// aiFlags bits. 0x004 is free.
enum {
    AIFLAG_NITRO = 0x001,        // fire nitro while some is left
    AIFLAG_ALT_LINE = 0x002,     // next snapshot follows the way-point line; steer without the lock
    AIFLAG_STUNT_BUTTON = 0x008, // hold stunt button A (a wheelie while accelerating)
    AIFLAG_STUNT_STEP = 0x010,   // play stuntInfo with the buttons of stuntI2
    AIFLAG_PRELOAD = 0x020,      // hold the preload button
    AIFLAG_POWERSLIDE = 0x040,   // hold the power-slide button
    AIFLAG_OFF_LINE = 0x080,     // far off the line: brake while sliding faster than 500 units/s
    AIFLAG_IN_AIR = 0x100        // airborne: steer in the air and pitch
};

class CAIControlPacket {
  public:
    rqVector3d moveVec{0, 0, 0}; // direction to ride in, world space; only its direction matters
    int speed = 0;               // target speed, percent of top speed; may exceed 100
    float tolerance = 0.2f;      // dead band of the side (and pitch) component of moveVec
    stuntDir stuntInfo = DIR_NUM_DIRS;
    stuntType stuntI2 = STUNT_TYPE_A;
    u32 aiFlags = 0;
};
