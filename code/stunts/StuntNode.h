// One node of the stunt-input tree (sub-file 244 of the master pack), used in place in the loaded pack.
// A node is the point reached by a sequence of stick directions; its four edges lead on by direction,
// each for the stunt types in its mask, and it names the stunt completed there for each type.
#pragma once
#include "base/x_types.h"

enum stuntDir {
    DIR_LEFT = 0,
    DIR_RIGHT = 1,
    DIR_UP = 2,
    DIR_DOWN = 3,
    DIR_NUM_DIRS = 4, // also the end mark of a direction list
    DIR_NEUTRAL = 5   // stick back in the centre
};

enum stuntType {
    STUNT_TYPE_A = 0,    // button A
    STUNT_TYPE_B = 1,    // button B
    STUNT_TYPE_BOTH = 2, // both buttons
    STUNT_NUM_STUNT_TYPES = 3,
    STUNT_TYPE_INVALID = 4 // no type chosen
};

enum stuntName {
    STUNT_BARHOP = 0,
    STUNT_CAN_CAN = 1,
    STUNT_SARAN_WRAP = 2,
    STUNT_WHIP = 3,
    STUNT_SUPERMAN = 4,
    STUNT_FENDER_GRAB = 5,
    STUNT_NOTHING = 6,
    STUNT_FLATSPIN = 7,
    STUNT_NAC_NAC = 8,
    STUNT_HEEL_CLICKER = 9,
    STUNT_LOWRIDER = 10,
    STUNT_CATWALK = 11,
    STUNT_CAT_NAC = 12,
    STUNT_SEAT_GRAB = 13,
    STUNT_LAZY_BOY = 14,
    STUNT_NO_HANDS = 15,
    STUNT_INDIAN_AIR = 16,
    STUNT_HEART_ATTACK = 17,
    STUNT_CLIFFHANGER = 18,
    STUNT_CRACKNAC = 19,
    STUNT_KISS_OF_DEATH = 20,
    STUNT_BACKFLIP = 21,
    STUNT_BARREL_ROLL = 22,
    STUNT_360 = 23,
    STUNT_SWITCHBLADE = 24,
    STUNT_1H_SUPERMAN = 25,
    STUNT_NUM_STUNTS = 26,
    STUNT_INVALID = 27 // no stunt
};

// One edge: the next node by index (-1 none) and the stunt types (bit t for type t) it exists for.
struct _dirPtr {
    s32 _link;
    u32 _mask;
};

// 64 bytes, laid out as in the file.
class CStuntNode {
  public:
    // Type t must be 0..2 and direction d 0..3; anything else stops with an assertion in a debug build
    // and gives false, STUNT_INVALID, 0 or null otherwise.
    bool isLeaf(stuntType type) const;
    stuntName getStunt(stuntType type) const;
    s32 isReversed(stuntType type) const;
    // The node linked by edge dir when it exists for type, else null.
    CStuntNode* getNextNode(stuntDir dir, stuntType type) const;
    // The node linked by edge dir whatever its mask; null when it leads nowhere.
    CStuntNode* exploreNextNode(stuntDir dir) const;

    static void setRootArray(CStuntNode** nodes) { _nodeArray = nodes; }

    u32 _pad;
    u32 _nodeID;           // not read
    _dirPtr _adjNodes[4];  // by stuntDir 0..3
    s32 _stunts[3];        // stuntName by stuntType 0..2
    s32 _stuntReversed[3]; // non-zero: performed reversed

    static CStuntNode** _nodeArray; // node pointers by index, through which links are followed
};
static_assert(sizeof(CStuntNode) == 64);
