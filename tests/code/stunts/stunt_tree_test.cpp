// The stunt-input walk over small hand-made trees: committing at rest, on a leaf, at a dead end and on
// release; the reverse search for a stunt's directions; damaged trees refused at load.
#include "stunts/StuntMgr.h"
#include "tests/support/mutation.h"
#include "tests/support/print_capture.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvtest::StuntNodeDesc;

constexpr int kBike = 7; // a bike's model id; slot 1 of two
constexpr int kOther = 3;

// 0 root: left -> 1 (all types), right -> 2 (A only), up -> 4
// 1: barhop (A), can-can (B); left -> 3
// 2: leaf, superman (A) reversed
// 3: leaf, whip (A), nac-nac (B); reached by left left and by up down
// 4: names nothing; down -> 3
std::vector<StuntNodeDesc> handTree() {
    std::vector<StuntNodeDesc> n(5);
    n[0].link[DIR_LEFT] = 1, n[0].link[DIR_RIGHT] = 2, n[0].mask[DIR_RIGHT] = 1, n[0].link[DIR_UP] = 4;
    n[1].stunt[0] = STUNT_BARHOP, n[1].stunt[1] = STUNT_CAN_CAN, n[1].link[DIR_LEFT] = 3;
    n[2].stunt[0] = STUNT_SUPERMAN, n[2].reversed[0] = 1;
    n[3].stunt[0] = STUNT_WHIP, n[3].stunt[1] = STUNT_NAC_NAC;
    n[4].link[DIR_DOWN] = 3;
    return n;
}

class StuntTree : public ::testing::Test {
  protected:
    void SetUp() override { make(kvtest::stuntTreeBytes(handTree())); }
    void TearDown() override { delete CStuntMgr::theStuntMgr; }
    void make(std::vector<u8> bytes) {
        data_ = std::move(bytes);
        int ids[2] = {kOther, kBike};
        CStuntMgr::initialize(data_.data(), 2, ids, static_cast<s32>(data_.size()));
    }
    static CStuntMgr& m() { return *CStuntMgr::theStuntMgr; }
    std::vector<u8> data_;
};

TEST_F(StuntTree, NeutralRestartsTheTimerAndTheDelayMustBeMetExactly) {
    m().setStuntType(kBike, STUNT_TYPE_A);
    EXPECT_EQ(m().addButtonPress(kBike, DIR_LEFT), STUNT_INVALID);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(m().getStunt(kBike, 0, 15), STUNT_INVALID) << i;
    EXPECT_EQ(m().addButtonPress(kBike, DIR_NEUTRAL), STUNT_INVALID);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(m().getStunt(kBike, 0, 15), STUNT_INVALID) << i;
    EXPECT_EQ(m().getStunt(kBike, 0, 15), STUNT_BARHOP);
    EXPECT_EQ(m().getStunt(kBike, 0, 15), STUNT_BARHOP); // stays the answer
    EXPECT_EQ(m().addButtonPress(kBike, DIR_LEFT), STUNT_BARHOP);
    // The other racer's walk is its own.
    EXPECT_EQ(m().getStunt(kOther, 1, 15), STUNT_INVALID);
}

TEST_F(StuntTree, AComputerRiderCommitsAfterTwoAsks) {
    m().setStuntType(kBike, STUNT_TYPE_B);
    m().addButtonPress(kBike, DIR_LEFT);
    EXPECT_EQ(m().getStunt(kBike, 0, 2), STUNT_INVALID);
    EXPECT_EQ(m().getStunt(kBike, 0, 2), STUNT_CAN_CAN);
}

TEST_F(StuntTree, ALeafCommitsInTheStepThatReachesIt) {
    m().setStuntType(kBike, STUNT_TYPE_A);
    EXPECT_EQ(m().isReversed(kBike), 0);
    EXPECT_EQ(m().addButtonPress(kBike, DIR_RIGHT), STUNT_SUPERMAN);
    EXPECT_EQ(m().isReversed(kBike), 1);
    // An edge of another type leads nowhere: right at the root for B resets the walk.
    m().reset(kBike);
    m().setStuntType(kBike, STUNT_TYPE_B);
    EXPECT_EQ(m().addButtonPress(kBike, DIR_RIGHT), STUNT_INVALID);
    EXPECT_EQ(m()._stuntType[1], STUNT_TYPE_INVALID);
}

TEST_F(StuntTree, ADeadEndCommitsTheNodeReached) {
    m().setStuntType(kBike, STUNT_TYPE_A);
    m().addButtonPress(kBike, DIR_LEFT);
    EXPECT_EQ(m().addButtonPress(kBike, DIR_DOWN), STUNT_BARHOP);
    EXPECT_EQ(m()._finished[1], 1);
}

TEST_F(StuntTree, ANodeNamingNothingStaysCommittedInvalidUntilReset) {
    m().setStuntType(kBike, STUNT_TYPE_A);
    m().addButtonPress(kBike, DIR_UP);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(m().getStunt(kBike, 0, 15), STUNT_INVALID);
    EXPECT_EQ(m()._finished[1], 1);
    EXPECT_EQ(m().addButtonPress(kBike, DIR_DOWN), STUNT_INVALID); // the walk is over
    m().reset(kBike);
    m().setStuntType(kBike, STUNT_TYPE_A);
    m().addButtonPress(kBike, DIR_UP);
    EXPECT_EQ(m().addButtonPress(kBike, DIR_DOWN), STUNT_WHIP);
}

TEST_F(StuntTree, TheTypeChangesOnlyAtTheRootOrAfterACommit) {
    m().setStuntType(kBike, STUNT_TYPE_A);
    m().addButtonPress(kBike, DIR_LEFT);
    m().setStuntType(kBike, STUNT_TYPE_B); // off the root: kept
    EXPECT_EQ(m().getStunt(kBike, 1, 15), STUNT_BARHOP);
    m().setStuntType(kBike, STUNT_TYPE_A); // same type: the commit stands
    EXPECT_EQ(m().getStunt(kBike, 0, 15), STUNT_BARHOP);
    m().setStuntType(kBike, STUNT_TYPE_B); // another type after a commit: a new walk of that type
    EXPECT_EQ(m()._finished[1], 0);
    EXPECT_EQ(m()._stuntType[1], STUNT_TYPE_B);
    EXPECT_EQ(m().getStunt(kBike, 1, 15), STUNT_INVALID); // on the root
}

TEST_F(StuntTree, ABikeWithoutASlotChangesNothing) {
    m().setStuntType(99, STUNT_TYPE_A);
    EXPECT_EQ(m().addButtonPress(99, DIR_RIGHT), STUNT_INVALID);
    EXPECT_EQ(m().getStunt(99, 1, 15), STUNT_INVALID);
    EXPECT_EQ(m().isReversed(99), 0);
    m().reset(99);
    for (u32 s = 0; s < 2; ++s) EXPECT_EQ(m()._stuntType[s], STUNT_TYPE_INVALID);
}

TEST_F(StuntTree, InstructionsLeadToTheFirstNodeNamingTheStunt) {
    struct Case {
        stuntName stunt;
        unsigned seed;
        s32 found;
        std::vector<stuntDir> dirs;
        stuntType type;
    } const cases[] = {
        {STUNT_CAN_CAN, 1, 1, {DIR_NEUTRAL, DIR_LEFT, DIR_NUM_DIRS}, STUNT_TYPE_B},
        {STUNT_SUPERMAN, 2, 1, {DIR_NEUTRAL, DIR_RIGHT, DIR_NUM_DIRS}, STUNT_TYPE_A},
        {STUNT_WHIP, 1, 1, {DIR_NEUTRAL, DIR_LEFT, DIR_LEFT, DIR_NUM_DIRS}, STUNT_TYPE_A},
        {STUNT_WHIP, 4, 1, {DIR_NEUTRAL, DIR_UP, DIR_DOWN, DIR_NUM_DIRS}, STUNT_TYPE_A},
        {STUNT_NAC_NAC, 0, 1, {DIR_NEUTRAL, DIR_UP, DIR_DOWN, DIR_NUM_DIRS}, STUNT_TYPE_B},
        {STUNT_360, 1, 0, {DIR_NUM_DIRS}, STUNT_TYPE_INVALID},
    };
    for (const Case& c : cases) {
        stuntDir dirs[32];
        stuntType type = STUNT_TYPE_INVALID;
        EXPECT_EQ(m().getInstructions(c.stunt, dirs, type, c.seed), c.found) << c.stunt;
        for (size_t i = 0; i < c.dirs.size(); ++i) EXPECT_EQ(dirs[i], c.dirs[i]) << c.stunt << " " << i;
        EXPECT_EQ(type, c.type) << c.stunt;
    }
    // A stunt the root names: no directions at all.
    std::vector<StuntNodeDesc> n = handTree();
    n[0].stunt[2] = STUNT_360;
    make(kvtest::stuntTreeBytes(n));
    stuntDir dirs[32];
    stuntType type = STUNT_TYPE_INVALID;
    ASSERT_EQ(m().getInstructions(STUNT_360, dirs, type, 3), 1);
    EXPECT_EQ(dirs[0], DIR_NEUTRAL);
    EXPECT_EQ(dirs[1], DIR_NUM_DIRS);
    EXPECT_EQ(type, STUNT_TYPE_BOTH);
}

// A chain of n nodes below the root: the deepest lies n directions down.
std::vector<StuntNodeDesc> chain(u32 n) {
    std::vector<StuntNodeDesc> c(n + 1);
    for (u32 i = 0; i < n; ++i) c[i].link[DIR_UP] = static_cast<s32>(i + 1);
    c[n].stunt[0] = STUNT_360;
    return c;
}

TEST_F(StuntTree, DamagedTreesAreRefusedAndTheManagerAnswersNothing) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases;
    auto tree = [](auto edit) {
        std::vector<StuntNodeDesc> n = handTree();
        edit(n);
        return kvtest::stuntTreeBytes(n);
    };
    cases.push_back({"no nodes", kvtest::stuntTreeBytes({})});
    std::vector<u8> shortTree = kvtest::stuntTreeBytes(handTree());
    shortTree.resize(shortTree.size() - 1);
    cases.push_back({"one byte short", shortTree});
    cases.push_back({"header only", std::vector<u8>(12, 0)});
    cases.push_back({"link to N", tree([](auto& n) { n[3].link[DIR_UP] = 5; })});
    cases.push_back({"link -2", tree([](auto& n) { n[1].link[DIR_DOWN] = -2; })});
    cases.push_back({"cycle", tree([](auto& n) { n[3].link[DIR_UP] = 4; })});
    cases.push_back({"loop on itself", tree([](auto& n) { n[2].link[DIR_LEFT] = 2; })});
    cases.push_back({"stunt 26", tree([](auto& n) { n[1].stunt[2] = 26; })});
    cases.push_back({"stunt -1", tree([](auto& n) { n[4].stunt[0] = -1; })});
    cases.push_back({"stunt 28", tree([](auto& n) { n[0].stunt[1] = 28; })});
    cases.push_back({"31 deep", kvtest::stuntTreeBytes(chain(31))});
    for (const Case& c : cases) {
        PrintCapture cap;
        make(c.bytes);
        EXPECT_NE(cap.text.find("stunt tree refused"), std::string::npos) << c.what << ": " << cap.text;
        EXPECT_EQ(m().nodeCount(), 0u) << c.what;
        m().setStuntType(kBike, STUNT_TYPE_A);
        EXPECT_EQ(m().addButtonPress(kBike, DIR_LEFT), STUNT_INVALID) << c.what;
        EXPECT_EQ(m().getStunt(kBike, 1, 15), STUNT_INVALID) << c.what;
        EXPECT_EQ(m().isReversed(kBike), 0) << c.what;
        stuntDir dirs[32];
        stuntType type = STUNT_TYPE_INVALID;
        EXPECT_EQ(m().getInstructions(STUNT_WHIP, dirs, type, 1), 0) << c.what;
        EXPECT_EQ(dirs[0], DIR_NUM_DIRS) << c.what;
    }
    // 30 deep is the deepest taken; a path of 30 fits the computer riders' 32 entries.
    PrintCapture cap;
    make(kvtest::stuntTreeBytes(chain(30)));
    EXPECT_EQ(cap.text, "");
    EXPECT_EQ(m().nodeCount(), 31u);
    stuntDir dirs[32];
    stuntType type = STUNT_TYPE_INVALID;
    ASSERT_EQ(m().getInstructions(STUNT_360, dirs, type, 1), 1);
    EXPECT_EQ(dirs[31], DIR_NUM_DIRS);
}

TEST_F(StuntTree, SharedNodesThatMultiplyTheSearchAreRefused) {
    // Every node's left and right lead to the next: 2^20 paths through 21 nodes.
    std::vector<StuntNodeDesc> n(21);
    for (u32 i = 0; i < 20; ++i) n[i].link[DIR_LEFT] = n[i].link[DIR_RIGHT] = static_cast<s32>(i + 1);
    PrintCapture cap;
    make(kvtest::stuntTreeBytes(n));
    EXPECT_NE(cap.text.find("stunt tree refused"), std::string::npos) << cap.text;
}

#ifndef NDEBUG
TEST(StuntNodeDeathTest, OutOfRangeTypesAndDirectionsStop) {
    std::vector<u8> b = kvtest::stuntTreeBytes(handTree());
    int ids[1] = {kBike};
    CStuntMgr::initialize(b.data(), 1, ids, static_cast<s32>(b.size()));
    CStuntNode* root = CStuntMgr::theStuntMgr->_stuntTreeRoot[0];
    EXPECT_DEATH(root->getStunt(STUNT_TYPE_INVALID), "type >= 0 && type < STUNT_NUM_STUNT_TYPES");
    EXPECT_DEATH(root->isReversed(static_cast<stuntType>(-1)), "type >= 0 && type < STUNT_NUM_STUNT_TYPES");
    EXPECT_DEATH(root->getNextNode(DIR_NEUTRAL, STUNT_TYPE_A), "dir >= 0 && dir < DIR_NUM_DIRS");
    EXPECT_DEATH(root->getNextNode(DIR_LEFT, STUNT_NUM_STUNT_TYPES),
                 "type >=0 && type < STUNT_NUM_STUNT_TYPES");
    EXPECT_DEATH(root->exploreNextNode(DIR_NUM_DIRS), "dir >= 0 && dir < DIR_NUM_DIRS");
    delete CStuntMgr::theStuntMgr;
}
#endif

// Damaged copies of a tree with every kind of node: each is refused with a message or walked in full
// (every racer, every type, every direction sequence to depth 3, every stunt's instructions) without a
// read outside the sub-file.
TEST(StuntTreeMutation, DamagedTreesAreRefusedOrWalkedSafely) {
    const std::vector<u8> sample = kvtest::stuntTreeBytes(handTree());
    std::vector<kvtest::Field> fields = {{0, 4}};
    for (u32 i = 0; i < 5; ++i)
        for (u32 d = 0; d < 4; ++d) fields.push_back({16 + 64 * i + 8 + 8 * d, 4});
    kvtest::Mutator mut(sample, 244, fields);
    const kvtest::MutationStats st =
        kvtest::runMutations("stunt tree", mut, kvtest::mutationCount(3000), [](u8* data, u32 size) {
            int ids[2] = {kOther, kBike};
            CStuntMgr* m = CStuntMgr::initialize(data, 2, ids, static_cast<s32>(size));
            const bool took = m->nodeCount() > 0;
            for (int t = 0; t < 3 && took; ++t)
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) {
                        // As the bike controller does: the type set before every direction.
                        m->reset(kBike);
                        for (int d : {a, b, static_cast<int>(DIR_UP)}) {
                            m->setStuntType(kBike, static_cast<stuntType>(t));
                            m->addButtonPress(kBike, static_cast<stuntDir>(d));
                        }
                        m->getStunt(kBike, 1, 15);
                        m->isReversed(kBike);
                    }
            for (int s = 0; s < STUNT_INVALID && took; ++s) {
                stuntDir dirs[32];
                stuntType type = STUNT_TYPE_INVALID;
                m->getInstructions(static_cast<stuntName>(s), dirs, type, static_cast<unsigned>(s));
            }
            delete m;
            return took;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.refused, 0u);
    EXPECT_GT(st.taken, 0u);
}

} // namespace
