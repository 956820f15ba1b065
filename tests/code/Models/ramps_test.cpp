// Ramp pairing and the race-time ramp queries on hand-made walks.
#include "Models/Ramps.h"

#include <gtest/gtest.h>

namespace {

// Makes a ramp area centred on x, 200 wide in x and 400 deep in z. Kinds below 8 are take-offs,
// the rest landings.
Ramp area(s32 kind, f32 x, f32 wayTime = 1) {
    Ramp r{};
    r.pos = rqVector3d(x, 0, 0);
    r.rampType = kind < 8 ? 0 : 1;
    r.rampSubType = kind;
    r.wayTime = wayTime;
    for (int i = 0; i < 4; ++i) r.cornerX[i] = x + (i & 1 ? 100 : -100), r.cornerZ[i] = i < 2 ? 200 : -200;
    return r;
}

// In these walks a take-off of kind k pairs with the next landing of kind 8 + k % 4: 2 takes 10,
// while 3 and 7 both take 11. A take-off with no such landing after it gives no pair.
TEST(Ramps, EachTakeOffPairsWithTheNextLandingOfItsLevel) {
    const struct {
        std::vector<Ramp> walk;
        std::vector<f32> landings; // landing x of each pair, in take-off order
    } cases[] = {
        {{area(2, 0), area(9, 10), area(10, 20)}, {20}},    // preload3: landing2 skipped
        {{area(4, 0), area(8, 10)}, {10}},                  // jumpLand like aiPreLoad
        {{area(3, 0), area(7, 5), area(11, 10)}, {10, 10}}, // two level-4 take-offs, one landing
        {{area(8, 0), area(0, 10)}, {}},                    // the landing before: no wrap
        {{area(1, 0), area(9, 10), area(5, 20), area(9, 30)}, {10, 30}},
    };
    for (const auto& c : cases) {
        std::vector<RampPair> pairs;
        CRamps::pairJumpRamps(c.walk, pairs);
        ASSERT_EQ(pairs.size(), c.landings.size());
        for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].landing.x, c.landings[i]);
    }
}

TEST(Ramps, NearestTakeOffWithinItsAreaGrownBy1500) {
    CRamps r;
    std::vector<Ramp> walk = {area(0, 0), area(8, 5000), area(0, 10000), area(8, 15000)};
    walk[2].pos.y = -5000; // heights play no part
    CRamps::pairJumpRamps(walk, r.jumpRampPairSets);
    ASSERT_EQ(r.jumpRampPairSets.size(), 2u);
    // The area reaches x = 100, so 1599 is still within 1500 of it and 1600 is just out.
    EXPECT_EQ(r.getJumpRampPair(rqVector3d(100 + 1499, 0, 0)), &r.jumpRampPairSets[0]);
    EXPECT_EQ(r.getJumpRampPair(rqVector3d(100 + 1500, 0, 0)), nullptr);
    // 900 short of the second take-off's edge at 9900 and 8900 past the first's; the height of 777
    // is ignored.
    EXPECT_EQ(r.getJumpRampPair(rqVector3d(9000, 777, 0)), &r.jumpRampPairSets[1]);
    EXPECT_EQ(r.getCrashRampPair(rqVector3d(0, 0, 0)), nullptr);
}

TEST(Ramps, CrashZoneByWayTimeExcludesItsBounds) {
    CRamps r;
    Ramp begin{}, end{};
    begin.rampType = 0, begin.wayTime = 12001;
    end.rampType = 1, end.wayTime = 16001;
    // The leading end has no begin before it and is dropped, leaving one pair from 12001 to 16001.
    CRamps::pairCrashRamps({end, begin, end}, r.crashRampPairSets);
    ASSERT_EQ(r.crashRampPairSets.size(), 1u);
    EXPECT_EQ(r.getCrashRampPair(14000.0f), &r.crashRampPairSets[0]);
    EXPECT_EQ(r.getCrashRampPair(12001.0f), nullptr);
    EXPECT_EQ(r.getCrashRampPair(16001.0f), nullptr);
    // The lookup by position has no distance limit, unlike the jump one: a million units away
    // still finds the pair.
    EXPECT_EQ(r.getCrashRampPair(rqVector3d(1e6f, 0, 0)), &r.crashRampPairSets[0]);
}

TEST(Ramps, AccessorMakesOneAndTheDestructorClearsIt) {
    CRamps* r = getRampsPtr();
    EXPECT_EQ(getRampsPtr(), r);
    // The destructor has to null the instance, or the next getRampsPtr would hand out the deleted
    // object.
    delete r;
    EXPECT_EQ(CRamps::instance, nullptr);
}

} // namespace
