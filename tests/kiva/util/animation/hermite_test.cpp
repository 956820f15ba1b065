// Hermite-key motions (version 3).
#include "anim_fixture.h"

#include "util/animation/anim_hermite.h"

using namespace animtest;

namespace {

// The tangents are not zero, so a curve evaluated beyond its end keys would drift away from them
// and be noticed.
const std::vector<HKey> kJoint = {
    {0.0f, {0.1f, 0.2f, 0.3f}, {1.0f, -1.0f, 0.5f}},
    {0.5f, {0.4f, -0.2f, 0.0f}, {0.0f, 2.0f, 0.0f}},
    {1.0f, {-0.3f, 0.6f, 0.9f}, {0.3f, 0.0f, -0.5f}},
};

} // namespace

TEST(Hermite, OutsideTheKeysGivesTheEndKeys) {
    Bytes data = buildV3({kJoint});
    Skeleton s(1);
    Pose p(1);
    // A time before the first key and one exactly on it must both give that key, with zero
    // tolerance.
    for (float t : {-1.0f, 0.0f}) {
        kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, t, 0);
        EXPECT_TRUE(quatEq(p->angles[0], fromAngles(0.1f, 0.2f, 0.3f))) << t;
    }
    for (float t : {1.0f, 7.0f}) {
        kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, t, 0);
        EXPECT_TRUE(quatEq(p->angles[0], fromAngles(-0.3f, 0.6f, 0.9f))) << t;
    }
}

TEST(Hermite, AnInnerKeyStartsItsInterval) {
    Bytes data = buildV3({kJoint});
    Skeleton s(1);
    Pose p(1);
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 0.5f, 0);
    // At the start of an interval u is 0, where the start key has weight 1 and the other three
    // terms vanish, so the match can be exact.
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(0.4f, -0.2f, 0.0f)));
}

TEST(Hermite, ZeroTangentsGiveASmoothStep) {
    // The keys lie 2 apart, so time 1 is u = 0.5 and each angle is halfway: 0.5, 1 + 1 = 2 and -2
    // + 2 = 0.
    Bytes data = buildV3({{{0.0f, {0.0f, 1.0f, -2.0f}, {}}, {2.0f, {1.0f, 3.0f, 2.0f}, {}}}});
    Skeleton s(1);
    Pose p(1);
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 1.0f, 0);
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(0.5f, 2.0f, 0.0f), 1e-6f));
    // u = 0.25: h01 = -2/64 + 3/16 = 0.15625
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 0.5f, 0);
    // Start plus 0.15625 of the difference: 1 + 2 * 0.15625 = 1.3125 and -2 + 4 * 0.15625 =
    // -1.375.
    EXPECT_TRUE(quatEq(p->angles[0], fromAngles(0.15625f, 1.3125f, -1.375f), 1e-6f));
}

TEST(Hermite, TangentsScaleTheSlope) {
    // P1 = P2 = 0, T1 = 1: the curve is h10 = u^3 - 2u^2 + u = 0.125 at u = 0.5
    _hermite_key k1{0.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    // The end tangent is weighted by h11 = u^3 - u^2, which is -0.125 at u = 0.5, so 4 gives -0.5
    // on Z. With keys 1 apart, time and fraction are the same number.
    _hermite_key k2{1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}};
    _quaternion q;
    kvAnimHermiteGetAngleJoint(&q, &k1, &k2, 0.5f);
    EXPECT_TRUE(quatEq(q, fromAngles(0.125f, 0.0f, 4.0f * -0.125f), 1e-7f));
}

TEST(Hermite, JointsGoThroughTheRemapTable) {
    // joints 0 .. 8 driven; joint 8 drives bone 16. Other bones stay at rest.
    std::vector<std::vector<HKey>> joints(9,
                                          {{0.0f, {0.2f, 0.0f, 0.0f}, {}}, {1.0f, {0.2f, 0.0f, 0.0f}, {}}});
    Bytes data = buildV3(joints);
    Skeleton s(34);
    Pose p(34);
    // Marks the whole pose, which shows that undriven bones are actively set to the identity while
    // the root values are left as they were.
    p.fill(3.0f);
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 0.5f, 0);
    _quaternion id;
    Q_Identity(&id);
    const _quaternion q = fromAngles(0.2f, 0.0f, 0.0f);
    for (uint32_t b = 0; b < 34; ++b) {
        bool driven = b <= 7 || b == 16;
        EXPECT_TRUE(quatEq(p->angles[b], driven ? q : id, 1e-6f)) << "bone " << b;
    }
    EXPECT_EQ(p->rootPosition.x, 3.0f); // not carried by this format
    EXPECT_EQ(p->rootOrientation, 3.0f);
}

TEST(Hermite, FileIndexesNeverReachPastTheData) {
    // 31 joints claimed (one past the remap table), a smaller skeleton than the table names, and joints
    // with one and no keys.
    std::vector<std::vector<HKey>> joints(31,
                                          {{0.0f, {0.1f, 0.0f, 0.0f}, {}}, {1.0f, {0.1f, 0.0f, 0.0f}, {}}});
    // A joint with a single key holds that key at time 0.5, and joint 2 without keys leaves its
    // bone at the identity.
    joints[1] = {{0.0f, {0.0f, 0.3f, 0.0f}, {}}};
    joints[2] = {};
    Bytes data = buildV3(joints);
    // Bones 0 to 26 exist, so a joint mapped to a higher bone must not write its rotation; the
    // guard bytes show writes just past the end.
    Skeleton s(27);
    Pose p(27);
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 0.5f, 0);
    EXPECT_TRUE(p.guardIntact());
    EXPECT_TRUE(quatEq(p->angles[1], fromAngles(0.0f, 0.3f, 0.0f)));
    _quaternion id;
    Q_Identity(&id);
    EXPECT_TRUE(quatEq(p->angles[2], id));
    // Bone 26 is the last rotation before the guard bytes, so the highest valid index is still
    // driven.
    EXPECT_TRUE(quatEq(p->angles[26], fromAngles(0.1f, 0.0f, 0.0f))); // joint 28
}
