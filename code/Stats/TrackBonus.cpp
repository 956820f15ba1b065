/*
 * Keeps the course's table of at most five awards and tests each bike's statistics against it.
 * Loading comes first: addTrackBonusRecord unpacks the world file's block and passes its entries
 * to addTrackBonusAward, which appends them to the static table shared by the bikes. During the
 * race, update compares the entries a bike still lacks with its CStats; a match sets a bit in that
 * racer's own mask and a flag on the bike.
 */
#include "Stats/TrackBonus.h"

#include "Models/HavokBike.h"
#include "Stats/Stats.h"
#include "base/x_printf.h"

#include <climits>
#include <cstring>

_TrackBonusAward CTrackBonus::trackBonusAwards[5] = {};
s32 CTrackBonus::numTrackBonuses = 0;

namespace {

// trunc(v) as a count or number; a value beyond the int range (or no number) becomes INT_MAX, which
// no statistic reaches.
s32 wholeOf(f32 v) {
    // The negated range test also sends NaN, which fails both comparisons, to INT_MAX. As an f32,
    // INT_MAX rounds up to 2147483648, so the strict < is what keeps the cast in range.
    if (!(v > static_cast<f32>(INT_MIN) && v < static_cast<f32>(INT_MAX))) return INT_MAX;
    return static_cast<s32>(v);
}

// At most 99 characters of a 100-character field (which need not be terminated), terminated.
void copyText(char (&to)[100], const char* from) {
    std::memset(to, 0, sizeof to);
    if (!from) return;
    size_t n = 0;
    while (n < sizeof to - 1 && from[n]) ++n;
    std::memcpy(to, from, n);
}

// Times must be strictly under the value, amounts need only reach it: with a value of 30, a lap of
// 30.0 s misses but 30 stunts suffice.
bool earned(const _TrackBonusAward& a, const CStats& s) {
    const f32 v = a.bonusValue;
    switch (a.bonusType) {
    case STAT_HOLE_SHOT: return s.holeShot == 1;
    case STAT_FASTEST_LAP: return s.fastestLapTime < v;
    // raceTime counts up from the start signal, so without raceCompleted this would be earned in
    // the opening seconds.
    case STAT_FASTEST_RACE: return s.raceCompleted && s.raceTime < v;
    case STAT_BIGGEST_AIR: return s.biggestAirTime >= v;
    case STUNT_SPECIFIC: {
        const s32 stunt = wholeOf(v);
        return stunt >= 0 && stunt < 26 && s.stuntsPerformed[stunt] > 0; // no such stunt: never earned
    }
    case STUNT_NUMBER: return s.numStuntsPerformed >= wholeOf(v);
    case STUNT_COMBO: return s.biggestStuntCombo >= wholeOf(v);
    case STUNT_SCORE: return s.stuntScore >= wholeOf(v);
    case PICKUP_ICON: return s.pickupsFound == CStats::pickupsCount;
    case JUMP_OVER: return s.targetJumpCompleted == 1;
    default: return false;
    }
}

} // namespace

int CTrackBonus::addTrackBonusAward(TRACK_BONUS_TYPE type, float value, char* flavorString,
                                    char* flavorRecString) {
    const s32 t = static_cast<s32>(type);
    if (t == TRACK_BONUS_NONE) return -1;
    if (t < TRACK_BONUS_NONE || t > JUMP_OVER) {
        x_printf("TrackBonus: award type %d is not a track bonus, not added\n", t);
        return -1;
    }
    if (numTrackBonuses < 0 || numTrackBonuses >= 5) {
        x_printf("TrackBonus: the table holds 5 awards, type %d not added\n", t);
        return -1;
    }
    _TrackBonusAward& a = trackBonusAwards[numTrackBonuses];
    a.bonusType = type;
    a.bonusValue = value;
    copyText(a.bonusFlavorText, flavorString);
    copyText(a.bonusFlavorRecText, flavorRecString);
    if (type == PICKUP_ICON) CStats::pickupsCount = wholeOf(value);
    return numTrackBonuses++;
}

int CTrackBonus::addTrackBonusRecord(const void* record, s32 size) {
    if (!record || size < kTrackBonusRecordSize) {
        x_printf("TrackBonus: the track-bonus record has %d bytes, not %d: no awards\n", record ? size : 0,
                 kTrackBonusRecordSize);
        return 0;
    }
    const char* p = static_cast<const char*>(record);
    int added = 0;
    for (int i = 0; i < 5; ++i) {
        s32 type;
        f32 value;
        char flavor[100], rec[100];
        // For i = 2 the four fields lie at bytes 8, 28, 240 and 740. memcpy puts no alignment
        // demand on the record.
        std::memcpy(&type, p + 4 * i, 4);
        std::memcpy(&value, p + 20 + 4 * i, 4);
        std::memcpy(flavor, p + 40 + 100 * i, 100);
        std::memcpy(rec, p + 540 + 100 * i, 100);
        if (type < TRACK_BONUS_NONE || type > JUMP_OVER) { // refused before it becomes an enum value
            x_printf("TrackBonus: award type %d is not a track bonus, not added\n", type);
            continue;
        }
        // A TRACK_BONUS_NONE entry passes the test above, is turned down here without a console
        // line and is not counted.
        if (addTrackBonusAward(static_cast<TRACK_BONUS_TYPE>(type), value, flavor, rec) >= 0) ++added;
    }
    return added;
}

TRACK_BONUS_TYPE CTrackBonus::getTrackBonusType(int id) {
    if (id < 0 || id >= numTrackBonuses || id >= 5) return TRACK_BONUS_NONE;
    return trackBonusAwards[id].bonusType;
}

void CTrackBonus::update(HavokBike* bike) {
    if (allAwardsRecieved || !bike) return;
    const s32 n = numTrackBonuses < 0 ? 0 : numTrackBonuses > 5 ? 5 : numTrackBonuses;
    s32 received = 0;
    for (s32 i = 0; i < n; ++i) {
        const _TrackBonusAward& a = trackBonusAwards[i];
        const s32 t = static_cast<s32>(a.bonusType);
        if (t < 0 || t > JUMP_OVER) continue;
        const u32 bit = 1u << t;
        if (awardRecieved & bit) {
            ++received;
            continue;
        }
        if (!earned(a, bike->bikeStats)) continue;
        awardRecieved |= bit;
        // When several awards are earned in one pass, the display index keeps the last of them.
        currentBonusAwarded = i;
        bike->flags |= 1u << (t == STAT_HOLE_SHOT ? BIKE_HOLESHOT : BIKE_TRACK_BONUS_RECIEVED);
    }
    // received counts bits found already set. With two awards of different types, earning the
    // second now leaves it at 1, and the flag follows on the next update. An empty table matches
    // at once, 0 == 0.
    if (received == numTrackBonuses) {
        allAwardsRecieved = 1;
        bike->flags |= 1u << BIKE_ALL_TRACK_BONUS_RECIEVED;
    }
}
