// Bitmap fonts: one 8-bit palettized bitmap of up to 128 glyphs with per-glyph rectangles and metrics
// (the ".fnt" image), shared by every font record of the same name and drawn as one textured 2D quad per
// glyph through the immediate primitives.
//
// Text is 7-bit; codes 128 and above are skipped. Six codes are accent marks drawn over the previous
// letter: '#' acute, '*' umlaut, '\' grave, '<' circumflex, '_' umlaut on a capital, '~' acute on a
// capital. The pen position is shared by all fonts; there is no line breaking.
//
// ".fnt" image (little-endian): the 1572-byte _font_data record (bitmapData, texHandle, useCount,
// memStatus and colData are set at creation), padding to 0x680, the bitmap (bitmapType x bitmapWidth x
// bitmapHeight bytes, row by row), then for bitmapType 1 the palette of clutSize bytes (32-bit colours,
// uploaded as stored).
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"
#include "hal/display.h"

struct _kv_quad;

struct _point2d_s16 {
    s16 x, y;
};
struct _rect {
    _point2d_s16 topLeft, botRight; // bitmap pixels; the glyph is botRight - topLeft wide and high
};

struct _char_data {
    _rect bounds;
    s8 baseline;   // subtracted from the pen's y
    s8 leftAdjust; // not used
    s8 width;      // advance
    u8 defined;
};
static_assert(sizeof(_char_data) == 12);

struct _font_data {
    _char_data charData[128];
    u32 bitmapData; // address of the bitmap
    u32 texHandle;  // address of the texture handle of the last draw
    u32 systemFlags;
    u16 useCount;
    u16 bitmapWidth, bitmapHeight;
    u8 memStatus;  // bit 0: free this block with the last user; bit 1: free the bitmap block
    u8 maxWidth;   // widest advance (mono spacing)
    u8 bitmapType; // bytes per pixel; 1 = 8-bit palettized
    u8 numChars;
    u8 height, ascent, descent;
    u8 spacing; // extra advance after each glyph (signed in the font record)
    u8 leading;
    u8 wordSpacing; // advance of a space
    u32 colData;    // address of the palette
    u32 clutSize;   // bytes
};
static_assert(sizeof(_font_data) == 1572);

constexpr u32 KV_FONT_HEADER_BYTES = 0x680;
constexpr u32 KV_FONT_MAX_BITMAP_SIDE = 1024; // the GS's largest texture
constexpr u32 KV_FONT_MAX_CLUT_BYTES = 1024;  // 256 colours

struct _font {
    _kv_view viewPort; // the font's own full-screen 2D view, used when bSetViewport is set
    _font_data* data;
    _font* next;
    _font* prev;
    u32 rgba; // byte 0 red, 1 green, 2 blue, 3 alpha; 128 = full
    s32 vAlignAdjust;
    char filename[256];
    u8 vAlign, hAlign; // hAlign 0 left, 1 centre, 2 right
    s8 spacing, leading;
    u8 monoSpacing; // advance of every character; 0 = proportional
    _FS_BITMAP fsBitmap;
    s32 bSetViewport;
};

constexpr u32 numFonts = 50;
extern _font* freefonts;
extern _font* usedfonts;
extern s32 cursorX, cursorY;
extern s32 lastCharacterWidth;
extern char printfBuffer[256];

// Null when the pool is empty, the file cannot be read, or its header or sizes are not those of a font
// (with a console message).
_font* kvFontCreateFromFile(const char* filename, s32 bCreateViewport);
// buffer holds a whole ".fnt" image and belongs to the font system from then on. Null when the pool is
// empty or the image's header does not describe a font.
_font* kvFontCreateFromPointer(const char* filename, void* buffer, u32 unloadable, s32 bCreateViewport);
void kvFontDestroy(_font* f);
// Text longer than 255 characters is cut.
void kvFontPrintfXY(_font* f, s32 x, s32 y, const char* format, ...) __attribute__((format(printf, 4, 5)));
s32 kvFontGetStrWidth(_font* f, const char* s);
void kvFontSetSpacing(_font* f, s32 spacing);
s32 kvFontGetSpacing(_font* f);
void kvFontSetVerticalAlignment(_font* f, s32 vAlign); // 0 top, 1 middle, 2 baseline, 3 bottom
void kvFontSetHorizontalAlignment(_font* f, s32 hAlign);
void kvFontSetColor(_font* f, u32 rgba);
u32 kvFontGetColor(_font* f);
void kvFontSetMonoSpacing(_font* f);

// Internal.
_font* kvFontAlloc(const char* filename);
void kvFontFree(_font* f);
void kvFontSetVerticalAlignmentValue(_font* f);
void kvFontDrawStr(_font* f, const char* s);
void kvFontSetupQuad(_font* f, _kv_quad* quad);
void kvFontSetupPrim(_font* f, _char_data* c, _kv_quad* quad);
