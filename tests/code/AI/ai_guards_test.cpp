// Computer riders over lines and snapshots that leave nothing to divide by: a zero or no-number line
// speed keeps the bike's heading, and a loop point at the way-point line's very end leaves no lap part.
#include "AI/AIControlPacket.h"
#include "AI/AIInterface.h"
#include "AI/AIPreCalc.h"
#include "AI/AISplineDM.h"
#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "world/SplineManager.h"

#include "code/world/spline_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The line-following module's heading, on the ground and in the air (above 500 the near speed counts,
// else the speed at the rider): a speed without length or direction gives the bike's own heading.
TEST(AiGuards, ALineSpeedWithoutDirectionKeepsTheBikesHeading) {
    CSplineManager::getSplineManager()->gameScale = 100;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float aboveGround;
        rqVector3d nearVel, atVel;
    } cases[] = {
        {0, {0, 0, 0}, {0, 0, 0}},     {0, {nan, 0, 0}, {0, 0, 0}},  {100, {1, 0, 0}, {0, 0, 0}},
        {100, {1, 0, 0}, {0, nan, 0}}, {1000, {0, 0, 0}, {1, 0, 0}}, {1000, {0, 0, nan}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        CAIPreCalc pc;
        pc.bikeInfo.bikePos = rqVector3d(0, 0, 0);
        pc.bikeInfo.bikeVel = rqVector3d(0, 0, 3);
        pc.bikeInfo.bikeFor = rqVector3d(0.6f, 0, 0.8f);
        pc.aboveGround = c.aboveGround;
        pc.splineData.forwardFarPos = rqVector3d(0, 0, 0);
        pc.splineData.NearVel = c.nearVel;
        pc.splineData.AtVel = c.atVel;
        CAIControlPacket order;
        CAISplineDM dm;
        dm.createOrders(order, pc);
        EXPECT_EQ(order.moveVec.x, 0.6f) << "above " << c.aboveGround << " near x " << c.nearVel.x;
        EXPECT_EQ(order.moveVec.y, 0.0f) << "above " << c.aboveGround;
        EXPECT_EQ(order.moveVec.z, 0.8f) << "above " << c.aboveGround;
    }
    CSplineManager::cleanUp();
}

// Progress against the rider's own bike when the way-point line loops back at its last point: every
// way time gives a number, the loop point's own included.
TEST(AiGuards, ALoopPointAtTheLinesEndGivesProgressThatIsANumber) {
    CModel* model = CModel::getModelPtr();
    model->worldId = -1;
    CSplineManager* sm = CSplineManager::getSplineManager();
    sm->gameScale = 100;
    StoredLine line = straightLine(60, 10, 10, 447.5f);
    line.reconnect = 59;
    line.lapKnot = 55;
    std::vector<u8> block = splineBlock({line});
    ASSERT_EQ(CSplineManager::checkSplineBlock(block.data(), u32(block.size())), block.size());
    sm->loadSplines(block.data(), 50, 16);
    CRQSpline& wp = sm->arraySpline[WayPoint];
    ASSERT_TRUE(wp.m_bSplineValid);
    ASSERT_EQ(sm->wayTimeToPercent(wp.GetPointTime(wp.m_LoopConnect)), 1.0f);
    auto* b = new HavokBike;
    model->objects.push_back(b);
    for (const int point : {0, 30, 59}) {
        b->curWayTime = wp.GetPointTime(point);
        CAIPreCalc pc;
        pc.setBike(0);
        const float r = pc.relBikePos(0, 2, 1.0f);
        EXPECT_TRUE(std::isfinite(r)) << "point " << point << ": " << r;
    }
    delete CAIBikeIter::theBikeIter;
    delete CModel::modelPtr;
    CSplineManager::cleanUp();
}

} // namespace
