/*
 * Loads the nine track lines from the spline block of a world file and answers questions about
 * progress along them. checkSplineBlock walks the block with bounds checks and loadSplines walks
 * the same layout without them, so the check comes first and the two must be changed together.
 * After loading, advanceControlTime moves a rider's time along the way-point line, with
 * checkPointCheck as the gate of the matching, and getControlledPoint carries such a time over to
 * another line. The ramp finders step over the terrain map instead and keep their state in the
 * caller's position and lastType.
 */
#include "world/SplineManager.h"

#include "Common/rqnew.h"
#include "base/x_math.h"
#include "base/x_printf.h"
#include "world/SubtileModel.h"

#include <cstring>

// Null before the first getSplineManager call and again after cleanUp, so the next call builds a
// fresh manager.
CSplineManager* CSplineManager::splineManager = nullptr;

namespace {

// memcpy reads the value at any alignment, which a pointer cast would not allow.
s16 readS16(const u8* p) {
    s16 v;
    std::memcpy(&v, p, 2);
    return v;
}

f32 readF32(const u8* p) {
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Stored values beyond this are damage: no track reaches that far, and the walks along the line step in
// half cells, so a line out there would take them practically forever.
const f32 kLargestStored = 1.0e6f;

// The start of a walk in half cells from (cX, cZ) toward (x, z): the step (half a cell along the axis of
// the larger difference, z when both are equal, the proportional amount along the other) and the number
// of steps. False when there is no world grid or the target lies within half a cell. The count is held
// to one no world needs (a 16-tile world is 1792 half cells across), so a stray far point cannot
// convert out of range.
bool beginWalk(f32 cX, f32 cZ, f32 x, f32 z, f32& stepX, f32& stepZ, u32& count) {
    // Converted to float before the division, so an odd gridSize keeps its half: 5 gives 2.5.
    const f32 gWidth = static_cast<f32>(CSubtileModel::gridSize) / 2.0f;
    if (!(gWidth > 0.0f)) return false;
    const f32 dx = x - cX, dz = z - cZ;
    // The negated comparison is also true for NaN coordinates, which therefore never reach the
    // conversion to a count. Past this test one difference is at least about 0.7 of gWidth, so the
    // divisions by larger are defined.
    if (!(dx * dx + dz * dz > gWidth * gWidth)) return false;
    const f32 larger = x_fabs(dx) > x_fabs(dz) ? x_fabs(dx) : x_fabs(dz);
    stepX = gWidth * dx / larger;
    stepZ = gWidth * dz / larger;
    const f32 n = larger / gWidth;
    // Truncation stops the walk at or short of the target. An offset of 0.8 gWidth on both axes
    // passes the distance test (about 1.13) but gives n = 0.8, so the count is 0 and the caller's
    // loop takes no step.
    count = n < 1048576.0f ? static_cast<u32>(n) : 1048576u;
    return true;
}

// Type 121 is not a ramp marker, so the measuring loops of findJumpRamps stop on it.
bool isRamp(u32 t) { return (t >= 111 && t <= 120) || t == 122 || t == 123; }
bool isLanding(u32 t) { return t >= 117 && t <= 120; }

bool gate(float& cX, float& cZ, float x, float z, int control) {
    return CSplineManager::checkPointCheck(cX, cZ, x, z, control) != 0;
}

} // namespace

CSplineManager::CSplineManager() : gameScale(0.0f), lapWayPoint(0), bStartLapped(0) {
    for (f32& t : AITimings) t = 0.0f;
}

CSplineManager* CSplineManager::getSplineManager() {
    if (!splineManager) {
        splineManager = new CSplineManager;
        setFileAndLine(splineManager, __FILE__, __LINE__);
    }
    return splineManager;
}

// Pointers handed out earlier are dead after this. Deleting null does nothing, so a second call is
// harmless.
void CSplineManager::cleanUp() {
    delete splineManager;
    splineManager = nullptr;
}

// Reads the entries without storing anything. The shortest block it accepts, nine negative counts,
// is 36 bytes long.
u32 CSplineManager::checkSplineBlock(const void* memPtr, u32 bytes) {
    const u8* p = static_cast<const u8*>(memPtr);
    u32 off = 0;
    for (int e = 0; e < lastEntry; ++e) {
        // off is compared with bytes before the subtraction, which is unsigned and would wrap to a
        // huge remainder.
        if (!p || off > bytes || bytes - off < 4) {
            x_printf("SplineManager: ERROR: spline entry %d starts past the end of its sub-file\n", e);
            return 0;
        }
        const s16 n = readS16(p + off), reconnect = readS16(p + off + 2);
        if (n < 0) {
            off += 4;
            continue;
        }
        // Eight bytes of counts and lap data, then 16 bytes per way point and 12 per tweak. The
        // largest n, 32767, gives 917484, far inside u32.
        const u32 len = 8 + 28u * static_cast<u32>(n);
        if (bytes - off < len) {
            x_printf(
                "SplineManager: ERROR: spline entry %d (%d way points, %u bytes) runs past the end of its "
                "sub-file\n",
                e, n, len);
            return 0;
        }
        // getControlledPoint later uses this value as a point index. An entry with n = 0 has no
        // point to name, so its value is let through.
        if (n > 0 && (reconnect < 0 || reconnect >= n)) {
            x_printf(
                "SplineManager: ERROR: loop point %d of spline entry %d is not one of its %d way points\n",
                reconnect, e, n);
            return 0;
        }
        // Tested for the way-point entry alone, because isPastLap indexes that line with it;
        // loadSplines does not use the field of the other entries.
        const s16 lapKnot = readS16(p + off + 4);
        if (e == WayPoint && n > 0 && (lapKnot < 0 || lapKnot >= n)) {
            x_printf("SplineManager: ERROR: lap way point %d is not one of the %d way points\n", lapKnot, n);
            return 0;
        }
        // Seven floats per point: the first 4 n are way-point values, the remaining 3 n tweak
        // values.
        for (u32 i = 0; i < 7u * static_cast<u32>(n); ++i) {
            const f32 v = readF32(p + off + 8 + 4 * i);
            // Written as a negated comparison so that NaN is refused as well.
            if (!(x_fabs(v) <= kLargestStored)) {
                x_printf("SplineManager: ERROR: spline entry %d holds a value out of range (value %u)\n", e,
                         i);
                return 0;
            }
        }
        off += len;
    }
    return off;
}

// Makes each entry's points into a spline before applying its tweaks, which name points of the
// finished line. The way-point entry has index 0 and so is ready when the other lines are bound to
// it.
void CSplineManager::loadSplines(void* memPtr, float vertScale, int numTiles) {
    // The mirror value is the last cell of a square world with 224 cells to a tile: 2 x 224 - 1 =
    // 447, 3 x 224 - 1 = 671, 4 x 224 - 1 = 895. Other tile counts take the value for 16.
    const f32 zFlip = numTiles == 4 ? 447.0f : numTiles == 9 ? 671.0f : 895.0f;
    gameScale = vertScale;
    const u8* p = static_cast<const u8*>(memPtr);
    for (int e = 0; e < lastEntry; ++e) {
        CRQSpline& line = arraySpline[e];
        if (line.m_curNumPoints) line.MakeNewArray(); // a manager that held another world's lines
        const s16 n = readS16(p), reconnect = readS16(p + 2);
        if (n < 0) {
            line.MakeCurrentPointsIntoSpline();
            line.m_LoopConnect = reconnect;
            p += 4;
            continue;
        }
        const s16 lapKnot = readS16(p + 4), llap = readS16(p + 6);
        line.SetMaxNumPoints(n);
        const u8* pts = p + 8;
        for (int i = 0; i < n; ++i, pts += 16) {
            const f32 x = readF32(pts), y = readF32(pts + 4), z = readF32(pts + 8), speed = readF32(pts + 12);
            // z is mirrored before it is scaled, and y takes a fixed -100 instead of gameScale.
            // With 4 tiles and a scale of 100, the stored point (10, 2.5, 47) becomes (1000, -250,
            // 40000).
            line.AddPoint(x * gameScale, -100.0f * y, gameScale * (zFlip - z), speed);
        }
        line.MakeCurrentPointsIntoSpline();
        line.m_LoopConnect = reconnect;
        // With fewer than two points the lap fields keep their former values and no line is bound.
        if (n >= 2) {
            if (e == WayPoint) {
                lapWayPoint = static_cast<u32>(static_cast<s32>(lapKnot));
                bStartLapped = llap != 0 ? 1 : 0;
            } else {
                line.Bind(&arraySpline[WayPoint]);
            }
        }
        // The point loop has moved pts past the last way point, so it now stands on the first
        // tweak.
        const u8* tw = pts;
        for (int k = 0; k < n; ++k, tw += 12) {
            rqVector3d v(readF32(tw), readF32(tw + 4), readF32(tw + 8));
            f32 len;
            rqMathVectorLength(&len, &v);
            // A tweak of length 0.5 or less counts as none. The others are passed on as stored,
            // neither scaled nor mirrored.
            if (len > 0.5f) line.TweakPoint(k, v.x, v.y, v.z);
        }
        p = tw;
    }
}

// Each type fills a pair, friction then elasticity: type 31 sets AITimings[2] and [3]. A repeated
// type overwrites the earlier one, and a null pointer changes nothing. The loop relies on the
// closing record to stop.
void CSplineManager::loadAITimings(void* memPtr) {
    // _Info records of 16 bytes: objType at 1, friction at 4, elasticity at 8.
    for (const u8* r = static_cast<const u8*>(memPtr); r && r[1] != 0; r += 16) {
        const u8 type = r[1];
        if (type < 30 || type > 32) continue;
        const int i = 2 * (type - 30);
        AITimings[i] = readF32(r + 4);
        AITimings[i + 1] = readF32(r + 8);
    }
}

u8 CSplineManager::getPoint(float splineTime, SplineType splineType, rqVector3d& pointOnSpline,
                            rqVector3d& tangentVelocity) {
    // lastEntry is itself a value of the enum but not a line, so it is refused with the rest.
    if (splineType < 0 || splineType >= lastEntry) return 0;
    rqVector3d& p = pointOnSpline;
    rqVector3d& d = tangentVelocity;
    return arraySpline[splineType].GetVControlledPointNDir(splineTime, 1.0f, p.x, p.y, p.z, d.x, d.y, d.z);
}

// The lines BegOne to AdvTwo convert controlTime through their binding, while the way-point line
// and the two Ext lines take it unchanged. plusInterval is added after the conversion, so it is
// measured in the line's own time. When the evaluation fails, the Ext lines return 0 and the
// others get a second try.
u8 CSplineManager::getControlledPoint(float controlTime, float plusInterval, SplineType splineType,
                                      rqVector3d& pointOnSpline, rqVector3d& tangentVelocity) {
    if (splineType < 0 || splineType >= lastEntry) return 0;
    CRQSpline& line = arraySpline[splineType];
    float t = controlTime + plusInterval;
    if (splineType >= BegOne && splineType <= AdvTwo)
        t = line.GetMyTimeFromControl(controlTime) + plusInterval;
    rqVector3d& p = pointOnSpline;
    rqVector3d& d = tangentVelocity;
    if (line.GetVControlledPointNDir(t, 1.0f, p.x, p.y, p.z, d.x, d.y, d.z)) return 1;
    if (splineType > AdvTwo) return 0;
    // The second try starts from the loop point, whose index must first be turned into a time; a
    // line without a valid spline uses 0.1.
    const float retry = line.m_bSplineValid ? line.GetPointTime(line.m_LoopConnect) : 0.1f;
    return line.GetVControlledPointNDir(retry, 1.0f, p.x, p.y, p.z, d.x, d.y, d.z);
}

float CSplineManager::advanceControlTime(float oldControlTime, rqVector3d bikePos, u8 curCheckPoint) {
    CRQSpline& line = arraySpline[WayPoint];
    float sx, sy, sz, dx, dy, dz;
    // Where the line cannot be evaluated there is no checkpoint to wait at; the matching decides.
    if (line.GetVControlledPointNDir(oldControlTime, 1.0f, sx, sy, sz, dx, dy, dz)) {
        const u8 c = getTerrainTypePtr()->getCheckPoint(sx, sz);
        // With curCheckPoint 3, a line point on checkpoint 3 or 4 holds the time, while one on 2
        // or on the value 255 goes on to the matching.
        if (c < 255 && c >= curCheckPoint) return oldControlTime;
    }
    return line.GetNewMatchTimeXZ(oldControlTime, 15.0f, bikePos.x, bikePos.z, gate, curCheckPoint);
}

// The result is a fraction despite the name: time 50 on a line of length 200 gives 0.25. Testing
// total first also keeps the division from dividing by zero.
float CSplineManager::wayTimeToPercent(float controlTime) {
    CRQSpline& line = arraySpline[WayPoint];
    const float total = line.GetPointTime(line.m_curNumPoints - 1);
    if (total <= 0.0f) return -1.0f;
    return controlTime / total;
}

u8 CSplineManager::isPastLap(float controlTime) {
    return controlTime >= arraySpline[WayPoint].GetPointTime(static_cast<int>(lapWayPoint)) ? 1 : 0;
}

// cX and cZ move with the walk, so after a refusal they lie inside the blocking checkpoint. The
// starting position is not tested, and a target within half a cell is accepted without reading the
// map.
u8 CSplineManager::checkPointCheck(float& cX, float& cZ, float x, float z, int checkPointNum) {
    f32 stepX, stepZ;
    u32 count;
    if (!beginWalk(cX, cZ, x, z, stepX, stepZ, count)) return 1;
    CTerrainType* map = getTerrainTypePtr();
    for (u32 i = 0; i < count; ++i) {
        cX += stepX;
        cZ += stepZ;
        const u8 c = map->getCheckPoint(cX, cZ);
        if (c < 255 && c >= checkPointNum) return 0;
    }
    return 1;
}

// Reports one region per call. The caller repeats the call with the same cX, cZ and lastType until
// obsolete comes back, and cornerX and cornerZ need room for four values each.
CTerrainType::TypeList CSplineManager::findJumpRamps(float& cX, float& cZ, float x, float z,
                                                     CTerrainType::TypeList& lastType, float* cornerX,
                                                     float* cornerZ) {
    f32 stepX, stepZ;
    u32 count;
    if (!beginWalk(cX, cZ, x, z, stepX, stepZ, count)) return CTerrainType::obsolete;
    CTerrainType* map = getTerrainTypePtr();
    const CTerrainType::Scale scale = map->scale();
    auto typeAt = [map, &scale](f32 px, f32 pz) { return static_cast<u32>(map->typeIn(scale, px, pz)); };

    rqVector3d forward(stepX, 0.0f, stepZ);
    rqMathVectorNormalize(&forward);
    // A quarter turn in the ground plane: forward (1, 0) in x and z gives (0, 10).
    const f32 rightX = -forward.z * 10.0f, rightZ = forward.x * 10.0f; // ten units to the right

    for (u32 i = 0; i < count; ++i) {
        cX += stepX;
        cZ += stepZ;
        u32 t = typeAt(cX, cZ);
        const u32 last = static_cast<u32>(lastType);
        if (t < CTerrainType::offtrack && isRamp(last)) {
            if (!isLanding(last)) {
                // Measure the take-off region: back along the walk to its start, then sideways from its
                // middle in steps of 10.
                f32 bX = cX - stepX, bZ = cZ - stepZ;
                while (isRamp(typeAt(bX, bZ))) bX -= stepX, bZ -= stepZ;
                // Both ends are the first samples outside the region, so their mean lies in the
                // middle of it.
                const f32 mX = 0.5f * (cX + bX), mZ = 0.5f * (cZ + bZ);
                f32 rX = mX + rightX, rZ = mZ + rightZ;
                while (isRamp(typeAt(rX, rZ))) rX += rightX, rZ += rightZ;
                f32 lX = mX - rightX, lZ = mZ - rightZ;
                while (isRamp(typeAt(lX, lZ))) lX -= rightX, lZ -= rightZ;
                // The side offsets found at the middle are applied to both ends, so the corners
                // form a rectangle along the walk, just outside the markers.
                const f32 dLX = lX - mX, dLZ = lZ - mZ, dRX = rX - mX, dRZ = rZ - mZ;
                cornerX[0] = cX + dLX, cornerZ[0] = cZ + dLZ;
                cornerX[1] = cX + dRX, cornerZ[1] = cZ + dRZ;
                cornerX[2] = bX + dLX, cornerZ[2] = bZ + dLZ;
                cornerX[3] = bX + dRX, cornerZ[3] = bZ + dRZ;
            }
            // Storing the plain type closes the region, so the next call cannot report it again.
            lastType = static_cast<CTerrainType::TypeList>(t);
            return static_cast<CTerrainType::TypeList>(last);
        }
        // What lies beside a plain walk point: the first non-plain type within 810 to the right, else to
        // the left.
        f32 pX = cX, pZ = cZ;
        // The search runs only while the type is plain; a walk point standing on a marker keeps
        // its own type.
        for (int n = 0; t < CTerrainType::offtrack && n < 81; ++n) {
            pX += rightX, pZ += rightZ;
            t = typeAt(pX, pZ);
        }
        if (t < CTerrainType::offtrack) {
            pX = cX, pZ = cZ;
            for (int n = 0; t < CTerrainType::offtrack && n < 81; ++n) {
                pX -= rightX, pZ -= rightZ;
                t = typeAt(pX, pZ);
            }
        }
        lastType = static_cast<CTerrainType::TypeList>(t);
    }
    return CTerrainType::obsolete;
}

// Looks at the walk's own points only, not beside them. A direct change from crash_begin to
// crash_end returns crash_begin and leaves crash_end in lastType, to be reported when the walk
// leaves that too.
CTerrainType::TypeList CSplineManager::findCrashRamps(float& cX, float& cZ, float x, float z,
                                                      CTerrainType::TypeList& lastType) {
    f32 stepX, stepZ;
    u32 count;
    if (!beginWalk(cX, cZ, x, z, stepX, stepZ, count)) return CTerrainType::obsolete;
    CTerrainType* map = getTerrainTypePtr();
    for (u32 i = 0; i < count; ++i) {
        cX += stepX;
        cZ += stepZ;
        const CTerrainType::TypeList t = map->getTypeAtPoint(cX, cZ);
        const CTerrainType::TypeList old = lastType;
        lastType = t;
        if (t != old && (old == CTerrainType::crash_end || old == CTerrainType::crash_begin)) return old;
    }
    return CTerrainType::obsolete;
}
