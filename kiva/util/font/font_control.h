// The font's test control: every kvFontPrintfXY while a FontCapture lives, recorded with its font, pen,
// alignment, colour, text and the screen box its glyph quads cover. Tests only; the system never includes
// this header. Printing still draws as usual.
#pragma once
#include "util/font/font.h"

#include <string>
#include <vector>

// Screen box of the quads one print drew (x0, y0 inclusive, x1, y1 exclusive, in the font view's pixels);
// empty (x0 == x1) when nothing was drawn.
struct _font_print_box {
    f32 x0, y0, x1, y1;
};
// Called by kvFontPrintfXY after drawing, with the formatted text (null: no one listens).
using kvFontPrintHookFn = void (*)(_font* f, s32 x, s32 y, const char* text, const _font_print_box* box);
extern kvFontPrintHookFn kvFontPrintHook;

struct FontPrint {
    const _font* font;
    std::string fontName; // the font record's filename
    s32 x, y;             // the pen given to the print, before alignment
    u8 hAlign, vAlign;    // 0 left, 1 centre, 2 right; 0 top, 1 middle, 2 baseline, 3 bottom
    u32 rgba;
    std::string text;
    _font_print_box box;
};

// One capture at a time; nesting restores the previous hook on destruction.
struct FontCapture {
    static inline std::vector<FontPrint> prints;
    kvFontPrintHookFn saved;
    FontCapture() : saved(kvFontPrintHook) {
        prints.clear();
        kvFontPrintHook = [](_font* f, s32 x, s32 y, const char* text, const _font_print_box* box) {
            prints.push_back(FontPrint{f, f ? f->filename : "", x, y, f ? f->hAlign : u8(0),
                                       f ? f->vAlign : u8(0), f ? f->rgba : 0u, text, *box});
        };
    }
    ~FontCapture() { kvFontPrintHook = saved; }
    FontCapture(const FontCapture&) = delete;
    FontCapture& operator=(const FontCapture&) = delete;

    // The prints whose text is exactly t, in order.
    static std::vector<FontPrint> withText(const std::string& t) {
        std::vector<FontPrint> out;
        for (const FontPrint& p : prints)
            if (p.text == t) out.push_back(p);
        return out;
    }
    // The first print whose text is exactly t, or null.
    static const FontPrint* find(const std::string& t) {
        for (const FontPrint& p : prints)
            if (p.text == t) return &p;
        return nullptr;
    }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const FontPrint& p : prints) out.push_back(p.text);
        return out;
    }
};
