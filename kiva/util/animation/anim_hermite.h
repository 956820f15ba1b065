// Readers of the key-frame formats: Hermite keys (version 3) and compressed Hermite keys (version 6,
// variants 1.0, 1.1 and 2), with the cubic Hermite evaluation they share.
//
// Hermite evaluation of values P1, P2 with tangents T1, T2 at u in [0, 1], per component:
//   P1 h00 + P2 h01 + T1 s h10 + T2 s h11, the weights being (u^3, u^2, u, 1) times the basis matrix,
// where the tangent scale s is 1 for version 3 and the key interval in seconds for version 6.
//
// Indexes from the files are checked where they would reach outside the records the readers know:
// joints beyond the 30-entry remap table, bones beyond the skeleton and channels with fewer than one key
// are skipped (reported once on the console). Offsets and counts are checked against the file's length:
// a joint or channel whose keys would reach past it is skipped, a file too short for its tables is not
// sampled (both reported). The key arrays are used in place as stored.
#pragma once
#include "util/animation/anim.h"

// Version 3. After the header: the joint table, then per joint its key count and keys offset, then the
// keys in increasing time. All offsets are from the start of the animation.
struct _joint_data {
    u32 jointCount;      // at most 30
    u32 jointIDsOffset;  // not read
    u32 jointDataOffset; // jointCount entries of { key count, keys offset }
};

struct _hermite_key {
    f32 time;           // seconds
    _vector3d rotation; // Euler angles about x, y, z, radians
    _vector3d tangent;
};
static_assert(sizeof(_hermite_key) == 28);

// Joint j drives bone remapArray[j].
extern const u8 remapArray[30];

void kvAnimHermiteGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel,
                           f32 time);
// One joint between two keys at parameter u (tangent scale 1).
void kvAnimHermiteGetAngleJoint(_quaternion* angle, _hermite_key* key1, _hermite_key* key2, f32 weight);

void kvAnimHermiteInitAnimation();
void kvAnimHermiteAllocWorkingAnimation();

// Version 6: the header, then 26 channel starts (25 rotation channels, 0xFFFF = absent; entry 25 the root
// position). A channel with first index s and n keys uses entries s .. s + n - 1 of the key-time array
// (entry s holds n, entry s + k the time of key k in ticks) and of the key-data array.
struct _v6_header {
    u16 versionID;          // 6
    u8 revisionID;          // 1 or 2
    u8 subRevisionID;       // with revision 1: 0 or 1
    u16 length;             // ticks of 1/4096 s (revision 2) or 1/16384 s (revision 1)
    u16 keyTimeArrayOffset; // from the start of the file
    u16 eventOffset;        // not read
    u16 keyDataArrayOffset; // from the start of the file
    u32 infoBlockOffset;    // not read
};
static_assert(sizeof(_v6_header) == 16);

constexpr u32 kV6RotationChannels = 25;
constexpr u32 kV6PositionChannel = 25;
constexpr u32 kV6HeadingChannel = 11;
constexpr u16 kV6AbsentChannel = 0xFFFF;

// Keys of variants 1.0 and 2 (16 bytes, rotation and position channels alike). Bits of bf: 0-2 spin flags
// of x, y, z; 8-11, 12-15, 16-19 scale powers of the three values; 20-23, 24-27, 28-31 of the tangents.
// A value is its stored integer divided by 2 to its power.
struct _v6_key {
    union {
        struct {
            u32 sfRx : 1, sfRy : 1, sfRz : 1, reserved : 5;
            u32 pRx : 4, pRy : 4, pRz : 4;
            u32 pTx : 4, pTy : 4, pTz : 4;
        } fields;
        u32 all;
    } bf;
    s16 rotation[3]; // Euler angles (rotation channels) or the root position
    s16 tangent[3];
};
static_assert(sizeof(_v6_key) == 16);

// Variant-1.1 rotation key (10 bytes): sign-and-magnitude bytes with 3-bit powers, expanded to _v6_key.
struct _v6_1_1_angle_key {
    u8 pTz : 3, sTz : 1, pTy : 3, sTy : 1;
    u8 pTx : 3, sTx : 1, pRz : 3, sRz : 1;
    u8 pRy : 3, sRy : 1, pRx : 3, sRx : 1;
    u8 sfRz : 1, sfRy : 1, sfRx : 1, reserved : 4, bTKey : 1; // bTKey is not read
    u8 rotation[3];                                           // magnitudes x, y, z
    u8 tangent[3];
};
static_assert(sizeof(_v6_1_1_angle_key) == 10);

// Variant-1.1 position key (10 bytes, read in place at any alignment): x as a 13-bit magnitude with a
// sign, y as 14 bits offset by 100 units, z as a signed 15-bit value, all in sixteenths; tangents in sign
// and magnitude with 3-bit powers.
struct __attribute__((packed)) _v6_1_1_position_key {
    s16 TraZ : 15;
    u16 bTKey : 1; // not read
    u16 TraY : 14, sTRx : 1, sTx : 1;
    u16 TraX : 13, pTx : 3;
    u8 pTz : 3, sTz : 1, pTy : 3, sTy : 1;
    u8 tangent[3]; // magnitudes x, y, z
};
static_assert(sizeof(_v6_1_1_position_key) == 10);

// Channel c drives bone v6remapArray[c], or mirrorMapArray[c] when mirrored; channel 11 is the heading.
extern const u8 v6remapArray[25];
extern const u32 mirrorMapArray[25];

void kvAnimHermiteGetAngle_MVR_1(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel,
                                 f32 time, s32 mirror);
void kvAnimHermiteGetAngle_MVR_1_1(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel,
                                   f32 time, s32 mirror);
void kvAnimHermiteGetAngle_MVR_2_Intro(_angle_array* angleArray, _animation* anim, u32 animBytes,
                                       _skeleton* skel, f32 time, s32 mirror);

// One bone rotation between two keys at u, interval d (seconds); the two are the same operation.
void kvAnimHermiteGetAngleJoint_MVR_1(_quaternion* angle, _v6_key* key1, _v6_key* key2, f32 u, f32 d,
                                      s32 mirror);
void kvAnimHermiteGetAngleJoint_MVR_2_Intro(_quaternion* angle, _v6_key* key1, _v6_key* key2, f32 u, f32 d,
                                            s32 mirror);
// The heading channel: the angle about y of +Z turned by the keys' Euler angles.
void kvAnimHermiteGetOrientationJoint_MVR_1(f32* heading, _v6_key* key1, _v6_key* key2, f32 u, f32 d,
                                            s32 mirror);

void kvAnimHermiteGetPosition_MVR_1(_vector3d* pos, _animation* anim, u32 animBytes, f32 time, s32 mirror);
void kvAnimHermiteGetPosition_MVR_1_1(_vector3d* pos, _animation* anim, u32 animBytes, f32 time, s32 mirror);
void kvAnimHermiteGetPosition_MVR_2_Intro(_vector3d* pos, _animation* anim, u32 animBytes, f32 time,
                                          s32 mirror);

// Length in seconds: length / 4096 for revision 2, else length / 16384.
f32 kvAnimGetAnimationLength_MVR(_animation* anim);

// Expands a variant-1.1 rotation key (rotation powers + 1, tangent powers as stored).
void kvAnimV6ExpandAngleKey(_v6_key* out, const _v6_1_1_angle_key* in);
// Decodes a variant-1.1 position key into values and tangents.
void kvAnimV6DecodePositionKey(_vector3d* value, _vector3d* tangent, const _v6_1_1_position_key* in);
