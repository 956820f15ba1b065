// The bike controller over a bike in the model and a hand-made stunt tree: actions and amounts sent
// only on a change, the power slides, wheelie and stoppie outside the stunt window, lean and whip inside
// it, stunts entered by direction and committed at rest or on release.
#include "Bases/MODEL/model.h"
#include "BikeController.h"
#include "Models/HavokBike.h"
#include "stunts/StuntMgr.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum : u32 {
    UP = 0x1,
    DOWN = 0x2,
    LEFT = 0x4,
    RIGHT = 0x8,
    PRELOAD = 0x10,
    A = 0x20,
    SLIDE = 0x40,
    B = 0x80,
    ACCEL = 0x100,
    BRAKE = 0x400,
    NITRO = 0x800
};
constexpr u32 bit(bikeActions a) { return 1u << a; }

class BikeControl : public ::testing::Test {
  protected:
    void SetUp() override {
        model = CModel::getModelPtr();
        bike = new HavokBike;
        model->objects.push_back(bike);
        bikeId = static_cast<s32>(model->objects.size()) - 1;
        // root: left -> 1 (A, B), up -> 2 (both); 1: barhop (A), lazy boy (B, reversed), left -> 3;
        // 2: leaf, 360 (both); 3: leaf, whip (A)
        std::vector<kvtest::StuntNodeDesc> n(4);
        n[0].link[DIR_LEFT] = 1, n[0].mask[DIR_LEFT] = 3, n[0].link[DIR_UP] = 2, n[0].mask[DIR_UP] = 4;
        n[1].stunt[0] = STUNT_BARHOP, n[1].stunt[1] = STUNT_LAZY_BOY, n[1].reversed[1] = 1;
        n[1].link[DIR_LEFT] = 3;
        n[2].stunt[2] = STUNT_360;
        n[3].stunt[0] = STUNT_WHIP;
        tree = kvtest::stuntTreeBytes(n);
        int ids[1] = {bikeId};
        CStuntMgr::initialize(tree.data(), 1, ids, static_cast<s32>(tree.size()));
        bc.bikeID = bikeId;
    }
    void TearDown() override {
        delete CStuntMgr::theStuntMgr;
        delete model;
    }
    void air(u32 frames, float toLand = 0) {
        bike->flags = 1u << BIKE_INAIR;
        bike->framesInAir = frames;
        bike->timeToLand = toLand;
        bike->inAir = 1;
    }
    // One step with these controls; amounts as the pad controller makes them (buttons full).
    std::vector<CPacket> step(u32 flags, const std::vector<u8>& amounts = {}) {
        unsigned char pressed[10] = {};
        for (size_t i = 0; i < amounts.size(); ++i) pressed[i] = amounts[i];
        bc.controlFlags = flags;
        bc.DtoA(pressed);
        std::vector<CPacket> out;
        bc.fillPackets(out);
        return out;
    }
    CModel* model = nullptr;
    HavokBike* bike = nullptr;
    s32 bikeId = -1;
    std::vector<u8> tree;
    CBikeController bc;
};

TEST_F(BikeControl, APacketOnlyWhenActionsOrAmountsChange) {
    auto p = step(ACCEL | LEFT);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._affectedObject, bikeId);
    EXPECT_EQ(p[0]._type, PKT_ACTION);
    EXPECT_EQ(static_cast<u32>(p[0]._action), bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_TURN));
    EXPECT_EQ(p[0]._parms[4], 255);
    EXPECT_EQ(p[0]._parms[2], 255);
    EXPECT_TRUE(step(ACCEL | LEFT).empty());
    ASSERT_EQ(step(ACCEL | LEFT, {0, 0, 40}).size(), 1u); // an amount alone
    EXPECT_EQ(step(0).size(), 1u);
    EXPECT_TRUE(step(0).empty());
}

TEST_F(BikeControl, SteeringAndThePowerSlides) {
    const struct {
        u32 flags;
        u32 action;
    } cases[] = {
        {ACCEL | LEFT | SLIDE, bit(BIKEACTION_ACCEL) | bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL)},
        {ACCEL | BRAKE | LEFT | SLIDE,
         bit(BIKEACTION_ACCEL) | bit(BIKEACTION_BRAKE) | bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE)},
        {BRAKE | LEFT | SLIDE, bit(BIKEACTION_BRAKE) | bit(BIKEACTION_LEFT_POWERSLIDE_BRAKE)},
        {BRAKE | RIGHT | SLIDE, bit(BIKEACTION_BRAKE) | bit(BIKEACTION_RIGHT_POWERSLIDE_BRAKE)},
        {RIGHT | SLIDE, bit(BIKEACTION_RIGHT_TURN)},
        {LEFT | RIGHT, bit(BIKEACTION_LEFT_TURN)},
        {PRELOAD | NITRO, bit(BIKEACTION_PRELOAD) | bit(BIKEACTION_NITRO)},
        {A | BRAKE, bit(BIKEACTION_BRAKE) | bit(BIKEACTION_STOPPIE)},
        {A | ACCEL, bit(BIKEACTION_ACCEL) | bit(BIKEACTION_WHEELIE)},
        {A | ACCEL | BRAKE, bit(BIKEACTION_ACCEL) | bit(BIKEACTION_BRAKE) | bit(BIKEACTION_STOPPIE)},
        {A, 0},
        {UP | DOWN | SLIDE, 0}, // no lean or whip on the ground
    };
    for (const auto& c : cases) {
        step(0x200); // something else first, so each case sends
        auto p = step(c.flags);
        ASSERT_EQ(p.size(), 1u) << std::hex << c.flags;
        EXPECT_EQ(static_cast<u32>(p[0]._action), c.action) << std::hex << c.flags;
    }
}

TEST_F(BikeControl, TheStuntWindowOpensAfter20FramesOrHalfASecondToLand) {
    const struct {
        u32 frames;
        float toLand;
        bool open;
    } cases[] = {{20, 0.5f, false}, {21, 0.0f, true}, {0, 0.51f, true}, {100, 0, true}};
    for (const auto& c : cases) {
        air(c.frames, c.toLand);
        step(0x200);
        auto p = step(A | ACCEL | DOWN);
        ASSERT_EQ(p.size(), 1u);
        const u32 ground = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_WHEELIE);
        EXPECT_EQ(static_cast<u32>(p[0]._action), c.open ? bit(BIKEACTION_ACCEL) : ground) << c.frames;
        step(0x200);
        p = step(ACCEL | DOWN | SLIDE);
        const u32 lean = bit(BIKEACTION_ACCEL) | bit(BIKEACTION_BACK) | bit(BIKEACTION_WHIP);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(static_cast<u32>(p[0]._action), c.open ? lean : bit(BIKEACTION_ACCEL)) << c.frames;
    }
    // On the ground in the air but with the window closed, the walk is reset every step.
    air(5);
    CStuntMgr::theStuntMgr->setStuntType(bikeId, STUNT_TYPE_A);
    CStuntMgr::theStuntMgr->addButtonPress(bikeId, DIR_LEFT);
    step(A);
    EXPECT_EQ(CStuntMgr::theStuntMgr->_curNode[0], CStuntMgr::theStuntMgr->_stuntTreeRoot[0]);
}

TEST_F(BikeControl, LeanAndWhipOnlyWithoutAStuntButton) {
    air(30);
    EXPECT_EQ(static_cast<u32>(step(UP | SLIDE)[0]._action), bit(BIKEACTION_FORWARD) | bit(BIKEACTION_WHIP));
    EXPECT_EQ(static_cast<u32>(step(UP | SLIDE | A)[0]._action), 0u);    // held: no lean, no steering
    EXPECT_EQ(static_cast<u32>(step(UP | SLIDE | LEFT)[0]._action), 0u); // just released: none either
    EXPECT_EQ(static_cast<u32>(step(UP | SLIDE | LEFT)[0]._action),
              bit(BIKEACTION_FORWARD) | bit(BIKEACTION_WHIP) | bit(BIKEACTION_LEFT_TURN));
}

TEST_F(BikeControl, AStuntIsSentWhileHeldAndOnReleaseThenDropped) {
    air(30);
    EXPECT_TRUE(step(A).empty());
    // Left (a new press) reaches node 1; resting 15 steps commits barhop.
    auto p = step(A | LEFT, {0, 0, 255});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(static_cast<u32>(p[0]._action), 0u);
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(step(A | LEFT, {0, 0, 255}).empty()) << i;
    p = step(A | LEFT, {0, 0, 255});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(static_cast<u32>(p[0]._action), bit(BIKEACTION_STUNT));
    EXPECT_EQ(p[0]._parms[8], STUNT_BARHOP);
    EXPECT_EQ(p[0]._parms[9], 0);
    EXPECT_TRUE(step(A | LEFT, {0, 0, 255}).empty()); // still held: the stunt stays
    p = step(0);                                      // release: committed again, still in the set
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(static_cast<u32>(p[0]._action), bit(BIKEACTION_STUNT));
    p = step(0); // the step after drops it
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(static_cast<u32>(p[0]._action), 0u);
    EXPECT_EQ(p[0]._parms[8], STUNT_BARHOP); // kept in the amounts
    p = step(ACCEL);
    EXPECT_EQ(static_cast<u32>(p[0]._action), bit(BIKEACTION_ACCEL));
    EXPECT_EQ(p[0]._parms[8], STUNT_BARHOP);
}

TEST_F(BikeControl, ReleaseCommitsTheNodeReachedAndItsReversedFlag) {
    air(30);
    step(B);
    step(B | LEFT, {0, 0, 255});
    auto p = step(0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(static_cast<u32>(p[0]._action), bit(BIKEACTION_STUNT));
    EXPECT_EQ(p[0]._parms[8], STUNT_LAZY_BOY);
    EXPECT_EQ(p[0]._parms[9], 1);
    // Released on the root: no stunt.
    step(0);
    step(A);
    p = step(0);
    EXPECT_TRUE(p.empty() || !(p[0]._action & bit(BIKEACTION_STUNT)));
}

TEST_F(BikeControl, TheSameDirectionTwiceNeedsTheCentreBetween) {
    air(30);
    step(A);
    step(A | LEFT, {0, 0, 255}); // node 1
    step(A | LEFT, {0, 0, 150}); // not back below 120
    step(A | LEFT, {0, 0, 255}); // counts nothing
    EXPECT_EQ(CStuntMgr::theStuntMgr->_curNode[0], CStuntMgr::theStuntMgr->_stuntTreeRoot[1]);
    step(A);                              // centred
    auto p = step(A | LEFT, {0, 0, 255}); // left again: the leaf, whip at once
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._parms[8], STUNT_WHIP);
}

TEST_F(BikeControl, TheSecondButtonAfterACommitChangesTheType) {
    air(30);
    step(A);
    auto p = step(A | LEFT, {0, 0, 255});
    p = step(A | LEFT | DOWN, {0, 255, 255}); // a dead end: barhop at once
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._parms[8], STUNT_BARHOP);
    step(A | B); // both: a new walk of type both
    EXPECT_EQ(CStuntMgr::theStuntMgr->_stuntType[0], STUNT_TYPE_BOTH);
    p = step(A | B | UP, {255});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]._parms[8], STUNT_360);
}

TEST_F(BikeControl, NoBikeNoPacket) {
    bc.bikeID = -1;
    EXPECT_TRUE(step(ACCEL).empty());
    model->objects.push_back(nullptr);
    bc.bikeID = static_cast<s32>(model->objects.size()) - 1; // an empty slot
    EXPECT_TRUE(step(ACCEL).empty());
    bc.bikeID = 1000; // past the list
    EXPECT_TRUE(step(ACCEL).empty());
    EXPECT_EQ(bc.oldBikePacket, 0u); // nothing kept either
}

} // namespace
