/*
 * Draws lines, triangles and quads and checks the DMA tasks and VIF packets they queue, without
 * looking at a picture. A test typically begins a frame, activates a view, notes
 * kvDmaBuild->numTasks, draws, and has primitiveBatches() parse the tasks added since that index.
 * The first draw of a frame brings the render environment and the projection along, so tests that
 * measure a primitive alone draw once beforehand or look at a later batch. Buffers and limits are
 * engine globals, so a test that changes them puts them back.
 */
#include "hal2d_fixture.h"

namespace {

// The z of 7 shows whether a view's own depth replaced it, and the colour bytes run from 1 to 8,
// so an alpha of 8 can only come from the second vertex.
_kv_line lineOf(f32 x0, f32 y0, f32 x1, f32 y1) {
    _kv_line l{};
    l.v1 = _kv_vertex{x0, y0, 7, 1, 0.25f, 0.5f, 1, 0, 1, 2, 3, 4};
    l.v2 = _kv_vertex{x1, y1, 7, 1, 0.75f, 0.5f, 1, 0, 5, 6, 7, 8};
    return l;
}

TEST_F(Hal2dTest, ALinePacketAndItsBatch) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    kvRenderContextDisable(KV_RENDER_TEXTURE | KV_RENDER_ALPHA);
    kvRenderContextEnable(KV_RENDER_SHADING);
    const s32 from = kvDmaBuild->numTasks;
    _kv_line l = lineOf(10, 20, 30, 40);
    kvPrimDrawLine(&l);
    const auto batches = primitiveBatches(from);
    ASSERT_EQ(batches.size(), 1u);
    const Batch& b = batches[0];
    EXPECT_EQ(b.tag->id, KV_DMA_END);
    EXPECT_EQ(b.tag->addr, ee_addr(b.tag + 1));
    ASSERT_EQ(b.packets.size(), 3u); // environment, projection, line
    EXPECT_EQ(b.packets[0].kind, Packet::ENVIRONMENT);
    EXPECT_EQ(b.packets[1].kind, Packet::PROJECTION);
    EXPECT_EQ(b.tag->qwc, 13u + 13u + 12u);
    const Packet& p = b.packets[2];
    ASSERT_EQ(p.kind, Packet::PRIMITIVE);
    // Word 8 is twice the vertex count, and the fixture derives the length from it: 5 + 3 * (4 /
    // 2) + 1 = 12 quadwords, or 192 bytes.
    EXPECT_EQ(p.qwc * 16, 192u);
    EXPECT_EQ(p.words[4], 2u);
    EXPECT_EQ(p.words[5], 1u);
    EXPECT_EQ(p.words[8], 4u);
    const sceGifTag* g = gifTagOf(p);
    EXPECT_EQ(g->NLOOP, 2u);
    EXPECT_EQ(g->EOP, 1u);
    EXPECT_EQ(g->PRE, 1u);
    EXPECT_EQ(g->FLG, 0u);
    EXPECT_EQ(g->NREG, 3u);
    // The GIF reads the register list from the low nibble up: ST, RGBAQ, XYZ2, so a vertex takes
    // three quadwords.
    EXPECT_EQ(g->REGS, 0x512u);
    EXPECT_EQ(g->PRIM, 1u | 8u | (kvPrimGetContext() << 9)); // line, Gouraud
    // An UNPACK of 6 quadwords, three for each of the two vertices.
    EXPECT_EQ(p.words[19], 0x6C068003u);
    const _kv_vertex* v = verticesOf(p);
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[1].y, 40.0f);
    EXPECT_EQ(v[0].z, view2d.zplane2d); // 2D: the view's depth
    EXPECT_EQ(v[1].a, 8u);
    // The vertices start at word 20 and take 12 words each, so the closing quadword begins at word
    // 44.
    EXPECT_EQ(p.words[20 + 24], 0x17000000u); // MSCNT
    EXPECT_EQ(kvEngineMicroCode, 0x10000u);
}

TEST_F(Hal2dTest, TwoDPrimitivesRiseOneStepEach) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    const s32 from = kvDmaBuild->numTasks;
    _kv_quad a = flatQuad(0, 0, 10, 10, 1, 2, 3), b = flatQuad(0, 0, 10, 10, 1, 2, 3);
    kvPrimDrawQuad(&a);
    kvPrimDrawQuad(&b);
    const auto batches = primitiveBatches(from);
    ASSERT_EQ(batches.size(), 2u);
    const Packet& pa = batches[0].packets.back();
    const Packet& pb = batches[1].packets.back();
    ASSERT_EQ(pb.kind, Packet::PRIMITIVE);
    EXPECT_EQ(pb.qwc * 16, 288u);
    EXPECT_EQ(gifTagOf(pb)->PRIM & 7, 5u); // a fan
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(verticesOf(pa)[i].z, view2d.zplane2d);
        // Both quads were given z 0; the second lies one step nearer than the first, so 2D drawing
        // order survives a GEQUAL depth test.
        EXPECT_EQ(verticesOf(pb)[i].z, view2d.zplane2d + 1.0f);
    }
    EXPECT_EQ(batches[1].packets.size(), 1u); // no environment or projection the second time
}

TEST_F(Hal2dTest, ARenderStateChangeSendsAnEnvironmentAndSwitchesContext) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    _kv_triangle t{};
    // This draw uses up the environment and projection of the new frame, so that an environment in
    // the next batch can only come from the state change.
    kvPrimDrawTri(&t);
    const u32 ctx = kvPrimGetContext();
    const s32 from = kvDmaBuild->numTasks;
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_ZTEST); // the depth test is environment state
    kvPrimDrawTri(&t);
    const auto batches = primitiveBatches(from);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].packets.size(), 2u);
    const Packet& env = batches[0].packets[0];
    EXPECT_EQ(env.kind, Packet::ENVIRONMENT);
    // The change goes into the other context's environment, 13 quadwords or 208 bytes, and the
    // triangle's PRIM selects that context.
    EXPECT_EQ(std::memcmp(env.words, &renderEnvironment[ctx ^ 1], 208), 0);
    const Packet& p = batches[0].packets[1];
    EXPECT_EQ(p.qwc * 16, 240u);
    EXPECT_EQ(gifTagOf(p)->PRIM, 3u | 64u | ((ctx ^ 1) << 9) | (kvPrimTexture << 4) | (kvPrimShading << 3));
    EXPECT_EQ(p.words[19], 0x6C098003u);
}

TEST_F(Hal2dTest, ThreeDViewsSendTheirMatricesOnce) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&defaultEngineView);
    const s32 from = kvDmaBuild->numTasks;
    _kv_line l = lineOf(0, 0, 1, 1);
    kvPrimDrawLine(&l);
    kvPrimDrawLine(&l);
    const auto batches = primitiveBatches(from);
    ASSERT_EQ(batches.size(), 2u);
    const Packet* proj = nullptr;
    for (const Packet& k : batches[0].packets)
        if (k.kind == Packet::PROJECTION) proj = &k;
    ASSERT_NE(proj, nullptr);
    EXPECT_EQ(proj->words[2], 0x11000000u);
    // One header quadword and three matrices of 16 words each make up the packet's 13 quadwords.
    EXPECT_EQ(std::memcmp(proj->words + 4, kvEngineGetLocalToScreen(), 64), 0);
    EXPECT_EQ(std::memcmp(proj->words + 20, kvEngineGetLocalToClip(), 64), 0);
    EXPECT_EQ(std::memcmp(proj->words + 36, kvEngineGetClipToScreen(), 64), 0);
    EXPECT_EQ(verticesOf(batches[0].packets.back())[0].z, 7.0f); // 3D: z as given
    EXPECT_EQ(batches[1].packets.size(), 1u);
}

TEST_F(Hal2dTest, APrimitiveThatDoesNotFitIsDroppedAndNothingIsQueued) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    _kv_line l = lineOf(0, 0, 1, 1);
    kvPrimDrawLine(&l); // takes the environment and projection
    _kv_prim_header* h = kvPrimBuild;
    u8* const end = h->bufEnd;
    // A line needs 192 bytes, so 100 bytes of room force the drop.
    h->bufEnd = h->ptr + 100;
    std::vector<u8> before(h->ptr, h->ptr + 100);
    const s32 tasks = kvDmaBuild->numTasks;
    const std::string out = consoleOf([&] {
        kvPrimDrawLine(&l);
        kvPrimDrawLine(&l);
    });
    EXPECT_EQ(kvDmaBuild->numTasks, tasks);
    // A dropped primitive must not leave a half-written packet behind.
    EXPECT_EQ(std::memcmp(before.data(), h->ptr, 100), 0);
    EXPECT_EQ(h->dirty, 0u);
    EXPECT_EQ(kvPrimDropped, 2u);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out; // one message a frame
    EXPECT_NE(out.find("primitive buffer full"), std::string::npos) << out;
    h->bufEnd = end;

    kvPrimSendBuffers(); // nothing pending
    EXPECT_EQ(kvDmaBuild->numTasks, tasks);
}

TEST_F(Hal2dTest, AFullBufferHoldsAboutTheQuadsItShould) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    const s32 from = kvDmaBuild->numTasks;
    u32 drawn = 0;
    consoleOf([&] {
        // 1800 quads are more than the buffer holds, and consoleOf() keeps the resulting message
        // out of the test output.
        for (u32 i = 0; i < 1800; ++i) {
            _kv_quad q = flatQuad(0, 0, 1, 1, 0, 0, 0);
            kvPrimDrawQuad(&q);
        }
    });
    for (s32 i = from; i < kvDmaBuild->numTasks; ++i)
        if (kvDmaBuild->dma[i].chcr == 0) ++drawn;
    // Each quad costs 288 bytes plus a 16-byte DMA tag. After the 16 bytes skipped at the start
    // and one environment and projection, 523856 bytes remain, enough for 1723 quads.
    EXPECT_EQ(drawn, (0x80000u - 16 - 208 - 208) / 304);
    EXPECT_LE(kvPrimBuild->ptr, kvPrimBuild->bufEnd);
}

} // namespace

namespace {

TEST_F(Hal2dTest, ANewBufferLimitReallocatesBothBuffers) {
    const s32 before = x_TotalMemory();
    kvEngineSetPrimBufferLimit(0x10000);
    // The difference assumes that both buffers had 0x80000 bytes before: 2 * 0x70000 = 917504
    // bytes less in use.
    EXPECT_EQ(x_TotalMemory(), before - 2 * (0x80000 - 0x10000)); // the old blocks went back to the heap
    for (const _kv_prim_header& h : kvPrimHeaders) {
        EXPECT_EQ(h.bufEnd - h.bufAlloc, 0x10000);
        EXPECT_EQ(h.ptr, h.bufAlloc + 16);
    }
    EXPECT_EQ(kvPrimBuild, &kvPrimHeaders[1]);
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    const s32 from = kvDmaBuild->numTasks;
    _kv_quad q = flatQuad(0, 0, 1, 1, 0, 0, 0);
    kvPrimDrawQuad(&q);
    EXPECT_EQ(primitiveBatches(from).size(), 1u);
    // Back to the size that the arithmetic above and the full-buffer test count on.
    kvEngineSetPrimBufferLimit(0x80000);
}

} // namespace
