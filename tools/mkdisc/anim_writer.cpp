/*
 * Serialises skeletal poses into a short header followed by the frames in order. Both public
 * writers share one routine, in which the version number alone selects how rotations are stored.
 * The motion generator builds frames with a uniform bone count, as that routine requires.
 */
#include "anim_writer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace mkdisc {
namespace {

uint32_t floatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// 0.5 becomes 8192. Clamping happens in the wider type, before the narrowing cast, so 2.0 (32768)
// becomes 32767 instead of wrapping negative.
int16_t toFixed(float v) {
    long q = std::lround(static_cast<double>(v) * 16384.0);
    if (q > 32767) q = 32767;
    if (q < -32768) q = -32768;
    return static_cast<int16_t>(q);
}

Bytes writeFrames(const std::vector<AnimFrame>& frames, uint16_t version) {
    if (frames.empty()) throw std::invalid_argument("animation: no frames");
    const size_t bones = frames[0].rotations.size();
    Writer w;
    w.u16(version);
    w.u8(0); // revision
    w.u8(0); // sub-revision
    // Counts the intervals between frames, not the frames: 61 frames last 1.0 s and a single frame
    // 0.
    w.u32(floatBits(static_cast<float>(frames.size() - 1) / 60.0f));
    for (const AnimFrame& f : frames) {
        // The bone count is not written to the file, so a frame of another size would shift
        // everything after it.
        if (f.rotations.size() != bones)
            throw std::invalid_argument("animation: frames differ in bone count");
        for (float c : f.root) w.u32(floatBits(c));
        for (const auto& q : f.rotations)
            for (float c : q) {
                // Only rotations change with the version; the root position stays in floats in
                // both.
                if (version == 1)
                    w.u32(floatBits(c));
                else
                    w.u16(static_cast<uint16_t>(toFixed(c)));
            }
    }
    return w.bytes;
}

} // namespace

Bytes writeQtnAnimation(const std::vector<AnimFrame>& frames) { return writeFrames(frames, 1); }
Bytes writeFixedQtnAnimation(const std::vector<AnimFrame>& frames) { return writeFrames(frames, 2); }

std::vector<AnimFrame> makeSwingMotion(unsigned boneCount, unsigned frameCount) {
    std::vector<AnimFrame> out(frameCount);
    for (unsigned k = 0; k < frameCount; ++k) {
        const double t = k / 60.0;
        AnimFrame& f = out[k];
        f.root = {0.0f, static_cast<float>(-2.0 * std::sin(t * 2.0 * M_PI)), static_cast<float>(50.0 * t)};
        f.rotations.resize(boneCount);
        for (unsigned b = 0; b < boneCount; ++b) {
            // Each bone swings up to 0.4 radians once a second, 0.7 radians of phase ahead of the
            // bone before it.
            const double angle = 0.4 * std::sin(t * 2.0 * M_PI + b * 0.7);
            // The sine and cosine of the half angle about a single axis give a unit quaternion
            // without normalising.
            const double s = std::sin(angle / 2.0), c = std::cos(angle / 2.0);
            std::array<float, 4> q{static_cast<float>(c), 0.0f, 0.0f, 0.0f};
            // Slot 0 holds the scalar, so bones 0, 1 and 2 turn about x, y and z, and bone 3 about
            // x again.
            q[1 + b % 3] = static_cast<float>(s);
            f.rotations[b] = q;
        }
    }
    return out;
}

} // namespace mkdisc
