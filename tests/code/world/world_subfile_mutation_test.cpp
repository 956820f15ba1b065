// A world file damaged one sub-file at a time: the file is taken apart, one sub-file replaced by a damaged
// copy (which may be shorter or longer) and the file packed again, so that the directory stays whole and
// the damage reaches the reader of that sub-file rather than the directory check. Each copy is loaded as
// the race loads it; the loader refuses it with a console message or builds a world that answers inside
// the file (the copies lie in red-zoned heap blocks; run under the address sanitizer in CI).
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "tests/code/world/world_file.h"
#include "tests/code/world/world_repack.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/loaded_world.h"
#include "tests/support/mutation.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class WorldSubFileMutation : public HalTest {
  protected:
    CGameOptions options;
    C3DView* view = nullptr;
    C3DView* views[1] = {};

    void SetUp() override {
        HalTest::SetUp();
        options.gameOptions = 0x1; // collision hulls
        options.trackType = TRACKTYPE_OUTDOOR;
        CRqGame::gameOptions = &options;
        CRqGame::numOfHumanRacers = 1;
        consoleOf([&] { view = new C3DView(0, 1); });
        views[0] = view;
        CRqGame::view = views;
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    }
    void TearDown() override {
        consoleOf([&] { delete view; });
        CRqGame::view = nullptr;
        CRqGame::gameOptions = nullptr;
        HalTest::TearDown();
    }
};

TEST_F(WorldSubFileMutation, EachSubFileDamagedAloneIsRefusedOrLoadsSafely) {
    worldfile::WorldDesc s;
    s.tiles = {{0, 0}};
    s.types = {{6}, {22}, {1}, {2, 2}, {27}, {3}, {29, 1, 0, 3}};
    s.types[2].hullHalf = 200;
    s.placements = {{0, 1, 100, 100, 200},  {1, 2, 10, 0, 10},      {2, 3, 3000, 0, 10},
                    {3, 5, 3000, -5, 3000}, {4, 6, 6000, -5, 3000}, {5, 7, 9000, -5, 3000},
                    {6, 8, 500, 0, 6000}};
    const kvtest::Bytes sample = worldfile::build(s);
    ASSERT_EQ(kvtest::repack(sample, ~0u, {}), sample); // taken apart and packed again unchanged

    CFileManager& fm = *CFileManager::fileManagerPtr;
    kvtest::Bytes copy = sample;
    ASSERT_EQ(fm.checkPackedFile(copy.data(), u32(copy.size()), "w"), 1);
    const u32 n = fm.getSubFileCount(copy.data());
    const u32 total = kvtest::mutationCount(3000);
    for (u32 k = 0; k < n; ++k) {
        if (k > 0 && fm.loadSubFile(copy.data(), k) == fm.loadSubFile(copy.data(), k - 1)) continue; // shared
        const u8* p = static_cast<const u8*>(fm.loadSubFile(copy.data(), k));
        const kvtest::Bytes sub(p, p + fm.getSubFileLength(copy.data(), k));
        std::vector<kvtest::Field> fields;
        for (u32 o = 0; o < 64 && o + 4 <= sub.size(); o += 4) fields.push_back({o, 4});
        // The sub-file's damaged copies become whole world files; the harness feeds those to the loader.
        kvtest::Mutator subs(sub, 400 + k, fields);
        std::vector<std::string> what;
        const u32 count = total / n + 1;
        const std::string name = "world file, sub-file " + std::to_string(k);
        const kvtest::MutationStats st =
            kvtest::runMutations(name.c_str(), kvtest::Mutator(kvtest::Bytes{0}, 1), count, [&](u8*, u32) {
                what.emplace_back();
                const kvtest::Bytes w = kvtest::repack(sample, k, subs.next(&what.back()));
                u8* data = static_cast<u8*>(x_fn_malloc(s32(w.size()), "", 0));
                std::memcpy(data, w.data(), w.size());
                bool took = false;
                if (fm.checkPackedFile(data, u32(w.size()), "w")) {
                    const LoadedWorld lw = loadWorld(data, true);
                    took = lw.view->wlb != nullptr;
                    rqVector3d tri[3];
                    for (s32 x = 0; x < 12000; x += 1500) lw.model->getLocation(tri, x, x);
                    releaseWorld(lw.view);
                }
                x_free(data);
                return took;
            });
        if (st.silent) ADD_FAILURE() << name << ", copy " << what[std::stoul(st.firstSilent.substr(5))];
    }
}

} // namespace
