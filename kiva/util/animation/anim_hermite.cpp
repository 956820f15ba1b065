/*
 * Samples key-framed skeletal motion at a given time and writes bone rotations, and for version 6
 * also the root position and heading. Each sampler follows one path: check the tables against the
 * byte count, find the two keys around the time, turn that time into a parameter u from 0 to 1,
 * then blend values and tangents with cubic Hermite weights. Version 3 keeps float keys per joint,
 * while version 6 packs integers into channels whose widths and tick depend on a Variant. Bones
 * are set to identity before sampling, so a skipped joint or channel leaves its bone unrotated.
 * Nothing is kept between calls.
 */
#include "util/animation/anim_hermite.h"

#include <cstddef>
#include <cstring>

// Joint 8 drives bone 16 and joint 14 drives bone 9. Bones 8, 15, 22 and 28 do not appear, so
// version 3 motions leave them at identity.
const u8 remapArray[30] = {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 9,
                           10, 11, 12, 13, 14, 29, 30, 31, 32, 33, 23, 24, 25, 26, 27};

// Entry 11 is a placeholder: samplePose handles the heading channel before it looks up a bone, so
// that 0 never reaches bone 0.
const u8 v6remapArray[25] = {0,  1,  2,  3,  4,  5,  6,  16, 17, 18, 19, 0, 9,
                             10, 11, 12, 13, 29, 30, 31, 32, 23, 24, 25, 26};
// Swaps bones 9-13 with 16-20 and 23-26 with 29-32: channel 7 drives bone 16 normally and bone 9
// when mirrored. Channels 0-6 keep their bones. Entry 11 is again a placeholder.
const u32 mirrorMapArray[25] = {0,  1,  2,  3,  4,  5,  6,  9,  10, 11, 12, 0, 16,
                                17, 18, 19, 20, 23, 24, 25, 26, 29, 30, 31, 32};

namespace {

constexpr f32 k2Pi = 6.2831855f;

// The Hermite basis: the row (u^3, u^2, u, 1) times these rows gives h00, h01, h10, h11.
const f32 kHermiteBasis[4][4] = {{2.0f, -2.0f, 1.0f, 1.0f},
                                 {-3.0f, 3.0f, -2.0f, -1.0f},
                                 {0.0f, 0.0f, 1.0f, 0.0f},
                                 {1.0f, 0.0f, 0.0f, 0.0f}};

struct Weights {
    f32 h00, h01, h10, h11;
};

// At u = 0 the weights are (1, 0, 0, 0) and at u = 1 they are (0, 1, 0, 0), so the ends reproduce
// the keys exactly and tangents drop out. At u = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
Weights hermiteWeights(f32 u) {
    const f32 row[4] = {u * u * u, u * u, u, 1.0f};
    f32 h[4];
    for (int j = 0; j < 4; ++j)
        h[j] = row[0] * kHermiteBasis[0][j] + row[1] * kHermiteBasis[1][j] + row[2] * kHermiteBasis[2][j] +
               row[3] * kHermiteBasis[3][j];
    return {h[0], h[1], h[2], h[3]};
}

// The scale s converts tangents from change per second to change per interval. It must match the
// units of the stored tangents.
inline f32 hermite(const Weights& w, f32 p1, f32 p2, f32 t1, f32 t2, f32 s) {
    return p1 * w.h00 + p2 * w.h01 + t1 * s * w.h10 + t2 * s * w.h11;
}

template <class T> T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v); // file records need not be aligned
    return v;
}

// ---- version 3 --------------------------------------------------------------------------------------

struct JointEntry {
    // Two 32-bit fields, 8 bytes in all, which is the stride used to step through the joint table.
    u32 keyCount;
    u32 keysOffset;
};

} // namespace

void kvAnimHermiteGetAngleJoint(_quaternion* angle, _hermite_key* key1, _hermite_key* key2, f32 weight) {
    // One set of weights serves the three axes. The angles are blended as plain numbers and become
    // a quaternion only afterwards, so no shortest-path correction is made between keys.
    const Weights w = hermiteWeights(weight);
    f32 x = hermite(w, key1->rotation.x, key2->rotation.x, key1->tangent.x, key2->tangent.x, 1.0f);
    f32 y = hermite(w, key1->rotation.y, key2->rotation.y, key1->tangent.y, key2->tangent.y, 1.0f);
    f32 z = hermite(w, key1->rotation.z, key2->rotation.z, key1->tangent.z, key2->tangent.z, 1.0f);
    Q_SetupFromAngles(angle, x, y, z);
}

void kvAnimHermiteGetAngle(_angle_array* angleArray, _animation* anim, u32 animBytes, _skeleton* skel,
                           f32 time) {
    const u32 n = skel->boneCount;
    const u8* base = reinterpret_cast<const u8*>(anim);
    // The joint data must be known to fit before it is loaded. This return, like the one for the
    // joint table, leaves angleArray as it was.
    if (animBytes < sizeof(_animation) + sizeof(_joint_data)) {
        kvAnimReportBadData(anim, "file length", animBytes, sizeof(_animation) + sizeof(_joint_data));
        return;
    }
    const auto jd = load<_joint_data>(kvAnimGetAnimationData(anim));
    u32 joints = jd.jointCount;
    if (joints > 30) {
        kvAnimReportBadData(anim, "joint count", joints, 30);
        joints = 30;
    }
    // The sum is taken in 64 bits because a 32-bit offset near the top of its range would wrap to
    // a small number and pass the test.
    if (u64{jd.jointDataOffset} + 8 * joints > animBytes) {
        kvAnimReportBadData(anim, "joint table offset", jd.jointDataOffset, animBytes);
        return;
    }
    // Identity goes in first so that the joints skipped below still leave a defined rotation.
    for (u32 b = 0; b < n; ++b) Q_Identity(&angleArray->angles[b]);
    for (u32 j = 0; j < joints; ++j) {
        const u32 bone = remapArray[j];
        if (bone >= n) {
            kvAnimReportBadData(anim, "joint's bone", bone, n);
            continue;
        }
        const auto entry = load<JointEntry>(base + jd.jointDataOffset + 8 * j);
        const u32 count = entry.keyCount;
        if (count == 0) {
            kvAnimReportBadData(anim, "joint key count", count, 1);
            continue;
        }
        // The product needs 64 bits too: 200,000,000 keys of 28 bytes come to 5.6 billion, more
        // than a u32 holds.
        if (u64{entry.keysOffset} + u64{count} * sizeof(_hermite_key) > animBytes) {
            kvAnimReportBadData(anim, "joint keys offset", entry.keysOffset, animBytes);
            continue;
        }
        const u8* keys = base + entry.keysOffset;
        // Copies a key out of the file on each call; 28 is the size of _hermite_key.
        auto key = [&](u32 i) { return load<_hermite_key>(keys + 28 * i); };
        _hermite_key k1, k2;
        f32 u;
        if (count == 1) { // a single key holds its pose
            // With u = 0 the second key has no weight, so using the same key twice yields its
            // rotation unchanged.
            k1 = k2 = key(0);
            u = 0.0f;
        } else if (time <= key(0).time) {
            // Before the first key the pose is held rather than extrapolated. Key 1 exists here
            // because a count of 1 was handled above.
            k1 = key(0), k2 = key(1), u = 0.0f;
        } else if (time >= key(count - 1).time) {
            k1 = key(count - 2), k2 = key(count - 1), u = 1.0f;
        } else {
            // Both comparisons above are false for such a time, and so is the one in the loop, so
            // these values stand and the last pose is held.
            k1 = key(count - 2), k2 = key(count - 1), u = 1.0f; // a time that is not a number
            for (u32 i = 1; i < count; ++i) {
                _hermite_key ki = key(i);
                // Picks the first key strictly later than the time, which keeps the divisor above
                // zero even where two keys share a time. With keys at 0, 0.5 and 1.0 s, a time of
                // 0.75 s picks the last two and gives u = 0.5.
                if (ki.time > time) {
                    k1 = key(i - 1), k2 = ki;
                    u = (time - k1.time) / (k2.time - k1.time);
                    break;
                }
            }
        }
        kvAnimHermiteGetAngleJoint(&angleArray->angles[bone], &k1, &k2, u);
    }
}

void kvAnimHermiteInitAnimation() {}
void kvAnimHermiteAllocWorkingAnimation() {}

// ---- version 6 --------------------------------------------------------------------------------------

namespace {

// How one version-6 variant is stored. The compact flag sets the width of key times and keys
// together, so the two cannot be chosen separately.
struct Variant {
    f32 tick;     // seconds per key-time unit
    bool compact; // variant 1.1: 8-bit key times, 10-byte keys
};
// Sixteen-bit times at this tick reach just under 4 s; at the tick of variant 2 they reach just
// under 16 s.
constexpr Variant kV6_1_0 = {1.0f / 16384.0f, false};
// One tick is a sixtieth of a second, so the 8-bit times end at 255 ticks, or 4.25 s.
constexpr Variant kV6_1_1 = {0.016666668f, true};
constexpr Variant kV6_2 = {1.0f / 4096.0f, false};

// A view into the file's bytes, filled by channelAt. It owns nothing, so the animation must stay
// in memory while it is used.
struct Channel {
    const u8* times; // key-time entries of this channel, entry 0 = the key count
    const u8* keys;  // key-data entries of this channel
    u32 count;
    Variant v;

    // Entry 0 holds the count rather than a time, so key 0 is taken to be at 0 s. For k = 2 with
    // 8192 stored, variant 1.0 gives 0.5 s; k must stay below count.
    f32 time(u32 k) const {
        if (k == 0) return 0.0f;
        u32 ticks = v.compact ? times[k] : load<u16>(times + 2 * k);
        return static_cast<f32>(ticks) * v.tick;
    }
    const u8* key(u32 k) const { return keys + (v.compact ? 10 : 16) * k; }
};

// Header and channel starts: what every version-6 reader needs before it looks at a channel.
constexpr u32 kV6TableBytes = sizeof(_v6_header) + 2 * (kV6RotationChannels + 1);

// Reads channel c's place in the arrays; false (and a console report) when it cannot be sampled. Its key
// times and keys must lie inside the file's bytes.
bool channelAt(Channel* ch, _animation* anim, u32 bytes, const Variant& v, u32 c) {
    // Callers must already have checked that the file holds kV6TableBytes, since the header and
    // the channel start are read here without a test.
    const u8* base = reinterpret_cast<const u8*>(anim);
    const auto h = load<_v6_header>(anim);
    // Starts follow the 16-byte header as 16-bit values, so the position channel, number 25, has
    // its start at byte 66.
    const u16 s = load<u16>(base + 16 + 2 * c);
    if (s == kV6AbsentChannel) return false;
    const u64 timeBytes = v.compact ? 1 : 2, keyBytes = v.compact ? 10 : 16;
    // The start s counts entries, not bytes, and serves both arrays; each array multiplies it by
    // its own entry size.
    const u64 times = h.keyTimeArrayOffset + timeBytes * s, keys = h.keyDataArrayOffset + keyBytes * s;
    // Checks just the first entry, because the count stored there has to be read before the full
    // extent is known.
    if (times + timeBytes > bytes) {
        kvAnimReportBadData(anim, "channel key times at", static_cast<u32>(times), bytes);
        return false;
    }
    ch->v = v;
    ch->times = base + times;
    ch->keys = base + keys;
    ch->count = v.compact ? ch->times[0] : load<u16>(ch->times);
    if (ch->count == 0) {
        kvAnimReportBadData(anim, "channel key count", 0, 1);
        return false;
    }
    // Both arrays are tested over the full count. This is what lets time() and key() index without
    // checks of their own.
    if (times + timeBytes * ch->count > bytes || keys + keyBytes * ch->count > bytes) {
        kvAnimReportBadData(anim, "channel keys", ch->count, bytes);
        return false;
    }
    return true;
}

// Key indexes around a time, the parameter u between them and the interval d in seconds, which
// scales the tangents.
struct Interval {
    u32 k1, k2;
    f32 u, d;
};

Interval intervalAt(const Channel& ch, f32 t) {
    const u32 n = ch.count;
    if (n == 1) return {0, 0, 0.0f, 0.0f}; // a single key holds its value
    // Holds the first key. A d of 0 does no harm here or at the last key, because both tangent
    // weights are zero at u = 0 and u = 1.
    if (t < 0.0f) return {0, 1, 0.0f, 0.0f};
    if (t >= ch.time(n - 1)) return {n - 2, n - 1, 1.0f, 0.0f};
    const f32 t1 = ch.time(1);
    // Key 0 is at time 0, so t / t1 is already the parameter. Since t is not negative and is below
    // t1, the divisor is positive.
    if (t < t1) return {0, 1, t / t1, t1};
    // With keys at 0, 0.25 and 0.75 s and t = 0.5, k stops at 2 and the result is keys 1 and 2, u
    // = 0.5, d = 0.5.
    for (u32 k = 2; k < n; ++k) {
        const f32 tk = ch.time(k);
        if (t < tk) {
            const f32 tp = ch.time(k - 1);
            const f32 d = tk - tp;
            return {k - 1, k, (t - tp) / d, d};
        }
    }
    return {n - 2, n - 1, 1.0f, 0.0f}; // a time that is not a number
}

inline u32 power(u32 bits, u32 shift) { return (bits >> shift) & 15u; }
// A stored 3072 with power 11 gives 3072 / 2048 = 1.5. The power comes from four bits or fewer, so
// the shift is at most 15.
inline f32 decode(s32 stored, u32 p) { return static_cast<f32>(stored) / static_cast<f32>(1u << p); }

struct Decoded {
    f32 value[3];
    f32 tangent[3];
};

// Axis a finds its value power at bit 8 + 4a and its tangent power at bit 20 + 4a, so y uses bits
// 12 and 24.
Decoded decodeKey(const _v6_key& k) {
    Decoded d;
    for (u32 a = 0; a < 3; ++a) {
        d.value[a] = decode(k.rotation[a], power(k.bf.all, 8 + 4 * a));
        d.tangent[a] = decode(k.tangent[a], power(k.bf.all, 20 + 4 * a));
    }
    return d;
}

// Euler angles of a rotation channel between two keys (spin flags, unwrap, Hermite, mirror).
void channelAngles(f32 out[3], const _v6_key& k1, const _v6_key& k2, f32 u, f32 d, s32 mirror) {
    // The first key's angles are shifted below in this decoded copy; the caller's keys stay
    // unchanged.
    Decoded A = decodeKey(k1), B = decodeKey(k2);
    f32* a = A.value;
    const f32* b = B.value;
    for (u32 i = 0; i < 3; ++i)
        if ((k1.bf.all >> i) & 1u) a[i] = k2.rotation[i] > 0 ? a[i] - k2Pi : a[i] + k2Pi;
    // Moves the first angle by a full turn when that brings it closer to the second. From -3.0 to
    // 3.0 it becomes about 3.283, so the joint turns 0.283 radians instead of 6. The next loop
    // does the same in the other direction.
    for (u32 i = 0; i < 3; ++i)
        if (x_fabs(b[i] - (a[i] + k2Pi)) < x_fabs(b[i] - a[i])) a[i] = a[i] + k2Pi;
    for (u32 i = 0; i < 3; ++i)
        if (x_fabs(b[i] - (a[i] - k2Pi)) < x_fabs(b[i] - a[i])) a[i] = a[i] - k2Pi;
    const Weights w = hermiteWeights(u);
    for (u32 i = 0; i < 3; ++i) out[i] = hermite(w, a[i], b[i], A.tangent[i], B.tangent[i], d);
    // A reflection along x keeps turns about x and reverses those about y and z.
    if (mirror) {
        out[1] = -out[1];
        out[2] = -out[2];
    }
}

// Brings both key layouts to _v6_key, so channelAngles has a single form to deal with.
_v6_key rotationKey(const Channel& ch, u32 k) {
    if (!ch.v.compact) return load<_v6_key>(ch.key(k));
    _v6_key out;
    kvAnimV6ExpandAngleKey(&out, reinterpret_cast<const _v6_1_1_angle_key*>(ch.key(k)));
    return out;
}

// Compact position keys differ in layout from compact rotation keys and are decoded straight to
// floats, without passing through _v6_key.
Decoded positionKey(const Channel& ch, u32 k) {
    if (!ch.v.compact) return decodeKey(load<_v6_key>(ch.key(k)));
    _vector3d v, t;
    kvAnimV6DecodePositionKey(&v, &t, reinterpret_cast<const _v6_1_1_position_key*>(ch.key(k)));
    return {{v.x, v.y, v.z}, {t.x, t.y, t.z}};
}

void samplePosition(_vector3d* pos, _animation* anim, u32 bytes, const Variant& v, f32 t, s32 mirror) {
    Channel ch;
    // On failure pos is left as it was, so the caller's earlier root position remains.
    if (!channelAt(&ch, anim, bytes, v, kV6PositionChannel)) {
        kvAnimReportBadData(anim, "position channel", kV6AbsentChannel, kV6AbsentChannel);
        return;
    }
    const Interval iv = intervalAt(ch, t);
    const Decoded A = positionKey(ch, iv.k1), B = positionKey(ch, iv.k2);
    const Weights w = hermiteWeights(iv.u);
    f32 p[3];
    for (u32 i = 0; i < 3; ++i) p[i] = hermite(w, A.value[i], B.value[i], A.tangent[i], B.tangent[i], iv.d);
    if (mirror) {
        // x reflected about its value at the start of the motion
        _vector3d start;
        // Passing mirror as 0 ends the recursion after one step. The channel has just passed its
        // checks, so start is filled in. With a start of 2, an x of 5 becomes -1.
        samplePosition(&start, anim, bytes, v, 0.0f, 0);
        p[0] = 2.0f * start.x - p[0];
    }
    pos->x = p[0];
    pos->y = p[1];
    pos->z = p[2];
}

void samplePose(_angle_array* angleArray, _animation* anim, u32 bytes, _skeleton* skel, f32 t, s32 mirror,
                const Variant& v) {
    // Covers the header and the 26 channel starts, which channelAt and samplePosition rely on.
    if (bytes < kV6TableBytes) {
        kvAnimReportBadData(anim, "file length", bytes, kV6TableBytes);
        return;
    }
    const u32 n = skel->boneCount;
    for (u32 b = 0; b < n; ++b) Q_Identity(&angleArray->angles[b]);
    for (u32 c = 0; c < kV6RotationChannels; ++c) {
        Channel ch;
        // An absent or rejected channel leaves its bone at identity; for the heading channel,
        // rootOrientation keeps its previous value.
        if (!channelAt(&ch, anim, bytes, v, c)) continue;
        const Interval iv = intervalAt(ch, t);
        _v6_key k1 = rotationKey(ch, iv.k1), k2 = rotationKey(ch, iv.k2);
        // Must come before the bone lookup, since the heading has no bone in either map.
        if (c == kV6HeadingChannel) {
            kvAnimHermiteGetOrientationJoint_MVR_1(&angleArray->rootOrientation, &k1, &k2, iv.u, iv.d,
                                                   mirror);
            continue;
        }
        const u32 bone = mirror ? mirrorMapArray[c] : v6remapArray[c];
        if (bone >= n) {
            kvAnimReportBadData(anim, "channel's bone", bone, n);
            continue;
        }
        kvAnimHermiteGetAngleJoint_MVR_1(&angleArray->angles[bone], &k1, &k2, iv.u, iv.d, mirror);
    }
    samplePosition(&angleArray->rootPosition, anim, bytes, v, t, mirror);
}

} // namespace

void kvAnimV6ExpandAngleKey(_v6_key* out, const _v6_1_1_angle_key* in) {
    // Signs and magnitudes are stored apart, so they are gathered per axis here and the loop can
    // treat x, y and z alike.
    const bool sR[3] = {in->sRx != 0, in->sRy != 0, in->sRz != 0};
    const u32 pR[3] = {in->pRx, in->pRy, in->pRz};
    const bool sT[3] = {in->sTx != 0, in->sTy != 0, in->sTz != 0};
    const u32 pT[3] = {in->pTx, in->pTy, in->pTz};
    const u32 spin[3] = {in->sfRx, in->sfRy, in->sfRz};
    u32 all = 0;
    for (u32 a = 0; a < 3; ++a) {
        // The magnitude is widened before it is negated, so -255 fits the 16-bit result.
        out->rotation[a] = static_cast<s16>(sR[a] ? -in->rotation[a] : in->rotation[a]);
        out->tangent[a] = static_cast<s16>(sT[a] ? -in->tangent[a] : in->tangent[a]);
        all |= spin[a] << a;
        // A stored power of 6 becomes 7, so a magnitude of 200 decodes to 200 / 128 = 1.5625. The
        // largest, 7, becomes 8 and still fits the 4-bit field.
        all |= (pR[a] + 1) << (8 + 4 * a);
        all |= pT[a] << (20 + 4 * a);
    }
    out->bf.all = all;
}

void kvAnimV6DecodePositionKey(_vector3d* value, _vector3d* tangent, const _v6_1_1_position_key* in) {
    value->x = static_cast<f32>(in->TraX) / 16.0f;
    if (in->sTRx) value->x = -value->x;
    // The offset gives y a range from -100 to just under 924; a stored 1600 means 0.
    value->y = static_cast<f32>(in->TraY) / 16.0f - 100.0f;
    value->z = static_cast<f32>(in->TraZ) / 16.0f;
    // A magnitude of 96 with the sign set and power 5 gives -96 / 32 = -3.
    auto t = [](u8 mag, bool neg, u32 p) { return decode(neg ? -static_cast<s32>(mag) : mag, p); };
    tangent->x = t(in->tangent[0], in->sTx, in->pTx);
    tangent->y = t(in->tangent[1], in->sTy, in->pTy);
    tangent->z = t(in->tangent[2], in->sTz, in->pTz);
}

void kvAnimHermiteGetAngleJoint_MVR_1(_quaternion* angle, _v6_key* key1, _v6_key* key2, f32 u, f32 d,
                                      s32 mirror) {
    f32 e[3];
    channelAngles(e, *key1, *key2, u, d, mirror);
    Q_SetupFromAngles(angle, e[0], e[1], e[2]);
}

void kvAnimHermiteGetAngleJoint_MVR_2_Intro(_quaternion* angle, _v6_key* key1, _v6_key* key2, f32 u, f32 d,
                                            s32 mirror) {
    // The variants' tick sizes are already absorbed in u and d, so the same evaluation serves
    // both.
    kvAnimHermiteGetAngleJoint_MVR_1(angle, key1, key2, u, d, mirror);
}

void kvAnimHermiteGetOrientationJoint_MVR_1(f32* heading, _v6_key* key1, _v6_key* key2, f32 u, f32 d,
                                            s32 mirror) {
    f32 e[3];
    channelAngles(e, *key1, *key2, u, d, mirror);
    _vector3d v;
    // The turns are applied in place in the order x, y, z. Only the x and z parts of the result
    // matter for the heading, so tilt is dropped.
    v.x = 0.0f, v.y = 0.0f, v.z = 1.0f;
    V3_RotateX(&v, &v, e[0]);
    V3_RotateY(&v, &v, e[1]);
    V3_RotateZ(&v, &v, e[2]);
    *heading = x_atan2(v.x, v.z);
}

void kvAnimHermiteGetPosition_MVR_1(_vector3d* pos, _animation* anim, u32 animBytes, f32 time, s32 mirror) {
    // samplePosition does not test the table size itself; samplePose does it for the pose readers,
    // and the direct position readers must do it here.
    if (animBytes < kV6TableBytes) {
        kvAnimReportBadData(anim, "file length", animBytes, kV6TableBytes);
        return;
    }
    samplePosition(pos, anim, animBytes, kV6_1_0, time, mirror);
}
void kvAnimHermiteGetPosition_MVR_1_1(_vector3d* pos, _animation* anim, u32 animBytes, f32 time, s32 mirror) {
    if (animBytes < kV6TableBytes) {
        kvAnimReportBadData(anim, "file length", animBytes, kV6TableBytes);
        return;
    }
    samplePosition(pos, anim, animBytes, kV6_1_1, time, mirror);
}
void kvAnimHermiteGetPosition_MVR_2_Intro(_vector3d* pos, _animation* anim, u32 animBytes, f32 time,
                                          s32 mirror) {
    if (animBytes < kV6TableBytes) {
        kvAnimReportBadData(anim, "file length", animBytes, kV6TableBytes);
        return;
    }
    samplePosition(pos, anim, animBytes, kV6_2, time, mirror);
}

// The entry point fixes the variant, and samplePose does not compare it with the header. Call the
// one matching the file's revision and sub-revision, because strides and ticks follow from it.
void kvAnimHermiteGetAngle_MVR_1(_angle_array* a, _animation* anim, u32 animBytes, _skeleton* skel, f32 time,
                                 s32 mirror) {
    samplePose(a, anim, animBytes, skel, time, mirror, kV6_1_0);
}
void kvAnimHermiteGetAngle_MVR_1_1(_angle_array* a, _animation* anim, u32 animBytes, _skeleton* skel,
                                   f32 time, s32 mirror) {
    samplePose(a, anim, animBytes, skel, time, mirror, kV6_1_1);
}
void kvAnimHermiteGetAngle_MVR_2_Intro(_angle_array* a, _animation* anim, u32 animBytes, _skeleton* skel,
                                       f32 time, s32 mirror) {
    samplePose(a, anim, animBytes, skel, time, mirror, kV6_2);
}

// The 16-byte header must be present, as no size is passed. A length of 8192 is 2 s for revision 2
// and 0.5 s otherwise, including variant 1.1, whose key times use a different tick.
f32 kvAnimGetAnimationLength_MVR(_animation* anim) {
    const u8* base = reinterpret_cast<const u8*>(anim);
    const u8 revision = base[offsetof(_v6_header, revisionID)];
    const f32 length = static_cast<f32>(load<u16>(base + offsetof(_v6_header, length)));
    return revision == 2 ? length / 4096.0f : length / 16384.0f;
}
