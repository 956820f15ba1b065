// The menu resource generator: a screen description (the text format documented at the top of
// data/menus.txt) becomes a menu resource image, byte for byte in the layout the menu library imports.
//
// Engine-font layout (version 0x20010312): fonts are ".fnt" images from the font writer. Bitmap-font layout
// (0x20001213, for tests): fonts are procedural glyph tables, bits and 16-bit palettes. Sprites come from
// the bitmap writer's pixel and palette packing (4, 8 and 32 bits, power-of-two sizes). Every screen from 0
// to the highest one described exists; a screen not described is an empty screen node.
//
// A description the import or the screens cannot take is refused with MenuError, whose text names the
// description and the line ("menus.txt:12: ...").
#pragma once
#include "mkdisc.h"

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace mkdisc {

struct MenuError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MenuResource {
    Bytes bytes;
    // File offset of every node that has an ID, by (screen, ID); screens by (screen, screen).
    std::map<std::pair<int, int>, uint32_t> nodeAt;
    int screens = 0;
    int sprites = 0;
    int fonts = 0;
    int languages = 0;
    int strings = 0;
};

// name is used in messages only; ttfPath is the face the engine fonts are rasterised from.
MenuResource buildMenuResource(const std::string& text, const std::string& name, const std::string& ttfPath);

} // namespace mkdisc
