// Every racer's computer-rider interface: the start grid place, the way time and lap count along the
// way-point line, and the chase target and difficulty the decision passes will read. The bike list
// lets a rider walk the other racers' bikes.
#pragma once
#include "AI/AIBikeControl.h"
#include "AI/AIDecisionMaker.h"
#include "Network/packet.h"
#include "base/x_types.h"

#include <cstddef>
#include <vector>

class HavokBike;

class CAIInterface {
  public:
    CAIInterface() = default;
    CAIInterface(const CAIInterface&) = delete;
    CAIInterface& operator=(const CAIInterface&) = delete;

    // Loads the five modules (line following, avoidance, stunts, blocking, preload) for the bike.
    void setActiveObject(int bikeId);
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
    // One decision pass, numFrames race frames until the next; its packets go onto the list.
    void processAI(std::vector<CPacket>& packets, int numFrames);

    CAIDecisionMaker decisionMaker;
    CAIBikeControl bikeControl;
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
