#include "hal/hardware/vuprim.h"

#include "hal/hardware/hengine.h"
#include "platform/ee/vu1.h"

#include <cstring>
#include <emmintrin.h>

namespace {

constexpr u32 MAX_VERTICES = 4; // line 2, triangle 3, quad 4
constexpr f32 MAX_Z = 16777215.0f;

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

    // A vertex is x R0 + y R1 + z R2 + w R3 over the matrix rows R, summed in that order.
    const f32* m = vu.vf(0); // local-to-screen, row-major, row vectors
    const __m128 m0 = _mm_loadu_ps(m), m1 = _mm_loadu_ps(m + 4), m2 = _mm_loadu_ps(m + 8),
                 m3 = _mm_loadu_ps(m + 12);
    const bool is2D = allZero(vu, 4, 4);
    // XYZ2 as FTOI4 x and y and an integer z, each held to its field (NaN and negatives 0); lane 3 0.
    const __m128 scale = _mm_setr_ps(16.0f, 16.0f, 1.0f, 0.0f),
                 hi = _mm_setr_ps(65535.0f, 65535.0f, MAX_Z, 0.0f);
    const __m128i low8 = _mm_set1_epi32(0xFF);
    const __m128 noW = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 zLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
    const u32 out = top + 3 + 3 * count;
    std::memcpy(vu.qw(out), tag, 16);
    for (u32 i = 0; i < count; ++i) {
        const f32* p = vu.vf(top + 3 + 3 * i);
        const __m128 r = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), m0), _mm_mul_ps(_mm_set1_ps(p[1]), m1)),
                       _mm_mul_ps(_mm_set1_ps(p[2]), m2)),
            _mm_mul_ps(_mm_set1_ps(p[3]), m3));
        const f32 w = _mm_cvtss_f32(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3)));
        if (!is2D && w <= 0.0f) return; // behind the camera: nothing is kicked
        const __m128 iw = _mm_set1_ps(w != 0.0f ? 1.0f / w : 1.0f);
        _mm_store_ps(vu.vf(out + 1 + 3 * i),
                     _mm_and_ps(_mm_mul_ps(_mm_load_ps(vu.vf(top + 4 + 3 * i)), iw), noW));
        _mm_store_si128(
            reinterpret_cast<__m128i*>(vu.qw(out + 2 + 3 * i)),
            _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(vu.qw(top + 5 + 3 * i))), low8));
        __m128 xyz = _mm_mul_ps(r, iw);
        if (is2D) xyz = _mm_or_ps(_mm_andnot_ps(zLane, xyz), _mm_and_ps(zLane, _mm_set1_ps(p[2])));
        xyz = _mm_mul_ps(xyz, scale);
        // max's second operand is taken for a NaN: 0.
        _mm_store_si128(reinterpret_cast<__m128i*>(vu.qw(out + 3 + 3 * i)),
                        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(xyz, _mm_setzero_ps()), hi)));
    }
    vu1::xgkick(out);
}

} // namespace

void kvPrimRegisterMicroCode() {
    vu1::registerProgram(KV_VU1_PRIMITIVE, "primitiveMicroCode", runPrimitives);
}
