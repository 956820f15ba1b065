// Damaged geometry images of every kind (plain, instanced, skinned strip with and without lighting,
// terrain), made by the disc builder's writer, prepared and drawn through the engine to the GS.
#include "geo_fixture.h"
#include "tests/support/mutation.h"

#include "hal/display.h"
#include "hal/hardware/hdma.h"

namespace {

using kvtest::Field;

const uint32_t kFaces[6] = {0x80000040u, 0x80004000u, 0x80400000u, 0x80004040u, 0x80400040u, 0x80404000u};

// Header counts and offsets, the skeleton's count, the first block's size and every bitmap record's
// fields.
std::vector<Field> geoFields(const mkdisc::Bytes& b) {
    std::vector<Field> f = {{8, 4}, {12, 4}, {24, 4}, {28, 4}, {160, 4}, {176, 4}};
    u32 n, table;
    std::memcpy(&n, &b[8], 4);
    std::memcpy(&table, &b[12], 4);
    u32 at = table + 4 * ((n + 3) & ~3u);
    for (u32 i = 0; i < n && at + 64 <= b.size(); ++i) {
        for (u32 o : {0u, 4u, 8u, 48u}) f.push_back({at + o, 4});
        f.push_back({at + 12, 2});
        f.push_back({at + 14, 2});
        _FS_BITMAP bm;
        std::memcpy(&bm, &b[at], 64);
        const u64 px = u64{bm.width} * bm.height;
        at += 64 + static_cast<u32>(bm.palettized ? (bm.bitsPerPixel == 4 ? px / 2 : px) + bm.numColors * 4
                                                  : px * (bm.bitsPerPixel >> 3));
    }
    return f;
}

class GeoMutation : public GeoFrameTest {
  protected:
    // Prepares the copy and, when it is taken, draws it in one whole frame the way kind says.
    template <class Draw> static kvtest::Reader reader(Draw draw) {
        return [draw](u8* p, u32 size) {
            const bool took = kvEngineInitGeo(p, size) == 1;
            kvEngineBeginFrame();
            kvDisplayActivateView(&defaultEngineView);
            if (took) draw(p);
            kvEngineEndFrame();
            kvEngineBeginFrame(); // the frame's packets go out now, while the copy is still loaded
            pumpUntilComplete();
            kvEngineEndFrame();
            pumpUntilComplete();
            return took;
        };
    }
    static void check(const char* name, const mkdisc::Bytes& sample, u64 seed, u32 count,
                      const kvtest::Reader& read) {
        const kvtest::MutationStats st =
            kvtest::runMutations(name, kvtest::Mutator(sample, seed, geoFields(sample)), count, read);
        EXPECT_EQ(st.silent, 0u) << st.firstSilent;
        EXPECT_GT(st.refused, 0u);
    }
    static void drawPlain(u8* p) {
        _matrix4 m = placed(0, 0, 6, 30, 30);
        kvEngineSetLocalToWorld(&m);
        kvDisplayActivateView(&defaultEngineView);
        kvEngineDrawGeometry(p);
    }
};

TEST_F(GeoMutation, PlainImages) {
    mkdisc::GeoModel cube = mkdisc::makeCube(2, kFaces);
    cube.materials.push_back(cube.materials[0]);
    cube.materials[1].bitmap = mkdisc::makeCheckerBitmap(16, 0x80FFFFFFu, 0x80000000u, 8);
    check("geometry (plain)", mkdisc::writeGeometryImage(cube), 1, kvtest::mutationCount(600),
          reader(drawPlain));
}

TEST_F(GeoMutation, InstancedImages) {
    mkdisc::GeoModel cube = mkdisc::makeCube(1, kFaces);
    cube.materials[0].bitmap = mkdisc::makeCheckerBitmap(16, 0x80FFFFFFu, 0x80000000u, 32);
    check("geometry (instanced)", mkdisc::writeGeometryImage(cube), 2, kvtest::mutationCount(600),
          reader([](u8* p) {
              kvDisplaySetMode(0x40000);
              _matrix4 m[3] = {placed(-2, 0, 8), placed(0, 0, 8), placed(2, 0, 8)};
              _RGBA_GEO c[3] = {{128, 128, 128, 128}, {128, 0, 0, 128}, {0, 128, 0, 128}};
              kvEngineSetUniScaleInstanceGeo(p, m, 3);
              kvEngineDrawInstanceGeometry(p, m, c, 3);
              kvDisplaySetMode(0);
          }));
}

TEST_F(GeoMutation, SkinnedImages) {
    for (bool lit : {false, true}) {
        check(lit ? "geometry (skinned, lit)" : "geometry (skinned)",
              mkdisc::writeGeometryImage(mkdisc::makeJointedFigure(lit)), lit ? 4 : 3,
              kvtest::mutationCount(300), reader([](u8* p) {
                  _geo_skeleton s{};
                  if (kvEngineGetSkeleton(p, &s)) {
                      std::vector<_matrix4> palette(KV_ENGINE_MAX_BONES);
                      for (_matrix4& m : palette) M4_Identity(&m);
                      kvEngineSetBoneArray(palette.data(), &s);
                  }
                  drawPlain(p);
              }));
    }
}

TEST_F(GeoMutation, TerrainImages) {
    // A plain image's blocks are framed as a terrain image's are; the draw sends them unchanged.
    check("geometry (terrain)", mkdisc::writeGeometryImage(mkdisc::makeCube(2, kFaces)), 5,
          kvtest::mutationCount(600), reader([](u8* p) { kvEngineDrawTerrain(p); }));
}

} // namespace
