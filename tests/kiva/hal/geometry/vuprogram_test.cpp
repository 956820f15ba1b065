// The geometry programs driven straight through VIF1: view matrices, then a sub-packet made by the
// geometry writer, on a 64 x 64 frame in pixel units (no texture).
#include "tests/support/gif_builder.h"
#include "geometry_writer.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/vugeo.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vif1_control.h"
#include "platform/ee/vu1.h"
#include "platform/ee/vu1_control.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace gstest;
using namespace vif1;

namespace {

using Mat = float[4][4];

class VuGeo : public ::testing::Test {
  protected:
    void SetUp() override {
        gs::reset();
        vu1::reset();
        vif1::reset();
        kvEngineRegisterGeoMicroCode();
        Packet p;
        p.ad(FRAME_1, frame(0, 1, gs::PSMCT32));
        p.ad(ZBUF_1, 8 | 1ull << 24 | 1ull << 32);
        p.ad(XYOFFSET_1, 0);
        p.ad(SCISSOR_1, scissor(0, 63, 0, 63));
        p.ad(TEST_1, 1ull << 16 | 1ull << 17);
        p.ad(COLCLAMP, 1, true);
        p.send();
    }
    static uint32_t px(int x, int y) {
        return gs::readPixel(gs::localMemory(), gs::PSMCT32,
                             gs::pixelAddress(*gs::layoutOf(gs::PSMCT32), 0, 1, uint32_t(x), uint32_t(y)));
    }
    static void feed(std::vector<uint32_t> w) {
        ASSERT_TRUE(vif1::feed(w.data(), static_cast<uint32_t>(w.size())));
    }
    // Program, double buffer, the five plain matrices (l2s, l2c, c2s) and, for the clip programs, the
    // templates (fans, no texture).
    static void start(uint32_t id, uint32_t base, uint32_t offset, const Mat& l2s, const Mat& l2c,
                      const Mat& c2s) {
        feed({vifCode(VIF_MPG, 2, 0), vu1::kMarkerMagic, id, ~id, 0, vifCode(VIF_BASE, 0, base),
              vifCode(VIF_OFFSET, 0, offset)});
        std::vector<uint32_t> w = {0, 0, 0, unpackCode(0x0C, 24, 0)};
        auto mat = [&](const Mat& m) {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    uint32_t u;
                    std::memcpy(&u, &m[r][c], 4);
                    w.push_back(u);
                }
        };
        Mat zero = {};
        mat(l2s), mat(l2c), mat(c2s), mat(zero), mat(zero);
        const uint64_t tag = 0x8000ull | 1ull << 46 | 0x0Dull << 47 | 3ull << 60;
        for (int i = 0; i < 4; ++i) w.insert(w.end(), {uint32_t(tag), uint32_t(tag >> 32), 0x512, 0});
        w.push_back(vifCode(VIF_MSCAL, 0, 0));
        w.insert(w.end(), 3, 0);
        feed(w);
    }
    // The first sub-packet of a square (corners (lo, lo) .. (hi, hi), z 1000) as the writer lays it out,
    // its strip drawn untextured.
    static std::vector<uint32_t> square(float lo, float hi) {
        const uint32_t red[6] = {0x80000080u, 0x80000080u, 0x80000080u,
                                 0x80000080u, 0x80000080u, 0x80000080u};
        mkdisc::GeoModel m = mkdisc::makeCube(hi - lo, red);
        m.materials[0].strips.resize(1); // the +x face: corners in y and z
        for (auto& v : m.materials[0].strips[0]) {
            const float y = v.y, z = v.z;
            v.x = y + (lo + hi) / 2, v.y = z + (lo + hi) / 2, v.z = 1000;
        }
        mkdisc::Bytes img = mkdisc::writeGeometryImage(m);
        const uint8_t* sub = img.data() + 160 + 32;
        int32_t len;
        std::memcpy(&len, sub, 4);
        std::vector<uint32_t> w(static_cast<size_t>(len) / 4);
        std::memcpy(w.data(), sub + 16, static_cast<size_t>(len));
        w[5] = GEO_PRIM_STRIP | GEO_PRIM_IIP; // header prim without texture
        return w;
    }
    static int litCount(int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (px(x, y) & 0xFF) {
                    ++n;
                    EXPECT_TRUE(x >= x0 && x < x1 && y >= y0 && y < y1) << x << "," << y;
                }
        return n;
    }
};

const Mat kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Clip volume x, y in [0, 32] (w 1), mapped back to pixels by c2s.
const Mat kL2C = {{1 / 16.0f, 0, 0, 0}, {0, 1 / 16.0f, 0, 0}, {0, 0, 0, 0}, {-1, -1, 0, 1}};
const Mat kC2S = {{16, 0, 0, 0}, {0, 16, 0, 0}, {0, 0, 1, 0}, {16, 16, 1000, 1}};

TEST_F(VuGeo, PreLitDrawsTheStripOnceAndConsumesIt) {
    start(KV_VU1_PRELIT16, 20, 502, kIdentity, kIdentity, kIdentity);
    feed(square(8, 40));
    EXPECT_EQ(litCount(8, 40, 8, 40), 32 * 32);
    // Later starts, on either buffer, find no fresh stream.
    Packet clear;
    clear.ad(PRIM, 6);
    clear.ad(RGBAQ, 0);
    clear.ad(XYZ2, xyz(0, 0));
    clear.ad(XYZ2, xyz(64, 64), true);
    clear.send();
    feed({0, 0, vifCode(VIF_MSCNT), vifCode(VIF_MSCNT)});
    EXPECT_EQ(litCount(0, 64, 0, 64), 0);
}

TEST_F(VuGeo, ClipProgramNeverDrawsOutsideTheClipVolume) {
    start(KV_VU1_TRISTRIP_CLIP16, 168, 428, kIdentity, kL2C, kC2S);
    feed(square(8, 40));
    EXPECT_EQ(litCount(8, 32, 8, 32), 24 * 24);
}

TEST_F(VuGeo, CullProgramDropsCrossingTrianglesAndKeepsInsideOnes) {
    start(KV_VU1_PRELIT_TCULL16, 20, 502, kIdentity, kL2C, kC2S);
    feed(square(8, 40));
    EXPECT_EQ(litCount(0, 64, 0, 64), 0);
    feed(square(4, 20));
    EXPECT_EQ(litCount(4, 20, 4, 20), 16 * 16);
}

// ---- output words against a one-float-at-a-time model of the programs

// A vertex's XYZ2, ST (RGBAQ's Q) and colour words as the programs' header documents them.
void modelWords(const float sp[4], const float st[2], const float col[4], bool adc, uint32_t out[12]) {
    const float q = sp[3] > 0.0f ? 1.0f / sp[3] : 0.0f;
    const float stq[4] = {st[0] * q, st[1] * q, q, 0.0f};
    std::memcpy(out, stq, 16);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = !(col[k] > 0.0f) ? 0u : col[k] >= 255.0f ? 255u : uint32_t(col[k]);
    const float x = sp[0] * q * 16.0f, y = sp[1] * q * 16.0f, z = sp[2] * q;
    out[8] = x > 0.0f && x < 65536.0f ? uint32_t(x) : 0;
    out[9] = y > 0.0f && y < 65536.0f ? uint32_t(y) : 0;
    out[10] = !(z > 0.0f) ? 0u : z >= 16777215.0f ? 16777215u : uint32_t(z);
    out[11] = adc ? 0x8000u : 0u;
}

// p times the matrix at VU qword m, ((p0 m0j + p1 m1j) + p2 m2j) + p3 m3j.
void modelXform(const uint32_t (*mem)[4], uint32_t m, const float p[4], float out[4]) {
    float r[4][4];
    for (int k = 0; k < 4; ++k) std::memcpy(r[k], mem[(m + k) & 1023], 16);
    for (int j = 0; j < 4; ++j) out[j] = p[0] * r[0][j] + p[1] * r[1][j] + p[2] * r[2][j] + p[3] * r[3][j];
}

bool modelUsable(const float sp[4]) {
    if (!(sp[3] > 0.0f)) return false;
    const float q = 1.0f / sp[3], x = sp[0] * q, y = sp[1] * q;
    return x >= 0.0f && x < 4096.0f && y >= 0.0f && y < 4096.0f;
}

uint32_t modelOutcode(const float c[4]) {
    uint32_t o = 0;
    for (int k = 0; k < 3; ++k) o |= (c[k] > c[3] ? 1u : 0u) << (2 * k) | (c[k] < -c[3] ? 2u : 0u) << (2 * k);
    return o;
}

struct Rng {
    uint32_t s = 12345;
    float next(float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(s >> 8) / 16777216.0f;
    }
    uint32_t below(uint32_t n) { return uint32_t(next(0.0f, float(n))) % n; }
};

void putFloats(uint32_t* q, std::initializer_list<float> f) { std::memcpy(q, f.begin(), 4 * f.size()); }

// The screen matrix: X, Y about 0 .. 4096 with the vertex's depth moving w through 0, so vertices fall
// behind the eye, outside the coordinate range and past the depth range as well as inside.
void putScreenMatrix(uint32_t (*mem)[4], uint32_t at) {
    putFloats(mem[at], {40.0f, 3.0f, 0.5f, 0.001f});
    putFloats(mem[at + 1], {-2.0f, 40.0f, 0.25f, 0.002f});
    putFloats(mem[at + 2], {1.0f, 2.0f, 900.0f, 0.01f});
    putFloats(mem[at + 3], {2000.0f, 2000.0f, 50000.0f, 1.0f});
}

const float kNaN = std::nanf(""), kInf = INFINITY;

// Colours and normals: awkward values among the random ones.
float awkward(Rng& r, uint32_t i, float lo, float hi) {
    static const float specials[] = {kNaN, -0.0f, 0.0f, 254.999f, 255.0f, 255.5f, -kInf, kInf, 1e-40f};
    return i % 5 == 4 ? specials[r.below(9)] : r.next(lo, hi);
}

// Runs the program under id on the stream that fill writes at TOP (which it returns), with BASE base and
// OFFSET offset: MSCAL 0, then MSCNT.
template <typename Fill> uint32_t runOnStream(uint32_t id, uint32_t base, uint32_t offset, Fill fill) {
    using namespace vif1;
    const std::vector<uint32_t> w = {
        vifCode(VIF_MPG, 2, 0),         vu1::kMarkerMagic,       id, ~id, 0, vifCode(VIF_BASE, 0, base),
        vifCode(VIF_OFFSET, 0, offset), vifCode(VIF_MSCAL, 0, 0)};
    EXPECT_TRUE(vif1::feed(w.data(), uint32_t(w.size())));
    const uint32_t top = vu1::state().tops;
    fill(vu1::state().mem, top);
    const uint32_t go = vifCode(VIF_MSCNT);
    EXPECT_TRUE(vif1::feed(&go, 1));
    return top;
}

// Compares the strip's tag and vertex words at hdr with the model's.
void expectStrip(uint32_t hdr, uint32_t n, uint32_t prim, const std::vector<uint32_t>& words) {
    const uint32_t* t = vu1::state().qw(hdr);
    const uint64_t tag = n | 0x8000ull | 1ull << 46 | uint64_t{prim} << 47 | 3ull << 60;
    EXPECT_EQ(t[0], uint32_t(tag));
    EXPECT_EQ(t[1], uint32_t(tag >> 32));
    EXPECT_EQ(t[2], 0x512u);
    for (uint32_t i = 0; i < 12 * n; ++i)
        ASSERT_EQ(vu1::state().qw(hdr + 1 + i / 4)[i % 4], words[i])
            << "vertex " << i / 12 << " word " << i % 12;
}

// The skinned programs, lit and not, over random bones, weights, positions and colours or normals with
// awkward values, as one stream at a plain place and one that wraps past the end of data memory over the
// matrices (its vertices are written where the program still reads them).
TEST_F(VuGeo, SkinnedProgramsWriteTheSameWordsAsOneFloatAtATime) {
    struct Case {
        uint32_t id;
        bool lit;
        uint32_t base, offset;
    };
    // 638 / 192: the game's; 43 / 0: the strip over the last bones and the colour scale; 1000 / 0: the strip
    // wraps over the first matrices.
    const Case cases[] = {{KV_VU1_VERTEX_CACHE, false, 638, 192}, {KV_VU1_VERTEX_CACHE_LIT16, true, 638, 192},
                          {KV_VU1_VERTEX_CACHE, false, 43, 0},    {KV_VU1_VERTEX_CACHE_LIT16, true, 43, 0},
                          {KV_VU1_VERTEX_CACHE, false, 1000, 0},  {KV_VU1_VERTEX_CACHE_LIT16, true, 1000, 0}};
    const float weights[] = {1.0f, 1.0f, 0.25f, 0.0f, 0.7f, -0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        vu1::reset();
        Rng r;
        const uint32_t n = 61;
        uint32_t before[1024][4];
        std::vector<bool> noKick(n);
        const uint32_t prim = GEO_PRIM_STRIP | GEO_PRIM_IIP | GEO_PRIM_TME;
        const uint32_t top = runOnStream(c.id, c.base, c.offset, [&](uint32_t(*mem)[4], uint32_t at) {
            putScreenMatrix(mem, 0);
            for (uint32_t k = 4; k < 60; ++k)
                putFloats(mem[k], {r.next(-2, 2), r.next(-2, 2), r.next(-2, 2), r.next(-2, 2)});
            for (uint32_t k = 8; k < 12; ++k) // the colour matrix: past 0 and 255 both ways
                putFloats(mem[k], {r.next(-200, 400), r.next(-200, 400), r.next(-200, 400), 1.0f});
            putFloats(mem[60], {1.0f, 0.5f, 2.0f, 1.0f});
            uint32_t* h = mem[(at + 6) & 1023];
            h[0] = n, h[1] = prim, h[2] = c.lit ? GEO_STREAM_LIT : 0, h[3] = GEO_STREAM_MAGIC;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t* q0 = mem[(at + 7 + 3 * i) & 1023];
                uint32_t* q1 = mem[(at + 8 + 3 * i) & 1023];
                uint32_t* q2 = mem[(at + 9 + 3 * i) & 1023];
                noKick[i] = i < 2 || r.below(6) == 0;
                putFloats(q0, {r.next(-60, 60), r.next(-60, 60), r.next(-120, 60)});
                q0[3] = noKick[i] ? GEO_VTX_NOKICK : 0;
                putFloats(q1, {r.next(0, 1), r.next(0, 1), weights[r.below(6)]});
                q1[3] = r.below(12) | r.below(12) << 8;
                if (i == 7)
                    putFloats(q2, {0.0f, 0.0f, 0.0f, 0.0f}); // a normal of no length
                else
                    putFloats(q2, {awkward(r, i, -20, 300), awkward(r, i + 1, -20, 300),
                                   awkward(r, i + 2, -20, 300), awkward(r, i + 3, -20, 300)});
            }
            std::memcpy(before, mem, sizeof before);
        });
        // The model, from memory as it was before the run, once the program has consumed the stream (which
        // comes before it reads the matrices).
        const uint32_t hdr = top + 6;
        before[hdr & 1023][3] = 0;
        std::vector<uint32_t> words(12 * n);
        std::vector<bool> usable(n);
        bool any = false;
        for (uint32_t i = 0; i < n; ++i) {
            float q0[4], q1[4], q2[4];
            std::memcpy(q0, before[(hdr + 1 + 3 * i) & 1023], 16);
            std::memcpy(q1, before[(hdr + 2 + 3 * i) & 1023], 16);
            std::memcpy(q2, before[(hdr + 3 + 3 * i) & 1023], 16);
            const uint32_t bones = before[(hdr + 2 + 3 * i) & 1023][3];
            const uint32_t m0 = 12 + 4 * (bones & 0xFF), m1 = 12 + 4 * (bones >> 8 & 0xFF);
            const float w0 = q1[2], p[4] = {q0[0], q0[1], q0[2], 1.0f};
            float pm[4], t[4], sp[4], col[4];
            modelXform(before, m0, p, pm);
            if (w0 != 1.0f) {
                modelXform(before, m1, p, t);
                for (int k = 0; k < 4; ++k) pm[k] = w0 * pm[k] + (1.0f - w0) * t[k];
            }
            modelXform(before, 0, pm, sp);
            if (c.lit) {
                const float nv[4] = {q2[0], q2[1], q2[2], 0.0f};
                float nm[4], d[4];
                modelXform(before, m0, nv, nm);
                if (w0 != 1.0f) {
                    modelXform(before, m1, nv, t);
                    for (int k = 0; k < 3; ++k) nm[k] = w0 * nm[k] + (1.0f - w0) * t[k];
                }
                const float len2 = nm[0] * nm[0] + nm[1] * nm[1] + nm[2] * nm[2];
                const float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
                const float nn[4] = {nm[0] * inv, nm[1] * inv, nm[2] * inv, 1.0f};
                modelXform(before, 4, nn, d);
                for (int k = 0; k < 3; ++k) d[k] = d[k] > 0.0f ? d[k] : 0.0f;
                d[3] = 1.0f;
                modelXform(before, 8, d, col);
                col[3] = 128.0f;
            } else {
                std::memcpy(col, q2, 16);
            }
            float scale[4];
            std::memcpy(scale, before[60], 16);
            for (int k = 0; k < 4; ++k) col[k] *= scale[k];
            usable[i] = modelUsable(sp);
            const bool drawn = i >= 2 && !noKick[i] && usable[i - 2] && usable[i - 1] && usable[i];
            any |= drawn;
            modelWords(sp, q1, col, !drawn, &words[12 * i]);
        }
        if (c.base == 638) { // elsewhere the matrices are partly the stream's words
            ASSERT_TRUE(any);
        }
        expectStrip(hdr, n, prim, words);
    }
}

// A vertex with a bone slot outside the group (slots 0-11) stops its whole stream: nothing is written over
// it. Either slot, the first or the last vertex, at the limit, past 127 and where the low slot carries
// into the high one; the word's upper half is not a slot.
TEST_F(VuGeo, SkinnedStreamWithASlotOutsideTheGroupIsNotDrawn) {
    struct Case {
        uint32_t bones, at;
        bool drawn;
    };
    const Case cases[] = {{0x0B0B, 5, true},  {0xFFFF0B00, 0, true}, {0x000C, 0, false}, {0x0C00, 5, false},
                          {0x007F, 5, false}, {0x0080, 5, false},    {0x008C, 5, false}, {0x8C00, 0, false},
                          {0x0B8C, 5, false}, {0xFFFF, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bones);
        vu1::reset();
        const uint32_t n = 6;
        uint32_t before[1024][4];
        const uint32_t top = runOnStream(KV_VU1_VERTEX_CACHE, 638, 192, [&](uint32_t(*mem)[4], uint32_t at) {
            putScreenMatrix(mem, 0);
            for (uint32_t k = 12; k < 60; ++k) putFloats(mem[k], {k % 4 == 0 ? 1.0f : 0.0f, 0, 0, 0});
            putFloats(mem[60], {1.0f, 1.0f, 1.0f, 1.0f});
            uint32_t* h = mem[(at + 6) & 1023];
            h[0] = n, h[1] = GEO_PRIM_STRIP, h[2] = 0, h[3] = GEO_STREAM_MAGIC;
            for (uint32_t i = 0; i < n; ++i) {
                putFloats(mem[(at + 7 + 3 * i) & 1023], {float(i), 2.0f * float(i % 2), 10.0f, 0.0f});
                putFloats(mem[(at + 8 + 3 * i) & 1023], {0.5f, 0.5f, 1.0f});
                mem[(at + 8 + 3 * i) & 1023][3] = i == c.at ? c.bones : (i + 6) % 12 | (11 - i) << 8;
                putFloats(mem[(at + 9 + 3 * i) & 1023], {10.0f, 20.0f, 30.0f, 40.0f});
            }
            std::memcpy(before, mem, sizeof before);
        });
        bool same = true;
        for (uint32_t q = top + 7; q < top + 7 + 3 * n; ++q)
            same &= std::memcmp(vu1::state().qw(q), before[q & 1023], 16) == 0;
        EXPECT_EQ(!same, c.drawn);
    }
}

// The plain programs without and with the clip-volume test (vertices outside it draw no triangle in the
// strip): random positions and colours with awkward values.
TEST_F(VuGeo, PlainProgramsWriteTheSameWordsAsOneFloatAtATime) {
    for (const uint32_t id : {uint32_t(KV_VU1_PRELIT16), uint32_t(KV_VU1_PRELIT_TCULL16)}) {
        SCOPED_TRACE(id);
        vu1::reset();
        Rng r;
        const uint32_t n = GEO_MAX_PLAIN_VERTICES;
        uint32_t before[1024][4];
        const uint32_t prim = GEO_PRIM_STRIP | GEO_PRIM_TME | GEO_PRIM_ABE;
        const uint32_t top = runOnStream(id, 20, 502, [&](uint32_t(*mem)[4], uint32_t at) {
            putScreenMatrix(mem, 0);
            // Clip volume: |x|, |y|, |z| within w for about half the vertices.
            putFloats(mem[4], {1 / 40.0f, 0, 0, 0});
            putFloats(mem[5], {0, 1 / 40.0f, 0, 0});
            putFloats(mem[6], {0, 0, 1 / 80.0f, 0});
            putFloats(mem[7], {0, 0, 0.5f, 1});
            uint32_t* h = mem[at];
            h[0] = n, h[1] = prim, h[2] = 0, h[3] = GEO_STREAM_MAGIC;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t* q0 = mem[at + 1 + 3 * i];
                putFloats(q0, {r.next(-60, 60), r.next(-60, 60), r.next(-120, 60)});
                q0[3] = i < 2 || r.below(6) == 0 ? GEO_VTX_NOKICK : 0;
                putFloats(mem[at + 2 + 3 * i], {r.next(0, 1), r.next(0, 1), r.next(-9, 9), r.next(-9, 9)});
                putFloats(mem[at + 3 + 3 * i], {awkward(r, i, -20, 300), awkward(r, i + 1, -20, 300),
                                                awkward(r, i + 2, -20, 300), awkward(r, i + 3, -20, 300)});
            }
            std::memcpy(before, mem, sizeof before);
        });
        const bool cull = id == KV_VU1_PRELIT_TCULL16;
        std::vector<uint32_t> words(12 * n);
        std::vector<bool> good(n);
        bool any = false;
        for (uint32_t i = 0; i < n; ++i) {
            float q0[4], q1[4], q2[4], sp[4], cp[4];
            std::memcpy(q0, before[top + 1 + 3 * i], 16);
            std::memcpy(q1, before[top + 2 + 3 * i], 16);
            std::memcpy(q2, before[top + 3 + 3 * i], 16);
            const float p[4] = {q0[0], q0[1], q0[2], 1.0f};
            modelXform(before, 0, p, sp);
            modelXform(before, 4, p, cp);
            good[i] = modelUsable(sp) && (!cull || modelOutcode(cp) == 0);
            const bool drawn = i >= 2 && !(before[top + 1 + 3 * i][3] & GEO_VTX_NOKICK) && good[i - 2] &&
                               good[i - 1] && good[i];
            any |= drawn;
            modelWords(sp, q1, q2, !drawn, &words[12 * i]);
        }
        ASSERT_TRUE(any);
        expectStrip(top, n, prim, words);
    }
}

} // namespace
