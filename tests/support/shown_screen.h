// The displayed picture of a full-screen 2D view (640 x 448, origin in the middle), through the GS and a
// PNG file in the build folder, sampled by view position. The 448 frame rows are shown on 512 display
// rows, the odd field one row lower.
#pragma once
#include "tests/support/display_png.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct ShownScreen {
    std::vector<uint32_t> px;
    int w = 0, h = 0, parity = 0;

    // Writes the display to name in KV_BUILD_DIR (or here) and reads it back; px empty on a failure.
    explicit ShownScreen(const char* name) {
        const std::string png =
            std::string(getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : ".") + "/" + name;
        px = displayThroughPng(png.c_str(), w, h);
        parity = static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF);
    }
    bool ok() const { return px.size() == size_t(640 * 512); }
    // RGB (R in the low byte) at view position (x, y).
    uint32_t at(int x, int y) const {
        const int row = static_cast<int>((y + 224 - 2 * parity) * 512.0 / 448.0) - parity;
        return px[size_t(row < 0 ? 0 : row) * w + x + 320] & 0xFFFFFF;
    }
    int red(int x, int y) const { return int(at(x, y) & 0xFF); }
    int blue(int x, int y) const { return int(at(x, y) >> 16 & 0xFF); }
};
