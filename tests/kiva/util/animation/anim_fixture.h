// Skeletons, poses and small animation-file writers for the animation tests.
#pragma once
#include "base/x_memory.h"
#include "util/animation/anim.h"

#include <gtest/gtest.h>

// The test program starts the sine table and the heap before the first test.

#include <cstdint>
#include <cstring>
#include <vector>

namespace animtest {

using Bytes = std::vector<uint8_t>;

// A chain skeleton: bone i's parent is i - 1, offset (0, 10, 0) from it; mirror pairs as given.
struct Skeleton {
    std::vector<_bone> bones;
    _skeleton skel{};
    explicit Skeleton(uint32_t n);
    void pair(uint32_t a, uint32_t b) { bones[a].mirrorID = b, bones[b].mirrorID = a; }
};

// An angle array with guard bytes after its last rotation, so that writes past it are caught.
struct Pose {
    std::vector<uint8_t> mem;
    uint32_t n;
    explicit Pose(uint32_t bones);
    _angle_array* operator->() { return a(); }
    _angle_array* a() { return reinterpret_cast<_angle_array*>(aligned()); }
    uint8_t* aligned() { return mem.data() + ((16 - reinterpret_cast<uintptr_t>(mem.data()) % 16) % 16); }
    bool guardIntact();
    void fill(float v); // every float of the pose set to v
};

struct W {
    Bytes b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void align(size_t a) {
        while (b.size() % a) u8(0);
    }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
};

// Version 3: per joint a list of keys {time, rx, ry, rz, tx, ty, tz}.
struct HKey {
    float time, r[3], t[3];
};
Bytes buildV3(const std::vector<std::vector<HKey>>& joints, uint32_t storedJointCount = 0xFFFFFFFF);

// Version 6. A key is its ticks (ignored for key 0) and the stored bytes (16, or 10 for variant 1.1).
struct V6Key {
    uint32_t ticks;
    Bytes data;
};
struct V6Channel {
    uint32_t channel; // 0 .. 25
    std::vector<V6Key> keys;
};
Bytes buildV6(uint8_t rev, uint8_t sub, uint16_t length, const std::vector<V6Channel>& channels);
// A 16-byte key: powers per value (pR) and tangent (pT), spin flags bits 0-2.
Bytes key16(const int16_t r[3], const int16_t t[3], const uint32_t pR[3] = nullptr,
            const uint32_t pT[3] = nullptr, uint32_t spin = 0);
Bytes key16v(int16_t x, int16_t y, int16_t z); // values, no tangents, power 0

inline _animation* anim(Bytes& b) { return reinterpret_cast<_animation*>(b.data()); }
inline u32 bytesOf(const Bytes& b) { return static_cast<u32>(b.size()); }

::testing::AssertionResult quatEq(const _quaternion& a, const _quaternion& b, float eps = 0.0f);
_quaternion fromAngles(float x, float y, float z);

} // namespace animtest
