/*
 * Writes one image to a PNG file row by row, converting each row to RGB in a small buffer, and
 * reports any failure once at the end.
 */
#include "platform/host/png_writer.h"

#include "platform/common/host_alloc.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace host {

bool writePng(const char* path, const uint32_t* rgba, int w, int h) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "host: cannot write \"%s\"\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so an error jump does not skip its destructor.
    host::vector<png_byte> row(size_t(w) * 3);
    bool ok = png && info;
    // libpng reports errors by jumping back here with a nonzero value, which leads to the else
    // branch and the shared cleanup.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 3); // frame dumps: speed over size
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            const uint32_t* src = rgba + size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                // The lowest byte goes first: 0xFF332211 becomes 11 22 33.
                row[3 * x] = png_byte(src[x]);
                row[3 * x + 1] = png_byte(src[x] >> 8);
                row[3 * x + 2] = png_byte(src[x] >> 16);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered data may reach the disk only now, so a failed close counts as a failed write.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "host: writing \"%s\" failed\n", path);
    return ok;
}

} // namespace host
