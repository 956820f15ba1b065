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

} // namespace
