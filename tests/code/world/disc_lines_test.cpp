// The sample disc's track lines: for every world, the way-point line lies on the track, a rider moved
// along it crosses the checkpoints (Baja: the gates) in order and passes the lap, and the ramps walk
// finds every kind of take-off on the map with its landing after it, on rising ground.
#include "disc_world.h"

#include <set>

namespace {

u32 landingFor(u32 takeoff) {
    switch (takeoff) {
    case 122:
    case 123: return 120;
    case 116:
    case 113: return 119;
    case 115:
    case 112: return 118;
    case 114:
    case 111: return 117;
    default: return 0;
    }
}

class DiscLines : public DiscWorldTest {
  protected:
    void checkWorld(const char* name, CWorldModel* world, void* file);
};

void DiscLines::checkWorld(const char* name, CWorldModel* world, void* file) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    CRQSpline& line = sm->arraySpline[WayPoint];
    ASSERT_EQ(line.m_bSplineValid, 1);
    for (int s = 1; s < lastEntry; ++s) EXPECT_EQ(sm->arraySpline[s].m_bSplineValid, 1) << s;
    CTerrainType* map = getTerrainTypePtr();
    CFileManager fm;
    map->lookTable = static_cast<u32*>(fm.loadSubFileLabel(file, 4, 0));
    map->rawData = reinterpret_cast<u8*>(map->lookTable) + 0x1C000;

    // The way points on the ground, over track surfaces.
    for (int i = 0; i < line.m_curNumPoints; ++i) {
        const float* p = line.m_pPointArray[i].v;
        float y;
        ASSERT_TRUE(groundY(world, p[0], p[2], y)) << "way point " << i;
        EXPECT_LE(std::fabs(p[1] - y), 20.0f) << "way point " << i;
        const u32 t = map->getTypeAtPoint(p[0], p[2]);
        EXPECT_FALSE(t >= 58 && t <= 107) << "way point " << i << " over type " << t;
        EXPECT_NE(t, 127u) << "way point " << i;
    }

    // A rider along the line: the checkpoints in order, then the lap.
    const float end = line.GetPointTime(line.m_curNumPoints - 1);
    float t = 0.1f, most = 0;
    u8 cur = 0;
    bool lapped = false;
    std::vector<float> riderAt; // rider's line time at each step
    std::vector<rqVector3d> path;
    // The rider goes round once and on into the next lap (the course is closed), 20 units a step.
    for (float s = 0.1f; s < end + 2000.0f && !lapped; s += 20.0f) {
        rqVector3d p, d;
        if (!sm->getPoint(s < end ? s : s - end, WayPoint, p, d)) continue;
        path.push_back(p);
        t = sm->advanceControlTime(t, p, cur);
        lapped = sm->isPastLap(t); // the lap line: the start line come round again
        most = std::max(most, t);
        const u8 c = map->getCheckPoint(p.x, p.z);
        if (c == cur) ++cur;
        if (s < end) { EXPECT_LE(t, s + 200.0f) << "the time ran ahead of the rider"; }
    }
    EXPECT_TRUE(lapped) << "way time reached " << most << " of " << end;
    std::set<u32> cps, takeoffs;
    {
        // Every type on the map, row by row.
        const u8* raw = map->rawData;
        for (u32 r = 0; r < 256 * 112; ++r) {
            u32 o = map->lookTable[r], sum = raw[o];
            for (;;) {
                const u32 type = raw[o + 1];
                if (type >= 128) cps.insert(type - 128);
                if (landingFor(type)) takeoffs.insert(type);
                if (sum >= 111) break;
                o += 2;
                sum += raw[o];
            }
        }
    }
    if (name[0] != 'b') {
        EXPECT_GT(cps.size(), 0u);
        EXPECT_EQ(cur, cps.size()) << "checkpoints crossed in order";
    } else {
        // Baja: the rider passes each gate, in course order; the finish gate last.
        ASSERT_GT(world->gateSize, 1);
        size_t last = 0;
        for (s32 g = 0; g < world->gateSize - 1; ++g) {
            const rqVector3d& q = world->gateObjects[g].position;
            size_t best = 0;
            float bd = 1e30f;
            for (size_t i = 0; i < path.size(); ++i) {
                const float dx = path[i].x - q.x, dz = path[i].z - q.z, dd = dx * dx + dz * dz;
                if (dd < bd) bd = dd, best = i;
            }
            EXPECT_LT(std::sqrt(bd), 2000.0f) << "gate " << g;
            EXPECT_GE(best, last) << "gate " << g;
            last = best;
        }
    }

    // The ramps walk: t from 1 in steps of 2000, each stretch searched until it ends.
    struct Found {
        u32 type;
        float x, z;
        float cx[4], cz[4];
    };
    std::vector<Found> found;
    CTerrainType::TypeList lastType = CTerrainType::obsolete;
    rqVector3d start(0, 0, 0);
    for (float w = 1;; w += 2000) {
        rqVector3d p1, p2, d;
        if (!sm->getPoint(w, WayPoint, p1, d)) break;
        if (start.x == 0) start = p1;
        if (!sm->getPoint(w + 2000, WayPoint, p2, d)) p2 = start;
        for (;;) {
            Found f{};
            const CTerrainType::TypeList r = sm->findJumpRamps(p1.x, p1.z, p2.x, p2.z, lastType, f.cx, f.cz);
            if (r == CTerrainType::obsolete) break;
            f.type = r, f.x = p1.x, f.z = p1.z;
            found.push_back(f);
        }
    }
    std::set<u32> seen;
    for (size_t i = 0; i < found.size(); ++i) {
        const u32 land = landingFor(found[i].type);
        if (!land) continue;
        seen.insert(found[i].type);
        bool paired = false;
        for (size_t j = i + 1; j < found.size() && !paired; ++j) paired = found[j].type == land;
        EXPECT_TRUE(paired) << "take-off " << found[i].type << " without landing " << land;
    }
    // Take-off regions lie on rising ground: along the line, each run of a take-off type ends higher
    // (smaller y) than it starts.
    u32 runType = 0;
    float runStartY = 0, prevY = 0, runStartT = 0;
    for (float w = 1; w < end; w += 10) {
        rqVector3d p, d;
        if (!sm->getPoint(w, WayPoint, p, d)) continue;
        float y;
        if (!groundY(world, p.x, p.z, y)) continue;
        const u32 type = map->getTypeAtPoint(p.x, p.z);
        const u32 kind = landingFor(type) ? type : 0;
        if (kind != runType) {
            if (runType) {
                EXPECT_LT(prevY, runStartY) << "take-off " << runType << " at way time " << runStartT;
            }
            runType = kind, runStartY = y, runStartT = w;
        }
        prevY = y;
    }
    EXPECT_EQ(seen, takeoffs) << "take-off kinds on the map and found by the walk";
}

TEST_F(DiscLines, EveryWorldsLinesFollowItsTrack) {
    forEachDiscWorld(0, [this](DiscWorld& w) {
        ASSERT_NE(w.wv->wlb, nullptr) << w.said;
        EXPECT_GT(w.cam->_numCameras, 0u);
        checkWorld(w.name, w.world, w.file);
    });
}

} // namespace
