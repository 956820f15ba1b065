// A computer rider's snapshot of one decision pass: its own bike, the other bikes of the race and the
// racing line ahead. Built and discarded within the pass; the modules only read it (getLandTime stores
// the time to land).
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

class CModel;
class HavokBike;
class CAIBikeIter;

enum {
    PREFLAG_ALT_LINE = 0x01,         // the previous pass asked for the way-point line
    PREFLAG_PRELOAD_REPORTED = 0x02, // the bike's preload was reported good
    PREFLAG_BREAKAWAY = 0x04,        // the bike's power slide is breaking away
    PREFLAG_SLOW_DOWN = 0x08,        // ahead of the fastest schedule
    PREFLAG_SPEED_UP = 0x10          // behind the slowest schedule
};

struct basicBikeInfo {
    rqVector3d bikePos; // model position
    rqVector3d bikeVel; // world units per second
    rqVector3d bikeFor; // unit forward direction
    int lapNum;
};

// The line ahead. The directions' lengths are the line's speed values (percent of top speed).
struct splineReturnInfo {
    rqVector3d forwardNearPos, forwardFarPos;
    rqVector3d AtVel, NearVel, FarVel;
};

class CAIPreCalc {
  public:
    CAIPreCalc();

    void setBike(int bikeID);
    // Time to land in sixtieths of a second; 0 when the bike's estimate is no number or beyond 10 s.
    u32 getLandTime();
    // The other bike's race progress minus this rider's, in laps; sets the schedule flags. 0 (with a
    // message) when relBikeID names no bike.
    float relBikePos(int relBikeID, int timingDifficulty, float speedVariable);
    void setBikeStability(float trackDif);
    bool firstBike(basicBikeInfo& iterInfo);
    bool nextBike(basicBikeInfo& iterInfo);
    static void fillBikeInfo(basicBikeInfo& bInfo, HavokBike* pBike);
    void fillOtherBike();
    void fillSplineData();
    void DefaultSplineData();

    // Airborne: higher above the ground than 5 + 100 x the back wheel's radius.
    bool inAir() const;
    // v normalised; the bike's own heading when v has no length or is no number.
    rqVector3d direction(const rqVector3d& v) const;
    static float lengthOf(rqVector3d v);
    // The bike with model id `id`, or null.
    static HavokBike* bikeWithId(int id);

    int myBikeID;
    CModel* pModel;
    HavokBike* pBike;
    float curWayTime;
    int terrTypeStorage;
    int curOtherBike;
    int otherBikeCount; // 0..7
    float aboveGround;
    basicBikeInfo bikeInfo;
    basicBikeInfo otherBikes[7];
    splineReturnInfo splineData;
    CAIBikeIter* bikeIter;
    int difficulty; // 1..3
    u32 preFlags;
    u32 ticksToLand; // sixtieths of a second
    int numFrames;
};
