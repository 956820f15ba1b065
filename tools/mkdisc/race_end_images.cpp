// Master-pack images of the pause menu and the race end: the pause plates (198 the menu's, 199 the
// controller-removed one), the highlight bar (200), the result screen's separator bar (224) and frame
// (225), the two place icons (181, 182), a trophy turning in six frames (183-188) and the "perfect"
// picture (189). All 8-bit images of power-of-two sides, drawn stretched over their quads.
#include "bitmap_writer.h"
#include "master_pack.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace mkdisc {
namespace {

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0x80) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

BitmapImage blank(const char* name, uint32_t w, uint32_t h) {
    BitmapImage bm;
    bm.id = bm.texName = name;
    bm.width = w;
    bm.height = h;
    bm.bitsPerPixel = 8;
    bm.indices.assign(w * h, 0);
    return bm;
}

// A plate: a dark translucent body (entry 0) inside a two-pixel light border (entry 1), the
// controller-removed plate with a red border.
Bytes plate(const char* name, uint32_t border) {
    BitmapImage bm = blank(name, 128, 128);
    bm.palette = {rgba(10, 16, 40, 0x60), border};
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            if (x < 2 || y < 2 || x > 125 || y > 125) bm.indices[y * 128 + x] = 1;
    return writeFsBitmap(bm);
}

// A bar brightest along its middle row, fading to transparent at the ends.
Bytes bar(const char* name, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    BitmapImage bm = blank(name, w, h);
    for (uint32_t i = 0; i < 64; ++i) {
        const float t = float(i) / 63.0f;
        bm.palette.push_back(rgba(uint8_t(r * t), uint8_t(g * t), uint8_t(b * t), uint8_t(0x80 * t)));
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float across = 1.0f - std::fabs(2.0f * (float(y) + 0.5f) / float(h) - 1.0f);
            const float along =
                std::fmin(1.0f, 8.0f * std::fmin(float(x) + 0.5f, float(w) - x - 0.5f) / float(w));
            bm.indices[y * w + x] = uint8_t(63.0f * std::sqrt(across) * along);
        }
    return writeFsBitmap(bm);
}

// The result screen's frame: a dark, nearly opaque screen with a light border and a faint grid.
Bytes frame() {
    BitmapImage bm = blank("resframe", 256, 256);
    bm.palette = {rgba(8, 12, 28, 0x70), rgba(20, 28, 60, 0x70), rgba(200, 200, 220)};
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            uint8_t c = (x % 32 == 0 || y % 32 == 0) ? 1 : 0;
            if (x < 3 || y < 3 || x > 252 || y > 252) c = 2;
            bm.indices[y * 256 + x] = c;
        }
    return writeFsBitmap(bm);
}

// 5 x 7 block glyphs for the icons' and picture's words.
const std::map<char, std::array<const char*, 7>>& glyphs() {
    static const std::map<char, std::array<const char*, 7>> g = {
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    };
    return g;
}

void stamp(BitmapImage& bm, const char* text, uint32_t scale, uint8_t ink) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    const uint32_t textW = (n * 6 - 1) * scale, x0 = (bm.width - textW) / 2, y0 = (bm.height - 7 * scale) / 2;
    for (uint32_t c = 0; c < n; ++c) {
        const auto& g = glyphs().at(text[c]);
        for (uint32_t gy = 0; gy < 7; ++gy)
            for (uint32_t gx = 0; gx < 5; ++gx) {
                if (g[gy][gx] != '#') continue;
                for (uint32_t y = 0; y < scale; ++y)
                    for (uint32_t x = 0; x < scale; ++x)
                        bm.indices[(y0 + gy * scale + y) * bm.width + x0 + (c * 6 + gx) * scale + x] = ink;
            }
    }
}

// A player's place icon: a round badge in the player's colour with the player's number.
Bytes placeIcon(const char* name, const char* number, uint32_t colour) {
    BitmapImage bm = blank(name, 32, 32);
    bm.palette = {rgba(0, 0, 0, 0), colour, rgba(255, 255, 255)};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            if (dx * dx + dy * dy < 15.0f * 15.0f) bm.indices[y * 32 + x] = 1;
        }
    stamp(bm, number, 3, 2);
    return writeFsBitmap(bm);
}

// Frame f of six of the trophy turning about its upright axis: the cup's width follows the cosine of
// the turn, the handles show on the side facing away.
Bytes trophy(unsigned f) {
    char name[16];
    std::snprintf(name, sizeof name, "trophy%u", f);
    BitmapImage bm = blank(name, 32, 32);
    bm.palette = {rgba(0, 0, 0, 0), rgba(255, 200, 40), rgba(150, 100, 20), rgba(120, 80, 40)};
    const float c = std::fabs(std::cos(float(f) * 3.14159265f / 6.0f));
    const float half = 3.0f + 8.0f * c;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const float dx = std::fabs(float(x) - 15.5f);
            uint8_t i = 0;
            if (y >= 4 && y < 18 && dx < half * (1.0f - float(y - 4) / 40.0f)) i = dx > half * 0.6f ? 2 : 1;
            if (y >= 18 && y < 24 && dx < 2.0f) i = 1;                                       // stem
            if (y >= 24 && y < 29 && dx < 8.0f) i = 3;                                       // base
            if (y >= 6 && y < 12 && std::fabs(dx - half - 2.0f) < 1.0f && f % 3 != 0) i = 2; // handles
            bm.indices[y * 32 + x] = i;
        }
    return writeFsBitmap(bm);
}

Bytes perfect() {
    BitmapImage bm = blank("perfect", 128, 64);
    bm.palette = {rgba(0, 0, 0, 0), rgba(255, 220, 0), rgba(200, 40, 20, 0x70)};
    for (uint32_t y = 8; y < 56; ++y)
        for (uint32_t x = 0; x < 128; ++x) bm.indices[y * 128 + x] = 2;
    stamp(bm, "PERFECT", 3, 1);
    return writeFsBitmap(bm);
}

void raceEndImages(const Context&, PackEntries& e) {
    e[198] = plate("pauseplt", rgba(220, 220, 240));
    e[199] = plate("unplugpl", rgba(230, 40, 30));
    e[200] = bar("hilite", 256, 32, 255, 230, 120);
    e[224] = bar("resbar", 256, 16, 180, 200, 255);
    e[225] = frame();
    e[181] = placeIcon("place1", "1", rgba(30, 90, 230));
    e[182] = placeIcon("place2", "2", rgba(220, 40, 40));
    for (unsigned f = 0; f < 6; ++f) e[183 + f] = trophy(f);
    e[189] = perfect();
}

} // namespace

MKDISC_PACK_ENTRIES("race_end_images", raceEndImages);

} // namespace mkdisc
