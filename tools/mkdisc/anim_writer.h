// Writers for animation sub-files of the quaternion-frame formats: version 1 (float rotations) and
// version 2 (rotations in 16-bit fixed point, 16384 = 1.0). Both hold whole poses at 60 frames a
// second; frame k is the pose at k / 60 s. The frame count is not stored: the header's length is
// (frames - 1) / 60 s, and the readers hold the last frame for any later time.
#pragma once
#include "mkdisc.h"

#include <array>
#include <vector>

namespace mkdisc {

struct AnimFrame {
    std::array<float, 3> root{};                 // root position x, y, z (world units)
    std::vector<std::array<float, 4>> rotations; // one per bone, S, x, y, z, relative to the parent
};

// Version 1: header (version 1, revision 0, sub-revision 0, length) then per frame the root position
// (three floats) and boneCount rotations of four floats. Every frame must carry the same bone count.
Bytes writeQtnAnimation(const std::vector<AnimFrame>& frames);
// Version 2: the same with each rotation as four signed 16-bit values, the float times 16384 rounded to
// the nearest and clamped to -32768 .. 32767. Both throw std::invalid_argument on no frames or frames
// that differ in bone count.
Bytes writeFixedQtnAnimation(const std::vector<AnimFrame>& frames);

// A small procedural motion for boneCount bones over frameCount frames: each bone swings about its own
// axis (x, y or z in turn) with its own phase, and the root bobs and moves forward. Deterministic.
std::vector<AnimFrame> makeSwingMotion(unsigned boneCount, unsigned frameCount);

} // namespace mkdisc
