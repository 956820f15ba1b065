/*
 * Checks the emulated GS local memory from the bottom up: where a pixel of each format lives, how
 * transfers move pixels in and out, and how palettes are loaded from it. The address tests compare
 * pixelAddress with fixed numbers and touch no memory. The transfer and palette tests then use
 * pixelAddress with readPixel as their yardstick, so a mistake in the layouts shows up in them as
 * well. Local memory is shared by the whole process, so the tests that use it call gs::reset()
 * first, and transfers are driven by register writes sent in packets.
 */
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_clut.h"
#include "platform/gs/gs_memory.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

// One pixel and the byte address expected for it. bp counts 256-byte blocks and bw counts 64
// pixels: with bp 0x1A40 the address starts at 0x1A4000, and with bw 10 a step of 32 rows in
// PSMCT32 skips ten 0x2000-byte pages, giving 0x14000.
struct Example {
    uint32_t psm, bp, bw, x, y, byte;
    int nibble; // -1 for byte formats, 0 low, 1 high
};

// The worked examples of the hardware reference.
const Example kExamples[] = {
    {PSMCT32, 0x0, 10, 0, 0, 0x000000, -1},
    {PSMCT32, 0x0, 10, 1, 0, 0x000004, -1},
    {PSMCT32, 0x0, 10, 8, 0, 0x000100, -1},
    {PSMCT32, 0x0, 10, 0, 1, 0x000008, -1},
    {PSMCT32, 0x0, 10, 0, 2, 0x000040, -1},
    {PSMCT32, 0x0, 10, 7, 7, 0x0000FC, -1},
    {PSMCT32, 0x0, 10, 64, 0, 0x002000, -1},
    {PSMCT32, 0x0, 10, 0, 32, 0x014000, -1},
    {PSMCT32, 0x0, 10, 100, 50, 0x017860, -1},
    {PSMCT32, 0x0, 10, 639, 447, 0x117FFC, -1},
    {PSMCT32, 0x1A40, 4, 5, 3, 0x1A406C, -1},
    {PSMZ32, 0x0, 10, 0, 0, 0x001800, -1},
    {PSMZ32, 0x8C, 10, 10, 10, 0x00A750, -1},
    {PSMCT16, 0x0, 10, 0, 0, 0x000000, -1},
    {PSMCT16, 0x0, 10, 1, 0, 0x000004, -1},
    {PSMCT16, 0x0, 10, 8, 0, 0x000002, -1},
    {PSMCT16, 0x0, 10, 0, 1, 0x000008, -1},
    {PSMCT16, 0x0, 10, 16, 0, 0x000200, -1},
    {PSMCT16, 0x0, 10, 0, 8, 0x000100, -1},
    {PSMCT16, 0x0, 10, 100, 50, 0x003C60, -1},
    {PSMCT16S, 0x0, 10, 16, 8, 0x000300, -1},
    {PSMCT16S, 0x0, 10, 100, 50, 0x003C60, -1},
    {PSMZ16, 0x0, 10, 100, 50, 0x002460, -1},
    {PSMZ16S, 0x0, 10, 100, 50, 0x002460, -1},
    {PSMT8, 0x0, 2, 0, 0, 0x000000, -1},
    {PSMT8, 0x0, 2, 1, 0, 0x000004, -1},
    {PSMT8, 0x0, 2, 8, 0, 0x000002, -1},
    {PSMT8, 0x0, 2, 0, 1, 0x000008, -1},
    {PSMT8, 0x0, 2, 0, 2, 0x000021, -1},
    {PSMT8, 0x0, 2, 0, 4, 0x000060, -1},
    {PSMT8, 0x0, 2, 16, 0, 0x000100, -1},
    {PSMT8, 0x0, 2, 0, 16, 0x000200, -1},
    {PSMT8, 0x0, 4, 128, 0, 0x002000, -1},
    {PSMT8, 0x2000, 4, 37, 21, 0x20064C, -1},
    {PSMT4, 0x0, 2, 0, 0, 0x000000, 0},
    {PSMT4, 0x0, 2, 1, 0, 0x000004, 0},
    {PSMT4, 0x0, 2, 8, 0, 0x000001, 0},
    {PSMT4, 0x0, 2, 0, 1, 0x000008, 0},
    {PSMT4, 0x0, 2, 0, 2, 0x000020, 1},
    {PSMT4, 0x0, 2, 32, 0, 0x000200, 0},
    {PSMT4, 0x0, 2, 0, 16, 0x000100, 0},
    {PSMT4, 0x3000, 4, 77, 33, 0x300C2D, 0},
    // Formats inside a 32-bit word address as their families do.
    {PSMCT24, 0x0, 10, 100, 50, 0x017860, -1},
    {PSMT8H, 0x0, 10, 100, 50, 0x017860, -1},
    {PSMT4HL, 0x0, 10, 7, 7, 0x0000FC, -1},
    {PSMT4HH, 0x1A40, 4, 5, 3, 0x1A406C, -1},
    {PSMZ24, 0x8C, 10, 10, 10, 0x00A750, -1},
};

TEST(GsMemory, WorkedExamplesLandAtTheirByteAddresses) {
    for (const Example& e : kExamples) {
        const Layout* L = layoutOf(e.psm);
        ASSERT_NE(L, nullptr);
        uint32_t a = pixelAddress(*L, e.bp, e.bw, e.x, e.y);
        if (e.nibble < 0) {
            EXPECT_EQ(a, e.byte) << "psm " << e.psm << " (" << e.x << "," << e.y << ")";
        } else {
            // For PSMT4 the address counts nibbles, not bytes: the low bit picks the half and the
            // rest is the byte. Pixel (0,2) has byte 0x20 and nibble 1, so its address is 0x41.
            // PSMT4HL and PSMT4HH carry nibble -1 in the table because their address is that of
            // the containing 32-bit word.
            EXPECT_EQ(a >> 1, e.byte) << "psm " << e.psm << " (" << e.x << "," << e.y << ")";
            EXPECT_EQ(int(a & 1), e.nibble);
        }
    }
}

// Rows of the in-block tables that exercise the swizzled parts (8-bit row 2, 4-bit row 3 right half,
// 16-bit row 1), compared as offsets inside block 0 of a page at address 0.
TEST(GsMemory, InBlockRowsMatchTheTables) {
    const uint32_t t8row2[16] = {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23};
    // Counted in nibbles, for x from 16 to 31, hence the 16 + x below.
    const uint32_t t4row3[16] = {85, 93, 117, 125, 21, 29, 53, 61, 87, 95, 119, 127, 23, 31, 55, 63};
    // Counted in halfwords, while pixelAddress gives bytes for 16-bit formats, hence the doubling
    // below: the first entry, 4, is byte 8.
    const uint32_t ct16row1[16] = {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31};
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(pixelAddress(*layoutOf(PSMT8), 0, 2, x, 2), t8row2[x]) << x;
        EXPECT_EQ(pixelAddress(*layoutOf(PSMT4), 0, 2, 16 + x, 3), t4row3[x]) << x;
        EXPECT_EQ(pixelAddress(*layoutOf(PSMCT16), 0, 1, x, 1), 2 * ct16row1[x]) << x;
    }
}

// Every pixel of a 2 x 2 page region gets its own storage, and reads back what was written.
TEST(GsMemory, EveryFormatRoundTrips) {
    const uint32_t formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,  PSMT4,  PSMT8H,
                                PSMT4HL, PSMT4HH, PSMZ32,  PSMZ24,   PSMZ16, PSMZ16S};
    gs::reset();
    uint8_t* mem = localMemory();
    // Formats follow one another in the same memory without a reset. Leftovers do no harm, because
    // each pixel is written in the current format before it is read.
    for (uint32_t psm : formats) {
        const Layout& L = *layoutOf(psm);
        // The page shifts are log2 of the page size in pixels, so 2u << shift spans two pages. For
        // PSMCT32, with 64 x 32 pages, that gives w = 128, h = 64 and bw = 2.
        uint32_t w = 2u << L.pwShift, h = 2u << L.phShift, bw = w / 64, bp = 0x100;
        // Cuts the test value to the bits the format stores, otherwise narrow formats could not
        // read back what was written. The multipliers 7 and 13 are odd, so direct neighbours still
        // differ after the 4-bit mask.
        uint32_t valueMask = psm == PSMCT24 || psm == PSMZ24                    ? 0xFFFFFF
                             : psm == PSMT8H || psm == PSMT8                    ? 0xFF
                             : psm == PSMT4 || psm == PSMT4HL || psm == PSMT4HH ? 0xF
                             : L.bitsPerPixel == 16                             ? 0xFFFF
                                                                                : 0xFFFFFFFF;
        std::set<uint32_t> seen;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t a = pixelAddress(L, bp, bw, x, y);
                // insert() reports false in .second when the address was already taken by another
                // pixel of this format. The set is rebuilt for each format, since different
                // formats may share addresses.
                EXPECT_TRUE(seen.insert(a).second) << "psm " << psm << " (" << x << "," << y << ") collides";
                writePixel(mem, psm, a, (x * 7 + y * 13) & valueMask);
            }
        // Reading starts only after the whole region is written, so a write that spills into an
        // earlier pixel is caught too.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(readPixel(mem, psm, pixelAddress(L, bp, bw, x, y)), (x * 7 + y * 13) & valueMask)
                    << "psm " << psm << " (" << x << "," << y << ")";
    }
}

// One word address serves all the formats here, since the 24-bit and upper-bits formats address
// the 32-bit word that contains them. Each step builds on the word left by the one before, so
// their order matters.
TEST(GsMemory, FormatsSharingAWordKeepEachOthersBits) {
    gs::reset();
    uint8_t* mem = localMemory();
    uint32_t a = pixelAddress(*layoutOf(PSMCT32), 0, 1, 3, 3);
    writePixel(mem, PSMCT32, a, 0x11223344);
    // Replaces the low 24 bits and must leave the top byte 0x11 alone.
    writePixel(mem, PSMCT24, a, 0xAABBCC);
    EXPECT_EQ(readPixel(mem, PSMCT32, a), 0x11AABBCCu);
    // PSMT4HH owns bits 28-31, so the top byte goes from 0x11 to 0x91; PSMT4HL below owns bits
    // 24-27 and makes it 0x95.
    writePixel(mem, PSMT4HH, a, 0x9);
    EXPECT_EQ(readPixel(mem, PSMCT32, a), 0x91AABBCCu);
    writePixel(mem, PSMT4HL, a, 0x5);
    EXPECT_EQ(readPixel(mem, PSMCT32, a), 0x95AABBCCu);
    EXPECT_EQ(readPixel(mem, PSMT8H, a), 0x95u);
}

// Host-to-local through IMAGE data (24-bit pixels straddle the dwords, 4-bit pack two per byte), then
// back through a local-to-host transfer.
TEST(GsTransfer, HostToLocalAndBackRoundTrip) {
    struct Case {
        uint32_t psm, w, h, bytesPerRow; // bytesPerRow * h = stream size
    } cases[] = {{PSMCT32, 12, 5, 48},
                 {PSMCT24, 10, 7, 30},
                 {PSMCT16, 9, 4, 18},
                 {PSMT8, 33, 3, 33},
                 {PSMT4, 30, 6, 15}};
    for (const Case& c : cases) {
        gs::reset();
        std::vector<uint8_t> bytes(c.bytesPerRow * c.h);
        // 29 is odd, so the pattern repeats only after 256 bytes. The longest stream has 240, so
        // no two bytes in a stream are equal and a misplaced one cannot match by chance.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 29 + 7);
        // Starting at (5,9) keeps the rectangle off the 8-pixel block edges.
        upload(0x40, 2, c.psm, 5, 9, c.w, c.h, bytes);
        // A few pixels where they belong.
        const Layout& L = *layoutOf(c.psm);
        if (c.psm == PSMCT24) {
            // The second pixel takes stream bytes 3 to 5, lowest first: 0x5E, 0x7B and 0x98 make
            // 0x987B5E.
            uint32_t v = readPixel(localMemory(), c.psm, pixelAddress(L, 0x40, 2, 5 + 1, 9));
            EXPECT_EQ(v, uint32_t(bytes[3] | bytes[4] << 8 | bytes[5] << 16));
        }
        if (c.psm == PSMT4) {
            // The low nibble comes first: byte 0 is 0x07, so x = 5 gets 7 and x = 6 gets 0.
            EXPECT_EQ(readPixel(localMemory(), c.psm, pixelAddress(L, 0x40, 2, 5, 9)), bytes[0] & 15u);
            EXPECT_EQ(readPixel(localMemory(), c.psm, pixelAddress(L, 0x40, 2, 6, 9)), bytes[0] >> 4u);
        }
        Packet p;
        p.ad(BITBLTBUF, reg::BitBltBuf{.sbp = 0x40, .sbw = 2, .spsm = c.psm}.bits());
        p.ad(TRXPOS, reg::TrxPos{.ssax = 5, .ssay = 9}.bits());
        p.ad(TRXREG, reg::TrxReg{.rrw = c.w, .rrh = c.h}.bits());
        // Writing TRXDIR starts the transfer with the registers set so far, so it must come last.
        // The value 1 selects local-to-host.
        p.ad(TRXDIR, 1, true);
        p.send();
        // Rounds the stream up to whole quadwords and adds four more: 210 bytes become 224 + 64 =
        // 288, or 18 quadwords. The 0xEE fill proves that the zeros expected after the stream were
        // written by the read.
        std::vector<uint8_t> back((bytes.size() + 15) / 16 * 16 + 64, 0xEE);
        readTransfer(back.data(), uint32_t(back.size() / 16));
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(back[i], bytes[i]) << "psm " << c.psm << " byte " << i;
        for (size_t i = bytes.size(); i < back.size(); ++i) ASSERT_EQ(back[i], 0) << "padding " << i;
    }
}

TEST(GsTransfer, ImageDataSplitOverCallsContinues) {
    gs::reset();
    Packet head;
    head.ad(BITBLTBUF, reg::BitBltBuf{.dbp = 0x10, .dbw = 1}.bits());
    head.ad(TRXPOS, reg::TrxPos{}.bits());
    head.ad(TRXREG, reg::TrxReg{.rrw = 8, .rrh = 2}.bits());
    head.ad(TRXDIR, 0);
    // Announces four quadwords of IMAGE data, exactly the 8 x 2 pixels of 4 bytes. None of them is
    // in this packet, so the open tag must survive until the later calls.
    head.tag(4, true, 2, 0, 0);
    head.send(2);
    std::vector<uint64_t> data(8);
    // Each dword holds two pixels, the left one in the low half, so pixel n has the value n:
    // data[3] holds 6 and 7.
    for (int i = 0; i < 8; ++i) data[i] = (uint64_t(2 * i + 1) << 32) | uint64_t(2 * i);
    gs::gifTransfer(2, data.data(), 1);
    // A quadword is two dwords, hence data + 2. The break falls after pixel 3, in the middle of
    // the first row.
    gs::gifTransfer(2, data.data() + 2, 3);
    const Layout& L = *layoutOf(PSMCT32);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(readPixel(localMemory(), PSMCT32, pixelAddress(L, 0x10, 1, i % 8, i / 8)), i);
}

TEST(GsTransfer, LocalToLocalCopiesARectangle) {
    gs::reset();
    const Layout& L = *layoutOf(PSMCT32);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            writePixel(localMemory(), PSMCT32, pixelAddress(L, 0, 1, x, y), 100 + x + 4 * y);
    Packet p;
    // For PSMCT32, block 0x20 begins the page after the source, so the two rectangles cannot
    // overlap.
    p.ad(BITBLTBUF, reg::BitBltBuf{.sbp = 0, .sbw = 1, .dbp = 0x20, .dbw = 1}.bits());
    p.ad(TRXPOS, reg::TrxPos{.dsax = 3, .dsay = 2}.bits());
    p.ad(TRXREG, reg::TrxReg{.rrw = 4, .rrh = 4}.bits());
    // The value 2 selects local-to-local, which needs no image data after it.
    p.ad(TRXDIR, 2, true);
    p.send();
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(readPixel(localMemory(), PSMCT32, pixelAddress(L, 0x20, 1, 3 + x, 2 + y)),
                      100 + x + 4 * y);
}

// The 16 x 16 CSM1 image of a 256-entry palette holds index p with bits 3 and 4 swapped.
TEST(GsClut, Csm1OrderOfAnEightBitPalette) {
    gs::reset();
    std::vector<uint8_t> img(16 * 16 * 4);
    for (uint32_t p = 0; p < 256; ++p) {
        // The low byte records the raster position, which is what the checks below read back.
        // Position 16 gives 0x8030EF10.
        uint32_t v = 0x80000000u | p | (255 - p) << 8 | ((p * 3) & 255) << 16;
        std::memcpy(&img[4 * p], &v, 4);
    }
    upload(0x200, 1, PSMCT32, 0, 0, 16, 16, img);
    Packet p;
    const uint64_t tex0 = reg::Tex0{.psm = PSMT8, .cbp = 0x200, .cld = 1}.bits(); // CPSM 32, CSM1
    p.ad(TEX0_1, tex0, true);
    p.send();
    Clut probe; // the GS's own buffer is internal: load a second one the same way and compare
    probe.reset();
    ASSERT_TRUE(probe.onTex0(tex0, 0, localMemory()));
    uint32_t pal[256];
    probe.expand(tex0, 0, pal);
    // Palette indices in raster order: position 8 holds index 16, while index 8 sits at position
    // 16, the start of the next row.
    const uint32_t rowZero[16] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};
    const uint32_t rowOne[16] = {8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31};
    for (uint32_t x = 0; x < 16; ++x) {
        // Raster position x (row 0) and 16 + x (row 1) hold these palette indices.
        EXPECT_EQ(pal[rowZero[x]] & 0xFF, x);
        EXPECT_EQ(pal[rowOne[x]] & 0xFF, 16 + x);
    }
    // Entries 32 and up follow the same rule in every group of 32.
    EXPECT_EQ(pal[40] & 0xFF, 48u);
    // Bits 3 and 4 of 255 are both set, so the swap leaves it in place.
    EXPECT_EQ(pal[255] & 0xFF, 255u);
}

// A 256-entry CT32 palette stored CSM1, wherever it starts (inside a page, at the end of memory where its
// blocks wrap), against its pixels read one by one: entry i is the word at position i with bits 3 and 4
// swapped, the low halfword in slot i and the high one in slot i + 256.
TEST(GsClut, EightBitPalettesMatchTheirPixels) {
    gs::reset();
    uint8_t* mem = localMemory();
    uint32_t seed = 12345;
    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    for (uint32_t i = 0; i < kMemBytes; ++i) mem[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const Layout& L = *layoutOf(PSMCT32);
    // The palette fills four consecutive blocks. 0x1235 starts inside a page, 0x3FE0 is the last
    // page, and from 0x3FFF only the first block fits before the other three wrap to address 0.
    for (const uint32_t cbp : {0x0u, 0x200u, 0x1235u, 0x3FE0u, 0x3FFFu}) {
        SCOPED_TRACE(cbp);
        const uint64_t tex0 = reg::Tex0{.psm = PSMT8, .cbp = cbp, .cld = 1}.bits();
        Clut c;
        c.reset();
        ASSERT_TRUE(c.onTex0(tex0, 0, mem));
        uint32_t pal[256];
        c.expand(tex0, 0, pal);
        for (uint32_t i = 0; i < 256; ++i) {
            // Swaps bits 3 and 4 and keeps the others: entry 40 (32 + 8) becomes position 48,
            // which is x = 0, y = 3.
            const uint32_t p = (i & ~0x18u) | (i & 0x08) << 1 | (i & 0x10) >> 1;
            EXPECT_EQ(pal[i], readPixel(mem, PSMCT32, pixelAddress(L, cbp, 1, p & 15, p >> 4)))
                << "entry " << i;
            EXPECT_EQ(c.slots()[i] | uint32_t(c.slots()[i + 256]) << 16, pal[i]) << "entry " << i;
        }
    }
}

// The same Clut serves all four calls and remembers CBP0 between them, so their order matters.
// onTex0 returns whether it loaded the palette.
TEST(GsClut, LoadControlFollowsCbp0) {
    gs::reset();
    Clut c;
    c.reset();
    const reg::Tex0 cld4{.psm = PSMT4, .cbp = 0x300, .cld = 4}, cld0{.psm = PSMT4, .cbp = 0x300, .cld = 0};
    EXPECT_TRUE(c.onTex0(cld4.bits(), 0, localMemory()));  // CBP differs from CBP0 (0): load
    EXPECT_FALSE(c.onTex0(cld4.bits(), 0, localMemory())); // same CBP: no load
    EXPECT_FALSE(c.onTex0(cld0.bits(), 0, localMemory()));
    // CLD 1 loads in the tests above with PSMT8, so here it is the texture format that prevents
    // the load.
    EXPECT_FALSE(c.onTex0(reg::Tex0{.psm = PSMCT32, .cld = 1}.bits(), 0, localMemory())); // not indexed
}

} // namespace
