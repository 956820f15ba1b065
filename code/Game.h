// The base of the race object: what every game state of the entry has.
#pragma once
#include "base/x_types.h"

struct _font;

class CGame {
  public:
    CGame(); // prints "Init Game"
    ~CGame() {}

    u8 gameState = 0;   // not used
    u8 gameInit = 0;    // 1 once constructed
    _font* f = nullptr; // the race's debug font, set by the race
};
