// The computer riders' lines on the sample disc's race tracks: the beginner, medium and advanced lines stay
// on the track, pass the checkpoints (Baja: the gates) in order, cross every preload and landing take-off
// the way-point line crosses, the nitro cells lie where the track runs straight, the line speeds fall from
// the advanced line to the beginner line, and the six timings follow each line's own lap time (its length
// over its speeds).
#include "Bases/MODEL/model.h"
#include "Bases/MODEL/ModelObject.h"
#include "Physics/TerrainType.h"
#include "base/x_vector.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr SplineType kLines[3] = {BegOne, MedOne, AdvOne};
constexpr float kStep = 50; // line time between samples

// Index of the way point where a line comes back to its first one (its lap), or -1.
int lapKnot(CRQSpline& l) {
    const float* p0 = l.m_pPointArray[0].v;
    for (int k = 2; k < l.m_curNumPoints; ++k) {
        const float* p = l.m_pPointArray[k].v;
        if (std::fabs(p[0] - p0[0]) < 1 && std::fabs(p[2] - p0[2]) < 1) return k;
    }
    return -1;
}

// The points of one lap of a line, kStep of its own time apart, with the speed value at each.
struct Sample {
    rqVector3d p;
    float speed;
};
std::vector<Sample> lapOf(SplineType type) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    CRQSpline& l = sm->arraySpline[type];
    std::vector<Sample> out;
    const int k = lapKnot(l);
    if (k < 0) return out;
    const float end = l.GetPointTime(k);
    for (float t = 0.1f; t < end; t += kStep) {
        rqVector3d p, d;
        if (!sm->getPoint(t, type, p, d)) continue;
        out.push_back({p, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)});
    }
    return out;
}

// Runs of a terrain type met along a lap (a run that wraps over the start counts once).
int runsOf(const std::vector<Sample>& lap, u32 type) {
    CTerrainType* map = getTerrainTypePtr();
    int runs = 0;
    bool in = false, first = false;
    for (size_t i = 0; i < lap.size(); ++i) {
        const bool here = map->getTypeAtPoint(lap[i].p.x, lap[i].p.z) == type;
        if (here && !in) ++runs;
        if (i == 0) first = here;
        in = here;
    }
    if (in && first && runs > 1) --runs;
    return runs;
}

// The checkpoint numbers a lap meets, each once, in the order met.
std::vector<u32> checkpointsOf(const std::vector<Sample>& lap) {
    CTerrainType* map = getTerrainTypePtr();
    std::vector<u32> seen;
    for (const Sample& s : lap) {
        const u32 c = map->getCheckPoint(s.p.x, s.p.z);
        if (c != 255 && (seen.empty() || seen.back() != c)) seen.push_back(c);
    }
    return seen;
}

// The gates a lap rides through (across a gate's line between its posts with 150 to spare, as the bike
// counts them), in the order ridden.
std::vector<int> gatesOf(const std::vector<Sample>& lap, CWorldModel* world) {
    std::vector<int> seen;
    for (size_t i = 0; i + 1 < lap.size(); ++i)
        for (int g = 0; g < world->gateSize && g < 25; ++g) {
            CBoundingModelObject& gate = world->gateObjects[g];
            const CBoundingBox* box = gate.getBounds();
            _matrix4 m;
            Q_SetupMatrix(&gate.qOrientation, &m);
            const bool xLong = box->maxX - box->minX > box->maxZ - box->minZ;
            float along[2], across[2];
            for (int k = 0; k < 2; ++k) {
                const rqVector3d r = lap[i + k].p - gate.position;
                const float x = r.x * m.M[0][0] + r.y * m.M[0][1] + r.z * m.M[0][2];
                const float z = r.x * m.M[2][0] + r.y * m.M[2][1] + r.z * m.M[2][2];
                along[k] = xLong ? x : z, across[k] = xLong ? z : x;
            }
            if ((across[0] < 0) == (across[1] < 0)) continue;
            const float at = along[0] + (along[1] - along[0]) * across[0] / (across[0] - across[1]);
            const float lo = xLong ? box->minX : box->minZ, hi = xLong ? box->maxX : box->maxZ;
            if (at > lo + 150 && at < hi - 150 && (seen.empty() || seen.back() != g)) seen.push_back(g);
        }
    return seen;
}

// The heading turned (radians) between two points of a lap, measured over 200 units of line at each.
float turnBetween(const std::vector<Sample>& lap, size_t a, size_t b) {
    const size_t n = lap.size(), k = 4;
    const rqVector3d da = lap[(a + k) % n].p - lap[a].p, db = lap[(b + k) % n].p - lap[b].p;
    const float cross = da.x * db.z - da.z * db.x, dot = da.x * db.x + da.z * db.z;
    return std::fabs(std::atan2(cross, dot));
}

class AiDiscLines : public HalTest {};

TEST_F(AiDiscLines, TheRidersLinesSuitTheTrack) {
    const char* worlds[] = {"b01.bin", "b03.bin", "i02.bin", "i03.bin", "o01.bin", "o03.bin", "f01.bin"};
    for (const char* name : worlds) {
        SCOPED_TRACE(name);
        RaceTrack* track = nullptr;
        consoleOf([&] { track = new RaceTrack(name, 1); });
        ASSERT_TRUE(track->ok());
        CSplineManager* sm = CSplineManager::getSplineManager();
        CTerrainType* map = getTerrainTypePtr();
        map->_dropDead = 255;
        const std::vector<Sample> way = lapOf(WayPoint);
        ASSERT_GT(way.size(), 100u);
        const std::vector<u32> wayCps = checkpointsOf(way);
        const bool baja = name[0] == 'b';
        if (!baja) {
            ASSERT_FALSE(wayCps.empty());
            for (u32 i = 0; i < wayCps.size(); ++i) EXPECT_EQ(wayCps[i], i) << "way-point line";
        }
        const std::vector<int> wayGates = baja ? gatesOf(way, track->world) : std::vector<int>{};
        if (baja) {
            EXPECT_EQ(static_cast<int>(wayGates.size()), track->world->gateSize) << "way-point line";
        }

        // Nitro cells: where the way-point line meets them it turns by less than 30 degrees.
        for (size_t i = 0; i < way.size();) {
            if (map->getTypeAtPoint(way[i].p.x, way[i].p.z) != CTerrainType::nitroOK) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j + 1 < way.size() &&
                   map->getTypeAtPoint(way[j + 1].p.x, way[j + 1].p.z) == CTerrainType::nitroOK)
                ++j;
            EXPECT_LT(turnBetween(way, i, j), 30 * 3.14159265f / 180)
                << "nitro cells from line time " << i * kStep;
            i = j + 1;
        }

        float lapTime[3] = {};
        for (int d = 0; d < 3; ++d) {
            const SplineType type = kLines[d];
            SCOPED_TRACE(type);
            const std::vector<Sample> lap = lapOf(type);
            ASSERT_GT(lap.size(), 100u);
            float slowest = 1e30f;
            for (const Sample& s : lap) {
                const u32 t = map->getTypeAtPoint(s.p.x, s.p.z);
                EXPECT_FALSE(t >= 58 && t <= 107)
                    << "off the track over type " << t << " at " << s.p.x << ", " << s.p.z;
                EXPECT_GT(s.speed, 0.0f);
                EXPECT_LE(s.speed, 103.0f); // the fit overshoots 100 a little
                lapTime[d] += kStep / s.speed;
                if (s.speed < slowest) slowest = s.speed;
            }
            if (baja) {
                EXPECT_EQ(gatesOf(lap, track->world), wayGates);
            } else {
                EXPECT_EQ(checkpointsOf(lap), wayCps);
            }
            for (u32 cell : {u32(CTerrainType::aiPreLoad), u32(CTerrainType::jumpLand)})
                EXPECT_EQ(runsOf(lap, cell), runsOf(way, cell)) << "take-offs of type " << cell;
        }
        // The beginner line is the slowest, the advanced the fastest.
        EXPECT_GT(lapTime[0], lapTime[1]);
        EXPECT_GT(lapTime[1], lapTime[2]);
        // Each difficulty's pair of timings (seconds) is its line's lap time at a bike's top speed, widened
        // the same way on every track: the ratio to the line's length over its speeds is one figure.
        const float* t = sm->AITimings;
        const float scale = t[4] / lapTime[2];
        std::printf(
            "%s: line laps %.0f %.0f %.0f (length / speed); timings %.2f-%.2f %.2f-%.2f %.2f-%.2f s\n", name,
            lapTime[0], lapTime[1], lapTime[2], t[0], t[1], t[2], t[3], t[4], t[5]);
        for (int d = 0; d < 3; ++d) {
            EXPECT_GT(t[2 * d], 0.0f);
            EXPECT_GT(t[2 * d + 1], t[2 * d]);
            EXPECT_NEAR(t[2 * d] / lapTime[d], scale, 0.03f * scale) << "difficulty " << d + 1;
        }
        consoleOf([&] { delete track; });
    }
}

} // namespace
