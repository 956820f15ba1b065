// A racer's track bonuses: the course's awards (one table for all bikes, filled while the world loads)
// and which of them this racer has received, with the one just received for the display.
#pragma once
#include "base/x_types.h"

class HavokBike;

// The feat an award asks for; bit 1 << type marks it received.
enum TRACK_BONUS_TYPE {
    TRACK_BONUS_NONE = -1,
    STAT_HOLE_SHOT = 0,
    STAT_FASTEST_LAP = 1,  // a lap under value s
    STAT_FASTEST_RACE = 2, // the race completed under value s
    STAT_BIGGEST_AIR = 3,  // value s of air
    STUNT_SPECIFIC = 4,    // stunt number value scored
    STUNT_NUMBER = 5,      // value stunts scored
    STUNT_COMBO = 6,       // value stunts in one jump
    STUNT_SCORE = 7,       // value stunt points
    PICKUP_ICON = 8,       // every pickup of the course (value: their number)
    JUMP_OVER = 9          // a target jump landed
};

struct _TrackBonusAward {
    TRACK_BONUS_TYPE bonusType;
    f32 bonusValue;
    char bonusFlavorText[100];    // the feat's description
    char bonusFlavorRecText[100]; // shown when it is earned
};
static_assert(sizeof(_TrackBonusAward) == 208);

class CTrackBonus {
  public:
    CTrackBonus() : currentBonusAwarded(-1), awardRecieved(0), allAwardsRecieved(0) {}
    // The table empties with the bikes at the end of a race.
    ~CTrackBonus() { numTrackBonuses = 0; }
    CTrackBonus(const CTrackBonus&) = default;
    CTrackBonus& operator=(const CTrackBonus&) = default;

    // Appends an award; its index, or -1 with nothing added for TRACK_BONUS_NONE, a type outside
    // -1..9 or a full table (both with a console line). Texts are cut to 99 characters. PICKUP_ICON
    // also sets the course's pickup count.
    static int addTrackBonusAward(TRACK_BONUS_TYPE type, float value, char* flavorString,
                                  char* flavorRecString);
    // The world file's track-bonus record (five types, five values, five descriptions and five messages
    // of 100 characters: 1040 bytes), each entry added in order; the number added. A shorter record
    // adds nothing, with a console line.
    static int addTrackBonusRecord(const void* record, s32 size);

    // The per-update check of one (human) bike's awards.
    void update(HavokBike* bike);
    static int getNumTrackBonusAwards() { return numTrackBonuses; }
    // The type of entry id (0 .. numTrackBonuses - 1); TRACK_BONUS_NONE outside.
    static TRACK_BONUS_TYPE getTrackBonusType(int id);

    s32 currentBonusAwarded; // award index just received for the display, -1 none
    u32 awardRecieved;       // bit 1 << type per received award
    u32 allAwardsRecieved;   // 1 once every award of the table is received

    static _TrackBonusAward trackBonusAwards[5];
    static s32 numTrackBonuses;
};

// Size of the world file's track-bonus record.
const s32 kTrackBonusRecordSize = 1040;
