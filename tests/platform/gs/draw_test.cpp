#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

// A 64 x 64 PSMCT32 frame at page 0, Z24 at page 8, no offset, scissor over the whole frame.
class GsDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        gs::reset();
        Packet p;
        p.ad(FRAME_1, frame(0, 1, PSMCT32));
        p.ad(ZBUF_1, reg::Zbuf{.zbp = 8, .psm = 1, .zmsk = true}.bits()); // Z24, not written
        p.ad(XYOFFSET_1, reg::XyOffset{}.bits());
        p.ad(SCISSOR_1, scissor(0, 63, 0, 63));
        p.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits()); // ALWAYS
        p.ad(COLCLAMP, 1, true);
        p.send();
    }
    // Read through a pointer taken once: localMemory() itself forgets the decoded textures.
    static uint8_t* mem() {
        static uint8_t* m = localMemory();
        return m;
    }
    static uint32_t px(int x, int y) {
        return readPixel(mem(), PSMCT32, pixelAddress(*layoutOf(PSMCT32), 0, 1, uint32_t(x), uint32_t(y)));
    }
    static void sprite(double x0, double y0, double x1, double y1, uint64_t color, uint32_t z = 0,
                       uint64_t prim = reg::Prim{.type = 6}.bits()) {
        Packet p;
        p.ad(PRIM, prim);
        p.ad(RGBAQ, color);
        p.ad(XYZ2, xyz(x0, y0, z));
        p.ad(XYZ2, xyz(x1, y1, z), true);
        p.send();
    }
    static void clear(uint64_t color) { sprite(0, 0, 64, 64, color); }
    // A UV-textured sprite from (0, 0) to (x1, y1) over texels (0, 0) to (u1, v1).
    static void texturedSprite(reg::Tex0 tex0, reg::Tex1 tex1, reg::Clamp clamp, double u1, double v1,
                               double x1, double y1) {
        Packet p;
        p.ad(TEX0_1, tex0.bits());
        p.ad(TEX1_1, tex1.bits());
        p.ad(CLAMP_1, clamp.bits());
        p.ad(PRIM, reg::Prim{.type = 6, .tme = true, .fst = true}.bits());
        p.ad(UV, uv(0, 0));
        p.ad(XYZ2, xyz(0, 0));
        p.ad(UV, uv(u1, v1));
        p.ad(XYZ2, xyz(x1, y1), true);
        p.send();
    }
    // Lit pixels (non-zero red) must lie in [x0, x1) x [y0, y1); returns how many there are.
    static int litOnlyInside(int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (px(x, y) & 0xFF) {
                    ++count;
                    EXPECT_TRUE(x >= x0 && x < x1 && y >= y0 && y < y1) << x << "," << y;
                }
        return count;
    }
};

TEST_F(GsDraw, SpriteCoversHalfOpenRectangle) {
    clear(rgba(0, 0, 0, 0));
    sprite(2, 3, 18, 11, rgba(9, 0, 0, 0x80));
    EXPECT_EQ(litOnlyInside(2, 18, 3, 11), 16 * 8);
}

// Two triangles of a strip share a diagonal; with an additive blend a pixel drawn twice would show 20.
// SCANMSK 2 leaves the even rows alone and 3 the odd ones (0 and 1 draw every row), for a sprite, a triangle
// of many rows and triangles of one row each.
TEST_F(GsDraw, ScanMaskSkipsEvenOrOddRows) {
    constexpr uint64_t SCANMSK = 0x22;
    struct Case {
        uint64_t mask;
        bool even, odd; // drawn
    };
    for (const Case& k :
         {Case{0, true, true}, Case{1, true, true}, Case{2, false, true}, Case{3, true, false}}) {
        clear(rgba(0, 0, 0, 0));
        Packet p;
        p.ad(SCANMSK, k.mask);
        p.ad(PRIM, reg::Prim{.type = 3}.bits());
        p.ad(RGBAQ, rgba(255, 0, 0, 0x80));
        p.ad(XYZ2, xyz(0, 0));
        p.ad(XYZ2, xyz(32, 0));
        p.ad(XYZ2, xyz(0, 32));
        // One row each: 40 and 41 (their pixel centres at y + 0 only).
        for (int row = 40; row < 42; ++row) {
            p.ad(XYZ2, xyz(2, row - 0.25));
            p.ad(XYZ2, xyz(30, row - 0.25));
            p.ad(XYZ2, xyz(2, row + 0.5));
        }
        p.ad(PRIM, reg::Prim{.type = 6}.bits());
        p.ad(XYZ2, xyz(40, 0));
        p.ad(XYZ2, xyz(48, 64));
        p.ad(SCANMSK, 0, true);
        p.send();
        for (int y = 0; y < 64; ++y) {
            const bool drawn = (y & 1) ? k.odd : k.even;
            EXPECT_EQ((px(44, y) & 0xFF) != 0, drawn) << "sprite, mask " << k.mask << ", row " << y;
            EXPECT_TRUE(y >= 31 || ((px(0, y) & 0xFF) != 0) == drawn)
                << "triangle, mask " << k.mask << ", row " << y;
            EXPECT_TRUE((y != 40 && y != 41) || ((px(10, y) & 0xFF) != 0) == drawn)
                << "one row, mask " << k.mask << ", row " << y;
        }
    }
}

// A state the rasterizer cannot draw (a texture format as the frame's, or Z tested in an unknown format)
// draws nothing at each of its primitives, the later ones too (they share its set-up), and the state after it
// draws.
TEST_F(GsDraw, AStateTheRasterizerCannotDrawDrawsNoPrimitive) {
    struct Case {
        const char* what;
        uint64_t frame, zbuf, test;
    };
    const uint64_t frame32 = frame(0, 1, PSMCT32), z24 = reg::Zbuf{.zbp = 8, .psm = 1, .zmsk = true}.bits(),
                   always = reg::Test{.zte = true, .ztst = 1}.bits();
    for (const Case& k : {Case{"PSMT8 frame", frame(0, 1, PSMT8), z24, always},
                          Case{"Z format 5 tested", frame32, reg::Zbuf{.zbp = 8, .psm = 5}.bits(),
                               reg::Test{.zte = true, .ztst = 2}.bits()}}) {
        clear(rgba(0, 0, 0, 0));
        Packet p;
        p.ad(FRAME_1, k.frame);
        p.ad(ZBUF_1, k.zbuf);
        p.ad(TEST_1, k.test);
        p.ad(PRIM, reg::Prim{.type = 4}.bits());
        p.ad(RGBAQ, rgba(255, 0, 0, 0x80));
        for (const double* v : {(const double[2]){0, 0}, (const double[2]){40, 0}, (const double[2]){0, 40},
                                (const double[2]){40, 40}, (const double[2]){0, 50}})
            p.ad(XYZ2, xyz(v[0], v[1]));
        p.ad(FRAME_1, frame32);
        p.ad(ZBUF_1, z24);
        p.ad(TEST_1, always);
        p.ad(PRIM, reg::Prim{.type = 6}.bits());
        p.ad(XYZ2, xyz(50, 50));
        p.ad(XYZ2, xyz(54, 52), true);
        p.send();
        EXPECT_EQ(litOnlyInside(50, 54, 50, 52), 4 * 2) << k.what;
    }
}

TEST_F(GsDraw, SharedEdgeIsDrawnExactlyOnce) {
    clear(rgba(0, 0, 0, 0));
    Packet p;
    p.ad(ALPHA_1, reg::Alpha{.a = 0, .b = 2, .c = 2, .d = 1, .fix = 0x80}.bits()); // Cs * FIX(1.0) + Cd
    p.tag(4, true, 0, 2, 0x51, true, reg::Prim{.type = 4, .abe = true}.bits());    // RGBA, XYZ2
    const double v[4][2] = {{3.5, 2.25}, {40.75, 5.5}, {2.0, 28.5}, {37.125, 40.0}};
    for (auto& c : v) {
        p.qword(10, 0);
        p.qword(uint64_t(uint32_t(c[0] * 16)) | uint64_t(uint32_t(c[1] * 16)) << 32, 0);
    }
    p.send();
    int covered = 0;
    for (int y = 0; y < 64; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < 64; ++x) {
            uint32_t r = px(x, y) & 0xFF;
            ASSERT_TRUE(r == 0 || r == 10) << "pixel " << x << "," << y << " drawn " << r / 10 << " times";
            if (r) {
                if (first < 0) first = x;
                EXPECT_EQ(last, x - 1 < first ? -1 : x - 1) << "hole at row " << y;
                last = x;
                ++covered;
            }
        }
    }
    // Rows 3..39 (ceil of the top and bottom y) are covered; spot checks on both triangles.
    EXPECT_EQ(px(4, 3) & 0xFF, 10u);
    EXPECT_EQ(px(30, 30) & 0xFF, 10u);
    EXPECT_EQ(px(3, 2) & 0xFF, 0u);
    EXPECT_GT(covered, 900);
}

TEST_F(GsDraw, FlatShadingUsesTheLastVertex) {
    clear(rgba(0, 0, 0, 0));
    Packet p;
    p.tag(3, true, 0, 2, 0x51, true, reg::Prim{.type = 3}.bits()); // flat
    const uint64_t colors[3] = {0x10, 0x20, 0x30};
    const double v[3][2] = {{0, 0}, {40, 0}, {0, 40}};
    for (int i = 0; i < 3; ++i) {
        p.qword(colors[i], 0);
        p.qword(uint64_t(uint32_t(v[i][0] * 16)) | uint64_t(uint32_t(v[i][1] * 16)) << 32, 0);
    }
    p.send();
    EXPECT_EQ(px(5, 5) & 0xFF, 0x30u);
    EXPECT_EQ(px(30, 2) & 0xFF, 0x30u);
}

TEST_F(GsDraw, TexturedPsmt8QuadShowsThePalette) {
    clear(rgba(0, 0, 0, 0));
    // 16 x 16 indices at block 0x100, a CSM1 palette at block 0x140.
    std::vector<uint8_t> idx(256), pal(1024);
    for (int i = 0; i < 256; ++i) idx[i] = uint8_t(255 - i);
    uint32_t colour[256];
    for (uint32_t i = 0; i < 256; ++i)
        colour[i] = i | ((i * 5) & 255) << 8 | ((i * 11) & 255) << 16 | 0x80u << 24;
    for (uint32_t p = 0; p < 256; ++p) {
        uint32_t i = (p & ~0x18u) | ((p & 8) << 1) | ((p & 16) >> 1);
        std::memcpy(&pal[4 * p], &colour[i], 4);
    }
    upload(0x100, 2, PSMT8, 0, 0, 16, 16, idx);
    upload(0x140, 1, PSMCT32, 0, 0, 16, 16, pal);
    // 16x16, RGBA, DECAL, CLD 1.
    texturedSprite({.tbp0 = 0x100,
                    .tbw = 2,
                    .psm = PSMT8,
                    .tw = 4,
                    .th = 4,
                    .tcc = true,
                    .tfx = 1,
                    .cbp = 0x140,
                    .cld = 1},
                   {}, {.wms = 1, .wmt = 1}, 16, 16, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(px(x, y), colour[255 - (x + 16 * y)]) << x << "," << y;
}

// Sampled textures are decoded once; a later upload or a draw into their pages must be seen.
TEST_F(GsDraw, TextureChangesAreSeenByLaterPrimitives) {
    auto drawTextured = [] { // 8x8 CT32, DECAL
        texturedSprite({.tbp0 = 0x100, .tbw = 1, .tw = 3, .th = 3, .tcc = true, .tfx = 1}, {}, {}, 8, 8, 8,
                       8);
    };
    auto fill = [](uint32_t v) {
        std::vector<uint8_t> tex(8 * 8 * 4);
        for (size_t i = 0; i < tex.size(); i += 4) std::memcpy(&tex[i], &v, 4);
        return tex;
    };
    upload(0x100, 1, PSMCT32, 0, 0, 8, 8, fill(0x80000011));
    drawTextured();
    EXPECT_EQ(px(3, 3), 0x80000011u);
    upload(0x100, 1, PSMCT32, 0, 0, 8, 8, fill(0x80000022));
    drawTextured();
    EXPECT_EQ(px(3, 3), 0x80000022u);
    // Render into the texture (block 0x100 = page 8), then sample it again.
    Packet p;
    p.ad(FRAME_1, frame(8, 1, PSMCT32), true);
    p.send();
    sprite(0, 0, 8, 8, rgba(0x33, 0, 0, 0x80));
    Packet back;
    back.ad(FRAME_1, frame(0, 1, PSMCT32), true);
    back.send();
    drawTextured();
    EXPECT_EQ(px(3, 3), 0x80000033u);
}

// A 4 x 4 texture whose texel (u, v) has red = 10 * u + v, sampled along row 1 from u = -4 to 12.
TEST_F(GsDraw, WrapModesMapTexelColumns) {
    std::vector<uint8_t> tex(4 * 4 * 4);
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t u = 0; u < 4; ++u) {
            uint32_t c = (10 * u + v) | 0x80000000u;
            std::memcpy(&tex[4 * (u + 4 * v)], &c, 4);
        }
    upload(0x100, 1, PSMCT32, 0, 0, 4, 4, tex);
    struct Case {
        reg::Clamp clamp;
        int expect[16]; // u = -4 .. 11
    } cases[] = {
        {{.wms = 0}, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},                       // REPEAT
        {{.wms = 1}, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}},                       // CLAMP
        {{.wms = 2, .minu = 1, .maxu = 2}, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}, // REGION_CLAMP
        {{.wms = 3, .minu = 1, .maxu = 2}, {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3}}, // REGION_REPEAT
    };
    for (const Case& c : cases) {
        clear(rgba(0, 0, 0, 0));
        // s runs from -1 to 3 over 16 pixels: pixel x samples u = x - 4 (nearest); t = 1.5 / 4 is row 1.
        Packet r;
        r.ad(TEX0_1,
             reg::Tex0{.tbp0 = 0x100, .tbw = 1, .tw = 2, .th = 2, .tcc = true, .tfx = 1}.bits()); // DECAL
        r.ad(TEX1_1, reg::Tex1{}.bits());
        r.ad(CLAMP_1, c.clamp.bits());
        r.ad(PRIM, reg::Prim{.type = 6, .tme = true}.bits());
        r.ad(ST, reg::St{.s = -1.0f, .t = 0.375f}.bits());
        r.ad(RGBAQ, rgba(0x80, 0x80, 0x80, 0x80));
        r.ad(XYZ2, xyz(0, 0));
        r.ad(ST, reg::St{.s = 3.0f, .t = 0.375f}.bits());
        r.ad(XYZ2, xyz(16, 1), true);
        r.send();
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(int(px(x, 0) & 0xFF), 10 * c.expect[x] + 1) << "clamp " << c.clamp.bits() << " x " << x;
    }
}

// Texel (200, 100, 50, 0x40) under vertex colour (0x40, 0x80, 0xFF, 0x60), M(a, b) = a * b >> 7.
TEST_F(GsDraw, TextureFunctionsCombineAsTheTableSays) {
    std::vector<uint8_t> tex = {200, 100, 50, 0x40};
    upload(0x100, 1, PSMCT32, 0, 0, 1, 1, tex);
    struct Case {
        uint64_t tfx, tcc;
        uint32_t expect;
    } cases[] = {
        {0, 1, 0x30636464}, {0, 0, 0x60636464}, // MODULATE
        {1, 1, 0x403264C8}, {1, 0, 0x603264C8}, // DECAL
        {2, 1, 0xA0C3C4C4}, {2, 0, 0x60C3C4C4}, // HIGHLIGHT
        {3, 1, 0x40C3C4C4}, {3, 0, 0x60C3C4C4}, // HIGHLIGHT2
    };
    for (const Case& c : cases) {
        Packet p;
        p.ad(RGBAQ, rgba(0x40, 0x80, 0xFF, 0x60), true);
        p.send();
        texturedSprite({.tbp0 = 0x100, .tbw = 1, .tcc = c.tcc != 0, .tfx = uint32_t(c.tfx)}, {}, {}, 1, 1, 4,
                       4);
        EXPECT_EQ(px(1, 1), c.expect) << "tfx " << c.tfx << " tcc " << c.tcc;
    }
}

// PSMCT16: 5:5:5:1 conversion, FBA forcing the alpha bit, and the destination alpha test on bit 15.
TEST_F(GsDraw, SixteenBitFrameConvertsAndTestsItsAlphaBit) {
    auto px16 = [](int x, int y) {
        return readPixel(mem(), PSMCT16, pixelAddress(*layoutOf(PSMCT16), 0, 1, uint32_t(x), uint32_t(y)));
    };
    Packet p;
    p.ad(FRAME_1, frame(0, 1, PSMCT16), true);
    p.send();
    sprite(0, 0, 8, 8, rgba(0, 0, 0, 0));
    sprite(0, 0, 4, 8, rgba(0xF8, 0x80, 0x08, 0x80)); // alpha bit set on the left half
    EXPECT_EQ(px16(1, 1), 0x861Fu);
    Packet fba;
    fba.ad(FBA_1, 1, true);
    fba.send();
    sprite(4, 0, 6, 8, rgba(0x08, 0, 0, 0x00));
    EXPECT_EQ(px16(5, 1), 0x8001u);
    Packet off;
    off.ad(FBA_1, 0);
    off.ad(TEST_1, reg::Test{.date = true, .datm = false, .zte = true, .ztst = 1}.bits(),
           true); // where bit 15 is 0
    off.send();
    sprite(0, 0, 8, 8, rgba(0, 0xF8, 0, 0x80));
    EXPECT_EQ(px16(1, 1), 0x861Fu); // had the bit: kept
    EXPECT_EQ(px16(7, 1), 0x83E0u); // had none: drawn
}

TEST_F(GsDraw, BilinearSamplesBetweenTexels) {
    clear(rgba(0, 0, 0, 0));
    // 2 x 1 texture: black, white; a magnified sprite ramps from black to white in the middle.
    std::vector<uint8_t> tex(8, 0);
    tex[4] = tex[5] = tex[6] = 255;
    upload(0x100, 1, PSMCT32, 0, 0, 2, 1, tex);
    // 2x1, DECAL, RGB, bilinear, CLAMP.
    texturedSprite({.tbp0 = 0x100, .tbw = 1, .tw = 1, .th = 0, .tfx = 1}, {.mmag = true, .mmin = 1},
                   {.wms = 1, .wmt = 1}, 2, 1, 32, 1);
    EXPECT_EQ(px(0, 0) & 0xFF, 0u); // u = 0: left of the first texel centre, clamped
    EXPECT_EQ(px(31, 0) & 0xFF, 255u);
    uint32_t mid = px(16, 0) & 0xFF; // u = 1.0: halfway between the centres
    EXPECT_GE(mid, 126u);
    EXPECT_LE(mid, 129u);
    for (int x = 1; x < 32; ++x) EXPECT_GE(px(x, 0) & 0xFF, px(x - 1, 0) & 0xFF);
}

// Half-transparent blue over red: Cv = ((A - B) * C >> 7) + D per channel.
TEST_F(GsDraw, BlendOverRedFollowsTheFormula) {
    struct Case {
        reg::Alpha alpha;
        uint32_t srcAlpha;
        uint32_t r, b;
    } cases[] = {
        {{.a = 0, .b = 1, .c = 0, .d = 1}, 0x40, 127, 127},              // (Cs - Cd) * As + Cd
        {{.a = 0, .b = 1, .c = 2, .d = 1, .fix = 0x40}, 0x80, 127, 127}, // (Cs - Cd) * FIX + Cd
        {{.a = 0, .b = 2, .c = 0, .d = 1}, 0x40, 255, 127},              // Cs * As + Cd
        {{.a = 2, .b = 0, .c = 0, .d = 1}, 0x80, 255, 0}, // Cd - Cs * As, clamped at 0 for blue
    };
    for (const Case& c : cases) {
        clear(rgba(255, 0, 0, 0x80));
        Packet p;
        p.ad(ALPHA_1, c.alpha.bits(), true);
        p.send();
        sprite(0, 0, 8, 8, rgba(0, 0, 255, c.srcAlpha), 0, reg::Prim{.type = 6, .abe = true}.bits());
        uint32_t v = px(3, 3);
        EXPECT_EQ(v & 0xFF, c.r) << std::hex << c.alpha.bits();
        EXPECT_EQ((v >> 8) & 0xFF, 0u);
        EXPECT_EQ((v >> 16) & 0xFF, c.b) << std::hex << c.alpha.bits();
        EXPECT_EQ(v >> 24, c.srcAlpha); // alpha is written, not blended
    }
}

TEST_F(GsDraw, DepthTestKeepsTheNearerTriangle) {
    for (int order = 0; order < 2; ++order) {
        Packet p;
        p.ad(ZBUF_1, reg::Zbuf{.zbp = 8, .psm = 1}.bits()); // Z24, written
        p.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits(), true);
        p.send();
        clear(rgba(0, 0, 0, 0)); // also clears Z to 0
        Packet t;
        t.ad(TEST_1, reg::Test{.zte = true, .ztst = 3}.bits(), true); // GREATER
        t.send();
        auto tri = [](uint32_t z, uint64_t colour, double shift) {
            Packet q;
            q.ad(PRIM, reg::Prim{.type = 3}.bits());
            q.ad(RGBAQ, colour);
            q.ad(XYZ2, xyz(0 + shift, 0, z));
            q.ad(XYZ2, xyz(48 + shift, 0, z));
            q.ad(XYZ2, xyz(0 + shift, 48, z), true);
            q.send();
        };
        if (order == 0) {
            tri(1000, rgba(255, 0, 0, 0x80), 0);
            tri(500, rgba(0, 255, 0, 0x80), 8);
        } else {
            tri(500, rgba(0, 255, 0, 0x80), 8);
            tri(1000, rgba(255, 0, 0, 0x80), 0);
        }
        EXPECT_EQ(px(12, 10) & 0xFFFFFF, 0x0000FFu) << "order " << order; // overlap: the nearer (red)
        EXPECT_EQ(px(40, 10) & 0xFFFFFF, 0x00FF00u) << "order " << order; // green alone
        uint32_t z = readPixel(localMemory(), PSMZ24, pixelAddress(*layoutOf(PSMZ24), 8 * 32, 1, 12, 10));
        EXPECT_EQ(z, 1000u);
    }
}

TEST_F(GsDraw, ScissorClipsInclusively) {
    clear(rgba(0, 0, 0, 0));
    Packet p;
    p.ad(SCISSOR_1, scissor(10, 19, 5, 9), true);
    p.send();
    sprite(0, 0, 64, 64, rgba(7, 0, 0, 0x80));
    EXPECT_EQ(litOnlyInside(10, 20, 5, 10), 10 * 5);
}

TEST_F(GsDraw, AlphaTestFailModes) {
    struct Case {
        uint64_t afail;
        bool colour, z;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        Packet p;
        p.ad(ZBUF_1, reg::Zbuf{.zbp = 8, .psm = 1}.bits());
        p.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits(), true);
        p.send();
        clear(rgba(0, 0, 0, 0));
        Packet t;
        // ATE, GREATER than 0x40, AFAIL as given.
        t.ad(TEST_1,
             reg::Test{
                 .ate = true, .atst = 6, .aref = 0x40, .afail = uint32_t(c.afail), .zte = true, .ztst = 1}
                 .bits(),
             true);
        t.send();
        sprite(0, 0, 4, 4, rgba(50, 0, 0, 0x20), 77);
        EXPECT_EQ((px(1, 1) & 0xFF) == 50, c.colour) << c.afail;
        uint32_t z = readPixel(localMemory(), PSMZ24, pixelAddress(*layoutOf(PSMZ24), 8 * 32, 1, 1, 1));
        EXPECT_EQ(z == 77, c.z) << c.afail;
        if (c.afail == 3) {
            EXPECT_EQ(px(1, 1) >> 24, 0u); // RGB only: alpha kept
        }
    }
}

TEST_F(GsDraw, UnknownRegisterIsSkippedWithOneMessage) {
    clear(rgba(0, 0, 0, 0));
    testing::internal::CaptureStderr();
    Packet p;
    p.tag(4, true, 0, 1, 0xE);
    p.qword(1, 0x70); // no such register
    p.qword(2, 0x71);
    p.qword(6, PRIM);
    p.qword(rgba(1, 2, 3, 0x80), RGBAQ);
    p.send();
    sprite(0, 0, 4, 4, rgba(5, 0, 0, 0x80));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown register 0x70"), std::string::npos) << err;
    EXPECT_EQ(err.find("0x71"), std::string::npos) << "one message per packet: " << err;
    EXPECT_EQ(px(1, 1) & 0xFF, 5u); // the next packet draws normally
}

TEST_F(GsDraw, PathOnePacketRunningPastItsDataIsCut) {
    clear(rgba(0, 0, 0, 0));
    testing::internal::CaptureStderr();
    Packet p;
    p.tag(10, true, 0, 1, 0xE); // claims 10 qwords, has 1
    p.qword(6, PRIM);
    p.send(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("runs past"), std::string::npos) << err;
    // The next kick starts with a fresh tag; trailing data after its EOP is ignored.
    Packet q;
    q.ad(PRIM, reg::Prim{.type = 6}.bits());
    q.ad(RGBAQ, rgba(8, 0, 0, 0x80));
    q.ad(XYZ2, xyz(0, 0));
    q.ad(XYZ2, xyz(4, 4), true);
    q.qword(0xDEAD, 0xBEEF);
    q.send(1);
    EXPECT_EQ(px(1, 1) & 0xFF, 8u);
}

TEST_F(GsDraw, ExcessImageDataIsSkipped) {
    testing::internal::CaptureStderr();
    Packet p;
    p.ad(BITBLTBUF, reg::BitBltBuf{.dbp = 0x100, .dbw = 1}.bits());
    p.ad(TRXPOS, reg::TrxPos{}.bits());
    p.ad(TRXREG, reg::TrxReg{.rrw = 4, .rrh = 1}.bits());
    p.ad(TRXDIR, 0);
    p.tag(3, true, 2, 0, 0); // one qword needed, three sent
    p.qword(0x0000000200000001ull, 0x0000000400000003ull);
    p.qword(~0ull, ~0ull);
    p.qword(~0ull, ~0ull);
    p.send();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("image data"), std::string::npos) << err;
    const Layout& L = *layoutOf(PSMCT32);
    EXPECT_EQ(readPixel(localMemory(), PSMCT32, pixelAddress(L, 0x100, 1, 3, 0)), 4u);
    EXPECT_EQ(readPixel(localMemory(), PSMCT32, pixelAddress(L, 0x100, 1, 0, 1)), 0u);
}

// A+D tags of one register (the state writes between strips) take each qword on its own: kicks, a state
// change between primitives and a transfer started in the middle, in one tag whole on paths 1 and 3 and cut
// across two transfers at every qword, write what a tag of two A+D registers writes.
TEST_F(GsDraw, AdTagsWriteAsTwoRegisterTags) {
    const uint64_t writes[][2] = {
        {PRIM, reg::Prim{.type = 6}.bits()},
        {RGBAQ, rgba(9, 1, 2, 0x80)},
        {XYZ2, xyz(0, 0)},
        {XYZ2, xyz(8, 8)},
        {SCISSOR_1, scissor(0, 31, 0, 31)},
        {RGBAQ, rgba(17, 3, 4, 0x80)},
        {XYZ2, xyz(4, 4)},
        {XYZ2, xyz(40, 40)},
        {BITBLTBUF, reg::BitBltBuf{.dbp = 0x100, .dbw = 1}.bits()},
        {TRXREG, reg::TrxReg{.rrw = 2, .rrh = 1}.bits()},
        {TRXDIR, 0},
        {PRIM, reg::Prim{.type = 3}.bits()},
        {SCISSOR_1, scissor(0, 63, 0, 63)},
        {RGBAQ, rgba(25, 5, 6, 0x80)},
        {XYZ2, xyz(60, 10)},
        {XYZ2, xyz(50, 60)},
        {XYZ2, xyz(63, 63)},
        {XYZ3, xyz(1, 1)},
    };
    constexpr uint32_t kWrites = std::size(writes);
    const auto drawn = [&](const Packet& p, int path, uint32_t cut) {
        SetUp();
        clear(rgba(0, 0, 0, 0));
        const uint32_t at = cut ? cut : p.qwc();
        gifTransfer(path, p.q.data(), at);
        if (at < p.qwc()) gifTransfer(path, p.q.data() + 2 * at, p.qwc() - at);
        return std::vector<uint8_t>(mem(), mem() + kMemBytes);
    };
    Packet one, two;
    one.tag(kWrites, false, 0, 1, 0xE);
    two.tag(kWrites / 2, false, 0, 2, 0xEE);
    for (const auto& w : writes) {
        one.qword(w[1], w[0]);
        two.qword(w[1], w[0]);
    }
    for (Packet* p : {&one, &two}) // the packet goes on after the tag: a sprite's PACKED RGBAQ, XYZ2, XYZ2
        p->tag(1, true, 0, 3, 0x551, true, reg::Prim{.type = 6}.bits())
            .qword(33, 7 | uint64_t(0x80) << 32)
            .qword(20 * 16 | uint64_t(40 * 16) << 32, 0)
            .qword(30 * 16 | uint64_t(50 * 16) << 32, 0);
    const std::vector<uint8_t> want = drawn(two, 3, 0);
    EXPECT_NE(px(2, 2) & 0xFF, 0u);
    EXPECT_NE(px(62, 60) & 0xFF, 0u);
    EXPECT_NE(px(25, 45) & 0xFF, 0u);
    for (const int path : {1, 3}) EXPECT_TRUE(drawn(one, path, 0) == want) << "path " << path;
    for (uint32_t cut = 1; cut <= kWrites; ++cut) EXPECT_TRUE(drawn(one, 3, cut) == want) << "cut at " << cut;
}

TEST_F(GsDraw, ReglistWritesRegistersAndDropsOddPadding) {
    clear(rgba(0, 0, 0, 0));
    Packet p;
    p.ad(PRIM, reg::Prim{.type = 6}.bits());
    p.tag(1, true, 1, 3, 0x5 << 8 | 0x5 << 4 | 0x1); // RGBAQ, XYZ2, XYZ2
    p.qword(rgba(3, 0, 0, 0x80), xyz(0, 0));
    p.qword(xyz(2, 2), 0x1234); // upper half is padding
    p.send();
    EXPECT_EQ(px(1, 1) & 0xFF, 3u);
    EXPECT_EQ(px(2, 2) & 0xFF, 0u);
}

} // namespace

namespace {

// A render target: sprites drawn into a 16 x 16 texture area (blocks 0x100 on) are what a textured
// sprite drawn later samples, also after the area was sampled once and drawn again in the same frame.
TEST_F(GsDraw, ATextureDrawnIntoIsSampledAsDrawnSinceLastUse) {
    auto target = [](uint32_t fbp) {
        Packet p;
        p.ad(FRAME_1, frame(fbp, 1, PSMCT32));
        p.send();
    };
    const reg::Tex0 tex{.tbp0 = 0x100, .tbw = 1, .tw = 4, .th = 4, .tcc = true, .tfx = 1}; // DECAL
    for (uint32_t red : {200u, 40u}) {
        target(0x100 / 32);
        sprite(0, 0, 16, 16, rgba(red, 0, 0, 0x80));
        target(0);
        clear(rgba(0, 0, 0, 0));
        texturedSprite(tex, {}, {}, 16, 16, 16, 16);
        EXPECT_EQ(px(5, 7) & 0xFFFFFF, red);
        EXPECT_EQ(px(15, 15) & 0xFFFFFF, red);
    }
}

} // namespace
