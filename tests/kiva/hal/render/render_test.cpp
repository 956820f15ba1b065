/*
 * Checks the GS register values that the render layer builds in memory. Two families are covered:
 * the pair in renderEnvironment, which the kvRender setters edit and the primitives send, and the
 * draw environment packets at drawEnvPtr1 and drawEnvPtr2, which start as copies of defaultEnv1
 * and defaultEnv2. An edit of a draw environment has to come before its send, because sending
 * moves the pointer on to a fresh copy. The last test follows the frame and depth buffer globals
 * into those packets when the target changes.
 */
#include "hal2d_fixture.h"

namespace {

TEST_F(Hal2dTest, RenderEnvironmentsHoldTheStartUpRegisters) {
    for (u32 c = 0; c < 2; ++c) {
        const _kv_render_environment& e = renderEnvironment[c];
        EXPECT_EQ(e.vifCommands[2], 0x13000000u);
        EXPECT_EQ(e.vifCommands[3], 0x5000000Cu);
        // Eleven address and data pairs follow the tag, one for each register checked below. With
        // the tag they are the 12 quadwords (0xC) of the DIRECT code above.
        EXPECT_EQ(e.gifTag.NLOOP, 11u);
        EXPECT_EQ(e.gifTag.EOP, 1u);
        EXPECT_EQ(e.gifTag.NREG, 1u);
        EXPECT_EQ(e.gifTag.REGS, u64{GIF_REG_AD});
        // The GS keeps most drawing registers twice, at neighbouring addresses, so context 1 uses
        // the address after that of context 0. TEXA and TEXFLUSH exist once and have the same
        // address in both.
        EXPECT_EQ(e.frameAddr, c ? 0x4Du : 0x4Cu);
        EXPECT_EQ(e.zbufaddr, c ? 0x4Fu : 0x4Eu);
        EXPECT_EQ(e.xyoffsetAddr, c ? 0x19u : 0x18u);
        EXPECT_EQ(e.testAddr, c ? 0x48u : 0x47u);
        EXPECT_EQ(e.tex0Addr, c ? 7u : 6u);
        EXPECT_EQ(e.tex1Addr, c ? 0x15u : 0x14u);
        EXPECT_EQ(e.clampAddr, c ? 9u : 8u);
        EXPECT_EQ(e.scissorAddr, c ? 0x41u : 0x40u);
        EXPECT_EQ(e.alphaAddr, c ? 0x43u : 0x42u);
        EXPECT_EQ(e.texaAddr, 0x3Bu);
        EXPECT_EQ(e.texFlushAddr, 0x3Fu);
        EXPECT_EQ(e.test, (1u << 16) | (2u << 17));     // ZTE, GEQUAL: the environment set-up wins
        EXPECT_EQ(e.tex0, (1ull << 34) | (1ull << 61)); // TCC, CLD 1
        EXPECT_EQ(e.tex1, 0x60u);                       // MMAG, MMIN bilinear
        EXPECT_EQ(e.clamp, 5u);
        EXPECT_EQ(e.scissor, (639ull << 16) | (447ull << 48));
        EXPECT_EQ(e.alpha, 0x44u);
        EXPECT_EQ(e.texa, 0x0000000100400080ull);
        // Offsets are in sixteenths of a pixel and put the middle of the 640 x 448 frame at 2048,
        // 2048: x is 1728 * 16 = 27648.
        EXPECT_EQ(e.xyoffset, (u64{(2048 - 224) * 16} << 32) | ((2048 - 320) * 16));
        EXPECT_EQ(e.frame, (10ull << 16));      // FBP 0, FBW 10, PSMCT32
        // Buffer bases count 2048-word pages: 640 * 448 / 2048 = 140, so the depth buffer starts
        // right behind the frame at 0.
        EXPECT_EQ(e.zbuf, 140u | (1ull << 24)); // ZBP 140, PSMZ24 (the field keeps its low 4 bits)
    }
}

// The GS has only NEVER, ALWAYS, GEQUAL and GREATER (0 to 3). The other functions must leave the
// register as it was, which is why they stand between supported ones in the table: LESS after
// GREATER has to keep 3.
TEST_F(Hal2dTest, DepthTestFunctionsTheGsHasChangeBothEnvironments) {
    const struct {
        _kv_render_function f;
        u32 ztst; // ~0: unchanged
    } cases[] = {{GREATER, 3}, {LESS, ~0u},     {NEVER, 0}, {EQUAL, ~0u},
                 {ALWAYS, 1},  {NOTEQUAL, ~0u}, {GEQUAL, 2}};
    u64 before = renderEnvironment[0].test;
    for (const auto& c : cases) {
        kvRenderContextSetFunc(KV_RENDER_ZTEST, c.f);
        kvRenderSetZTest();
        const u64 want = c.ztst == ~0u ? before : (1u << 16) | (u64{c.ztst} << 17);
        EXPECT_EQ(renderEnvironment[0].test, want) << int(c.f);
        EXPECT_EQ(renderEnvironment[1].test, want) << int(c.f);
        before = want;
    }
    kvRenderContextDisable(KV_RENDER_ZTEST);
    // Disabling takes effect without kvRenderSetZTest() and clears only the enable bit; the GEQUAL
    // of the last case stays in place.
    EXPECT_EQ(renderEnvironment[1].test, u64{2} << 17);
}

TEST_F(Hal2dTest, SettersMarkANewEnvironment) {
    // Cleared by hand, so that the 1 below can only come from the setter.
    kvPrimNewDrawEnvironment = 0;
    kvRenderSetWrapS(2);
    EXPECT_EQ(kvPrimNewDrawEnvironment, 1u);
    kvRenderSetWrapT(0);
    // The two modes share a register: from the start value 5, S = 2 gives 6, and T = 0 then leaves
    // 2.
    EXPECT_EQ(renderEnvironment[1].clamp, 2u);
    kvRenderSetScissor(1, 2, 3, 4);
    // The arguments are x0, y0, x1, y1, but the register holds both x values before the y values.
    EXPECT_EQ(renderEnvironment[1].scissor, 1u | (3ull << 16) | (2ull << 32) | (4ull << 48));
    kvSetRenderXYOffsetEnv(100, 200);
    EXPECT_EQ(renderEnvironment[0].xyoffset, 1600u | (3200ull << 32));
    // Width and height are passed as powers of two: 8 and 7 mean 256 x 128 texels.
    kvRenderSetTexture(0x3700, 4, SCE_GS_PSMT8, 8, 7, 0x3740);
    const sceGsTex0 t{renderEnvironment[1].tex0};
    EXPECT_EQ(t.TBP0, 0x3700u);
    EXPECT_EQ(t.TBW, 4u);
    EXPECT_EQ(t.PSM, u64{SCE_GS_PSMT8});
    EXPECT_EQ(t.TW, 8u);
    EXPECT_EQ(t.TH, 7u);
    EXPECT_EQ(t.CBP, 0x3740u);
    EXPECT_EQ(t.TCC, 1u);
    EXPECT_EQ(t.CLD, 1u);
    kvRenderContextDisable(KV_RENDER_ZBUFFER);
    EXPECT_EQ(sceGsZbuf{renderEnvironment[1].zbuf}.ZMSK, 1u);

    _kv_render_environment_header h{};
    const u32 ctx = kvPrimGetContext();
    kvRenderGetEnvironment(&h);
    // Fetching an environment is not a plain read: it flips the current context, hands out that
    // context's environment and clears newRenderEnvironment.
    EXPECT_EQ(kvPrimGetContext(), ctx ^ 1);
    EXPECT_EQ(h.size, 208u);
    EXPECT_EQ(h.env, &renderEnvironment[ctx ^ 1]);
    EXPECT_EQ(newRenderEnvironment, 0u);
}

TEST_F(Hal2dTest, DefaultDrawEnvironmentsFollowTheActiveView) {
    _kv_view v{};
    kvDisplayCreateView2D(&v, 32, 16, 320, 224, 0.5f, 0);
    kvDisplayActivateView(&v);
    kvSetDefaultDrawEnv1();
    kvSetDefaultDrawEnv2();
    const _DrawEnv1& d = defaultEnv1;
    // DIRECT counts 17 quadwords, the GIF tag and its 16 registers. With the quadword of VIF codes
    // in front, a packet has 18.
    EXPECT_EQ(d.header.vifCode[3], 0x50000011u);
    EXPECT_EQ(d.header.giftag.NLOOP, 16u);
    EXPECT_EQ(d.gs_draw.frame1addr, 0x4Cu);
    EXPECT_EQ(d.gs_draw.frame1.FBW, 10u);
    EXPECT_EQ(d.gs_draw.zbuf1.ZBP, 140u);
    EXPECT_EQ(d.gs_draw.scissor1.SCAX0, 32u);
    EXPECT_EQ(d.gs_draw.scissor1.SCAY0, 16u);
    // Scissor limits are inclusive: 32 + 320 - 1 = 351 and 16 + 224 - 1 = 239. The offset below
    // still centres the whole frame, not the view.
    EXPECT_EQ(d.gs_draw.scissor1.SCAX1, 351u);
    EXPECT_EQ(d.gs_draw.scissor1.SCAY1, 239u);
    EXPECT_EQ(d.gs_draw.xyoffset1.OFX, (2048u - 320) * 16);
    EXPECT_EQ(d.gs_tex.texflushaddr, 0x3Fu);
    EXPECT_EQ(d.gs_tex.tex0addr, 6u);
    EXPECT_EQ(d.gs_tex.tex0, 1ull << 34);
    EXPECT_EQ(d.gs_tex.tex1, 0x60u);
    EXPECT_EQ(d.gs_tex.clamp, 5u);
    EXPECT_EQ(defaultEnv2.gs_tex.tex1addr, 0x15u);
    EXPECT_EQ(defaultEnv2.gs_draw.frame2addr, 0x4Du);
    // Building a default also refreshes the packet being edited.
    EXPECT_EQ(std::memcmp(drawEnvPtr1, &defaultEnv1, sizeof defaultEnv1), 0);
    EXPECT_EQ(std::memcmp(drawEnvPtr2, &defaultEnv2, sizeof defaultEnv2), 0);

    kvDisplaySetActiveView(nullptr); // a frame without a view builds for the engine's own
    kvSetDefaultDrawEnv1();
    EXPECT_EQ(defaultEnv1.gs_draw.scissor1.SCAX1, 639u);
}

TEST_F(Hal2dTest, DrawEnvironmentTextureAlphaAndWrap) {
    kvEngineBeginFrame();
    HeapBitmap b(8, 64, 32, 256);
    kv_texture_handle* h = kvTextureLoadTextureMem(&b.bm);
    kvSetDrawEnv2Texture(h);
    const sceGsTex0 t{drawEnvPtr2->gs_tex.tex0};
    EXPECT_EQ(t.TBP0, h->texAdr);
    // TBW counts units of 64 texels, so 64 texels give 1; TW and TH are exponents, 6 for 64 and 5
    // for 32.
    EXPECT_EQ(t.TBW, 1u);
    EXPECT_EQ(t.PSM, u64{SCE_GS_PSMT8});
    EXPECT_EQ(t.TW, 6u);
    EXPECT_EQ(t.TH, 5u);
    EXPECT_EQ(t.CBP, h->palAdr);
    EXPECT_EQ(t.CLD, 1u);
    EXPECT_EQ(t.TCC, 1u);
    EXPECT_EQ(drawEnvPtr2->header.vifCode[2], 0x10000000u);

    // The upper word is the GS's fixed blend factor, where 128 stands for one. Method 3 uses it in
    // full at 0 percent but blends by source alpha at 100, with the factor left at 0. Methods 0
    // and 1 give the ordinary alpha blend 0x44 here.
    const struct {
        s32 method, percent;
        u64 alpha;
    } blends[] = {{2, 50, 0x62 | (64ull << 32)},
                  {3, 100, 0x42},
                  {0, 30, 0x44},
                  {1, 0, 0x44},
                  {3, 0, 0x62 | (128ull << 32)}};
    for (const auto& c : blends) {
        kvSetAlphaEnv2(c.method, c.percent);
        EXPECT_EQ(drawEnvPtr2->gs_alpha.alpha2.value, c.alpha) << c.method << " " << c.percent;
    }
    kvSetTextureEnv2Wrap(0);
    EXPECT_EQ(drawEnvPtr2->gs_tex.clamp, 0u);
    kvSetTextureEnv2Wrap(7);
    // The argument is not copied into the register: 7 gives 5, which clamps in both directions.
    EXPECT_EQ(drawEnvPtr2->gs_tex.clamp, 5u);

    // A default change replaces the whole current packet, texture included.
    kvSetDrawEnv1Texture(h);
    kvSetDefaultScissorEnv1(0, 0, 99, 99);
    EXPECT_EQ(drawEnvPtr1->gs_tex.tex0, 1ull << 34);
    EXPECT_EQ(drawEnvPtr1->gs_draw.scissor1.SCAX1, 99u);
    // The test register changes only in the default.
    kvSetDefaultTestEnv1(1, 6, 100, 0, 0, 0, 1, 3);
    // Alpha test on, function 6, reference 100, depth test on with GREATER: 1 + 12 + 1600 +
    // 0x10000 + 0x60000 = 0x7064D.
    EXPECT_EQ(defaultEnv1.gs_draw.test1.value, 1u | (6u << 1) | (100u << 4) | (1u << 16) | (3u << 17));
    EXPECT_NE(drawEnvPtr1->gs_draw.test1.value, defaultEnv1.gs_draw.test1.value);
    kvSetDefaultMinMagFilter1(9, 2);
    EXPECT_EQ(drawEnvPtr1->gs_tex.tex1, 1u << 6); // min 9 & 7 = 1, mag 2 & 1 = 0
}

TEST_F(Hal2dTest, SendingADrawEnvironmentAppendsAReferenceAndStartsTheNextPacket) {
    kvEngineBeginFrame();
    _kv_dma_tag* tag = kvEngineDmaTagPtr;
    _DrawEnv1* p1 = drawEnvPtr1;
    _DrawEnv2* p2 = drawEnvPtr2;
    const u32 count = kvTextureContextCount;
    // Edited before the send, so the packet at p2 must carry the blend while the one after it
    // starts from the default again.
    kvSetAlphaEnv2(2, 50);
    kvSendDrawEnv1();
    kvSendDrawEnv2();
    EXPECT_EQ(kvEngineDmaTagPtr, tag + 2);
    // The tag refers to the packet instead of copying it, so the packet has to stay untouched
    // until the DMA has read it. That is why the pointer moves on and the next frame uses the
    // other half.
    EXPECT_EQ(tag[0].qwc, 18u);
    EXPECT_EQ(tag[0].id, KV_DMA_REF);
    EXPECT_EQ(tag[0].addr, ee_addr(p1));
    EXPECT_EQ(tag[0].vif[0] | tag[0].vif[1], 0u);
    EXPECT_EQ(tag[1].id, KV_DMA_REFS);
    EXPECT_EQ(tag[1].addr, ee_addr(p2));
    EXPECT_EQ(p2->gs_alpha.alpha2.value, 0x62 | (64ull << 32)); // the sent packet keeps its edit
    EXPECT_EQ(drawEnvPtr1, p1 + 1);
    EXPECT_EQ(drawEnvPtr2, p2 + 1);
    EXPECT_EQ(std::memcmp(drawEnvPtr2, &defaultEnv2, sizeof defaultEnv2), 0);
    EXPECT_EQ(kvTextureContextCount, count + 2);
    kvSyncEnv2();
    EXPECT_EQ(drawEnvPtr2, p2 + 2);

    // The frame after uses the other half.
    kvEngineEndFrame();
    kvEngineBeginFrame();
    EXPECT_TRUE(drawEnvPtr1 == drawenv1[0] || drawEnvPtr1 == drawenv1[1]);
    EXPECT_NE(drawEnvPtr1, p1);
}

TEST_F(Hal2dTest, AHalfHolds2048DrawEnvironmentsAndDropsMore) {
    kvEngineBeginFrame();
    _DrawEnv1* start = drawEnvPtr1;
    _kv_dma_tag* tag = kvEngineDmaTagPtr;
    for (u32 i = 0; i < KV_DRAWENV_PACKETS; ++i) kvSendDrawEnv1();
    EXPECT_EQ(kvEngineDmaTagPtr, tag + KV_DRAWENV_PACKETS);
    // Packets lie back to back in a half, so the last tag points at start plus 2047.
    EXPECT_EQ(tag[KV_DRAWENV_PACKETS - 1].addr, ee_addr(start + KV_DRAWENV_PACKETS - 1));
    const std::string out = consoleOf([] { kvSendDrawEnv1(); });
    EXPECT_NE(out.find("used up"), std::string::npos) << out;
    // The dropped send adds no tag to the chain.
    EXPECT_EQ(kvEngineDmaTagPtr, tag + KV_DRAWENV_PACKETS);
}

TEST_F(Hal2dTest, SwitchingToARenderBufferAndBack) {
    kvEngineBeginFrame();
    kv_texture_handle* rt = kvTextureCreateRenderBuffer(128, 128, 32, 1);
    ASSERT_NE(rt, nullptr);
    kvSwitchToRenderBuffer(rt, 1, 24);
    // Texture addresses count 64-word blocks and frame bases 2048-word pages, hence the 32. The
    // width is in units of 64 pixels: 128 / 64 = 2.
    EXPECT_EQ(kvFrameFBP, rt->texAdr / 32);
    EXPECT_EQ(kvFrameFBW, 2u);
    EXPECT_EQ(kvZBufferFBP, rt->zBuffAddr / 32);
    EXPECT_EQ(kvZBufferPSM, u32{SCE_GS_PSMZ24});
    EXPECT_EQ(drawEnvPtr1->gs_draw.frame1.FBP, rt->texAdr / 32);
    EXPECT_EQ(drawEnvPtr2->gs_draw.zbuf2.ZBP, rt->zBuffAddr / 32);
    EXPECT_EQ(drawEnvPtr2->gs_draw.zbuf2.ZMSK, 0u);
    // With the depth flag at 0 the format argument 7 has no effect: the format becomes 0 and depth
    // writes are masked.
    kvSwitchToRenderBuffer(rt, 0, 7);
    EXPECT_EQ(kvZBufferPSM, 0u);
    EXPECT_EQ(drawEnvPtr1->gs_draw.zbuf1.ZMSK, 1u);
    // Returning restores the display layout: frame at page 0, depth at page 140, width 640 / 64 =
    // 10.
    kvSwitchToFrameBuffer();
    EXPECT_EQ(kvFrameFBP, 0u);
    EXPECT_EQ(kvZBufferFBP, 140u);
    EXPECT_EQ(drawEnvPtr1->gs_draw.frame1.FBW, 10u);
}

} // namespace
