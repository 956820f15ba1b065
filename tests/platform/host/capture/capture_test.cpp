// Headless capture: --dump-frames writes one PNG per flip, --screenshot the display at exit or, with
// --screenshot-at, at that field (and not again at exit). Its own
// program, because the presentation reads the options once, when the GS starts.
#include "tests/support/gif_builder.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"
#include "platform/host/options.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>

using namespace gstest;

namespace {

uint32_t pngPixel(const std::string& path, int x, int y) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str())) return 0;
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> px(size_t(pi.width) * pi.height);
    if (!png_image_finish_read(&pi, nullptr, px.data(), 0, nullptr)) return 0;
    return px[size_t(y) * pi.width + x];
}

void fillDisplayed(uint32_t r) {
    Packet p;
    p.ad(FRAME_1, frame(0, 10, 0));
    p.ad(ZBUF_1, 1ull << 32);
    p.ad(SCISSOR_1, scissor(0, 639, 0, 511));
    p.ad(TEST_1, 1ull << 16 | 1ull << 17);
    p.ad(PRIM, 6);
    p.ad(RGBAQ, rgba(r, 0, 0, 0x80));
    p.ad(XYZ2, xyz(0, 0));
    p.ad(XYZ2, xyz(640, 512), true);
    p.send();
}

void waitField() {
    uint64_t f = ee::fieldCount();
    while (ee::fieldCount() == f) ee::pump();
}

TEST(GsCapture, DumpsOneFramePerFlipAndAScreenshotAtItsField) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kvtest-frames-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    host::options().dumpFrames = dir.string();
    host::options().screenshot = (dir / "shot.png").string();
    host::options().screenshotAt = ee::fieldCount() + 2; // after the first frame shows, before the second
    gs::reset();                                         // starts the GS and with it the presentation
    gs::writePrivileged(0x12000000, 1 | 1 << 2 | 1 << 5 | 0xFF << 8);
    gs::writePrivileged(0x12000070, 0 | 10 << 9);
    gs::writePrivileged(0x12000080, 3ull << 23 | 2559ull << 32 | 511ull << 44);
    fillDisplayed(50);
    waitField();
    waitField(); // nothing new: no second dump
    fillDisplayed(90);
    waitField();
    EXPECT_TRUE(fs::exists(dir / "frame_000000.png"));
    EXPECT_TRUE(fs::exists(dir / "frame_000001.png"));
    EXPECT_FALSE(fs::exists(dir / "frame_000002.png"));
    EXPECT_EQ(pngPixel((dir / "frame_000000.png").string(), 10, 10), 0xFF000032u);
    EXPECT_EQ(pngPixel((dir / "frame_000001.png").string(), 639, 511), 0xFF00005Au);
    EXPECT_EQ(pngPixel((dir / "shot.png").string(), 320, 256), 0xFF000032u);
    ee::runExitHooks();
    EXPECT_EQ(pngPixel((dir / "shot.png").string(), 320, 256), 0xFF000032u);
    fs::remove_all(dir);
}

} // namespace
