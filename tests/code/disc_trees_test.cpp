// The sample disc's stunt-input and cheat trees (sub-files 244 and 245 of the master pack) as the race
// and the main menu use them: every stunt's directions, entered through a bike controller with its
// type's buttons in an open stunt window, commit exactly that stunt and its reversed flag; every cheat's
// code toggles it.
#include "Bases/MODEL/model.h"
#include "BikeController.h"
#include "Cheats/CheatMgr.h"
#include "Common/FileManager.h"
#include "Models/HavokBike.h"
#include "stunts/StuntMgr.h"
#include "tests/support/hal_fixture.h"

#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the master pack for one test. Each test builds a manager from one of its sub-files, so the
// pack has to outlive that manager.
class DiscTrees : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        pack = fm().loadFile("COMMON\\rq02dat.bin");
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use pack
        // without checking it again.
        ASSERT_NE(pack, nullptr);
    }
    void TearDown() override {
        // A test creates only one of the two managers; deleting a null pointer does nothing, so
        // one teardown serves both tests. The pack is freed after them.
        delete CStuntMgr::theStuntMgr;
        delete CCheatMgr::theCheatMgr;
        delete CModel::modelPtr;
        x_free(pack);
        HalTest::TearDown();
    }
    static CFileManager& fm() { return *CFileManager::fileManagerPtr; }
    void* pack = nullptr;
};

TEST_F(DiscTrees, EveryStuntsDirectionsCommitThatStunt) {
    CModel* model = CModel::getModelPtr();
    HavokBike* bike = new HavokBike;
    model->objects.push_back(bike);
    int bikeId = static_cast<int>(model->objects.size()) - 1;
    ASSERT_NE(
        CStuntMgr::initialize(fm().loadSubFile(pack, 244), 1, &bikeId, fm().getSubFileLength(pack, 244)),
        nullptr);
    CStuntMgr& m = *CStuntMgr::theStuntMgr;
    ASSERT_GT(m.nodeCount(), 0u);
    // More than 20 frames in the air opens the stunt window. Nothing here moves the bike, so it
    // stays open for every stunt.
    bike->flags = 1u << BIKE_INAIR;
    bike->framesInAir = 30;

    // Direction to its control bit and amount entry.
    const u32 dirBit[4] = {0x4, 0x8, 0x1, 0x2};
    // Both tables are indexed by stuntDir, in the order left, right, up, down, while the amounts
    // run up, down, left, right: left is bit 0x4 and entry 2.
    const u32 dirAmount[4] = {2, 3, 0, 1};
    const u32 typeButtons[3] = {0x20, 0x80, 0xA0};
    for (int s = 0; s < STUNT_NUM_STUNTS; ++s)
        for (unsigned seed : {1u, 2u}) {
            const std::string what = "stunt " + std::to_string(s) + " seed " + std::to_string(seed);
            stuntDir dirs[32];
            stuntType type = STUNT_TYPE_INVALID;
            ASSERT_EQ(m.getInstructions(static_cast<stuntName>(s), dirs, type, seed), 1) << what;
            ASSERT_EQ(dirs[0], DIR_NEUTRAL) << what;
            // type indexes typeButtons below, so an invalid one must stop the test here.
            ASSERT_LT(type, STUNT_NUM_STUNT_TYPES) << what;
            // dirs holds a neutral entry, the directions, then DIR_NUM_DIRS as the end mark:
            // neutral, left, left, end gives a depth of 2.
            int depth = 0;
            while (dirs[1 + depth] != DIR_NUM_DIRS) ++depth;
            EXPECT_GE(depth, 1) << what;
            EXPECT_LE(depth, 4) << what;

            CBikeController bc;
            bc.bikeID = bikeId;
            const u32 buttons = typeButtons[type];
            // Kept over all the steps of one stunt, so the search below sees everything sent
            // during the entry.
            std::vector<CPacket> packets;
            auto step = [&](u32 flags, int amountAt) {
                unsigned char pressed[10] = {};
                if (amountAt >= 0) pressed[amountAt] = 255;
                bc.controlFlags = flags;
                bc.DtoA(pressed);
                bc.fillPackets(packets);
            };
            // The buttons go down one step before the first direction, matching the neutral entry
            // that opens dirs.
            step(buttons, -1);
            for (int i = 1; i <= depth; ++i) {
                step(buttons | dirBit[dirs[i]], static_cast<int>(dirAmount[dirs[i]]));
                step(buttons, -1); // back to the centre, so a repeated direction counts again
            }
            // A node with children commits after 15 steps at rest, so 20 are enough; a leaf has
            // committed already. The nodes passed on the way get two steps each, too few to commit
            // their own stunts.
            for (int i = 0; i < 20; ++i) step(buttons, -1); // rest on a node with children
            // The first stunt packet is the one checked, so a wrong stunt committed on the way
            // fails the test. The pointer goes into packets, which later steps may reallocate;
            // don't read it after them.
            const CPacket* stunt = nullptr;
            for (const CPacket& p : packets)
                if (p._action & (1 << BIKEACTION_STUNT)) {
                    stunt = &p;
                    break;
                }
            ASSERT_NE(stunt, nullptr) << what;
            EXPECT_EQ(stunt->_parms[8], s) << what;
            const bool reversed = s == STUNT_SUPERMAN || s == STUNT_LAZY_BOY;
            EXPECT_EQ(stunt->_parms[9], reversed ? 1 : 0) << what;
            step(0, -1); // let go: the walk starts again
            // The release step can still send the stunt and the next one drops it. The manager is
            // shared by all the stunts, although each gets a new controller.
            step(0, -1);
        }
    // The quickest stunts lie one direction deep, the flips and the 360 four.
    const struct {
        stuntName stunt;
        int depth;
    } depths[] = {{STUNT_BARHOP, 1}, {STUNT_NO_HANDS, 1},    {STUNT_BACKFLIP, 4},
                  {STUNT_360, 4},    {STUNT_BARREL_ROLL, 4}, {STUNT_WHIP, 2}};
    for (const auto& d : depths) {
        stuntDir dirs[32];
        stuntType type;
        ASSERT_EQ(m.getInstructions(d.stunt, dirs, type, 2), 1);
        // The end mark must come right after the last direction: for the whip, two deep, that is
        // dirs[3].
        EXPECT_EQ(dirs[1 + d.depth], DIR_NUM_DIRS) << d.stunt;
    }
}

// The path to every code-ending node of the tree, from the root.
void codesOf(const CCheatNode* node, std::vector<int>& path,
             std::vector<std::pair<std::vector<int>, int>>& out) {
    // The walk goes on below a node that ends a code, so a code that begins another is listed too
    // and the longer one fails the prefix check.
    if (node->_cheatName != CHEAT_INVALID) out.push_back({path, node->_cheatName});
    for (int b = 0; b < NUM_CHEAT_BTN; ++b)
        if (CCheatNode* next = node->getNextNode(static_cast<CheatButton>(b))) {
            path.push_back(b);
            codesOf(next, path, out);
            path.pop_back();
        }
}

TEST_F(DiscTrees, EveryCheatsCodeTogglesIt) {
    ASSERT_NE(CCheatMgr::initialize(fm().loadSubFile(pack, 245), fm().getSubFileLength(pack, 245)), nullptr);
    CCheatMgr& m = *CCheatMgr::theCheatMgr;
    ASSERT_GT(m.nodeCount(), 0u);
    std::vector<int> path;
    std::vector<std::pair<std::vector<int>, int>> codes;
    codesOf(m._cheatTreeRoot[0], path, codes);
    ASSERT_EQ(codes.size(), 14u);
    u32 seen = 0;
    for (const auto& [code, cheat] : codes) {
        EXPECT_GE(code.size(), 4u);
        EXPECT_LE(code.size(), 8u);
        // The first entry must set the cheat's bit and the second clear it, which also needs reset
        // to restart the walk without touching _cheatList.
        for (int twice = 0; twice < 2; ++twice) {
            m.reset();
            CheatName r = CHEAT_INVALID;
            for (size_t i = 0; i < code.size(); ++i) {
                r = m.addButtonPress(static_cast<CheatButton>(code[i]));
                if (i + 1 < code.size()) {
                    EXPECT_EQ(r, CHEAT_INVALID) << cheat; // prefix-free
                }
            }
            EXPECT_EQ(r, cheat);
            EXPECT_EQ((m._cheatList >> cheat) & 1, twice ? 0u : 1u) << cheat;
        }
        seen |= 1u << cheat;
    }
    // Every bit from 0 to CHEAT_NUM_CHEATS - 1 must be set: no cheat is without a code.
    EXPECT_EQ(seen, (1u << CHEAT_NUM_CHEATS) - 1);
    // The six codes the trophy case shows.
    const struct {
        CheatName cheat;
        std::vector<int> code;
    } shown[] = {{CHEAT_UNLIMITED_NITROS, {3, 7, 0, 6, 9, 4}},
                 {CHEAT_MOON_GRAVITY, {4, 6, 0, 3, 5, 8, 0}},
                 {CHEAT_TINY, {1, 7, 3, 9, 2, 6}},
                 {CHEAT_BIGHEAD, {7, 0, 9, 3, 6}},
                 {CHEAT_BOUNCY_BIKE, {3, 3, 6, 2, 7, 5}},
                 {CHEAT_TAG_MODE, {8, 3, 0, 7}}};
    for (const auto& s : shown) {
        m.reset();
        CheatName r = CHEAT_INVALID;
        for (int b : s.code) r = m.addButtonPress(static_cast<CheatButton>(b));
        EXPECT_EQ(r, s.cheat);
    }
}

} // namespace
