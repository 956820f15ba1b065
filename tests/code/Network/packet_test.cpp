#include "Network/packet.h"

#include <gtest/gtest.h>

namespace {

// Each test runs in its own process, so this is the first packet built since program start.
TEST(Packet, IdsAreConsecutiveFromZero) {
    unsigned char parms[10] = {};
    CPacket a(3, PKT_ACTION, 0x6, parms);
    CPacket b(4, PKT_ACTION, 0, parms);
    EXPECT_EQ(a._packetID, 0u);
    EXPECT_EQ(b._packetID, 1u);
    EXPECT_EQ(CPacket::next_id, 2u);
}

TEST(Packet, AllTenParameterBytesAndTheFieldsAreCopied) {
    unsigned char parms[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 0xEE, 0xEE};
    CPacket p(7, PKT_UPDATE, 1 << 17, parms);
    parms[9] = 0; // the packet keeps its own copy
    EXPECT_EQ(p._affectedObject, 7);
    EXPECT_EQ(p._type, PKT_UPDATE);
    EXPECT_EQ(p._action, 1 << 17);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p._parms[i], i + 1);
    EXPECT_EQ(p._parms[9], 250);
    CPacket copy = p;
    EXPECT_EQ(copy._packetID, p._packetID);
    EXPECT_EQ(copy._parms[9], 250);
}

TEST(Packet, TheCounterWraps) {
    unsigned char parms[10] = {};
    CPacket::next_id = 0xFFFFFFFFu;
    CPacket a(0, PKT_ACTION, 0, parms);
    CPacket b(0, PKT_ACTION, 0, parms);
    EXPECT_EQ(a._packetID, 0xFFFFFFFFu);
    EXPECT_EQ(b._packetID, 0u);
}

} // namespace
