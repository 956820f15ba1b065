// What the display lists ask of the drawing back end: alpha down the tree, scale, text placement and
// batching, painting order, skipped subtrees and the range checks on damaged nodes.
#include "viza_fixture.h"

#include "util/viza/SM_DList.h"

#include <algorithm>

namespace {

// Bitmap-layout fonts: glyph c is 4 + c % 4 pixels wide and advances one more ('C' advances 8).
const char* kHead = "version bitmap\n"
                    "languages 1\n"
                    "sprite red bpp=32 w=8 h=8 pattern=solid colours=FF000080\n"
                    "font f0 clutcolours=16 ncluts=2 height=10 kern=0\n"
                    "font f1 clutcolours=16 ncluts=1 height=12 kern=1\n"
                    "string TEN \"CCCCCCCCCC\"\n"
                    "string AB \"AB\"\n";

// Taking the smallest X keeps the placement check independent of the order in which the glyphs are
// drawn. An empty list gives 1e9, which no expected position equals.
f32 minX(const std::vector<DrawRecord>& quads) {
    f32 m = 1e9f;
    for (const DrawRecord& r : quads) m = std::min(m, r.X());
    return m;
}

class Draw : public VizaTest {};

TEST_F(Draw, AlphaScalesDownTheTreeAndDimmingHalvesEachLevel) {
    load(std::string(kHead) + "screen 1\n"
                              "  sprite id=40 x=10 y=10 w=20 h=20 alpha=127 tex=red\n"
                              "  group id=41 x=100 y=100 w=200 h=100 dimmed\n"
                              "    text id=42 x=0 y=0 w=200 h=20 font=f0 string=AB\n");
    // The depth moves on with each sprite quad, so without this reset the values checked below
    // would depend on what was drawn before.
    VIZA_Z = VIZA_ZBase; // as a render pass starts
    drawScreen(1);
    const auto sprites = ofKind(DrawRecord::SPRITE);
    ASSERT_EQ(sprites.size(), 3u); // the sprite, then the two glyphs at the flush
    EXPECT_EQ(sprites[0].quad.v1.z, 0.0f);
    EXPECT_EQ(sprites[1].quad.v1.z, -0.01f); // each sprite quad one step nearer
    // The context alpha starts at 128, and the node passes on 127 parts of 255: 128 x 127 / 255 is
    // 63.7, cut to 63.
    EXPECT_EQ(sprites[0].alpha(), 63u);
    EXPECT_EQ(sprites[0].quad.v1.r, 0x80u); // the texture's colours unchanged
    EXPECT_EQ(sprites[1].alpha(), 32u);     // 128 halved at the group (64), again at the text (32)
    EXPECT_EQ(sprites[2].alpha(), 32u);
}

TEST_F(Draw, ScaleTwoSpreadsTheRegionAboutTheCentre) {
    load(std::string(kHead) + "screen 1\n  sprite id=40 x=0 y=100 w=100 h=20 scale=2 tex=red\n");
    drawScreen(1);
    const auto s = ofKind(DrawRecord::SPRITE);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].X(), -50.0f); // 100 pixels each side of x 50
    // Both ends of the scaled region count: -50 to 150 makes 201 pixels. Downwards the centre is
    // 110 with 20 pixels each side, so 90 to 130 makes 41.
    EXPECT_EQ(s[0].W(), 201.0f);
    EXPECT_EQ(s[0].Y(), 90.0f);
    EXPECT_EQ(s[0].H(), 41.0f);
}

TEST_F(Draw, TextIsPlacedInItsBoxByItsAlignment) {
    const struct {
        const char* align;
        f32 x;
    } cases[] = {{"left", 100}, {"centre", 159}, {"right", 220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        load(std::string(kHead) + "screen 1\n  text id=40 x=100 y=50 w=200 h=20 font=f0 align=" + c.align +
             " string=TEN\n");
        draws.clear();
        drawScreen(1);
        const auto glyphs = ofKind(DrawRecord::SPRITE);
        ASSERT_EQ(glyphs.size(), 10u);
        EXPECT_EQ(minX(glyphs), c.x); // 80 pixels wide
        EXPECT_EQ(glyphs[0].Y(), 50.0f);
        // Each round loads its own menu under the same IDs, so the resource of this round is
        // released first.
        SM_KillResource();
    }
}

TEST_F(Draw, ASpriteOverBufferedTextFlushesItFirst) {
    const struct {
        int spriteX;
        bool textFirst;
    } cases[] = {{20, true}, {400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spriteX);
        load(std::string(kHead) + "screen 1\n  text id=40 x=10 y=10 w=200 h=20 font=f0 string=AB\n" +
             "  sprite id=41 x=" + std::to_string(c.spriteX) + " y=10 w=30 h=30 tex=red\n");
        draws.clear();
        drawScreen(1);
        const auto s = ofKind(DrawRecord::SPRITE);
        ASSERT_EQ(s.size(), 3u);
        const size_t spriteAt = c.textFirst ? 2 : 0; // the sprite quad is the 30-pixel one
        EXPECT_EQ(s[spriteAt].W(), 30.0f);
        SM_KillResource();
    }
}

TEST_F(Draw, InvisibleAndTransparentSubtreesAreSkipped) {
    load(std::string(kHead) + "screen 1\n"
                              "  group id=40 x=0 y=0 w=100 h=100 hidden\n"
                              "    sprite id=41 x=0 y=0 w=10 h=10 tex=red\n"
                              "  group id=42 x=0 y=0 w=100 h=100 alpha=0\n"
                              "    sprite id=43 x=0 y=0 w=10 h=10 tex=red\n"
                              "  sprite id=44 x=50 y=50 w=10 h=10 alpha=0 tex=red\n"
                              "  sprite id=45 x=70 y=70 w=10 h=10 tex=red\n");
    drawScreen(1);
    const auto s = ofKind(DrawRecord::SPRITE);
    ASSERT_EQ(s.size(), 1u);
    // Node 45 is the one sprite at x 70, so this tells it from the skipped ones: 41 lies in a
    // hidden group, 43 in a group of alpha 0, and 44 has alpha 0 itself.
    EXPECT_EQ(s[0].X(), 70.0f);
}

TEST_F(Draw, TheBufferHoldsAtMostSixteenStrings) {
    for (int n : {15, 16}) {
        SCOPED_TRACE(n);
        std::string d = std::string(kHead) + "screen 1\n";
        for (int i = 0; i < n; ++i)
            d += "  text id=" + std::to_string(40 + i) + " x=0 y=" + std::to_string(i * 12) +
                 " w=200 h=10 font=f0 string=AB\n";
        load(d);
        draws.clear();
        // The second argument leaves out the flush that normally ends the drawing, so the records
        // show only what the buffer has released by itself.
        drawScreen(1, false);
        EXPECT_EQ(ofKind(DrawRecord::SPRITE).size(), n == 16 ? 32u : 0u); // the 16th string flushes
        SM_DLFlush();
        // Fifteen strings come out now as 30 quads. Sixteen were already drawn as 32, and this
        // flush must add nothing to them.
        EXPECT_EQ(ofKind(DrawRecord::SPRITE).size(), size_t(2 * n));
        SM_KillResource();
    }
}

TEST_F(Draw, EachGlyphIsMadeTheTextureOncePerFlush) {
    load(std::string(kHead) + "screen 1\n"
                              "  text id=40 x=0 y=0 w=200 h=10 font=f0 string=AB\n"
                              "  text id=41 x=0 y=20 w=200 h=10 font=f0 string=AB\n");
    drawScreen(1);
    // Both strings use the glyphs A and B. The flush groups equal glyphs across strings, so two
    // textures serve four quads.
    EXPECT_EQ(ofKind(DrawRecord::TEXTURE).size(), 2u);
    EXPECT_EQ(ofKind(DrawRecord::SPRITE).size(), 4u);
}

TEST_F(Draw, ANodeClippedBelowTheClipAreaIsNotDrawn) {
    load(std::string(kHead) + "screen 1\n"
                              "  sprite id=40 x=10 y=100 w=10 h=10 tex=red\n"
                              "  sprite id=41 x=10 y=300 w=10 h=10 tex=red\n");
    // The generator refuses clipped nodes below y 224; the flag is set in memory.
    SM_DLFindObjectByID(screenRoot(1), 40)->Flags |= SM_DLF_CLIP;
    // Both nodes carry the flag, so the one at y 100 shows that the flag alone does not hide a
    // node; only the one at 300, below the clip area's 224, is left out.
    SM_DLFindObjectByID(screenRoot(1), 41)->Flags |= SM_DLF_CLIP;
    drawScreen(1);
    const auto s = ofKind(DrawRecord::SPRITE);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Y(), 100.0f);
    // Drawing a clipped node narrows the shared clip area, which must be back at its full size
    // afterwards or it would cut whatever is drawn next.
    s32 L, T, R, B;
    ENG_Get2DClipArea(&L, &T, &R, &B);
    EXPECT_EQ(R, 640);
    EXPECT_EQ(B, 224);
}

TEST_F(Draw, ABadLookFontOrPaletteFallsBackOrDrawsNothing) {
    load(std::string(kHead) + "screen 1\n"
                              "  text id=40 x=0 y=0 w=200 h=10 font=f0 clut=1 string=AB\n");
    auto* t = reinterpret_cast<_sm_dltext*>(SM_DLFindObjectByID(screenRoot(1), 40));
    // The highlighted flag makes the text take its highlighted font and palette. A value of -1
    // there means none is given: the node's own is used and nothing is reported. Fonts 0 and 1
    // exist, and font f0 has palettes 0 and 1.
    t->Hdr.Flags |= SM_DLF_HIGHLIGHTED;
    const struct {
        s8 hfont, hclut, clut;
        size_t glyphs;
        const char* message;
    } cases[] = {
        {9, -1, 1, 2, "font 9 out of range"},     // past the font table: the node's own font
        {-1, 5, 1, 2, "palette 5 out of range"},  // past the font's palettes: the node's palette
        {-1, -1, 7, 0, "palette 7 out of range"}, // the node's own palette is bad: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The same loaded node serves all the cases, so each sets all three fields; a value left
        // from the case before would change which check is reached.
        t->FontHighlighted = c.hfont;
        t->FontHighlightedClut = c.hclut;
        t->FontClut = c.clut;
        draws.clear();
        SM_InitDListModule(640, 448); // forget the reports
        const std::string out = consoleOf([] { drawScreen(1); });
        EXPECT_EQ(ofKind(DrawRecord::SPRITE).size(), c.glyphs);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST_F(Draw, WithoutSpritesASpriteNodeDrawsNothing) {
    load("version bitmap\nlanguages 1\nstring AB \"AB\"\nscreen 1\n"
         "  rect id=40 x=0 y=0 w=10 h=10 colours=80FFFFFF,80FFFFFF,80FFFFFF,80FFFFFF\n");
    // A rectangle is loaded and then given the sprite type, so the drawing code meets a sprite
    // node while the resource holds no sprites to look it up in.
    SM_DLFindObjectByID(screenRoot(1), 40)->Type = SM_DL_SPRITE;
    drawScreen(1);
    EXPECT_TRUE(draws.empty());
}

TEST_F(Draw, GouraudCornersKeepTheirColoursUnderTheContextAlpha) {
    load(std::string(kHead) + "screen 1\n"
                              "  rect id=40 x=10 y=20 w=30 h=40 alpha=127 "
                              "colours=80FF0000,4000FF00,800000FF,80FFFFFF\n");
    drawScreen(1);
    const auto r = ofKind(DrawRecord::RECT);
    ASSERT_EQ(r.size(), 1u);
    // The menu lists the corners by rows (top-left, top-right, bottom-left, bottom-right), but the
    // quad goes round the outline, so the third colour, blue, ends in v4 and the fourth, white, in
    // v3.
    const _kv_quad& q = r[0].quad;
    EXPECT_EQ(q.v1.x, 10.0f);
    EXPECT_EQ(q.v3.y, 60.0f);
    EXPECT_EQ((std::vector<u32>{q.v1.r, q.v1.g, q.v1.b, q.v1.a}),
              (std::vector<u32>{255, 0, 0, 31}));                                             // top-left
    // The node's alpha of 127 brings the context to 63. A corner alpha of 0x80 keeps about half of
    // that, cut to 31, and 0x40 about a quarter, cut to 15.
    EXPECT_EQ((std::vector<u32>{q.v2.g, q.v2.a}), (std::vector<u32>{255, 15}));               // top-right
    EXPECT_EQ((std::vector<u32>{q.v3.r, q.v3.g, q.v3.b}), (std::vector<u32>{255, 255, 255})); // bottom-right
    EXPECT_EQ(q.v4.b, 255u);                                                                  // bottom-left
}

TEST_F(Draw, AButtonsInstanceShowsTheLookOfItsFlags) {
    load(std::string(kHead) + "screen 0\n"
                              "  rect id=100 x=0 y=0 w=10 h=10 colours=80100000,80100000,80100000,80100000\n"
                              "  rect id=101 x=0 y=0 w=10 h=10 colours=80200000,80200000,80200000,80200000\n"
                              "screen 1 focus=40\n"
                              "  button id=40 x=50 y=60 w=10 h=10\n"
                              "    instance id=41 x=0 y=0 w=10 h=10 link=0:100 hl=0:101\n");
    _smdlhdr* button = SM_DLFindObjectByID(screenRoot(1), 40);
    const struct {
        u16 flags;
        int records;
        u32 red;
    } cases[] = {{0, 1, 0x10}, {SM_DLF_HIGHLIGHTED, 1, 0x20}, {SM_DLF_DISABLED, 0, 0}};
    for (const auto& c : cases) {
        // Both look flags are cleared before the case's own is set, since the button keeps its
        // state from round to round; its other flags must stay, or it might no longer be drawn at
        // all.
        button->Flags = static_cast<u16>((button->Flags & ~(SM_DLF_HIGHLIGHTED | SM_DLF_DISABLED)) | c.flags);
        draws.clear();
        drawScreen(1);
        ASSERT_EQ(draws.size(), size_t(c.records)) << c.flags;
        if (c.records) {
            EXPECT_EQ(draws[0].quad.v1.r, c.red);
            EXPECT_EQ(draws[0].X(), 50.0f); // the linked node lands at the instance's place
            EXPECT_EQ(draws[0].Y(), 60.0f);
        }
    }
}

TEST_F(Draw, AClippedButtonOutsideTheClipAreaStillDrawsItsChildren) {
    load(std::string(kHead) + "screen 0\n"
                              "  rect id=100 x=0 y=0 w=10 h=10 colours=80100000,80100000,80100000,80100000\n"
                              "screen 1 focus=40\n"
                              "  button id=40 x=50 y=300 w=10 h=10\n"
                              "    instance id=41 x=0 y=0 w=10 h=10 link=0:100\n");
    // Only the button has the flag. Its own area is outside, but its child is not marked as
    // clipped, so the linked rectangle still has to appear at the button's y of 300.
    SM_DLFindObjectByID(screenRoot(1), 40)->Flags |= SM_DLF_CLIP; // below the clip area's 224
    drawScreen(1);
    ASSERT_EQ(ofKind(DrawRecord::RECT).size(), 1u);
    EXPECT_EQ(ofKind(DrawRecord::RECT)[0].Y(), 300.0f);
    s32 L, T, R, B;
    ENG_Get2DClipArea(&L, &T, &R, &B);
    EXPECT_EQ(B, 224); // restored
}

TEST_F(Draw, MergeBoundsOfDisjointRectanglesLeavesOnePixel) {
    _dl_bound a{0, 10, 0, 10};
    const _dl_bound b{20, 30, 0, 10};
    // The larger left edge is 20 and the smaller right edge 10, which would give an inverted
    // range. The bounds are left one pixel wide instead, 20 to 21, so only the return value of 0
    // tells a caller that nothing overlaps.
    EXPECT_EQ(SM_DLMergeBounds(&a, &b), 0);
    EXPECT_EQ(a.L, 20);
    EXPECT_EQ(a.R, 21);
}

TEST_F(Draw, FindByIdSearchesASubtreeBeforeTheNextSibling) {
    load(std::string(kHead) + "screen 1\n"
                              "  group id=40 x=0 y=0 w=10 h=10\n"
                              "    group id=41 x=0 y=0 w=10 h=10\n"
                              "      sprite id=50 x=1 y=0 w=10 h=10 tex=red\n"
                              "  sprite id=51 x=2 y=0 w=10 h=10 tex=red\n");
    // Two nodes now share ID 50: one two groups deep with x 1, and a later child of the root with
    // x 2. The x found tells which was reached first, and 1 means that the search goes down before
    // it goes on to the next sibling.
    SM_DLFindObjectByID(screenRoot(1), 51)->ID = 50; // the generator refuses duplicate IDs
    _smdlhdr* n = SM_DLFindObjectByID(screenRoot(1), 50);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->x, 1);
    EXPECT_EQ(SM_DLFindObjectByID(screenRoot(1), 40000), nullptr);
}

} // namespace
