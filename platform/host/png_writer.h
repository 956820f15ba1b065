// PNG files of the displayed image (screenshots, frame dumps), through libpng.
#pragma once
#include <cstdint>

namespace host {

// Writes w x h RGBA8 pixels (R in the low byte) as an 8-bit RGB PNG; alpha is dropped (the display has
// none). Returns false with a console message when the file cannot be written.
bool writePng(const char* path, const uint32_t* rgba, int w, int h);

} // namespace host
