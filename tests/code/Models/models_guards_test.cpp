// Bikes and riders built without kit objects, as the view, sound and computer-rider tests build them:
// construction starts from the same bytes whatever the memory held, the kit calls do nothing, and a
// rider pose that is no number is never taken into the model.
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

template <class T> bool allZero(const T& v) {
    unsigned char zero[sizeof(T)] = {};
    return std::memcmp(&v, zero, sizeof(T)) == 0;
}

// Ratings and cheat flags are read by the cheat set-up and the update before anything writes them.
TEST(BikeWithoutKit, RatingsAndCheatFlagsStartAtZeroOverAnyMemory) {
    for (const unsigned char fill : {0x00, 0xFF, 0x5A}) {
        alignas(HavokBike) unsigned char store[sizeof(HavokBike)];
        std::memset(store, fill, sizeof store);
        auto* b = new (store) HavokBike;
        EXPECT_TRUE(allZero(b->cheats)) << "fill " << int(fill);
        EXPECT_TRUE(allZero(b->attributes)) << "fill " << int(fill);
        b->~HavokBike();
    }
}

TEST(BikeWithoutKit, UpdateAndKitCallsChangeNothing) {
    HavokBike b;
    b.position = b.bikePos = rqVector3d(10, -20, 30);
    b.linearVelocity = rqVector3d(0, 0, 5);
    b.update(1.0f / 60);
    b.pinBike();
    b.unpinBike();
    b.setCenterOfMass(rqVector3d(0, 1, 0));
    EXPECT_EQ(b.position.x, 10);
    EXPECT_EQ(b.position.y, -20);
    EXPECT_EQ(b.position.z, 30);
    EXPECT_EQ(b.linearVelocity.z, 5);
    EXPECT_EQ(b.centerOfMass.y, 0);
    EXPECT_EQ(b.crashState, 0u);
}

// A pose is accepted (position in world units, 100 a kit unit) or the model keeps its last valid pose.
TEST(RiderWithoutKit, PosesThatAreNoNumberOrTooFarAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        u32 state;
        float x, y, z, real;
        bool taken;
    } cases[] = {
        {1, 0.5f, 0, 0, 1, true}, // a world-edge throw takes any finite pose
        {1, nan, 0, 0, 1, false}, // no number
        {1, 0, inf, 0, 1, false}, // infinite
        {1, 0, 0, 0, nan, false}, // a turn that is no number
        {2, 10, 0, 0, 1, true},   // 1000 units from the last valid pose
        {2, 60, 0, 0, 1, false},  // 6000 units: beyond 5000
        {2, 0, 0, nan, 1, false}, // no number beside the bike
    };
    for (const auto& c : cases) {
        CRiderModel r;
        r.riderState = c.state;
        r.lastValidPos = r.position = rqVector3d(1, 2, 3);
        r.validPositionOrientationCheck(Havok::Vector3(c.x, c.y, c.z), Havok::Quaternion(0, 0, 0, c.real));
        const rqVector3d want = c.taken ? rqVector3d(100 * c.x, 100 * c.y, 100 * c.z) : rqVector3d(1, 2, 3);
        EXPECT_EQ(r.position.x, want.x) << "state " << c.state << " x " << c.x;
        EXPECT_EQ(r.position.y, want.y) << "state " << c.state << " y " << c.y;
        EXPECT_EQ(r.position.z, want.z) << "state " << c.state << " z " << c.z;
        EXPECT_TRUE(std::isfinite(r.lastValidPos.x + r.lastValidPos.y + r.lastValidPos.z));
    }
}

} // namespace
