// A racer's track bonuses: the awards of the course and the one just received, for the display.
#pragma once
#include "base/x_types.h"

class HavokBike;

class CTrackBonus {
  public:
    CTrackBonus() : currentBonusAwarded(-1), awardRecieved(0), allAwardsRecieved(0) {}

    // The per-step check of one bike's awards.
    void update(HavokBike*) {}

    s32 currentBonusAwarded; // award index just received for the display, -1 none
    u32 awardRecieved;       // bit per award
    u8 allAwardsRecieved;
};
