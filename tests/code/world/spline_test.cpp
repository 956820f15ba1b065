// Parametric splines and track lines on small hand-made knots and way points.
#include "world/ParametricSpline.h"
#include "world/WalkSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

float eval(const CParametricSpline& s, float t, bool* ok = nullptr) {
    float x = -999.0f, pct = 0.0f;
    int iv = 0;
    const bool r = s.OptimizedGetPointOnSpline(t, x, iv, pct) != 0;
    if (ok) *ok = r;
    return x;
}

float len(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

} // namespace

TEST(ParametricSpline, KnotsStaySortedAndUnique) {
    CParametricSpline s;
    EXPECT_EQ(s.m_maxNumPoints, 64);
    EXPECT_EQ(s.m_pPointArray, nullptr);
    EXPECT_EQ(s.AddPoint(30, 3), 1);
    EXPECT_EQ(s.AddPoint(10, 1), 1);
    EXPECT_EQ(s.AddPoint(20, 2), 1);
    EXPECT_EQ(s.AddPoint(99, 2), 0); // a parameter already held
    EXPECT_EQ(s.AddPoint(99, 3), 0);
    EXPECT_EQ(s.AddPoint(0, 0), 1);
    ASSERT_EQ(s.m_curNumPoints, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.m_pPointArray[i].t, float(i));
        EXPECT_EQ(s.m_pPointArray[i].x, 10.0f * i);
    }
    // Full: refused.
    CParametricSpline f;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(f.AddPoint(0, float(i)), 1);
    EXPECT_EQ(f.AddPoint(0, 100), 0);
    // A larger capacity keeps the knots and asks for a new fit.
    ASSERT_EQ(f.MakeCurrentPointsIntoSpline(0, 0, false, nullptr), 1);
    EXPECT_EQ(f.SetMaxNumPoints(-1), 0);
    EXPECT_EQ(f.SetMaxNumPoints(10), 1);
    EXPECT_EQ(f.m_maxNumPoints, 64);
    EXPECT_EQ(f.SetMaxNumPoints(100), 1);
    EXPECT_EQ(f.m_curNumPoints, 64);
    EXPECT_EQ(f.m_bSplineValid, 0);
    EXPECT_EQ(f.m_pPointArray[63].t, 63.0f);
    EXPECT_EQ(f.AddPoint(0, 100), 1);
}

TEST(ParametricSpline, KnotsGoWhereAScanFromTheStartPutsThem) {
    // Each knot goes before the first one above it, unless its neighbour before holds the same time;
    // a knot above the last is put at the end without the scan, which must give the same places when
    // not-a-number times are held or come last.
    const float nan = NAN, inf = INFINITY;
    const std::vector<std::vector<float>> cases = {
        {1, 2, 3, 4}, {4, 3, 2, 1},     {1, 3, 2, 3, 4, 4},        {0, nan, 1, 0.5f, 2, 1, nan, 3},
        {5, nan, 3},  {-0.0f, 0.0f, 1}, {nan, 1, 2, nan, 2, 1.5f}, {1, inf, 2, inf, -inf, 5, -inf},
    };
    for (const std::vector<float>& ts : cases) {
        CParametricSpline s;
        std::vector<V2D> ref;
        for (size_t n = 0; n < ts.size(); ++n) {
            const float t = ts[n], x = static_cast<float>(n);
            size_t i = 0;
            while (i < ref.size() && !(ref[i].t > t)) ++i;
            const bool dup = i > 0 && ref[i - 1].t == t;
            if (!dup) ref.insert(ref.begin() + static_cast<long>(i), V2D{x, t});
            EXPECT_EQ(s.AddPoint(x, t), dup ? 0 : 1) << n;
        }
        ASSERT_EQ(s.m_curNumPoints, static_cast<int>(ref.size()));
        EXPECT_EQ(std::memcmp(s.m_pPointArray, ref.data(), sizeof(V2D) * ref.size()), 0);
    }
}

TEST(ParametricSpline, TwoKnotsAreAStraightLineIncludingBothEnds) {
    CParametricSpline s;
    s.AddPoint(10, 2);
    EXPECT_EQ(s.MakeCurrentPointsIntoSpline(0, 0, false, nullptr), 0);
    s.AddPoint(30, 4);
    ASSERT_EQ(s.MakeCurrentPointsIntoSpline(0, 0, false, nullptr), 1);
    struct {
        float t, x;
        bool ok;
    } cases[] = {{2, 10, true}, {3, 20, true}, {4, 30, true}, {1.9f, 0, false}, {4.1f, 0, false}};
    for (auto c : cases) {
        bool ok;
        const float x = eval(s, c.t, &ok);
        EXPECT_EQ(ok, c.ok) << c.t;
        if (c.ok) { EXPECT_FLOAT_EQ(x, c.x) << c.t; }
    }
}

TEST(ParametricSpline, FitsFollowTheirRules) {
    // Knots (0 at 0), (2 at 1), (3 at 3): slopes 2 and 0.5.
    CParametricSpline s;
    s.AddPoint(0, 0);
    s.AddPoint(2, 1);
    s.AddPoint(3, 3);
    ASSERT_EQ(s.MakeCurrentPointsIntoSpline(0, 0, true, nullptr), 1);
    EXPECT_EQ(s.m_bMonotonic, 1);
    EXPECT_FLOAT_EQ(s.m_n_sub_i[0], 2.0f);
    EXPECT_FLOAT_EQ(s.m_n_sub_i[1], 0.5f);
    EXPECT_FLOAT_EQ(s.m_n_sub_i[2], 0.5f);

    // Clamped, ends 1 and 0: a = 1/3, c = 1/6, d = 1.5 (2a + 0.5c) - a * 1 = 0.7916667.
    ASSERT_EQ(s.MakeCurrentPointsIntoSpline(1, 0, false, nullptr), 1);
    EXPECT_EQ(s.m_bMonotonic, 0);
    EXPECT_FLOAT_EQ(s.m_n_sub_i[0], 1.0f);
    EXPECT_NEAR(s.m_n_sub_i[1], 0.7916667f, 1e-6);
    EXPECT_FLOAT_EQ(s.m_n_sub_i[2], 0.0f);
    // The Hermite segment: half way through segment 0.
    EXPECT_NEAR(eval(s, 0.5f), 1.0260417f, 1e-5);
    // Through every knot; the first knot's parameter itself fails, the last succeeds.
    bool ok;
    eval(s, 0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NEAR(eval(s, 1, &ok), 2.0f, 1e-5);
    EXPECT_NEAR(eval(s, 3, &ok), 3.0f, 1e-5);
    EXPECT_TRUE(ok);
    eval(s, 3.01f, &ok);
    EXPECT_FALSE(ok);

    // Four knots 0, 1, 0, 1 at 0..3, ends 1 and 2: the sweeps as they stand (no division of the previous
    // row by its diagonal) give tangents -0.1333333 and -0.4666667.
    CParametricSpline w;
    for (int i = 0; i < 4; ++i) w.AddPoint(float(i % 2), float(i));
    ASSERT_EQ(w.MakeCurrentPointsIntoSpline(1, 2, false, nullptr), 1);
    EXPECT_NEAR(w.m_n_sub_i[1], -0.1333333f, 1e-6);
    EXPECT_NEAR(w.m_n_sub_i[2], -0.4666667f, 1e-6);

    // Weights: interval lengths weight * |change|; all zero falls back to a = c = 0.25.
    float zero[4] = {0, 0, 0, 0};
    ASSERT_EQ(w.MakeCurrentPointsIntoSpline(0, 0, false, zero), 1);
    EXPECT_NEAR(w.m_n_sub_i[1], 0.0f, 1e-6); // d = 1.5 (0.25 - 0.25)
}

TEST(ParametricSpline, HintCarriesTheSegmentToTheNextSpline) {
    CParametricSpline a, flat;
    for (int i = 0; i < 4; ++i) {
        a.AddPoint(float(i * i), float(i));
        flat.AddPoint(5.0f, float(i));
    }
    a.MakeCurrentPointsIntoSpline(0, 6, false, nullptr);
    flat.MakeCurrentPointsIntoSpline(0, 0, false, nullptr);
    float x;
    int iv = 0;
    float pct = 0;
    ASSERT_TRUE(a.OptimizedGetPointOnSpline(2.25f, x, iv, pct));
    EXPECT_EQ(iv, 3);
    EXPECT_FLOAT_EQ(pct, 0.25f);
    // A flat spline leaves the hint alone.
    iv = 0, pct = 0;
    ASSERT_TRUE(flat.OptimizedGetPointOnSpline(2.25f, x, iv, pct));
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_EQ(iv, 0);
    // A hint is taken as it comes: its fraction is not recomputed.
    iv = 3, pct = 0.0f;
    ASSERT_TRUE(a.OptimizedGetPointOnSpline(2.25f, x, iv, pct));
    EXPECT_NEAR(x, 4.0f + 0.25f * a.m_n_sub_i[2], 1e-5f); // u = 0: x[2] + d m0
}

// The segment search over ascending knots (the last segment found, the next one, else halving) finds what a
// walk from the first knot finds, at knots, between them, at both ends, outside and for NaN, asked forward
// and backward; a fit over knots that are not ascending walks.
TEST(ParametricSpline, HalvingFindsTheSegmentTheWalkFinds) {
    for (int n : {3, 4, 7, 64}) {
        SCOPED_TRACE(n);
        CParametricSpline s;
        s.SetMaxNumPoints(n);
        for (int i = 0; i < n; ++i) s.AddPoint(std::sin(float(i)) * 10.0f, float(i * i) * 0.5f);
        ASSERT_TRUE(s.MakeCurrentPointsIntoSpline(1, -1, false, nullptr));
        ASSERT_TRUE(s.m_bAscending);
        std::vector<float> ts = {-1.0f, NAN, INFINITY, float(n * n)};
        for (int i = 0; i < n; ++i) {
            const float k = s.m_pPointArray[i].t;
            ts.insert(ts.end(), {k, std::nextafter(k, -1e9f), std::nextafter(k, 1e9f), k + 0.25f, k});
        }
        ts.insert(ts.end(), ts.rbegin(), ts.rend());
        for (float t : ts) {
            float x[2] = {-7.0f, -7.0f}, pct[2] = {0, 0};
            int iv[2] = {0, 0};
            u8 r[2];
            for (int walk = 0; walk < 2; ++walk) {
                s.m_bAscending = walk == 0;
                r[walk] = s.OptimizedGetPointOnSpline(t, x[walk], iv[walk], pct[walk]);
            }
            EXPECT_EQ(r[0], r[1]) << t;
            EXPECT_EQ(std::memcmp(x, x + 1, 4), 0) << t;
            EXPECT_EQ(iv[0], iv[1]) << t;
            EXPECT_EQ(std::memcmp(pct, pct + 1, 4), 0) << t;
        }
    }
    CParametricSpline nan;
    for (float t : {0.0f, 1.0f, NAN, 0.5f}) nan.AddPoint(t, t);
    ASSERT_TRUE(nan.MakeCurrentPointsIntoSpline(1, 1, true, nullptr));
    EXPECT_FALSE(nan.m_bAscending);
}

TEST(RQSpline, WayPointsAreRefusedWhenTooCloseOrTooSlow) {
    CRQSpline l;
    EXPECT_EQ(l.m_bind_interval, 10.0f);
    EXPECT_EQ(l.AddPoint(0, 0, 0, 0), 0);
    EXPECT_EQ(l.AddPoint(0, 0, 0, -1), 0);
    EXPECT_EQ(l.AddPoint(0, 0, 0, 1), 1);
    EXPECT_EQ(l.AddPoint(0.5f, 0.5f, 0.5f, 1), 0); // 0.87 from the previous point
    EXPECT_EQ(l.AddPoint(1, 0, 0, 1), 1);
    EXPECT_EQ(l.m_curNumPoints, 2);
}

TEST(RQSpline, TimesAreDistancesOrDistanceOverSpeed) {
    CRQSpline two;
    two.AddPoint(0, 0, 0, 10);
    two.AddPoint(30, 40, 0, 30);
    ASSERT_EQ(two.MakeCurrentPointsIntoSpline(), 1);
    EXPECT_FLOAT_EQ(two.GetPointTime(1), 50.0f / 20.0f);
    CRQSpline slow;
    slow.AddPoint(0, 0, 0, 0.01f);
    slow.AddPoint(1, 0, 0, 0.01f);
    ASSERT_EQ(slow.MakeCurrentPointsIntoSpline(), 1);
    EXPECT_FLOAT_EQ(slow.GetPointTime(1), 10.0f); // the mean speed is at least 0.1

    CRQSpline l;
    EXPECT_EQ(l.GetPointTime(0), -1.0f);
    l.AddPoint(0, 0, 0, 10);
    l.AddPoint(100, 0, 0, 20);
    l.AddPoint(100, 0, 100, 30);
    l.m_LoopConnect = 2;
    ASSERT_EQ(l.MakeCurrentPointsIntoSpline(), 1);
    EXPECT_EQ(l.m_LoopConnect, 0);
    EXPECT_EQ(l.GetPointTime(0), 0.0f);
    EXPECT_FLOAT_EQ(l.GetPointTime(1), 100.0f);
    EXPECT_FLOAT_EQ(l.GetPointTime(2), 200.0f);
    EXPECT_EQ(l.GetPointTime(3), -1.0f);
    EXPECT_EQ(l.GetPointTime(-1), -1.0f);
    float x, y, z;
    int iv = -1;
    ASSERT_TRUE(l.GetRawPointOnSpline(100, x, y, z, &iv));
    EXPECT_NEAR(x, 100, 1e-3);
    EXPECT_NEAR(z, 0, 1e-3);
    EXPECT_EQ(iv, 1);
    // A new point invalidates; a larger capacity keeps the points.
    l.AddPoint(0, 0, 100, 5);
    EXPECT_EQ(l.GetPointTime(1), -1.0f);
    ASSERT_EQ(l.SetMaxNumPoints(200), 1);
    EXPECT_EQ(l.m_curNumPoints, 4);
    EXPECT_EQ(l.m_Splines[4].m_maxNumPoints, 200);
    EXPECT_EQ(l.m_pPointArray[3].v[3], 5.0f);
    EXPECT_EQ(l.m_bSplineValid, 0);
}

// A line's position takes x's segment and fraction for y and z, which share its knots' parameters: the
// same result, values and segment as asking x, y and z one after the other with the hint passed on, at,
// beside and between every way point's time, at both ends, outside, for NaN and infinity; on a line
// whose segments move in only some coordinates (the segment then comes from y or z, or from none), a
// two-point line, and lines whose y does not share the parameters or is not ascending (asked one by
// one). The look-ahead, which reads the hint's fraction, is the same as on a line asked one by one.
TEST(RQSpline, PositionIsTheCoordinatesAskedInTurn) {
    struct Pos {
        u8 r;
        float x, y, z;
        int iv;
    };
    auto inTurn = [](const CRQSpline& l, float t) {
        Pos p{0, -7.0f, -7.0f, -7.0f, -5};
        int iv = 0;
        float pct = 0.0f;
        p.r = l.m_Splines[0].OptimizedGetPointOnSpline(t, p.x, iv, pct) &&
              l.m_Splines[1].OptimizedGetPointOnSpline(t, p.y, iv, pct) &&
              l.m_Splines[2].OptimizedGetPointOnSpline(t, p.z, iv, pct);
        if (p.r) p.iv = iv;
        return p;
    };
    // Way points: a wave, then stretches along one axis (x flat, then x and y, then y and z).
    const float pts[][3] = {{0, 0, 0},     {40, 7, -3},   {80, -5, 9},   {80, -5, 60}, {80, 30, 60},
                            {130, 30, 60}, {130, 30, 90}, {170, 12, 95}, {210, 12, 95}};
    enum Kind { WHOLE, STILL_SEGMENT, TWO_POINTS, Y_SHIFTED, Y_NOT_ASCENDING, kKinds };
    for (int kind = 0; kind < kKinds; ++kind) {
        SCOPED_TRACE(kind);
        CRQSpline l, ref;
        const int n = kind == TWO_POINTS ? 2 : 9;
        for (CRQSpline* line : {&l, &ref})
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(line->AddPoint(pts[i][0], pts[i][1], pts[i][2], 10.0f + i), 1);
        ASSERT_EQ(l.MakeCurrentPointsIntoSpline(), 1);
        ASSERT_EQ(ref.MakeCurrentPointsIntoSpline(), 1);
        ref.m_Splines[1].m_bAscending = 0; // asked one by one (y walks, which finds the same segment)
        if (kind == STILL_SEGMENT)
            for (CRQSpline* line : {&l, &ref})
                for (int c = 0; c < 3; ++c)
                    line->m_Splines[c].m_pPointArray[6].x = line->m_Splines[c].m_pPointArray[5].x;
        if (kind == Y_SHIFTED) l.m_Splines[1].m_pPointArray[4].t += 0.5f;
        if (kind == Y_NOT_ASCENDING) l.m_Splines[1].m_bAscending = 0;
        std::vector<float> ts = {-1.0f, NAN, INFINITY, -INFINITY, 1e9f};
        for (int i = 0; i < n; ++i) {
            const float k = l.GetPointTime(i);
            ts.insert(ts.end(), {k, std::nextafter(k, -1e9f), std::nextafter(k, 1e9f), k + 0.3f, k + 17.0f});
        }
        ts.insert(ts.end(), ts.rbegin(), ts.rend());
        for (float t : ts) {
            const Pos want = inTurn(l, t);
            Pos got{0, -7.0f, -7.0f, -7.0f, -5};
            got.r = l.GetRawPointOnSpline(t, got.x, got.y, got.z, &got.iv);
            EXPECT_EQ(got.r, want.r) << t;
            EXPECT_EQ(std::memcmp(&got.x, &want.x, 3 * sizeof(float)), 0) << t;
            EXPECT_EQ(got.iv, want.iv) << t;
            if (kind == Y_SHIFTED || kind == Y_NOT_ASCENDING) continue;
            float a[6], b[6];
            std::fill(a, a + 6, -7.0f);
            std::fill(b, b + 6, -7.0f);
            const u8 ra = l.GetVControlledPointNDir(t, 0.7f, a[0], a[1], a[2], a[3], a[4], a[5]);
            const u8 rb = ref.GetVControlledPointNDir(t, 0.7f, b[0], b[1], b[2], b[3], b[4], b[5]);
            EXPECT_EQ(ra, rb) << t;
            EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << t;
        }
    }
}

TEST(RQSpline, LookAheadCoversTheTargetSpeedEvenPastTheEnd) {
    CRQSpline l;
    l.AddPoint(0, 0, 0, 10);
    l.AddPoint(100, 0, 0, 20);
    l.AddPoint(100, 0, 100, 30);
    ASSERT_EQ(l.MakeCurrentPointsIntoSpline(), 1);
    struct {
        float t, index; // the speed's way-point index at t
    } cases[] = {{50, 0.5f}, {150, 1.5f}, {199, 1.99f}};
    for (auto c : cases) {
        float x, y, z, dx, dy, dz, v;
        ASSERT_TRUE(l.GetVControlledPointNDir(c.t, 1.0f, x, y, z, dx, dy, dz)) << c.t;
        int iv = 0;
        float pct = 0;
        ASSERT_TRUE(l.m_Splines[3].OptimizedGetPointOnSpline(c.index, v, iv, pct));
        EXPECT_NEAR(len(dx, dy, dz), v, 1e-3) << c.t;
        ASSERT_TRUE(l.GetVControlledPointNDir(c.t, 2.0f, x, y, z, dx, dy, dz));
        EXPECT_NEAR(len(dx, dy, dz), 2 * v, 2e-3) << c.t;
    }
    float x, y, z, dx, dy, dz;
    EXPECT_FALSE(l.GetVControlledPointNDir(0, 1, x, y, z, dx, dy, dz));
    EXPECT_FALSE(l.GetVControlledPointNDir(201, 1, x, y, z, dx, dy, dz));
    // A zero interval gives the zero displacement.
    ASSERT_TRUE(l.GetVControlledPointNDir(50, 0, x, y, z, dx, dy, dz));
    EXPECT_EQ(len(dx, dy, dz), 0.0f);
}

TEST(RQSpline, TweakScalesTheGivenVectorByTheCurveSpeed) {
    CRQSpline l;
    for (int i = 0; i < 5; ++i) l.AddPoint(100.0f * i, 0, 0, 10);
    ASSERT_EQ(l.MakeCurrentPointsIntoSpline(), 1);
    // The curve's speed at way point 2 is its x tangent there (a straight line along x).
    const float speed = l.m_Splines[0].m_n_sub_i[2];
    l.TweakPoint(2, 0, 0, 1);
    EXPECT_NEAR(l.m_Splines[0].m_n_sub_i[2], 0.0f, 1e-6);
    EXPECT_NEAR(l.m_Splines[2].m_n_sub_i[2], speed, 0.05 * speed); // probes 0.001 apart in time
    const float before = l.m_Splines[2].m_n_sub_i[1];
    l.TweakPoint(5, 1, 1, 1);
    l.TweakPoint(-1, 1, 1, 1);
    EXPECT_EQ(l.m_Splines[2].m_n_sub_i[1], before);
}

TEST(RQSpline, MatchingWaitsAtAClosedGateAndWrapsPastTheEnd) {
    CRQSpline l;
    for (int i = 0; i <= 10; ++i) l.AddPoint(100.0f * i, 0, 0, 10);
    ASSERT_EQ(l.MakeCurrentPointsIntoSpline(), 1);
    l.m_LoopConnect = 1;
    auto open = [](float&, float&, float, float, int) { return true; };
    auto closed = [](float&, float&, float, float, int) { return false; };
    EXPECT_EQ(l.GetNewMatchTimeXZ(150, 15, 900, 0, closed, 0), 150.0f);
    // Past the end: the loop point's time plus the interval.
    EXPECT_EQ(l.GetNewMatchTimeXZ(995, 15, 1200, 0, open, 0), 115.0f);
    EXPECT_EQ(l.GetNewMatchTimeXZ(1500, 15, 1200, 0, open, 0), 115.0f);
    // A rider standing at 500 draws the time up to it, never beyond.
    float t = 110;
    for (int i = 0; i < 30; ++i) {
        t = l.GetNewMatchTimeXZ(t, 15, 500, 0, open, 0);
        EXPECT_LT(t, 520.0f) << i;
    }
    EXPECT_GT(t, 480.0f);
    // Not fitted: the time stays.
    CRQSpline e;
    EXPECT_EQ(e.GetNewMatchTimeXZ(42, 15, 0, 0, open, 0), 42.0f);
}

TEST(RQSpline, BindMapsTheControlTimeOntoAParallelLine) {
    CRQSpline control, side;
    for (int i = 0; i <= 10; ++i) {
        control.AddPoint(100.0f * i, 0, 0, 10);
        side.AddPoint(100.0f * i, 0, 50, 10);
    }
    ASSERT_EQ(control.MakeCurrentPointsIntoSpline(), 1);
    ASSERT_EQ(side.MakeCurrentPointsIntoSpline(), 1);
    EXPECT_EQ(side.GetMyTimeFromControl(500), -1.0f);
    ASSERT_EQ(side.Bind(&control), 1);
    EXPECT_FLOAT_EQ(control.m_bind_interval, 0.1f);
    for (float c : {100.0f, 350.0f, 500.0f, 990.0f}) EXPECT_NEAR(side.GetMyTimeFromControl(c), c, 0.5f) << c;
    EXPECT_EQ(side.GetMyTimeFromControl(1100), -1.0f);
    CRQSpline unfitted;
    EXPECT_EQ(unfitted.Bind(&control), 0);
}

TEST(RQSpline, BindWalksAsWithTheCoordinatesAskedInTurn) {
    // Bind's walk keeps one segment for many steps; a reference line whose y is asked on its own (y
    // not marked ascending) takes every step afresh. Both must build the same map, bit for bit.
    struct Shape {
        const char* name;
        float sideX, sideZ, wave, stretch; // side line: offset, wave height, its length against the control
    };
    const Shape shapes[] = {{"parallel wave", 0.0f, 40.0f, 25.0f, 1.0f},
                            {"crossing", -30.0f, -60.0f, 80.0f, 1.0f},
                            {"shorter", 10.0f, 20.0f, 5.0f, 0.6f},
                            {"longer", -5.0f, 15.0f, 40.0f, 1.3f},
                            {"swinging wide", -20.0f, 30.0f, 300.0f, 1.0f}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.name);
        CRQSpline control, side, ref;
        for (int i = 0; i <= 12; ++i) {
            const float c = static_cast<float>(i);
            control.AddPoint(70.0f * c, 3.0f * std::sin(c), 20.0f * std::sin(0.7f * c), 10);
            for (CRQSpline* l : {&side, &ref})
                l->AddPoint(sh.sideX + 70.0f * sh.stretch * c, 2.0f * std::cos(c),
                            sh.sideZ + sh.wave * std::sin(0.9f * c + 0.3f), 10);
        }
        ASSERT_EQ(control.MakeCurrentPointsIntoSpline(), 1);
        ASSERT_EQ(side.MakeCurrentPointsIntoSpline(), 1);
        ASSERT_EQ(ref.MakeCurrentPointsIntoSpline(), 1);
        ref.m_Splines[1].m_bAscending = 0;
        const u8 r = side.Bind(&control);
        EXPECT_EQ(r, ref.Bind(&control));
        const CParametricSpline &a = side.m_Splines[4], &b = ref.m_Splines[4];
        ASSERT_EQ(a.m_curNumPoints, b.m_curNumPoints);
        EXPECT_GT(a.m_curNumPoints, 5);
        EXPECT_EQ(std::memcmp(a.m_pPointArray, b.m_pPointArray, sizeof(V2D) * a.m_curNumPoints), 0);
        if (r) { EXPECT_EQ(std::memcmp(a.m_n_sub_i, b.m_n_sub_i, sizeof(float) * a.m_curNumPoints), 0); }
    }
}

TEST(WalkSteps, EightAtOnceAreTheSumsOneByOne) {
    // Walks from a time in each case for 300 groups, eight at once wherever the binade set up covers
    // the group and one by one elsewhere, as Bind's walk takes them, against the one-by-one sums: across
    // binade tops, with steps of whole, rounded-down, rounded-up and tied multiples of a u, too small to
    // move a time, and from times that are no positive normal float.
    const float u1 = 0x1p-23f; // u in [1, 2)
    struct Case {
        float t, beta;
        bool someAtOnce;
    } cases[] = {
        {1.0f, 3.0f * u1, true},      {1.0f, 3.4f * u1, true},  {1.0f, 3.6f * u1, true},
        {1.0f, 1.5f * u1, false},     {1.0f, 2.5f * u1, false}, {1.0f, 0.4f * u1, true},
        {1.9999f, 0.00012345f, true}, {0.001f, 0.0001f, true},  {3.0e6f, 0.37f, true},
        {0.1f, 0.0123456f, true},     {511.9f, 0.07f, true},    {1.0f, 1.0f, true},
        {0.0f, 0.25f, true},          {-1.0f, 0.3f, true},      {1e-40f, 1e-41f, true},
        {INFINITY, 1.0f, false},      {NAN, 1.0f, false},       {1.0f, -0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " + " << c.beta);
        WalkSteps w;
        w.setFor(c.t, c.beta);
        float t = c.t, one = c.t;
        int atOnce = 0;
        for (int g = 0; g < 300; ++g) {
            float ts[8];
            if (w.covers(t)) {
                w.eight(t, ts);
                ++atOnce;
            } else {
                float tk = t;
                for (float& v : ts) v = tk += c.beta;
                if (!(ts[7] < w.next)) w.setFor(ts[7], c.beta);
            }
            for (int j = 0; j < 8; ++j) {
                one += c.beta;
                ASSERT_EQ(std::memcmp(&ts[j], &one, sizeof one), 0) << "group " << g << " step " << j;
            }
            t = ts[7];
        }
        EXPECT_EQ(atOnce > 0, c.someAtOnce);
    }
}
