// Full-width Shift-JIS codes of ASCII, and the card's icon record whose title is written with them.
#include "Frontend/FEFrontend.h"
#include "Frontend/shiftjis.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks Ascii2Sjis against fixed full-width codes, then its failure path, where the result is 0
// and a message goes to the console. The last test checks the record setupIconFile fills, whose
// title holds codes of the same kind as raw bytes, high byte first: 0x82 0x63 is the 0x8263 that
// the table gives for D.
TEST(ShiftJis, PrintableAsciiHasItsFullWidthCode) {
    const struct {
        u8 c;
        u16 code;
    } rows[] = {{'0', 0x824F}, {'9', 0x8258}, {'A', 0x8260},  {'Z', 0x8279}, {'a', 0x8281}, {'z', 0x829A},
                {' ', 0x8140}, {'/', 0x815E}, {':', 0x8146},  {'@', 0x8197}, {'[', 0x816D}, {'`', 0x8165},
                {'{', 0x816F}, {'~', 0x8150}, {'\\', 0x818F}, {'D', 0x8263}, {'R', 0x8271}};
    for (const auto& r : rows) EXPECT_EQ(Ascii2Sjis(r.c), r.code) << r.c;
    int zero = 0;
    // Zero is the failure result, so counting zeros from 0x20 to 0x7E shows that no printable
    // character lacks a code.
    for (int c = 0x20; c <= 0x7E; ++c) zero += Ascii2Sjis(static_cast<u8>(c)) == 0;
    EXPECT_EQ(zero, 0);
}

TEST(ShiftJis, OtherBytesAreReportedAndGiveNothing) {
    for (u8 c : {u8(0x00), u8(0x1F), u8(0x7F), u8(0x80), u8(0xFF)}) {
        PrintCapture out;
        EXPECT_EQ(Ascii2Sjis(c), 0) << int(c);
        char want[32];
        std::snprintf(want, sizeof want, "bad ASCII code 0x%x\n", c);
        EXPECT_EQ(PrintCapture::text, want);
    }
}

TEST(IconRecord, TheCardBrowserSeesTheTitleOnTwoLines) {
    static sceMcIconSys icon;
    // The 0xAB fill makes a byte that setupIconFile leaves unwritten show up in the zero checks
    // below.
    std::memset(&icon, 0xAB, sizeof icon);
    setupIconFile(&icon);
    const u8* b = reinterpret_cast<const u8*>(&icon);
    const u8 head[8] = {0x50, 0x53, 0x32, 0x44, 0x00, 0x00, 0x04, 0x00};
    EXPECT_EQ(std::memcmp(b, head, 8), 0);
    EXPECT_EQ(icon.TransRate, 0x60u);
    const u8 title[8] = {0x82, 0x63, 0x82, 0x74, 0x82, 0x71, 0x82, 0x70};
    EXPECT_EQ(std::memcmp(icon.TitleName, title, 8), 0);
    for (int i = 8; i < 68; ++i) EXPECT_EQ(icon.TitleName[i], 0) << i;
    for (const u8* name : {icon.FnameView, icon.FnameCopy, icon.FnameDel}) {
        EXPECT_STREQ(reinterpret_cast<const char*>(name), "lowicon.ico");
        // The name is 11 characters long, so index 11 is its terminator and the rest is padding.
        for (int i = 11; i < 64; ++i) EXPECT_EQ(name[i], 0);
    }
    for (u8 r : icon.Reserve3) EXPECT_EQ(r, 0);
    EXPECT_EQ(icon.BgColor[3][1], 39);
    EXPECT_FLOAT_EQ(icon.LightDir[1][1], -0.4f);
    EXPECT_FLOAT_EQ(icon.LightColor[2][2], 0.38f);
    EXPECT_FLOAT_EQ(icon.Ambient[0], 0.5f);
    EXPECT_EQ(icon.Ambient[3], 0.0f);
}

} // namespace
