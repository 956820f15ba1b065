// Shared pieces of the geometry tests: images made by the mkdisc writer loaded into console memory, and
// whole frames through the engine with the drawn frame read back.
#pragma once
#include "geometry_writer.h"
#include "hal/geometry.h"
#include "tests/support/hal_fixture.h"

#include "base/x_memory.h"
#include "platform/gs/gs_memory.h"

#include <cstring>
#include <functional>

// The image copied into a heap block (console memory, 16-byte aligned).
struct Loaded {
    u8* p;
    u32 size;
    explicit Loaded(const mkdisc::Bytes& b) : size(static_cast<u32>(b.size())) {
        p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(b.size()), "", 0));
        std::memcpy(p, b.data(), b.size());
    }
    ~Loaded() { x_free(p); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    _FS_GEO_HEADER& h() { return *reinterpret_cast<_FS_GEO_HEADER*>(p); }
    u32 word(u32 off) {
        u32 v;
        std::memcpy(&v, p + off, 4);
        return v;
    }
};

// The engine started as the program's entry does it; frames drawn through begin-frame / end-frame and the
// 640 x 448 frame they leave in the GS read back (r in the low byte).
class GeoFrameTest : public HalTest {
  protected:
    static constexpr int W = kFrameW, H = kFrameH;
    using Image = FrameImage;

    void SetUp() override {
        HalTest::SetUp();
        kvDisplaySetBackColor(0, 0, 64);
    }

    // Local-to-world: a translation, optionally after rotations about x then y (degrees).
    static _matrix4 placed(f32 x, f32 y, f32 z, f32 rx = 0, f32 ry = 0) {
        _matrix4 m;
        M4_Identity(&m);
        M4_RotateXOn(&m, rx * 0.017453292f);
        M4_RotateYOn(&m, ry * 0.017453292f);
        const _vector3d t{x, y, z};
        M4_TranslateBy(&m, &t);
        return m;
    }
    // Where the default view puts a camera-space point (frame pixels, plane distance 512, aspect 1 x 0.9).
    static void project(const f32 p[3], f32& sx, f32& sy) {
        sx = 320.0f + 512.0f * p[0] / p[2];
        sy = 224.0f + 512.0f * 0.9f * p[1] / p[2];
    }
    static constexpr u32 kBack = 0x400000;
};
