// The boot screens' data: the credits list (master-pack sub-file 246) and the legal image
// "COMMON/Legal02.ps2".
//
// Credits: a count, 12 unused bytes, then one 80-byte record a line: 8 unused bytes, the text (50 bytes,
// at most 49 characters and a terminator), 2 unused bytes, the font type (0 header, 1 title, 2 name), x
// and y (set by the roll), the next record's index (-1 after the last) and the record's own index.
#include "bitmap_writer.h"
#include "master_pack.h"
#include "mkdisc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace mkdisc {
namespace {

struct CreditLine {
    const char* text;
    int32_t font;
};

// The roll puts lines 30 pixels apart and draws a header 10 pixels higher than the other lines: a header
// follows only another header, or it runs into the line above it.
const CreditLine kCredits[] = {
    {"QUORVANE INTERACTIVE", 0}, // the publisher, then the game
    {"DUNECREST MOTOCROSS", 0},
    {"Game Design", 1},
    {"The Sample Disc Team", 2},
    {"Programming", 1},
    {"Engine and Tools", 2},
    {"Physics and Riders", 2},
    {"Front End and Menus", 2},
    {"Art and Tracks", 1},
    {"Generated at Build Time", 2},
    {"Sound and Music", 1},
    {"Sine Tones and Noise", 2},
    {"Quality Assurance", 1},
    {"Every Test on the Virtual Clock", 2},
    {"Thanks for Playing", 1},
};

Bytes credits() {
    Writer w;
    w.u32(static_cast<uint32_t>(std::size(kCredits)));
    w.zeros(12);
    for (size_t i = 0; i < std::size(kCredits); ++i) {
        if (std::strlen(kCredits[i].text) > 49) fail("credits: line %zu is longer than 49 characters", i);
        w.zeros(8);
        char text[50] = {};
        std::strncpy(text, kCredits[i].text, sizeof text - 1);
        w.raw(text, sizeof text);
        w.zeros(2);
        w.s32(kCredits[i].font);
        w.s32(320);
        w.s32(0);
        w.s32(i + 1 < std::size(kCredits) ? static_cast<int32_t>(i + 1) : -1);
        w.s32(static_cast<int32_t>(i));
    }
    return w.bytes;
}

void bootPackEntries(const Context&, PackEntries& entries) { entries[246] = credits(); }

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0x80u << 24;
}

// The legal image, 512 x 512 in 8 bits, shown stretched over 400 x 448 (the texture's sides must be
// powers of two): a night sky darkening toward the top behind the text, a thin gold frame, and two rows
// of dunes along the bottom, lit from the left.
BitmapImage legalImage() {
    constexpr uint32_t W = 512, H = 512;
    BitmapImage bm;
    bm.id = bm.texName = "legal02";
    bm.width = W;
    bm.height = H;
    bm.bitsPerPixel = 8;
    // 0-31 sky (top to bottom), 32-47 far dunes, 48-63 near dunes, 64 the frame.
    for (int i = 0; i < 32; ++i)
        bm.palette.push_back(rgba(uint8_t(4 + i), uint8_t(6 + i), uint8_t(24 + 2 * i)));
    for (int i = 0; i < 16; ++i)
        bm.palette.push_back(rgba(uint8_t(70 + 6 * i), uint8_t(44 + 4 * i), uint8_t(20 + i)));
    for (int i = 0; i < 16; ++i)
        bm.palette.push_back(rgba(uint8_t(120 + 8 * i), uint8_t(80 + 6 * i), uint8_t(34 + 2 * i)));
    bm.palette.push_back(rgba(200, 160, 60));
    bm.indices.resize(W * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const double fx = x;
            const double far = 410 + 14 * std::sin(fx / 37.0) + 6 * std::sin(fx / 11.0 + 1.0);
            const double near = 450 + 18 * std::sin(fx / 53.0 + 2.0) + 5 * std::sin(fx / 17.0);
            uint8_t c = static_cast<uint8_t>(y * 32 / H);
            if (y >= near) {
                const double slope = 18 / 53.0 * std::cos(fx / 53.0 + 2.0);
                c = static_cast<uint8_t>(48 + std::clamp(8.0 - 60 * slope + (y - near) / 8, 0.0, 15.0));
            } else if (y >= far) {
                const double slope = 14 / 37.0 * std::cos(fx / 37.0);
                c = static_cast<uint8_t>(32 + std::clamp(6.0 - 40 * slope, 0.0, 15.0));
            }
            const bool frame = (x >= 10 && x < 14) || (x >= W - 14 && x < W - 10) || (y >= 10 && y < 14) ||
                               (y >= H - 14 && y < H - 10);
            const bool inside = x >= 10 && x < W - 10 && y >= 10 && y < H - 10;
            if (frame && inside) c = 64;
            bm.indices[y * W + x] = c;
        }
    return bm;
}

void writeLegal(Context& ctx) { ctx.write("COMMON/Legal02.ps2", writeFsBitmap(legalImage())); }

// The nodes the boot screens' code looks up: the start screen's loading box and the credits' back hint.
struct NeededNode {
    int screen, id;
    const char* what;
};
const NeededNode kNeeded[] = {
    {30, 2107, "the start screen's loading box"},
    {1, 42, "the credits' back hint"},
};

// The (screen, id) pairs of the menu description: "id=" words of the lines indented below a screen line.
std::set<std::pair<int, int>> describedNodes(const std::string& text) {
    std::set<std::pair<int, int>> nodes;
    std::istringstream in(text);
    std::string line;
    int screen = -1;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::string w;
        words >> w;
        if (first == 0) {
            screen = -1;
            if (w == "screen" && (words >> w)) screen = std::atoi(w.c_str());
            continue;
        }
        for (; words; words >> w)
            if (screen >= 0 && w.rfind("id=", 0) == 0) nodes.insert({screen, std::atoi(w.c_str() + 3)});
    }
    return nodes;
}

void checkBootNodes(Context& ctx) {
    const std::filesystem::path src = ctx.source / "data" / "menus.txt";
    std::ifstream in(src);
    if (!in) fail("cannot read %s", src.c_str());
    std::stringstream text;
    text << in.rdbuf();
    const auto nodes = describedNodes(text.str());
    for (const NeededNode& n : kNeeded)
        if (!nodes.count({n.screen, n.id}))
            fail("menus.txt: screen %d has no node %d (%s)", n.screen, n.id, n.what);
}

} // namespace
} // namespace mkdisc

MKDISC_PACK_ENTRIES("frontend boot", mkdisc::bootPackEntries);
MKDISC_STEP("legal image", 40, mkdisc::writeLegal);
MKDISC_STEP("boot screen nodes", 31, mkdisc::checkBootNodes);
