// Preparation of geometry images made by the mkdisc writer: relocation, and damaged images refused.
#include "geo_fixture.h"

#include "base/x_memory.h"
#include "base/x_stdio.h"
#include "platform/ee/ee_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using mkdisc::Bytes;

class Geo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        x_MemoryInit();
        x_InitSTDIO(); // console messages
    }
    template <class F> static std::string consoleOf(F fn) {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
};

mkdisc::GeoModel fiveMaterials() {
    const uint32_t c[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    mkdisc::GeoModel m = mkdisc::makeCube(2, c);
    m.materials.resize(5, m.materials[0]);
    m.materials[0].bitmap = mkdisc::makeCheckerBitmap(16, 1, 2, 4);  // 128 pixel bytes, 64 of palette
    m.materials[1].bitmap = mkdisc::makeCheckerBitmap(16, 1, 2, 8);  // 256 + 1024
    m.materials[2].bitmap = mkdisc::makeCheckerBitmap(64, 1, 2, 32); // 64 x 64 x 4
    m.materials[2].bitmap.width = 64, m.materials[2].bitmap.height = 32;
    m.materials[2].bitmap.rgba.resize(64 * 32);
    return m;
}

TEST_F(Geo, RelocationTurnsTableAndBitmapOffsetsIntoAddresses) {
    Loaded g(mkdisc::writeGeometryImage(fiveMaterials()));
    const u32 table = g.h().materialOffset, base = ee_addr(g.p);
    ASSERT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    EXPECT_EQ(kvEngineGetGeoNumMaterials(g.p), 5);
    EXPECT_EQ(kvEngineGetGeoMaterialTbl(g.p), g.p + table);
    const u32* t = static_cast<const u32*>(kvEngineGetGeoMaterialTbl(g.p));
    EXPECT_EQ(t[0], base + table + 32); // 5 entries padded to 8
    auto* b0 = host_ptr_as<_FS_BITMAP>(t[0]);
    EXPECT_EQ(b0->pixdata, t[0] + 64);
    EXPECT_EQ(b0->coldata, b0->pixdata + 128); // 16 x 16 at 4 bits
    EXPECT_EQ(t[1], b0->coldata + 16 * 4);     // the next bitmap right after the 16-colour palette
    auto* b1 = host_ptr_as<_FS_BITMAP>(t[1]);
    EXPECT_EQ(b1->coldata, b1->pixdata + 256);
    EXPECT_EQ(t[2], b1->coldata + 256 * 4);
    EXPECT_EQ(t[3], t[2] + 64 + 8192); // 64 x 32 at 32 bits
    EXPECT_EQ(host_ptr_as<_FS_BITMAP>(t[2])->coldata, 0u);
    EXPECT_EQ(g.h().vertexInfoOffset, base + table);
    EXPECT_TRUE(kvEngineGeoUsable(g.p, GEO_OK_BLOCKS | GEO_OK_GEOMETRY | GEO_OK_INSTANCED, "test"));

    // A second preparation changes nothing.
    Bytes before(g.p, g.p + g.size);
    EXPECT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    EXPECT_EQ(0, std::memcmp(before.data(), g.p, g.size));
}

TEST_F(Geo, SkeletonIsFoundOnlyInSkinnedImages) {
    Loaded fig(mkdisc::writeGeometryImage(mkdisc::makeJointedFigure(false)));
    ASSERT_EQ(kvEngineInitGeo(fig.p, fig.size), 1);
    _geo_skeleton s{};
    ASSERT_EQ(kvEngineGetSkeleton(fig.p, &s), 1);
    EXPECT_EQ(s.boneCount, 27u);
    EXPECT_EQ(reinterpret_cast<u8*>(s.bones), fig.p + 176);
    EXPECT_STREQ(s.bones[5].name, "head");
    Loaded cube(mkdisc::writeGeometryImage(fiveMaterials()));
    _geo_skeleton untouched{7, nullptr};
    EXPECT_EQ(kvEngineGetSkeleton(cube.p, &untouched), 0);
    EXPECT_EQ(untouched.boneCount, 7u);
}

TEST_F(Geo, DamagedImagesAreRefusedAndLeftAsTheyWere) {
    struct Case {
        const char* what;
        bool skinned;
        std::function<void(Loaded&)> damage;
        u32 cut; // bytes cut off the end
    };
    const Case cases[] = {
        {"material count", false, [](Loaded& g) { g.h().numMaterials = 1000000; }, 0},
        {"negative material count", false, [](Loaded& g) { g.h().numMaterials = -1; }, 0},
        {"table offset", false, [](Loaded& g) { g.h().materialOffset = g.size; }, 0},
        {"bitmap size", false,
         [](Loaded& g) { std::memcpy(g.p + g.h().materialOffset + 32, "\xff\xff\x00\x00", 4); }, 0},
        {"bitmap past the end", false, [](Loaded&) {}, 100},
        {"block size", false,
         [](Loaded& g) {
             u32 big = 0x100000;
             std::memcpy(g.p + 160 + 16, &big, 4);
         },
         0},
        {"bone count", true,
         [](Loaded& g) {
             u32 n = 41;
             std::memcpy(g.p + 160, &n, 4);
         },
         0},
        {"short header", false, [](Loaded&) {}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded g(mkdisc::writeGeometryImage(c.skinned ? mkdisc::makeJointedFigure(false) : fiveMaterials()));
        c.damage(g);
        const u32 size = c.cut == 0xFFFFFFFF ? 100 : g.size - c.cut;
        Bytes before(g.p, g.p + g.size);
        EXPECT_EQ(kvEngineInitGeo(g.p, size), 0);
        if (size >= 160) {
            EXPECT_EQ(g.h().xref, u32{GEO_MARK});
            std::memcpy(g.p + 20, before.data() + 20, 4); // the mark is the one change
        }
        EXPECT_EQ(0, std::memcmp(before.data(), g.p, g.size));
        EXPECT_FALSE(kvEngineGeoUsable(g.p, GEO_OK_BLOCKS, "test"));
    }
}

// One material with the given bitmap; its record sits right after the one-entry (padded to four) table.
struct OneBitmap {
    Loaded g;
    u32 record;
    explicit OneBitmap(const mkdisc::BitmapImage& b) : g(image(b)) { record = g.h().materialOffset + 16; }
    static mkdisc::Bytes image(const mkdisc::BitmapImage& b) {
        const uint32_t c[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
        mkdisc::GeoModel m = mkdisc::makeCube(2, c);
        m.materials[0].bitmap = b;
        return mkdisc::writeGeometryImage(m);
    }
    _FS_BITMAP& bitmap() { return *reinterpret_cast<_FS_BITMAP*>(g.p + record); }
};

// The size check counts what the texture upload reads: pixels by the depth alone (palettized or not) and
// the palette in whole quadwords. Each image is cut right where the layout's own count ends.
TEST_F(Geo, BitmapsAreCheckedForWhatTheUploadReads) {
    struct Case {
        const char* what;
        mkdisc::BitmapImage bitmap;
        void (*damage)(_FS_BITMAP&);
        u32 layoutBytes; // pixels and palette after the record, as the layout counts them after the damage
    };
    const Case cases[] = {
        {"4-bit bitmap not palettized (upload sends w h / 2)", mkdisc::makeCheckerBitmap(16, 1, 2, 4),
         [](_FS_BITMAP& b) { b.palettized = 0; }, 0},
        {"palettized 32-bit bitmap (upload sends 4 w h)", mkdisc::makeCheckerBitmap(16, 1, 2, 32),
         [](_FS_BITMAP& b) { b.palettized = 1, b.numColors = 0; }, 256},
        {"palette of 13 colours (upload sends 4 quadwords)", mkdisc::makeCheckerBitmap(16, 1, 2, 8),
         [](_FS_BITMAP& b) { b.numColors = 13; }, 256 + 52},
        {"palette of more than 256 colours", mkdisc::makeCheckerBitmap(16, 1, 2, 8),
         [](_FS_BITMAP& b) { b.numColors = 300; }, 256 + 1200},
        {"width 0", mkdisc::makeCheckerBitmap(16, 1, 2, 32), [](_FS_BITMAP& b) { b.width = 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBitmap o(c.bitmap);
        c.damage(o.bitmap());
        const u32 size = std::min(o.record + 64 + c.layoutBytes, o.g.size);
        const std::string said = consoleOf([&] { EXPECT_EQ(kvEngineInitGeo(o.g.p, size), 0); });
        EXPECT_NE(said.find("bitmap size of material 0"), std::string::npos) << said;
    }
    // The undamaged images pass whole.
    for (u16 bits : {4, 8, 32}) {
        OneBitmap o(mkdisc::makeCheckerBitmap(16, 1, 2, bits));
        EXPECT_EQ(kvEngineInitGeo(o.g.p, o.g.size), 1) << bits;
    }
}

// An image shorter than its header is refused before any of it is read, whatever its bytes say.
TEST_F(Geo, ShortImageIsRefusedBeforeItsMarkIsRead) {
    Loaded g(mkdisc::writeGeometryImage(fiveMaterials()));
    ASSERT_EQ(kvEngineInitGeo(g.p, g.size), 1); // the mark now says "prepared and drawable"
    const std::string said = consoleOf([&] { EXPECT_EQ(kvEngineInitGeo(g.p, 16), 0); });
    EXPECT_NE(said.find("shorter than its header"), std::string::npos) << said;
}

TEST_F(Geo, UnpreparedImagesAreNotDrawable) {
    Loaded g(mkdisc::writeGeometryImage(fiveMaterials()));
    EXPECT_FALSE(kvEngineGeoUsable(g.p, GEO_OK_BLOCKS, "test"));
    EXPECT_FALSE(kvEngineGeoUsable(nullptr, GEO_OK_BLOCKS, "test"));
}

} // namespace
