#include "hal2d_fixture.h"

#include <cmath>

namespace {

u32 rgb(u32 px) { return px & 0xFFFFFF; }
u32 channel(u32 px, int c) { return (px >> (8 * c)) & 0xFF; }

// The displayed picture is the 640 x 448 frame stretched to 512 rows; on the odd field the down-sample
// reads from frame row 2 and the display starts one row lower (field parity p from DISPFB's DBY).
struct DisplayMap {
    int p;
    DisplayMap() : p(static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF)) {}
    double row(double frameY) const { return (frameY - 2 * p) * 512.0 / 448.0 - p; }
};

// Every display pixel wholly inside the frame rectangle [x0, x1) x [y0, y1) has colour inside, every
// pixel wholly outside it (a pixel of filter away) has colour outside.
void expectRect(const std::vector<uint32_t>& img, double x0, double y0, double x1, double y1, u32 inside,
                u32 outside) {
    const DisplayMap m;
    const double top = m.row(y0), bottom = m.row(y1);
    int wrongIn = 0, wrongOut = 0;
    for (int y = 0; y < 504; ++y) { // the odd field leaves the last display rows dark
        for (int x = 0; x < 640; ++x) {
            const u32 c = rgb(img[y * 640 + x]);
            const bool in = x >= x0 + 1 && x + 1 <= x1 - 1 && y >= top + 1 && y + 1 <= bottom - 1;
            const bool out = x + 1 <= x0 - 1 || x >= x1 + 1 || y + 1 <= top - 1 || y >= bottom + 1;
            if (in && c != inside) ++wrongIn;
            if (out && c != outside) ++wrongOut;
        }
    }
    EXPECT_EQ(wrongIn, 0) << "inside (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
    EXPECT_EQ(wrongOut, 0) << "outside (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
}

TEST_F(Hal2dTest, UntexturedQuadLandsOnItsRectangle) {
    kvDisplaySetBackColor(0, 0, 64);
    showFrames([&] {
        kvDisplayActivateView(&view2d);
        kvRenderContextDisable(KV_RENDER_TEXTURE | KV_RENDER_ALPHA);
        _kv_quad q = flatQuad(140, 70, 280, 210, 255, 255, 255);
        kvPrimDrawQuad(&q);
    });
    const auto img = display();
    expectRect(img, 140, 70, 280, 210, 0xFFFFFF, 0x400000);
    // The top edge row is covered as far as the rectangle reaches into it.
    const DisplayMap m;
    const double top = m.row(70);
    const int edge = static_cast<int>(std::floor(top));
    const double cover = edge + 1 - top;
    EXPECT_NEAR(channel(img[edge * 640 + 200], 0) / 255.0, cover, 0.1);
}

} // namespace
