// The texts of a memory-card popup state in one language: lines in f_fe centred at x 320, and button
// glyphs in b_fe ('1' Circle, '2' Square, '3' Cross, '4' Triangle).
#pragma once
#include "base/x_types.h"

struct FEPopupLine {
    s16 y;
    const char* text; // null ends the lines
};

struct FEPopupGlyph {
    char button; // 0 ends the glyphs
    s16 x, y;
};

struct FEPopupText {
    FEPopupLine lines[9] = {};
    FEPopupGlyph glyphs[3] = {};
};

// Draws t's lines (f_fe, whose alignment the caller has set) and glyphs (b_fe).
void FE_DrawPopupText(const FEPopupText& t);
