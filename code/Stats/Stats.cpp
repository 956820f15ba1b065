/*
 * Keeps a racer's laps, jumps and stunt score, and in static tables the race order and lap leaders
 * that all racers share. A new record takes the next free slot, and destroying one resets the
 * shared tables. A jump opens with jumpStart; a long enough landing scores its stunts and may earn
 * nitros, while a failed one drops them. The bike is looked up by bikeId in the model whenever it
 * is needed, so most steps work with defaults when there is none. Places come from the last
 * updateRacePosition.
 */
#include "Stats/Stats.h"

#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"

#include <algorithm>
#include <cstring>

// Total stunt score needed to leave each level, before the bike's scale. The values must rise,
// because levels are passed in order and the progress display subtracts neighbours; the length is
// repeated as 20 in the checks below.
const s32 stuntAdvantagePointsNecessary[20] = {1500,  3000,  4500,   6000,   7500,   9000,  10500,
                                               12000, 13500, 15000,  20000,  25000,  37500, 50000,
                                               62500, 75000, 100000, 125000, 150000, 250000};

CStats* CStats::racePositions[8] = {};
// Indexed by lap from 0: when the first racer finished that lap, counted from the start time.
// leaderLapCount tells how many entries are filled.
f32 CStats::leaderTimes[50] = {};
s32 CStats::leaderIndex[50] = {};
s32 CStats::leaderLapCount = 0;
s32 CStats::numLaps = 0;
s32 CStats::numCheckpoints = 0;
f32 CStats::startTime = 0;
s32 CStats::racerCount = 0;
s32 CStats::holeShotAwarded = 0;
s32 CStats::pickupsCount = 0;

namespace {

const s32 kStunts = 26; // STUNT_BARHOP .. STUNT_1H_SUPERMAN

// The bike whose model object id is `id`; null when there is none.
HavokBike* bikeOf(s32 id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    // The cast gives null for an object that is not a bike, so callers need just one null test.
    return dynamic_cast<HavokBike*>(model->objects[id]);
}

f32 advantageScale(s32 bikeId) {
    const HavokBike* bike = bikeOf(bikeId);
    return bike ? bike->attributes.stuntAdvantageScale : 1.0f;
}

// Race order: finished racers first in finishing order, then more laps, the further checkpoint and the
// further way time. Records without a bike count as at the start; empty slots go last.
bool aheadOf(const CStats* a, const CStats* b) {
    // A record goes before an empty slot, and two empty slots compare as equal; std::sort needs
    // such a consistent order.
    if (!a || !b) return a && !b;
    // Racers still on the track all hold 1e8 here, so they tie and fall through to laps, while a
    // finisher at 95 goes ahead of them.
    if (a->finishTime != b->finishTime) return a->finishTime < b->finishTime;
    if (a->currentLapCount != b->currentLapCount) return a->currentLapCount > b->currentLapCount;
    const HavokBike* ba = bikeOf(a->bikeId);
    const HavokBike* bb = bikeOf(b->bikeId);
    const u32 ca = ba ? ba->currentCheckPoint : 0, cb = bb ? bb->currentCheckPoint : 0;
    if (ca != cb) return ca > cb;
    const f32 wa = ba ? ba->curWayTime : 0, wb = bb ? bb->curWayTime : 0;
    return wa > wb;
}

// racerCount keeps rising past 8, but the order table has 8 slots, so loops over it use this
// clamped count.
s32 activeRacers() { return std::min(std::max(CStats::racerCount, 0), 8); }

} // namespace

CStats::CStats() {
    // Every field is plain data: all zero, then the few that start elsewhere.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // A huge start value lets the first real lap win the std::min in setLapTime.
    fastestLapTime = 1e8f;
    finishTime = 1e8f;
    holeShot = -1;
    inTargetJumpAreaTime = 20;
    startTimeIt = -1;
    jumpStartPos = rqVector3d(0, 0, 0);
    jumpStartPos.pad = 0;
    index = racerCount++;
    if (index >= 0 && index < 8) racePositions[index] = this;
}

// The shared state is cleared for all racers, not just this one, so the records of a race should
// go together.
CStats::~CStats() {
    for (CStats*& p : racePositions) p = nullptr;
    for (int i = 0; i < 50; ++i) leaderTimes[i] = 0, leaderIndex[i] = 0;
    numLaps = numCheckpoints = racerCount = leaderLapCount = holeShotAwarded = 0;
    startTime = 0;
}

// The lap's length is taken from _currentLapTime, which must be up to date; time is the race clock
// and serves only the comparison with the leader.
void CStats::setLapTime(float time) {
    const s32 n = currentLapCount;
    const f32 previous = n > 0 ? lapTimes[n - 1] : startTime;
    // The cap keeps the lap index within the 50-entry leader tables.
    currentLapCount = std::min(n + 1, 49);
    lapTimes[n] = _currentLapTime;
    fastestLapTime = std::min(fastestLapTime, _currentLapTime);
    // Positive when this lap was quicker than the last: 60 after 62 gives 2. The first lap has
    // nothing to compare with and stores its own length.
    _elapseTime = n > 0 ? previous - _currentLapTime : _currentLapTime;
    const s32 duration = CRqGame::gameOptions ? CRqGame::gameOptions->duration : numLaps;
    if (n < duration) {
        // The first racer to complete a lap sets the leader's time. With two laps led, the first
        // to finish a third has n = 2, fills entry 2 and raises the count to 3; the next racer
        // with n = 2 gets a gap instead.
        if (n >= leaderLapCount) {
            leaderTimes[leaderLapCount] = time - startTime;
            leaderIndex[leaderLapCount] = index;
            leaderLapCount = n + 1;
            timeOffLeader = 0;
        } else {
            timeOffLeader = time - leaderTimes[n];
        }
    }
    if (currentLapCount == numLaps) raceCompleted = 1;
}

void CStats::calculateHoleShot() {
    // One award per race: whichever record first finds its bike on hole-shot ground takes it, and
    // the shared flag then stops the others.
    if (holeShot != -1 || holeShotAwarded) return;
    const HavokBike* bike = bikeOf(bikeId);
    if (!bike) return;
    if (getTerrainTypePtr()->getTypeAtPoint(bike->position.x, bike->position.z) != CTerrainType::holeShot)
        return;
    holeShot = 1;
    holeShotAwarded = 1;
}

void CStats::updateRacePosition() { std::sort(racePositions, racePositions + activeRacers(), aheadOf); }

// The place as of the last sort, from 1; a record that is not in the table also reports 1.
int CStats::getRacePosition() {
    for (s32 i = 0; i < activeRacers(); ++i)
        if (racePositions[i] == this) return i + 1;
    return 1;
}

void CStats::jumpStart(rqVector3d& pos, float time) {
    jumpStartTime = time;
    jumpInProgress = 1;
    targetJumpInProgress = (inTargetJumpArea || inTargetJumpAreaTime != 0) ? 1 : 0;
    jumpStartPos = pos;
    numStuntsThisJump = 0;
}

void CStats::jumpLandSuccessful(rqVector3d& pos, float time) {
    if (!jumpInProgress) return;
    const f32 air = time - jumpStartTime;
    if (air < 0.5f) return; // a hop: the jump stays open until the next take-off or a crash
    currentStuntScore = stuntsCompletedSucessfully(air);
    jumpAirTime = air;
    biggestAirTime = std::max(biggestAirTime, air);
    // Tested before the flag is cleared below: a target jump needs both a marked take-off and a
    // landing in the target area.
    if (inTargetLandArea && targetJumpInProgress) targetJumpCompleted = 1;
    targetJumpInProgress = 0;
    jumpStartTime = 0;
    jumpInProgress = 0;
    rqMathVectorDistance(&jumpDistance, &jumpStartPos, &pos);
    longestJump = std::max(longestJump, jumpDistance);
}

// The stunts of the jump are dropped unscored; records such as the longest jump stay.
void CStats::jumpLandFailed(float) {
    jumpStartTime = 0;
    jumpInProgress = 0;
    jumpDistance = 0;
    jumpAirTime = 0;
    numStuntsThisJump = 0;
}

int CStats::stuntsCompletedSucessfully(float) {
    const s32 total = calculateStuntScore();
    biggestStuntCombo = std::max(biggestStuntCombo, numStuntsThisJump);
    // Must follow the scoring, which raises the stuntScore that the thresholds are compared with.
    updateStuntAdvantage();
    return total;
}

// Sums the stunts, less repeats and plus hold bonus, then multiplies by their number, at most 8. A
// 500-point stunt done once before and held for 2 gives 500 - 50 + 40 = 490; with a new 300-point
// one the total is (490 + 300) * 2 = 1580.
int CStats::calculateStuntScore() {
    const s32 n = std::min(numStuntsThisJump, 8);
    if (n <= 0) return 0;
    const HavokBike* bike = bikeOf(bikeId);
    f32 sum = 0;
    for (s32 i = 0; i < n; ++i) {
        const s32 v = stuntPointValue[i];
        const s32 stunt = stuntsPerformedThisJump[i];
        const bool known = stunt >= 0 && stunt < kStunts; // a number outside the tables is not counted
        std::memset(_stuntsToHudStuntStrings[i], 0, sizeof _stuntsToHudStuntStrings[i]);
        std::strncpy(_stuntsToHudStuntStrings[i], stuntName[i], sizeof _stuntsToHudStuntStrings[i] - 1);
        // Read before the count goes up below, so a first performance costs nothing, and a repeat
        // within the same jump already costs 50.
        const s32 penalty = known ? 50 * stuntsPerformed[stunt] : 0;
        _stuntsToHudStuntRepeatScores[i] = penalty;
        const f32 hold = 20.0f * stuntsHeldThisJump[i];
        sum += static_cast<f32>(std::max(v - penalty, 100)) + hold;
        // The display gets the value before the penalty, which is passed separately above.
        _stuntsToHudStuntScores[i] = static_cast<s32>(static_cast<f32>(v) + hold);
        if (known) stuntsPerformed[stunt] += 1;
        numStuntsPerformed += 1;
        if (bike && !bike->isCPU) _isStuntsToHudActive = 1;
    }
    const s32 total = static_cast<s32>(sum * static_cast<f32>(n));
    _stuntsToHudStuntMultiplier = n;
    _stuntsToHudTotalScoreThisJump = total;
    stuntScore += total;
    return total;
}

void CStats::updateStuntAdvantage() {
    HavokBike* bike = bikeOf(bikeId);
    const f32 scale = bike ? bike->attributes.stuntAdvantageScale : 1.0f;
    // A loop, since one landing can pass several thresholds: at scale 1, going from 1000 to 4600
    // points passes 1500, 3000 and 4500.
    while (stuntAdvantageLevel >= 0 && stuntAdvantageLevel < 20 &&
           static_cast<f32>(stuntScore) >=
               static_cast<f32>(stuntAdvantagePointsNecessary[stuntAdvantageLevel]) * scale) {
        if (bike) {
            bike->flags |= 1u << BIKE_NITRO_EARNED;
            // With five nitros in hand the level still advances, but no further nitro is added.
            if (bike->nitrosAvailable < 5) bike->nitrosAvailable += 1;
        }
        stuntAdvantageLevel += 1;
    }
}

int CStats::getPercentOfNextStuntAdvantage() {
    if (stuntAdvantageLevel < 0 || stuntAdvantageLevel >= 20 || stuntScore == 0) return 0;
    const f32 s = advantageScale(bikeId);
    const s32 previous =
        stuntAdvantageLevel == 0
            ? 0
            : static_cast<s32>(static_cast<f32>(stuntAdvantagePointsNecessary[stuntAdvantageLevel - 1]) * s);
    const s32 next =
        static_cast<s32>(static_cast<f32>(stuntAdvantagePointsNecessary[stuntAdvantageLevel]) * s);
    if (next == previous) return 0; // equal thresholds (a scale of 0): no progress to show
    // Progress between two thresholds: 2000 points at level 1 and scale 1 give (2000 - 1500) * 100
    // / 1500 = 33.
    return (stuntScore - previous) * 100 / (next - previous);
}
