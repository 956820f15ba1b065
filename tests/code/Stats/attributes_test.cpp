// The bike and rider rating records and the race's tables they are filled from.
#include "RqGame.h"
#include "Stats/BikeAttributes.h"
#include "Stats/RiderAttributes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks that new bike and rider records start at zero and that the race's own tables stay within
// limits: 1 to 3 for a bike's ratings, 1 to 11 for its top speed and 3 to 5 for a rider's. The
// table test reads the arrays directly and builds no records.
TEST(Attributes, FreshRecordsReadZeroWithEmptyStuntLists) {
    CBikeAttributes bike;
    // The OR of the four ratings is zero only if each one is zero, so a single check covers them.
    EXPECT_EQ(bike.acceleration | bike.topSpeed | bike.suspension | bike.traction, 0);
    CRiderAttributes rider;
    EXPECT_EQ(rider.jumping | rider.cornering | rider.stability | rider.stunt, 0);
    EXPECT_TRUE(rider.bikeStuntList.empty());
    EXPECT_TRUE(rider.riderStuntList.empty());
}

TEST(Attributes, TheTablesHoldTheirLevelRanges) {
    for (const rqBikeAttributeRecord& b : rqBikeAttributes) {
        for (u8 level : {b.acceleration, b.traction, b.suspension}) {
            EXPECT_GE(level, 1);
            EXPECT_LE(level, 3);
        }
        EXPECT_GE(b.topspeed, 1);
        EXPECT_LE(b.topspeed, 11);
    }
    EXPECT_EQ(rqBikeAttributes[11].topspeed, 11); // the one top-speed level 11 bike
    EXPECT_EQ(rqBikeAttributes[11].acceleration, 3);
    for (const rqRiderAttributeRecord& r : rqRiderAttributes) {
        for (u8 level : {r.stability, r.cornering, r.jumping, r.stunt}) {
            EXPECT_GE(level, 3);
            EXPECT_LE(level, 5);
        }
        EXPECT_LT(r.bike, 13u);
        EXPECT_EQ(r.stunts, 0x807fu);
        EXPECT_LT(std::strlen(r.name), sizeof r.name);
    }
    EXPECT_STREQ(rqRiderAttributes[0].name, "Kessler");
    EXPECT_EQ(rqRiderAttributes[6].bike, 12u);
}

} // namespace
