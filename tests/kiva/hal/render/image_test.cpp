#include "hal2d_fixture.h"

#include "tools/mkdisc/bitmap_writer.h"
#include "util/font/font.h"

#include <cmath>

namespace {

u32 rgb(u32 px) { return px & 0xFFFFFF; }
u32 channel(u32 px, int c) { return (px >> (8 * c)) & 0xFF; }

// The displayed picture is the 640 x 448 frame stretched to 512 rows; on the odd field the down-sample
// reads from frame row 2 and the display starts one row lower (field parity p from DISPFB's DBY).
struct DisplayMap {
    int p;
    DisplayMap() : p(static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF)) {}
    double row(double frameY) const { return (frameY - 2 * p) * 512.0 / 448.0 - p; }
};

// Every display pixel wholly inside the frame rectangle [x0, x1) x [y0, y1) has colour inside, every
// pixel wholly outside it (a pixel of filter away) has colour outside.
void expectRect(const std::vector<uint32_t>& img, double x0, double y0, double x1, double y1, u32 inside,
                u32 outside) {
    const DisplayMap m;
    const double top = m.row(y0), bottom = m.row(y1);
    int wrongIn = 0, wrongOut = 0;
    for (int y = 0; y < 504; ++y) { // the odd field leaves the last display rows dark
        for (int x = 0; x < 640; ++x) {
            const u32 c = rgb(img[y * 640 + x]);
            const bool in = x >= x0 + 1 && x + 1 <= x1 - 1 && y >= top + 1 && y + 1 <= bottom - 1;
            const bool out = x + 1 <= x0 - 1 || x >= x1 + 1 || y + 1 <= top - 1 || y >= bottom + 1;
            if (in && c != inside) ++wrongIn;
            if (out && c != outside) ++wrongOut;
        }
    }
    EXPECT_EQ(wrongIn, 0) << "inside (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
    EXPECT_EQ(wrongOut, 0) << "outside (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
}

TEST_F(Hal2dTest, UntexturedQuadLandsOnItsRectangle) {
    kvDisplaySetBackColor(0, 0, 64);
    showFrames([&] {
        kvDisplayActivateView(&view2d);
        kvRenderContextDisable(KV_RENDER_TEXTURE | KV_RENDER_ALPHA);
        _kv_quad q = flatQuad(140, 70, 280, 210, 255, 255, 255);
        kvPrimDrawQuad(&q);
    });
    const auto img = display();
    expectRect(img, 140, 70, 280, 210, 0xFFFFFF, 0x400000);
    // The top edge row is covered as far as the rectangle reaches into it.
    const DisplayMap m;
    const double top = m.row(70);
    const int edge = static_cast<int>(std::floor(top));
    const double cover = edge + 1 - top;
    EXPECT_NEAR(channel(img[edge * 640 + 200], 0) / 255.0, cover, 0.1);
}

} // namespace

namespace {

// A stored bitmap image as the disc carries it, loaded into the heap with its two offsets made addresses.
struct LoadedBitmap {
    u8* block;
    _FS_BITMAP* bm;
    explicit LoadedBitmap(const mkdisc::Bytes& image) {
        block = static_cast<u8*>(x_fn_malloc(static_cast<s32>(image.size()), "", 0));
        std::memcpy(block, image.data(), image.size());
        bm = reinterpret_cast<_FS_BITMAP*>(block);
        bm->pixdata = ee_addr(block + 64 + bm->pixdata);
        bm->coldata = bm->palettized ? ee_addr(block + 64) + bm->coldata : 0;
    }
    ~LoadedBitmap() { x_free(block); }
};

// Point sampling in both primitive contexts, so texel colours arrive unfiltered.
void pointSampling() {
    renderEnvironment[0].tex1 = renderEnvironment[1].tex1 = 0;
    kvPrimSetNewDrawEnvironment();
}

_kv_quad texturedQuad(f32 x0, f32 y0, f32 x1, f32 y1) {
    _kv_quad q = Hal2dTest::flatQuad(x0, y0, x1, y1, 128, 128, 128);
    q.v2.s = q.v3.s = 1.0f;
    q.v3.t = q.v4.t = 1.0f;
    return q;
}

u32 colourOf(u32 i) { return (i & 0xFF) | (255 - (i & 0xFF)) << 8 | ((i * 7) & 0xFF) << 16 | 0x80u << 24; }

struct TextureCase {
    u16 bpp;
    u32 colours;
};
class TexturedQuad : public Hal2dTest, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TexturedQuad, ShowsItsPaletteColours) {
    const TextureCase& c = GetParam();
    mkdisc::BitmapImage img;
    img.width = img.height = 16;
    img.bitsPerPixel = c.bpp;
    for (u32 i = 0; i < 256; ++i) img.indices.push_back(static_cast<u8>(i % c.colours));
    for (u32 i = 0; i < c.colours; ++i) img.palette.push_back(colourOf(i * (256 / c.colours)));
    LoadedBitmap tex(mkdisc::writeFsBitmap(img));
    showFrames([&] {
        kvDisplayActivateView(&view2d);
        kvRenderContextEnable(KV_RENDER_TEXTURE);
        kvRenderContextDisable(KV_RENDER_ALPHA);
        pointSampling();
        kvDisplaySetActiveTexture(kvTextureLoadTextureMem(tex.bm));
        _kv_quad q = texturedQuad(0, 0, 320, 320);
        kvPrimDrawQuad(&q);
    });
    const auto shown = display();
    const DisplayMap m;
    int wrong = 0;
    for (u32 i = 0; i < 256; ++i) {
        const int x = static_cast<int>(i % 16) * 20 + 10;
        const int y = static_cast<int>(std::lround(m.row((i / 16) * 20 + 10)));
        const u32 want = colourOf((i % c.colours) * (256 / c.colours)) & 0xFFFFFF;
        if (rgb(shown[y * 640 + x]) != want && wrong++ < 4)
            ADD_FAILURE() << "texel " << i << ": " << std::hex << rgb(shown[y * 640 + x]) << " not " << want;
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TexturedQuad, ::testing::Values(TextureCase{4, 16}, TextureCase{8, 256}));

TEST_F(Hal2dTest, HalfAlphaOverRedGivesTheBlendFormula) {
    kvDisplaySetBackColor(255, 0, 0);
    showFrames([&] {
        kvDisplayActivateView(&view2d);
        kvRenderContextDisable(KV_RENDER_TEXTURE);
        kvRenderContextEnable(KV_RENDER_ALPHA);
        _kv_quad q = flatQuad(100, 70, 300, 280, 40, 0, 255, 64);
        kvPrimDrawQuad(&q);
    });
    const auto img = display();
    // (Cs - Cd) x As / 128 + Cd per channel, with the GS's arithmetic shift.
    auto blend = [](int cs, int cd) { return ((cs - cd) * 64 >> 7) + cd; };
    const u32 px = img[static_cast<int>(DisplayMap().row(175)) * 640 + 200];
    EXPECT_EQ(channel(px, 0), static_cast<u32>(blend(40, 255)));
    EXPECT_EQ(channel(px, 1), 0u);
    EXPECT_EQ(channel(px, 2), static_cast<u32>(blend(255, 0)));
    EXPECT_EQ(rgb(img[20 * 640 + 20]), 0x0000FFu); // the background
}

TEST_F(Hal2dTest, TextRendersGlyphForGlyph) {
    _font* f = kvFontCreateFromFile("FONTS\\uni18.fnt", 1);
    ASSERT_NE(f, nullptr);
    kvDisplaySetBackColor(0, 0, 0);
    std::vector<std::vector<_kv_vertex>> quads;
    const char* text = "Kiva HAL: e#te\\ 2D";
    showFrames([&] {
        kvRenderContextDisable(KV_RENDER_TEXTURE | KV_RENDER_ALPHA);
        const s32 from = kvDmaBuild->numTasks;
        kvFontPrintfXY(f, 64, 105, "%s", text);
        quads = drawnQuads(from);
    });
    const auto img = display();
    const DisplayMap m;
    const f32 ax = f->viewPort.kvViewAspectRatioX, ay = f->viewPort.kvViewAspectRatioY; // view to frame
    const _font_data* d = f->data;
    const u8* bitmap = static_cast<const u8*>(host_ptr(d->bitmapData));
    std::vector<int> owner(640 * 512, -1); // which glyph's quad (grown by a pixel of filter) covers a pixel
    size_t glyph = 0;
    const std::string t(text);
    ASSERT_EQ(quads.size(), t.size() - std::count(t.begin(), t.end(), ' ')); // every character but the spaces
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') continue;
        const _char_data& cd = d->charData[static_cast<u8>(*c)];
        const auto& q = quads[glyph];
        // The glyph's ink in the font bitmap, and on the screen within its quad.
        double inkFont = 0, inkShown = 0;
        for (int y = cd.bounds.topLeft.y; y < cd.bounds.botRight.y; ++y)
            for (int x = cd.bounds.topLeft.x; x < cd.bounds.botRight.x; ++x)
                inkFont += bitmap[y * d->bitmapWidth + x];
        const int x0 = static_cast<int>(ax * q[0].x) - 1, x1 = static_cast<int>(ax * q[2].x) + 1;
        const int y0 = static_cast<int>(m.row(ay * q[0].y)) - 1,
                  y1 = static_cast<int>(m.row(ay * q[2].y)) + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                inkShown += channel(img[y * 640 + x], 1);
                owner[y * 640 + x] = static_cast<int>(glyph);
            }
        if (*c != '#' && *c != '\\') { // marks share their pixels with the letter below
            EXPECT_GT(inkShown, 0.7 * inkFont * ay * 512 / 448) << "'" << *c << "'";
            EXPECT_LT(inkShown, 1.5 * inkFont * ay * 512 / 448) << "'" << *c << "'";
        }
        ++glyph;
    }
    int stray = 0;
    for (int i = 0; i < 640 * 504; ++i)
        if (owner[i] < 0 && rgb(img[i]) != 0) ++stray;
    EXPECT_EQ(stray, 0); // no ink outside the glyphs' quads
    kvFontDestroy(f);
}

} // namespace
