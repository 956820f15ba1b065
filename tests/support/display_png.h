// The displayed picture as the headless run writes it: read from the GS, written as PNG, read back.
#pragma once
#include "platform/gs/gs.h"
#include "platform/host/png_writer.h"

#include <png.h>

#include <cstdint>
#include <vector>

// RGBA8 pixels of a PNG file (R in the low byte); empty when it cannot be read.
inline std::vector<uint32_t> readPng(const char* path, int& w, int& h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> px;
    if (!png_image_begin_read_from_file(&img, path)) return px;
    img.format = PNG_FORMAT_RGBA;
    px.resize(size_t(img.width) * img.height);
    png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    w = static_cast<int>(img.width);
    h = static_cast<int>(img.height);
    return px;
}

// Writes the display to path and returns the picture read back from the file (empty on a failure).
inline std::vector<uint32_t> displayThroughPng(const char* path, int& w, int& h) {
    host::vector<uint32_t> shown;
    if (!gs::readDisplay(shown, w, h) || !host::writePng(path, shown.data(), w, h)) return {};
    return readPng(path, w, h);
}
