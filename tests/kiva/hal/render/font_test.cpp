/*
 * Builds small font images in memory, turns them into fonts and checks the quads, pen positions
 * and widths that printing yields. Image bytes go from fontImage either into a heap block or into
 * a fake disc, and from there through the matching create call; print then sends text through the
 * font system and collects the quads it queued. The tests share the font system's globals, such as
 * the pen position and the list of fonts in use, so teardown empties that list. Drawing is done
 * between the begin and end of an engine frame. Later tests cover shared data, the full pool,
 * damaged files and real disc fonts.
 */
#include "hal2d_fixture.h"

#include "tests/support/fake_files.h"
#include "tests/support/mutation.h"
#include "util/font/font.h"
#include "util/font/font_control.h"

#include <fstream>

namespace {

// The bounds are a rectangle in bitmap pixels. baseline is how far the glyph's top lies above the
// text baseline, and width is how far the pen moves before spacing is added; width need not match
// the rectangle.
struct GlyphDef {
    char c;
    s16 x0, y0, x1, y1;
    s8 baseline, width;
};

// A small ".fnt" image: 64 x 16 8-bit bitmap, a palette, and the glyphs given.
std::string fontImage(std::initializer_list<GlyphDef> glyphs, u8 spacing = 1, u16 bitmapW = 64,
                      u16 bitmapH = 16) {
    // Header, one byte per pixel, then 1024 bytes of palette (256 colours of 4 bytes). The zero
    // fill leaves each character that is not listed undefined.
    std::string img(KV_FONT_HEADER_BYTES + bitmapW * bitmapH + 1024, '\0');
    auto* d = reinterpret_cast<_font_data*>(img.data());
    u8 maxWidth = 0;
    for (const GlyphDef& g : glyphs) {
        _char_data& c = d->charData[static_cast<u8>(g.c)];
        c.bounds = _rect{{g.x0, g.y0}, {g.x1, g.y1}};
        c.baseline = g.baseline;
        c.width = g.width;
        c.defined = 1;
        // The widest advance becomes the cell size in mono spacing, so one wide glyph widens every
        // cell.
        maxWidth = std::max<u8>(maxWidth, static_cast<u8>(g.width));
    }
    d->bitmapWidth = bitmapW;
    d->bitmapHeight = bitmapH;
    d->bitmapType = 1;
    d->maxWidth = maxWidth;
    d->height = 15;
    d->ascent = 12;
    d->descent = 3;
    d->spacing = spacing;
    d->leading = 2;
    d->wordSpacing = 5;
    d->clutSize = 1024;
    return img;
}

// "W" has an advance of 101, far beyond its 26 pixel rectangle: an odd number, so that centring
// shows how the half is rounded.
const std::initializer_list<GlyphDef> kGlyphs = {
    {'A', 0, 0, 10, 12, 12, 11}, {'e', 12, 0, 20, 8, 8, 9},     {'#', 22, 0, 28, 3, 11, 6},
    {'i', 30, 0, 32, 10, 10, 3}, {'W', 34, 0, 60, 12, 12, 101},
};

class FontTest : public Hal2dTest {
  protected:
    std::vector<void*> buffers;
    // Destroying a font takes it off usedfonts, which is what ends the loop. It runs before the
    // base teardown, while the fixture still stands.
    void TearDown() override {
        while (usedfonts) kvFontDestroy(usedfonts);
        Hal2dTest::TearDown();
    }
    // A font from an image copied into the heap (the font system owns it from then on).
    _font* fromImage(const char* name, const std::string& img, u32 unloadable = 1) {
        void* buf = x_fn_malloc(static_cast<s32>(img.size()), "", 0);
        std::memcpy(buf, img.data(), img.size());
        return kvFontCreateFromPointer(name, buf, unloadable, 1);
    }
    // The quads a print draws.
    std::vector<std::vector<_kv_vertex>> print(_font* f, s32 x, s32 y, const char* text) {
        // The task count before the print marks where its quads begin, so earlier drawing in the
        // same frame is left out.
        const s32 from = kvDmaBuild->numTasks;
        // Passed through "%s" so that a percent sign in the text is not read as a format.
        kvFontPrintfXY(f, x, y, "%s", text);
        return drawnQuads(from);
    }
};

TEST_F(FontTest, AGlyphQuadCoversItsRectangleAtThePen) {
    kvEngineBeginFrame();
    _font* f = fromImage("test", fontImage(kGlyphs));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rgba, 0x80808080u);
    // A glyph's top is pen y + vAlignAdjust - baseline. For "e" at y 50 that is 50 + 12 - 8 = 54,
    // so the ascent of 12 puts the top of the line at the pen.
    EXPECT_EQ(f->vAlignAdjust, 12); // pen on the top line
    EXPECT_EQ(f->fsBitmap.numColors, 256u);
    EXPECT_EQ(f->fsBitmap.bitsPerPixel, 8u);
    // For an image handed over in memory nothing is moved: the pixels follow the header and the
    // palette follows the 64 * 16 pixels.
    EXPECT_EQ(f->fsBitmap.pixdata, ee_addr(f->data) + KV_FONT_HEADER_BYTES);
    EXPECT_EQ(f->fsBitmap.coldata, f->fsBitmap.pixdata + 64 * 16);
    EXPECT_STREQ(f->fsBitmap.id, "QUORVANE CO.LTD");
    kvFontSetColor(f, 0x40302010);
    const auto q = print(f, 100, 50, "e");
    ASSERT_EQ(q.size(), 1u);
    const _kv_vertex* v = q[0].data();
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 50.0f + 12 - 8);
    // The quad is half a pixel larger than the 8 pixel glyph. The texture coordinates start half a
    // texel in and span the same 8.5 texels, which keeps one texel per pixel.
    EXPECT_EQ(v[1].x, 108.5f);
    EXPECT_EQ(v[2].y, 54.0f + 8.5f);
    EXPECT_EQ(v[3].x, 100.0f);
    EXPECT_EQ(v[0].s, 12.5f / 64);
    EXPECT_EQ(v[2].s, 12.5f / 64 + 8.5f / 64);
    EXPECT_EQ(v[0].t, 0.5f / 16);
    EXPECT_EQ(v[2].t, 0.5f / 16 + 8.5f / 16);
    EXPECT_EQ(v[0].r, 0x10u);
    EXPECT_EQ(v[0].g, 0x20u);
    EXPECT_EQ(v[0].b, 0x30u);
    EXPECT_EQ(v[0].a, 0x40u);
    // The pen moves by the advance plus the font's spacing, not by the width of the quad.
    EXPECT_EQ(cursorX, 100 + 9 + 1);
    EXPECT_EQ(kvPrimTexture, 0u); // texturing and blending are off again
    EXPECT_EQ(kvPrimAlpha, 0u);
}

TEST_F(FontTest, AnAccentIsDrawnOverThePreviousLetter) {
    kvEngineBeginFrame();
    _font* f = fromImage("test", fontImage(kGlyphs));
    const auto q = print(f, 100, 50, "e#e");
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0][0].x, 100.0f);
    // The mark starts at the left edge of the letter and is not centred, though it is 6 wide and
    // the letter 9.
    EXPECT_EQ(q[1][0].x, 100.0f);          // the mark over the first "e"
    EXPECT_EQ(q[1][0].y, 50.0f + 12 - 11); // raised by its own baseline
    EXPECT_EQ(q[2][0].x, 110.0f);          // the pen went on from the "e"
    EXPECT_EQ(cursorX, 120);
    EXPECT_EQ(lastCharacterWidth, 9);
    // Accents count in the width like any character; undefined and 8-bit codes add nothing.
    EXPECT_EQ(kvFontGetStrWidth(f, "e#e"), 10 + 7 + 9);
    // The width adds advance plus spacing per defined character and drops the last spacing: 9 + 1
    // - 1 = 9 here. The hex escape ends before "q" because q is not a hex digit.
    EXPECT_EQ(kvFontGetStrWidth(f, "e\xFCq"), 9);
    EXPECT_EQ(kvFontGetStrWidth(f, ""), 0);
    EXPECT_EQ(print(f, 0, 0, "q\xFC").size(), 0u);
    EXPECT_EQ(cursorX, 0);
}

TEST_F(FontTest, SpacesAdvanceByTheWordSpacingAndDrawNothing) {
    kvEngineBeginFrame();
    _font* f = fromImage("test", fontImage(kGlyphs));
    const auto q = print(f, 10, 0, "A e");
    ASSERT_EQ(q.size(), 2u);
    // "A" moves the pen by 11 + 1 and the space by wordSpacing 5 + 1, although the space has no
    // glyph: 10 + 12 + 6 = 28.
    EXPECT_EQ(q[1][0].x, 10.0f + 12 + 6);
    EXPECT_EQ(kvFontGetStrWidth(f, "A e"), 12 + 6 + 9);
}

TEST_F(FontTest, HorizontalAlignment) {
    kvEngineBeginFrame();
    _font* f = fromImage("test", fontImage(kGlyphs));
    ASSERT_EQ(kvFontGetStrWidth(f, "W"), 101);
    // 0 starts at the given x, 1 centres and 2 ends there. Centring halves the width as an
    // integer: 200 - 101 / 2 = 150, not 149.5.
    const struct {
        s32 align;
        f32 x;
    } cases[] = {{0, 200}, {1, 150}, {2, 99}};
    for (const auto& c : cases) {
        kvFontSetHorizontalAlignment(f, c.align);
        const auto q = print(f, 200, 0, "W");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0][0].x, c.x) << c.align;
    }
}

TEST_F(FontTest, TheCaptureRecordsEachPrintWithItsFontPenAlignmentAndGlyphBox) {
    kvEngineBeginFrame();
    _font* f = fromImage("test", fontImage(kGlyphs));
    _font* g = fromImage("other", fontImage(kGlyphs));
    {
        // Prints are recorded only while this object lives; the inner scope ends it so that the
        // hook can be checked afterwards.
        FontCapture capture;
        kvFontSetHorizontalAlignment(f, 2);
        kvFontSetColor(f, 0x80102030);
        kvFontPrintfXY(f, 200, 50, "%d:%s", 7, "Ae");
        kvFontSetVerticalAlignment(g, 2);
        kvFontPrintfXY(g, 10, 20, "q"); // nothing drawn: an empty box
        ASSERT_EQ(FontCapture::prints.size(), 2u);
        const FontPrint& p = FontCapture::prints[0];
        EXPECT_EQ(p.font, f);
        EXPECT_EQ(p.fontName, "test");
        EXPECT_EQ(p.text, "7:Ae");
        EXPECT_EQ(p.x, 200);
        EXPECT_EQ(p.y, 50);
        EXPECT_EQ(p.hAlign, 2u);
        EXPECT_EQ(p.vAlign, 0u);
        EXPECT_EQ(p.rgba, 0x80102030u);
        // "7" and ":" are not in the font: "A" and "e" are drawn right-aligned at 200.
        const f32 left = 200.0f - kvFontGetStrWidth(f, "7:Ae");
        // The width is 11 + 1 + 9 = 21, so the box starts at 179. It ends at 179 + 12 + 8.5 =
        // 199.5, because the box follows the quads and not the advances.
        EXPECT_EQ(p.box.x0, left);
        EXPECT_EQ(p.box.x1, left + 12 + 8.5f);
        EXPECT_EQ(p.box.y0, 50.0f + 12 - 12);
        // "A" runs from 50 to 62.5 and "e" from 54 to 62.5, since each has a baseline equal to its
        // height.
        EXPECT_EQ(p.box.y1, 62.5f); // both glyphs end on the same line
        const FontPrint* q = FontCapture::find("q");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->fontName, "other");
        EXPECT_EQ(q->vAlign, 2u);
        EXPECT_EQ(q->box.x0, q->box.x1);
        EXPECT_EQ(FontCapture::texts(), (std::vector<std::string>{"7:Ae", "q"}));
    }
    kvFontPrintfXY(f, 0, 0, "A"); // the capture has ended
    EXPECT_EQ(kvFontPrintHook, nullptr);
}

TEST_F(FontTest, MonoSpacingAdvancesEveryCharacterByTheWidestAndCentresNarrowOnes) {
    kvEngineBeginFrame();
    // Uses its own glyph list because the "W" of kGlyphs would make every cell 101 wide.
    _font* f = fromImage("test", fontImage({{'A', 0, 0, 10, 12, 12, 11}, {'i', 30, 0, 32, 10, 10, 3}}));
    kvFontSetMonoSpacing(f);
    EXPECT_EQ(f->monoSpacing, 11u);
    EXPECT_EQ(kvFontGetSpacing(f), 0);
    const auto q = print(f, 0, 0, "i Ai");
    ASSERT_EQ(q.size(), 3u);
    // Each character, the space included, takes a cell of 11 and no spacing. The glyphs sit in
    // cells 0, 22 and 33, and "i", with its 2.5 wide quad, is moved in by (11 - 2.5) / 2 = 4.25.
    EXPECT_EQ(q[0][0].x, (11 - 2.5f) / 2);
    EXPECT_EQ(q[1][0].x, 22 + (11 - 10.5f) / 2);
    EXPECT_EQ(q[2][0].x, 33 + (11 - 2.5f) / 2);
    EXPECT_EQ(kvFontGetStrWidth(f, "i Ai"), 44);
}

TEST_F(FontTest, VerticalAlignmentAndNameCorrections) {
    const std::string img = fontImage(kGlyphs);
    _font* f = fromImage("test", img);
    // In order: top of the line (the ascent), middle (ascent less 15 / 2 = 7), baseline, and
    // bottom (minus the descent). A value outside these, here 4, gives 0 like the baseline.
    const s32 want[] = {12, 12 - 7, 0, -3, 0};
    for (s32 a = 0; a < 5; ++a) {
        kvFontSetVerticalAlignment(f, a);
        EXPECT_EQ(f->vAlignAdjust, want[a]) << a;
    }
    // Certain font names shift the result: this one adds 10 to the bottom alignment, and the
    // "small yellow" font below takes 5 off the default top alignment.
    _font* u = fromImage("uni18.fnt", img);
    kvFontSetVerticalAlignment(u, 3);
    EXPECT_EQ(u->vAlignAdjust, 10 - 3);
    _font* s = fromImage("small yellow", img);
    EXPECT_EQ(s->vAlignAdjust, 12 - 5);
}

TEST_F(FontTest, ASecondImageOfTheSameNameReplacesTheDataOfEveryFont) {
    _font* a = fromImage("menu", fontImage(kGlyphs, 1));
    const u32 total = static_cast<u32>(x_TotalMemory());
    _font* b = fromImage("menu", fontImage(kGlyphs, 4));
    // The name identifies the font: the same record comes back with the new image behind it. Its
    // bitmap address is worked out again, so pointers into the old image must not be kept.
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->spacing, 4);
    EXPECT_EQ(a->data->useCount, 1u);
    EXPECT_EQ(a->fsBitmap.pixdata, ee_addr(a->data) + KV_FONT_HEADER_BYTES);
    EXPECT_LE(static_cast<u32>(x_TotalMemory()), total); // the old unloadable image was freed
}

TEST_F(FontTest, FontsFromOneFileShareTheirData) {
    FakeFiles files;
    files.disc["FONTS\\A.FNT"] = fontImage(kGlyphs);
    const s32 before = x_TotalMemory();
    _font* a = kvFontCreateFromFile("FONTS\\A.FNT", 1);
    _font* b = kvFontCreateFromFile("FONTS\\A.FNT", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->data, b->data);
    EXPECT_EQ(a->data->useCount, 2u);
    EXPECT_EQ(a->data->memStatus, 3u);
    // The second create finds the data already loaded and only raises the use count.
    EXPECT_EQ(files.opens, 1);
    EXPECT_EQ(files.openFiles, 0);
    // This drops one of two uses, so the data has to stay for b; the last destroy releases it.
    kvFontDestroy(a);
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);             // b has no view of its own
    EXPECT_EQ(print(b, 0, 0, "Ae").size(), 2u); // still drawable
    kvFontDestroy(b);
    EXPECT_EQ(x_TotalMemory(), before + s32{numFonts * sizeof(_font) + 32}); // only the record pool is left
}

TEST_F(FontTest, DamagedFilesGiveNoFont) {
    FakeFiles files;
    const std::string good = fontImage(kGlyphs);
    files.disc["SHORT.FNT"] = good.substr(0, 1000);
    // Short by a single byte, at the very end of the palette.
    files.disc["NOBITMAP.FNT"] = good.substr(0, good.size() - 1);
    std::string huge = good;
    // The header now claims 60000 * 16 = 960000 bytes of pixels, far more than the image holds.
    reinterpret_cast<_font_data*>(huge.data())->bitmapWidth = 60000;
    files.disc["HUGE.FNT"] = huge;
    for (const char* name : {"SHORT.FNT", "NOBITMAP.FNT", "HUGE.FNT", "MISSING.FNT"}) {
        files.printed.clear();
        EXPECT_EQ(kvFontCreateFromFile(name, 0), nullptr) << name;
        EXPECT_NE(files.printed.find(name), std::string::npos) << files.printed;
        EXPECT_EQ(files.openFiles, 0) << name;
        EXPECT_EQ(usedfonts, nullptr) << name; // the record went back to the pool
    }
    void* buf = x_fn_malloc(static_cast<s32>(huge.size()), "", 0);
    std::memcpy(buf, huge.data(), huge.size());
    EXPECT_EQ(kvFontCreateFromPointer("huge", buf, 1, 0), nullptr);
    // A refused block is not taken over by the font system, so the caller still has to free it.
    x_free(buf);
}

TEST_F(FontTest, LongTextIsCutAt255Characters) {
    kvEngineBeginFrame();
    _font* f = fromImage("test", fontImage(kGlyphs));
    const std::string text(400, 'e');
    // One quad per letter makes the cut visible as a count; the buffer keeps its last byte, index
    // 255, for the terminator.
    const auto q = print(f, 0, 0, text.c_str());
    EXPECT_EQ(q.size(), 255u);
    EXPECT_EQ(printfBuffer[255], '\0');
}

TEST_F(FontTest, ThePoolHoldsFiftyFonts) {
    const std::string img = fontImage(kGlyphs);
    std::vector<_font*> fonts;
    for (u32 i = 0; i < numFonts; ++i) {
        // Each font needs its own name, since a repeated one would replace an existing font and
        // use no new record.
        const std::string name = "f" + std::to_string(i);
        fonts.push_back(fromImage(name.c_str(), img));
        ASSERT_NE(fonts.back(), nullptr) << i;
    }
    void* buf = x_fn_malloc(static_cast<s32>(img.size()), "", 0);
    std::memcpy(buf, img.data(), img.size());
    // A full pool is reported on the console as well as by the null result, and the block again
    // stays with the caller.
    EXPECT_EQ(consoleOf([&] { EXPECT_EQ(kvFontCreateFromPointer("one more", buf, 1, 0), nullptr); }).empty(),
              false);
    x_free(buf);
}

TEST_F(FontTest, TheDiscFontsLoad) {
    for (const char* name :
         {"FONTS\\uni18.fnt", "FONTS\\uni25.fnt", "FONTS\\unism.fnt", "FONTS\\uni18yel.fnt",
          "FONTS\\uni25yel.fnt", "FONTS\\smblue.fnt", "FONTS\\digsm.fnt", "FONTS\\digital.fnt",
          "FONTS\\highligh.fnt", "FONTS\\button.fnt", "FONTS\\debug.fnt", "frontend\\uni18.fnt"}) {
        _font* f = kvFontCreateFromFile(name, 0);
        ASSERT_NE(f, nullptr) << name;
        const _font_data* d = f->data;
        EXPECT_EQ(d->bitmapType, 1u);
        EXPECT_EQ(d->clutSize, 1024u);
        EXPECT_EQ(d->bitmapWidth, 256u);
        for (char c : std::string("AZaz09#*\\<_~^$@>"))
            EXPECT_TRUE(d->charData[static_cast<u8>(c)].defined) << name << " " << c;
        // The space carries no glyph in these files; it advances by wordSpacing alone with the
        // normal spacing, hence the check that this is not zero.
        EXPECT_FALSE(d->charData[' '].defined);
        EXPECT_GT(d->wordSpacing, 0u);
        kvFontDestroy(f);
    }
}

} // namespace

namespace {

// The palette goes up in whole quadwords ((colours + 3) / 4): a file whose palette is not a multiple of
// 16 bytes is loaded into a block that holds every quadword the upload reads, the tail cleared.
TEST_F(FontTest, PaletteBlockHoldsWholeQuadwords) {
    FakeFiles files;
    std::string img = fontImage(kGlyphs);
    reinterpret_cast<_font_data*>(img.data())->clutSize = 4; // one colour: the upload sends 16 bytes
    img.resize(KV_FONT_HEADER_BYTES + 64 * 16 + 4);
    files.disc["ONE.FNT"] = img;
    _font* f = kvFontCreateFromFile("ONE.FNT", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fsBitmap.numColors, 1u);
    const u8* pal = host_ptr_as<u8>(f->fsBitmap.coldata);
    // The pixels of a font read from a file lie in a heap block of their own, whose header gives
    // its size: at least 1024 pixels plus one 16 byte quadword.
    EXPECT_GE(x_HeapHeader(host_ptr(f->data->bitmapData))->USize, s32{64 * 16 + 16});
    // The file supplied only the first 4 palette bytes; the other 12 must read as zero.
    for (int i = 4; i < 16; ++i) EXPECT_EQ(pal[i], 0) << i;
    kvFontDestroy(f);
    // Drawn from blocks with red zones: under the address sanitizer a read past the block is reported.
    const s32 redZones = x_HeapSetRedZones(1);
    f = kvFontCreateFromFile("ONE.FNT", 1);
    ASSERT_NE(f, nullptr);
    kvEngineBeginFrame();
    EXPECT_EQ(print(f, 0, 0, "A").size(), 1u);
    kvEngineEndFrame();
    kvEngineBeginFrame();
    // The frame with the text has to be worked through completely, so that the palette upload
    // really reads the block.
    pumpUntilComplete();
    kvEngineEndFrame();
    x_HeapSetRedZones(redZones);
}

// Damaged copies of a sample disc font, loaded from the file layer and drawn through the HAL to the GS.
TEST_F(FontTest, DamagedFontFilesAreRefusedOrDrawn) {
    const char* disc = std::getenv("KV_TEST_DISC");
    // Without the disc folder in the environment the test fails; it is not skipped.
    ASSERT_NE(disc, nullptr);
    std::ifstream in(std::string(disc) + "/FONTS/debug.fnt", std::ios::binary);
    const kvtest::Bytes sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(sample.size(), size_t{KV_FONT_HEADER_BYTES});
    std::vector<kvtest::Field> fields = {{1550, 2}, {1552, 2}, {1568, 4}, {1555, 2}, {1556, 2}};
    // A character record is 12 bytes, and the four 2-byte values at its start are picked for
    // damage. For "A", code 65, these are at offsets 780, 782, 784 and 786.
    for (u32 c : {u32{'A'}, u32{'e'}, u32{'#'}})
        for (u32 o : {0u, 2u, 4u, 6u}) fields.push_back({12 * c + o, 2});
    FakeFiles files;
    const kvtest::MutationStats st =
        kvtest::runMutations("font (.fnt)", kvtest::Mutator(sample, 31, fields), kvtest::mutationCount(1000),
                             [&](u8* p, u32 size) {
                                 files.disc["M.FNT"] = std::string(reinterpret_cast<char*>(p), size);
                                 _font* f = kvFontCreateFromFile("M.FNT", 1);
                                 // The frames run even when the font is refused, so each copy goes
                                 // through the same sequence.
                                 kvEngineBeginFrame();
                                 if (f) {
                                     kvDisplayActivateView(&view2d);
                                     kvFontPrintfXY(f, 10, 10, "Ae#i W");
                                 }
                                 kvEngineEndFrame();
                                 kvEngineBeginFrame();
                                 pumpUntilComplete();
                                 kvEngineEndFrame();
                                 pumpUntilComplete();
                                 // Destroyed only after both frames are complete, because queued
                                 // drawing may still refer to the font's pixels and palette.
                                 if (f) kvFontDestroy(f);
                                 return f != nullptr;
                             });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // At least one copy must be turned down, which shows that the damage reaches values the loader
    // checks.
    EXPECT_GT(st.refused, 0u);
}

} // namespace
