#include "util/animation/anim_qtn.h"

#include <cstring>

namespace {

constexpr f32 kFramesPerSecond = 60.0f;

// Index of the last stored frame: the header's length in frames, rounded to the nearest. A length that
// is negative or not a number stands for a single frame.
u32 lastFrame(const _animation* anim) {
    f32 f = anim->length * kFramesPerSecond + 0.5f;
    if (!(f >= 1.0f)) return 0;
    if (f > 16777216.0f) return 16777216u; // far beyond any motion; keeps the conversion defined
    return static_cast<u32>(f);
}

struct FrameRef {
    u32 i0;     // first frame
    f32 w0, w1; // weights of frames i0 and i0 + 1; w1 = 0 means frame i0 alone
};

// Frame pair for a time; fixed is the format-2 rule (truncation), else x_floor. Both agree for t >= 0,
// which is all that is sampled after the clamp.
FrameRef framesAt(const _animation* anim, f32 time, bool truncate) {
    const u32 last = lastFrame(anim);
    f32 f = time * kFramesPerSecond;
    if (!(f > 0.0f)) return {0, 1.0f, 0.0f};
    if (f >= static_cast<f32>(last)) return {last, 1.0f, 0.0f};
    f32 i0 = truncate ? static_cast<f32>(static_cast<s32>(f)) : x_floor(f);
    if (f == i0) return {static_cast<u32>(i0), 1.0f, 0.0f};
    f32 i1 = i0 + 1.0f;
    return {static_cast<u32>(i0), i1 - f, f - i0};
}

void blendRoot(_vector3d* dst, const f32* r0, const f32* r1, f32 w0, f32 w1) {
    dst->x = r0[0] * w0 + r1[0] * w1;
    dst->y = r0[1] * w0 + r1[1] * w1;
    dst->z = r0[2] * w0 + r1[2] * w1;
}

// q = q0 x w0 + q1 x w1, component by component, as Q_Scale then Q_Add.
void blendRotation(_quaternion* dst, _quaternion* q0, _quaternion* q1, f32 w0, f32 w1) {
    _quaternion a, b;
    Q_Scale(&a, q0, w0);
    Q_Scale(&b, q1, w1);
    Q_Add(dst, &a, &b);
}

} // namespace

namespace {

// Both formats: frames of the root position then n rotations of rotationBytes each, expanded to a
// _quaternion by expand (a copy for format 1, the fixed-point expansion for format 2).
template <class Stored>
void sampleFrames(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel, f32 time,
                  bool truncate, void (*expand)(_quaternion*, const Stored*)) {
    const u32 n = skel->boneCount;
    const u32 frameBytes = 12 + sizeof(Stored) * n;
    // The header's length names the frames; the file must hold them all for this skeleton.
    const u64 held = (animBytes - sizeof(_animation)) / frameBytes;
    if (u64{lastFrame(anim)} + 1 > held) {
        kvAnimReportBadData(anim, "frame count", lastFrame(anim) + 1, static_cast<u32>(held));
        return;
    }
    const FrameRef r = framesAt(anim, time, truncate);
    u8* f0 = static_cast<u8*>(kvAnimGetAnimationData(anim)) + r.i0 * frameBytes;
    // Rotations in a frame are not 16-byte aligned: each is copied out before use.
    auto rotation = [&](const u8* frame, u32 b, _quaternion* out) {
        Stored q;
        std::memcpy(&q, frame + 12 + sizeof(Stored) * b, sizeof q);
        expand(out, &q);
    };
    if (r.w1 == 0.0f) {
        std::memcpy(&angleArray->rootPosition, f0, 12);
        for (u32 b = 0; b < n; ++b) rotation(f0, b, &angleArray->angles[b]);
        return;
    }
    u8* f1 = f0 + frameBytes;
    f32 r0[3], r1[3];
    std::memcpy(r0, f0, 12);
    std::memcpy(r1, f1, 12);
    blendRoot(&angleArray->rootPosition, r0, r1, r.w0, r.w1);
    for (u32 b = 0; b < n; ++b) {
        _quaternion a, c;
        rotation(f0, b, &a);
        rotation(f1, b, &c);
        blendRotation(&angleArray->angles[b], &a, &c, r.w0, r.w1);
    }
}

} // namespace

void kvAnimQtnGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel, f32 time) {
    sampleFrames<_quaternion>(angleArray, anim, animBytes, skel, time, false, Q_Copy);
}

void kvAnimCompressedQtnGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel,
                                 f32 time) {
    sampleFrames<_fixed_quaternion>(angleArray, anim, animBytes, skel, time, true, Q_SetupFromFixed);
}

void kvAnimQtnInitAnimation() {}
void kvAnimQtnAllocWorkingAnimation() {}
