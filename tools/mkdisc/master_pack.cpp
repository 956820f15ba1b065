// The master data pack "COMMON\rq02dat.bin" and the high-detail bike and rider files.
//
// Sub-files 0-391 by number, then the labels: 3 (18 rider textures), 4 (9), 5 (13 bike textures), 6 (13)
// and 9-18 (one font each); labels 0-2, 7 and 8 are empty. The bike's geometries are 85-88 (levels 2, 1, 0,
// shadow), the rider's 89-92, their motions 0-76 (rider_bike.h); hulls are boxes, the wheel a prism.
//
// The stunt-input tree (244) and the cheat tree (245) come from data/stunts.txt and data/cheats.txt.
#include "anim_writer.h"
#include "geometry_writer.h"
#include "hull_writer.h"
#include "master_pack.h"
#include "mkdisc.h"
#include "packed_writer.h"
#include "rider_bike.h"
#include "tree_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>

namespace mkdisc {
namespace {

struct NamedWriter {
    const char* name;
    PackEntriesFn fn;
};
std::vector<NamedWriter>& packWriters() {
    static std::vector<NamedWriter> v;
    return v;
}

} // namespace

PackEntriesWriter::PackEntriesWriter(const char* name, PackEntriesFn fn) {
    packWriters().push_back({name, fn});
}

void addRegisteredPackEntries(const Context& ctx, PackEntries& entries) {
    auto writers = packWriters();
    std::sort(writers.begin(), writers.end(),
              [](const NamedWriter& a, const NamedWriter& b) { return std::strcmp(a.name, b.name) < 0; });
    std::map<unsigned, const char*> owner;
    for (const NamedWriter& w : writers) {
        PackEntries mine;
        w.fn(ctx, mine);
        for (auto& [number, bytes] : mine) {
            if (number >= 392) fail("master pack: %s writes sub-file %u (0-391)", w.name, number);
            auto [it, fresh] = owner.emplace(number, w.name);
            if (!fresh)
                fail("master pack: sub-file %u written by both %s and %s", number, it->second, w.name);
            entries[number] = std::move(bytes);
        }
    }
}

namespace {

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0x80) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// A w x h image of a diagonal two-colour ramp with a checker over it, colours from the seed.
BitmapImage texture(uint32_t seed, uint32_t w, uint32_t h, uint16_t bpp, uint8_t alpha = 0x80) {
    BitmapImage bm;
    char name[16];
    std::snprintf(name, sizeof name, "tex%03u", seed);
    bm.id = bm.texName = name;
    bm.width = w;
    bm.height = h;
    bm.bitsPerPixel = bpp;
    const uint32_t colours = bpp == 4 ? 16 : 64;
    const uint32_t k = seed * 2654435761u;
    const uint8_t r0 = k >> 24, g0 = k >> 16, b0 = k >> 8;
    for (uint32_t i = 0; i < colours; ++i) {
        const float t = float(i) / float(colours - 1);
        bm.palette.push_back(rgba(uint8_t(r0 * (1 - t) + 255 * t), uint8_t(g0 * (1 - t) + 64 * t),
                                  uint8_t(b0 * (1 - t) + 32 * t), alpha));
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = (x + y) * (colours - 1) / (w + h - 2 > 0 ? w + h - 2 : 1);
            if (((x / 8) ^ (y / 8)) & 1) c = colours - 1 - c;
            bm.indices.push_back(static_cast<uint8_t>(c));
        }
    return bm;
}

Bytes image(uint32_t seed, uint32_t w = 32, uint32_t h = 32, uint16_t bpp = 8, uint8_t alpha = 0x80) {
    return writeFsBitmap(texture(seed, w, h, bpp, alpha));
}

// 5 x 7 block glyphs for the cards and logos; a space is blank.
const std::array<const char*, 7>* blockGlyph(char ch) {
    static const std::map<char, std::array<const char*, 7>> glyphs = {
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    };
    const auto g = glyphs.find(ch);
    if (g != glyphs.end()) return &g->second;
    if (ch != ' ') fail("no block glyph for '%c'", ch);
    return nullptr;
}

// Writes text in block glyphs scaled by `scale` (6 x scale pixels a character), centred across the
// image with its top at row y0, as palette entry `ink`.
void blockText(BitmapImage& bm, const char* text, uint32_t scale, uint32_t y0, uint8_t ink) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    const uint32_t textW = (n * 6 - 1) * scale;
    if (textW > bm.width || y0 + 7 * scale > bm.height) fail("\"%s\" does not fit its image", text);
    const uint32_t x0 = (bm.width - textW) / 2;
    for (uint32_t c = 0; c < n; ++c) {
        const std::array<const char*, 7>* g = blockGlyph(text[c]);
        if (!g) continue;
        for (uint32_t gy = 0; gy < 7; ++gy)
            for (uint32_t gx = 0; gx < 5; ++gx) {
                if ((*g)[gy][gx] != '#') continue;
                for (uint32_t y = 0; y < scale; ++y)
                    for (uint32_t x = 0; x < scale; ++x)
                        bm.indices[(y0 + gy * scale + y) * bm.width + x0 + (c * 6 + gx) * scale + x] = ink;
            }
    }
}

// A 128 x 64 countdown card: the text in 5 x 7 block glyphs scaled by 7, centred, in one colour over
// a faint dark plate (8-bit; entry 0 the plate at a quarter opacity).
Bytes countdownCard(const char* text, uint32_t ink) {
    constexpr uint32_t W = 128, H = 64, scale = 7;
    BitmapImage bm;
    bm.id = bm.texName = std::string("card") + text;
    bm.width = W;
    bm.height = H;
    bm.bitsPerPixel = 8;
    bm.palette.assign(16, rgba(0, 0, 0, 0x20));
    bm.palette[1] = ink;
    bm.indices.assign(W * H, 0);
    blockText(bm, text, scale, (H - 7 * scale) / 2, 1);
    return writeFsBitmap(bm);
}

// A 256 x 128 logo: two lines of block text on an opaque plate with a lighter 4-pixel frame (8-bit;
// entry 0 the plate, 1 the frame, 2 the first line's ink, 3 the second's).
struct LogoLine {
    const char* text;
    uint32_t scale;
    uint32_t ink;
};
Bytes logoImage(const char* name, uint32_t plate, uint32_t frame, LogoLine top, LogoLine bottom) {
    constexpr uint32_t W = 256, H = 128, border = 4, gap = 10;
    BitmapImage bm;
    bm.id = bm.texName = name;
    bm.width = W;
    bm.height = H;
    bm.bitsPerPixel = 8;
    bm.palette.assign(16, plate);
    bm.palette[1] = frame;
    bm.palette[2] = top.ink;
    bm.palette[3] = bottom.ink;
    bm.indices.assign(W * H, 0);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            if (x < border || y < border || x >= W - border || y >= H - border) bm.indices[y * W + x] = 1;
    const uint32_t textH = 7 * (top.scale + bottom.scale) + gap, y0 = (H - textH) / 2;
    blockText(bm, top.text, top.scale, y0, 2);
    blockText(bm, bottom.text, bottom.scale, y0 + 7 * top.scale + gap, 3);
    return writeFsBitmap(bm);
}

Bytes readDiscFile(const Context& ctx, const std::string& discPath) {
    std::ifstream in(ctx.out / discPath, std::ios::binary);
    if (!in) fail("master pack: %s is not on the disc yet", discPath.c_str());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A tree from its source in data/ (tree_writer.h).
Bytes treeFrom(const Context& ctx, const char* name, Bytes (*build)(const std::string&, const std::string&)) {
    const std::filesystem::path src = ctx.source / "data" / name;
    std::ifstream in(src);
    if (!in) fail("cannot read %s", src.c_str());
    std::stringstream text;
    text << in.rdbuf();
    try {
        return build(text.str(), name);
    } catch (const TreeError& e) { fail("%s", e.what()); }
}

// A racer texture: a checker in the racer's own colours, varied a little by the seed.
Bytes racerImage(uint32_t seed, uint32_t size, uint32_t a, uint32_t b) {
    BitmapImage bm = makeCheckerBitmap(size, a, b ^ (seed % 8) << 3, 8);
    char name[16];
    std::snprintf(name, sizeof name, "tex%03u", seed);
    bm.id = bm.texName = name;
    return writeFsBitmap(bm);
}

Bytes cube(float edge, uint32_t colour) {
    const uint32_t faces[6] = {colour, colour, colour, colour, colour, colour};
    return writeGeometryImage(makeCube(edge, faces));
}

Bytes motion(unsigned n) {
    const std::vector<AnimFrame> frames = makeRacerMotion(n);
    return n % 2 ? writeFixedQtnAnimation(frames) : writeQtnAnimation(frames);
}

void writeMasterPack(Context& ctx) {
    std::map<unsigned, Bytes> special;
    for (unsigned i = 0; i <= 76; ++i) special[i] = motion(i);
    // The bike's hulls in its body frame (kit units, x right, y forward, z up). The chassis body's origin
    // lies 0.7 ahead of and 0.6 above the model position, its centre of mass at (0, 0.05, -0.5); the
    // suspension hard points sit 0.84 ahead of and behind that centre, 0.14 above it, so at full
    // compression the wheels' tops reach z 0: the chassis spans the wheel base above them. The crash
    // body's origin is the model position; its hull is the crash box the ground sensing samples.
    special[77] = writeHull({boxHull(0.2f, 0.84f, 0.15f, 0, 0.05f, 0.2f)}, HullFrame::Body);
    special[78] = writeHull({cylinderHull(0.36f, 0.2f, 16)}, HullFrame::Body);
    special[79] = writeHull({boxHull(0.29f, 1.1f, 0.6f, 0, 0.74f, 0.3f)}, HullFrame::Body);
    // The rider's body in its own axes (kit units, x right, y chest, z head), the box its ground test
    // samples: 0.35 across and along, 0.7 up and down about the waist 1.05 above and 0.12 behind the
    // model position; the tiny rider a quarter of it.
    special[80] = writeHull({boxHull(0.35f, 0.35f, 0.7f, 0, -0.12f, 1.05f)}, HullFrame::Body);
    special[84] = writeHull({boxHull(0.0875f, 0.0875f, 0.175f, 0, -0.03f, 0.2625f)}, HullFrame::Body);
    // Tag icon (model units, y down).
    special[389] = writeHull({boxHull(50, 50, 50)});
    for (unsigned level = 0; level < 3; ++level)
        special[87 - level] = writeGeometryImage(makeBikeModel(level, false));
    special[88] = writeGeometryImage(makeBikeModel(2, true));
    special[89] = writeGeometryImage(makeRiderModel(1, false));
    special[90] = writeGeometryImage(makeRiderModel(2, false));
    special[91] = writeGeometryImage(makeRiderModel(2, false));
    special[92] = writeGeometryImage(makeRiderModel(1, true));
    special[388] = cube(100, rgba(255, 40, 40));
    special[158] = readDiscFile(ctx, "FONTS/debug.fnt");
    special[244] = treeFrom(ctx, "stunts.txt", buildStuntTree);
    special[245] = treeFrom(ctx, "cheats.txt", buildCheatTree);
    // Images with a size of their own; every other number is a small texture.
    special[200] = image(200, 256, 32);
    // The maker's logo, stretched over the whole screen, and the demo race's logo with the game's name.
    special[247] = logoImage("logo247", rgba(12, 16, 40), rgba(90, 110, 170),
                             {"QUORVANE", 5, rgba(235, 235, 245)}, {"INTERACTIVE", 3, rgba(120, 170, 255)});
    special[248] = logoImage("logo248", rgba(60, 30, 10), rgba(200, 120, 40),
                             {"DUNECREST", 4, rgba(255, 200, 60)}, {"MOTOCROSS", 4, rgba(255, 240, 220)});
    special[262] = image(262, 256, 32); // the loading bar
    // The countdown cards in the order the race start indexes them: "1", "2", "3", "GO" and the good
    // launch's brighter "GO".
    special[153] = countdownCard("1", rgba(255, 200, 0));
    special[154] = countdownCard("2", rgba(255, 200, 0));
    special[155] = countdownCard("3", rgba(255, 200, 0));
    special[156] = countdownCard("GO", rgba(0, 190, 60));
    special[157] = countdownCard("GO", rgba(150, 255, 170));
    addRegisteredPackEntries(ctx, special);

    PackedFile pack;
    for (unsigned i = 0; i < 392; ++i) {
        auto it = special.find(i);
        pack.add(it != special.end() ? it->second : image(i));
    }
    // Labels 3 and 4 rider textures, 5 and 6 bike textures.
    const unsigned labelTextures[4] = {18, 9, 13, 13};
    for (unsigned l = 0; l < 4; ++l) {
        pack.beginLabel(3 + l);
        for (unsigned k = 0; k < labelTextures[l]; ++k)
            pack.add(l < 2 ? racerImage(1000 + 100 * l + k, 64, kRiderColourA, kRiderColourB)
                           : racerImage(1000 + 100 * l + k, 64, kBikeColourA, kBikeColourB));
    }
    const char* const fonts[] = {"highligh.fnt", "digital.fnt",  "uni18.fnt",  "uni25.fnt", "unism.fnt",
                                 "uni18yel.fnt", "uni25yel.fnt", "smblue.fnt", "digsm.fnt", "button.fnt"};
    for (unsigned l = 0; l < std::size(fonts); ++l) {
        pack.beginLabel(9 + l);
        pack.add(readDiscFile(ctx, std::string("FONTS/") + fonts[l]));
    }
    pack.beginLabel(19); // closes label 18
    ctx.write("COMMON/rq02dat.bin", pack.bytes());

    // High-detail files: label 0 holds the textures (one a bike, two a rider).
    for (unsigned b = 1; b <= 13; ++b) {
        PackedFile hi;
        hi.beginLabel(0);
        hi.add(racerImage(2000 + b, 128, kBikeColourA, kBikeColourB));
        char name[32];
        std::snprintf(name, sizeof name, "COMMON/hiBike%02u.bin", b);
        ctx.write(name, hi.bytes());
    }
    for (unsigned r = 1; r <= 9; ++r) {
        PackedFile hi;
        hi.beginLabel(0);
        hi.add(racerImage(3000 + 2 * r, 128, kRiderColourA, kRiderColourB));
        hi.add(racerImage(3001 + 2 * r, 128, kHelmetColourA, kHelmetColourB));
        char name[32];
        std::snprintf(name, sizeof name, "COMMON/hiRidr%02u.bin", r);
        ctx.write(name, hi.bytes());
    }
}

} // namespace
} // namespace mkdisc

MKDISC_STEP("master pack", 40, mkdisc::writeMasterPack);
