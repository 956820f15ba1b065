// One line of the credits roll: an 80-byte record of the credits sub-file, used in place. The roll moves
// the records through _posX and _posY; a record names its successor by index (_nextNode, -1 at the end).
#pragma once
#include "base/x_types.h"

enum fontTypes : s32 {
    FONT_HEADER = 0, // the highlight font
    FONT_TITLE = 1,
    FONT_NAME = 2,
    FONT_NUM_FONTS = 3,
    FONT_INVALID = 4,
};

class CCredit {
  public:
    static constexpr u32 kTextBytes = 50; // the text field; at most 49 characters are ever used

    // The record _nextNode names, or null at the end of the chain or for an index outside the list.
    CCredit* getNextNode();
    fontTypes getFontType() const { return _fontType; }
    // Copies the text into buffer (at least kTextBytes bytes): at most 49 characters and a terminator,
    // also when the record holds no terminator.
    void getString(char* buffer) const;

    // The list's record pointers and their count, which getNextNode checks indexes against.
    static void setRootArray(CCredit** nodes, u32 count);

    u32 _pad[2];
    char _theString[kTextBytes];
    u8 _pad2[2];
    fontTypes _fontType;
    s32 _posX; // centre of the line, pixels
    s32 _posY; // pixels from the top; 0 while off the screen
    s32 _nextNode;
    s32 _nodeID;

    static CCredit** _nodeArray;
    static u32 _numNodes;
};
static_assert(sizeof(CCredit) == 80);
