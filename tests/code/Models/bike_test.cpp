// What the framework reads of the bike, the terrain-type map and the colour conversions.
#include "Models/HavokBike.h"
#include "Network/packet.h"
#include "Physics/TerrainType.h"

#include <gtest/gtest.h>

namespace {

// Runs HavokBike's queries and the terrain-type map on default-built objects, with no kit objects
// or world set up. Each test writes the members a query reads, calls it and checks the answer, so
// the rules show without a frame update. Some queries keep state: getCameraForward saves the
// direction it returns for later calls, and getTerrainTypePtr hands out one shared map.
TEST(Bike, MessagesAreTheCurrentAndPreviousPacketsBits) {
    HavokBike bike;
    unsigned char parms[10] = {};
    bike.doAction(CPacket(0, PKT_ACTION, (1 << BIKEACTION_ACCEL) | (1 << BIKEACTION_NITRO), parms), 0);
    bike.lastBikePacket = bike.bikePacket; // the frame update keeps the previous step's bits
    bike.doAction(CPacket(0, PKT_ACTION, 1 << BIKEACTION_BRAKE, parms), 0);
    EXPECT_NE(bike.checkMessage(BIKEACTION_BRAKE), 0u);
    EXPECT_EQ(bike.checkMessage(BIKEACTION_ACCEL), 0u);
    EXPECT_NE(bike.checkLastMessage(BIKEACTION_ACCEL), 0u);
    EXPECT_NE(bike.checkLastMessage(BIKEACTION_NITRO), 0u);
    EXPECT_EQ(bike.checkLastMessage(BIKEACTION_BRAKE), 0u);
    // With all bits set, a 0 can only mean that checkMessage refused the action number itself.
    bike.bikePacket = -1; // every bit
    EXPECT_EQ(bike.checkMessage(BIKEACTION_NUM_STATES), 0u);
    EXPECT_EQ(bike.checkMessage(static_cast<bikeActions>(-1)), 0u);
    EXPECT_EQ(bike.checkMessage(static_cast<bikeActions>(31)), 0u);
}

TEST(Bike, TheCameraForwardHoldsWhileAirborneOrCrashing) {
    HavokBike bike;
    bike.forwardDir = rqVector3d(1, 0, 0);
    EXPECT_EQ(bike.getCameraForward().x, 1.0f);
    const struct {
        u32 flags;
        u8 crashing;
        u32 crashState;
    } holds[] = {{1u << BIKE_INAIR, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each row sets one hold condition alone. forwardDir now points along z, so an x of 1 must
    // come from the direction saved by the first call, which no held call may overwrite.
    for (const auto& h : holds) {
        bike.forwardDir = rqVector3d(0, 0, 1);
        bike.flags = h.flags, bike.crashing = h.crashing, bike.crashState = h.crashState;
        EXPECT_EQ(bike.getCameraForward().x, 1.0f)
            << h.flags << " " << int(h.crashing) << " " << h.crashState;
    }
    bike.flags = 0, bike.crashing = 0, bike.crashState = 2; // rider off, not the first stage
    EXPECT_EQ(bike.getCameraForward().z, 1.0f);
    EXPECT_EQ(bike.lastForwardDir.z, 1.0f);
}

TEST(Bike, DistanceToGroundIsZeroWhileAWheelTouches) {
    HavokBike bike;
    bike.distToGroundLevel[1] = 12.5f;
    // Contact on wheel 1 hides its stored 12.5, which returns once contact ends.
    bike.wheelInfo[1].m_isInContact = true;
    EXPECT_EQ(bike.getDistToGround(), 0.0f);
    bike.wheelInfo[1].m_isInContact = false;
    EXPECT_EQ(bike.getDistToGround(), 12.5f);
}

TEST(TerrainType, AnEmptyMapAnswersOutOfBoundsAndNoCheckpoint) {
    CTerrainType* t = getTerrainTypePtr();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(getTerrainTypePtr(), t);
    EXPECT_EQ(t->_dropDead, 255u);
    EXPECT_EQ(t->getTypeAtPoint(10, 10), CTerrainType::outOfBounds);
    EXPECT_EQ(t->getCheckPoint(10, 10), 255);
    // Deleting the map must also clear the shared pointer, or it would dangle.
    delete t;
    EXPECT_EQ(CTerrainType::terrainTypeInstance, nullptr);
}

} // namespace
