// The Indoor settings screen drawn headless through the engine and the GS and read back as PNG: in
// French with four laps, the bonus panel reads "Bonus non disponible" five times at (120, 232 + 28 i)
// beside silver trophies, and each line's pixels are those of the string drawn alone at its place.
#include "Frontend/FEFrontend.h"
#include "Frontend/FETrackSettings.h"
#include "platform/ee/libgraph.h"
#include "support/display_png.h"
#include "support/frontend_fixture.h"
#include "util/font/font_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Picture {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    int parity = 0; // field shown: the odd field reads from frame row 2 and starts a display row lower
    // The display pixel of frame pixel (x, y): the 448 frame rows are shown on 512.
    u32 at(int x, int y) const {
        const int row = static_cast<int>((y - 2 * parity) * 512.0 / 448.0) - parity;
        return px[size_t(row < 0 ? 0 : row) * size_t(w) + size_t(x)] & 0xFFFFFF;
    }
};

int shownParity() { return static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF); }

Picture throughPng(const std::string& name) {
    Picture p;
    const std::string path = ::testing::TempDir() + name;
    p.px = displayThroughPng(path.c_str(), p.w, p.h);
    p.parity = shownParity();
    return p;
}

class IndoorImage : public FrontendTest {};

TEST_F(IndoorImage, UnavailableBonusesDrawLikeTheStringAloneBesideSilverTrophies) {
    options._language = 4;
    playerx = 1;
    build(27);
    frames(20);   // past the fade-in
    press(0, 14); // Down: the laps row
    frames(1);
    press(0, 14, false);
    press(0, 13); // Right: four laps
    frames(1);
    press(0, 13, false);
    ASSERT_EQ(Indoor_ItemCurrent[1], 1);
    std::vector<FontPrint> lines;
    {
        FontCapture capture;
        frames(1);
        lines = FontCapture::withText("Bonus non disponible");
    }
    frames(1); // the display shows the frame before the one being drawn
    const Picture screen = throughPng("fe_indoor_bonus.png");
    ASSERT_EQ(screen.px.size(), size_t(640 * 512));
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const FontPrint& p = lines[i];
        EXPECT_EQ(p.x, 120);
        EXPECT_EQ(p.y, 232 + 28 * i);
        ASSERT_LT(p.box.x0, p.box.x1) << i;
        // The silver trophy left of the line: its grey checker, no gold.
        const u32 c = screen.at(95, 243 + 28 * i);
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        EXPECT_GT(r, 0x60) << i;
        EXPECT_NEAR(r, g, 8) << i;
        EXPECT_NEAR(r, b, 8) << i;
    }
    // Each line alone on the empty screen, compared over its box and two pixels around it.
    for (int i = 0; i < 5; ++i) {
        const FontPrint& p = lines[i];
        // Drawn until the display shows it on the field the screen was read on.
        said += consoleOf([&] {
            for (int f = 0; f < 8 && (f < 3 || shownParity() != screen.parity); ++f) {
                kvDisplayActivateView(&g_view2d);
                kvEngineBeginFrame();
                kvDisplayActivateView(&g_view2d);
                kvFontPrintfXY(f_fe, 120, 232 + 28 * i, "%s", "Bonus non disponible");
                kvEngineEndFrame();
            }
        });
        const Picture alone = throughPng("fe_indoor_alone.png");
        ASSERT_EQ(alone.px.size(), screen.px.size());
        int differ = 0, lit = 0;
        for (int y = int(p.box.y0) - 2; y < int(p.box.y1) + 2; ++y)
            for (int x = int(p.box.x0) - 2; x < int(p.box.x1) + 2; ++x) {
                differ += screen.at(x, y) != alone.at(x, y);
                lit += (alone.at(x, y) & 0xFF) > 0x80;
            }
        EXPECT_EQ(differ, 0) << "line " << i;
        EXPECT_GT(lit, 50) << "line " << i;
    }
}

} // namespace
