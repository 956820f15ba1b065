/*
 * Checks the matrices the engine builds for a view, where they sit in the scratchpad, and the DMA
 * tasks that send them and the VU1 programs. Activating a view raises the build flag and building
 * it clears the flag. The results are read through the engine's global pointers, so a check sees
 * the view built last. The queue tests compare the task count around a call and then look at the
 * entry it added.
 */
#include "tests/support/hal_fixture.h"

#include "platform/ee/ee_memory.h"

namespace {

// p x M for a row vector, in the matrix products' accumulation order.
void transform(const _matrix4& m, const f32 p[4], f32 out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = ((p[0] * m.M[0][j] + p[1] * m.M[1][j]) + p[2] * m.M[2][j]) + p[3] * m.M[3][j];
}

// Sends the axis point (0, 0, z, 1) through the matrix, divides by w and truncates. The clamp
// stands before the cast so that a quotient rounded upwards cannot exceed 24 bits.
u32 depthOf(const _matrix4& l2s, f32 z) {
    const f32 p[4] = {0.0f, 0.0f, z, 1.0f};
    f32 q[4];
    transform(l2s, p, q);
    f32 d = q[2] / q[3];
    if (d > 16777215.0f) d = 16777215.0f; // the 24-bit depth buffer's maximum
    return static_cast<u32>(d);
}

TEST_F(HalTest, ScratchpadLayout) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(ee::scratchpad());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kvEnginePerspective), base);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kvEngineTempMatrix), base + 7 * 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kvEngineTempVector), base + 9 * 64);
    // 0x250 is 592, one 16-byte vector past 9 * 64 = 576. From there to 5712 are 5120 bytes, room
    // for 80 matrices of 64 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kvEngineBoneArray), base + 0x250);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kvEngineSPRTop), base + 5712);
    EXPECT_EQ(kvEngineBoneArray[39].M[3][3], 1.0f);
}

TEST_F(HalTest, ProjectionMatricesAreBitExact) {
    kvDisplayActivateView(&defaultEngineView);
    ASSERT_EQ(kvEngineViewBuildFlag, 1u);
    kvEngineBuildView(&defaultEngineView);
    EXPECT_EQ(kvEngineViewBuildFlag, 0u);
    // The default view: near 1, far 65535, plane distance 512, aspect 1 x 0.9, offset (2048, 2048).
    const _matrix4& p = *kvEnginePerspective;
    // Depth after the divide is M[2][2] + M[3][2] / z, which gives zmax at z = n and zmin at z =
    // f: nearer points get larger depths.
    const f32 n = 1.0f, f = 65535.0f, zmin = 1.0f, zmax = 16777215.0f;
    EXPECT_EQ(floatBits(p.M[0][0]), 0x44000000u); // 512
    EXPECT_EQ(floatBits(p.M[1][1]), 0x43e66666u); // 512 x 0.9
    EXPECT_EQ(p.M[2][0], 2048.0f);
    EXPECT_EQ(p.M[2][3], 1.0f);
    EXPECT_EQ(p.M[3][2], f * (n * (zmax - zmin)) / (f - n));
    EXPECT_EQ(p.M[2][2], (zmin * f - zmax * n) / (f - n));
    const _matrix4& c = *kvEngineClip;
    // 0.250122, which is 512 / 2047: multiplied by the clip-to-screen scale of 2047 it gives the
    // perspective scale 512 back.
    EXPECT_EQ(floatBits(c.M[0][0]), 0x3e801002u);
    EXPECT_EQ(floatBits(c.M[1][1]), 0x3e801002u);
    const _matrix4& s = *kvEngineClipToScreen;
    EXPECT_EQ(floatBits(s.M[0][0]), 0x44ffe000u); // 2047
    EXPECT_EQ(floatBits(s.M[1][1]), 0x44e64999u); // 1842.3
    // This is -8388607, and M[3][2] is 8388608, so clip depth -1 lands on 16777215 and +1 on 1.
    EXPECT_EQ(floatBits(s.M[2][2]), 0xcafffffeu);
    EXPECT_EQ(floatBits(s.M[3][2]), 0x4b000000u);
}

TEST_F(HalTest, NearAndFarPlanesMapToTheDepthRange) {
    _kv_view v{};
    kvDisplayCreateView3D(&v, 0, 0, 640, 448, 1.0f, 65536.0f, 1);
    M4_Identity(&v.cameraMatrix);
    kvDisplayActivateView(&v);
    kvEngineBuildView(&v);
    const _matrix4& p = *kvEnginePerspective;
    EXPECT_EQ(floatBits(p.M[3][2]), 0x4b80007fu); // A = 16777470
    EXPECT_EQ(floatBits(p.M[2][2]), 0xc37f00feu); // B = -255.00388
    EXPECT_EQ(floatBits(kvEngineClip->M[2][2]), 0x3f800100u);
    EXPECT_EQ(floatBits(kvEngineClip->M[3][2]), 0xc0000080u);
    // B + A / z at the near plane is -255.00388 + 16777470 = 16777215; at the far plane A / 65536
    // is 256.00388, which leaves 1.
    EXPECT_EQ(depthOf(*kvEngineLocalToScreen, 1.0f), 16777215u);
    EXPECT_EQ(depthOf(*kvEngineLocalToScreen, 65536.0f), 1u);
    const f32 axis[4] = {0.0f, 0.0f, 100.0f, 1.0f};
    f32 q[4];
    transform(*kvEngineLocalToScreen, axis, q);
    EXPECT_EQ(q[0] / q[3], 2048.0f);
    EXPECT_EQ(q[1] / q[3], 2048.0f);
}

TEST_F(HalTest, TwoDViewMatrixPutsPointsAtOffsetAndDepth) {
    _kv_view v{};
    kvDisplayCreateView2D(&v, 0, 0, 640, 448, 0.5f, 0);
    kvDisplayActivateView(&v);
    kvEngineBuildView(&v);
    const f32 pt[4] = {10.0f, 100.0f, 0.0f, 1.0f};
    f32 q[4];
    transform(*kvEngineLocalToScreen, pt, q);
    // The offsets are the screen centre 2048 less half the view: 2048 - 320 = 1728 and 2048 - 224
    // = 1824. Only y is scaled by 0.9, so (10, 100) goes to (1738, 1914).
    EXPECT_EQ(q[0], 1738.0f);
    EXPECT_EQ(q[1], 0.9f * 100.0f + 1824.0f);
    EXPECT_EQ(q[2], v.zbump);
    EXPECT_EQ(kvEngineLocalToClip->M[0][0], 0.0f);
}

TEST_F(HalTest, DmaViewMatricesQueuesTheTwentyQuadwordDownload) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&defaultEngineView);
    const s32 before = kvDmaBuild->numTasks;
    kvEngineDmaViewMatrices();
    ASSERT_EQ(kvDmaBuild->numTasks, before + 1);
    const _kv_dma_tag* tag = static_cast<const _kv_dma_tag*>(host_ptr(kvDmaBuild->dma[before].dmaAdr));
    // The transfer is two quadwords longer than the 20 that the UNPACK writes to VU memory.
    EXPECT_EQ(tag->qwc, 22);
    EXPECT_EQ(tag->id, KV_DMA_REFE);
    const _kv_vu_view2* e = static_cast<const _kv_vu_view2*>(host_ptr(tag->addr));
    EXPECT_EQ(e->vifCommand1[3], 0x6C140000u); // UNPACK V4-32, 20 quadwords at 0
    EXPECT_EQ(std::memcmp(&e->vuMats[0], kvEngineLocalToScreen, 64), 0);
    _kv_view flat{};
    kvDisplayCreateView2D(&flat, 0, 0, 640, 448, 0.0f, 0);
    kvDisplayActivateView(&flat);
    kvEngineDmaViewMatrices(); // nothing for a 2D view
    EXPECT_EQ(kvDmaBuild->numTasks, before + 1);
}

struct ProgramCase {
    u32 displayMode, mode, clip;
    // Address of the global that holds the program's pointer, read only when the row is checked;
    // null means the mode must queue nothing.
    u32** program;
};

TEST_F(HalTest, ProgramSelection) {
    const ProgramCase cases[] = {
        {0, 0x8800, 0, &vu1VertexCacheMicroCode},
        {0, 0xA000, 1, &vertexCacheLit16},
        {0, 0x10000, 0, &primitiveMicroCode},
        {0x40000, 0x800, 1, &vuPreLitTCull16},
        {0x880000, 0x800, 1, &vuRGBAOverWriteTristripClip16},
        {0x80000, 0x800, 1, &vuTristripClip16},
        {0x40000, 0x800, 0, &vuPreLit16},
        {0x80000, 0x800, 0, &vuPreLit16},
        {0, 0x20000, 1, &vuIPreLitTCull16},
        {0, 0x2000, 1, nullptr},
    };
    for (const ProgramCase& c : cases) {
        // Forgets the previous row's selection. The two vuPreLit16 rows differ only in display
        // mode, so without this the second could count as unchanged and queue nothing.
        kvEngineResetMicroCode();
        kvDisplaySetMode(c.displayMode);
        const s32 before = kvDmaBuild->numTasks;
        kvEngineSetMicroCode(c.mode, c.clip);
        if (!c.program) {
            EXPECT_EQ(kvDmaBuild->numTasks, before);
            continue;
        }
        ASSERT_EQ(kvDmaBuild->numTasks, before + 1) << std::hex << c.mode;
        EXPECT_EQ(kvDmaBuild->dma[before].dmaAdr, ee_addr(*c.program)) << std::hex << c.mode;
        kvEngineSetMicroCode(c.mode, c.clip); // unchanged selection: nothing sent
        EXPECT_EQ(kvDmaBuild->numTasks, before + 1);
    }
    kvDisplaySetMode(0);
}

} // namespace
