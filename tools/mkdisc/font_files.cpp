// The fonts the system loads, as loose files in FONTS/ (the master data pack step takes them from there), and
// the boot path's "frontend\uni18.fnt".
#include "font_writer.h"

#include <cstring>

namespace mkdisc {
namespace {

FontStyle style(const std::string& ttf, unsigned size, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255) {
    FontStyle s;
    s.ttfPath = ttf;
    s.pixelSize = size;
    s.r = r;
    s.g = g;
    s.b = b;
    return s;
}

std::string face(const Context& ctx, const char* file) {
    std::filesystem::path p = std::filesystem::path(ctx.fontPath).parent_path() / file;
    return std::filesystem::exists(p) ? p.string() : ctx.fontPath;
}

void writeFonts(Context& ctx) {
    const std::string sans = ctx.fontPath, bold = face(ctx, "DejaVuSans-Bold.ttf");
    const std::string mono = face(ctx, "DejaVuSansMono.ttf"), monoBold = face(ctx, "DejaVuSansMono-Bold.ttf");
    struct Named {
        const char* name;
        FontStyle style;
    };
    // The race-end column headings: printed at the same y as the first row, which the row font
    // (uni18.fnt, moved 10 rows down by the engine) draws 13 to 26 rows below it. With their baseline 11
    // rows below the pen, the headings' capitals (13 rows) fill rows -2 to 10, between the separator bar
    // that ends 3 rows above the pen and the first row.
    FontStyle heading = style(sans, 18, 255, 216, 0);
    heading.ascent = 11;
    FontStyle button = style(sans, 24);
    // The button font: each character below draws a pad button. "1" Circle, "2" Square, "3" Cross,
    // "4" Triangle; for the cheat codes the trophy case shows, "5" Up, "6" Down, "7" Left, "8" Right,
    // "9" L1, "0" L2, "+" R1 and "=" R2 (the trophy case's kCheatButtonGlyph gives the same table).
    button.replacements = {{'1', U'\u25CB'}, {'2', U'\u25A1'}, {'3', U'\u00D7'}, {'4', U'\u25B3'},
                           {'5', U'\u2191'}, {'6', U'\u2193'}, {'7', U'\u2190'}, {'8', U'\u2192'},
                           {'9', U'\u25C0'}, {'0', U'\u25C1'}, {'+', U'\u25B6'}, {'=', U'\u25B7'}};
    const Named fonts[] = {
        {"uni18.fnt", style(sans, 18)},
        {"uni25.fnt", style(sans, 25)},
        {"unism.fnt", style(sans, 13)},
        {"uni18yel.fnt", heading},
        {"uni25yel.fnt", style(sans, 25, 255, 216, 0)},
        {"smblue.fnt", style(sans, 13, 96, 160, 255)},
        {"digsm.fnt", style(monoBold, 16)},
        {"digital.fnt", style(monoBold, 32)},
        {"highligh.fnt", style(bold, 18, 255, 168, 0)},
        {"button.fnt", button},
        {"debug.fnt", style(mono, 12)},
    };
    for (const Named& n : fonts) {
        const Bytes image = writeFont(n.style);
        ctx.write(std::string("FONTS/") + n.name, image);
        if (!std::strcmp(n.name, "uni18.fnt")) ctx.write("frontend/uni18.fnt", image);
    }
}

} // namespace
} // namespace mkdisc

MKDISC_STEP("fonts", 20, mkdisc::writeFonts);
