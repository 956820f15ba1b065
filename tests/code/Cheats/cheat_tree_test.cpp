// The cheat-code recogniser over a hand-made tree: codes toggle their cheat with a message of 100
// requests in the game's language, a breaking button returns to the root unused, damaged trees are
// refused at load.
#include "Cheats/CheatMgr.h"
#include "tests/support/mutation.h"
#include "tests/support/print_capture.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Unlimited nitros: up up down L1; tag mode: up left R2 R2; tiny: square circle triangle L2.
std::vector<u8> handTree() {
    // The first two codes share button 0 and part at the second press, 0 against 2, while the
    // third leaves the root by button 5. The tests on broken codes rely on these different starts.
    return kvtest::cheatTreeFromCodes({{{0, 0, 1, 7}, CHEAT_UNLIMITED_NITROS},
                                       {{0, 2, 10, 10}, CHEAT_TAG_MODE},
                                       {{5, 6, 4, 8}, CHEAT_TINY}});
}

class CheatTree : public ::testing::Test {
  protected:
    void SetUp() override { make(handTree()); }
    void TearDown() override { delete CCheatMgr::theCheatMgr; }
    // The bytes move into the fixture because initialize gets a bare pointer; data_ keeps them
    // alive until the next make or the end of the test. TearDown deletes the manager before data_
    // goes.
    void make(std::vector<u8> bytes) {
        data_ = std::move(bytes);
        CCheatMgr::initialize(data_.data(), static_cast<s32>(data_.size()));
    }
    static CCheatMgr& m() { return *CCheatMgr::theCheatMgr; }
    // The buttons of a code; the last one's result.
    static CheatName enter(const std::vector<int>& code) {
        CheatName r = CHEAT_INVALID;
        for (int b : code) r = m().addButtonPress(static_cast<CheatButton>(b));
        return r;
    }
    std::vector<u8> data_;
    CGameOptions options;
};

TEST_F(CheatTree, ACodeTogglesOnThenOffEachWithItsTextFor100Requests) {
    char text[CCheatMgr::kMaxText];
    EXPECT_EQ(m().getCheat(&options, text), 0); // nothing due at start
    EXPECT_EQ(enter({0, 0, 1, 7}), CHEAT_UNLIMITED_NITROS);
    // A reset drops neither the pending message nor the switched-on cheat: all 100 requests still
    // follow, and the same code later switches the cheat off.
    m().reset();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(m().getCheat(&options, text), 1) << i;
        EXPECT_STREQ(text, "The Need for Speed!");
    }
    // Request 101 gets nothing, and the current cheat is cleared with it.
    EXPECT_EQ(m().getCheat(&options, text), 0);
    EXPECT_EQ(m()._curCheat, CHEAT_INVALID);
    EXPECT_EQ(enter({0, 0, 1, 7}), CHEAT_UNLIMITED_NITROS);
    m().reset();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(m().getCheat(&options, text), 1) << i;
        EXPECT_STREQ(text, "Busted.");
    }
    EXPECT_EQ(m().getCheat(&options, text), 0);
    EXPECT_EQ(m()._cheatList, 0u);
}

TEST_F(CheatTree, TheTextFollowsTheLanguage) {
    enter({0, 0, 1, 7});
    m().reset();
    const char* const on[5] = {"The Need for Speed!", "@Necesidad de velocidad!", "The Need for Speed!",
                               "The Need for Speed!", "Toujours plus vite!"};
    char text[CCheatMgr::kMaxText];
    // The text is chosen at each request, so one pending message can be read in every language.
    // Five requests are far below the 100 that would end it. Languages 2 and 3 give the same text
    // as 0.
    for (int l = 0; l < 5; ++l) {
        options._language = l;
        m().getCheat(&options, text);
        EXPECT_STREQ(text, on[l]) << l;
    }
    enter({0, 0, 1, 7});
    const char* const off[5] = {"Busted.", "Pifia.", "Busted.", "Busted.", "Re#trograde#."};
    for (int l = 0; l < 5; ++l) {
        options._language = l;
        m().getCheat(&options, text);
        EXPECT_STREQ(text, off[l]) << l;
    }
    options._language = 5; // any other language leaves the text
    std::strcpy(text, "kept");
    m().getCheat(&options, text);
    EXPECT_STREQ(text, "kept");
}

TEST_F(CheatTree, EveryMessageFitsItsBuffer) {
    // One tree with a code per cheat; both wordings of each in every language.
    std::vector<std::pair<std::vector<int>, int>> codes;
    // Button 7 followed by the cheat's number as two base-11 digits, so cheat 12 gets 7 1 1. All
    // codes are unique and equally long, so none is the beginning of another.
    for (int c = 0; c < CHEAT_NUM_CHEATS; ++c) codes.push_back({{7, c / 11, c % 11}, c});
    make(kvtest::cheatTreeFromCodes(codes));
    for (int c = 0; c < CHEAT_NUM_CHEATS; ++c)
        for (int twice = 0; twice < 2; ++twice) {
            m().reset();
            ASSERT_EQ(enter({7, c / 11, c % 11}), c);
            for (int l = 0; l < 5; ++l) {
                options._language = l;
                // Filled with zeros, so a language without a text shows as length 0. The strict
                // less-than below leaves room for the closing zero.
                char text[256] = {};
                ASSERT_EQ(m().getCheat(&options, text), 1);
                EXPECT_GT(std::strlen(text), 0u) << c << " " << l;
                EXPECT_LT(std::strlen(text), CCheatMgr::kMaxText) << c << " " << l;
            }
        }
}

TEST_F(CheatTree, AWrongButtonReturnsToTheRootUnused) {
    // up, then left breaks "up up": left is dropped, so "left ..." codes do not start with it.
    EXPECT_EQ(enter({0, 5}), CHEAT_INVALID);
    EXPECT_EQ(m()._curNode, m()._cheatTreeRoot[0]);
    // Button 5 starts the tiny code, but it was spent on breaking the one begun with 0. The
    // presses 0 5 6 4 8 therefore complete nothing, although 5 6 4 8 is among them.
    EXPECT_EQ(enter({6, 4, 8}), CHEAT_INVALID); // the tiny code without its first button
    EXPECT_EQ(enter({5, 6, 4, 8}), CHEAT_TINY);
    // A code completed while a message is shown replaces it and starts its 100 requests again.
    char text[CCheatMgr::kMaxText];
    // Uses up half of the message's requests; had the count carried over, the loop of 100 below
    // would fail after 50.
    for (int i = 0; i < 50; ++i) m().getCheat(&options, text);
    m().reset();
    EXPECT_EQ(enter({0, 2, 10, 10}), CHEAT_TAG_MODE);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(m().getCheat(&options, text), 1);
    EXPECT_STREQ(text, "Tag you are it.");
    EXPECT_EQ(m().getCheat(&options, text), 0);
    // One bit per cheat number: the second code replaced the message but left the first cheat
    // switched on.
    EXPECT_EQ(m()._cheatList, (1u << CHEAT_TINY) | (1u << CHEAT_TAG_MODE));
}

TEST_F(CheatTree, DamagedTreesAreRefusedAndCompleteNoCode) {
    // Overwrites one 32-bit value in a fresh copy, so each case has a single fault. Offsets follow
    // the layout: a 16-byte header starting with the node count, then 64-byte nodes with the
    // button links from byte 16 and the cheat at byte 60. So 16 + 64 + 60 is the cheat of the
    // second node, and 16 + 16 + 4 * 3 the link of button 3 in the first.
    auto edit = [](u32 at, s32 v) {
        std::vector<u8> b = handTree();
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    std::vector<u8> shortTree = handTree();
    shortTree.resize(shortTree.size() - 1);
    // The node count worked out from the size. Nodes are numbered from 0, so n is the first link
    // value that points past them.
    const u32 n = static_cast<u32>((handTree().size() - 16) / 64);
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"no nodes", kvtest::cheatTreeBytes({})},
        {"one byte short", shortTree},
        {"count past the data", edit(0, static_cast<s32>(n + 1))},
        {"count 0xFFFFFFFF", edit(0, -1)},
        {"button to N", edit(16 + 16 + 4 * 3, static_cast<s32>(n))},
        {"button -5", edit(16 + 64 + 16, -5)},
        {"cheat 14", edit(16 + 64 + 60, 14)},
        {"cheat -1", edit(16 + 60, -1)},
    };
    for (const auto& c : cases) {
        // Has to exist before make, since the refusal is printed while the tree is loaded.
        PrintCapture cap;
        make(c.bytes);
        EXPECT_NE(cap.text.find("cheat tree refused"), std::string::npos) << c.what << ": " << cap.text;
        // A refused tree still leaves a manager in place, only without nodes, so button presses
        // and message requests can go on and find nothing.
        EXPECT_EQ(m().nodeCount(), 0u) << c.what;
        EXPECT_EQ(enter({0, 0, 1, 7}), CHEAT_INVALID) << c.what;
        char text[CCheatMgr::kMaxText];
        EXPECT_EQ(m().getCheat(&options, text), 0) << c.what;
    }
}

#ifndef NDEBUG
// The check is an assert, which NDEBUG compiles out, so the test exists only in builds that keep
// it. NUM_CHEAT_BTN is the first value past the last button.
TEST(CheatNodeDeathTest, AButtonOutsideTheAlphabetStops) {
    std::vector<u8> b = handTree();
    CCheatMgr::initialize(b.data(), static_cast<s32>(b.size()));
    EXPECT_DEATH(CCheatMgr::theCheatMgr->addButtonPress(NUM_CHEAT_BTN), "dir >= 0 && dir < NUM_CHEAT_BTN");
    // EXPECT_DEATH runs the press in a child process, so the manager in this one is still alive
    // and has to be deleted.
    delete CCheatMgr::theCheatMgr;
}
#endif

TEST(CheatTreeMutation, DamagedTreesAreRefusedOrWalkedSafely) {
    const std::vector<u8> sample = handTree();
    // The pairs are an offset and a width of the fields that matter to the walk: the node count,
    // button 0 and the cheat of the first node, and button 0 of the second.
    kvtest::Mutator mut(sample, 245, {{0, 4}, {16 + 16, 4}, {16 + 60, 4}, {16 + 64 + 16, 4}});
    const kvtest::MutationStats st =
        kvtest::runMutations("cheat tree", mut, kvtest::mutationCount(3000), [](u8* data, u32 size) {
            CCheatMgr* m = CCheatMgr::initialize(data, static_cast<s32>(size));
            // Refused inputs skip the walk below and are only counted.
            const bool took = m->nodeCount() > 0;
            CGameOptions options;
            char text[CCheatMgr::kMaxText];
            for (int i = 0; i < 200 && took; ++i) {
                // 7 and 11 share no factor, so 11 presses in a row touch each button once (0, 7,
                // 3, 10, ...), and i / 11 shifts the next round by one, which then starts at 1.
                // The walk so tries different sequences without random numbers.
                m->addButtonPress(static_cast<CheatButton>((i * 7 + i / 11) % NUM_CHEAT_BTN));
                m->getCheat(&options, text);
            }
            delete m;
            return took;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // Both counts must be above zero, or the run would have exercised only the refusal or only the
    // walk.
    EXPECT_GT(st.refused, 0u);
    EXPECT_GT(st.taken, 0u);
}

} // namespace
