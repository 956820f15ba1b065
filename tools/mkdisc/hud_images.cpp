// The in-race display's images in the master pack: the speed meter face (196) with its preload lamps
// (190-192), stunt-bonus segments (228-235) and nitro lights (236-240), all drawn over the face's quad;
// the map bracket (193), the map arrow (201) and the checkpoint blip's twenty frames (202-221); the
// statistics boxes (197 one player, 194 split screen, 241 freestyle) with their row labels; the
// wrong-way and off-track signs (242, 243) under the countdown digits; and the 3D direction arrow (223),
// a flat arrow pointing along -y (the axis the display's orientation turns toward the target) with z up.
//
// Every image is 8-bit palettized with power-of-two sides; entry 0 is clear (alpha 0), 0x80 is opaque.
#include "geometry_writer.h"
#include "master_pack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace mkdisc {
namespace {

constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0x80) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Palette indices of every image.
enum Ink : uint8_t { CLEAR, PLATE, EDGE, WHITE, DARK, GREEN, RED, YELLOW, BLUE, GREY, kInks };
const uint32_t kPalette[kInks] = {
    rgba(0, 0, 0, 0),  rgba(16, 24, 48, 0x60), rgba(200, 200, 220), rgba(255, 255, 255), rgba(40, 40, 50),
    rgba(40, 230, 60), rgba(240, 40, 30),      rgba(255, 210, 0),   rgba(60, 140, 255),  rgba(110, 110, 120),
};

// 5 x 7 block letters for the labels and signs.
const std::map<char, std::array<const char*, 7>>& glyphs() {
    static const std::map<char, std::array<const char*, 7>> g = {
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
        {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
        {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    };
    return g;
}

struct Canvas {
    uint32_t w, h;
    std::vector<uint8_t> px;
    Canvas(uint32_t w_, uint32_t h_) : w(w_), h(h_), px(size_t(w_) * h_, CLEAR) {}

    void set(int x, int y, uint8_t ink) {
        if (x >= 0 && y >= 0 && uint32_t(x) < w && uint32_t(y) < h) px[size_t(y) * w + x] = ink;
    }
    void fill(int x0, int y0, int x1, int y1, uint8_t ink) { // x1, y1 exclusive
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, ink);
    }
    void frame(int x0, int y0, int x1, int y1, int t, uint8_t ink) {
        fill(x0, y0, x1, y0 + t, ink);
        fill(x0, y1 - t, x1, y1, ink);
        fill(x0, y0, x0 + t, y1, ink);
        fill(x1 - t, y0, x1, y1, ink);
    }
    // Pixels whose centre lies within [r0, r1] of (cx, cy) and, measured clockwise from straight up in
    // degrees, within [a0, a1].
    void ring(float cx, float cy, float r0, float r1, uint8_t ink, float a0 = 0, float a1 = 360) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float r = std::sqrt(dx * dx + dy * dy);
                float a = std::atan2(dx, -dy) * 180.0f / 3.14159265f;
                if (a < 0) a += 360;
                if (r >= r0 && r <= r1 && a >= a0 && a <= a1) set(int(x), int(y), ink);
            }
    }
    // Text in the block letters, `scale` pixels a dot, from (x, y) at its top-left corner.
    void text(int x, int y, const char* s, int scale, uint8_t ink) {
        for (; *s; ++s, x += 6 * scale) {
            const auto& g = glyphs().at(*s);
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (g[gy][gx] == '#')
                        fill(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, ink);
        }
    }
    static int textWidth(const char* s, int scale) { return (int(std::strlen(s)) * 6 - 1) * scale; }

    Bytes image(const char* name) const {
        BitmapImage bm;
        bm.id = bm.texName = name;
        bm.width = w;
        bm.height = h;
        bm.bitsPerPixel = 8;
        bm.palette.assign(256, 0); // the whole table: the GS's lookup moves entries 8-15
        std::copy(kPalette, kPalette + kInks, bm.palette.begin());
        bm.indices = px;
        return writeFsBitmap(bm);
    }
};

// The gauges share the speed meter's quad (138 x 150 units over 128 x 128 pixels): the dial, the
// stunt-bonus arc outside it, the preload lamp at the lower left and the nitro lights in a row along the
// bottom. The speed's digits, right-aligned at (245, 147) of the view, sit round the dial's centre.
constexpr float kDialX = 54, kDialY = 65, kDialR = 44;

Bytes speedMeterFace() {
    Canvas c(128, 128);
    c.ring(kDialX, kDialY, 0, kDialR, PLATE);
    c.ring(kDialX, kDialY, kDialR - 3, kDialR, EDGE);
    for (int t = 0; t <= 10; ++t) { // ticks every 27 degrees from the lower left round to the lower right
        const float a = 225 + 27.0f * float(t);
        c.ring(kDialX, kDialY, kDialR - 9, kDialR - 3, WHITE, std::fmod(a - 2, 360.0f),
               std::fmod(a - 2, 360.0f) + 4);
    }
    c.frame(0, 0, 128, 128, 3, GREY); // the quad's outline
    return c.image("speedmeter");
}

Bytes preloadLamp(uint8_t ink, const char* name) {
    Canvas c(128, 128);
    c.ring(12, 115, 0, 9, DARK);
    c.ring(12, 115, 0, 7, ink);
    return c.image(name);
}

Bytes stuntBonusSegment(int i) {
    Canvas c(128, 128);
    const float a0 = 240 + 30.0f * float(i);
    c.ring(kDialX, kDialY, kDialR + 3, kDialR + 10, i < 6 ? YELLOW : RED, std::fmod(a0 + 2, 360.0f),
           std::fmod(a0 + 2, 360.0f) + 26);
    return c.image("stuntbonus");
}

Bytes nitroLight(int i) {
    Canvas c(128, 128);
    const int x = 34 + 18 * i;
    c.fill(x, 110, x + 14, 122, DARK);
    c.fill(x + 2, 112, x + 12, 120, BLUE);
    return c.image("nitro");
}

// Around the map (150 x 146 units; the map itself is inset 11 units on the left, 9 on the top).
Bytes mapBracket() {
    Canvas c(128, 128);
    c.fill(0, 0, 128, 128, PLATE); // behind the map
    c.frame(0, 0, 128, 128, 9, DARK);
    c.frame(0, 0, 128, 128, 2, EDGE);
    c.frame(7, 7, 121, 121, 2, EDGE);
    return c.image("mapbracket");
}

// Points up (toward row 0): the map turns it by the rider's heading and the edge arrows outward.
Bytes mapArrow() {
    Canvas c(32, 32);
    for (int y = 2; y < 30; ++y) {
        const int half = (y - 2) / 2;
        c.fill(16 - half, y, 16 + half + 1, y + 1, y < 4 || y > 27 ? EDGE : WHITE);
    }
    return c.image("maparrow");
}

// Frame k of twenty: a ring growing from the centre and fading back.
Bytes blip(int k) {
    Canvas c(16, 16);
    const float r = 1.5f + 6.0f * float(k < 10 ? k : 20 - k) / 10.0f;
    c.ring(8, 8, 0, 2.5f, YELLOW);
    c.ring(8, 8, r - 1.2f, r, YELLOW);
    return c.image("blip");
}

// A translucent plate with an outline and the rows' labels at the left, at the rows' pixel heights.
Bytes statsBox(std::initializer_list<std::pair<int, const char*>> labels, const char* name) {
    Canvas c(128, 128);
    c.fill(0, 0, 128, 128, PLATE);
    c.frame(0, 0, 128, 128, 2, EDGE);
    for (const auto& [y, label] : labels) c.text(5, y, label, 1, YELLOW);
    return c.image(name);
}

// The word under the countdown digit: 128 x 32 units over 128 x 32 pixels.
Bytes sign(const char* word, uint8_t ink, const char* name) {
    Canvas c(128, 32);
    c.fill(0, 0, 128, 32, DARK);
    c.frame(0, 0, 128, 32, 2, ink);
    c.text((128 - Canvas::textWidth(word, 2)) / 2, 9, word, 2, ink);
    return c.image(name);
}

// The 3D arrow in model units: a flat arrow 6 thick (z), its shaft from y 16 to y -4 and its head from
// there to the tip at y -24, in one colour; its top and bottom faces and the walls round its outline each
// a strip of their own.
Bytes directionArrow() {
    const uint32_t colour = rgba(255, 200, 0), shade = rgba(190, 130, 0);
    GeoMaterial mat;
    mat.bitmap.width = mat.bitmap.height = 16;
    mat.bitmap.bitsPerPixel = 8;
    mat.bitmap.palette.assign(256, rgba(255, 255, 255));
    mat.bitmap.indices.assign(16 * 16, 0);
    mat.bitmap.id = mat.bitmap.texName = "arrow";
    auto v = [](float x, float y, float z, uint32_t c) {
        GeoVertex g{};
        g.x = x, g.y = y, g.z = z;
        g.weight = 1.0f;
        for (int k = 0; k < 4; ++k) g.c[k] = float((c >> (8 * k)) & 0xFF);
        return g;
    };
    // The outline, round the arrow: shaft corners, head corners, tip.
    const float outline[7][2] = {{-3, 16}, {3, 16}, {3, -4}, {9, -4}, {0, -24}, {-9, -4}, {-3, -4}};
    for (const float z : {3.0f, -3.0f}) {
        mat.strips.push_back(
            {v(-3, 16, z, colour), v(3, 16, z, colour), v(-3, -4, z, colour), v(3, -4, z, colour)});
        mat.strips.push_back({v(-9, -4, z, colour), v(9, -4, z, colour), v(0, -24, z, colour)});
    }
    for (int k = 0; k < 7; ++k) {
        const float* a = outline[k];
        const float* b = outline[(k + 1) % 7];
        mat.strips.push_back({v(a[0], a[1], 3, shade), v(b[0], b[1], 3, shade), v(a[0], a[1], -3, shade),
                              v(b[0], b[1], -3, shade)});
    }
    GeoModel m;
    m.materials.push_back(mat);
    return writeGeometryImage(m);
}

void hudImages(const Context&, PackEntries& e) {
    e[196] = speedMeterFace();
    e[190] = preloadLamp(GREY, "preload0");
    e[191] = preloadLamp(GREEN, "preload1");
    e[192] = preloadLamp(RED, "preload2");
    for (int i = 0; i < 8; ++i) e[228 + i] = stuntBonusSegment(i);
    for (int i = 0; i < 5; ++i) e[236 + i] = nitroLight(i);
    e[193] = mapBracket();
    e[201] = mapArrow();
    for (int k = 0; k < 20; ++k) e[202 + k] = blip(k);
    // One player: the rows of the statistics lie 19 units apart from the box's top edge (134 units over
    // 128 pixels): time, place, lap time, best lap, lap, points.
    e[197] =
        statsBox({{6, "TIME"}, {24, "POS"}, {42, "LAP"}, {60, "BEST"}, {78, "LAPS"}, {97, "PTS"}}, "stats1p");
    e[194] = statsBox({{2, "TIME"}, {20, "POS"}, {38, "LAPS"}}, "stats2p");
    e[241] = statsBox({{8, "TIME"}, {30, "SCORE"}}, "statsfree");
    e[242] = sign("WRONG WAY", RED, "wrongway");
    e[243] = sign("OFF TRACK", YELLOW, "offtrack");
    e[223] = directionArrow();
}

MKDISC_PACK_ENTRIES("hud_images", hudImages);

} // namespace
} // namespace mkdisc
