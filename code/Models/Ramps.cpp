/*
 * Finds jump and crash areas along the way-point line and answers which one lies near a position
 * or way time. Both preProcess calls work alike: walk collects the areas in track order, a pairing
 * function joins each start to a later end, and the result replaces the earlier pairs; the jump
 * pass then adds each pair's angle. The getters only read these sets, so they find nothing before
 * set-up. They return pointers into the vectors, which a new preProcess call makes invalid.
 */
#include "Models/Ramps.h"

#include "Models/GroundSample.h"
#include "Physics/TerrainType.h"
#include "world/SplineManager.h"
#include "world/SubtileModel.h"

#include <cmath>

CRamps* CRamps::instance = nullptr;

namespace {

// Jump kinds by terrain type: kind 0..7 take-offs, 8..11 landings; -1 for no jump type.
s32 jumpKind(u32 type) {
    switch (type) {
    case CTerrainType::aiPreLoad: return 0;
    case CTerrainType::preload2: return 1;
    case CTerrainType::preload3: return 2;
    case CTerrainType::preload4: return 3;
    case CTerrainType::jumpLand: return 4;
    case CTerrainType::jump_skill2: return 5;
    case CTerrainType::jump_skill3: return 6;
    case CTerrainType::jump_skill4: return 7;
    case CTerrainType::landingStrip: return 8;
    case CTerrainType::landing2: return 9;
    case CTerrainType::landing3: return 10;
    case CTerrainType::landing4: return 11;
    default: return -1;
    }
}

f32 groundHeight(f32 x, f32 z) {
    f32 h;
    getGroundSample(x, z, &h, nullptr);
    return h;
}

// Degrees between the direction from `from` to `to` and its horizontal part.
f32 slopeAngle(const rqVector3d& from, const rqVector3d& to) {
    rqVector3d a = to - from;
    rqVector3d b(a.x, 0, a.z);
    rqMathVectorNormalize(&a);
    rqMathVectorNormalize(&b);
    // The dot product of the unit vectors is a cosine, and pi/2 - asin(d) is its arc cosine: 100
    // up over 100 along gives d = 0.707 and 45 degrees. A climb and a fall of the same steepness
    // give the same angle. Rounding can push d just past 1, where asin gives no number, hence the
    // clamp.
    f32 d = a.x * b.x + a.y * b.y + a.z * b.z;
    d = d > 1.0f ? 1.0f : d < -1.0f ? -1.0f : d;
    return 57.29578f * (1.570796f - std::asin(d));
}

} // namespace

CRamps::~CRamps() {
    jumpRampPairSets.clear();
    crashRampPairSets.clear();
    // Cleared so that getRampsPtr builds a new object rather than returning this one.
    if (instance == this) instance = nullptr;
}

void CRamps::walk(std::vector<Ramp>& list, bool crash) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    CTerrainType::TypeList lastType = CTerrainType::obsolete;
    rqVector3d start(0, 0, 0);
    float cornerX[4] = {}, cornerZ[4] = {};
    for (float t = 1;; t += 2000) {
        rqVector3d point1, point2, d;
        if (!sm->getPoint(t, WayPoint, point1, d)) break;
        if (start.x == 0) start = point1;
        // Beyond the last way point the stretch runs back to the first one, so the closing piece
        // of the loop is searched too.
        if (!sm->getPoint(t + 2000, WayPoint, point2, d)) point2 = start;
        // Every call advances point1 or ends the stretch; the bound only guards a damaged map.
        for (int guard = 0; guard < 100000; ++guard) {
            const CTerrainType::TypeList r =
                crash ? sm->findCrashRamps(point1.x, point1.z, point2.x, point2.z, lastType)
                      : sm->findJumpRamps(point1.x, point1.z, point2.x, point2.z, lastType, cornerX, cornerZ);
            if (r == CTerrainType::obsolete) break;
            Ramp ramp{};
            ramp.wayTime = t;
            if (crash) {
                // Other types are passed over without leaving the stretch; the search goes on from
                // the advanced point1.
                if (r != CTerrainType::crash_begin && r != CTerrainType::crash_end) continue;
                rqVector3d dir(point2.x - point1.x, 0, point2.z - point1.z);
                rqMathVectorNormalize(&dir);
                ramp.pos = rqVector3d(point1.x, groundHeight(point1.x, point1.z), point1.z);
                ramp.rampType = r == CTerrainType::crash_begin ? 0 : 1;
                if (ramp.rampType == 1) ramp.dir = dir;
            } else {
                const s32 kind = jumpKind(r);
                if (kind < 0) continue;
                for (int i = 0; i < 4; ++i) ramp.cornerX[i] = cornerX[i], ramp.cornerZ[i] = cornerZ[i];
                if (kind < 8) {
                    const f32 mx = 0.25f * (cornerX[0] + cornerX[1] + cornerX[2] + cornerX[3]);
                    const f32 mz = 0.25f * (cornerZ[0] + cornerZ[1] + cornerZ[2] + cornerZ[3]);
                    // The height is taken at the middle of the area but kept with point1's x and
                    // z; y points down, so the point floats 200 above that ground.
                    ramp.pos = rqVector3d(point1.x, groundHeight(mx, mz) - 200.0f, point1.z);
                } else {
                    ramp.pos = rqVector3d(point1.x, groundHeight(point1.x, point1.z), point1.z);
                }
                ramp.rampType = kind < 8 ? 0 : 1;
                ramp.rampSubType = kind;
            }
            list.push_back(ramp);
        }
    }
}

void CRamps::preProcessJumpRamps() {
    jumpRampPairSets.clear();
    std::vector<Ramp> list;
    walk(list, false);
    pairJumpRamps(list, jumpRampPairSets);
    const f32 g = static_cast<f32>(CSubtileModel::gridSize) / 2.0f;
    for (RampPair& p : jumpRampPairSets) {
        const f32 dx = p.landing.x - p.takeoff.x, dz = p.landing.z - p.takeoff.z;
        // Steps are g long on the longer axis: dx 1000, dz 500 and g 50 give n = 20 and samples 50
        // apart in x, 25 in z, end points left out.
        const f32 M = std::fabs(dx) > std::fabs(dz) ? std::fabs(dx) : std::fabs(dz);
        const u32 n = g > 0 && M > 0 ? static_cast<u32>(M / g) : 0;
        rqVector3d peak(p.takeoff.x, 99999.0f, p.takeoff.z);
        f32 previous = 99999.0f;
        for (u32 i = 1; i < n; ++i) {
            const f32 x = p.takeoff.x + i * g * dx / M, z = p.takeoff.z + i * g * dz / M;
            const f32 h = groundHeight(x, z);
            // Smaller y is higher. The start value 99999 lets the first sample in; a later one
            // replaces it only when the ground has changed by over 25 since the previous sample
            // and lies over 25 above the peak, so gentle slopes do not move it.
            if (std::fabs(h - previous) > 25.0f && h < peak.y - 25.0f) peak = rqVector3d(x, h, z);
            previous = h;
        }
        // Take-off and landing closer than two half cells have no peak sample: no angle then.
        if (n < 2) {
            p.angle = 0;
            continue;
        }
        const f32 a1 = slopeAngle(p.takeoff, peak), a2 = slopeAngle(p.landing, peak);
        p.angle = static_cast<s32>(a1 > a2 ? a1 : a2);
    }
}

void CRamps::preProcessCrashRamps() {
    crashRampPairSets.clear();
    std::vector<Ramp> list;
    walk(list, true);
    pairCrashRamps(list, crashRampPairSets);
}

void CRamps::pairJumpRamps(const std::vector<Ramp>& list, std::vector<RampPair>& pairs) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].rampType != 0) continue;
        // Take-off kinds 0 and 4 share landing kind 8, 1 and 5 share 9, and so on to 3 and 7 with
        // 11.
        const s32 want = 8 + list[i].rampSubType % 4;
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (list[j].rampType != 1 || list[j].rampSubType != want) continue;
            RampPair p{};
            p.takeoff = list[i].pos;
            p.landing = list[j].pos;
            p.wayTime = list[i].wayTime;
            for (int k = 0; k < 4; ++k) p.cornerX[k] = list[i].cornerX[k], p.cornerZ[k] = list[i].cornerZ[k];
            pairs.push_back(p);
            // A landing is not used up, so two take-offs before it can both pair with it; a
            // take-off with none after it is dropped.
            break;
        }
    }
}

void CRamps::pairCrashRamps(const std::vector<Ramp>& list, std::vector<RampPair>& pairs) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].rampType != 0) continue;
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (list[j].rampType != 1) continue;
            RampPair p{};
            p.takeoff = list[i].pos;
            p.landing = list[j].pos;
            p.wayTime = list[i].wayTime;
            p.wayTime2 = list[j].wayTime;
            p.dir = list[j].dir;
            pairs.push_back(p);
            break;
        }
    }
}

RampPair* CRamps::nearest(std::vector<RampPair>& pairs, const rqVector3d& pos) {
    RampPair* best = nullptr;
    f32 bestD = 0;
    for (RampPair& p : pairs) {
        const f32 dx = p.takeoff.x - pos.x, dz = p.takeoff.z - pos.z, d = dx * dx + dz * dz;
        if (!best || d < bestD) best = &p, bestD = d;
    }
    return best;
}

RampPair* CRamps::getJumpRampPair(rqVector3d pos) {
    RampPair* p = nearest(jumpRampPairSets, pos);
    if (!p) return nullptr;
    f32 minX = p->cornerX[0], maxX = minX, minZ = p->cornerZ[0], maxZ = minZ;
    for (int i = 1; i < 4; ++i) {
        minX = p->cornerX[i] < minX ? p->cornerX[i] : minX;
        maxX = p->cornerX[i] > maxX ? p->cornerX[i] : maxX;
        minZ = p->cornerZ[i] < minZ ? p->cornerZ[i] : minZ;
        maxZ = p->cornerZ[i] > maxZ ? p->cornerZ[i] : maxZ;
    }
    // Only the nearest pair is tested, against the axis-aligned rectangle round its corners:
    // corner x from 1000 to 1400 admits x between -500 and 2900.
    if (minX - 1500 < pos.x && pos.x < maxX + 1500 && minZ - 1500 < pos.z && pos.z < maxZ + 1500) return p;
    return nullptr;
}

RampPair* CRamps::getCrashRampPair(rqVector3d pos) { return nearest(crashRampPairSets, pos); }

RampPair* CRamps::getCrashRampPair(float waytime) {
    // Times are those of stretches 2000 long: begin 4001 and end 8001 match 4002 but not 4001, and
    // a zone within one stretch has equal times and matches nothing.
    for (RampPair& p : crashRampPairSets)
        if (p.wayTime < waytime && waytime < p.wayTime2) return &p;
    return nullptr;
}
