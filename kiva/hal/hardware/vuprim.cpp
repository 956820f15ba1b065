#include "hal/hardware/vuprim.h"

#include "hal/hardware/hengine.h"
#include "platform/ee/vu1.h"

#include <cstring>

namespace {

constexpr u32 MAX_VERTICES = 4; // line 2, triangle 3, quad 4
constexpr f32 MAX_Z = 16777215.0f;

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
u32 bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
// FTOI4: 12.4 fixed point, truncated, held to the 16-bit coordinate field.
u32 fixed4(f32 v) { return static_cast<u32>(clampf(v * 16.0f, 0.0f, 65535.0f)); }

bool allZero(vu1::State& vu, u32 from, u32 qwc) {
    for (u32 a = from; a < from + qwc; ++a)
        for (u32 i = 0; i < 4; ++i)
            if (vu.qw(a)[i] & 0x7FFFFFFF) return false;
    return true;
}

void runPrimitives(vu1::State& vu, uint32_t pc) {
    vu.tpc = pc; // every MSCNT runs the same loop
    const u32 top = vu.top;
    const u32* tag = vu.qw(top + 2);
    const u32 count = tag[0] & 0x7FFF;
    if (count == 0 || count > MAX_VERTICES) return;

    const f32* m = vu.vf(0); // local-to-screen, row-major, row vectors
    const bool is2D = allZero(vu, 4, 4);
    const u32 out = top + 3 + 3 * count;
    std::memcpy(vu.qw(out), tag, 16);
    for (u32 i = 0; i < count; ++i) {
        const f32* p = vu.vf(top + 3 + 3 * i);
        const f32* st = vu.vf(top + 4 + 3 * i);
        const u32* rgba = vu.qw(top + 5 + 3 * i);
        f32 r[4];
        for (u32 j = 0; j < 4; ++j) r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
        if (!is2D && r[3] <= 0.0f) return; // behind the camera: nothing is kicked
        const f32 iw = r[3] != 0.0f ? 1.0f / r[3] : 1.0f;
        const f32 z = is2D ? p[2] : r[2] * iw;

        u32* o = vu.qw(out + 1 + 3 * i);
        o[0] = bits(st[0] * iw);
        o[1] = bits(st[1] * iw);
        o[2] = bits(st[2] * iw);
        o[3] = 0;
        o = vu.qw(out + 2 + 3 * i);
        for (u32 j = 0; j < 4; ++j) o[j] = rgba[j] & 0xFF;
        o = vu.qw(out + 3 + 3 * i);
        o[0] = fixed4(r[0] * iw);
        o[1] = fixed4(r[1] * iw);
        o[2] = static_cast<u32>(clampf(z, 0.0f, MAX_Z));
        o[3] = 0;
    }
    vu1::xgkick(out);
}

} // namespace

void kvPrimRegisterMicroCode() {
    vu1::registerProgram(KV_VU1_PRIMITIVE, "primitiveMicroCode", runPrimitives);
}
