// Compressed Hermite motions (version 6, variants 1.0, 1.1 and 2).
#include "anim_fixture.h"

#include "util/animation/anim_hermite.h"

#include <cmath>

using namespace animtest;

namespace {

struct Variant {
    uint8_t rev, sub;
    float ticksPerSecond;
};
const Variant kVariants[] = {{1, 0, 16384.0f}, {1, 1, 60.0f}, {2, 0, 4096.0f}};

// Variant-1.1 rotation key from signed values, rotation powers 1 .. 8 and tangent powers 0 .. 7.
Bytes angleKey11(const int r[3], const uint32_t pR[3], const int t[3] = nullptr,
                 const uint32_t pT[3] = nullptr, uint32_t spinXYZ = 0) {
    auto sp = [](int v, uint32_t p) { return uint8_t((v < 0 ? 8 : 0) | (p & 7)); };
    int tz[3] = {0, 0, 0};
    if (!t) t = tz;
    uint32_t pt0[3] = {0, 0, 0};
    if (!pT) pT = pt0;
    Bytes b(10, 0);
    b[0] = uint8_t(sp(t[2], pT[2]) | sp(t[1], pT[1]) << 4);
    b[1] = uint8_t(sp(t[0], pT[0]) | sp(r[2], pR[2] - 1) << 4);
    b[2] = uint8_t(sp(r[1], pR[1] - 1) | sp(r[0], pR[0] - 1) << 4);
    b[3] = uint8_t(((spinXYZ & 1) << 2) | (spinXYZ & 2) | ((spinXYZ >> 2) & 1)); // bit 0 z, 1 y, 2 x
    for (int a = 0; a < 3; ++a) b[4 + a] = uint8_t(std::abs(r[a])), b[7 + a] = uint8_t(std::abs(t[a]));
    return b;
}

// Variant-1.1 position key from sixteenths (x magnitude and sign, y + 100, z signed); tangents zero.
Bytes posKey11(int x16, int y16plus1600, int z16) {
    Bytes b(10, 0);
    uint16_t w0 = uint16_t(z16 & 0x7FFF);
    uint16_t w1 = uint16_t((y16plus1600 & 0x3FFF) | (x16 < 0 ? 0x4000 : 0));
    uint16_t w2 = uint16_t(std::abs(x16) & 0x1FFF);
    b[0] = uint8_t(w0), b[1] = uint8_t(w0 >> 8), b[2] = uint8_t(w1), b[3] = uint8_t(w1 >> 8),
    b[4] = uint8_t(w2), b[5] = uint8_t(w2 >> 8);
    return b;
}

// A position key with the given world-unit values (whole units), in the variant's own layout.
Bytes posKey(const Variant& v, int x, int y, int z) {
    if (v.sub == 1) return posKey11(x * 16, (y + 100) * 16, z * 16);
    return key16v(int16_t(x), int16_t(y), int16_t(z));
}
// A rotation key of angles given in 1/64 rad (power 6), no tangents.
Bytes rotKey(const Variant& v, int x64, int y64, int z64, uint32_t spin = 0) {
    if (v.sub == 1) {
        // variant 1.1 keeps 8-bit magnitudes: use power 6 too (stored power 5)
        const int r[3] = {x64, y64, z64};
        const uint32_t p[3] = {6, 6, 6};
        return angleKey11(r, p, nullptr, nullptr, spin);
    }
    const int16_t r[3] = {int16_t(x64), int16_t(y64), int16_t(z64)};
    const uint32_t p[3] = {6, 6, 6};
    return key16(r, nullptr, p, nullptr, spin);
}

uint32_t ticks(const Variant& v, float seconds) { return uint32_t(std::lround(seconds * v.ticksPerSecond)); }
// The time of a key placed at about that many seconds, as the reader computes it.
float at(const Variant& v, float seconds) {
    return float(ticks(v, seconds)) * (v.sub == 1 ? 0.016666668f : 1.0f / v.ticksPerSecond);
}

class V6 : public ::testing::TestWithParam<Variant> {
  protected:
    Variant v = GetParam();
    Skeleton s{33};
    Pose p{33};
    // root x from 10 (t = 0) to 14 (t = 0.5 s) and 18 (1 s); bone channels 0, 7, 11 (heading), 17.
    Bytes motion() {
        std::vector<V6Channel> ch;
        ch.push_back({0, {{0, rotKey(v, 0, 32, 0)}, {ticks(v, 1.0f), rotKey(v, 0, 32, 0)}}});
        ch.push_back({7, {{0, rotKey(v, 16, 0, 0)}, {ticks(v, 1.0f), rotKey(v, 16, 0, 0)}}});
        ch.push_back({11, {{0, rotKey(v, 0, 0, 0)}, {ticks(v, 1.0f), rotKey(v, 0, 0, 0)}}});
        ch.push_back({17, {{0, rotKey(v, 0, 0, 8)}, {ticks(v, 1.0f), rotKey(v, 0, 0, 8)}}});
        ch.push_back({25,
                      {{0, posKey(v, 10, -5, 2)},
                       {ticks(v, 0.5f), posKey(v, 14, -3, 2)},
                       {ticks(v, 1.0f), posKey(v, 18, -1, 2)}}});
        return buildV6(v.rev, v.sub, uint16_t(v.rev == 2 ? 4096 : 16384), ch);
    }
    void sample(Bytes& b, float t, int mirror) {
        kvAnimGetAngle(p.a(), anim(b), bytesOf(b), &s.skel, t, mirror);
    }
};

} // namespace

TEST_P(V6, KeyTimesBoundTheCurve) {
    Bytes b = motion();
    for (float t : {-0.5f, 0.0f}) {
        sample(b, t, 0);
        EXPECT_EQ(p->rootPosition.x, 10.0f) << t;
        EXPECT_EQ(p->rootPosition.y, -5.0f);
    }
    for (float t : {at(v, 1.0f), 3.0f}) {
        sample(b, t, 0);
        EXPECT_EQ(p->rootPosition.x, 18.0f) << t;
    }
    sample(b, at(v, 0.5f), 0); // an inner key starts its interval with u = 0
    EXPECT_EQ(p->rootPosition.x, 14.0f);
    sample(b, 0.25f, 0); // u = 0.5 inside [0, 0.5]: zero tangents give the midpoint
    EXPECT_FLOAT_EQ(p->rootPosition.x, 12.0f);
    EXPECT_FLOAT_EQ(p->rootPosition.y, -4.0f);
    EXPECT_EQ(p->rootPosition.z, 2.0f);
    EXPECT_TRUE(p.guardIntact());
}

TEST_P(V6, ChannelsDriveTheirBones) {
    Bytes b = motion();
    p.fill(5.0f);
    sample(b, 0.3f, 0);
    _quaternion id;
    Q_Identity(&id);
    for (uint32_t bone = 0; bone < 33; ++bone) {
        _quaternion want = id;
        if (bone == 0) want = fromAngles(0.0f, 0.5f, 0.0f);
        if (bone == 16) want = fromAngles(0.25f, 0.0f, 0.0f);  // channel 7
        if (bone == 29) want = fromAngles(0.0f, 0.0f, 0.125f); // channel 17
        EXPECT_TRUE(quatEq(p->angles[bone], want, 1e-6f)) << "bone " << bone;
    }
    EXPECT_NEAR(p->rootOrientation, 0.0f, 1e-6f); // channel 11: heading of +Z unturned
}

TEST_P(V6, MirroredSamplingSwapsSidesAndReflectsTheRoot) {
    Bytes b = motion();
    sample(b, at(v, 0.5f), 1);
    EXPECT_EQ(p->rootPosition.x, 6.0f); // 2 x 10 - 14
    EXPECT_EQ(p->rootPosition.y, -3.0f);
    _quaternion id;
    Q_Identity(&id);
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(0.0f, -0.5f, 0.0f), 1e-6f)); // Y and Z negated
    EXPECT_TRUE(quatEq(p->angles[9], fromAngles(0.25f, 0.0f, 0.0f), 1e-6f)); // channel 7
    EXPECT_TRUE(quatEq(p->angles[16], id));
    EXPECT_TRUE(quatEq(p->angles[23], fromAngles(0.0f, 0.0f, -0.125f), 1e-6f)); // channel 17
    EXPECT_TRUE(quatEq(p->angles[29], id));
}

TEST_P(V6, HeadingChannelTurnsTheMotion) {
    std::vector<V6Channel> ch;
    ch.push_back({11, {{0, rotKey(v, 0, 32, 0)}, {ticks(v, 1.0f), rotKey(v, 0, 32, 0)}}});
    ch.push_back({25, {{0, posKey(v, 0, 0, 0)}, {ticks(v, 1.0f), posKey(v, 0, 0, 0)}}});
    Bytes b = buildV6(v.rev, v.sub, 100, ch);
    sample(b, 0.5f, 0);
    EXPECT_NEAR(p->rootOrientation, 0.5f, 2e-3f); // table sine steps
    _quaternion id;
    Q_Identity(&id);
    for (uint32_t bone = 0; bone < 33; ++bone) EXPECT_TRUE(quatEq(p->angles[bone], id)) << bone;
    sample(b, 0.5f, 1);
    EXPECT_NEAR(p->rootOrientation, -0.5f, 2e-3f);
}

TEST_P(V6, AnglesUnwrapTheShortWay) {
    // 3.0 rad to -3.0 rad (192/64 = 3): the first key moves to 3 - 2 pi, so the midpoint is near pi
    std::vector<V6Channel> ch;
    ch.push_back({0, {{0, rotKey(v, 192, 0, 0)}, {ticks(v, 1.0f), rotKey(v, -192, 0, 0)}}});
    ch.push_back({25, {{0, posKey(v, 0, 0, 0)}, {ticks(v, 1.0f), posKey(v, 0, 0, 0)}}});
    Bytes b = buildV6(v.rev, v.sub, 100, ch);
    sample(b, 0.5f, 0);
    const float a = 0.5f * ((3.0f - 6.2831855f) + -3.0f);
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(a, 0.0f, 0.0f), 1e-6f));
    // 0 to 3.5 rad: the unwrap moves the first key a full turn up (3.5 - 2 pi is nearer than 3.5 - 0) ...
    ch[0] = {0, {{0, rotKey(v, 0, 0, 0)}, {ticks(v, 1.0f), rotKey(v, 224, 0, 0)}}};
    b = buildV6(v.rev, v.sub, 100, ch);
    sample(b, 0.5f, 0);
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(0.5f * (6.2831855f + 3.5f), 0.0f, 0.0f), 1e-5f));
    // ... unless its spin flag first turns it a full turn down (the second value is positive): then the
    // unwrap brings it back to 0 and the curve takes the long way
    ch[0] = {0, {{0, rotKey(v, 0, 0, 0, 1)}, {ticks(v, 1.0f), rotKey(v, 224, 0, 0)}}};
    b = buildV6(v.rev, v.sub, 100, ch);
    sample(b, 0.5f, 0);
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(1.75f, 0.0f, 0.0f), 1e-5f));
}

TEST_P(V6, BonesBeyondTheSkeletonAreSkipped) {
    Bytes b = motion();
    Skeleton small(20);
    Pose q(20);
    kvAnimGetAngle(q.a(), anim(b), bytesOf(b), &small.skel, 0.5f, 0); // channel 17 names bone 29
    EXPECT_TRUE(q.guardIntact());
    kvAnimGetAngle(q.a(), anim(b), bytesOf(b), &small.skel, at(v, 0.5f),
                   1); // channel 17 mirrored names bone 23
    EXPECT_TRUE(q.guardIntact());
    EXPECT_EQ(q->rootPosition.x, 6.0f);
}

INSTANTIATE_TEST_SUITE_P(Variants, V6, ::testing::ValuesIn(kVariants), [](const auto& i) {
    return "r" + std::to_string(i.param.rev) + "_" + std::to_string(i.param.sub);
});

TEST(V6Decode, StoredValuesAndPowers) {
    // 300 with power 2 is 75 (a position value read straight into the root)
    const int16_t r[3] = {300, -8, 5}, t[3] = {0, 0, 0};
    const uint32_t pR[3] = {2, 3, 0};
    std::vector<V6Channel> ch = {{25, {{0, key16(r, t, pR)}, {16384, key16(r, t, pR)}}}};
    Bytes b = buildV6(1, 0, 16384, ch);
    Skeleton s(33);
    Pose p(33);
    kvAnimGetAngle(p.a(), anim(b), bytesOf(b), &s.skel, 0.0f, 0);
    EXPECT_EQ(p->rootPosition.x, 75.0f);
    EXPECT_EQ(p->rootPosition.y, -1.0f);
    EXPECT_EQ(p->rootPosition.z, 5.0f);

    // variant 1.1 rotation: magnitude 200, stored power 1 (so 2), sign set: -200 / 4 = -50
    _v6_1_1_angle_key k11;
    const int rr[3] = {-200, 3, 0}, tt[3] = {5, -6, 7};
    const uint32_t pp[3] = {2, 1, 8}, pt[3] = {0, 1, 7};
    Bytes raw = angleKey11(rr, pp, tt, pt, 5);
    std::memcpy(&k11, raw.data(), 10);
    _v6_key k;
    kvAnimV6ExpandAngleKey(&k, &k11);
    EXPECT_EQ(k.rotation[0], -200);
    EXPECT_EQ(k.rotation[1], 3);
    EXPECT_EQ(k.tangent[1], -6);
    EXPECT_EQ((k.bf.all >> 8) & 15u, 2u);
    EXPECT_EQ((k.bf.all >> 16) & 15u, 8u);
    EXPECT_EQ((k.bf.all >> 28) & 15u, 7u);
    EXPECT_EQ(k.bf.all & 7u, 5u); // x and z spin
    EXPECT_EQ(float(k.rotation[0]) / float(1u << ((k.bf.all >> 8) & 15u)), -50.0f);

    // variant 1.1 position: TraY 1600 is y = 0; TraX 32 with its sign is x = -2; z signed 15-bit
    _v6_1_1_position_key pk;
    raw = posKey11(-32, 1600, -48);
    raw[6] = 0x80 | 0x20 | 0x01; // y tangent negative, power 2; z tangent power 1
    raw[7] = 0, raw[8] = 12, raw[9] = 6;
    std::memcpy(&pk, raw.data(), 10);
    _vector3d val, tan;
    kvAnimV6DecodePositionKey(&val, &tan, &pk);
    EXPECT_EQ(val.x, -2.0f);
    EXPECT_EQ(val.y, 0.0f);
    EXPECT_EQ(val.z, -3.0f);
    EXPECT_EQ(tan.y, -3.0f);
    EXPECT_EQ(tan.z, 3.0f);
}

TEST(V6Length, TicksPerRevision) {
    W w;
    w.u16(6), w.u8(2), w.u8(0), w.u16(8192);
    EXPECT_EQ(kvAnimGetAnimationLength(anim(w.b)), 2.0f);
    w.b[2] = 1;
    EXPECT_EQ(kvAnimGetAnimationLength(anim(w.b)), 0.5f);
}

TEST(V6Interval, KeyOneAtHalfASecond) {
    // key 1 at T(1) = 0.5 s, t = 0.25 s: u = 0.5 with interval 0.5 s scaling the tangents.
    // P1 = P2 = 0, T1 = 8 (x): x = 8 x 0.5 x h10(0.5) = 8 x 0.5 x 0.125 = 0.5
    const int16_t r[3] = {0, 0, 0}, t1[3] = {8, 0, 0}, t0[3] = {0, 0, 0};
    std::vector<V6Channel> ch = {{25, {{0, key16(r, t1)}, {8192, key16(r, t0)}}}};
    Bytes b = buildV6(1, 0, 8192, ch);
    Skeleton s(33);
    Pose p(33);
    kvAnimGetAngle(p.a(), anim(b), bytesOf(b), &s.skel, 0.25f, 0);
    EXPECT_EQ(p->rootPosition.x, 0.5f);
}
