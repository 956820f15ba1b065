// Quaternion-frame motions (versions 1 and 2) written by the disc builder's writer.
#include "anim_fixture.h"

#include "tools/mkdisc/anim_writer.h"

#include <cmath>

using namespace animtest;

namespace {

// Three frames of two bones with known values; the rotations of frames 0 and 1 differ.
std::vector<mkdisc::AnimFrame> frames() {
    // Each rotation lists its scalar part first. The parts are multiples of 0.25, which a 16-bit
    // value with 16384 for 1.0 holds exactly (0.25 is 4096), so one set of expectations serves
    // both versions.
    std::vector<mkdisc::AnimFrame> f(3);
    f[0].root = {0.0f, 10.0f, -4.0f};
    f[1].root = {6.0f, 20.0f, -4.0f};
    f[2].root = {12.0f, 30.0f, 0.0f};
    f[0].rotations = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    f[1].rotations = {{0.0f, 1.0f, 0.0f, 0.0f}, {0.5f, -0.5f, 0.5f, -0.5f}};
    f[2].rotations = {{0.0f, 0.0f, 1.0f, 0.0f}, {0.25f, 0.25f, 0.75f, 0.5f}};
    return f;
}

struct Case {
    int version;
};

class Qtn : public ::testing::TestWithParam<int> {
  protected:
    Bytes data =
        GetParam() == 1 ? mkdisc::writeQtnAnimation(frames()) : mkdisc::writeFixedQtnAnimation(frames());
    Skeleton s{2};
    Pose p{2};
    void sample(float t) { kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, t, 0); }
    void expectFrame(int k) {
        auto f = frames()[k];
        EXPECT_EQ(p->rootPosition.x, f.root[0]);
        EXPECT_EQ(p->rootPosition.y, f.root[1]);
        EXPECT_EQ(p->rootPosition.z, f.root[2]);
        for (int b = 0; b < 2; ++b) {
            _quaternion q;
            Q_Set(&q, f.rotations[b][1], f.rotations[b][2], f.rotations[b][3], f.rotations[b][0]);
            EXPECT_TRUE(quatEq(p->angles[b], q)) << "frame " << k << " bone " << b;
        }
        EXPECT_TRUE(p.guardIntact());
    }
};

} // namespace

TEST_P(Qtn, HeaderLengthCoversTheFrames) {
    EXPECT_EQ(anim(data)->versionID, GetParam());
    EXPECT_FLOAT_EQ(kvAnimGetAnimationLength(anim(data)), 2.0f / 60.0f);
    // Eight header bytes, then for each frame 12 bytes of root and two rotations of 16 or 8 bytes:
    // 8 + 3 x 44 = 140 for version 1 and 8 + 3 x 28 = 92 for version 2.
    EXPECT_EQ(data.size(), 8u + 3u * (12u + (GetParam() == 1 ? 16u : 8u) * 2u));
}

TEST_P(Qtn, OnFrameTimesCopyTheFrame) {
    sample(0.0f);
    expectFrame(0);
    const float t1 = 1.0f / 60.0f;
    // The frame is copied unblended when the frame position is exactly 1; if rounding left a
    // fraction, neighbouring frames would mix and the comparison below would mean nothing.
    ASSERT_EQ(60.0f * t1, 1.0f);
    sample(t1);
    expectFrame(1);
}

TEST_P(Qtn, MidpointIsThePlainAverage) {
    // The frames store no heading, so a value set beforehand must survive the sampling.
    p->rootOrientation = 1.25f;
    sample(0.5f / 60.0f);
    EXPECT_FLOAT_EQ(p->rootPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(p->rootPosition.y, 15.0f);
    EXPECT_FLOAT_EQ(p->rootPosition.z, -4.0f);
    // not renormalised: (1, 0, 0, 0) and (0, 1, 0, 0) average to a rotation of length 0.707
    EXPECT_TRUE(quatEq(p->angles[0], _quaternion{0.5f, {0.5f, 0.0f, 0.0f}}, 1e-6f));
    EXPECT_TRUE(quatEq(p->angles[1], _quaternion{0.5f, {0.0f, 0.5f, 0.0f}}, 1e-6f));
    EXPECT_EQ(p->rootOrientation, 1.25f);
}

TEST_P(Qtn, JustPastAFrameWeighsTheNextOneSlightly) {
    sample(std::nextafter(1.0f / 60.0f, 1.0f));
    EXPECT_GT(p->rootPosition.x, 6.0f);
    EXPECT_LT(p->rootPosition.x, 6.01f);
}

TEST_P(Qtn, TimesOutsideTheStoredFramesHoldTheEnds) {
    for (float t : {1.0f, 1000.0f}) {
        sample(t);
        expectFrame(2);
    }
    // A NaN compares false with every number, so a plain range check can let it through to the
    // frame index; it has to end at frame 0 like a negative time.
    for (float t : {-1.0f, -0.001f, std::nanf("")}) {
        sample(t);
        expectFrame(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, Qtn, ::testing::Values(1, 2));

TEST(QtnFixed, IdentityAndRounding) {
    std::vector<mkdisc::AnimFrame> f(1);
    f[0].rotations = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {0.70710677f, -0.70710677f, 0.0f, 0.0f}, {-2.5f, 2.5f, 0.0f, 1e-5f}};
    Bytes data = mkdisc::writeFixedQtnAnimation(f);
    // Offset 20 skips the 8-byte header and the 12-byte root; with four values to a rotation, bone
    // 1 starts at q[4] and bone 2 at q[8]. 0.70710677 x 16384 is 11585.2, stored as 11585; 2.5
    // would need 40960 and is held at 32767; 1e-5 gives 0.16, stored as 0.
    const int16_t* q = reinterpret_cast<const int16_t*>(data.data() + 20);
    EXPECT_EQ(q[0], 16384);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[4], 11585);
    EXPECT_EQ(q[5], -11585);
    EXPECT_EQ(q[8], -32768); // clamped
    EXPECT_EQ(q[9], 32767);
    EXPECT_EQ(q[11], 0);
    Skeleton s(3);
    Pose p(3);
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 0.0f, 0);
    _quaternion id;
    Q_Identity(&id);
    EXPECT_TRUE(quatEq(p->angles[0], id));
}

TEST(QtnWriter, SwingMotionSamplesAsUnitRotations) {
    Bytes data = mkdisc::writeQtnAnimation(mkdisc::makeSwingMotion(27, 61));
    EXPECT_FLOAT_EQ(kvAnimGetAnimationLength(anim(data)), 1.0f);
    Skeleton s(27);
    Pose p(27);
    // Sixty-one frames make 60 intervals, so 0.5 s falls exactly on frame 30 and nothing is
    // blended; blending can shorten a rotation, as the midpoint test shows.
    kvAnimGetAngle(p.a(), anim(data), bytesOf(data), &s.skel, 0.5f, 0);
    for (int b = 0; b < 27; ++b) {
        const _quaternion& q = p->angles[b];
        EXPECT_NEAR(q.S * q.S + q.Axis.x * q.Axis.x + q.Axis.y * q.Axis.y + q.Axis.z * q.Axis.z, 1.0f, 1e-5);
    }
    EXPECT_THROW(mkdisc::writeQtnAnimation({}), std::invalid_argument);
}
