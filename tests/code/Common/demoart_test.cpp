// The demo race's logo headless through the GS and a PNG: the master pack's picture 248 (the game's name
// on a plate) covers its quad at the top left of the view, and nothing is drawn beside it.

// The fixture first: the front end's globals include a name (fn) its helpers take for a parameter.
#include "tests/support/hal_fixture.h"

#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "Common/rqTexture.h"
#include "base/x_memory.h"
#include "hal/display.h"
#include "tests/support/display_png.h"
#include "tests/support/registries.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class DemoArt : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr);
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        testing::internal::CaptureStdout();
        pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
        testing::internal::GetCapturedStdout();
        ASSERT_NE(pack, nullptr);
        kvDisplayCreateView2D(&view, 0, 0, 640, 448, 0.001f, 1);
    }
    void TearDown() override {
        emptyRegistry<CTexture>();
        x_free(pack);
        HalTest::TearDown();
    }
    void* pack = nullptr;
    _kv_view view = {};
};

TEST_F(DemoArt, TheLogoCoversItsQuadAtTheTopLeft) {
    CDemoLoopManager dl;
    dl.initDemoArt(pack);
    kvDisplaySetBackColor(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        kvEngineBeginFrame();
        dl.displayDemoArt(&view);
        kvEngineEndFrame();
    }
    kvEngineBeginFrame();
    kvEngineEndFrame();
    int w = 0, h = 0;
    const std::string png =
        std::string(std::getenv("KV_BUILD_DIR") ? std::getenv("KV_BUILD_DIR") : ".") + "/demo_art.png";
    const std::vector<uint32_t> px = displayThroughPng(png.c_str(), w, h);
    ASSERT_EQ(px.size(), size_t(640 * 512)) << png;
    const int parity = static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF);
    const auto lit = [&](int x, int y) { // view position; the 448 frame rows are shown on 512
        const int row = static_cast<int>((y + 224 - 2 * parity) * 512.0 / 448.0) - parity;
        return (px[size_t(row < 0 ? 0 : row) * w + x + 320] & 0xFFFFFF) != 0;
    };
    // Inside the quad (-305..-50 across, -225..-97 down), sampled a little in from its edges.
    const auto red = [&](int x, int y) {
        const int row = static_cast<int>((y + 224 - 2 * parity) * 512.0 / 448.0) - parity;
        return static_cast<int>(px[size_t(row < 0 ? 0 : row) * w + x + 320] & 0xFF);
    };
    int inside = 0, ink = 0, plate = 0; // the game's name in bright ink over a dark plate
    for (int y = -215; y <= -107; y += 12)
        for (int x = -295; x <= -60; x += 15) {
            inside += lit(x, y);
            ink += red(x, y) > 200;
            plate += lit(x, y) && red(x, y) < 100;
        }
    EXPECT_GT(inside, 100) << "of 160 samples";
    EXPECT_GT(ink, 10) << "of 160 samples";
    EXPECT_GT(plate, 50) << "of 160 samples";
    EXPECT_FALSE(lit(-20, -160));
    EXPECT_FALSE(lit(-177, -60));
    EXPECT_FALSE(lit(100, 100));
}

} // namespace
