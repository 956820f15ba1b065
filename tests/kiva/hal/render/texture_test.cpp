/*
 * Checks the loader that places bitmaps in a ring of GS texture memory and queues their uploads as
 * DMA tasks. The tests begin a frame, load bitmaps or create render targets, then look at the
 * returned handle, the ring pointer kvTextureBasePtr and the task list in kvDmaBuild. Tags and
 * register words are read from the setup record around the handle. The cache switch is global
 * state, so a test that turns it off turns it on again.
 */
#include "hal2d_fixture.h"

namespace {

// One bitmap layout and the placement expected for it. blocks is how far the ring pointer moves,
// which can be more than the palette's end: the 128 by 32 case puts its palette at 24 and moves
// the pointer by 32. palQwc counts quadwords of 16 bytes, so 256 colours of 4 bytes make 64.
struct PlacementCase {
    u16 bpp;
    u32 w, h, colours;
    u32 blocks, paletteOffset; // paletteOffset from the texture base; ~0 without a palette
    u32 palW, palH, palQwc;
    u32 psm;
};

class TexturePlacement : public Hal2dTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(TexturePlacement, BlocksPaletteAndTransfers) {
    const PlacementCase& c = GetParam();
    kvEngineBeginFrame();
    HeapBitmap b(c.bpp, c.w, c.h, c.colours);
    const s32 tasks = kvDmaBuild->numTasks;
    kv_texture_handle* h = kvTextureLoadTextureMem(&b.bm);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->texAdr, textureMemBottom);
    EXPECT_EQ(kvTextureBasePtr, textureMemBottom + c.blocks);
    EXPECT_EQ(h->texType, c.psm);
    // The division gives 0 below 64 pixels, so a 16-pixel texture is raised to 1, while 128 pixels
    // give 2.
    EXPECT_EQ(h->bufWidth, std::max(1u, c.w / 64));
    EXPECT_EQ(h->texData, b.bm.pixdata);
    EXPECT_EQ(h->flags, 1u);

    // The handle is a member of the setup record, so stepping back by its offset reaches the tags
    // and registers of the same upload.
    auto* s = reinterpret_cast<_kv_texture_setup*>(reinterpret_cast<u8*>(h) -
                                                   offsetof(_kv_texture_setup, texHandle));
    const sceGsBitbltbuf bb{s->bitbltbuf};
    EXPECT_EQ(bb.DBP, textureMemBottom);
    EXPECT_EQ(bb.DBW, h->bufWidth);
    EXPECT_EQ(bb.DPSM, c.psm);
    const sceGsTrxreg rr{s->trxreg};
    EXPECT_EQ(rr.RRW, c.w);
    EXPECT_EQ(rr.RRH, c.h);
    // Four bits per pixel pack two pixels in a byte: 16 by 16 makes 128 bytes, or 8 quadwords.
    // This is the data sent, not the memory taken, which can be larger.
    const u32 bytes = c.bpp == 4 ? c.w * c.h / 2 : c.w * c.h * c.bpp / 8;
    EXPECT_EQ(s->giftag1.NLOOP, bytes / 16);
    EXPECT_EQ(s->giftag1.EOP, 1u);
    EXPECT_EQ(s->tag1.id, KV_DMA_REFE);
    EXPECT_EQ(s->tag1.qwc, bytes / 16);
    EXPECT_EQ(s->tag1.addr, b.bm.pixdata);
    EXPECT_EQ(s->tag1.vif[1], 0x51000000u + bytes / 16);

    if (c.colours) {
        EXPECT_EQ(h->palAdr, textureMemBottom + c.paletteOffset);
        const sceGsBitbltbuf pb{s->pbitbltbuf};
        EXPECT_EQ(pb.DBP, h->palAdr);
        EXPECT_EQ(pb.DBW, 0u);
        EXPECT_EQ(pb.DPSM, 0u);
        const sceGsTrxreg pr{s->ptrxreg};
        EXPECT_EQ(pr.RRW, c.palW);
        EXPECT_EQ(pr.RRH, c.palH);
        EXPECT_EQ(s->pgiftag1.NLOOP, c.palQwc);
        EXPECT_EQ(s->ptag1.qwc, c.palQwc);
        EXPECT_EQ(s->ptag1.addr, b.bm.coldata);
        // This has to stop the test on failure, since the next line reads entry tasks + 1.
        ASSERT_EQ(kvDmaBuild->numTasks, tasks + 2); // pixels, then palette
        EXPECT_EQ(kvDmaBuild->dma[tasks + 1].dmaAdr, ee_addr(&s->ptag0));
    } else {
        EXPECT_EQ(h->palAdr, 0u);
        ASSERT_EQ(kvDmaBuild->numTasks, tasks + 1);
    }
    EXPECT_EQ(kvDmaBuild->dma[tasks].dmaAdr, ee_addr(&s->tag0));
    EXPECT_EQ(kvDmaBuild->dma[tasks].channel, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TexturePlacement,
    ::testing::Values(PlacementCase{4, 16, 16, 16, 6, 4, 8, 2, 4, SCE_GS_PSMT4},
                      PlacementCase{8, 64, 32, 256, 20, 16, 16, 16, 64, SCE_GS_PSMT8},
                      PlacementCase{8, 128, 32, 256, 32, 24, 16, 16, 64, SCE_GS_PSMT8},
                      PlacementCase{8, 128, 128, 256, 68, 64, 16, 16, 64, SCE_GS_PSMT8},
                      PlacementCase{32, 16, 16, 0, 8, 0, 0, 0, 0, SCE_GS_PSMCT32},
                      PlacementCase{24, 64, 32, 0, 32, 0, 0, 0, 0, SCE_GS_PSMCT24},
                      PlacementCase{16, 64, 64, 0, 32, 0, 0, 0, 0, SCE_GS_PSMCT16},
                      // narrower than a page, taller than wide and than a page: whole pages
                      PlacementCase{32, 8, 64, 0, 64, 0, 0, 0, 0, SCE_GS_PSMCT32}));

TEST_F(Hal2dTest, TheCacheUploadsABitmapOncePerFrame) {
    kvEngineBeginFrame();
    HeapBitmap b(8, 64, 64, 256);
    const s32 tasks = kvDmaBuild->numTasks;
    kv_texture_handle* h1 = kvTextureLoadTextureMem(&b.bm);
    kv_texture_handle* h2 = kvTextureLoadTextureMem(&b.bm);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(kvDmaBuild->numTasks, tasks + 2);

    kvTextureDisableCache();
    kv_texture_handle* h3 = kvTextureLoadTextureMem(&b.bm);
    // Enabled again before the frame changes, so that the upload of h4 shows an emptied cache and
    // not a disabled one.
    kvTextureEnableCache();
    ASSERT_NE(h3, h1);
    EXPECT_EQ(h3->texAdr, h1->texAdr + 20); // 16 blocks + 4 of palette
    EXPECT_EQ(kvDmaBuild->numTasks, tasks + 4);

    kvEngineEndFrame();
    kvEngineBeginFrame(); // the cache starts empty
    const s32 next = kvDmaBuild->numTasks;
    kv_texture_handle* h4 = kvTextureLoadTextureMem(&b.bm);
    EXPECT_EQ(h4->texAdr, textureMemBottom);
    EXPECT_EQ(kvDmaBuild->numTasks, next + 2);
}

TEST_F(Hal2dTest, AnAllocationReachingTheTopWrapsAndInvalidatesWhatItOverwrites) {
    kvEngineBeginFrame();
    // The small bitmaps have 64 * 32 * 4 = 8192 bytes, or 32 blocks of 256. The big one follows at
    // block 32, so 32 blocks written at the bottom hit the first bitmap and just miss the big one.
    HeapBitmap first(32, 64, 32), big(32, 64, 1024), last(32, 64, 32);
    kv_texture_handle* a = kvTextureLoadTextureMem(&first.bm); // 32 blocks at the bottom
    kv_texture_handle* b = kvTextureLoadTextureMem(&big.bm);   // 1024 blocks
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // An allocation has to end below the top: top - 32 plus 32 equals the top and already wraps.
    kvTextureBasePtr = textureMemTop - 32; // the next 32 blocks would end exactly at the top
    kv_texture_handle* c = kvTextureLoadTextureMem(&last.bm);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->texAdr, textureMemBottom);
    EXPECT_EQ(a->texData, 0u); // overwritten
    EXPECT_EQ(b->texData, big.bm.pixdata);
    EXPECT_EQ(c->texData, last.bm.pixdata);
    // The overwritten bitmap is no cache hit any more: it is uploaded again.
    EXPECT_NE(kvTextureLoadTextureMem(&first.bm), a);
}

TEST_F(Hal2dTest, ATextureOfMoreThanOneChunkIsSentInTwo) {
    kvEngineBeginFrame();
    HeapBitmap b(32, 256, 512); // 524288 bytes: 0x7FFF0 + 16
    kv_texture_handle* h = kvTextureLoadTextureMem(&b.bm);
    ASSERT_NE(h, nullptr);
    auto* s = reinterpret_cast<_kv_texture_setup*>(reinterpret_cast<u8*>(h) -
                                                   offsetof(_kv_texture_setup, texHandle));
    // NLOOP has 15 bits, so one GIF tag covers at most 32767 quadwords, or 0x7FFF0 bytes. The last
    // 16 bytes need a second tag, and EOP waits for that one.
    EXPECT_EQ(s->giftag1.NLOOP, 32767u);
    EXPECT_EQ(s->giftag1.EOP, 0u);
    EXPECT_EQ(s->tag1.id, KV_DMA_REF);
    EXPECT_EQ(s->tag1.qwc, 32767u);
    // REF and CNT let the chain go on to the next tag, while REFE ends it after its data. A REFE
    // on the first chunk would lose the last quadword.
    EXPECT_EQ(s->tag12.id, KV_DMA_CNT);
    EXPECT_EQ(s->tag12.qwc, 1u);
    EXPECT_EQ(s->giftag2.NLOOP, 1u);
    EXPECT_EQ(s->giftag2.EOP, 1u);
    EXPECT_EQ(s->tag2.id, KV_DMA_REFE);
    EXPECT_EQ(s->tag2.qwc, 1u);
    EXPECT_EQ(s->tag2.addr, b.bm.pixdata + 0x7FFF0);
}

TEST_F(Hal2dTest, DeviceInfoIsComputedOnceAndThenTrusted) {
    kvEngineBeginFrame();
    HeapBitmap b(32, 64, 16), c(32, 64, 16);
    kv_texture_handle* h = kvTextureLoadTextureMem(&b.bm);
    EXPECT_EQ(b.bm.deviceInfo[0], 6u);
    EXPECT_EQ(b.bm.deviceInfo[1], 4u);
    EXPECT_EQ(h->width2, 6u);
    EXPECT_EQ(h->height2, 4u);
    // 7 and 5 would suit 128 by 32, not this 64 by 16 bitmap, so finding them in the handle shows
    // that values already present are not recomputed.
    c.bm.deviceInfo[0] = 7;
    c.bm.deviceInfo[1] = 5;
    h = kvTextureLoadTextureMem(&c.bm);
    EXPECT_EQ(h->width2, 7u);
    EXPECT_EQ(h->height2, 5u);
}

TEST_F(Hal2dTest, ARenderTargetWithDepthStartsOnAPageAndPutsItsDepthOnTheNext) {
    kvEngineBeginFrame();
    HeapBitmap b(32, 16, 16);
    kvTextureLoadTextureMem(&b.bm); // 8 blocks: the ring is now off a page boundary
    // The target starts at the next multiple of 32 past the pointer, so 8 becomes 32. Its 64 by 32
    // pixels of 4 bytes fill that page, depth takes another, and the pointer ends 64 further on.
    kv_texture_handle* h = kvTextureCreateRenderBuffer(64, 32, 32, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->texAdr, textureMemBottom + 32);
    EXPECT_EQ(h->zBuffAddr, h->texAdr + 32);
    EXPECT_EQ(h->zBuffAddr % 32, 0u);
    EXPECT_EQ(h->palAdr, 0u);
    EXPECT_EQ(h->texData, 0u);
    EXPECT_EQ(kvTextureBasePtr, h->texAdr + 64);
    kv_texture_handle* flat = kvTextureCreateRenderBuffer(64, 32, 32, 0);
    EXPECT_EQ(flat->texAdr, h->texAdr + 64 + 32); // a whole page on when already on a boundary
    EXPECT_EQ(flat->zBuffAddr, 0u);
}

TEST_F(Hal2dTest, FlushForgetsTheFramesTextures) {
    kvEngineBeginFrame();
    HeapBitmap b(32, 16, 16);
    kv_texture_handle* h = kvTextureLoadTextureMem(&b.bm);
    const u32 base = kvTextureBasePtr;
    kvTextureFlush();
    EXPECT_EQ(h->texData, 0u);
    // A flush does not rewind the ring, so the next load gets fresh memory instead of overwriting
    // this frame's earlier upload.
    EXPECT_EQ(kvTextureBasePtr, base);
    kv_texture_handle* again = kvTextureLoadTextureMem(&b.bm);
    EXPECT_NE(again, h);
    EXPECT_EQ(again->texAdr, base);
}

TEST_F(Hal2dTest, BadTexturesAreRefusedWithAMessage) {
    kvEngineBeginFrame();
    // 256 * 1024 * 4 bytes are 4096 blocks of 256, which not even an empty ring could hold.
    HeapBitmap huge(32, 256, 1024), odd(12, 16, 16);
    const s32 tasks = kvDmaBuild->numTasks;
    kv_texture_handle* h = nullptr;
    std::string out = consoleOf([&] { h = kvTextureLoadTextureMem(&huge.bm); });
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(out.find("more than the 2304 "), std::string::npos) << out;
    out = consoleOf([&] { h = kvTextureLoadTextureMem(&odd.bm); });
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(out.find("12 bits per pixel"), std::string::npos) << out;
    EXPECT_EQ(kvDmaBuild->numTasks, tasks);
    EXPECT_EQ(kvTextureBasePtr, textureMemBottom);
}

TEST_F(Hal2dTest, MoreUploadsThanBlockRecordsStayInsideTheRing) {
    kvEngineBeginFrame();
    // With the cache on, loading one bitmap repeatedly would return the first handle and use up
    // neither records nor memory.
    kvTextureDisableCache();
    HeapBitmap b(32, 8, 8); // 4 blocks each
    for (u32 i = 0; i < 2 * numMCBS; ++i) {
        kv_texture_handle* h = kvTextureLoadTextureMem(&b.bm);
        ASSERT_NE(h, nullptr);
        EXPECT_GE(h->texAdr, textureMemBottom);
        EXPECT_LT(h->texAdr + 4, textureMemTop);
    }
    kvTextureEnableCache();
}

} // namespace

// An empty texture would queue the upload's first tag without its chunk tags, and the transfer would run
// on into the tags the record kept from its previous use (an earlier texture's pixels): it is refused,
// and so are sides that would wrap the byte counts and palettes of more than 256 colours.
TEST_F(Hal2dTest, EmptyOrOversizedTexturesAreRefusedWithAMessage) {
    // A setColours other than 0 replaces numColors after the bitmap is built. 65536 * 65536 is 2
    // to the 32nd, which wraps to 0 in a u32.
    struct Case {
        const char* what;
        u32 w, h, colours, setColours;
    };
    const Case cases[] = {
        {"width 0", 0, 16, 0, 0},
        {"height 0", 16, 0, 0, 0},
        {"width 65536", 65536, 65536, 0, 0},
        {"palette of 257 colours", 16, 16, 256, 257},
    };
    kvEngineBeginFrame();
    HeapBitmap used(32, 16, 16);
    ASSERT_NE(kvTextureLoadTextureMem(&used.bm), nullptr); // leaves its tags in the record
    kvEngineEndFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvEngineBeginFrame();
        // Built as a valid 16 by 16 bitmap and altered afterwards, so the buffers stay small and
        // the altered field alone causes the refusal.
        HeapBitmap b(c.colours ? 8 : 32, 16, 16, c.colours);
        b.bm.width = c.w, b.bm.height = c.h;
        if (c.setColours) b.bm.numColors = c.setColours;
        const s32 tasks = kvDmaBuild->numTasks;
        const std::string said = consoleOf([&] { EXPECT_EQ(kvTextureLoadTextureMem(&b.bm), nullptr); });
        EXPECT_NE(said.find("kvTextureLoadTextureMem"), std::string::npos) << said;
        EXPECT_EQ(kvDmaBuild->numTasks, tasks);
        kvEngineEndFrame();
    }
}
