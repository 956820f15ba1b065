// A computer rider's decision pass: a snapshot of the situation, every loaded module's proposal, the
// order of the highest priority, and the rubber banding that bends its target speed so the race stays
// close around the chase target.
#pragma once
#include "base/x_types.h"

class CAIControlPacket;
class CAIDecisionModule;

class CAIDecisionMaker {
  public:
    CAIDecisionMaker();
    ~CAIDecisionMaker();
    CAIDecisionMaker(const CAIDecisionMaker&) = delete;
    CAIDecisionMaker& operator=(const CAIDecisionMaker&) = delete;

    // Frees the loaded modules; bikeID -1.
    void reset();
    // Appends while fewer than 8 are loaded; a ninth is deleted with a message.
    void loadModule(CAIDecisionModule* decisionModule);
    // One pass for the bike bikeID; numFrames race frames until the next pass. A bikeID that names no
    // bike leaves the packet as it came (one message).
    void createOrders(CAIControlPacket& packet, int numFrames);
    // The banding of a pass: rel (the chase target's progress minus this rider's, laps) scaled by the
    // base difficulty and bounded, the schedule flags, the speed bias; moves useDifficulty and the speed.
    void bandSpeed(CAIControlPacket& packet, float rel, u32 preFlags);

    CAIDecisionModule* decisionModules[8];
    int numModules;
    int bikeID;            // model id of the ridden bike; -1 none
    int chaseID;           // model id of the chase target's bike; 0 or less none
    s16 difficulty;        // 1..3
    s16 useDifficulty;     // the next pass's difficulty, 1..3
    float aiSpeedVariable; // personal speed bias, -0.08 .. 0.08
    u8 bAltLine;           // the last pass asked for the way-point line
};
