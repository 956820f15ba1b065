// The disc's test screen (screen 12 of "frontend\FE_game.exp") drawn headless by SM_Render through the
// engine and the GS, written as PNG and checked there: sprites, the gouraud rectangle, the texts, the
// dimmed group, the hidden node and the highlighted button.
#include "viza_fixture.h"

#include "hal/render.h"
#include "platform/ee/libgraph.h"
#include "platform/gs/gs.h"
#include "support/display_png.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

struct Image {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    int parity = 0; // field shown: the odd field reads from frame row 2 and starts a display row lower
    // The display pixel through frame pixel (x, y): the 448 frame rows are shown on 512.
    u32 at(int x, int y) const {
        const int row = static_cast<int>((y - 2 * parity) * 512.0 / 448.0) - parity;
        return px[size_t(row < 0 ? 0 : row) * w + x] & 0xFFFFFF;
    }
    int r(int x, int y) const { return at(x, y) & 0xFF; }
    int g(int x, int y) const { return (at(x, y) >> 8) & 0xFF; }
    int b(int x, int y) const { return (at(x, y) >> 16) & 0xFF; }
};

// The horizontal extent of the pixels in a frame rectangle that pass the test.
template <class F> std::pair<int, int> extent(const Image& img, int x0, int y0, int x1, int y1, F lit) {
    int first = 1 << 20, last = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x >= 0 && x < img.w && lit(img, x, y)) first = std::min(first, x), last = std::max(last, x);
    return {first, last};
}

void expectColour(const Image& img, int x, int y, u32 rgb, int tolerance = 8) {
    const int want[3] = {int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF};
    const int got[3] = {img.r(x, y), img.g(x, y), img.b(x, y)};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << "at " << x << ", " << y << " channel " << c;
}

class MenuImage : public VizaTest {};

TEST_F(MenuImage, Screen12DrawsEveryNodeWhereItsRecordPutsIt) {
    const std::string path = std::string(getenv("KV_TEST_DISC")) + "/frontend/FE_game.exp";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const mkdisc::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(import(bytes), 1) << log;

    DRAW_Sink = nullptr;
    _kv_view view{};
    kvDisplayCreateView2D(&view, 0, 0, 640, 448, 1.0f, KV_VIEW_ASPECT_FROM_SIZE);
    kvDisplaySetBackColor(0, 0, 0);
    SM_ScreenLink(12);
    for (int i = 0; i < 3; ++i) {
        kvDisplayActivateView(&view);
        kvEngineBeginFrame();
        kvDisplayActivateView(&view);
        kvRenderContextEnable(KV_RENDER_SHADING); // the rectangles' corners blend
        onSystemStack([] { SM_Render(); });
        kvEngineEndFrame();
    }
    kvEngineBeginFrame();
    kvEngineEndFrame();

    const std::string png =
        std::string(getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : ".") + "/viza_screen12.png";
    Image img;
    img.px = displayThroughPng(png.c_str(), img.w, img.h);
    ASSERT_EQ(img.px.size(), size_t(640 * 512)) << png;
    img.parity = static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF);

    // Sprites in their palette colours: the 16 x 16 checker of 4-pixel cells over 64 x 64, the four
    // 8-texel bars over 64 pixels, the solid badge.
    expectColour(img, 40, 24, 0x2040A0);
    expectColour(img, 56, 24, 0x80C0FF);
    expectColour(img, 40, 40, 0x80C0FF);
    const u32 bars[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (int i = 0; i < 4; ++i) expectColour(img, 120 + 16 * i, 48, bars[i]);
    expectColour(img, 208, 32, 0xFF80FF);
    expectColour(img, 28, 40, 0x000000); // left of the panel
    // The gouraud rectangle's corners.
    expectColour(img, 259, 19, 0xFF0000, 32);
    expectColour(img, 380, 19, 0x00FF00, 32);
    expectColour(img, 259, 76, 0x0000FF, 32);
    expectColour(img, 380, 76, 0xFFFFFF, 32);

    auto white = [](const Image& m, int x, int y) { return m.r(x, y) > 128 && m.b(x, y) > 128; };
    auto yellow = [](const Image& m, int x, int y) { return m.r(x, y) > 128 && m.b(x, y) < 64; };
    // Centred on the box's middle (x 132), in the yellow font.
    const auto centre = extent(img, 0, 124, 250, 146, yellow);
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 132, 3);
    // Right-aligned: the engine font ends the text at the node's x. The alignment stays on the font, so
    // from the second frame on the left-aligned node of the same font prints that way too.
    for (int y : {98, 152}) {
        const auto right = extent(img, 0, y, 250, y + 20, white);
        EXPECT_NEAR(right.second, 32, 3) << y;
        EXPECT_LT(right.first, 20) << y;
    }

    // The dimmed group: its rectangle, then its text at alpha 32 of 128 (halved at the group and at the
    // text).
    expectColour(img, 500, 40, 0xFFFFFF, 8);
    int brightest = 0;
    for (int y = 81; y < 95; ++y)
        for (int x = 300; x < 400; ++x) brightest = std::max(brightest, img.r(x, y));
    EXPECT_NEAR(brightest, 64, 10);
    // The alpha-0 node is absent.
    const auto hidden =
        extent(img, 400, 130, 600, 154, [](const Image& m, int x, int y) { return m.r(x, y) > 16; });
    EXPECT_EQ(hidden.second, -1);
    // The focused button shows its highlighted look: the orange bar with the large font's text.
    expectColour(img, 262, 98, 0xC08000, 24);
    const auto label = extent(img, 256, 98, 376, 119, yellow);
    EXPECT_NEAR((label.first + label.second) / 2.0, 316, 4);
}

} // namespace
