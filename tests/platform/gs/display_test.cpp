/*
 * Checks the picture the GS puts on the display and the status it reports. Privileged registers
 * select up to two display circuits, readDisplay merges them into a 640 x 512 image with red in
 * the low byte, and the tests compare that image with known colours, a slow per-pixel model and a
 * PNG read back from disk. A common scene is built by pointing circuit 1 at a buffer and then
 * drawing into that same buffer with a GIF packet. Other tests follow displayGeneration and the
 * CSR bits. GS state is global and outlives a packet, so each test resets it first, and later
 * packets rely on registers set by earlier ones.
 */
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
using namespace gs::reg;

namespace {

// Circuit 1 on a 640 x 512 PSMCT32 buffer at page 20, ALP = 255.
void showBuffer() {
    gs::writePrivileged(PMODE, Pmode{.en1 = true, .crtmd = 1, .mmod = true, .alp = 0xFF}.bits());
    gs::writePrivileged(DISPFB1, DispFb{.fbp = 20, .fbw = 10, .psm = gs::PSMCT32}.bits());
    // Widths count in quarter pixels of the 640-pixel line: 640 * 4 - 1 = 2559. MAGH 3 means a
    // factor of 4, so one buffer pixel fills one output pixel.
    gs::writePrivileged(DISPLAY1, Display{.magh = 3, .dw = 2559, .dh = 511}.bits());
}

// Fills the buffer showBuffer displays (page 20, width 10) with one flat colour, then draws a
// Gouraud triangle over it. Z is neither tested nor written, so the drawing order alone decides
// what is seen. The scissor and the last colour stay set for packets sent afterwards.
void drawPattern() {
    Packet p;
    p.ad(FRAME_1, frame(20, 10, 0));
    p.ad(ZBUF_1, Zbuf{.zmsk = true}.bits());
    p.ad(XYOFFSET_1, XyOffset{}.bits());
    p.ad(SCISSOR_1, scissor(0, 639, 0, 511));
    p.ad(TEST_1, gs::reg::Test{.zte = true, .ztst = 1}.bits());
    p.ad(PRIM, Prim{.type = 6}.bits());
    p.ad(RGBAQ, rgba(10, 20, 30, 0x80));
    p.ad(XYZ2, xyz(0, 0));
    p.ad(XYZ2, xyz(640, 512));
    p.ad(PRIM, Prim{.type = 3, .iip = true}.bits());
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
    // After a reset no circuit is enabled, so there is no picture to read.
    EXPECT_FALSE(gs::readDisplay(img, w, h));
    showBuffer();
    drawPattern();
    ASSERT_TRUE(gs::readDisplay(img, w, h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 512);
    // The background rgba(10, 20, 30) with red lowest: 0x0A, 0x14, 0x1E, and the read-out's alpha
    // is 0xFF.
    EXPECT_EQ(img[0], 0xFF1E140Au);
    EXPECT_EQ(img[511 * 640 + 639], 0xFF1E140Au);
    EXPECT_GT(img[52 * 640 + 104] & 0xFF, 240u); // near the red corner
    // MAGH = 0 with DW = 639: 640 buffer pixels fill a quarter of the line; the rest is BGCOLOR.
    gs::writePrivileged(BGCOLOR, BgColor{.r = 0xFF}.bits());
    gs::writePrivileged(DISPLAY1, Display{.magh = 0, .dw = 639, .dh = 255}.bits());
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
        const DispFb f = DispFb::of(fb[i]);
        const Display d = Display::of(dp[i]);
        const uint32_t psm = f.psm;
        const gs::Layout* L = gs::layoutOf(psm);
        const uint32_t magh = d.magh + 1, magv = d.magv + 1;
        // DW and DH are inclusive. With DW = 639, x = 159 gives 636 and is inside, while x = 160
        // gives 640 and is outside. A format without a layout switches the circuit off.
        in[i] = (pmode >> i & 1) && L && uint32_t(x) * 4 <= d.dw && uint32_t(y) <= d.dh;
        if (!in[i]) continue;
        // With a factor of 8 (MAGH 7), x = 0 and 1 both read buffer column DBX and x = 2 reads DBX
        // + 1. With a factor of 1, neighbouring output pixels are four columns apart.
        const uint32_t bx = f.dbx + uint32_t(x) * 4 / magh, by = f.dby + uint32_t(y) / magv;
        // FBP counts pages and pixelAddress takes blocks, 32 to a page.
        const uint32_t v = gs::readPixel(mem, psm, gs::pixelAddress(*L, f.fbp * 32, f.fbw, bx, by));
        // Each format is brought to 8 bits a channel with alpha 0x80 as opaque. PSMCT24 has no
        // alpha and counts as opaque. The 5-bit channels go to the top of their bytes with zeros
        // below, so 0x1F becomes 0xF8, not 0xFF.
        if (psm == gs::PSMCT24)
            px[i] = v | 0x80000000u;
        else if (psm == gs::PSMCT16 || psm == gs::PSMCT16S)
            px[i] = ((v & 0x1F) << 3) | ((v & 0x3E0) << 6) | ((v & 0x7C00) << 9) |
                    ((v & 0x8000) ? 0x80000000u : 0);
        else
            px[i] = v;
    }
    const Pmode pm = Pmode::of(pmode);
    // Circuit 1 is blended over circuit 2, or over the background colour where circuit 2 is absent
    // or SLBG is set.
    const uint32_t below = in[1] && !pm.slbg ? px[1] : bg;
    if (!in[0]) return below | 0xFF000000u;
    // Without MMOD the pixel's own alpha is scaled from 0x80 to 255: 0x40 gives 128, and 0x80 or
    // more gives 255.
    const uint32_t a = pm.mmod ? pm.alp : (px[0] >> 24 >= 0x80 ? 255 : (px[0] >> 24) * 2);
    uint32_t o = 0xFF000000u;
    // The 127 rounds to nearest: 200 over 100 with a = 128 is (25600 + 12700 + 127) / 255 = 150.
    for (int k = 0; k < 24; k += 8)
        o |= ((((px[0] >> k) & 0xFF) * a + ((below >> k) & 0xFF) * (255 - a) + 127) / 255) << k;
    return o;
}

TEST(GsDisplay, ReadOutMatchesThePixelByPixelModel) {
    const uint32_t psms[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S}; // the displayable formats
    std::mt19937 rng(7);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    gs::reset();
    uint8_t* mem = gs::localMemory();
    // Random bytes give neighbouring pixels different values, so a read-out from a wrong address
    // shows up.
    for (uint32_t i = 0; i < gs::kMemBytes; ++i) mem[i] = uint8_t(rng());
    host::vector<uint32_t> img;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        uint64_t fb[2], dp[2];
        for (int i = 0; i < 2; ++i) {
            // The columns read may lie far beyond the buffer's width: FBW 1 is 64 pixels, yet a
            // factor of 1 reaches DBX + 2556. The read-out has to address those as pixelAddress
            // does.
            fb[i] = DispFb{pick(480), 1 + pick(16), psms[pick(4)], pick(64), pick(600)}.bits();
            // About two in three sizes cover the full screen; the others end the circuit somewhere
            // inside it, so that the layer below shows.
            dp[i] = Display{.magh = pick(16),
                            .magv = pick(4),
                            .dw = pick(3) ? 2559 : pick(2560),
                            .dh = pick(3) ? 511 : pick(512)}
                        .bits();
        }
        // Starts at 1 because readDisplay returns false with no circuit enabled.
        const uint32_t circuits = 1 + pick(3); // EN1, EN2 or both
        const uint64_t pmode = Pmode{.en1 = (circuits & 1) != 0,
                                     .en2 = (circuits & 2) != 0,
                                     .mmod = pick(2) != 0,
                                     .slbg = pick(2) != 0,
                                     .alp = pick(4) ? pick(256) : 255}
                                   .bits();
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
        // Stops after three wrong pixels, as one error in the read-out can spoil the whole
        // picture.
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
    // The picture takes 10 x 16 pages from page 20 on, so page 300 lies well outside it.
    p.ad(FRAME_1, frame(300, 10, 0));
    p.ad(PRIM, Prim{.type = 6}.bits());
    p.ad(XYZ2, xyz(0, 0));
    p.ad(XYZ2, xyz(64, 64), true);
    p.send();
    gs::writePrivileged(DISPFB1, DispFb{.fbp = 20, .fbw = 10, .dby = 1}.bits());
    EXPECT_EQ(gs::displayGeneration(), g1);
    // A new FBP is a flip and moves the count by itself, with no drawing after it.
    gs::writePrivileged(DISPFB1, DispFb{.fbp = 300, .fbw = 10}.bits());
    EXPECT_GT(gs::displayGeneration(), g1);
}

// A drawing counts against the rows shown when it was drawn: rows below the picture drawn, then brought in by
// DBY (no flip), leave the generation where it was; drawn again once shown, they move it.
TEST(GsDisplay, WritesCountAgainstTheRowsShownWhenTheyWereDrawn) {
    gs::reset();
    showBuffer();
    drawPattern();
    const uint64_t g0 = gs::displayGeneration();
    Packet p;
    // drawPattern left the scissor at rows 0 to 511, which would cut this sprite away entirely.
    p.ad(SCISSOR_1, scissor(0, 639, 0, 2047));
    p.ad(PRIM, Prim{.type = 6}.bits());
    p.ad(XYZ2, xyz(0, 600));
    p.ad(XYZ2, xyz(64, 620), true);
    p.send();
    // Rows 300 to 811 are now shown, which takes in the sprite's rows 600 to 619.
    gs::writePrivileged(DISPFB1, DispFb{.fbp = 20, .fbw = 10, .psm = gs::PSMCT32, .dby = 300}.bits());
    EXPECT_EQ(gs::displayGeneration(), g0);
    // The same packet writes the same pixels again; the count follows writes, not changed values.
    p.send();
    EXPECT_GT(gs::displayGeneration(), g0);
}

TEST(GsDisplay, FieldBitTogglesAtEveryVblankWhenInterlaced) {
    gs::reset();
    gs::writePrivileged(SMODE2, 1);
    uint64_t f0 = gs::readPrivileged(CSR) & CSR_FIELD;
    uint64_t fields = ee::fieldCount();
    while (ee::fieldCount() == fields) ee::pump();
    // One field has passed, so the bit must differ; after the second it is back at f0.
    uint64_t f1 = gs::readPrivileged(CSR) & CSR_FIELD;
    EXPECT_NE(f0, f1);
    EXPECT_TRUE(gs::readPrivileged(CSR) & CSR_VSINT);
    // Writing a 1 to a CSR event bit clears it.
    gs::writePrivileged(CSR, CSR_VSINT);
    EXPECT_FALSE(gs::readPrivileged(CSR) & CSR_VSINT);
    fields = ee::fieldCount();
    while (ee::fieldCount() == fields) ee::pump();
    EXPECT_EQ(gs::readPrivileged(CSR) & CSR_FIELD, f0);
}

TEST(GsDisplay, FinishSetsItsCsrBit) {
    gs::reset();
    Packet p;
    p.ad(FINISH, 0, true);
    p.send();
    EXPECT_TRUE(gs::readPrivileged(CSR) & CSR_FINISH);
    gs::writePrivileged(CSR, CSR_FINISH);
    EXPECT_FALSE(gs::readPrivileged(CSR) & CSR_FINISH);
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
    // Set after the header is read, since that call fills in the file's own format. RGBA bytes
    // match the image's words on a little-endian host.
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> back(size_t(pi.width) * pi.height);
    // A stride of 0 means tightly packed rows, as in the image compared with.
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, back.data(), 0, nullptr));
    // Removed before the comparisons, so a mismatch leaves no file behind.
    std::remove(path);
    ASSERT_EQ(int(pi.width), w);
    ASSERT_EQ(int(pi.height), h);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], img[i]) << i;
}

} // namespace
