// A geometry frame's drawing half: 300 instanced cubes (packets of 27 in the culling mode) and two
// skinned, lit 27-bone figures, fed through VIF1 to the native VU1 programs and the GS rasterizer on a
// 640 x 448 frame. The time per iteration is the time per frame (milliseconds).
#include "geometry_writer.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/vugeo.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vu1.h"
#include "platform/gs/gs.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace vif1;

namespace {

using Words = std::vector<uint32_t>;

void put(Words& w, const void* p, size_t bytes) {
    const auto* u = static_cast<const uint32_t*>(p);
    w.insert(w.end(), u, u + bytes / 4);
}
void ad(Words& w, uint32_t reg, uint64_t v) { w.insert(w.end(), {uint32_t(v), uint32_t(v >> 32), reg, 0}); }

// Local-to-screen and local-to-clip of a model at camera-space position (x, y, z); plane distance 512.
void matrices(float x, float y, float z, float l2s[4][4], float l2c[4][4]) {
    const float d = 512, n = 1, f = 65536, zmax = 16777215, zmin = 1;
    const float A = f * (n * (zmax - zmin)) / (f - n), B = (zmin * f - zmax * n) / (f - n);
    float p[4][4] = {{d, 0, 0, 0}, {0, d * 0.9f, 0, 0}, {2048, 2048, B, 1}, {0, 0, A, 0}};
    float c[4][4] = {{d / 2047, 0, 0, 0}, {0, d / 2047, 0, 0}, {0, 0, (f + n) / (f - n), 1}, {0, 0, -2 * f * n / (f - n), 0}};
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 3; ++r) l2s[r][k] = p[r][k], l2c[r][k] = c[r][k];
        l2s[3][k] = x * p[0][k] + y * p[1][k] + z * p[2][k] + p[3][k];
        l2c[3][k] = x * c[0][k] + y * c[1][k] + z * c[2][k] + c[3][k];
    }
}

// The data of every sub-packet of the image's first material.
std::vector<Words> subPackets(const mkdisc::Bytes& img, size_t first) {
    std::vector<Words> out;
    uint32_t n, qwc;
    std::memcpy(&n, img.data() + first + 8, 4);
    std::memcpy(&qwc, img.data() + first + 16, 4);
    size_t at = first + 32, end = at + qwc * 16;
    while (at < end) {
        int32_t len;
        std::memcpy(&len, img.data() + at, 4);
        Words w(static_cast<size_t>(len) / 4);
        std::memcpy(w.data(), img.data() + at + 16, static_cast<size_t>(len));
        out.push_back(w);
        at += 16 + static_cast<size_t>(len);
    }
    return out;
}

struct Frame {
    Words instanced, skinned;
    Frame() {
        kvEngineRegisterGeoMicroCode();
        // Frame 640 x 448 PSMCT32 at page 0, Z24 at page 140, GEQUAL.
        Words env = {0, 0, 0, 0};
        const uint64_t tag = 9 | 0x8000ull | 1ull << 60;
        env[0] = uint32_t(tag), env[1] = uint32_t(tag >> 32), env[2] = 0xE;
        ad(env, 0x4C, 10ull << 16), ad(env, 0x4E, 140 | 1ull << 24), ad(env, 0x18, (1728ull * 16) | (1824ull * 16) << 32);
        ad(env, 0x40, 639ull << 16 | 447ull << 48), ad(env, 0x47, 1ull << 16 | 2ull << 17), ad(env, 0x46, 1);
        ad(env, 0x06, 10ull << 14 | 6ull << 26 | 6ull << 30 | 1ull << 34), ad(env, 0x08, 1 | 1 << 2), ad(env, 0x14, 0x20);
        gs::gifTransfer(3, env.data(), static_cast<uint32_t>(env.size() / 4));

        const uint32_t cols[6] = {0x80FF4040u, 0x8040FF40u, 0x804040FFu, 0x80FFFF40u, 0x80FF40FFu, 0x8040FFFFu};
        mkdisc::Bytes cube = mkdisc::writeGeometryImage(mkdisc::makeCube(0.5f, cols));
        Words data = subPackets(cube, 160)[0];
        data[3] = (data[3] & 0xFFFF0000u) | 522; // made resident, as the instanced builder does
        data[11] = (data[11] & 0xFFFF0000u) | 523;
        data[data.size() - 4] = 0;
        Words& w = instanced;
        w = {vifCode(VIF_MPG, 2, 0), vu1::kMarkerMagic, KV_VU1_IPRELIT_TCULL16, ~KV_VU1_IPRELIT_TCULL16, 0,
             vifCode(VIF_BASE, 0, 20), vifCode(VIF_OFFSET, 0, 502), 0};
        w.insert(w.end(), data.begin(), data.end());
        for (int packet = 0; packet * 27 < 300; ++packet) {
            const int count = std::min(27, 300 - packet * 27);
            w.insert(w.end(), {vifCode(VIF_MSCAL, 0, 0), 0, vifCode(VIF_FLUSHE), unpackCode(0x0C, 55, 0)});
            w.insert(w.end(), {uint32_t(count), 8, 0, 0});
            for (int k = 0; k < 54; ++k) {
                const float c[4] = {128, 128, 128, 128};
                put(w, c, 16);
            }
            w.insert(w.end(), {0, 0, vifCode(VIF_FLUSHE), unpackCode(0x0C, uint32_t(count * 8), 55)});
            for (int k = 0; k < count; ++k) {
                const int i = packet * 27 + k;
                float l2s[4][4], l2c[4][4];
                matrices(float(i % 20) - 9.5f, float(i / 20) * 0.6f - 4.5f, 12.0f, l2s, l2c);
                put(w, l2s, 64), put(w, l2c, 64);
            }
            w.insert(w.end(), {0, 0, vifCode(VIF_MSCNT), vifCode(VIF_FLUSH)});
        }

        mkdisc::GeoModel fig = mkdisc::makeJointedFigure(true);
        mkdisc::Bytes img = mkdisc::writeGeometryImage(fig);
        Words& s = skinned;
        s = {vifCode(VIF_MPG, 2, 0), vu1::kMarkerMagic, KV_VU1_VERTEX_CACHE_LIT16, ~KV_VU1_VERTEX_CACHE_LIT16, 0,
             vifCode(VIF_BASE, 0, 638), vifCode(VIF_OFFSET, 0, 192), 0};
        for (int copy = 0; copy < 2; ++copy)
            for (const Words& sp : subPackets(img, 176 + 27 * 64)) {
                const uint32_t bones = sp[0] & 0xFFFF ? (sp[0] >> 16) : 0; // group count, bone count
                if (bones) { // first of a group: the bone packet
                    s.insert(s.end(), {0, 0, 0, unpackCode(0x0C, 61, 0)});
                    float l2s[4][4], l2c[4][4];
                    matrices(copy ? 1.0f : -1.0f, -0.9f, 5.0f, l2s, l2c);
                    put(s, l2s, 64);
                    float light[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
                    float colour[4][4] = {{102, 102, 102, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {20, 20, 20, 0}};
                    put(s, light, 64), put(s, colour, 64);
                    for (int b = 0; b < 12; ++b) {
                        float id[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
                        put(s, id, 64);
                    }
                    const float scale[4] = {1, 1, 1, 1};
                    put(s, scale, 16);
                    s.insert(s.end(), {0, 0, 0, vifCode(VIF_MSCAL, 0, 0)});
                    const size_t skip = geoBoneListBytes(bones) / 4;
                    s.insert(s.end(), sp.begin() + long(skip), sp.end());
                } else {
                    s.insert(s.end(), sp.begin(), sp.end());
                }
            }
    }
};

void BM_GeometryFrame(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        vif1::feed(f.instanced.data(), static_cast<uint32_t>(f.instanced.size()));
        vif1::endTransfer();
        vif1::feed(f.skinned.data(), static_cast<uint32_t>(f.skinned.size()));
        vif1::endTransfer();
    }
}
BENCHMARK(BM_GeometryFrame)->Unit(benchmark::kMillisecond);

} // namespace
