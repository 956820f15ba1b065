// Writer for ".fnt" bitmap fonts, rasterised at build time with FreeType.
//
// Layout: 128 glyph records of 12 bytes (bounds topLeft x, y and botRight x, y as s16 in bitmap pixels;
// baseline s8 = rows from the glyph's top to the pen's baseline; leftAdjust s8; width s8 = advance;
// defined u8), then the header fields up to byte 1572, zeros to 0x680, the 8-bit bitmap (one grey level
// a pixel, used as the palette index), then the 1024-byte palette in the GS's CSM1 order: entry i is the
// ink colour with alpha i x 128 / 255 (0x80 opaque).
//
// Glyphs are 7-bit. Besides ASCII, some codes carry the system's own signs: '^' the registered sign,
// '$' the circled c, '@' an opening Spanish exclamation mark, '>' an opening Spanish question mark; and
// six codes are accent marks that the engine draws over the previous letter, so their glyphs hold only
// the mark, centred in a cell as wide as a letter and raised to the letter's height: '#' acute, '*'
// umlaut, '\' grave, '<' circumflex (over small letters, as wide as "e"), '_' umlaut and '~' acute (over
// capitals, as wide as "E"), with an advance of 0, so that a centred or right-aligned text is measured by
// its letters only.
#pragma once
#include "mkdisc.h"

#include <string>
#include <utility>
#include <vector>

namespace mkdisc {

struct FontStyle {
    std::string ttfPath;
    unsigned pixelSize = 18;           // FreeType pixel size (em height)
    uint8_t r = 255, g = 255, b = 255; // ink colour
    int spacing = 0;                   // extra advance after each glyph
    int leading = 0;
    // The header's ascent (rows from a pen on the top line down to the baseline) when not -1; -1 takes the
    // face's own. A smaller one draws the whole font higher at the same pen.
    int ascent = -1;
    // Codes drawn from another character of the face (the button font's "1" to "4" are the pad's shapes).
    std::vector<std::pair<char, char32_t>> replacements;
};

// The whole ".fnt" image. Stops the build (fail) when the face cannot be loaded or the glyphs do not fit a
// 256 x 512 bitmap.
Bytes writeFont(const FontStyle& style);

} // namespace mkdisc
