// The sample disc's master data pack and high-detail files, read by the system's own readers: every
// sub-file of the pack's map as its kind (motions, hulls, geometries, textures through the registries,
// fonts, the stunt and cheat trees, the credits, menu samples, track texts) and the labels' runs.
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "platform/physics/havok.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/registries.h"

#include "util/animation/anim.h"
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "util/font/font.h"
#include "hal/geometry.h"
#include "hal/hardware/ps2sound.h"

#include "rider_bike.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

enum Kind { MOTION, HULL, GEOMETRY, TEXTURE, FONT, STUNT_TREE, CHEAT_TREE, CREDITS, SAMPLE, TEXTS };

// The pack's map by number; every number not listed is a texture.
Kind kindOf(u32 i) {
    struct Range {
        u32 first, last;
        Kind kind;
    } static const ranges[] = {
        {0, 76, MOTION},        {77, 80, HULL},         {84, 84, HULL},       {389, 389, HULL},
        {85, 92, GEOMETRY},     {223, 223, GEOMETRY},   {388, 388, GEOMETRY}, {158, 158, FONT},
        {244, 244, STUNT_TREE}, {245, 245, CHEAT_TREE}, {246, 246, CREDITS},  {250, 261, SAMPLE},
        {263, 387, TEXTS},
    };
    for (const Range& r : ranges)
        if (i >= r.first && i <= r.last) return r.kind;
    return TEXTURE;
}

s32 word(const u8* p, u32 at) {
    s32 v;
    std::memcpy(&v, p + at, 4);
    return v;
}

class MasterPack : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    }
    void TearDown() override {
        emptyRegistry<CTexture>();
        emptyRegistry<CGeometry>();
        emptyRegistry<CHavokCollide>();
        HalTest::TearDown();
    }
    static CFileManager& fm() { return *CFileManager::fileManagerPtr; }

    // A texture through the registry; its pixels and palette lie inside the sub-file. An 8-bit image shows
    // at its centre unless it is an overlay, clear in the middle.
    static void expectTexture(void* file, u32 i, void* sub, s32 len, const std::string& what,
                              bool overlay = false) {
        CResourceStorage<CTexture>& reg = CResourceStorage<CTexture>::instance;
        CTexture* t = reg.get(reg.add(new CTexture(static_cast<_FS_BITMAP*>(sub), static_cast<u32>(len))));
        ASSERT_NE(t, nullptr);
        const _FS_BITMAP& b = t->fsBitmap;
        const u32 base = ee_addr(sub), end = base + static_cast<u32>(len);
        EXPECT_TRUE(b.width > 0 && b.height > 0 && b.width <= 1024 && b.height <= 1024) << what;
        ASSERT_TRUE(b.bitsPerPixel == 4 || b.bitsPerPixel == 8) << what;
        const u32 pixels = b.bitsPerPixel == 4 ? b.width * b.height / 2 : b.width * b.height;
        EXPECT_LE(b.pixdata + pixels, b.coldata) << what;
        EXPECT_EQ(b.numColors, b.bitsPerPixel == 4 ? 16u : 256u) << what;
        EXPECT_LE(b.coldata + 4 * b.numColors, end) << what;
        EXPECT_EQ(b.pixdata % 16, 0u) << what;
        if (b.bitsPerPixel == 8 && !overlay) { EXPECT_GT(t->getPixelColor(0.5f, 0.5f).a, 0.0f) << what; }
        (void)file;
        (void)i;
    }
};

TEST_F(MasterPack, EverySubFileReadsAsItsKind) {
    void* pack = nullptr;
    const std::string loading = consoleOf([&] { pack = fm().loadFile("COMMON\\rq02dat.bin"); });
    ASSERT_NE(pack, nullptr) << loading;
    EXPECT_EQ(loading.find("FileManager:"), std::string::npos) << loading;
    ASSERT_GE(fm().getSubFileCount(pack), 392u);

    for (u32 i = 0; i < 392; ++i) {
        u8* sub = static_cast<u8*>(fm().loadSubFile(pack, i));
        const s32 len = fm().getSubFileLength(pack, i);
        const std::string what = "sub-file " + std::to_string(i);
        ASSERT_NE(sub, nullptr) << what;
        ASSERT_GT(len, 0) << what;
        std::string said;
        switch (kindOf(i)) {
        case GEOMETRY: {
            said = consoleOf([&] {
                CResourceStorage<CGeometry>& reg = CResourceStorage<CGeometry>::instance;
                CGeometry* g = reg.get(reg.add(new CGeometry(sub, static_cast<u32>(len))));
                EXPECT_TRUE(kvEngineGeoUsable(g->geo, GEO_OK_GEOMETRY, "test")) << what;
            });
            break;
        }
        case HULL: {
            said = consoleOf([&] {
                CResourceStorage<CHavokCollide>& reg = CResourceStorage<CHavokCollide>::instance;
                CHavokCollide* h =
                    reg.get(reg.add(new CHavokCollide(reinterpret_cast<u32*>(sub), static_cast<u32>(len))));
                EXPECT_EQ(h->geometry.size(), static_cast<size_t>(word(sub, 0))) << what;
                EXPECT_GT(h->radius, 0.0f) << what;
            });
            break;
        }
        case TEXTURE: {
            // The speed meter's lamps, stunt-bonus segments and nitro lights lie over its face's quad.
            const bool overlay = (i >= 190 && i <= 192) || (i >= 228 && i <= 240);
            said = consoleOf([&] { expectTexture(pack, i, sub, len, what, overlay); });
            break;
        }
        case FONT: {
            said = consoleOf([&] {
                _font* f = kvFontCreateFromPointer("debug.fnt", sub, 0, 0);
                EXPECT_NE(f, nullptr) << what;
                if (f) kvFontDestroy(f);
            });
            break;
        }
        case SAMPLE: {
            const auto* h = reinterpret_cast<const _SampleHeaderDisc*>(sub);
            EXPECT_GT(h->length, 0) << what;
            EXPECT_EQ(h->length % 16, 0) << what;
            EXPECT_LE(64 + h->length, len) << what;
            EXPECT_GT(h->sampleRate, 0) << what;
            EXPECT_LE(h->envelope, 1u) << what;
            EXPECT_EQ(sub[64 + h->length - 16 + 1] & 1, 1) << what; // the last block ends the voice
            break;
        }
        case TEXTS: {
            ASSERT_GE(len, 500) << what;
            for (u32 k = 0; k < 5; ++k) {
                const char* t = reinterpret_cast<const char*>(sub + 100 * k);
                EXPECT_GT(strnlen(t, 100), 0u) << what;
                EXPECT_LT(strnlen(t, 100), 100u) << what;
            }
            break;
        }
        case STUNT_TREE: {
            const u32 n = static_cast<u32>(word(sub, 0));
            ASSERT_EQ(16 + 64 * n, static_cast<u32>(len));
            for (u32 k = 0; k < n; ++k) {
                const u8* node = sub + 16 + 64 * k;
                for (u32 d = 0; d < 4; ++d) {
                    const s32 link = word(node, 8 + 8 * d);
                    EXPECT_TRUE(link == -1 || (link > static_cast<s32>(k) && link < static_cast<s32>(n)))
                        << "stunt node " << k; // forward links only: the walk always ends
                }
                for (u32 t = 0; t < 3; ++t) {
                    const s32 stunt = word(node, 40 + 4 * t);
                    EXPECT_TRUE((stunt >= 0 && stunt < 26) || stunt == 27) << "stunt node " << k;
                }
            }
            break;
        }
        case CHEAT_TREE: {
            const u32 n = static_cast<u32>(word(sub, 0));
            ASSERT_EQ(16 + 64 * n, static_cast<u32>(len));
            std::multiset<s32> cheats;
            for (u32 k = 0; k < n; ++k) {
                const u8* node = sub + 16 + 64 * k;
                for (u32 b = 0; b < 11; ++b) {
                    const s32 link = word(node, 16 + 4 * b);
                    EXPECT_TRUE(link == -1 || (link > static_cast<s32>(k) && link < static_cast<s32>(n)));
                }
                const s32 cheat = word(node, 60);
                EXPECT_TRUE((cheat >= 0 && cheat < 14) || cheat == 15);
                if (cheat != 15) cheats.insert(cheat);
            }
            for (s32 c = 0; c < 14; ++c) EXPECT_EQ(cheats.count(c), 1u) << "cheat " << c;
            break;
        }
        case CREDITS: {
            const u32 n = static_cast<u32>(word(sub, 0));
            ASSERT_GE(n, 1u);
            ASSERT_LE(16 + 80 * n, static_cast<u32>(len));
            std::set<s32> seen;
            for (s32 k = 0; k != -1 && seen.size() <= n; k = word(sub, 16 + 80 * k + 72)) {
                ASSERT_TRUE(k >= 0 && static_cast<u32>(k) < n);
                const u8* c = sub + 16 + 80 * k;
                EXPECT_TRUE(seen.insert(k).second);
                EXPECT_EQ(word(c, 76), k);
                EXPECT_LT(strnlen(reinterpret_cast<const char*>(c + 8), 50), 50u);
                EXPECT_TRUE(word(c, 60) >= 0 && word(c, 60) <= 2);
            }
            EXPECT_EQ(seen.size(), n); // one chain through every record
            break;
        }
        case MOTION: break; // below, with their skeletons
        }
        EXPECT_EQ(said, "") << what;
    }

    // The racers' skeletons: the bike's (85-88) and the rider's (89-92), the named bones where the views
    // and the limb IK expect them.
    struct Skel {
        _skeleton skel;
        _angle_array* pose;
    };
    auto skeletonOf = [&](u32 sub) {
        _geo_skeleton g{};
        EXPECT_EQ(kvEngineGetSkeleton(fm().loadSubFile(pack, sub), &g), 1) << sub;
        return _skeleton{g.boneCount, reinterpret_cast<_bone*>(g.bones)};
    };
    for (u32 i = 85; i <= 92; ++i) EXPECT_EQ(skeletonOf(i).boneCount, i <= 88 ? 12u : 27u) << i;
    _skeleton rider = skeletonOf(89);
    const u32 limbs[4] = {8, 13, 20, 25}; // hands and feet: three ancestors within the limb
    for (u32 end : limbs) {
        u32 b = end;
        for (int k = 0; k < 3; ++k) b = rider.boneArray[b].parentID;
        EXPECT_EQ(b, end - 3) << end;
        EXPECT_EQ(rider.boneArray[end].mirrorID, end == 8 || end == 20 ? end + 5 : end - 5) << end;
    }
    EXPECT_EQ(rider.boneArray[15].mirrorID, 0u);
    _skeleton bike = skeletonOf(85);
    EXPECT_EQ(bike.boneArray[4].parentID, 3u);   // front wheel on the suspension slider
    EXPECT_EQ(bike.boneArray[11].parentID, 10u); // rear wheel on the swing arm

    // Motions on their own skeleton: 0.5 to 2 s, sampled at the middle without a word.
    Skel skels[2] = {{rider, kvAnimAllocAngleArray(&rider)}, {bike, kvAnimAllocAngleArray(&bike)}};
    ASSERT_NE(skels[0].pose, nullptr);
    ASSERT_NE(skels[1].pose, nullptr);
    for (u32 i = 0; i <= 76; ++i) {
        Skel& s = skels[mkdisc::isBikeMotion(i) ? 1 : 0];
        auto* anim = static_cast<_animation*>(fm().loadSubFile(pack, i));
        EXPECT_TRUE(anim->versionID == 1 || anim->versionID == 2) << i;
        const f32 length = kvAnimGetAnimationLength(anim);
        EXPECT_GE(length, 0.5f) << i;
        EXPECT_LE(length, 2.0f) << i;
        const u32 bytes = static_cast<u32>(fm().getSubFileLength(pack, i));
        const u32 frameBytes = 12 + s.skel.boneCount * (anim->versionID == 1 ? 16 : 8);
        EXPECT_EQ((bytes - 8) % frameBytes, 0u) << "motion " << i << " bone count";
        const std::string said =
            consoleOf([&] { kvAnimGetAngle(s.pose, anim, bytes, &s.skel, length / 2, 0); });
        EXPECT_EQ(said, "") << "motion " << i;
        const _quaternion& q = s.pose->angles[s.skel.boneCount - 1];
        EXPECT_NEAR(q.S * q.S + q.Axis.x * q.Axis.x + q.Axis.y * q.Axis.y + q.Axis.z * q.Axis.z, 1.0f,
                    1e-3f); // fixed point: 1 / 16384 a component
    }
    kvAnimFreeAngleArray(skels[0].pose);
    kvAnimFreeAngleArray(skels[1].pose);

    // Labels: rider and bike textures, then one font each.
    const u32 textures[4] = {18, 9, 13, 13};
    for (u32 l = 3; l <= 6; ++l) {
        ASSERT_EQ(fm().getSubfileCountForLabel(pack, l), textures[l - 3]) << "label " << l;
        for (u32 k = 0; k < textures[l - 3]; ++k) {
            const u32 i = fm().getLabelIndex(pack, l) + k;
            expectTexture(pack, i, fm().loadSubFileLabel(pack, l, k), fm().getSubFileLength(pack, i),
                          "label " + std::to_string(l));
        }
    }
    const char* fonts[] = {"highligh.fnt", "digital.fnt",  "uni18.fnt",  "uni25.fnt", "unism.fnt",
                           "uni18yel.fnt", "uni25yel.fnt", "smblue.fnt", "digsm.fnt", "button.fnt"};
    for (u32 l = 9; l <= 18; ++l) {
        ASSERT_GE(fm().getSubfileCountForLabel(pack, l), 1u) << "label " << l;
        const std::string said = consoleOf([&] {
            _font* f = kvFontCreateFromPointer(fonts[l - 9], fm().loadSubFileLabel(pack, l, 0), 0, 0);
            EXPECT_NE(f, nullptr) << fonts[l - 9];
            if (f) kvFontDestroy(f);
        });
        EXPECT_EQ(said, "") << fonts[l - 9];
    }
    emptyRegistry<CGeometry>(); // before the pack goes
    emptyRegistry<CHavokCollide>();
    x_free(pack);
}

// The bike's hulls in its body frame (x right, y forward, z up, kit units): the chassis over the wheel
// base and clear of the wheels at their highest travel, the wheel a cylinder about x, the crash hull the
// box the ground sensing samples. Each is one convex sub-mesh.
TEST_F(MasterPack, BikeHullsLieInTheBodyFrame) {
    void* pack = nullptr;
    consoleOf([&] { pack = fm().loadFile("COMMON\\rq02dat.bin"); });
    ASSERT_NE(pack, nullptr);
    struct Bounds {
        u32 sub;
        float lo[3], hi[3];
    } const want[] = {
        {77, {-0.2f, -0.79f, 0.05f}, {0.2f, 0.89f, 0.35f}},    // chassis, origin (0, 0.7, 0.6) off the model
        {78, {-0.1f, -0.36f, -0.36f}, {0.1f, 0.36f, 0.36f}},   // wheel
        {79, {-0.29f, -0.36f, -0.30f}, {0.29f, 1.84f, 0.90f}}, // crash box, origin at the model position
    };
    CHavokCollide* hulls[3] = {};
    for (int k = 0; k < 3; ++k) {
        const Bounds& b = want[k];
        u8* sub = static_cast<u8*>(fm().loadSubFile(pack, b.sub));
        const std::string said = consoleOf([&] {
            CResourceStorage<CHavokCollide>& reg = CResourceStorage<CHavokCollide>::instance;
            hulls[k] = reg.get(reg.add(new CHavokCollide(
                reinterpret_cast<u32*>(sub), static_cast<u32>(fm().getSubFileLength(pack, b.sub)))));
        });
        EXPECT_EQ(said, "") << b.sub; // convex
        ASSERT_EQ(hulls[k]->geometry.size(), 1u) << b.sub;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const Havok::Vector3& v : hulls[k]->geometry[0]->m_vertices) {
            const float c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(lo[a], b.lo[a], 1e-5f) << b.sub << " axis " << a;
            EXPECT_NEAR(hi[a], b.hi[a], 1e-5f) << b.sub << " axis " << a;
        }
    }
    // The wheel's corners on its circle: radius 0.36, width 0.2.
    for (const Havok::Vector3& v : hulls[1]->geometry[0]->m_vertices) {
        EXPECT_NEAR(std::sqrt(v.y * v.y + v.z * v.z), 0.36f, 1e-5f);
        EXPECT_NEAR(std::fabs(v.x), 0.1f, 1e-6f);
    }
    EXPECT_NEAR(hulls[1]->radius, 100 * std::sqrt(0.36f * 0.36f + 0.1f * 0.1f), 1e-3f);
    // Chassis frame: centre of mass (0, 0.05, -0.5), hard points (0, +-0.84, 0.14) from it, so a wheel at
    // its highest travel tops out at z -0.36 + 0.36; the hull starts above that and spans both axles.
    const float hardY[2] = {0.05f + 0.84f, 0.05f - 0.84f}, wheelTop = -0.5f + 0.14f + 0.36f;
    EXPECT_GT(want[0].lo[2], wheelTop);
    EXPECT_LE(want[0].lo[1], hardY[1]);
    EXPECT_GE(want[0].hi[1], hardY[0]);
    emptyRegistry<CHavokCollide>();
    x_free(pack);
}

TEST_F(MasterPack, HighDetailFilesHoldTheirTextures) {
    struct File {
        const char* pattern;
        u32 count, textures;
    } files[] = {{"COMMON\\hiBike%02u.bin", 13, 1}, {"COMMON\\hiRidr%02u.bin", 9, 2}};
    for (const File& f : files)
        for (u32 n = 1; n <= f.count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, f.pattern, n);
            void* file = nullptr;
            consoleOf([&] { file = fm().loadFile(name); });
            ASSERT_NE(file, nullptr) << name;
            ASSERT_EQ(fm().getSubfileCountForLabel(file, 0), f.textures) << name;
            for (u32 k = 0; k < f.textures; ++k)
                expectTexture(file, k, fm().loadSubFileLabel(file, 0, k), fm().getSubFileLength(file, k),
                              name);
            emptyRegistry<CTexture>();
            x_free(file);
        }
}

} // namespace
