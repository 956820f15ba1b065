// Damaged copies of the sample disc's master pack, one sub-file at a time: a motion, a hull, a bike
// geometry, a texture and the cheat tree, each copy fed to the reader that takes its kind in the game. No
// copy may make a reader read outside it (the copies lie in red-zoned heap blocks; run under the address
// sanitizer in CI) or be refused without a console message.
#include "Cheats/CheatMgr.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "base/x_memory.h"
#include "hal/geometry.h"
#include "platform/physics/havok.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/mutation.h"
#include "util/animation/anim.h"

#include "rider_bike.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class MasterPackMutation : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] { pack = fm().loadFile("COMMON\\rq02dat.bin"); });
    }
    void TearDown() override {
        if (pack) x_free(pack);
        HalTest::TearDown();
    }
    static CFileManager& fm() { return *CFileManager::fileManagerPtr; }
    kvtest::Bytes subFile(u32 i) const {
        const u8* p = static_cast<const u8*>(fm().loadSubFile(pack, i));
        return kvtest::Bytes(p, p + fm().getSubFileLength(pack, i));
    }
    _skeleton skeletonOf(u32 geometry) const {
        _geo_skeleton g{};
        kvEngineGetSkeleton(fm().loadSubFile(pack, geometry), &g);
        return _skeleton{g.boneCount, reinterpret_cast<_bone*>(g.bones)};
    }
    void* pack = nullptr;
};

// Words of a sub-file's head, where its counts and offsets lie.
std::vector<kvtest::Field> headWords(u32 bytes) {
    std::vector<kvtest::Field> f;
    for (u32 o = 0; o < 64 && o + 4 <= bytes; o += 4) f.push_back({o, 4});
    return f;
}

TEST_F(MasterPackMutation, EachKindOfSubFileIsRefusedOrReadInside) {
    ASSERT_NE(pack, nullptr);
    _skeleton rider = skeletonOf(89), bike = skeletonOf(85);
    ASSERT_GT(rider.boneCount, 0u);
    ASSERT_GT(bike.boneCount, 0u);
    _angle_array* riderPose = kvAnimAllocAngleArray(&rider);
    _angle_array* bikePose = kvAnimAllocAngleArray(&bike);
    u32 bikeMotion = 0;
    while (bikeMotion <= 76 && !mkdisc::isBikeMotion(bikeMotion)) ++bikeMotion;
    ASSERT_LE(bikeMotion, 76u);
    auto motion = [](_angle_array* pose, _skeleton* skel) -> kvtest::Reader {
        return [pose, skel](u8* p, u32 size) {
            kvAnimForgetReports(p);
            for (f32 t : {-1.0f, 0.0f, 0.3f, 0.77f, 1.5f, 9.0f})
                kvAnimGetAngle(pose, reinterpret_cast<_animation*>(p), size, skel, t, 0);
            if (size >= 8) kvAnimGetAnimationLength(reinterpret_cast<_animation*>(p));
            return true; // a motion plays what it holds; a damaged one says so
        };
    };
    const kvtest::Reader geometry = [](u8* p, u32 size) {
        const bool took = kvEngineInitGeo(p, size) == 1;
        _geo_skeleton s{};
        if (took) kvEngineGetSkeleton(p, &s);
        return took;
    };
    const kvtest::Reader hull = [](u8* p, u32 size) {
        CHavokCollide h(reinterpret_cast<u32*>(p), size);
        u64 vertexBytes = 0;
        for (Havok::Geometry* g : h.geometry) vertexBytes += 16ull * g->m_vertex_count;
        EXPECT_LE(vertexBytes, size);
        return true; // a hull keeps what fits
    };
    const kvtest::Reader texture = [](u8* p, u32 size) {
        CTexture t(reinterpret_cast<_FS_BITMAP*>(p), size);
        for (f32 u : {0.0f, 0.5f, 0.99f}) t.getPixelColor(u, u);
        return t.fsBitmap.width != 0;
    };
    const kvtest::Reader cheats = [](u8* p, u32 size) {
        CCheatMgr* m = CCheatMgr::initialize(p, static_cast<s32>(size));
        const bool took = m->nodeCount() > 0;
        CGameOptions options;
        char text[CCheatMgr::kMaxText];
        for (int i = 0; i < 100 && took; ++i) {
            m->addButtonPress(static_cast<CheatButton>((i * 7 + i / 11) % NUM_CHEAT_BTN));
            m->getCheat(&options, text);
        }
        delete m;
        return took;
    };
    struct Case {
        const char* name;
        u32 sub;
        kvtest::Reader read;
        bool refusals; // the reader refuses some copies (the others take what they can)
    };
    const Case cases[] = {
        {"pack: rider motion", 0, motion(riderPose, &rider), false},
        {"pack: bike motion", bikeMotion, motion(bikePose, &bike), false},
        {"pack: bike hull", 77, hull, false},
        {"pack: bike geometry", 85, geometry, true},
        {"pack: rider geometry", 89, geometry, true},
        {"pack: texture", fm().getLabelIndex(pack, 3), texture, true},
        {"pack: cheat tree", 245, cheats, true},
    };
    for (const Case& c : cases) {
        const kvtest::Bytes sample = subFile(c.sub);
        ASSERT_FALSE(sample.empty()) << c.name;
        const kvtest::MutationStats st =
            kvtest::runMutations(c.name, kvtest::Mutator(sample, 300 + c.sub, headWords(u32(sample.size()))),
                                 kvtest::mutationCount(1000), c.read);
        EXPECT_EQ(st.silent, 0u) << c.name << ": " << st.firstSilent;
        if (c.refusals) { EXPECT_GT(st.refused, 0u) << c.name; }
        EXPECT_EQ(st.inputs, kvtest::mutationCount(1000)) << c.name;
    }
    kvAnimFreeAngleArray(riderPose);
    kvAnimFreeAngleArray(bikePose);
}

} // namespace
