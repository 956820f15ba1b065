/*
 * Checks the display layer by the GS packets it builds and by the pixels that come out of them. A
 * picture is drawn into the frame buffer, copied by a down-sample sprite into a second buffer, and
 * read from there by the display circuits. The tests look at the environments in memory, at the
 * packets the fixture collects in its sent list, or at pixels read back. A frame's task list runs
 * when the next frame begins, so a test that wants its effect ends one frame and begins another
 * first.
 */
#include "tests/support/hal_fixture.h"

#include <filesystem>
#include <unistd.h>

namespace {

TEST_F(HalTest, SetUpRegisterValues) {
    const sceGsDrawEnv1& f1 = kvFrameEnv.drawContext1;
    EXPECT_EQ(f1.frame1.FBP, 0u);
    EXPECT_EQ(f1.frame1.FBW, 10u);
    EXPECT_EQ(f1.frame1.PSM, 0u);
    // The depth buffer starts where the frame buffer ends: 640 x 448 pixels of 4 bytes are 1146880
    // bytes, or 140 pages of 8192. It takes another 140, which puts the down-sampled picture at
    // page 280.
    EXPECT_EQ(f1.zbuf1.ZBP, 140u);
    // The register field keeps only the low 4 bits of the format, so 0x31 is stored as 1, while
    // kvZBufferPSM holds the full value.
    EXPECT_EQ(f1.zbuf1.PSM, 0x31u & 0xF);
    EXPECT_EQ(f1.zbuf1.ZMSK, 0u);
    EXPECT_EQ(kvFrameEnv.drawContext2.frame2addr, u64{GS_FRAME_2});
    EXPECT_EQ(kvFrameEnv.giftag1.NLOOP, 14u);
    EXPECT_EQ(kvFrameEnv.giftag1.EOP, 1u);
    EXPECT_EQ(kvFrameEnv.giftag2.REGS, u64{GIF_REG_AD});
    EXPECT_EQ(kvDownSampleEnv.giftag1.NLOOP, 17u);
    EXPECT_EQ(kvDownSampleEnv.drawContext1.frame1.FBP, 280u);
    EXPECT_EQ(kvDownSampleEnv.drawContext1.zbuf1.ZMSK, 1u);

    const _kv_sprite& s1 = kvDownSampleEnv.downSampleContext1;
    const _kv_sprite& s2 = kvDownSampleEnv.downSampleContext2;
    EXPECT_EQ(s1.test, 0x30000u);
    EXPECT_EQ(s1.tex0, 0x0000000EA8028000ull);
    EXPECT_EQ(s2.tex0addr, u64{GS_TEX0_2});
    EXPECT_EQ(s1.tex1, 0x0000000100000261ull);
    EXPECT_EQ(s1.prim, 0x116u);
    // Bit 9 of PRIM selects the drawing context, the one difference between 0x116 and 0x316.
    EXPECT_EQ(s2.prim, 0x316u);
    EXPECT_EQ(s1.uv0, 0u);
    EXPECT_EQ(s2.uv0, 0x200000u);
    EXPECT_EQ(s1.rgbaq0, 0x00003F8080000000ull);
    // The target is centred on 2048 in 1/16 pixels: X 1728 to 2368 and Y 1792 to 2304 make 640 x
    // 512, so 448 source lines are stretched to 512.
    EXPECT_EQ(s1.xyz0, (u64{10000} << 32) | (u64{1792 * 16} << 16) | (1728 * 16));
    EXPECT_EQ(s1.uv1, 0x1C002800u);
    EXPECT_EQ(s2.uv1, 0x1C202800u);
    EXPECT_EQ(s1.xyz1, (u64{10000} << 32) | (u64{2304 * 16} << 16) | (2368 * 16));

    for (const sceGsDispEnv* d : {&kvDisplayEnv.disp1, &kvDisplayEnv.disp2}) {
        EXPECT_EQ(d->dispfb.FBP, 280u);
        EXPECT_EQ(d->dispfb.FBW, 10u);
    }
    EXPECT_EQ(kvFrameFBW, 10u);
    EXPECT_EQ(kvZBufferFBP, 140u);
    EXPECT_EQ(kvZBufferPSM, 0x31u);
    EXPECT_EQ(kvDisplayXRes, 640);
    EXPECT_EQ(kvDisplayYRes, 448);
}

TEST_F(HalTest, FlipSendsTheDownSampleAndFramePacketsOfTheFieldParity) {
    kvEngineBeginFrame();
    kvEngineEndFrame();
    sent.clear();
    kvEngineBeginFrame(); // waits for the flip
    // Bit 13 of GS_CSR is the current field. With it clear, the second packet of each environment
    // is expected.
    const u32 p = (gs::readPrivileged(GS_CSR) & (1u << 13)) ? 0 : 1;
    std::vector<const GsPiece*> path3;
    for (const GsPiece& g : sent)
        if (g.path == 3) path3.push_back(&g);
    ASSERT_EQ(path3.size(), 2u);
    const void* down = p ? static_cast<const void*>(&kvDownSampleEnv.giftag2) : &kvDownSampleEnv.giftag1;
    const void* frame = p ? static_cast<const void*>(&kvFrameEnv.giftag2) : &kvFrameEnv.giftag1;
    // 18 quadwords are the GIF tag and its 17 register writes; the frame packet has 15, a tag and
    // 14.
    ASSERT_EQ(path3[0]->words.size(), 18u * 4);
    EXPECT_EQ(std::memcmp(path3[0]->words.data(), down, 18 * 16), 0);
    ASSERT_EQ(path3[1]->words.size(), 15u * 4);
    EXPECT_EQ(std::memcmp(path3[1]->words.data(), frame, 15 * 16), 0);
    const sceGsXyoffset xy{p ? kvDownSampleEnv.drawContext2.xyoffset2.value
                             : kvDownSampleEnv.drawContext1.xyoffset1.value};
    EXPECT_EQ(xy.OFX, (2048u - 320) * 16);
    // Offsets count 1/16 pixels, so 8 shifts one field by half a line.
    EXPECT_EQ(xy.OFY, (2048u - 256) * 16 + (p ? 8 : 0));
    EXPECT_EQ(kvDisplayEnv.disp1.dispfb.DBY + kvDisplayEnv.disp2.dispfb.DBY, 1u);
}

TEST_F(HalTest, BackgroundColourReachesTheDisplayedImage) {
    kvDisplaySetBackColor(255, 0, 0);
    runFields(3); // cleared at one flip, down-sampled at the next
    host::vector<uint32_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(gs::readDisplay(rgba, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 512);
    // Inside the picture every pixel is the background; the last rows of the odd field (its display
    // height is 4 rows less) and the filter's left edge column are left out.
    size_t other = 0;
    // Red is the low byte, so pure red reads 0x0000FF once the top byte is masked off.
    for (int y = 0; y < 508; ++y)
        for (int x = 1; x < 640; ++x) other += (rgba[size_t(y) * 640 + x] & 0xFFFFFF) != 0x0000FF;
    EXPECT_EQ(other, 0u);
    kvDisplaySetBackColor(0, 0, 0);
}

TEST_F(HalTest, BackColourAndFrameClearModes) {
    kvDisplaySetBackColor(255, 0, 0);
    EXPECT_EQ(kvFrameEnv.clearContext1.rgbaq.value, 0xFFu);
    EXPECT_EQ(kvFrameEnv.clearContext2.rgbaq.value, 0xFFu);
    kvDisplaySetBackColor(1, 2, 3);
    EXPECT_EQ(kvFrameEnv.clearContext1.rgbaq.value, 0x030201u);
    kvReInitDrawEnv(1);
    EXPECT_EQ(kvFrameEnv.clearContext1.rgbaq.value & 0xFFFFFFFFu, 0u); // colour 0 again
    EXPECT_EQ(kvFrameEnv.clearContext1.xyz2a.X, (2048u - 320) * 16);
    EXPECT_EQ(kvFrameEnv.clearContext1.xyz2b.Y, (2048u + 224) * 16);
    kvReInitDrawEnv(0); // the sprite misses the frame
    // Mode 0 writes coordinates without the 2048 centre: the sprite ends at Y 448, where mode 1
    // ends at 2272.
    EXPECT_EQ(kvFrameEnv.clearContext1.xyz2a.X, 0u);
    EXPECT_EQ(kvFrameEnv.clearContext2.xyz2b.Y, 448u * 16);
    kvReInitDrawEnv(1);
}

TEST_F(HalTest, RenderTargetClearsAlternateContextsAndStopAtTheLimit) {
    kvEngineBeginFrame();
    _kv_view v{};
    kvDisplayCreateView3D(&v, 0, 0, 256, 128, 1.0f, 100.0f, 0);
    // A known starting value fixes which context the first clear uses; the second then takes the
    // other.
    kv_display_clear_context = 0;
    const s32 before = kvDmaBuild->numTasks;
    kvDisplayClearFrameBuffer(&v, 1);
    kvDisplayClearFrameBuffer(&v, 0);
    ASSERT_EQ(kvDmaBuild->numTasks, before + 2);
    const _kv_clearframe_env* c = kvClearFrameEnv[kvEngineFrame & 1];
    const _kv_dma_tag* t0 = static_cast<const _kv_dma_tag*>(host_ptr(kvDmaBuild->dma[before].dmaAdr));
    const _kv_dma_tag* t1 = static_cast<const _kv_dma_tag*>(host_ptr(kvDmaBuild->dma[before + 1].dmaAdr));
    // One quadword of VIF codes plus the 15 that the DIRECT code 0x5000000F announces: a GIF tag
    // and 14 register writes.
    EXPECT_EQ(t0->qwc, 16);
    EXPECT_EQ(t0->id, KV_DMA_REFE);
    EXPECT_EQ(t0->addr, ee_addr(c[0].vifCode2)); // first clear: context 2
    EXPECT_EQ(t1->addr, ee_addr(c[1].vifCode1)); // second: context 1
    EXPECT_EQ(c[0].vifCode2[3], 0x5000000Fu);
    EXPECT_EQ(c[0].giftag2.NLOOP, 14u);
    // The clear's last argument decides on depth: 1 leaves Z writes on, 0 masks them.
    EXPECT_EQ(c[0].drawContext2.zbuf2.ZMSK, 0u);
    EXPECT_EQ(c[1].drawContext1.zbuf1.ZMSK, 1u);
    EXPECT_EQ(c[0].drawContext2.frame2.FBW, kvFrameFBW);
    EXPECT_EQ(c[0].clearContext2.xyz2a.X, (2048u - 128) * 16);
    EXPECT_EQ(c[0].clearContext2.xyz2b.Y, (2048u + 64) * 16);
    EXPECT_EQ(clearCount, 2u);

    const std::string out = consoleOf([&] {
        // With the two above, 42 clears are requested; 32 get a task and the last 10 add none.
        for (int i = 0; i < 40; ++i) kvDisplayClearFrameBuffer(&v, 1);
    });
    EXPECT_EQ(clearCount, kvEngineClearDMACountLimit);
    EXPECT_EQ(kvDmaBuild->numTasks, before + 32);
    EXPECT_NE(out.find("no room for another clear"), std::string::npos);
    kvEngineEndFrame();
    pumpUntilComplete();
    kvEngineBeginFrame();
    EXPECT_EQ(clearCount, 0u); // the next frame starts with empty clear buffers
}

// One pixel of the frame buffer (32-bit, width 640), read back from the GS.
uint32_t framePixel(int x, int y) {
    // Transfers from the GS move whole quadwords to a 16-byte aligned address, so one pixel still
    // needs room for four.
    alignas(16) static uint32_t px[4];
    static sceGsStoreImage d;
    sceGsSetDefStoreImage(&d, 0, 10, SCE_GS_PSMCT32, static_cast<short>(x), static_cast<short>(y), 1, 1);
    sceGsExecStoreImage(&d, px);
    return px[0] & 0xFFFFFF;
}

TEST_F(HalTest, RenderTargetClearReachesTheFrameBufferThroughTheDmaChain) {
    // Blue goes in first, so black pixels can only come from the view's own clear.
    kvDisplaySetBackColor(0, 0, 255);
    runFields(2);
    kvEngineBeginFrame();
    _kv_view v{};
    kvDisplayCreateView3D(&v, 0, 0, 256, 128, 1.0f, 100.0f, 0);
    kvDisplayClearFrameBuffer(&v, 1);
    kvEngineEndFrame();
    kvEngineBeginFrame(); // the list with the clear runs
    pumpUntilComplete();
    kvDisplaySetBackColor(0, 0, 0);
    // A render target's clear covers the view's size from the target's origin.
    EXPECT_EQ(framePixel(0, 0), 0u);
    // The last pixel inside the 256 x 128 clear; the next two checks take the first pixel beyond
    // it on each axis.
    EXPECT_EQ(framePixel(255, 127), 0u);
    EXPECT_EQ(framePixel(256, 0), 0xFF0000u); // outside it the flip's blue clear
    EXPECT_EQ(framePixel(0, 128), 0xFF0000u);
    EXPECT_EQ(framePixel(320, 224), 0xFF0000u);
}

TEST_F(HalTest, ScreenDumpWritesNumberedRawFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kvdump-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    kvDisplaySetBackColor(0, 255, 0);
    runFields(3);
    // The file number has three digits and wraps: 999 names the first dump, 0 the second, and the
    // count ends at 1.
    kvDumpCount = 999;
    consoleOf([] {
        EXPECT_EQ(kvDisplayScreenDump(), 0u);
        EXPECT_EQ(kvDisplayScreenDump(), 0u);
    });
    // Goes back before the checks, so a failed ASSERT cannot leave the process in the temporary
    // folder.
    std::filesystem::current_path(old);
    // 640 x 448 pixels of 3 bytes each, with no header.
    EXPECT_EQ(std::filesystem::file_size(dir / "scrn999.raw"), 860160u);
    EXPECT_EQ(std::filesystem::file_size(dir / "scrn000.raw"), 860160u);
    std::FILE* f = std::fopen((dir / "scrn999.raw").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<u8> img(860160);
    EXPECT_EQ(std::fread(img.data(), 1, img.size(), f), img.size());
    std::fclose(f);
    // The whole picture, but for the down-sample filter's left edge column.
    size_t other = 0;
    for (size_t y = 0; y < 448; ++y)
        for (size_t x = 1; x < 640; ++x) {
            const u8* px = &img[(y * 640 + x) * 3];
            other += px[0] != 0 || px[1] != 255 || px[2] != 0;
        }
    EXPECT_EQ(other, 0u);
    kvDisplaySetBackColor(0, 0, 0);
    EXPECT_EQ(kvDumpCount, 1u);
    EXPECT_EQ(kvDisplayVSyncNoUpdateEnabled, 0u); // flips resume
    std::filesystem::remove_all(dir);
}

} // namespace
