// A 27-bone bone palette from a format-2 (fixed-point quaternion frame) motion, as a rider view builds
// one each frame: sample the pose, then the palette. Reports the time per palette.
#include "base/x_math.h"
#include "base/x_memory.h"
#include "util/animation/anim.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr u32 kBones = 27;
// 121 samples span 120 intervals, hence the (kFrames - 1) / 60 = 2 s written as the length.
constexpr u32 kFrames = 121; // 2 s at 60 frames a second

struct Setup {
    std::vector<u8> file;
    std::vector<_bone> bones = std::vector<_bone>(kBones);
    // Its boneArray is set only once bones is filled; it points into that vector, so bones must
    // not be resized or a Setup copied afterwards.
    _skeleton skel{kBones, nullptr};
    _angle_array* pose = nullptr;
    _matrix4* palette = nullptr;
    _matrix4 localToWorld;

    Setup() {
        x_InitMATH();
        x_MemoryInit();
        auto put = [this](const void* p, size_t n) {
            const u8* b = static_cast<const u8*>(p);
            file.insert(file.end(), b, b + n);
        };
        const u16 version = 2;
        const u8 rev = 0;
        const f32 length = (kFrames - 1) / 60.0f;
        // The fields go in one by one, with no padding: 8 header bytes, then 12 + 27 * 8 = 228
        // bytes a frame, 27596 in all.
        put(&version, 2), put(&rev, 1), put(&rev, 1), put(&length, 4);
        for (u32 k = 0; k < kFrames; ++k) {
            const f32 root[3] = {0.0f, -2.0f * std::sin(k * 0.1f), 0.8f * k};
            put(root, 12);
            for (u32 b = 0; b < kBones; ++b) {
                const f32 a = 0.4f * std::sin(k / 60.0f * 6.2831855f + b * 0.7f);
                // Scalar part first, with 16384 as 1.0. The angle stays within 0.4, so the sine
                // part reaches at most about 3255 and fits an s16.
                s16 q[4] = {s16(std::lround(std::cos(a / 2) * 16384)), 0, 0, 0};
                q[1 + b % 3] = s16(std::lround(std::sin(a / 2) * 16384));
                put(q, 8);
            }
        }
        std::memset(bones.data(), 0, sizeof(_bone) * kBones);
        for (u32 i = 0; i < kBones; ++i) {
            // A binary tree with parents ahead of their children: bone 26 hangs from 12, 12 from
            // 5; the root names itself.
            bones[i].parentID = i ? (i - 1) / 2 : 0;
            bones[i].parentToBone = {0.0f, 12.0f, 1.0f};
        }
        skel.boneArray = bones.data();
        pose = kvAnimAllocAngleArray(&skel);
        palette = kvAnimAllocBonePalette(&skel);
        M4_Identity(&localToWorld);
        localToWorld.M[3][0] = 500.0f;
    }
};

// Built on the first call, from within a benchmark, so main has already run ee::memoryInit; a
// namespace-scope object would be constructed before it.
Setup& setup() {
    static Setup s;
    return s;
}

void BM_SampleAndPalette(benchmark::State& state) {
    Setup& s = setup();
    auto* anim = reinterpret_cast<_animation*>(s.file.data());
    f32 t = 0.0f;
    for (auto _ : state) {
        kvAnimGetAngle(s.pose, anim, static_cast<u32>(s.file.size()), &s.skel, t, 0);
        kvAnimGetMatriciesFast(s.palette, s.pose, &s.skel, &s.localToWorld);
        benchmark::DoNotOptimize(s.palette[kBones - 1].M[3][0]);
        t += 0.013f;
        // Wraps short of the 2 s end: the last time sampled is about 1.976. A step is 0.78 of a
        // frame, so most samples fall between stored frames.
        if (t > 1.98f) t = 0.0f;
    }
    state.counters["palettes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleAndPalette);

void BM_PaletteOnly(benchmark::State& state) {
    Setup& s = setup();
    // Sampled once outside the loop, so only the palette build is timed; 0.51 s lies between
    // frames 30 and 31.
    kvAnimGetAngle(s.pose, reinterpret_cast<_animation*>(s.file.data()), static_cast<u32>(s.file.size()),
                   &s.skel, 0.51f, 0);
    for (auto _ : state) {
        kvAnimGetMatriciesFast(s.palette, s.pose, &s.skel, &s.localToWorld);
        benchmark::DoNotOptimize(s.palette[kBones - 1].M[3][0]);
    }
}
BENCHMARK(BM_PaletteOnly);

} // namespace
