// The animation interface: dispatch, mirroring, blending, palettes and the heap records.
#include "anim_fixture.h"

#include "core/hardware/kvmath.h"

using namespace animtest;

namespace {

// Gives each bone its own rotation, so that a mix-up between bones shows: bone 0 gets angles (0,
// -0.2, 0.3) and bone 1 gets (0.1, -0.15, 0.3).
void setPose(_angle_array* a, uint32_t n) {
    a->rootPosition.x = 3.0f, a->rootPosition.y = -4.0f, a->rootPosition.z = 5.0f;
    a->rootOrientation = 0.25f;
    for (uint32_t i = 0; i < n; ++i) Q_SetupFromAngles(&a->angles[i], 0.1f * i, -0.2f + 0.05f * i, 0.3f);
}

} // namespace

TEST(Anim, MirrorTwiceRestoresThePose) {
    Skeleton s(6);
    s.pair(1, 4);
    s.pair(2, 3);
    Pose p(6);
    setPose(p.a(), 6);
    Pose start(6);
    // Copies the 16 bytes of root values and six 16-byte rotations, 112 bytes in all, leaving the
    // guard bytes out.
    std::memcpy(start.aligned(), p.aligned(), 16 + 16 * 6);
    kvAnimMirrorAnglesFast(p.a(), &s.skel);
    // bone 0 (no partner) is reflected in place; partners exchanged their reflected rotations
    EXPECT_EQ(p->rootPosition.x, -3.0f);
    EXPECT_EQ(p->rootOrientation, 0.25f);
    // Reflection across the YZ plane turns (S, x, y, z) into (-S, -x, y, z), the same rotation as
    // (S, x, -y, -z).
    EXPECT_EQ(p->angles[0].S, -start->angles[0].S);
    EXPECT_EQ(p->angles[0].Axis.x, -start->angles[0].Axis.x);
    EXPECT_EQ(p->angles[0].Axis.y, start->angles[0].Axis.y);
    EXPECT_EQ(p->angles[1].Axis.y, start->angles[4].Axis.y);
    EXPECT_EQ(p->angles[4].S, -start->angles[1].S);
    EXPECT_EQ(p->angles[2].Axis.z, start->angles[3].Axis.z);
    kvAnimMirrorAnglesFast(p.a(), &s.skel);
    // Sign changes and swaps lose no bits, so two mirrorings can be held to exact equality.
    EXPECT_EQ(0, std::memcmp(start.aligned(), p.aligned(), 16 + 16 * 6));
}

TEST(Anim, MirrorPartnerOutsideTheSkeletonIsNotSwapped) {
    Skeleton s(3);
    // Index 40 has no rotation in a pose of three bones, so it cannot serve as a swap partner.
    s.bones[1].mirrorID = 40;
    Pose p(3);
    setPose(p.a(), 3);
    kvAnimMirrorAnglesFast(p.a(), &s.skel);
    EXPECT_TRUE(p.guardIntact());
}

TEST(Anim, BlendWeightsAndIdenticalPoses) {
    Skeleton s(4);
    Pose a(4), b(4), d(4);
    setPose(a.a(), 4);
    setPose(b.a(), 4);
    b->rootPosition.x = 13.0f;
    for (uint32_t i = 0; i < 4; ++i) Q_SetupFromAngles(&b->angles[i], 0.5f, 0.1f * i, -0.4f);
    // A marker in the destination: it is still 7 after the blend, although both sources hold 0.25,
    // so the blend does not write rootOrientation.
    d->rootOrientation = 7.0f;
    // Weight 0 yields the first source and weight 1 would lean fully to the second; at 0.5 the
    // root x is halfway between 3 and 13, which is 8.
    kvAnimBlendMotion(d.a(), a.a(), b.a(), &s.skel, 0.0f);
    EXPECT_EQ(d->rootPosition.x, 3.0f);
    EXPECT_EQ(d->rootPosition.z, 5.0f);
    EXPECT_EQ(d->rootOrientation, 7.0f);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(quatEq(d->angles[i], a->angles[i], 1e-6f));
    kvAnimBlendMotion(d.a(), a.a(), b.a(), &s.skel, 0.5f);
    EXPECT_FLOAT_EQ(d->rootPosition.x, 8.0f);
    // the blend may write into one of its sources
    kvAnimBlendMotion(a.a(), a.a(), a.a(), &s.skel, 0.7f);
    // The call above wrote over a, so the expected pose is built afresh.
    Pose ref(4);
    setPose(ref.a(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(quatEq(a->angles[i], ref->angles[i], 1e-6f));
}

TEST(Anim, OneBonePaletteIsTheRootMatrix) {
    Skeleton s(1);
    Pose p(1);
    setPose(p.a(), 1);
    _matrix4* pal = kvAnimAllocBonePalette(&s.skel);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pal) % 16, 0u);
    _matrix4 root;
    Q_SetupMatrix(&p->angles[0], &root);
    // Translation lives in row 3 of the matrix, so the root position goes there after the rotation
    // is set.
    root.M[3][0] = 3.0f, root.M[3][1] = -4.0f, root.M[3][2] = 5.0f;
    kvAnimGetMatriciesFast(pal, p.a(), &s.skel, nullptr);
    // With a null local-to-world matrix the palette entry must match the root matrix bit for bit;
    // with the identity below, rounding differences are accepted.
    EXPECT_EQ(0, std::memcmp(pal, &root, 64));

    _matrix4 id;
    M4_Identity(&id);
    kvAnimGetMatriciesFast(pal, p.a(), &s.skel, &id);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(pal->M[r][c], root.M[r][c]);

    _matrix4 lw;
    M4_Identity(&lw);
    lw.M[3][0] = 100.0f;
    _matrix4 want;
    kvMathMatrixMultiply(&want, &lw, &root); // root first, then the local-to-world move
    kvAnimGetMatriciesFast(pal, p.a(), &s.skel, &lw);
    EXPECT_EQ(0, std::memcmp(pal, &want, 64));
    // The root x of 3 moved by the local-to-world 100.
    EXPECT_FLOAT_EQ(pal->M[3][0], 103.0f);
    kvAnimFreeBonePalette(pal);
}

TEST(Anim, PaletteChainsChildrenThroughTheirParents) {
    Skeleton s(3);
    Pose p(3);
    for (int i = 0; i < 3; ++i) Q_Identity(&p->angles[i]);
    p->rootPosition.x = 1.0f, p->rootPosition.y = 2.0f, p->rootPosition.z = 3.0f;
    // bone 1 turns +90 degrees about Z: bone 2's offset (0, 10, 0) then points along -X
    Q_SetupFromAngles(&p->angles[1], 0.0f, 0.0f, 1.5707964f);
    _matrix4* pal = kvAnimAllocBonePalette(&s.skel);
    kvAnimGetMatriciesFast(pal, p.a(), &s.skel, nullptr);
    _vector3d v;
    kvAnimGetBonePositionFast(&v, pal, &s.skel, 0);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
    kvAnimGetBonePositionFast(&v, pal, &s.skel, 1);
    EXPECT_FLOAT_EQ(v.y, 12.0f);
    // Bone 1 sits at (1, 2 + 10, 3). Its turn makes bone 2's offset (-10, 0, 0), so bone 2 lands
    // at (1 - 10, 12, 3). The tolerance absorbs the rounding of the quarter turn.
    kvAnimGetBonePositionFast(&v, pal, &s.skel, 2);
    EXPECT_NEAR(v.x, -9.0f, 1e-5);
    EXPECT_NEAR(v.y, 12.0f, 1e-5);
    kvAnimFreeBonePalette(pal);
}

TEST(Anim, AllocatedPoseStartsAtRest) {
    Skeleton s(27);
    _angle_array* a = kvAnimAllocAngleArray(&s.skel);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rootPosition.x, 0.0f);
    EXPECT_EQ(a->rootPosition.z, 0.0f);
    _quaternion id;
    Q_Identity(&id);
    // The default tolerance is zero, so each rotation must equal the identity exactly.
    for (int i = 0; i < 27; ++i) EXPECT_TRUE(quatEq(a->angles[i], id));
    kvAnimFreeAngleArray(a);
}

TEST(Anim, UnknownVersionsLeaveThePoseAlone) {
    Skeleton s(3);
    // Versions 4 and 0 are unknown as such; for version 6 it is the revision, 3 or 0, that has no
    // reader.
    for (auto [version, rev] : {std::pair<uint16_t, uint8_t>{4, 0}, {0, 0}, {6, 3}, {6, 0}}) {
        W w;
        w.u16(version), w.u8(rev), w.u8(2), w.f32(1.5f);
        // Fills the body with 1.0f, so a reader that took the file by mistake would have data to
        // put over the 9.0f markers.
        for (int i = 0; i < 64; ++i) w.u32(0x3F800000);
        Pose p(3);
        p.fill(9.0f);
        kvAnimGetAngle(p.a(), anim(w.b), bytesOf(w.b), &s.skel, 0.5f, 0);
        Pose ref(3);
        ref.fill(9.0f);
        EXPECT_EQ(0, std::memcmp(p.aligned(), ref.aligned(), 16 + 48)) << "version " << version;
        // Other versions keep a float length at byte 4. Version 6 has a 16-bit length there, so
        // 1.5f would not be read back.
        if (version != 6) { EXPECT_EQ(kvAnimGetAnimationLength(anim(w.b)), 1.5f); }
    }
}

TEST(Anim, DataStartsPastTheHeader) {
    W w;
    w.u16(1), w.u8(0), w.u8(0), w.f32(2.0f);
    // The header is 8 bytes: a 16-bit version, two single bytes and a float length.
    EXPECT_EQ(kvAnimGetAnimationData(anim(w.b)), w.b.data() + 8);
    Skeleton s(5);
    EXPECT_EQ(kvAnimGetNumBones(&s.skel), 5u);
    // No result is checked for these two calls; they only have to return when given a bare header.
    kvAnimInitAnimation(anim(w.b));
    kvAnimAllocWorkingAnimation(anim(w.b));
}
