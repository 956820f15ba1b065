// The bike's frame update on its own members: the start boost's ramp, the speedometer's every fourth
// step, computer bikes' contact with other bikes near the player's camera, and the tag hand-over.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_vector.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "tests/support/registries.h"

#include <cmath>

namespace {

class BikeUpdate : public HalTest {
  protected:
    CGameOptions options;
    Racers* racers = nullptr;

    void SetUp() override {
        HalTest::SetUp();
        CRqGame::gameOptions = &options;
        CRqGame::numOfTotalRacers = 3;
        CRqGame::splitScreen = 0;
        consoleOf([&] { racers = new Racers; });
    }
    void TearDown() override {
        delete racers;
        delete CModel::modelPtr;
        delete CIntersection::intersectionPtr;
        emptyRegistry<CHavokCollide>();
        emptyRegistry<CObjectDescription>();
        CRqGame::gameOptions = nullptr;
        CRqGame::numOfTotalRacers = 0;
        CRqGame::whosIt = -1;
        HalTest::TearDown();
    }
};

TEST_F(BikeUpdate, TheStartBoostWaitsWhileTheWindowIsOpenThenRampsUpOverFifteenSteps) {
    HavokBike* b = racers->initRacer(0, 0);
    // Level, heading along z, 100 units above the height 0 that the ground reads off the world.
    b->position = rqVector3d(0, -100, 0);
    Q_Set(&b->qOrientation, 0, 0, 0, 1);
    b->updateHavokFromModelObject();
    const float unit = 750.0f * b->chassis->m_massInv; // the push at full strength, kit units a second
    auto along = [&] {
        return b->chassis->m_linearVelocity.dot(
            Havok::Vector3(b->fForwardDir.x, b->fForwardDir.y, b->fForwardDir.z));
    };
    auto push = [&] {
        const float before = along();
        b->update(0);
        return (along() - before) / unit;
    };
    b->canBoost = 2; // accelerate within the start window
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(push(), 0.0f);
        EXPECT_EQ(b->startBoostCounter, 59);
    }
    b->canBoost = 4; // the window has closed
    for (int step = 1; step <= 59; ++step)
        EXPECT_NEAR(push(), std::fmin(step / 15.0f, 1.0f), 1e-4f) << "step " << step;
    EXPECT_EQ(b->startBoostCounter, 0);
    EXPECT_EQ(push(), 0.0f);
}

TEST_F(BikeUpdate, TheSpeedometerFiltersEveryFourthStepAndReadsZeroWhenNotMovingForward) {
    HavokBike* b = racers->initRacer(0, 0);
    b->speedScale = 1;
    b->postCrashCounter = 100;
    b->inAir = 0;
    const struct {
        float speed;
        u8 forward;
        u32 crashState;
        bool moves;
    } cases[] = {{10, 1, 0, true}, {10, 0, 0, false}, {10, 1, 3, false}, {0.9f, 1, 0, false}};
    for (const auto& c : cases) {
        b->speedometerFilter.lo0 = b->speedometerFilter.lo1 = 0;
        b->speedometerFrameCounter = 0;
        b->linearVelocityMag = c.speed, b->movingForward = c.forward, b->crashState = c.crashState;
        std::vector<float> seen;
        for (int i = 0; i < 8; ++i) {
            b->speedometerUpdate();
            seen.push_back(b->speedometer);
        }
        EXPECT_EQ(b->speedometerFrameCounter, 8);
        // Only calls 1 and 5 step the filter; the output lags its input one filter step.
        EXPECT_EQ(seen[0], 0.0f);
        EXPECT_EQ(seen[3], seen[1]);
        if (c.moves) {
            EXPECT_GT(seen[4], 0.0f) << c.speed;
        } else {
            EXPECT_EQ(seen[7], 0.0f) << c.speed << " " << int(c.forward) << " " << c.crashState;
        }
    }
    b->crashState = 0;
}

TEST_F(BikeUpdate, AComputerBikeMeetsOtherBikesOnlyNearThePlayersCamera) {
    HavokBike* human = racers->initRacer(0, 0);
    HavokBike* cpu = racers->initRacer(1, 1);
    HavokBike* other = racers->initRacer(2, 1);
    CModel* model = CModel::modelPtr;
    auto* cam = new CCamera;
    human->cameraId = static_cast<s32>(model->objects.size());
    model->objects.push_back(cam);
    Havok::CollisionDetector* cd = model->havokToolkit->getDefaultCollisionDetector();
    human->invulnerabilityCounter = 0; // the placement's grace period is over
    const struct {
        float distance;
        s32 cpuInvulnerable, otherInvulnerable;
        bool withHuman, withOther;
    } cases[] = {
        {7000, 0, 0, true, true},
        {8000, 0, 0, false, false},
        {7000, 5, 0, false, false},
        {7000, 0, 5, true, false}, // a pair with an invulnerable bike is left as it was (off from above)
    };
    for (const auto& c : cases) {
        cam->position = rqVector3d(0, 0, 0);
        cpu->bikePos = rqVector3d(c.distance, 0, 0);
        cpu->invulnerabilityCounter = c.cpuInvulnerable;
        other->invulnerabilityCounter = c.otherInvulnerable;
        cd->disableCollisionGroups(9, 11);
        cpu->collisionGroupUpdate();
        EXPECT_EQ(cd->isCollisionEnabled(9, 7), c.withHuman) << c.distance;
        EXPECT_EQ(cd->isCollisionEnabled(9, 11), c.withOther) << c.distance;
    }
    // In split screen nothing is switched.
    CRqGame::splitScreen = 1;
    cpu->bikePos = rqVector3d(9000, 0, 0);
    cpu->collisionGroupUpdate();
    EXPECT_TRUE(cd->isCollisionEnabled(9, 7));
    CRqGame::splitScreen = 0;
    human->collisionGroupUpdate(); // a human bike switches nothing either
    EXPECT_TRUE(cd->isCollisionEnabled(9, 7));
}

TEST_F(BikeUpdate, TagPassesOnlyAfterTheOtherBikeHasBeenItForMoreThanTwoSeconds) {
    options.tagMode = 1, options.cpuRiders = 0, options.numHumanPlayers = 2;
    HavokBike a, b;
    a.bikeIndex = 0, b.bikeIndex = 1;
    a.bikeStats.index = 0, b.bikeStats.index = 1;
    CRqGame::bike[0] = &a, CRqGame::bike[1] = &b;
    a.bikePos = rqVector3d(0, 0, 0);
    b.bikePos = rqVector3d(400, 0, 300); // 500 away: not within
    CRqGame::whosIt = 1;
    b.bikeStats.startTimeIt = 10;
    globalTime = 13;
    a.tagModeUpdate();
    EXPECT_EQ(CRqGame::whosIt, 1);
    b.bikePos = rqVector3d(400, 0, 290);
    globalTime = 12;
    a.tagModeUpdate(); // it for exactly 2 seconds
    EXPECT_EQ(CRqGame::whosIt, 1);
    globalTime = 12.5f;
    a.tagModeUpdate();
    EXPECT_EQ(CRqGame::whosIt, 0);
    EXPECT_EQ(a.bikeStats.startTimeIt, 12.5f);
    EXPECT_EQ(b.bikeStats.startTimeIt, -1.0f);
    EXPECT_EQ(b.bikeStats.totalTimeIt, 2.5f);
    CRqGame::bike[0] = CRqGame::bike[1] = nullptr;
    globalTime = 0;
}

} // namespace
