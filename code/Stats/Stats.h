// Per-racer statistics: race and lap clocks, the race order, the hole shot, jumps and their stunts, the
// stunt score and the stunt advantages it earns, the tag-mode clock. Times are seconds of game time.
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

class CStats {
  public:
    // A fresh record, entered in the race order under the next racer number.
    CStats();
    // Clears the statistics shared by all racers (the last record of a race leaves them empty).
    ~CStats();
    CStats(const CStats&) = default;
    CStats& operator=(const CStats&) = default;

    // Closes a lap at global time `time`.
    void setLapTime(float time);
    // The hole-shot test: the first racer over the hole-shot strip takes it.
    void calculateHoleShot();
    // Sorts the racers' records into race order (uses no particular record).
    void updateRacePosition();
    // This racer's place, 1 = first.
    int getRacePosition();
    // Jump bookkeeping: take-off, a landing on the wheels, a jump ended by a crash (global time, s).
    void jumpStart(rqVector3d& pos, float time);
    void jumpLandSuccessful(rqVector3d& pos, float time);
    void jumpLandFailed(float time);
    // Scores the landed jump; returns its total.
    int stuntsCompletedSucessfully(float airTime);
    // The stunt score of the current jump, added to stuntScore.
    int calculateStuntScore();
    // Turns stunt points into stunt advantages (a nitro charge each).
    void updateStuntAdvantage();
    // Progress to the next stunt advantage, 0..100, for the display.
    int getPercentOfNextStuntAdvantage();

    char _stuntsToHudStuntStrings[8][30]; // names of this jump's stunts for the display
    s32 _stuntsToHudStuntScores[8];       // base points plus hold bonus
    s32 _stuntsToHudStuntRepeatScores[8]; // repeat penalty
    s32 _stuntsToHudStuntMultiplier;      // the jump's number of stunts
    s32 _stuntsToHudNumStunts;            // kept by the riding control
    s32 _stuntsToHudTotalScoreThisJump;
    s32 _isStuntsToHudActive; // 1 once a human racer's jump has been scored
    s32 currentLapCount;      // laps completed, at most 49
    f32 lapTimes[50];         // s
    s32 bikeId;               // the bike's model object id
    s32 index;                // construction order among the racers
    s32 currentCheckpoint;    // 0, not kept
    f32 _currentLapTimeStamp; // global time the lap began, s
    f32 raceTime;             // s since the start signal
    f32 _currentLapTime;      // s
    f32 _elapseTime;          // previous lap time minus the lap just closed (the lap itself after lap 1)
    f32 fastestLapTime;       // s; 1e8 until a lap is closed
    s32 numStuntsThisJump;    // at most 8
    s32 stuntsPerformedThisJump[8]; // stunt numbers
    f32 stuntsHeldThisJump[8];      // s held
    s32 stuntPointValue[8];         // base points
    char stuntName[8][80];
    u8 stuntLanded[8];
    s32 stuntScore;           // points of the race
    s32 currentStuntScore;    // total of the last scored jump
    s8 stuntsPerformed[26];   // times each stunt was scored in the race
    s32 numStuntsPerformed;   // stunts scored in the race
    s32 biggestStuntCombo;    // most stunts in one scored jump
    f32 biggestAirTime;       // s
    s32 holeShot;             // -1 until this racer takes the hole shot, then 1
    u8 inTargetJumpArea;      // inside a jump area's phantom
    s32 inTargetJumpAreaTime; // updates left after leaving a jump area
    u8 inTargetLandArea;      // inside a landing area's phantom
    u8 targetJumpInProgress;  // the jump started from a jump target
    u8 targetJumpCompleted;   // a target jump landed in a landing target
    s32 pickupsFound;         // pickups taken
    s32 crashCount;           // not counted
    f32 timeOffLeader;        // s behind the leader at the last lap's end, 0 leading
    u8 raceCompleted;         // all laps completed
    f32 jumpStartTime;        // global time of the take-off
    u8 jumpInProgress;
    f32 longestJump; // world units
    rqVector3d jumpStartPos;
    f32 jumpDistance;        // world units
    f32 jumpAirTime;         // s
    f32 finishTime;          // race time at the finish; 1e8 until finished
    s32 stuntAdvantageLevel; // 0..20
    f32 totalTimeIt;         // tag mode: s spent being it
    f32 startTimeIt;         // tag mode: global time the racer became it, -1 not it

    static CStats* racePositions[8]; // race order after updateRacePosition
    static f32 leaderTimes[50];      // race time the first racer completed lap n
    static s32 leaderIndex[50];      // index of that racer
    static s32 leaderLapCount;       // laps completed by the leader
    static s32 numLaps;              // laps of the race
    static s32 numCheckpoints;       // 0
    static f32 startTime;            // global time of the start signal, s
    static s32 racerCount;           // records constructed
    static s32 holeShotAwarded;      // the hole shot has been taken
    static s32 pickupsCount;         // pickups on the course
};

// Stunt points that earn each stunt advantage (times the bike's stuntAdvantageScale).
extern const s32 stuntAdvantagePointsNecessary[20];
