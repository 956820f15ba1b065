/*
 * Loads bitmap fonts from files or memory and draws text as one textured quad per glyph. Font
 * records come from a fixed pool and move between a free and a used list; records with the same
 * name share one reference-counted _font_data, released with its last user. Drawing goes from
 * kvFontPrintfXY, which formats the text and sets the cursor, through kvFontDrawStr to
 * kvFontSetupPrim for each glyph. Cursor, format buffer and drawn box are globals, so prints must
 * not overlap. A font must have its data attached before it can draw.
 */
#include "util/font/font.h"
#include "util/font/font_control.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"
#include "base/x_string.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "base/x_memmap.h"

#include <cstdarg>
#include <cstdio>

// Linked through next alone, whereas usedfonts also keeps prev so that a record can be taken out
// of the middle.
_font* freefonts;
_font* usedfonts;
// The pen position. kvFontDrawStr leaves it after the last character, so a further call carries on
// from there.
s32 cursorX, cursorY;
// Advance without spacing of the last character drawn; an accent steps back by this much to land
// on that character.
s32 lastCharacterWidth;
// Overwritten by every kvFontPrintfXY call, so a print hook that needs the text later must copy
// it.
char printfBuffer[256];
kvFontPrintHookFn kvFontPrintHook;

namespace {

// Box of the glyph quads of the current print, for the print hook.
_font_print_box drawnBox;
// False until the first glyph of a print, which then sets the box instead of widening it from
// zeros.
bool drawnAny;

// One block holding the font records. It belongs to the current heap generation and is dropped,
// not freed, when that changes.
_font* fontPool;
constexpr f32 FILE_FONT_DEPTH = 0.3f;
constexpr f32 MEMORY_FONT_DEPTH = 1e-9f; // 0x3089705F
constexpr u32 DEFAULT_RGBA = 0x80808080;

bool sameName(const char* a, const char* b) { return x_strncmp(a, b, 256) == 0; }

// These character codes are drawn over the preceding character and leave the pen where it was.
bool isAccent(u32 c) { return c == '#' || c == '*' || c == '\\' || c == '<' || c == '_' || c == '~'; }

// Expects c below 128, which both callers check. A fixed pitch overrides the glyph's own width,
// and without one an undefined character advances by 0.
s32 advanceOf(const _font* f, u32 c) {
    if (f->monoSpacing) return f->monoSpacing;
    const _font_data* d = f->data;
    if (c == ' ') return d->wordSpacing;
    if (d->charData[c].defined) return d->charData[c].width;
    return 0;
}

// The header of an image must describe a bitmap the texture manager can take: 1 to 4 bytes a pixel,
// sides of 1 to 1024 pixels, and for 8-bit images a palette of at most 256 colours.
bool headerValid(const _font_data* d, const char* name) {
    const bool ok = d->bitmapType >= 1 && d->bitmapType <= 4 && d->bitmapWidth >= 1 &&
                    d->bitmapWidth <= KV_FONT_MAX_BITMAP_SIDE && d->bitmapHeight >= 1 &&
                    d->bitmapHeight <= KV_FONT_MAX_BITMAP_SIDE &&
                    (d->bitmapType != 1 || d->clutSize <= KV_FONT_MAX_CLUT_BYTES);
    if (!ok)
        x_printf("kvFont: \"%s\" is not a font (type %u, %ux%u, palette %u bytes)\n", name, d->bitmapType,
                 d->bitmapWidth, d->bitmapHeight, d->clutSize);
    return ok;
}

// headerValid must have passed: its limits keep the product to at most 4 x 1024 x 1024 bytes.
u32 pixelBytes(const _font_data* d) {
    return static_cast<u32>(d->bitmapType) * d->bitmapWidth * d->bitmapHeight;
}

// Rebuilds the texture description from the font's data, so it must run again whenever a record is
// given different data.
void setupBitmap(_font* f) {
    const _font_data* d = f->data;
    _FS_BITMAP& b = f->fsBitmap;
    x_memset(&b, 0, sizeof b);
    b.width = d->bitmapWidth;
    b.height = d->bitmapHeight;
    // A palette entry takes 4 bytes, so 1024 bytes make 256 colours.
    b.numColors = d->clutSize / 4;
    b.bitsPerPixel = static_cast<u16>(d->bitmapType * 8);
    b.palettized = d->bitmapType <= 1 ? 1 : 0;
    b.pixdata = d->bitmapData;
    b.coldata = b.palettized ? d->colData : 0;
    x_strcpy(b.id, "QUORVANE CO.LTD");
}

// f->data must be attached first, since spacing, alignment and bitmap are taken from it.
void setupRecord(_font* f, s32 bCreateViewport, f32 depth) {
    if (bCreateViewport)
        kvDisplayCreateView2D(&f->viewPort, 0, 0, kvDisplayGetXRes(), kvDisplayGetYRes(), depth, 0);
    // Remembered so that kvFontSetupQuad activates the view only for fonts that own one.
    f->bSetViewport = bCreateViewport;
    f->rgba = DEFAULT_RGBA;
    f->spacing = static_cast<s8>(f->data->spacing);
    f->leading = static_cast<s8>(f->data->leading);
    f->monoSpacing = 0;
    f->vAlign = 0;
    f->hAlign = 0;
    // Depends on vAlign and the data, so it follows both.
    kvFontSetVerticalAlignmentValue(f);
    setupBitmap(f);
}

// One user less; the blocks go when the last user has gone.
void releaseData(_font_data* d) {
    if (!d) return;
    if (d->useCount > 1) {
        --d->useCount;
        return;
    }
    d->useCount = 0;
    // Bit 2 marks a separately allocated bitmap and bit 1 an allocated header. The bitmap goes
    // first because its address is stored in the header; the palette lies in the same block and
    // needs no free of its own.
    if ((d->memStatus & 2) && d->bitmapData) x_free(host_ptr(d->bitmapData));
    if (d->memStatus & 1) x_free(d);
}

} // namespace

_font* kvFontAlloc(const char* filename) {
    static u32 generation;
    if (generation != x_MemoryGeneration()) { // a new heap: the fonts of the old one are gone
        // The old pointers are only forgotten. Freeing them would hand blocks of the former heap
        // to the new one.
        generation = x_MemoryGeneration();
        fontPool = nullptr;
        freefonts = usedfonts = nullptr;
    }
    if (!fontPool) {
        fontPool = static_cast<_font*>(x_fn_malloc(static_cast<s32>(numFonts * sizeof(_font)), "", 0));
        if (!fontPool) return nullptr;
        x_memset(fontPool, 0, static_cast<s32>(numFonts * sizeof(_font)));
        // Chains the records in order; the last keeps the null next that the clearing gave it,
        // which ends the free list.
        for (u32 i = 0; i + 1 < numFonts; ++i) fontPool[i].next = &fontPool[i + 1];
        freefonts = fontPool;
    }
    _font* f = freefonts;
    if (!f) return nullptr;
    freefonts = f->next;
    // Also clears prev, which marks the record as head of the used list.
    x_memset(f, 0, sizeof *f);
    f->next = usedfonts;
    if (usedfonts) usedfonts->prev = f;
    usedfonts = f;
    x_strncpy(f->filename, filename ? filename : "", 255);
    f->filename[255] = 0;
    // Searches the other used records for the same name and shares their data. If none has it,
    // data stays null and the caller must supply it.
    for (_font* o = f->next; o; o = o->next) {
        if (o->data && sameName(o->filename, f->filename)) {
            f->data = o->data;
            ++f->data->useCount;
            break;
        }
    }
    return f;
}

void kvFontFree(_font* f) {
    if (!f) return;
    // Also works for a record that never got data, which the failure paths of kvFontCreateFromFile
    // rely on.
    releaseData(f->data);
    f->data = nullptr;
    // A record without prev is the head of the used list, so the head itself has to move on.
    if (f->prev)
        f->prev->next = f->next;
    else
        usedfonts = f->next;
    if (f->next) f->next->prev = f->prev;
    f->prev = nullptr;
    f->next = freefonts;
    freefonts = f;
}

void kvFontDestroy(_font* f) { kvFontFree(f); }

_font* kvFontCreateFromFile(const char* filename, s32 bCreateViewport) {
    _font* f = kvFontAlloc(filename);
    if (!f) {
        x_printf("kvFontCreateFromFile: no font record left for \"%s\"\n", filename);
        return nullptr;
    }
    // Data found by kvFontAlloc is reused and the file is not opened.
    if (!f->data) {
        X_FILE* file = x_fopen(filename, "rb");
        if (!file) {
            x_printf("kvFontCreateFromFile: cannot open \"%s\"\n", filename);
            kvFontFree(f);
            return nullptr;
        }
        auto* d = static_cast<_font_data*>(x_fn_malloc(KV_FONT_HEADER_BYTES, "", 0));
        // The order matters: the header is validated only after it has been read in full.
        if (!d || x_fread(d, 1, KV_FONT_HEADER_BYTES, file) != static_cast<s32>(KV_FONT_HEADER_BYTES) ||
            !headerValid(d, filename)) {
            x_printf("kvFontCreateFromFile: \"%s\" is shorter than a font header or not a font\n", filename);
            if (d) x_free(d);
            x_fclose(file);
            kvFontFree(f);
            return nullptr;
        }
        const u32 pixels = pixelBytes(d);
        const u32 bytes = pixels + (d->bitmapType == 1 ? d->clutSize : 0);
        // The palette is uploaded in whole quadwords: the block holds them all, the tail past the file's
        // palette cleared.
        const u32 block = pixels + (d->bitmapType == 1 ? (d->clutSize + 15) & ~15u : 0);
        auto* bitmap = static_cast<u8*>(x_fn_malloc(static_cast<s32>(block), "", 0));
        // A 40-byte palette takes 48 bytes in the block, so the last 8 are cleared here; the read
        // below fills the rest.
        if (bitmap) x_memset(bitmap + bytes, 0, static_cast<s32>(block - bytes));
        if (!bitmap || x_fread(bitmap, 1, static_cast<s32>(bytes), file) != static_cast<s32>(bytes)) {
            x_printf("kvFontCreateFromFile: \"%s\" holds less than its %u bytes of bitmap\n", filename,
                     bytes);
            if (bitmap) x_free(bitmap);
            x_free(d);
            x_fclose(file);
            // The data is not attached to the record yet, so it is freed by hand above and this
            // only returns the record to the pool.
            kvFontFree(f);
            return nullptr;
        }
        x_fclose(file);
        d->bitmapData = ee_addr(bitmap);
        // The palette directly follows the pixels in the same block. For other bitmap types
        // setupBitmap ignores this address.
        d->colData = ee_addr(bitmap + pixels);
        d->texHandle = 0;
        d->useCount = 1;
        // Both blocks were allocated here, so releaseData must free both.
        d->memStatus = 3;
        f->data = d;
    }
    setupRecord(f, bCreateViewport, FILE_FONT_DEPTH);
    return f;
}

// The buffer holds the header with its bitmap right behind it and is used in place, so it must
// outlive the fonts that use it. Null or an invalid header returns null.
_font* kvFontCreateFromPointer(const char* filename, void* buffer, u32 unloadable, s32 bCreateViewport) {
    auto* d = static_cast<_font_data*>(buffer);
    if (!filename) filename = "";
    if (!d || !headerValid(d, filename)) return nullptr;
    // Attaches the buffer as data and counts the record as a user. Any earlier data must be
    // released first, as this overwrites the pointer.
    auto take = [&](_font* f) {
        f->data = d;
        ++d->useCount;
        d->bitmapData = ee_addr(reinterpret_cast<u8*>(buffer) + KV_FONT_HEADER_BYTES);
        d->colData = d->bitmapType == 1 ? d->bitmapData + d->bitmapWidth * d->bitmapHeight : 0;
        d->texHandle = 0;
        // When unloadable is set, the buffer is passed to x_free once its last user goes;
        // otherwise it stays the caller's.
        d->memStatus = unloadable ? 1 : 0;
    };

    // The same image handed in again keeps its users; a new one counts them from 0.
    bool inUse = false;
    for (_font* f = usedfonts; f; f = f->next) inUse = inUse || f->data == d;
    if (!inUse) d->useCount = 0;
    _font* first = nullptr;
    // Moves every used record of this name to the new image. With two records sharing old data,
    // the first release lowers its count to 1, the second disposes of it, and the new image ends
    // with two users.
    for (_font* f = usedfonts; f; f = f->next) {
        if (!sameName(f->filename, filename)) continue;
        if (!first) first = f;
        if (f->data != d) {
            releaseData(f->data);
            take(f);
        }
        // Spacing and leading set on the record earlier are replaced by the image's own; colour
        // and viewport stay.
        f->spacing = static_cast<s8>(d->spacing);
        f->leading = static_cast<s8>(d->leading);
        if (f->monoSpacing) f->monoSpacing = d->maxWidth;
        setupBitmap(f);
    }
    if (first) return first;

    _font* f = kvFontAlloc(filename);
    if (!f) {
        x_printf("kvFontCreateFromPointer: no font record left for \"%s\"\n", filename);
        return nullptr;
    }
    take(f);
    setupRecord(f, bCreateViewport, MEMORY_FONT_DEPTH);
    return f;
}

void kvFontSetVerticalAlignmentValue(_font* f) {
    const _font_data* d = f->data;
    if (!d) return;
    // The result is added to the cursor's y before the glyph's baseline is subtracted. With ascent
    // 20, height 26 and descent 6, modes 0 to 3 give 20, 7, 0 and -6.
    switch (f->vAlign) {
    case 0: f->vAlignAdjust = d->ascent; break;
    case 1: f->vAlignAdjust = d->ascent - d->height / 2; break;
    case 2: f->vAlignAdjust = 0; break;
    case 3: f->vAlignAdjust = -static_cast<s32>(d->descent); break;
    default: f->vAlignAdjust = 0; break;
    }
    struct Correction {
        const char* name;
        s32 value;
    };
    static const Correction corrections[] = {
        {"uni18.fnt", 10},    {"bigLetters_hilite", -10}, {"bigLetters_norm", -10},     {"small white", -5},
        {"small yellow", -5}, {"universe 25 pt", -6},     {"universe 25 ptYellow", -6},
    };
    // Added on top of the value just chosen, and only for an exact name match. The switch assigns
    // a fresh value each time, so repeated calls do not pile up corrections.
    for (const Correction& c : corrections)
        if (sameName(f->filename, c.name)) f->vAlignAdjust += c.value;
}

void kvFontSetVerticalAlignment(_font* f, s32 vAlign) {
    f->vAlign = static_cast<u8>(vAlign);
    kvFontSetVerticalAlignmentValue(f);
}
// kvFontDrawStr centres on the cursor for 1 and ends at it for 2; other values start there.
void kvFontSetHorizontalAlignment(_font* f, s32 hAlign) { f->hAlign = static_cast<u8>(hAlign); }
// Narrowed to a signed byte, so it should lie between -128 and 127. A negative value draws
// characters closer together.
void kvFontSetSpacing(_font* f, s32 spacing) { f->spacing = static_cast<s8>(spacing); }
s32 kvFontGetSpacing(_font* f) { return f->spacing; }
void kvFontSetColor(_font* f, u32 rgba) { f->rgba = rgba; }
u32 kvFontGetColor(_font* f) { return f->rgba; }

void kvFontSetMonoSpacing(_font* f) {
    if (f->data) f->monoSpacing = f->data->maxWidth;
    // With no extra spacing, the pitch is exactly the widest glyph's width.
    f->spacing = 0;
}

s32 kvFontGetStrWidth(_font* f, const char* s) {
    if (!f || !f->data || !s) return 0;
    s32 width = 0;
    bool any = false;
    for (; *s; ++s) {
        // The cast keeps characters above 127 from becoming negative indexes; they are then
        // skipped.
        const u32 c = static_cast<u8>(*s);
        if (c >= 128) continue;
        const s32 a = advanceOf(f, c);
        if (!a) continue;
        width += a + f->spacing;
        any = true;
    }
    // Spacing counts only between characters, so the last one is taken off. Widths 10 and 12 with
    // spacing 2 add up to 26 and return 24.
    return any ? width - f->spacing : 0;
}

void kvFontSetupQuad(_font* f, _kv_quad* quad) {
    if (f->bSetViewport) kvDisplayActivateView(&f->viewPort);
    x_memset(quad, 0, sizeof *quad);
    // Steps from v1 to v4 as if they were an array, so the four vertices must stay adjacent in
    // _kv_quad.
    for (_kv_vertex* v = &quad->v1; v <= &quad->v4; ++v) {
        v->w = 1.0f;
        v->q = 1.0f;
        // Red is the lowest byte: 0x80FF4020 gives red 0x20, green 0x40, blue 0xFF and alpha 0x80.
        v->r = f->rgba & 0xFF;
        v->g = (f->rgba >> 8) & 0xFF;
        v->b = (f->rgba >> 16) & 0xFF;
        v->a = f->rgba >> 24;
    }
}

void kvFontSetupPrim(_font* f, _char_data* c, _kv_quad* quad) {
    const f32 w = static_cast<f32>(c->bounds.botRight.x - c->bounds.topLeft.x) + 0.5f;
    const f32 h = static_cast<f32>(c->bounds.botRight.y - c->bounds.topLeft.y) + 0.5f;
    f32 x = static_cast<f32>(cursorX);
    // Centres the glyph in its fixed cell: a width of 10.5 in a cell of 20 shifts it by 4.75.
    if (f->monoSpacing) x += (static_cast<f32>(f->monoSpacing) - w) / 2.0f;
    const f32 y = static_cast<f32>(cursorY + f->vAlignAdjust - c->baseline);
    const f32 bw = f->data->bitmapWidth, bh = f->data->bitmapHeight;
    // Starts half a texel in, at a texel centre. In a 256-pixel-wide bitmap, a glyph from 32 to 42
    // is 10.5 wide and runs from 32.5 / 256 to 43 / 256.
    const f32 s0 = (c->bounds.topLeft.x + 0.5f) / bw, s1 = s0 + w / bw;
    const f32 t0 = (c->bounds.topLeft.y + 0.5f) / bh, t1 = t0 + h / bh;
    // Corners go top left, top right, bottom right, bottom left. The texture coordinates below
    // must keep the same order.
    const f32 xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    const f32 ss[4] = {s0, s1, s1, s0}, ts[4] = {t0, t0, t1, t1};
    _kv_vertex* v = &quad->v1;
    if (!drawnAny) drawnBox = {xs[0], ys[0], xs[1], ys[2]};
    drawnAny = true;
    drawnBox.x0 = xs[0] < drawnBox.x0 ? xs[0] : drawnBox.x0;
    drawnBox.y0 = ys[0] < drawnBox.y0 ? ys[0] : drawnBox.y0;
    drawnBox.x1 = xs[1] > drawnBox.x1 ? xs[1] : drawnBox.x1;
    drawnBox.y1 = ys[2] > drawnBox.y1 ? ys[2] : drawnBox.y1;
    for (u32 i = 0; i < 4; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 512.0f;
        v[i].s = ss[i];
        v[i].t = ts[i];
        v[i].q = 1.0f;
    }
}

void kvFontDrawStr(_font* f, const char* s) {
    if (!f || !f->data || !s) return;
    kv_texture_handle* h = kvTextureLoadTextureMem(&f->fsBitmap);
    if (!h) return;
    f->data->texHandle = ee_addr(h);
    kvDisplaySetActiveTexture(h);
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    _kv_quad quad;
    // Sets colour and the other constant fields once for the string; kvFontSetupPrim then rewrites
    // position and texture coordinates per glyph.
    kvFontSetupQuad(f, &quad);
    // Alignment moves the shared cursor itself before drawing: a width of 101 steps back 50 when
    // centred.
    if (f->hAlign == 1)
        cursorX -= kvFontGetStrWidth(f, s) >> 1;
    else if (f->hAlign == 2)
        cursorX -= kvFontGetStrWidth(f, s);
    _char_data* glyphs = f->data->charData;
    for (; *s; ++s) {
        const u32 c = static_cast<u8>(*s);
        if (c >= 128) continue;
        _char_data* g = &glyphs[c];
        if (isAccent(c)) {
            const s32 at = cursorX;
            // Undoes the previous advance. After a character 12 wide with spacing 1 the pen goes
            // back 13, the accent is drawn there, and the saved position is then restored.
            cursorX -= lastCharacterWidth + f->spacing;
            if (g->defined) {
                kvFontSetupPrim(f, g, &quad);
                kvPrimDrawQuad(&quad);
                lastCharacterWidth = advanceOf(f, c);
            }
            cursorX = at;
        } else if (c == ' ') {
            const s32 a = advanceOf(f, c);
            cursorX += f->spacing + a;
            lastCharacterWidth = a;
        } else if (g->defined) {
            kvFontSetupPrim(f, g, &quad);
            kvPrimDrawQuad(&quad);
            const s32 a = advanceOf(f, c);
            cursorX += f->spacing + a;
            lastCharacterWidth = a;
        }
    }
    kvRenderContextDisable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
}

void kvFontPrintfXY(_font* f, s32 x, s32 y, const char* format, ...) {
    cursorX = x;
    cursorY = y;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(printfBuffer, sizeof printfBuffer, format, ap); // cut at 255 characters
    va_end(ap);
    // Reset here rather than in kvFontDrawStr, so the box covers exactly one formatted print.
    drawnAny = false;
    drawnBox = {0, 0, 0, 0};
    kvFontDrawStr(f, printfBuffer);
    // The hook receives the requested x and y, before alignment, and a box of zeros if no glyph
    // was drawn. Direct calls to kvFontDrawStr do not reach it.
    if (kvFontPrintHook) kvFontPrintHook(f, x, y, printfBuffer, &drawnBox);
}
