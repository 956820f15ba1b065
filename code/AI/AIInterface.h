// Every racer's computer-rider interface: the start grid place, the way time and lap count along the
// way-point line, and the chase target and difficulty the decision passes will read. The bike list
// lets a rider walk the other racers' bikes.
#pragma once
#include "Network/packet.h"
#include "base/x_types.h"

#include <cstddef>
#include <vector>

class HavokBike;

// The decision state of one computer rider; the modules come with the computer riders.
struct CAIDecisionMaker {
    s32 bikeID = -1;       // model id of the ridden bike; -1 none
    s32 chaseID = -1;      // model id of the bike to keep close to; 0 or less none
    s16 difficulty = 2;    // 1..3
    s16 useDifficulty = 2; // the next pass's difficulty, 1..3
    u8 bAltLine = 0;
};

class CAIInterface {
  public:
    CAIInterface() = default;
    CAIInterface(const CAIInterface&) = delete;
    CAIInterface& operator=(const CAIInterface&) = delete;

    void setActiveObject(int bikeId) { decisionMaker.bikeID = bikeId; }
    void setDifficulty(int d) {
        decisionMaker.difficulty = static_cast<s16>(d);
        decisionMaker.useDifficulty = static_cast<s16>(d);
    }
    void setChaseTarget(int bikeId) { decisionMaker.chaseID = bikeId; }
    // Puts the bike on the way-point line at wayTime, orthogDist world units to its side.
    void startPos(float wayTime, float orthogDist);
    // The bike's way time follows its position; a lap counts at the lap line (on Baja tracks only
    // with every checkpoint passed).
    void advanceWayPos(HavokBike& bikeReference);
    // One decision pass, numFrames race frames until the next; adds nothing yet.
    void processAI(std::vector<CPacket>& packets, int numFrames);

    CAIDecisionMaker decisionMaker;
    u8 bLapped = 0;  // a lap was counted and the way time has not yet wrapped
    u8 bLockOut = 0; // held at the lap line for a missed Baja checkpoint
};

// The racers' bikes in racer order, for the computer riders' view of the race.
class CAIBikeIter {
  public:
    static CAIBikeIter* getInstance();
    virtual ~CAIBikeIter();
    void addBike(HavokBike* bikeToAdd) { bikeVector.push_back(bikeToAdd); }
    HavokBike* getFirstBike();
    // Null after the last bike until the next getFirstBike; without a walk, as getFirstBike.
    HavokBike* getNextBike();

    std::vector<HavokBike*> bikeVector;
    std::size_t myIter = 0;
    u8 iterGood = 0;

    static CAIBikeIter* theBikeIter;

  private:
    CAIBikeIter() = default;
};
