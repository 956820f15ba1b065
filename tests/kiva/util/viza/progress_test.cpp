// The loading bar, drawn through the engine and the GS: its width per step, the clamp at the maximum.
#include "viza_fixture.h"

#include "base/x_bitmap.h"
#include "platform/gs/gs.h"

namespace {

class Progress : public VizaTest {
  protected:
    _FS_BITMAP bar{};
    void SetUp() override {
        VizaTest::SetUp();
        DRAW_Sink = nullptr;
        auto* px = static_cast<u32*>(x_fn_malloc(8 * 8 * 4, "", 0));
        for (int i = 0; i < 64; ++i) px[i] = 0x80FFFFFF; // opaque white
        bar.width = bar.height = 8;
        bar.bitsPerPixel = 32;
        bar.pixdata = ee_addr(px);
    }
    // Lit pixels of the display row through frame row y.
    static int litWidth(int y) {
        host::vector<uint32_t> img;
        int w = 0, h = 0;
        EXPECT_TRUE(gs::readDisplay(img, w, h));
        const int row = y * h / 448;
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x)
            if ((img[row * w + x] & 0xFF) > 128) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? 0 : last - first + 1;
    }
};

TEST_F(Progress, TheEntrysBarEndsAt200PixelsAndStopsAtItsMaximum) {
    const struct {
        s32 w, width;
    } cases[] = {{299, 200}, {50, 50}}; // tick 299 / 100 = 2; a range wider than w gives tick 1, capped at w
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        _progressBar* p = SM_InitProgressBar(nullptr, &bar, 378, 401, c.w, 30, 0, 100, 1);
        kvEngineBeginFrame();
        EXPECT_EQ(SM_StepProgressBar(p, 40), 40);
        EXPECT_EQ(SM_StepProgressBar(p, 500), 100); // stops on the maximum
        EXPECT_EQ(SM_StepProgressBar(p, 1), 100);   // and draws nothing more
        for (int i = 0; i < 2; ++i) {               // until the bar's last frame is on the display
            kvEngineBeginFrame();
            kvEngineEndFrame();
        }
        EXPECT_NEAR(litWidth(416), c.width, 1);
        SM_DestroyProgressBar(p);
    }
    EXPECT_EQ(SM_StepProgressBar(nullptr, 1), -1);
}

} // namespace
