// Resource registries, textures over stored bitmaps, geometries' material tables, object descriptions.
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/registries.h"

#include "base/x_memmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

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
    u8* p;
    StoredImage(u32 w, u32 h, u16 bpp, const std::vector<u8>& pixels, const std::vector<u32>& palette) {
        const u32 pixBytes = bpp == 4 ? (w * h + 1) / 2 : w * h;
        const u32 palAt = 64 + ((pixBytes + 15) & ~15u);
        p = static_cast<u8*>(x_fn_malloc(static_cast<s32>(palAt + 4 * palette.size() + 16), "", 0));
        _FS_BITMAP hdr{};
        hdr.width = w, hdr.height = h, hdr.bitsPerPixel = bpp,
        hdr.numColors = static_cast<u32>(palette.size());
        hdr.pixdata = 0; // the pixels right after the header
        std::memcpy(p, &hdr, 64);
        std::memcpy(p + 64, pixels.data(), pixels.size());
        std::memcpy(p + palAt, palette.data(), 4 * palette.size());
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
    for (int i = 0; i < 160; ++i) geos.add(nullptr);
    const std::string printed = consoleOf([&] { EXPECT_EQ(geos.add(nullptr), 160); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(geos.count(), 161u);
    EXPECT_EQ(geos.get(161), nullptr); // an id naming nothing
    EXPECT_EQ(geos.get(-1), nullptr);
}

TEST_F(Resources, EightBitTextureReadsItsPalette) {
    const std::vector<u32> palette = {0x80102030u, 0x80405060u, 0x11223344u};
    StoredImage img(3, 3, 8, {2, 1, 0, 0, 0, 0, 0, 1, 1}, palette);
    CTexture t(img.bm());
    EXPECT_EQ(t.fsBitmap.pixdata, ee_addr(img.p) + 64);
    EXPECT_EQ(t.fsBitmap.coldata, t.fsBitmap.pixdata + 16); // 9 bytes of pixels rounded up
    const _RGBA_GEO first = t.getPixelColor(0, 0);
    EXPECT_EQ(first.r, 0x44);
    EXPECT_EQ(first.g, 0x33);
    EXPECT_EQ(first.b, 0x22);
    EXPECT_EQ(first.a, 0x11);
    const _RGBA_GEO last = t.getPixelColor(0.9f, 0.9f); // pixel (2, 2): index 1
    EXPECT_EQ(last.r, 0x60);
    EXPECT_EQ(last.a, 0x80);
    // Outside [0, 1): the nearest edge texel, never a byte beyond the image.
    EXPECT_EQ(t.getPixelColor(60.0f, 60.0f).r, 0x60); // (2, 2)
    EXPECT_EQ(t.getPixelColor(-0.5f, 0.0f).r, 0x44);  // (0, 0)
    EXPECT_EQ(t.getPixelColor(1.0f, -3.0f).r, 0x30);  // (2, 0)
}

TEST_F(Resources, OtherDepthsReadAsNothing) {
    StoredImage four(4, 2, 4, {0x21, 0x43, 0x65, 0x87}, std::vector<u32>(16, 0x80FFFFFFu));
    CTexture t4(four.bm());
    EXPECT_EQ(t4.fsBitmap.coldata, t4.fsBitmap.pixdata + 16); // 4 bytes of pixels rounded up
    const _RGBA_GEO c = t4.getPixelColor(0, 0);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    StoredImage full(2, 2, 32, std::vector<u8>(16, 0xFF), {});
    EXPECT_EQ(CTexture(full.bm()).fsBitmap.coldata, 0u);
}

TEST_F(Resources, ReplaceTexturesFillsSlotsFromTheList) {
    const uint32_t white[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    mkdisc::GeoModel model = mkdisc::makeCube(1, white);
    model.materials.push_back(model.materials[0]);
    model.materials.push_back(model.materials[0]);
    Loaded g(mkdisc::writeGeometryImage(model));
    auto* geometry = new CGeometry(g.p, g.size);
    ASSERT_EQ(kvEngineGetGeoNumMaterials(geometry->geo), 3);
    u32* table = static_cast<u32*>(kvEngineGetGeoMaterialTbl(geometry->geo));
    const u32 third = table[2];

    StoredImage img(3, 3, 8, std::vector<u8>(9, 0), {0x80FFFFFFu});
    for (int i = 0; i < 6; ++i) CResourceStorage<CTexture>::instance.add(new CTexture(img.bm()));
    std::vector<s32> list = {5, -1};
    geometry->replaceTextures(&list);
    EXPECT_EQ(table[0], ee_addr(CResourceStorage<CTexture>::instance.get(5)));
    EXPECT_EQ(table[1], 0u);
    EXPECT_EQ(table[2], third); // beyond the list: unchanged
    std::vector<s32> tooLong = {0, 1, 2, 3, 4}, beyond = {6};
    geometry->replaceTextures(&tooLong); // stops at the material count
    EXPECT_EQ(table[2], ee_addr(CResourceStorage<CTexture>::instance.get(2)));
    geometry->replaceTextures(&beyond);
    EXPECT_EQ(table[0], 0u);
    std::vector<s32> empty;
    geometry->replaceTextures(&empty);
    EXPECT_EQ(table[0], 0u);
    delete geometry;
}

TEST(ObjectDescriptions, UniqueGeometryCount) {
    CObjectDescription d;
    EXPECT_EQ(d.numUniqueGeometry, 0);
    EXPECT_EQ(d.typeInfo, nullptr);
    for (s32 id : {7, 7, -1}) d.addGeometryId(id);
    EXPECT_EQ(d.geometryIdList, (std::vector<s32>{7, 7, -1}));
    EXPECT_EQ(d.numUniqueGeometry, 2);
}

} // namespace
