// The legal and logo screens drawn headless through the engine and the GS: what stays on the display
// while the entry loads without drawing, the eight legal lines centred on x 320, a legal image that is
// missing or damaged (the text alone, with a message).
#include "Common/FileManager.h"
#include "Frontend/legal.h"
#include "tests/support/fake_files.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/print_capture.h"

#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "platform/gs/gs.h"
#include "util/font/font_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The display as the presentation shows it (640 x 512 for the 448 frame rows).
struct Shown {
    host::vector<uint32_t> px;
    int w = 0, h = 0;
    u32 at(int x, int y) const { return px[size_t(y * 512 / 448) * size_t(w) + size_t(x)] & 0xFFFFFF; }
};
Shown shown() {
    Shown s;
    gs::readDisplay(s.px, s.w, s.h);
    return s;
}
bool dark(u32 c) { return (c & 0xFF) < 8 && ((c >> 8) & 0xFF) < 8 && ((c >> 16) & 0xFF) < 8; }

std::string discFile(const char* name) {
    std::ifstream in(std::string(getenv("KV_TEST_DISC")) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Legal : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    }
    // The entry's wait: vertical blanks without drawing.
    static void waitFields(u32 n) {
        for (u32 i = 0; i < n; ++i) kvWaitForVSync();
    }
};

TEST_F(Legal, TheLegalScreenStaysUpWithItsLinesCentredOnTheImage) {
    CLegal legal;
    ASSERT_NE(legal.fnt, nullptr);
    FontCapture fc;
    PrintCapture pc;
    legal.updateLegal();
    EXPECT_EQ(PrintCapture::text, "");
    // Both frames print the eight lines at y 90 + 30 i, centred on 320.
    ASSERT_EQ(FontCapture::prints.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const FontPrint& p = FontCapture::prints[size_t(i)];
        EXPECT_EQ(p.text, CLegal::text[i % 8]);
        EXPECT_EQ(p.y, 90 + 30 * (i % 8));
        EXPECT_EQ(p.hAlign, 1);
        EXPECT_NEAR((p.box.x0 + p.box.x1) / 2, 320.0f, 2.0f) << p.text;
        EXPECT_LE(std::strlen(CLegal::text[i % 8]), 79u);
    }
    waitFields(300);
    const Shown s = shown();
    ASSERT_EQ(s.w, 640);
    // The image covers x 120 to 520; the back colour shows beside it.
    for (int y : {20, 200, 430}) {
        EXPECT_TRUE(dark(s.at(60, y))) << y;
        EXPECT_TRUE(dark(s.at(580, y))) << y;
        EXPECT_FALSE(dark(s.at(200, y))) << y;
        EXPECT_FALSE(dark(s.at(500, y))) << y;
    }
}

TEST_F(Legal, TheLogoCoversTheWholeScreen) {
    void* pack = nullptr;
    {
        PrintCapture pc;
        pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
    }
    ASSERT_NE(pack, nullptr);
    CLegal legal;
    legal.updateLegal();
    FontCapture fc;
    legal.updateQuorvaneLogo(pack);
    EXPECT_TRUE(FontCapture::prints.empty());
    waitFields(300);
    const Shown s = shown();
    int lit = 0;
    for (int y = 8; y < 448; y += 40)
        for (int x = 4; x < 640; x += 40) lit += !dark(s.at(x, y));
    EXPECT_GT(lit, 11 * 16 * 3 / 4); // the logo's own dark texels aside
    EXPECT_FALSE(dark(s.at(40, 200)));
    EXPECT_FALSE(dark(s.at(600, 200)));
    x_free(pack);
}

TEST_F(Legal, AMissingImageOrLogoLeavesTheTextAloneWithAMessage) {
    CLegal legal;
    FakeFiles ff; // a disc without the legal image
    FontCapture fc;
    legal.updateLegal();
    EXPECT_NE(ff.printed.find("COMMON\\Legal02.ps2 is missing"), std::string::npos) << ff.printed;
    EXPECT_EQ(FontCapture::prints.size(), 16u);
    ff.printed.clear();
    legal.updateQuorvaneLogo(nullptr);
    EXPECT_NE(ff.printed.find("logo"), std::string::npos) << ff.printed;
}

// Damaged copies of the disc's legal image, read as the legal screen reads it: every copy is drawn (the
// GS covers the image's 400 x 448 pixels in each frame besides the text) or named on the console; nothing
// is read outside the file.
TEST_F(Legal, DamagedCopiesOfTheLegalImageAreDrawnOrNamed) {
    const std::string file = discFile("COMMON/Legal02.ps2");
    ASSERT_GT(file.size(), 64u);
    CLegal legal;
    FakeFiles ff;
    // Pixels the GS covered for one legal screen (its second frame goes out with the next frame begun).
    const auto covered = [&] {
        kvEngineBeginFrame();
        pumpUntilComplete();
        kvEngineEndFrame();
        gs::rasterStats() = {};
        legal.updateLegal();
        kvEngineBeginFrame();
        pumpUntilComplete();
        const u64 n = gs::rasterStats().pixels;
        kvEngineEndFrame();
        return n;
    };
    const u64 textAlone = covered(); // no image on this disc
    kvtest::Mutator mut(kvtest::Bytes(file.begin(), file.end()), 155,
                        {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {48, 4}, {52, 4}});
    const kvtest::MutationStats st =
        kvtest::runMutations("legal image", mut, kvtest::mutationCount(300), [&](u8* data, u32 size) {
            ff.disc["COMMON\\Legal02.ps2"] = std::string(reinterpret_cast<char*>(data), size);
            return covered() >= textAlone + 2 * 400 * 448 * 9 / 10;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.taken, 0u);
    EXPECT_GT(st.refused, 0u);
}

} // namespace
