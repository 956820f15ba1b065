// One node of the cheat-code tree (sub-file 245 of the master pack), used in place in the loaded pack:
// the point reached by a sequence of buttons, its edges by button, and the cheat of a code ending here.
#pragma once
#include "GameOptions.h"
#include "base/x_types.h"

// The alphabet of the codes. Cross is not part of it.
enum CheatButton {
    BTN_CHEAT_UP = 0,
    BTN_CHEAT_DOWN = 1,
    BTN_CHEAT_LEFT = 2,
    BTN_CHEAT_RIGHT = 3,
    BTN_CHEAT_TRIANGLE = 4,
    BTN_CHEAT_SQUARE = 5,
    BTN_CHEAT_CIRCLE = 6,
    BTN_CHEAT_L1 = 7,
    BTN_CHEAT_L2 = 8,
    BTN_CHEAT_R1 = 9,
    BTN_CHEAT_R2 = 10,
    NUM_CHEAT_BTN = 11
};

// 64 bytes, laid out as in the file.
class CCheatNode {
  public:
    // The node the button leads to, null when it breaks the sequence. A button outside 0..10 stops with
    // an assertion in a debug build and gives null otherwise.
    CCheatNode* getNextNode(CheatButton dir) const;
    static void setRootArray(CCheatNode** nodes) { _nodeArray = nodes; }

    u32 _pad[3];
    u32 _nodeID;                  // not read
    s32 _adjNodes[NUM_CHEAT_BTN]; // node index by button, -1 none
    s32 _cheatName;               // CheatName ending here, CHEAT_INVALID none

    static CCheatNode** _nodeArray;
};
static_assert(sizeof(CCheatNode) == 64);
