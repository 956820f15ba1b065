// The spline manager on hand-made spline blocks and terrain-type maps: loading and its checks, lap and
// progress, the checkpoint gate, the ramp walks, and damaged blocks and camera lists.
#include "world/SplineManager.h"

#include "spline_block.h"
#include "support/mutation.h"
#include "support/print_capture.h"
#include "terrain_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SplineManagerTest : public ::testing::Test {
  protected:
    CSplineManager* sm = nullptr;
    std::vector<u8> block;
    void load(const std::vector<StoredLine>& lines, float scale = 50, int tiles = 16) {
        block = splineBlock(lines);
        ASSERT_EQ(CSplineManager::checkSplineBlock(block.data(), u32(block.size())), block.size());
        sm = CSplineManager::getSplineManager();
        sm->loadSplines(block.data(), scale, tiles);
    }
    void TearDown() override { CSplineManager::cleanUp(); }
};

// World z of stored z on a 16-tile world of grid 50.
float worldZ(float zc) { return 50.0f * (895.0f - zc); }

} // namespace

TEST_F(SplineManagerTest, StoredPointsAreScaledAndMirrored) {
    StoredLine w;
    w.n = 3;
    w.lapKnot = 1;
    w.llap = 1;
    w.points = {{10, 2, 671, 20}, {20, 2, 671, 20}, {30, 2, 661, 20}};
    load({w}, 50, 9);
    CRQSpline& l = sm->arraySpline[WayPoint];
    ASSERT_EQ(l.m_curNumPoints, 3);
    EXPECT_EQ(l.m_pPointArray[0].v[0], 500.0f);
    EXPECT_EQ(l.m_pPointArray[0].v[1], -200.0f);
    EXPECT_EQ(l.m_pPointArray[0].v[2], 0.0f); // z 671 mirrors to 0 on 9 tiles
    EXPECT_EQ(l.m_pPointArray[2].v[2], 500.0f);
    EXPECT_EQ(sm->gameScale, 50.0f);
    EXPECT_EQ(sm->lapWayPoint, 1u);
    EXPECT_EQ(sm->bStartLapped, 1);
    for (int tiles : {4, 16, 7}) {
        CSplineManager::cleanUp();
        load({w}, 1, tiles);
        EXPECT_EQ(sm->arraySpline[0].m_pPointArray[0].v[2], (tiles == 4 ? 447.0f : 895.0f) - 671.0f) << tiles;
    }
}

TEST_F(SplineManagerTest, EntrySizesAndShortLines) {
    // Entries of -1, 0 and 1 points take 4, 8 and 36 bytes.
    StoredLine none, empty, one;
    empty.n = 0;
    one = straightLine(1, 0, 0, 100);
    for (auto [line, bytes] : {std::pair{none, 4u}, {empty, 8u}, {one, 36u}}) {
        std::vector<StoredLine> lines(9, none);
        lines[3] = line;
        EXPECT_EQ(splineBlock(lines).size(), 8 * 4 + bytes);
    }
    std::vector<StoredLine> lines(9, none);
    lines[0] = straightLine(10, 20, 10, 795);
    lines[1] = one;
    lines[2] = empty;
    lines[3] = straightLine(10, 20, 10, 790);
    load(lines);
    EXPECT_EQ(sm->arraySpline[1].m_bSplineValid, 0);
    EXPECT_EQ(sm->arraySpline[1].m_Splines[4].m_curNumPoints, 0); // not bound
    EXPECT_EQ(sm->arraySpline[2].m_curNumPoints, 0);
    EXPECT_EQ(sm->arraySpline[3].m_bSplineValid, 1);
    EXPECT_GT(sm->arraySpline[3].m_Splines[4].m_curNumPoints, 5); // bound to the way-point line
    rqVector3d p, d;
    EXPECT_EQ(sm->getPoint(100, BegOne, p, d), 0);
    EXPECT_EQ(sm->getPoint(100, SplineType(9), p, d), 0);
    EXPECT_EQ(sm->getPoint(100, SplineType(-1), p, d), 0);
    ASSERT_EQ(sm->getPoint(1000, WayPoint, p, d), 1);
    EXPECT_NEAR(p.x, 2000, 0.1);
    EXPECT_NEAR(p.z, worldZ(795), 0.1);
    EXPECT_NEAR(std::sqrt(d * d), 20, 0.5); // one second at the target speed
}

TEST_F(SplineManagerTest, TweaksLongerThanHalfReplaceTheTangents) {
    StoredLine w = straightLine(5, 20, 10, 795);
    w.tweaks = {{0, 0, 0}, {0.3f, 0, 0.3f}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}};
    load({w});
    const CRQSpline& l = sm->arraySpline[WayPoint];
    EXPECT_NEAR(l.m_Splines[2].m_n_sub_i[1], 0.0f, 1e-6); // 0.42: ignored
    // Unscaled and unmirrored, times the curve's speed there: on evenly spaced points along x the fit
    // gives that way point an x tangent of 0.569 (the probes measure it to about 1%).
    EXPECT_NEAR(l.m_Splines[2].m_n_sub_i[2], 2.0f * 0.569f, 0.03);
    EXPECT_NEAR(l.m_Splines[0].m_n_sub_i[2], 0.0f, 1e-6);
}

TEST_F(SplineManagerTest, LapLineProgressAndControlledPoints) {
    std::vector<StoredLine> lines(9);
    lines[0] = straightLine(11, 20, 10, 795); // way times 0 .. 5000
    lines[0].lapKnot = 4;
    lines[1] = straightLine(6, 20, 10, 790); // ends at way time 2500
    lines[1].reconnect = 2;
    lines[7] = straightLine(6, 20, 10, 800);
    load(lines);
    EXPECT_EQ(sm->isPastLap(1999.9f), 0);
    EXPECT_EQ(sm->isPastLap(2000.0f), 1);
    EXPECT_FLOAT_EQ(sm->wayTimeToPercent(1250), 0.25f);
    EXPECT_FLOAT_EQ(sm->wayTimeToPercent(6000), 1.2f);
    rqVector3d p, d;
    ASSERT_EQ(sm->getControlledPoint(1000, 0, BegOne, p, d), 1);
    EXPECT_NEAR(p.x, 2000, 2);
    EXPECT_NEAR(p.z, worldZ(790), 0.1);
    // Beyond its bound range BegOne retries at its loop point (way point 2, x 2000); ExtOne fails.
    ASSERT_EQ(sm->getControlledPoint(4000, 0, BegOne, p, d), 1);
    EXPECT_NEAR(p.x, 2000, 0.1);
    EXPECT_EQ(sm->getControlledPoint(4000, 0, ExtOne, p, d), 0);
    ASSERT_EQ(sm->getControlledPoint(1000, 250, ExtOne, p, d), 1);
    EXPECT_NEAR(p.x, 2250, 1.0);

    CSplineManager::cleanUp();
    load({});
    EXPECT_EQ(sm->wayTimeToPercent(100), -1.0f);
    EXPECT_EQ(sm->isPastLap(-1.0f), 1); // no line: the lap time reads -1
    EXPECT_EQ(sm->advanceControlTime(7, rqVector3d(0, 0, 0), 0), 7.0f);
}

TEST_F(SplineManagerTest, AITimingsFromTheirRecords) {
    struct Info {
        u8 objNum, objType, hit, amb;
        f32 friction, elasticity;
        u16 mass;
        u8 numberOf, flags;
    };
    static_assert(sizeof(Info) == 16);
    const Info recs[] = {{1, 1, 0, 0, 9, 9, 0, 1, 0},  {2, 31, 0, 0, 3, 4, 0, 1, 0},
                         {3, 30, 0, 0, 1, 2, 0, 1, 0}, {4, 31, 0, 0, 13, 14, 0, 1, 0},
                         {0, 0, 0, 0, 0, 0, 0, 0, 0},  {5, 32, 0, 0, 5, 6, 0, 1, 0}};
    sm = CSplineManager::getSplineManager();
    sm->loadAITimings(const_cast<Info*>(recs));
    const float want[6] = {1, 2, 13, 14, 0, 0}; // the later 31 wins; nothing after the closing record
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sm->AITimings[i], want[i]) << i;
}

TEST_F(SplineManagerTest, BlocksThatLeaveTheirSubFileOrNameNoWayPointAreRefused) {
    StoredLine good = straightLine(4, 20, 10, 795);
    struct Case {
        const char* what;
        int entry;
        StoredLine line;
        int cut; // bytes cut off the end
        const char* message;
    };
    StoredLine loop = good, lap = good, far = good, nan = good, negLoop = good, big = good;
    loop.reconnect = 4;
    negLoop.reconnect = -1;
    lap.lapKnot = 4;
    far.points[2][0] = 1e7f;
    nan.points[1][3] = NAN;
    big.n = 30000; // far more points than follow
    big.points.resize(30000, {0, 0, 0, 1});
    const Case cases[] = {
        {"good", 0, good, 0, nullptr},
        {"last entry cut", 0, good, 1, "spline entry 8 (4 way points, 120 bytes) runs past"},
        {"points cut", 4, good, 5, "spline entry 4 (4 way points, 120 bytes) runs past"},
        {"loop point 4 of 4", 2, loop, 0, "loop point 4 of spline entry 2 is not one of its 4 way points"},
        {"loop point -1", 2, negLoop, 0, "loop point -1 of spline entry 2"},
        {"lap way point", 0, lap, 0, "lap way point 4 is not one of the 4 way points"},
        {"lap knot of an AI line", 3, lap, 0, nullptr},
        {"far value", 1, far, 0, "spline entry 1 holds a value out of range"},
        {"not a number", 1, nan, 0, "spline entry 1 holds a value out of range"},
    };
    for (const Case& c : cases) {
        std::vector<StoredLine> lines(9, good);
        if (c.cut == 5) lines = {good, good, good, good, good}; // entry 4 is the last one with points
        lines[c.entry] = c.line;
        std::vector<u8> b = splineBlock(lines);
        b.resize(b.size() - c.cut);
        if (c.cut == 5) b.resize(b.size() - 16); // drop entries 5..8 (4 bytes each) with the cut
        PrintCapture cap;
        const u32 n = CSplineManager::checkSplineBlock(b.data(), u32(b.size()));
        if (!c.message) {
            EXPECT_EQ(n, b.size()) << c.what;
            EXPECT_EQ(PrintCapture::text, "") << c.what;
        } else {
            EXPECT_EQ(n, 0u) << c.what;
            EXPECT_NE(PrintCapture::text.find(c.message), std::string::npos)
                << c.what << ": " << PrintCapture::text;
            EXPECT_NE(PrintCapture::text.find("ERROR"), std::string::npos) << c.what;
        }
    }
    std::vector<StoredLine> huge(9, good);
    huge[6] = big;
    std::vector<u8> b = splineBlock(huge);
    b.resize(b.size() - 100);
    PrintCapture cap;
    EXPECT_EQ(CSplineManager::checkSplineBlock(b.data(), u32(b.size())), 0u);
    EXPECT_EQ(CSplineManager::checkSplineBlock(nullptr, 100), 0u);
}

// ---- checkpoints ----------------------------------------------------------------------------------

namespace {

// A straight way-point line along x at world z 5000 from x 1000 to 11000 (way time = x - 1000), over a
// map of plain ground with checkpoint 0 across it at x 4000..4100 and checkpoint 1 at 8000..8100.
class CheckpointTest : public SplineManagerTest {
  protected:
    TerrainMap map{50};
    void SetUp() override {
        map.paint(4000, 0, 4100, 40000, 128);
        map.paint(8000, 0, 8100, 40000, 129);
        map.install();
        StoredLine w = straightLine(21, 20, 10, 795);
        load({w});
    }
};

} // namespace

TEST_F(CheckpointTest, GateRefusesAWalkIntoACheckpointNotYetReached) {
    struct {
        float cx, x;
        int num;
        u8 ok;
        float endX; // where the walk position ends
    } cases[] = {
        {3000, 3020, 0, 1, 3000}, // within half a cell: accepted without moving
        {3000, 3500, 0, 1, 3500}, // no checkpoint on the way (stops short by less than a step)
        {3000, 4500, 0, 0, 4000}, // into checkpoint 0
        {3000, 4500, 1, 1, 4500}, // through checkpoint 0 toward checkpoint 1
        {3000, 9000, 1, 0, 8000}, // into checkpoint 1
        {7000, 9000, 2, 1, 9000}, // both passed
    };
    for (auto c : cases) {
        float cX = c.cx, cZ = 5000;
        EXPECT_EQ(CSplineManager::checkPointCheck(cX, cZ, c.x, 5000, c.num), c.ok) << c.cx << " " << c.x;
        EXPECT_NEAR(cX, c.endX, 25.0f) << c.cx << " " << c.x;
        EXPECT_EQ(cZ, 5000.0f);
    }
}

TEST_F(CheckpointTest, ProgressStopsAtTheNextCheckpointUntilTheRiderHasPassedIt) {
    // A rider far beyond checkpoint 0 that has not passed it: the time stays before it.
    float t = 100;
    for (int i = 0; i < 50; ++i) t = sm->advanceControlTime(t, rqVector3d(9000, 0, 5000), 0);
    EXPECT_LT(t + 1000, 4025.0f);
    EXPECT_GT(t + 1000, 3800.0f);
    // The line's point at the time already lies on the checkpoint heading for: the time waits.
    EXPECT_EQ(sm->advanceControlTime(3050, rqVector3d(9000, 0, 5000), 0), 3050.0f);
    EXPECT_GT(sm->advanceControlTime(3050, rqVector3d(9000, 0, 5000), 1), 3050.0f);

    // A rider moved along the line: checkpoints in order, then the lap.
    t = 0.1f;
    u8 cur = 0;
    std::vector<float> seen;
    for (float x = 1000; x < 10950; x += 100) {
        t = sm->advanceControlTime(t, rqVector3d(x, 0, 5000), cur);
        if (getTerrainTypePtr()->getCheckPoint(x, 5000) == cur) {
            seen.push_back(t);
            ++cur;
        }
        EXPECT_LT(t + 1000, x + 200) << x; // never ahead of the rider
    }
    EXPECT_EQ(cur, 2);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(t, 9800.0f);
    // Past the last way point the time goes on at the loop point's.
    EXPECT_EQ(sm->advanceControlTime(t, rqVector3d(11500, 0, 5000), cur), 15.0f);
}

// ---- ramps ----------------------------------------------------------------------------------------

namespace {

class RampTest : public SplineManagerTest {
  protected:
    TerrainMap map{50};
    void SetUp() override {
        map.paint(0, 0, 40000, 4000, 59); // off track beside the road
        map.paint(0, 6000, 40000, 40000, 59);
    }
    // Calls the walk from (x0, 5000) to (x1, 5000) until it ends; the results with their walk x.
    std::vector<std::pair<int, float>> walk(float x0, float x1, bool crash, float* cx = nullptr,
                                            float* cz = nullptr) {
        map.install();
        sm = CSplineManager::getSplineManager();
        std::vector<std::pair<int, float>> out;
        float cX = x0, cZ = 5000;
        CTerrainType::TypeList last = CTerrainType::obsolete;
        for (;;) {
            float kx[4] = {-1, -1, -1, -1}, kz[4] = {-1, -1, -1, -1};
            const CTerrainType::TypeList r = crash ? sm->findCrashRamps(cX, cZ, x1, 5000, last)
                                                   : sm->findJumpRamps(cX, cZ, x1, 5000, last, kx, kz);
            if (r == CTerrainType::obsolete) break;
            if (cx && out.empty()) std::copy(kx, kx + 4, cx), std::copy(kz, kz + 4, cz);
            out.push_back({r, cX});
        }
        return out;
    }
};

} // namespace

TEST_F(RampTest, ATakeOffIsReportedAtTheFirstPlainStepWithItsBox) {
    map.paint(2000, 4800, 2500, 5200, CTerrainType::jumpLand);
    float kx[4], kz[4];
    auto r = walk(1000, 5000, false, kx, kz);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, CTerrainType::jumpLand);
    EXPECT_EQ(r[0].second, 2500.0f);
    const float wantX[4] = {2500, 2500, 1975, 1975}, wantZ[4] = {4790, 5200, 4790, 5200};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(kx[i], wantX[i], 1e-3) << i;
        EXPECT_NEAR(kz[i], wantZ[i], 1e-3) << i;
    }
}

TEST_F(RampTest, LandingsComeWithoutCornersAndRegionsBesideTheWalkAStepLater) {
    map.paint(2000, 4800, 2500, 5200, CTerrainType::landing4);
    float kx[4] = {-1, -1, -1, -1}, kz[4];
    auto r = walk(1000, 5000, false, kx, kz);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, CTerrainType::landing4);
    EXPECT_EQ(kx[0], -1.0f);

    RampTest::SetUp();
    map.paint(0, 4800, 40000, 5200, 0);
    map.paint(2000, 5300, 2500, 5500, CTerrainType::preload3); // 300 to the right of the walk
    r = walk(1000, 5000, false, kx, kz);
    ASSERT_GE(r.size(), 1u);
    EXPECT_EQ(r[0].first, CTerrainType::preload3);
    EXPECT_EQ(r[0].second, 2025.0f);   // seen from 2000, reported at the next step
    EXPECT_NEAR(kx[2], 2000.0f, 1e-3); // the box starts one step behind
}

TEST_F(RampTest, StretchesShorterThanHalfACellAndCrashZones) {
    map.install();
    sm = CSplineManager::getSplineManager();
    float cX = 1000, cZ = 5000, kx[4], kz[4];
    CTerrainType::TypeList last = CTerrainType::obsolete;
    EXPECT_EQ(sm->findJumpRamps(cX, cZ, 1020, 5010, last, kx, kz), CTerrainType::obsolete);
    EXPECT_EQ(sm->findCrashRamps(cX, cZ, 1020, 5010, last), CTerrainType::obsolete);
    EXPECT_EQ(cX, 1000.0f);

    map.paint(2000, 4800, 2200, 5200, CTerrainType::crash_begin);
    map.paint(2200, 4800, 2400, 5200, CTerrainType::crash_end);
    auto r = walk(1000, 5000, true);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (std::pair<int, float>{CTerrainType::crash_begin, 2200.0f}));
    EXPECT_EQ(r[1], (std::pair<int, float>{CTerrainType::crash_end, 2400.0f}));
}

// ---- damaged data ---------------------------------------------------------------------------------

TEST(SplineBlockMutation, DamagedListsAndBlocksAreRefusedOrReadSafely) {
    // A camera list of three stands, then a spline block: a way-point line and two AI lines.
    std::vector<u8> sample = cameraList(
        {{100, -500, 100, 0, 0, 1, 1}, {900, -500, 100, 0, 0, 1, 2}, {900, -500, 900, 0, 0, 1, 1}});
    std::vector<StoredLine> lines(9);
    lines[0] = straightLine(8, 20, 10, 795);
    lines[0].reconnect = 1;
    lines[1] = straightLine(6, 20, 12, 790);
    lines[1].tweaks = {{0, 0, 1}};
    lines[7] = straightLine(5, 22, 10, 800);
    const std::vector<u8> b = splineBlock(lines);
    const u32 camBytes = u32(sample.size());
    sample.insert(sample.end(), b.begin(), b.end());
    std::vector<kvtest::Field> fields;
    for (u32 i = 0; i < 4; ++i) fields.push_back({i * 48 + 32, 4});
    fields.push_back({camBytes, 2});
    fields.push_back({camBytes + 2, 2});
    fields.push_back({camBytes + 4, 2});

    TerrainMap map{50};
    map.install();
    kvtest::Mutator m(sample, 18, fields);
    const kvtest::MutationStats st =
        kvtest::runMutations("spline block", m, kvtest::mutationCount(3000), [](u8* p, u32 size) {
            const s32 cams = CTrackCamera::checkCameraList(p, size);
            if (cams < 0) return false;
            const u32 used = 48u * u32(cams + 1);
            if (!CSplineManager::checkSplineBlock(p + used, size - used)) return false;
            CTrackCamera cam;
            CSplineManager* sm = CSplineManager::getSplineManager();
            sm->loadSplines(cam.loadAndAdvance(p), 50, 16);
            float t = 0.1f;
            for (int i = 0; i < 20; ++i)
                t = sm->advanceControlTime(t, rqVector3d(1000.0f + 400 * i, 0, 5000), 0);
            rqVector3d q, d;
            for (int s = 0; s < lastEntry; ++s) sm->getControlledPoint(t, 10, SplineType(s), q, d);
            CSplineManager::cleanUp();
            return true;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.refused, 0u);
    EXPECT_GT(st.taken, 0u);
}
