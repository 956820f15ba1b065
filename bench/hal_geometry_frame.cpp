// A geometry frame through the whole engine: 300 instanced cubes (draws of 27 in the culling display
// mode) and two lit 27-bone figures, built by the draw calls and packet builders, then sent by DMA through
// VIF1 to the native VU1 programs and the GS rasterizer on the 640 x 448 frame. The time per iteration is
// the host time of one frame (milliseconds): building this frame's packets, drawing the previous
// frame's, and the engine's flip (see bench_hal_frame for the flip alone); build_ms is the building part
// alone (the draw calls), draw_ms the begin-frame until the DMA has finished (the frame clear and the
// geometry through VU1 and the GS).
#include "geometry_writer.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hlight.h"
#include "platform/ee/ee_pump.h"

#include "base/x_memory.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

// A geometry image copied into the heap and prepared.
u8* loaded(const mkdisc::Bytes& b) {
    auto* p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(b.size()), "", 0));
    std::memcpy(p, b.data(), b.size());
    if (!kvEngineInitGeo(p, static_cast<u32>(b.size()))) std::abort();
    return p;
}

_matrix4 at(f32 x, f32 y, f32 z) {
    _matrix4 m;
    M4_Identity(&m);
    m.M[3][0] = x, m.M[3][1] = y, m.M[3][2] = z;
    return m;
}

void BM_GeometryFrame(benchmark::State& state) {
    benchStartEngine();
    const uint32_t cols[6] = {0x80FF4040u, 0x8040FF40u, 0x804040FFu, 0x80FFFF40u, 0x80FF40FFu, 0x8040FFFFu};
    u8* cube = loaded(mkdisc::writeGeometryImage(mkdisc::makeCube(0.5f, cols)));
    u8* figure = loaded(mkdisc::writeGeometryImage(mkdisc::makeJointedFigure(true)));
    static _matrix4 cubes[300];
    static _RGBA_GEO tints[300];
    for (int i = 0; i < 300; ++i) {
        cubes[i] = at(f32(i % 20) - 9.5f, f32(i / 20) * 0.6f - 4.5f, 12.0f);
        tints[i] = _RGBA_GEO{f32(64 + i % 64), 128, f32(128 - i % 64), 128};
    }
    _geo_skeleton skel{};
    kvEngineGetSkeleton(figure, &skel);
    static _matrix4 pose[KV_ENGINE_MAX_BONES];
    for (auto& m : pose) M4_Identity(&m);
    const _kv_vector3d d0{0, 0.5f, 0.5f, 0}, d1{1, 0, 0, 0}, d2{0, -1, 0, 0};
    kvLightSetLightDirection(0, &d0);
    kvLightSetLightDirection(1, &d1);
    kvLightSetLightDirection(2, &d2);
    kvLightCreateLightColorMatrix();
    const _matrix4 figures[2] = {at(-1, -0.9f, 5), at(1, -0.9f, 5)};

    double buildSeconds = 0, sendSeconds = 0;
    for (auto _ : state) {
        const auto s0 = std::chrono::steady_clock::now();
        kvEngineBeginFrame(); // the previous frame's packets go out: VIF1, VU1 and the GS
        while (!kvDmaTasksAreComplete()) ee::pump();
        sendSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        const auto t0 = std::chrono::steady_clock::now();
        kvDisplaySetMode(0x40000);
        kvDisplayActivateView(&defaultEngineView);
        for (u32 first = 0; first < 300; first += 27)
            kvEngineDrawInstanceGeometry(cube, cubes + first, tints + first,
                                         first + 27 <= 300 ? 27 : 300 - first);
        kvDisplaySetMode(0);
        for (const _matrix4& m : figures) {
            kvEngineSetLocalToWorld(const_cast<_matrix4*>(&m));
            kvEngineSetBoneArray(pose, &skel);
            kvDisplayActivateView(&defaultEngineView);
            kvEngineDrawGeometry(figure);
        }
        buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        kvEngineEndFrame();
    }
    state.counters["build_ms"] = benchmark::Counter(buildSeconds * 1e3 / double(state.iterations()));
    state.counters["draw_ms"] = benchmark::Counter(sendSeconds * 1e3 / double(state.iterations()));
    x_free(cube);
    x_free(figure);
}
BENCHMARK(BM_GeometryFrame)->Unit(benchmark::kMillisecond);

} // namespace
