// Which pixels a triangle covers, against the rule itself worked out exactly in integers: rows
// ceil(ytop) <= y < ceil(ybottom), and on each row ceil(xleft) <= x < ceil(xright), inside the scissor.
// Awkward cases: slivers between pixel centres, vertices on pixel centres, flat tops and bottoms, steep and
// shallow edges, vertices far out in the guard band, degenerate triangles; the rasterizer's fast paths and
// its general path.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

// Window positions in 1/16 pixel; the offset puts window 0 at 2048 pixels, so they may be far negative.
constexpr int32_t kOffset = 2048 * 16;

struct Tri {
    int32_t x[3], y[3];
};

struct Scissor {
    int x0, x1, y0, y1; // inclusive
};

// The edge a-b (a.y < b.y) at y16 (1/16 pixel) as num / den, den > 0.
struct EdgeAt {
    int64_t num, den;
};
EdgeAt edgeAt(int32_t ax, int32_t ay, int32_t bx, int32_t by, int64_t y16) {
    const int64_t dy = int64_t(by) - ay, dx = int64_t(bx) - ax;
    return {int64_t(ax) * dy + (y16 - ay) * dx, dy};
}
// p / q < r / s with q, s > 0.
bool less(int64_t p, int64_t q, int64_t r, int64_t s) { return p * s < r * q; }

bool covers(const Tri& t, const Scissor& sc, int x, int y) {
    if (x < sc.x0 || x > sc.x1 || y < sc.y0 || y > sc.y1) return false;
    int i0 = 0, i1 = 1, i2 = 2;
    const auto order = [&](int& a, int& b) {
        if (t.y[b] < t.y[a]) std::swap(a, b);
    };
    order(i0, i1);
    order(i1, i2);
    order(i0, i1);
    const int64_t ax = t.x[i0], ay = t.y[i0], bx = t.x[i1], by = t.y[i1], cx = t.x[i2], cy = t.y[i2];
    if ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay) == 0) return false;
    const int64_t y16 = int64_t(y) * 16;
    if (y16 < ay || y16 >= cy) return false;
    const EdgeAt l = edgeAt(int32_t(ax), int32_t(ay), int32_t(cx), int32_t(cy), y16);
    const EdgeAt s = y16 < by ? edgeAt(int32_t(ax), int32_t(ay), int32_t(bx), int32_t(by), y16)
                              : edgeAt(int32_t(bx), int32_t(by), int32_t(cx), int32_t(cy), y16);
    const bool longLeft = less(l.num, l.den, s.num, s.den);
    const EdgeAt lo = longLeft ? l : s, hi = longLeft ? s : l;
    const int64_t x16 = int64_t(x) * 16;
    return !less(x16, 1, lo.num, lo.den) && less(x16, 1, hi.num, hi.den);
}

class GsTriangleCoverage : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        gs::reset();
        setFastPaths(GetParam());
        Packet p;
        p.ad(FRAME_1, frame(0, 1, PSMCT32));
        p.ad(ZBUF_1, reg::Zbuf{.zbp = 8, .psm = 0, .zmsk = true}.bits());
        p.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits()); // ALWAYS
        p.ad(COLCLAMP, 1, true);
        p.send();
    }
    void TearDown() override { setFastPaths(true); }
    static uint8_t* mem() {
        static uint8_t* m = localMemory();
        return m;
    }
    static uint32_t px(int x, int y) {
        return readPixel(mem(), PSMCT32, pixelAddress(*layoutOf(PSMCT32), 0, 1, uint32_t(x), uint32_t(y)));
    }
    // Clears the 64 x 64 frame, then draws t (a list triangle or a strip's) with the scissor sc.
    static void draw(const Tri& t, const Scissor& sc, bool strip) {
        Packet p;
        p.ad(XYOFFSET_1, reg::XyOffset{}.bits());
        p.ad(SCISSOR_1, scissor(0, 63, 0, 63));
        p.ad(PRIM, reg::Prim{.type = 6}.bits());
        p.ad(RGBAQ, rgba(0, 0, 0, 0));
        p.ad(XYZ2, xyz(0, 0));
        p.ad(XYZ2, xyz(64, 64));
        p.ad(XYOFFSET_1, reg::XyOffset{uint32_t(kOffset), uint32_t(kOffset)}.bits());
        p.ad(SCISSOR_1, scissor(uint32_t(sc.x0), uint32_t(sc.x1), uint32_t(sc.y0), uint32_t(sc.y1)));
        if (strip) {
            // PACKED ST, RGBAQ, XYZ2 (the strip run): t's first vertex three times, so the strip's first two
            // triangles are degenerate.
            p.tag(5, true, 0, 3, 0x512, true, reg::Prim{.type = 4}.bits());
            for (int k = 0; k < 5; ++k) {
                const int i = k < 2 ? 0 : k - 2;
                p.qword(0, 0x3F800000); // S, T 0; Q 1
                p.qword(200, uint64_t(0x80) << 32);
                p.qword(uint64_t(uint32_t(t.x[i] + kOffset)) | uint64_t(uint32_t(t.y[i] + kOffset)) << 32, 0);
            }
        } else {
            p.ad(PRIM, reg::Prim{.type = 3}.bits());
            p.ad(RGBAQ, rgba(200, 0, 0, 0x80));
            for (int i = 0; i < 3; ++i)
                p.ad(XYZ2, reg::Xyz{uint32_t(t.x[i] + kOffset), uint32_t(t.y[i] + kOffset), 0}.bits(),
                     i == 2);
        }
        p.send();
    }
    static void check(const Tri& t, const Scissor& sc, bool strip, const char* what) {
        draw(t, sc, strip);
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool want = covers(t, sc, x, y), got = (px(x, y) & 0xFF) != 0;
                if (want != got && ++wrong <= 3)
                    ADD_FAILURE() << what << " (" << t.x[0] << "," << t.y[0] << ") (" << t.x[1] << ","
                                  << t.y[1] << ") (" << t.x[2] << "," << t.y[2] << ") pixel " << x << "," << y
                                  << (want ? " missing" : " extra");
            }
    }
};

constexpr Scissor kWhole{0, 63, 0, 63};

TEST_P(GsTriangleCoverage, AwkwardTrianglesCoverThePixelsOfTheRule) {
    const int P = 16; // one pixel
    struct Case {
        const char* what;
        Tri t;
        Scissor sc;
    };
    const Case cases[] = {
        {"one row, vertices between centres",
         {{10 * P + 3, 14 * P + 9, 12 * P}, {5 * P + 1, 5 * P + 2, 6 * P - 1}},
         kWhole},
        {"sliver between two rows", {{3 * P, 40 * P, 20 * P}, {7 * P + 1, 7 * P + 9, 7 * P + 15}}, kWhole},
        {"sliver between two columns", {{9 * P + 1, 9 * P + 15, 9 * P + 8}, {2 * P, 50 * P, 30 * P}}, kWhole},
        {"vertices on pixel centres", {{4 * P, 20 * P, 4 * P}, {4 * P, 4 * P, 20 * P}}, kWhole},
        {"flat top", {{5 * P + 7, 30 * P + 7, 17 * P}, {9 * P + 5, 9 * P + 5, 30 * P + 11}}, kWhole},
        {"flat bottom", {{17 * P + 3, 5 * P + 7, 30 * P + 7}, {9 * P + 5, 30 * P + 11, 30 * P + 11}}, kWhole},
        {"vertical edges", {{8 * P, 8 * P, 40 * P}, {8 * P, 40 * P + 8, 24 * P}}, kWhole},
        {"shallow long edge", {{-1900 * P, 1900 * P, 30 * P}, {20 * P, 21 * P, 20 * P + 8}}, kWhole},
        {"steep long edge", {{31 * P, 32 * P, 31 * P + 5}, {-1900 * P, 1900 * P, 10 * P}}, kWhole},
        {"guard band, covering the frame",
         {{-2000 * P, 2000 * P + 15, 3 * P}, {-1990 * P, -1500 * P, 2000 * P}},
         kWhole},
        {"guard band, one vertex inside",
         {{-2048 * P, 2047 * P, 33 * P + 5}, {2047 * P, 2040 * P + 3, 33 * P + 9}},
         kWhole},
        {"tiny, one pixel", {{6 * P - 1, 6 * P + 2, 6 * P + 1}, {6 * P - 1, 6 * P - 1, 6 * P + 1}}, kWhole},
        {"tiny, no pixel", {{6 * P + 1, 6 * P + 9, 6 * P + 3}, {6 * P + 1, 6 * P + 2, 6 * P + 9}}, kWhole},
        {"degenerate, collinear", {{2 * P, 30 * P, 16 * P}, {2 * P + 3, 30 * P + 3, 16 * P + 3}}, kWhole},
        {"degenerate, two equal vertices", {{7 * P, 7 * P, 40 * P}, {7 * P, 7 * P, 50 * P}}, kWhole},
        {"scissored", {{-10 * P, 70 * P, 30 * P + 3}, {-8 * P + 5, 20 * P, 75 * P}}, {5, 50, 7, 60}},
        {"scissored to one row", {{2 * P, 60 * P, 30 * P}, {2 * P, 10 * P, 60 * P}}, {0, 63, 12, 12}},
        // One row's boundaries from a quotient: exactly on a centre (kept on the left, not on the right),
        // and a long edge passing 1 / 520976 pixel right of one (the next pixel starts the row).
        {"scissored to one row, edges through centres", {{319, 640, 640}, {191, 191, 512}}, {0, 63, 12, 12}},
        {"scissored to one row, an edge just right of a centre",
         {{10 * P, 10 * P + 1, 40 * P}, {12 * P - 1, 2047 * P, 12 * P + 1}},
         {0, 63, 12, 12}},
        {"outside the scissor", {{2 * P, 20 * P, 10 * P}, {2 * P, 3 * P, 20 * P}}, {30, 63, 30, 63}},
    };
    for (const Case& c : cases) {
        check(c.t, c.sc, false, c.what);
        check(c.t, c.sc, true, c.what);
    }
}

TEST_P(GsTriangleCoverage, RandomTrianglesCoverThePixelsOfTheRule) {
    std::mt19937 rng(7);
    const auto in = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    for (int n = 0; n < 400; ++n) {
        Tri t;
        // Small ones near the frame mostly (the terrain's far triangles), some reaching far out.
        const int spread = n % 4 == 0 ? 3000 * 16 : n % 4 == 1 ? 80 * 16 : 40;
        const int cx = in(-8 * 16, 72 * 16), cy = in(-8 * 16, 72 * 16);
        for (int i = 0; i < 3; ++i) {
            t.x[i] = cx + in(-spread, spread);
            t.y[i] = cy + in(-spread, spread);
            if (t.x[i] < -2048 * 16) t.x[i] = -2048 * 16;
            if (t.x[i] > 2047 * 16) t.x[i] = 2047 * 16;
            if (t.y[i] < -2048 * 16) t.y[i] = -2048 * 16;
            if (t.y[i] > 2047 * 16) t.y[i] = 2047 * 16;
        }
        check(t, kWhole, n % 2 != 0, "random");
    }
}

INSTANTIATE_TEST_SUITE_P(GsTriangleCoverage, GsTriangleCoverage, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Fast" : "General";
                         });

} // namespace
