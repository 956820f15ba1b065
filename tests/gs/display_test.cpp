/*
 * Exercises the display side of the emulated GS: picking the shown buffer, the counter that tells
 * whether the picture may have changed, the CSR event bits and the PNG export. Drawing goes in as
 * register packets while display set-up is written straight to the privileged registers, and
 * gs::readDisplay joins the two into one RGBA picture. That register state is global, so each test
 * begins with gs::reset().
 */
#include "gif_builder.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"
#include "platform/host/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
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
    // Width counts in clock units: 2559 + 1 units at MAGH 3 (four per pixel) give 640 pixels, and
    // 511 + 1 gives 512 lines.
    gs::writePrivileged(DISPLAY1, 3ull << 23 | 2559ull << 32 | 511ull << 44);
}

void drawPattern() {
    Packet p;
    p.ad(FRAME_1, frame(20, 10, 0));
    // The set bit masks depth writes, so drawing leaves the memory at the Z base of page 0 alone.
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
    // No read circuit is enabled after the reset, so there is no picture yet.
    EXPECT_FALSE(gs::readDisplay(img, w, h));
    showBuffer();
    drawPattern();
    ASSERT_TRUE(gs::readDisplay(img, w, h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 512);
    // Red sits in the low byte: 10, 20, 30 become 0A, 14, 1E. Alpha reads FF although 0x80 was
    // drawn.
    EXPECT_EQ(img[0], 0xFF1E140Au);
    EXPECT_EQ(img[511 * 640 + 639], 0xFF1E140Au);
    EXPECT_GT(img[52 * 640 + 104] & 0xFF, 240u); // near the red corner
    // MAGH = 0 with DW = 639: 640 buffer pixels fill a quarter of the line; the rest is BGCOLOR.
    gs::writePrivileged(BGCOLOR, 0x0000FF);
    gs::writePrivileged(DISPLAY1, 0ull << 23 | 639ull << 32 | 255ull << 44);
    ASSERT_TRUE(gs::readDisplay(img, w, h));
    // 640 units at four per output pixel end at column 160, and 255 + 1 lines end at row 256.
    EXPECT_EQ(img[200 * 640 + 200], 0xFF0000FFu); // beyond DW
    EXPECT_EQ(img[300 * 640 + 10], 0xFF0000FFu);  // beyond DH
    EXPECT_EQ(img[0], 0xFF1E140Au);
}

TEST(GsDisplay, GenerationMovesOnFlipsAndDisplayedWritesOnly) {
    gs::reset();
    showBuffer();
    uint64_t g0 = gs::displayGeneration();
    drawPattern();
    uint64_t g1 = gs::displayGeneration();
    EXPECT_GT(g1, g0);
    // Asking again must not move the counter by itself.
    EXPECT_EQ(gs::displayGeneration(), g1);
    // Drawing into another buffer is no flip; changing DBY alone neither.
    Packet p;
    // The shown buffer takes 640 * 512 * 4 / 8192 = 160 pages, 20 to 179, so page 300 lies outside
    // it.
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
    // Writing a one clears the event bit.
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
    // Only the unique name is needed; the PNG writer takes a path.
    close(fd);
    ASSERT_TRUE(host::writePng(path, img.data(), w, h));
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&pi, path));
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> back(size_t(pi.width) * pi.height);
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, back.data(), 0, nullptr));
    // Removed before the comparisons, so a pixel mismatch leaves no file behind.
    std::remove(path);
    ASSERT_EQ(int(pi.width), w);
    ASSERT_EQ(int(pi.height), h);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], img[i]) << i;
}

} // namespace
