/*
 * Turns a loaded motion into bone matrices in two stages: a reader chosen by the file's version
 * fills a pose, and kvAnimGetMatriciesFast chains that pose down the skeleton into a palette. In
 * between, a pose can be mirrored or blended with another, since these steps share one angle array
 * layout. The skeleton's boneCount sizes the allocations and bounds the loops, so pose, palette
 * and skeleton must belong together.
 */
#include "util/animation/anim.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "core/hardware/kvmath.h"
#include "hal/engine.h"
#include "util/animation/anim_hermite.h"
#include "util/animation/anim_qtn.h"

void kvAnimGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel, f32 time,
                    s32 mirror) {
    // Comes before the versionID read, since a file under 8 bytes does not hold a whole header.
    if (animBytes < sizeof(_animation)) {
        kvAnimReportBadData(anim, "file length", animBytes, sizeof(_animation));
        return;
    }
    switch (anim->versionID) {
    case 1: kvAnimQtnGetAngle(angleArray, anim, animBytes, skel, time); break;
    case 2: kvAnimCompressedQtnGetAngle(angleArray, anim, animBytes, skel, time); break;
    case 3: kvAnimHermiteGetAngle(angleArray, anim, animBytes, skel, time); break;
    case 6:
        // Revision 1 needs sub-revision 0 or 1, while revision 2 is accepted with any; other
        // combinations leave the pose unchanged.
        if (anim->revisionID == 1 && anim->subRevisionID == 0)
            kvAnimHermiteGetAngle_MVR_1(angleArray, anim, animBytes, skel, time, mirror);
        else if (anim->revisionID == 1 && anim->subRevisionID == 1)
            kvAnimHermiteGetAngle_MVR_1_1(angleArray, anim, animBytes, skel, time, mirror);
        else if (anim->revisionID == 2)
            kvAnimHermiteGetAngle_MVR_2_Intro(angleArray, anim, animBytes, skel, time, mirror);
        break;
    default: break;
    }
}

f32 kvAnimGetAnimationLength(_animation* anim) {
    if (anim->versionID == 6) return kvAnimGetAnimationLength_MVR(anim);
    return anim->length;
}

void* kvAnimGetAnimationData(_animation* anim) { return reinterpret_cast<u8*>(anim) + 8; }

u32 kvAnimGetNumBones(_skeleton* skel) { return skel->boneCount; }

void kvAnimMirrorAnglesFast(_angle_array* angleArray, _skeleton* skel) {
    const u32 n = skel->boneCount;
    angleArray->rootPosition.x = -angleArray->rootPosition.x;
    for (u32 i = 0; i < n; ++i) Q_NegateX(&angleArray->angles[i], &angleArray->angles[i]);
    for (u32 i = 0; i < n; ++i) {
        // Each pair is swapped once, from its lower index: with partners 3 and 7, bone 3 does the
        // swap and bone 7 skips it, as a second swap would undo the first.
        u32 m = skel->boneArray[i].mirrorID;
        // A partner outside the skeleton would swap with memory past the pose.
        if (m == 0 || i >= m || m >= n) continue;
        _quaternion t = angleArray->angles[i];
        angleArray->angles[i] = angleArray->angles[m];
        angleArray->angles[m] = t;
    }
}

void kvAnimBlendMotion(_angle_array* dst, _angle_array* a, _angle_array* b, _skeleton* skel, f32 weight) {
    const f32 w0 = 1.0f - weight;
    // Each component is read before it is written, which lets dst be a or b. Weight is not clamped
    // here; 0.25 between 2 and 6 gives 2 * 0.75 + 6 * 0.25 = 3.
    dst->rootPosition.x = a->rootPosition.x * w0 + b->rootPosition.x * weight;
    dst->rootPosition.y = a->rootPosition.y * w0 + b->rootPosition.y * weight;
    dst->rootPosition.z = a->rootPosition.z * w0 + b->rootPosition.z * weight;
    for (u32 i = 0; i < skel->boneCount; ++i)
        Q_BlendSpherical(&dst->angles[i], &a->angles[i], &b->angles[i], weight);
}

void kvAnimGetMatriciesFast(_matrix4* palette, _angle_array* angleArray, _skeleton* skel,
                            _matrix4* localToWorld) {
    const u32 n = skel->boneCount;
    if (n == 0) return;
    // The scratch matrix is shared engine state, so its former contents are lost.
    _matrix4* T = kvEngineTempMatrix;
    Q_SetupMatrix(&angleArray->angles[0], T);
    T->M[3][0] = angleArray->rootPosition.x;
    T->M[3][1] = angleArray->rootPosition.y;
    T->M[3][2] = angleArray->rootPosition.z;
    // kvMathMatrixMultiply(dst, a, b) applies b first: T, then the local-to-world matrix.
    if (localToWorld)
        kvMathMatrixMultiply(&palette[0], localToWorld, T);
    else
        kvMathMatrixCopy(&palette[0], T);
    for (u32 i = 1; i < n; ++i) {
        const _bone& bone = skel->boneArray[i];
        Q_SetupMatrix(&angleArray->angles[i], T);
        T->M[3][0] = bone.parentToBone.x;
        T->M[3][1] = bone.parentToBone.y;
        T->M[3][2] = bone.parentToBone.z;
        // Parents come first; a parent index that is not below the bone's own is bad skeleton data, and
        // the root stands in for it so that no entry is read before it is written.
        u32 p = bone.parentID < i ? bone.parentID : 0;
        // The parent's entry is already complete because p is below i, and it carries localToWorld
        // down from the root. With identity rotations and no localToWorld, a root at y 1, a child
        // offset by 2 and a grandchild by 3 put the grandchild at y 6.
        kvMathMatrixMultiply(&palette[i], &palette[p], T);
    }
}

void kvAnimGetBonePositionFast(_vector3d* dst, _matrix4* palette, _skeleton*, u16 bone) {
    // The palette must have been filled first, and bone must be below the bone count, as nothing
    // here checks it.
    dst->x = palette[bone].M[3][0];
    dst->y = palette[bone].M[3][1];
    dst->z = palette[bone].M[3][2];
}

_angle_array* kvAnimAllocAngleArray(_skeleton* skel) {
    // A bone count from a damaged geometry must not wrap the size.
    if (skel->boneCount > 0x100000) {
        x_printf("kvAnimAllocAngleArray: bone count %u is not a skeleton\n", skel->boneCount);
        return nullptr;
    }
    auto* a = static_cast<_angle_array*>(x_fn_malloc(static_cast<s32>(16 + 16 * skel->boneCount), "", 0));
    if (!a) return nullptr;
    a->rootPosition.x = a->rootPosition.y = a->rootPosition.z = 0.0f;
    // Identity rotations give a usable rest pose even if kvAnimGetAngle later returns without
    // sampling.
    for (u32 i = 0; i < skel->boneCount; ++i) Q_Identity(&a->angles[i]);
    return a;
}

void kvAnimFreeAngleArray(_angle_array* angleArray) { x_free(angleArray); }

_matrix4* kvAnimAllocBonePalette(_skeleton* skel) {
    if (skel->boneCount > 0x100000) {
        x_printf("kvAnimAllocBonePalette: bone count %u is not a skeleton\n", skel->boneCount);
        return nullptr;
    }
    // The entries are not initialised here; kvAnimGetMatriciesFast writes them.
    return static_cast<_matrix4*>(x_fn_malloc(static_cast<s32>(64 * skel->boneCount), "", 0));
}

void kvAnimFreeBonePalette(_matrix4* palette) { x_free(palette); }

void kvAnimInitAnimation(_animation* anim) {
    kvAnimForgetReports(anim); // a motion newly loaded where another lay reports its own problems
    switch (anim->versionID) {
    case 1:
    case 2: kvAnimQtnInitAnimation(); break;
    case 3:
    case 6: kvAnimHermiteInitAnimation(); break;
    default: break;
    }
}

void kvAnimAllocWorkingAnimation(_animation* anim) {
    switch (anim->versionID) {
    case 1:
    case 2: kvAnimQtnAllocWorkingAnimation(); break;
    case 3:
    case 6: kvAnimHermiteAllocWorkingAnimation(); break;
    default: break;
    }
}

namespace {

// The last few reports, so that one damaged motion sampled every frame prints each problem once.
struct Seen {
    const void* anim;
    // Compared by address, not by text, and kept after the call, so it should be a string that
    // stays in place, such as a literal.
    const char* what;
};
Seen g_seen[8];
u32 g_nextSeen;

} // namespace

void kvAnimReportBadData(const void* anim, const char* what, u32 value, u32 limit) {
    for (const Seen& s : g_seen)
        if (s.anim == anim && s.what == what) return;
    // The table is a ring of 8: a ninth distinct problem replaces the oldest slot, and the
    // replaced one would print again. Value and limit are not part of the match.
    g_seen[g_nextSeen] = {anim, what};
    g_nextSeen = (g_nextSeen + 1) % 8;
    x_printf("animation %p: %s %u out of range (limit %u), ignored\n", anim, what, value, limit);
}

void kvAnimForgetReports(const void* anim) {
    for (Seen& s : g_seen)
        if (s.anim == anim) s = Seen{};
}
