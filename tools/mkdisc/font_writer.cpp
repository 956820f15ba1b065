/*
 * Rasterises one face at one size into a glyph atlas and returns it as a complete font image.
 * writeFont first measures the face, then renders codes 33 to 126, placing each in the bitmap from
 * left to right in rows and noting its rectangle and metrics. Only then are the final height,
 * widest advance and glyph count known, so the records, header, bitmap and palette are written
 * last.
 */
#include "font_writer.h"

#include "bitmap_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstring>

namespace mkdisc {
namespace {

constexpr unsigned kWidth = 256, kMaxHeight = 512, kHeaderBytes = 0x680;

struct Glyph {
    bool defined = false;
    int x0 = 0, y0 = 0, w = 0, h = 0; // rectangle in the bitmap
    int baseline = 0, advance = 0;
};

// Owns the FreeType handles. The face is released before the library it belongs to, and the null
// checks cover a setup that stopped halfway.
struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    // Returns the face's one glyph slot, which the next load overwrites; copy what is needed
    // before loading again. Null means the load or rendering failed.
    FT_GlyphSlot load(char32_t cp) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return nullptr;
        return face->glyph;
    }
};

// Where each 7-bit code's glyph comes from, and whether it is an accent mark over a small (1) or capital
// (2) letter.
char32_t sourceOf(char c, const FontStyle& style, int& accent) {
    accent = 0;
    // Replacements are tried first and leave accent at 0, so a replaced code is laid out as an
    // ordinary glyph even if it is an accent code otherwise.
    for (auto& r : style.replacements)
        if (r.first == c) return r.second;
    switch (c) {
    case '^': return 0x00AE;
    case '$': return 0x00A9;
    case '@': return 0x00A1;
    case '>': return 0x00BF;
    case '#': accent = 1; return 0x00B4;
    case '*': accent = 1; return 0x00A8;
    case '\\': accent = 1; return 0x0060;
    case '<': accent = 1; return 0x02C6;
    case '_': accent = 2; return 0x00A8;
    case '~': accent = 2; return 0x00B4;
    default: return static_cast<unsigned char>(c);
    }
}

int topOf(Face& f, char32_t cp) {
    FT_GlyphSlot g = f.load(cp);
    return g ? g->bitmap_top : 0;
}
int advanceOf(Face& f, char32_t cp) {
    FT_GlyphSlot g = f.load(cp);
    // FreeType advances are in 1/64 pixel: 640 becomes 10.
    return g ? static_cast<int>(g->advance.x >> 6) : 0;
}

} // namespace

Bytes writeFont(const FontStyle& style) {
    Face f;
    if (FT_Init_FreeType(&f.lib)) fail("font: FreeType does not start");
    if (FT_New_Face(f.lib, style.ttfPath.c_str(), 0, &f.face))
        fail("font: cannot load %s", style.ttfPath.c_str());
    if (FT_Set_Pixel_Sizes(f.face, 0, style.pixelSize))
        fail("font: %s has no %u-pixel size", style.ttfPath.c_str(), style.pixelSize);
    // Both metrics are rounded up to whole pixels: 1000/64 becomes 16. The descender is negative
    // below the baseline, hence the sign change.
    const int faceAscent = static_cast<int>((f.face->size->metrics.ascender + 63) >> 6);
    const int ascent = style.ascent >= 0 ? style.ascent : faceAscent;
    const int descent = static_cast<int>((-f.face->size->metrics.descender + 63) >> 6);
    // How much higher a capital's top is than a small letter's; with tops at 13 and 10, marks over
    // capitals are raised 3 rows.
    const int capRaise = topOf(f, 'E') - topOf(f, 'x');
    const int smallCell = advanceOf(f, 'e'), capitalCell = advanceOf(f, 'E');

    std::vector<uint8_t> bitmap(size_t(kWidth) * kMaxHeight, 0);
    std::array<Glyph, 128> glyphs{};
    int penX = 1, penY = 1, shelf = 0, usedHeight = 0, maxAdvance = 0, count = 0;
    for (int code = 33; code < 127; ++code) {
        int accent;
        const char32_t cp = sourceOf(static_cast<char>(code), style, accent);
        FT_GlyphSlot g = f.load(cp);
        // Codes without ink are skipped: their records stay zero and undefined, and the pen does
        // not move.
        if (!g || g->bitmap.rows == 0 || g->bitmap.width == 0) continue;
        const FT_Bitmap& bm = g->bitmap;
        int cellW, inkX, baseline = g->bitmap_top, advance = static_cast<int>(g->advance.x >> 6);
        if (accent) {
            cellW = std::max<int>(accent == 1 ? smallCell : capitalCell, bm.width);
            // Centres the mark: 6 columns of ink in an 11-column cell start at column 2.
            inkX = (cellW - static_cast<int>(bm.width)) / 2;
            if (accent == 2) baseline += capRaise;
            advance = 0; // drawn over the letter before it: takes no room in a measured (centred) text
        } else {
            // A positive left bearing becomes empty columns inside the cell; a negative one is
            // clamped so that no ink falls left of it.
            inkX = std::max(0, g->bitmap_left);
            cellW = inkX + static_cast<int>(bm.width);
        }
        const int cellH = static_cast<int>(bm.rows);
        // Start a new row below the tallest glyph of this one. The extra 1 keeps an empty pixel
        // between neighbours.
        if (penX + cellW + 1 > static_cast<int>(kWidth)) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        if (penY + cellH + 1 > static_cast<int>(kMaxHeight))
            fail("font: %s at %u pixels does not fit", style.ttfPath.c_str(), style.pixelSize);
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
                bitmap[size_t(penY + y) * kWidth + penX + inkX + x] = bm.buffer[y * bm.pitch + x];
        Glyph& gl = glyphs[code];
        gl.defined = true;
        gl.x0 = penX;
        gl.y0 = penY;
        gl.w = cellW;
        gl.h = cellH;
        gl.baseline = baseline;
        gl.advance = advance;
        maxAdvance = std::max(maxAdvance, advance);
        ++count;
        penX += cellW + 1;
        shelf = std::max(shelf, cellH);
        usedHeight = std::max(usedHeight, penY + cellH + 1);
    }
    const int space = advanceOf(f, ' ');
    maxAdvance = std::max(maxAdvance, space);
    // The smallest power of two that holds the used rows: 70 rows give 128. The fit check above
    // keeps it within the 512 allocated.
    unsigned height = 8;
    while (height < static_cast<unsigned>(usedHeight)) height *= 2;

    Writer w;
    for (const Glyph& g : glyphs) {
        w.u16(static_cast<uint16_t>(g.x0));
        w.u16(static_cast<uint16_t>(g.y0));
        // The right and bottom bounds are exclusive, one past the last pixel.
        w.u16(static_cast<uint16_t>(g.x0 + g.w));
        w.u16(static_cast<uint16_t>(g.y0 + g.h));
        w.u8(static_cast<uint8_t>(g.baseline));
        w.u8(0);
        w.u8(static_cast<uint8_t>(g.advance));
        w.u8(g.defined ? 1 : 0);
    }
    w.u32(0); // bitmapData
    w.u32(0); // texHandle
    w.u32(0); // systemFlags
    w.u16(0); // useCount
    w.u16(static_cast<uint16_t>(kWidth));
    w.u16(static_cast<uint16_t>(height));
    w.u8(0); // memStatus
    w.u8(static_cast<uint8_t>(maxAdvance));
    w.u8(1); // bitmapType: 8-bit palettized
    w.u8(static_cast<uint8_t>(count));
    // Line height uses the face's own ascent, so a style's override shifts the text without
    // changing it.
    w.u8(static_cast<uint8_t>(faceAscent + descent));
    w.u8(static_cast<uint8_t>(ascent));
    w.u8(static_cast<uint8_t>(descent));
    w.u8(static_cast<uint8_t>(style.spacing));
    w.u8(static_cast<uint8_t>(style.leading));
    w.u8(static_cast<uint8_t>(space));
    w.u32(0);    // colData
    w.u32(1024); // clutSize
    w.zeros(kHeaderBytes - w.size());
    w.raw(bitmap.data(), size_t(kWidth) * height);
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] =
            style.r | uint32_t(style.g) << 8 | uint32_t(style.b) << 16 | ((i * 128 + 127) / 255) << 24;
    // Every entry has the same ink colour and only alpha grows: grey 0 gives 0, 128 gives 64, 255
    // gives 128. Empty bitmap pixels are therefore transparent.
    for (uint32_t c : csm1Order(palette)) w.u32(c);
    return w.bytes;
}

} // namespace mkdisc
