// The owner of a track's lines: the way-point line, which measures a rider's progress around the track
// (its time, the way-point time, is the distance along it), and eight lines for the computer riders,
// bound to it so that a way-point time gives a time on each. It turns a rider's ground position into
// progress without letting it pass a checkpoint the rider has not reached, tells the lap line, and
// walks the track for the ramps pre-processing.
#pragma once
#include "Common/rqmath.h"
#include "Physics/TerrainType.h"
#include "base/x_types.h"
#include "world/ParametricSpline.h"

enum SplineType {
    WayPoint = 0,
    BegOne = 1,
    BegTwo = 2,
    MedOne = 3,
    MedTwo = 4,
    AdvOne = 5,
    AdvTwo = 6,
    ExtOne = 7,
    ExtTwo = 8,
    lastEntry = 9
};

class CSplineManager {
  public:
    static CSplineManager* getSplineManager();
    static void cleanUp();

    // The spline block of the world file: nine entries, one per SplineType, each
    //   s16 N, s16 reconnect, and when N >= 0: s16 lapKnot, s16 llap, N way points (x, y, z, speed
    //   floats), N tangent tweaks (x, y, z floats).
    // Stored x and z are in cells (world = cell * vertScale, z mirrored about 447, 671 or 895 for 4, 9 or
    // 16 tiles), y in hundredths of a world unit upward. The block is trusted: checkSplineBlock first.
    void loadSplines(void* memPtr, float vertScale, int numTiles);
    // Length in bytes of the spline block at memPtr, which may use the `bytes` that follow it; 0 (and an
    // "ERROR" line naming the check) when an entry runs past them, a count is out of range, a loop point
    // is no way point of its line, or a value is not a finite number.
    static u32 checkSplineBlock(const void* memPtr, u32 bytes);
    // AI timings from the object-type records (code 30, 31, 32: friction and elasticity), up to the
    // closing record of code 0.
    void loadAITimings(void* memPtr);

    // Point at splineTime and the displacement of one second at the line's target speed there.
    u8 getPoint(float splineTime, SplineType splineType, rqVector3d& pointOnSpline,
                rqVector3d& tangentVelocity);
    // The same on any line at the time matching a way-point time, moved on by plusInterval.
    u8 getControlledPoint(float controlTime, float plusInterval, SplineType splineType,
                          rqVector3d& pointOnSpline, rqVector3d& tangentVelocity);
    // A rider's new way-point time; it waits while the line at the old time already lies on the
    // checkpoint the rider is heading for (curCheckPoint) or a later one.
    float advanceControlTime(float oldControlTime, rqVector3d bikePos, u8 curCheckPoint);
    // Fraction of the way-point line covered (not clamped); -1.0 without a line.
    float wayTimeToPercent(float controlTime);
    u8 isPastLap(float controlTime);
    // The gate of the way-point matching: walks (cX, cZ) toward (x, z) in half cells and refuses once
    // the walk enters checkpoint checkPointNum or a later one.
    static u8 checkPointCheck(float& cX, float& cZ, float x, float z, int checkPointNum);

    // Walks (cX, cZ) toward (x, z) in half cells; returns the take-off or landing marker type of a region
    // the walk has just left (the corners of a take-off region written, 0 front-left, 1 front-right,
    // 2 back-left, 3 back-right), obsolete at the end of the stretch. lastType carries the walk's state
    // from call to call (obsolete at the start).
    CTerrainType::TypeList findJumpRamps(float& cX, float& cZ, float x, float z,
                                         CTerrainType::TypeList& lastType, float* cornerX, float* cornerZ);
    // The same walk for crash zones: crash_end or crash_begin when the walk has just left one.
    CTerrainType::TypeList findCrashRamps(float& cX, float& cZ, float x, float z,
                                          CTerrainType::TypeList& lastType);

    f32 gameScale;
    u32 lapWayPoint;
    u8 bStartLapped;
    CRQSpline arraySpline[lastEntry];
    f32 AITimings[6];

    static CSplineManager* splineManager;

  private:
    CSplineManager();
    ~CSplineManager() {}
};
