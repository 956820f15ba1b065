// Skeletal animation: the records an animated model works with and the calls the motion views make.
// Animations are sub-files of the master data pack, used in place as loaded; a reader per file format
// samples one into a pose (an angle array), which becomes a bone palette for the skinned draw.
//
// Typical use per view: kvAnimInitAnimation and kvAnimAllocWorkingAnimation once per motion; per frame
// kvAnimGetAngle (maybe a second pose, kvAnimMirrorAnglesFast, kvAnimBlendMotion), then
// kvAnimGetMatriciesFast, then the engine draw. Times are in seconds.
#pragma once
#include "base/x_math.h"
#include "base/x_vector.h"
#include "base/x_types.h"

// Header of every animation file of versions 1 to 3 (version 6 starts with its own 16-byte header whose
// first four bytes mean the same). Little-endian, read in place.
struct _animation {
    u16 versionID; // 1 quaternion frames, 2 fixed-point quaternion frames, 3 Hermite keys, 6 compressed keys
    u8 revisionID; // read for version 6 only
    u8 subRevisionID; // read for version 6 only
    f32 length;       // seconds (versions 1 to 3; version 6 keeps a 16-bit tick count here)
};
static_assert(sizeof(_animation) == 8);

// One bone of a skinned geometry's skeleton block (64 bytes, read in place). Parents come before their
// children: parentID is below the bone's own index.
struct _bone {
    char name[16];
    _vector3d parentToBone; // origin of the bone in its parent's frame; not read for bone 0
    _vector3d globalPos;    // bind position in model space; not read here
    u32 boneID;             // not read here
    u32 parentID;           // not read for bone 0
    u32 mirrorID;           // left/right partner; 0 = none
    u32 pad1, pad2, pad3;
};
static_assert(sizeof(_bone) == 64);

struct _skeleton {
    u32 boneCount;
    _bone* boneArray; // bone 0 is the root
};

// One pose: 16 + 16 x boneCount bytes, from kvAnimAllocAngleArray.
struct _angle_array {
    _vector3d rootPosition; // model space, world units
    f32 rootOrientation;    // heading in radians; only version-6 readers write it
    _quaternion angles[1];  // boneCount rotations, each relative to the parent (the root's to the model)
};
static_assert(sizeof(_vector3d) + sizeof(f32) == 16);

// Samples the animation at time into the pose through the reader of its version. animBytes is the
// loaded file's length: every offset, count and stride the file holds is checked against it, and what
// would reach outside is reported and not sampled (a file too short for its frames or tables leaves the
// pose as it was). The mirror flag is used by version 6 only. Versions without a reader leave the pose
// as it was.
void kvAnimGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel, f32 time,
                    s32 mirror);
f32 kvAnimGetAnimationLength(_animation* anim);
void* kvAnimGetAnimationData(_animation* anim);
u32 kvAnimGetNumBones(_skeleton* skel);

// Mirrors the pose in place across the model's X = 0 plane; partner bones exchange rotations.
void kvAnimMirrorAnglesFast(_angle_array* angleArray, _skeleton* skel);
// dst = a (weight 0) .. b (weight 1), spherically per bone; dst may be a or b. rootOrientation untouched.
void kvAnimBlendMotion(_angle_array* dst, _angle_array* a, _angle_array* b, _skeleton* skel, f32 weight);
// Fills boneCount palette entries from the pose: entry i maps bone i's frame to model space, or to world
// space through localToWorld when it is given. Uses the engine's first scratch matrix.
void kvAnimGetMatriciesFast(_matrix4* palette, _angle_array* angleArray, _skeleton* skel,
                            _matrix4* localToWorld);
// dst = the translation row of the bone's palette entry.
void kvAnimGetBonePositionFast(_vector3d* dst, _matrix4* palette, _skeleton* skel, u16 bone);

// Heap records sized by the skeleton. Null when the heap has no room (the heap reports it).
_angle_array* kvAnimAllocAngleArray(_skeleton* skel);
void kvAnimFreeAngleArray(_angle_array* angleArray);
_matrix4* kvAnimAllocBonePalette(_skeleton* skel);
void kvAnimFreeBonePalette(_matrix4* palette);

// Per-format preparation and working data; every format uses its data as loaded, so these change nothing.
void kvAnimInitAnimation(_animation* anim);
void kvAnimAllocWorkingAnimation(_animation* anim);

// Console report of bad animation data, printed once per animation and problem so that a damaged motion
// sampled every frame does not flood the console.
void kvAnimReportBadData(const void* anim, const char* what, u32 value, u32 limit);
// Forgets what was reported for the animation at this address (kvAnimInitAnimation does it).
void kvAnimForgetReports(const void* anim);
