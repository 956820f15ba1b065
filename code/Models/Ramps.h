// The track's jump and crash ramps: found once at race set-up by walking the way-point line over the
// terrain-type map, each take-off paired with the landing of its kind that follows it, each crash-zone
// begin with the next end. World units, y down.
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

#include <vector>

struct RampPair {
    rqVector3d takeoff;         // jump: the take-off point; crash zone: its begin
    rqVector3d landing;         // jump: the landing point; crash zone: its end
    f32 wayTime;                // way time of the take-off's (begin's) stretch
    f32 wayTime2;               // crash zone: way time of the end's stretch
    f32 cornerX[4], cornerZ[4]; // jump: the take-off area's corners
    rqVector3d dir;             // crash zone: walk direction at the end (unit, y 0)
    s32 angle;                  // jump: degrees
};

// One area met by the walk (set-up only).
struct Ramp {
    rqVector3d pos;
    u32 rampType; // 0 take-off or begin, 1 landing or end
    f32 wayTime;
    f32 cornerX[4], cornerZ[4];
    s32 rampSubType; // jump kinds 0..11
    rqVector3d dir;
};

class CRamps {
  public:
    CRamps() {}
    ~CRamps();

    void preProcessJumpRamps();
    void preProcessCrashRamps();
    // The jump pair whose take-off lies horizontally nearest to pos, when pos lies strictly within its
    // take-off area grown by 1500; else null.
    RampPair* getJumpRampPair(rqVector3d pos);
    // The crash pair whose begin lies horizontally nearest to pos; null when there is none.
    RampPair* getCrashRampPair(rqVector3d pos);
    // The first crash pair with wayTime < waytime < wayTime2; else null.
    RampPair* getCrashRampPair(float waytime);

    // The pairs of a walk's areas in walk order: each take-off with the first later landing of its
    // kind (no wrap around), each crash begin with the first later end.
    static void pairJumpRamps(const std::vector<Ramp>& list, std::vector<RampPair>& pairs);
    static void pairCrashRamps(const std::vector<Ramp>& list, std::vector<RampPair>& pairs);

    std::vector<RampPair> jumpRampPairSets;
    std::vector<RampPair> crashRampPairSets;

    static CRamps* instance;

  private:
    // The walk along the way-point line; crash: the crash search, else the jump search.
    void walk(std::vector<Ramp>& list, bool crash);
    static RampPair* nearest(std::vector<RampPair>& pairs, const rqVector3d& pos);
};

// The shared ramps, made empty on first use.
inline CRamps* getRampsPtr() {
    if (!CRamps::instance) CRamps::instance = new CRamps;
    return CRamps::instance;
}
