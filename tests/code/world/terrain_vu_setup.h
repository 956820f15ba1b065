// What a terrain program reads of VU1 memory besides its heights: the two matrices (local to screen,
// local to clip), the set-up row, the strips' and fans' GIF tags, and the program's marker at address 0.
#pragma once

#include "platform/ee/vu1_control.h"
#include "world/TerrainMicroCode.h"

#include <cstring>

namespace terrainvu {

// The set-up row's height scale is scaleHeight (1: heights as stored); program is a TERRAIN_VU1_* id.
inline void load(const f32 (&l2s)[16], const f32 (&l2c)[16], f32 scaleHeight, u32 program) {
    vu1::State& vu = vu1::state();
    std::memcpy(vu.vf(0), l2s, 64);
    std::memcpy(vu.vf(4), l2c, 64);
    const f32 setup[16] = {1, scaleHeight, 1, 256 * scaleHeight, -3, 128, 2, 1.0f / 56, 0, 0, 0, 0, 64,
                           0, 8,           -4};
    std::memcpy(vu.vf(0x020), setup, sizeof setup);
    const u32 tags[8] = {0x00008070, 0x300A4000, 0x512, 0, 0x00008070, 0x312A4000, 0x512, 0};
    std::memcpy(vu.qw(0x024), tags, 32);
    std::memcpy(vu.qw(0x3FF), tags + 4, 16);
    const u32 fans[8] = {0x00008000, 0x302A8000, 0x512, 0, 0x00008000, 0x300A8000, 0x512, 0};
    std::memcpy(vu.qw(0x370), fans, 16);
    std::memcpy(vu.qw(0x393), fans + 4, 16);
    const u32 marker[4] = {vu1::kMarkerMagic, program, ~program, 0};
    vu1::upload(0, marker, 2);
}

} // namespace terrainvu
