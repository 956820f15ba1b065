// Resource registries, textures over stored bitmaps, geometries' material tables, object descriptions.
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/registries.h"

#include "base/x_memmap.h"
#include "hal/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Exercises the registries and the textures, geometries and descriptions kept in them, with images
// built in memory instead of read from the disc. StoredImage lays out header, pixels and palette;
// a CTexture made over it must find the pixel and palette addresses, read colours, or refuse
// damaged input. The registries are single shared instances, so TearDown empties those for
// textures and geometries before the HAL is taken down, and later cases can rely on ids that start
// at 0.
class Resources : public HalTest {
  protected:
    void TearDown() override {
        emptyRegistry<CTexture>();
        emptyRegistry<CGeometry>();
        HalTest::TearDown();
    }
};

// A stored image in a heap block: header, pixels from byte 64, the palette at the next 16-byte boundary.
struct StoredImage {
    // The struct owns this block and frees it in its destructor, so it must not be copied: two
    // copies would free the same block.
    u8* p;
    u32 size;
    StoredImage(u32 w, u32 h, u16 bpp, const std::vector<u8>& pixels, const std::vector<u32>& palette) {
        // Four-bit pixels are packed two to a byte with an odd one rounded up; 4 by 2 pixels take
        // (8 + 1) / 2 = 4 bytes.
        const u32 pixBytes = bpp == 4 ? (w * h + 1) / 2 : w * h * (bpp / 8);
        // For a 3 by 3 image of 8 bits, 9 bytes round up to 16 and the palette starts at 64 + 16 =
        // 80.
        const u32 palAt = 64 + ((pixBytes + 15) & ~15u);
        // The palette is padded to whole groups of four colours: 3 colours take 16 bytes, which
        // makes that image 96 bytes long.
        size = palAt + static_cast<u32>((palette.size() + 3) / 4 * 16);
        p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(size), "", 0));
        _FS_BITMAP hdr{};
        hdr.width = w, hdr.height = h, hdr.bitsPerPixel = bpp,
        hdr.numColors = static_cast<u32>(palette.size());
        hdr.pixdata = 0; // the pixels right after the header
        std::memcpy(p, &hdr, 64);
        std::memcpy(p + 64, pixels.data(), pixels.size());
        if (!palette.empty()) std::memcpy(p + palAt, palette.data(), 4 * palette.size());
    }
    ~StoredImage() { x_free(p); }
    _FS_BITMAP* bm() { return reinterpret_cast<_FS_BITMAP*>(p); }
};

TEST_F(Resources, RegistriesStartEmptyWithTheirCapacitiesAndGrowSilently) {
    EXPECT_EQ(CResourceStorage<CGeometry>::instance.count(), 0u);
    EXPECT_EQ(CResourceStorage<CGeometry>::instance.reservedSize, 160u);
    EXPECT_EQ(CResourceStorage<CTexture>::instance.reservedSize, 234u);
    EXPECT_EQ(CResourceStorage<CObjectDescription>::instance.reservedSize, 146u);
    EXPECT_EQ(CResourceStorage<CHavokCollide>::instance.reservedSize, 118u);
    EXPECT_EQ(CResourceStorage<CEnvelopeMap>::instance.reservedSize, 100u);
    EXPECT_EQ(CResourceStorage<CSoundStorage>::instance.reservedSize, 120u);
    CResourceStorage<CGeometry>& geos = CResourceStorage<CGeometry>::instance;
    // Fills the registry to its reserved size. The next add must still succeed, returning id 160
    // without a message.
    for (int i = 0; i < 160; ++i) geos.add(nullptr);
    const std::string printed = consoleOf([&] { EXPECT_EQ(geos.add(nullptr), 160); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(geos.count(), 161u);
    EXPECT_EQ(geos.get(161), nullptr); // an id naming nothing
    EXPECT_EQ(geos.get(-1), nullptr);
}

TEST_F(Resources, EightBitTextureReadsItsPalette) {
    const std::vector<u32> palette = {0x80102030u, 0x80405060u, 0x11223344u};
    // Rows of indices are 2 1 0, then 0 0 0, then 0 1 1, so three of the corners differ from one
    // another and show which pixel was read.
    StoredImage img(3, 3, 8, {2, 1, 0, 0, 0, 0, 0, 1, 1}, palette);
    CTexture t(img.bm(), img.size);
    EXPECT_EQ(t.fsBitmap.pixdata, ee_addr(img.p) + 64);
    EXPECT_EQ(t.fsBitmap.coldata, t.fsBitmap.pixdata + 16); // 9 bytes of pixels rounded up
    // Index 2 is 0x11223344: red is the low byte, 0x44, and alpha the high byte, 0x11.
    const _RGBA_GEO first = t.getPixelColor(0, 0);
    EXPECT_EQ(first.r, 0x44);
    EXPECT_EQ(first.g, 0x33);
    EXPECT_EQ(first.b, 0x22);
    EXPECT_EQ(first.a, 0x11);
    // 0.9 * 3 is 2.7, which truncates to column and row 2.
    const _RGBA_GEO last = t.getPixelColor(0.9f, 0.9f); // pixel (2, 2): index 1
    EXPECT_EQ(last.r, 0x60);
    EXPECT_EQ(last.a, 0x80);
    // Outside [0, 1): the nearest edge texel, never a byte beyond the image.
    EXPECT_EQ(t.getPixelColor(60.0f, 60.0f).r, 0x60); // (2, 2)
    EXPECT_EQ(t.getPixelColor(-0.5f, 0.0f).r, 0x44);  // (0, 0)
    EXPECT_EQ(t.getPixelColor(1.0f, -3.0f).r, 0x30);  // (2, 0)
}

TEST_F(Resources, OtherDepthsReadAsNothing) {
    // All 16 colours are non-zero, so a zero result shows that the palette was not consulted.
    StoredImage four(4, 2, 4, {0x21, 0x43, 0x65, 0x87}, std::vector<u32>(16, 0x80FFFFFFu));
    CTexture t4(four.bm(), four.size);
    EXPECT_EQ(t4.fsBitmap.coldata, t4.fsBitmap.pixdata + 16); // 4 bytes of pixels rounded up
    const _RGBA_GEO c = t4.getPixelColor(0, 0);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    StoredImage full(2, 2, 32, std::vector<u8>(16, 0xFF), {});
    // An image without colours must have no palette address, even though pixels follow its header.
    EXPECT_EQ(CTexture(full.bm(), full.size).fsBitmap.coldata, 0u);
}

TEST_F(Resources, ReplaceTexturesFillsSlotsFromTheList) {
    const uint32_t white[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    mkdisc::GeoModel model = mkdisc::makeCube(1, white);
    // Copies of the first material give the geometry three slots, enough to tell replaced, cleared
    // and untouched ones apart.
    model.materials.push_back(model.materials[0]);
    model.materials.push_back(model.materials[0]);
    Loaded g(mkdisc::writeGeometryImage(model));
    auto* geometry = new CGeometry(g.p, g.size);
    ASSERT_EQ(kvEngineGetGeoNumMaterials(geometry->geo), 3);
    // This points at the geometry's own table, so the later checks see what replaceTextures writes
    // without fetching it again.
    u32* table = static_cast<u32*>(kvEngineGetGeoMaterialTbl(geometry->geo));
    const u32 third = table[2];

    StoredImage img(3, 3, 8, std::vector<u8>(9, 0), {0x80FFFFFFu});
    for (int i = 0; i < 6; ++i) CResourceStorage<CTexture>::instance.add(new CTexture(img.bm(), img.size));
    // Slot 0 takes texture 5, -1 clears slot 1, and slot 2 has no entry and keeps its value.
    std::vector<s32> list = {5, -1};
    geometry->replaceTextures(&list);
    EXPECT_EQ(table[0], ee_addr(CResourceStorage<CTexture>::instance.get(5)));
    EXPECT_EQ(table[1], 0u);
    EXPECT_EQ(table[2], third); // beyond the list: unchanged
    // Five entries meet three slots, so the last two are ignored. Id 6 is one past the six
    // textures added and clears its slot.
    std::vector<s32> tooLong = {0, 1, 2, 3, 4}, beyond = {6};
    geometry->replaceTextures(&tooLong); // stops at the material count
    EXPECT_EQ(table[2], ee_addr(CResourceStorage<CTexture>::instance.get(2)));
    geometry->replaceTextures(&beyond);
    EXPECT_EQ(table[0], 0u);
    std::vector<s32> empty;
    // An empty list changes nothing, so slot 0 keeps the 0 that the call before left there.
    geometry->replaceTextures(&empty);
    EXPECT_EQ(table[0], 0u);
    delete geometry;
}

TEST(ObjectDescriptions, UniqueGeometryCount) {
    CObjectDescription d;
    EXPECT_EQ(d.numUniqueGeometry, 0);
    EXPECT_EQ(d.typeInfo, nullptr);
    // The id list keeps the repeat, while the count takes 7 once and -1 once, giving 2.
    for (s32 id : {7, 7, -1}) d.addGeometryId(id);
    EXPECT_EQ(d.geometryIdList, (std::vector<s32>{7, 7, -1}));
    EXPECT_EQ(d.numUniqueGeometry, 2);
}

} // namespace

namespace {

// Images whose pixels or palette reach past their end, or whose sides the upload cannot take, give an
// empty texture with a message: nothing is read outside the image, nothing is drawn.
TEST_F(Resources, DamagedStoredImagesGiveEmptyTextures) {
    // The damage function edits the header after the image is built. The cut shortens the size
    // passed to the texture, and 0xFFFF stands for a size of 40, less than the 64-byte header.
    struct Case {
        const char* what;
        void (*damage)(_FS_BITMAP&);
        u32 cut;
    };
    const Case cases[] = {
        {"pixels past the end", [](_FS_BITMAP& b) { b.height = 40; }, 0},
        {"pixel offset past the end", [](_FS_BITMAP& b) { b.pixdata = 0x70; }, 0},
        {"palette cut short", [](_FS_BITMAP&) {}, 16},
        {"palette of more than 256 colours", [](_FS_BITMAP& b) { b.numColors = 257; }, 0},
        {"width 0", [](_FS_BITMAP& b) { b.width = 0; }, 0},
        {"shorter than the header", [](_FS_BITMAP&) {}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Intact, this image has 64 bytes of pixels at 64 and 64 bytes of palette at 128, 192 in
        // all. A height of 40 would need 320 pixel bytes, and a cut of 16 ends the data at 176,
        // inside the palette.
        StoredImage img(8, 8, 8, std::vector<u8>(64, 1), std::vector<u32>(16, 0x80FFFFFFu));
        c.damage(*img.bm());
        const u32 size = c.cut == 0xFFFF ? 40 : img.size - c.cut;
        std::string said;
        said = consoleOf([&] {
            // The texture is made inside the capture so that its message is caught, and then
            // sampled to show that an empty one can still be asked for a colour.
            CTexture t(img.bm(), size);
            EXPECT_EQ(t.fsBitmap.width, 0u);
            EXPECT_EQ(t.fsBitmap.pixdata, 0u);
            EXPECT_EQ(t.getPixelColor(0.5f, 0.5f).a, 0.0f);
        });
        EXPECT_NE(said.find("CTexture: damaged image"), std::string::npos) << said;
    }
}

// Damaged copies of stored images of each depth, as the disc builder writes them: the texture is made,
// its texels read and it is uploaded through the HAL to the GS.
TEST_F(Resources, DamagedStoredImagesAreRefusedOrUsed) {
    for (u16 bits : {4, 8, 32}) {
        mkdisc::BitmapImage b = mkdisc::makeCheckerBitmap(16, 0x80FF0000u, 0x800000FFu, bits);
        const mkdisc::Bytes sample = mkdisc::writeFsBitmap(b);
        const std::string name = "bitmap (_FS_BITMAP, " + std::to_string(bits) + "-bit)";
        const kvtest::MutationStats st = kvtest::runMutations(
            name.c_str(),
            kvtest::Mutator(sample, 40 + bits, {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {48, 4}, {52, 4}}),
            kvtest::mutationCount(600), [](u8* p, u32 size) {
                CTexture t(reinterpret_cast<_FS_BITMAP*>(p), size);
                // The last step samples at (2, -1), outside the image on both axes, so damaged
                // sizes also meet the edge clamping.
                for (f32 u : {0.0f, 0.3f, 0.99f, 2.0f}) t.getPixelColor(u, 1.0f - u);
                kvEngineBeginFrame();
                const bool took = t.fsBitmap.width != 0;
                // Width 0 marks a refused image, which must not be uploaded. The same flag is
                // returned as the verdict on this copy.
                if (took) kvTextureLoadTextureMem(&t.fsBitmap);
                kvEngineEndFrame();
                kvEngineBeginFrame();
                // The work is pumped to completion before returning, because the texture is a
                // local and is destroyed when the callback ends.
                pumpUntilComplete();
                kvEngineEndFrame();
                pumpUntilComplete();
                return took;
            });
        EXPECT_EQ(st.silent, 0u) << st.firstSilent;
        // At least one copy must be refused, or the run would also pass with a texture class that
        // accepted everything.
        EXPECT_GT(st.refused, 0u);
    }
}

} // namespace
