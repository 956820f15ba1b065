#include "tests/support/gif_builder.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/host/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <vector>

using namespace gstest;

namespace {

constexpr uint32_t PMODE = 0x12000000, SMODE2 = 0x12000020, DISPFB1 = 0x12000070, DISPLAY1 = 0x12000080,
                   BGCOLOR = 0x120000E0, CSR = 0x12001000;

// Circuit 1 on a 640 x 512 PSMCT32 buffer at page 20, ALP = 255.
void showBuffer() {
    gs::writePrivileged(PMODE, 1 | 1 << 2 | 1 << 5 | 0xFF << 8);
    gs::writePrivileged(DISPFB1, 20 | 10 << 9);
    gs::writePrivileged(DISPLAY1, 3ull << 23 | 2559ull << 32 | 511ull << 44);
}

void drawPattern() {
    Packet p;
    p.ad(FRAME_1, frame(20, 10, 0));
    p.ad(ZBUF_1, 1ull << 32);
    p.ad(XYOFFSET_1, 0);
    p.ad(SCISSOR_1, scissor(0, 639, 0, 511));
    p.ad(TEST_1, 1ull << 16 | 1ull << 17);
    p.ad(PRIM, 6);
    p.ad(RGBAQ, rgba(10, 20, 30, 0x80));
    p.ad(XYZ2, xyz(0, 0));
    p.ad(XYZ2, xyz(640, 512));
    p.ad(PRIM, 3 | 1 << 3); // Gouraud triangle
    p.ad(RGBAQ, rgba(255, 0, 0, 0x80));
    p.ad(XYZ2, xyz(100, 50));
    p.ad(RGBAQ, rgba(0, 255, 0, 0x80));
    p.ad(XYZ2, xyz(600, 120));
    p.ad(RGBAQ, rgba(0, 0, 255, 0x80));
    p.ad(XYZ2, xyz(300, 480), true);
    p.send();
}

TEST(GsDisplay, ReadsTheSelectedBuffer) {
    gs::reset();
    host::vector<uint32_t> img;
    int w, h;
    EXPECT_FALSE(gs::readDisplay(img, w, h));
    showBuffer();
    drawPattern();
    ASSERT_TRUE(gs::readDisplay(img, w, h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 512);
    EXPECT_EQ(img[0], 0xFF1E140Au);
    EXPECT_EQ(img[511 * 640 + 639], 0xFF1E140Au);
    EXPECT_GT(img[52 * 640 + 104] & 0xFF, 240u); // near the red corner
    // MAGH = 0 with DW = 639: 640 buffer pixels fill a quarter of the line; the rest is BGCOLOR.
    gs::writePrivileged(BGCOLOR, 0x0000FF);
    gs::writePrivileged(DISPLAY1, 0ull << 23 | 639ull << 32 | 255ull << 44);
    ASSERT_TRUE(gs::readDisplay(img, w, h));
    EXPECT_EQ(img[200 * 640 + 200], 0xFF0000FFu); // beyond DW
    EXPECT_EQ(img[300 * 640 + 10], 0xFF0000FFu);  // beyond DH
    EXPECT_EQ(img[0], 0xFF1E140Au);
}

// The read-out pixel by pixel, as readDisplay's contract describes it.
uint32_t modelPixel(const uint8_t* mem, const uint64_t fb[2], const uint64_t dp[2], uint64_t pmode,
                    uint32_t bg, int x, int y) {
    uint32_t px[2] = {};
    bool in[2] = {};
    for (int i = 0; i < 2; ++i) {
        const uint32_t psm = (fb[i] >> 15) & 0x1F;
        const gs::Layout* L = gs::layoutOf(psm);
        const uint32_t magh = ((dp[i] >> 23) & 0xF) + 1, magv = ((dp[i] >> 27) & 3) + 1,
                       dw = (dp[i] >> 32) & 0xFFF, dh = (dp[i] >> 44) & 0x7FF;
        in[i] = (pmode >> i & 1) && L && uint32_t(x) * 4 <= dw && uint32_t(y) <= dh;
        if (!in[i]) continue;
        const uint32_t bx = uint32_t((fb[i] >> 32) & 0x7FF) + uint32_t(x) * 4 / magh,
                       by = uint32_t((fb[i] >> 43) & 0x7FF) + uint32_t(y) / magv;
        const uint32_t v = gs::readPixel(
            mem, psm, gs::pixelAddress(*L, uint32_t(fb[i] & 0x1FF) * 32, (fb[i] >> 9) & 0x3F, bx, by));
        if (psm == gs::PSMCT24)
            px[i] = v | 0x80000000u;
        else if (psm == gs::PSMCT16 || psm == gs::PSMCT16S)
            px[i] = ((v & 0x1F) << 3) | ((v & 0x3E0) << 6) | ((v & 0x7C00) << 9) |
                    ((v & 0x8000) ? 0x80000000u : 0);
        else
            px[i] = v;
    }
    const uint32_t below = in[1] && !(pmode >> 7 & 1) ? px[1] : bg;
    if (!in[0]) return below | 0xFF000000u;
    const uint32_t a =
        (pmode >> 5 & 1) ? uint32_t(pmode >> 8 & 0xFF) : (px[0] >> 24 >= 0x80 ? 255 : (px[0] >> 24) * 2);
    uint32_t o = 0xFF000000u;
    for (int k = 0; k < 24; k += 8)
        o |= ((((px[0] >> k) & 0xFF) * a + ((below >> k) & 0xFF) * (255 - a) + 127) / 255) << k;
    return o;
}

TEST(GsDisplay, ReadOutMatchesThePixelByPixelModel) {
    constexpr uint32_t DISPFB2 = 0x12000090, DISPLAY2 = 0x120000A0;
    const uint32_t psms[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S}; // the displayable formats
    std::mt19937 rng(7);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    gs::reset();
    uint8_t* mem = gs::localMemory();
    for (uint32_t i = 0; i < gs::kMemBytes; ++i) mem[i] = uint8_t(rng());
    host::vector<uint32_t> img;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        uint64_t fb[2], dp[2];
        for (int i = 0; i < 2; ++i) {
            fb[i] = pick(480) | uint64_t(1 + pick(16)) << 9 | uint64_t(psms[pick(4)]) << 15 |
                    uint64_t(pick(64)) << 32 | uint64_t(pick(600)) << 43;
            dp[i] = uint64_t(pick(16)) << 23 | uint64_t(pick(4)) << 27 |
                    uint64_t(pick(3) ? 2559 : pick(2560)) << 32 | uint64_t(pick(3) ? 511 : pick(512)) << 44;
        }
        const uint64_t pmode = (1 + pick(3)) | uint64_t(pick(2)) << 5 | uint64_t(pick(2)) << 7 |
                               uint64_t(pick(4) ? pick(256) : 255) << 8;
        const uint32_t bg = rng() & 0xFFFFFF;
        gs::writePrivileged(DISPFB1, fb[0]);
        gs::writePrivileged(DISPLAY1, dp[0]);
        gs::writePrivileged(DISPFB2, fb[1]);
        gs::writePrivileged(DISPLAY2, dp[1]);
        gs::writePrivileged(BGCOLOR, bg);
        gs::writePrivileged(PMODE, pmode);
        int w, h;
        ASSERT_TRUE(gs::readDisplay(img, w, h));
        ASSERT_EQ(w * h, 640 * 512);
        int bad = 0;
        for (int y = 0; y < 512 && bad < 3; ++y)
            for (int x = 0; x < 640 && bad < 3; ++x)
                if (img[size_t(y) * 640 + x] != modelPixel(mem, fb, dp, pmode, bg, x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << img[size_t(y) * 640 + x]
                                  << " != " << modelPixel(mem, fb, dp, pmode, bg, x, y);
                    ++bad;
                }
    }
}

TEST(GsDisplay, GenerationMovesOnFlipsAndDisplayedWritesOnly) {
    gs::reset();
    showBuffer();
    uint64_t g0 = gs::displayGeneration();
    drawPattern();
    uint64_t g1 = gs::displayGeneration();
    EXPECT_GT(g1, g0);
    EXPECT_EQ(gs::displayGeneration(), g1);
    // Drawing into another buffer is no flip; changing DBY alone neither.
    Packet p;
    p.ad(FRAME_1, frame(300, 10, 0));
    p.ad(PRIM, 6);
    p.ad(XYZ2, xyz(0, 0));
    p.ad(XYZ2, xyz(64, 64), true);
    p.send();
    gs::writePrivileged(DISPFB1, 20 | 10 << 9 | 1ull << 43);
    EXPECT_EQ(gs::displayGeneration(), g1);
    gs::writePrivileged(DISPFB1, 300 | 10 << 9);
    EXPECT_GT(gs::displayGeneration(), g1);
}

TEST(GsDisplay, FieldBitTogglesAtEveryVblankWhenInterlaced) {
    gs::reset();
    gs::writePrivileged(SMODE2, 1);
    uint64_t f0 = gs::readPrivileged(CSR) & (1 << 13);
    uint64_t fields = ee::fieldCount();
    while (ee::fieldCount() == fields) ee::pump();
    uint64_t f1 = gs::readPrivileged(CSR) & (1 << 13);
    EXPECT_NE(f0, f1);
    EXPECT_TRUE(gs::readPrivileged(CSR) & 8); // VSINT
    gs::writePrivileged(CSR, 8);
    EXPECT_FALSE(gs::readPrivileged(CSR) & 8);
    fields = ee::fieldCount();
    while (ee::fieldCount() == fields) ee::pump();
    EXPECT_EQ(gs::readPrivileged(CSR) & (1 << 13), f0);
}

TEST(GsDisplay, FinishSetsItsCsrBit) {
    gs::reset();
    Packet p;
    p.ad(0x61, 0, true);
    p.send();
    EXPECT_TRUE(gs::readPrivileged(CSR) & 2);
    gs::writePrivileged(CSR, 2);
    EXPECT_FALSE(gs::readPrivileged(CSR) & 2);
}

TEST(GsDisplay, PngOfTheDisplayDecodesToTheSamePixels) {
    gs::reset();
    showBuffer();
    drawPattern();
    host::vector<uint32_t> img;
    int w, h;
    ASSERT_TRUE(gs::readDisplay(img, w, h));
    char path[] = "/tmp/kvtest-gs-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(host::writePng(path, img.data(), w, h));
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&pi, path));
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> back(size_t(pi.width) * pi.height);
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, back.data(), 0, nullptr));
    std::remove(path);
    ASSERT_EQ(int(pi.width), w);
    ASSERT_EQ(int(pi.height), h);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], img[i]) << i;
}

} // namespace
