/*
 * Checks the GS packets that the graphics library builds and sends, and one light matrix from the
 * VU0 maths library. The set-up tests fill a structure and compare its register addresses and
 * field values. The sending tests then hand such a structure to a transfer call and read what went
 * out from sent, as a path and a list of 32-bit words.
 */
#include "dma_fixture.h"

#include "platform/ee/libgraph.h"
#include "platform/ee/libvu0.h"

namespace {

class LibGraph : public DmaTest {};

// Register addresses of an A+D record, in order.
template <class R> std::vector<uint64_t> addresses(const R& r) {
    // An A+D qword keeps the register's value in its low 64 bits and the register's address in the
    // high 64, so the odd words are the addresses. Eight qwords are 16 words and give indices 1, 3
    // and so on up to 15.
    const auto* q = reinterpret_cast<const uint64_t*>(&r);
    std::vector<uint64_t> a;
    for (size_t i = 1; i < sizeof(R) / 8; i += 2) a.push_back(q[i]);
    return a;
}

TEST_F(LibGraph, DefaultDrawEnvironmentsGiveTheFrameValues) {
    sceGsDrawEnv1 e1;
    sceGsDrawEnv2 e2;
    EXPECT_EQ(sceGsSetDefDrawEnv(&e1, SCE_GS_PSMCT32, 640, 448, 3, SCE_GS_PSMZ24), 8);
    sceGsSetDefDrawEnv2(&e2, SCE_GS_PSMCT32, 640, 448, 3, SCE_GS_PSMZ24);
    EXPECT_EQ(addresses(e1), (std::vector<uint64_t>{0x4C, 0x4E, 0x18, 0x40, 0x1A, 0x46, 0x45, 0x47}));
    EXPECT_EQ(addresses(e2), (std::vector<uint64_t>{0x4D, 0x4F, 0x19, 0x41, 0x1A, 0x46, 0x45, 0x48}));
    EXPECT_EQ(e1.frame1.FBW, 10u);
    EXPECT_EQ(e1.zbuf1.ZBP, 140u); // right after the 640 x 448 frame: pages 0-139
    EXPECT_EQ(e1.zbuf1.PSM, 1u);
    EXPECT_EQ(e1.zbuf1.ZMSK, 0u);
    // Offsets count sixteenths of a pixel and put the picture's centre at 2048: (2048 - 320) * 16
    // = 27648.
    EXPECT_EQ(e1.xyoffset1.OFX, (2048u - 320) * 16);
    EXPECT_EQ(e1.xyoffset1.OFY, (2048u - 224) * 16);
    EXPECT_EQ(e1.scissor1.SCAX1, 639u);
    EXPECT_EQ(e1.scissor1.SCAY1, 447u);
    EXPECT_EQ(e1.prmodecont.AC, 1u);
    EXPECT_EQ(e1.colclamp.CLAMP, 1u);
    EXPECT_EQ(e1.test1.value, 0x70000u); // ZTE 1, ZTST GREATER
    EXPECT_EQ(e2.test2.value, e1.test1.value);

    sceGsSetDefDrawEnv(&e1, SCE_GS_PSMCT32, 640, 512, 1, SCE_GS_PSMZ24);
    sceGsSetHalfOffset(&e1, 2048, 2048, 1);
    EXPECT_EQ(e1.xyoffset1.OFX, 2048u * 16 - 640 * 8);
    // 640 * 8 is half the width in sixteenths, the same as 320 * 16. The last argument 1 adds 8,
    // half a line, to OFY and leaves OFX alone.
    EXPECT_EQ(e1.xyoffset1.OFY, 2048u * 16 - 512 * 8 + 8);
    sceGsSetHalfOffset(&e1, 2048, 2048, 0);
    EXPECT_EQ(e1.xyoffset1.OFY, 2048u * 16 - 512 * 8);
}

TEST_F(LibGraph, ClearIsASpriteBetweenTwoTests) {
    sceGsClear c;
    EXPECT_EQ(sceGsSetDefClear2(&c, 3, 1728, 1824, 640, 448, 1, 2, 3, 4, 5), 6);
    EXPECT_EQ(addresses(c), (std::vector<uint64_t>{0x48, 0x00, 0x01, 0x05, 0x05, 0x48}));
    EXPECT_EQ(c.testa.value, 0x30000u); // the sprite always writes
    EXPECT_EQ(c.prim.value, 0x206u);    // sprite, context 2
    // The high word is Q = 1.0f; the low word holds A 4, B 3, G 2, R 1 from the top byte down.
    EXPECT_EQ(c.rgbaq.value, 0x3F80000004030201u);
    EXPECT_EQ(c.xyz2a.value, (uint64_t{5} << 32) | (1824u * 16) << 16 | 1728u * 16);
    // The second corner is the first plus the size: 1728 + 640 = 2368 and 1824 + 448 = 2272.
    EXPECT_EQ(c.xyz2b.X, 2368u * 16);
    EXPECT_EQ(c.xyz2b.Y, 2272u * 16);
    EXPECT_EQ(c.testb.value, 0x70000u); // the drawing's GREATER again
}

TEST_F(LibGraph, PutDrawEnvSendsTheWholePacketAsPath3) {
    struct alignas(16) FrameEnv {
        sceGifTag tag;
        sceGsDrawEnv1 draw;
        sceGsClear clear;
    };
    static FrameEnv f;
    std::memset(&f, 0, sizeof f);
    // NLOOP counts the A+D qwords after the tag: 8 of the draw environment and 6 of the clear.
    // With the tag that makes the 15 qwords expected below, so a change to either structure
    // changes both numbers.
    f.tag.NLOOP = 14, f.tag.EOP = 1, f.tag.NREG = 1, f.tag.REGS = GIF_REG_AD;
    sceGsSetDefDrawEnv(&f.draw, 0, 640, 448, 3, 0x31);
    sceGsSetDefClear(&f.clear, 0, 1728, 1824, 640, 448, 0, 0, 0, 0, 0);
    EXPECT_EQ(sceGsPutDrawEnv(&f.tag), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, 3);
    ASSERT_EQ(sent[0].words.size(), 15u * 4);
    EXPECT_EQ(std::memcmp(sent[0].words.data(), &f, sizeof f), 0);

    // Static because the lambda below captures nothing and could not use a local.
    static sceGifTag* high = nullptr;
    high = static_cast<sceGifTag*>(aligned_alloc(16, 64 << 20)); // far above console memory
    EXPECT_EQ(messagesOf([] { EXPECT_EQ(sceGsPutDrawEnv(high), -1); }).size(), 1u);
    free(high);
}

TEST_F(LibGraph, DisplayEnvironmentIsA640By512InterlacedPalDisplay) {
    sceGsResetGraph(0, 1, 3, 0);
    sceGsDispEnv d;
    sceGsSetDefDispEnv(&d, SCE_GS_PSMCT32, 640, 512, 0, 0);
    EXPECT_EQ(d.pmode.EN2, 1u);
    EXPECT_EQ(d.smode2.INT, 1u);
    EXPECT_EQ(d.smode2.FFMD, 0u);
    EXPECT_EQ(d.dispfb.FBW, 10u);
    EXPECT_EQ((d.display.DW + 1) / (d.display.MAGH + 1), 640u);
    EXPECT_EQ((d.display.DH + 1) / (d.display.MAGV + 1), 512u);
    uint64_t f = ee::fieldCount();
    sceGsSyncV(0);
    EXPECT_EQ(ee::fieldCount(), f + 1);
}

TEST_F(LibGraph, StoreImageStartsALocalToHostTransfer) {
    alignas(16) static sceGsStoreImage s;
    alignas(16) static uint32_t band[16 * 4];
    EXPECT_EQ(sceGsSetDefStoreImage(&s, 0x2300, 10, SCE_GS_PSMCT32, 0, 112, 16, 4), 7);
    EXPECT_EQ(s.bitbltbuf.SBP, 0x2300u);
    EXPECT_EQ(s.trxpos.SSAY, 112u);
    EXPECT_EQ(s.trxreg.RRW, 16u);
    messagesOf([] { EXPECT_EQ(sceGsExecStoreImage(&s, band), 0); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words.size(), 6u * 4);
    // The sixth qword starts at word 5 * 4 = 20, and its register address is word 22. Writing
    // TRXDIR starts the transfer, so the registers that describe it must already be set.
    EXPECT_EQ(sent[0].words[20], 1u); // TRXDIR = 1 last
    EXPECT_EQ(sent[0].words[22], 0x53u);
}

TEST(LibVu0, NormalLightMatrixHasTheUnitDirectionsTowardsTheLightsAsColumns) {
    sceVu0FMATRIX m;
    // Lengths 2 and 3 show the scaling to unit length, and the signs are reversed: d0 = (0, 0, 2)
    // gives column 0 = (0, 0, -1). The zero vector must give a zero column, not a division by
    // zero.
    sceVu0FVECTOR d0 = {0, 0, 2, 0}, d1 = {3, 0, 0, 0}, d2 = {0, 0, 0, 0};
    sceVu0NormalLightMatrix(m, d0, d1, d2);
    const float want[4][4] = {{0, -1, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], want[r][c]) << r << "," << c;
}

} // namespace
