// Dust of a bike without kit objects on no world (the ground reads black): how much rises, where, how
// long it lives and its colour filters. The particle system is real; the fields the rules read are set
// by each test.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "particle/particleSystem.h"
#include "particle/random.h"
#include "tests/support/hal_fixture.h"

#include <cmath>

namespace {

// Fixture with a human and a CPU bike in the same pose, both moving at 50 along +z. The y axis
// points down (up is (0, -1, 0)), so a smaller y is higher. The tests preset a bike's carried
// particle count, let it raise dust and read the new quads back from the particle system.
class Dust : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        // This bit turns the particles on; the last test clears it and expects no trail.
        options.gameOptions = 0x10000;
        CRqGame::gameOptions = &options;
        CRqGame::splitScreen = 0;
        CRqGame::numOfTotalRacers = 2;
        camera = new CCamera;
        camera->position = rqVector3d(0, 0, 0);
        CModel::getModelPtr()->objects.push_back(camera);
        CModel::getModelPtr()->worldId = -1;
        ps = CParticleSystem::getInstance();
        ps->cameraId[0] = ps->cameraId[1] = 0;
        for (HavokBike* b : {&human, &cpu}) {
            b->terrainType = CTerrainType::sand;
            b->position = b->bikePos = rqVector3d(0, -50, 0);
            b->upDir = rqVector3d(0, -1, 0);
            b->fForwardDir = rqVector3d(0, 0, 1);
            b->fRightDir = rqVector3d(1, 0, 0);
            b->linearVelocity = rqVector3d(0, 0, 50);
            b->linearVelocityMag = 50;
            b->numBackDustParticles = 0;
            b->dustCloudCounter = 0;
            b->lockSuspension = 1;
            b->flags = 0;
            b->crashState = 0;
            b->framesInAir = 0;
            b->wheelPos[1] = rqVector3d(0, -36, -80);
            b->dustTexID = 3;
        }
        human.isCPU = 0;
        human.cameraId = 0;
        cpu.isCPU = 1;
        CRqGame::bike[0] = &human;
        CRqGame::bike[1] = &cpu;
        seedSpacing();
    }
    // The particle system is deleted before the model. The static pointers are cleared because
    // options and both bikes are members of this fixture and would dangle once it is destroyed.
    void TearDown() override {
        delete ps;
        delete CModel::modelPtr;
        CRqGame::bike[0] = CRqGame::bike[1] = nullptr;
        CRqGame::gameOptions = nullptr;
        CRqGame::numOfTotalRacers = 0;
        HalTest::TearDown();
    }
    // Stirs the generator until the next sand spacing (40..80) is 60 or 61: a half of 30.
    static void seedSpacing() {
        // The draw is tried and the generator state put back, so the next real draw repeats the
        // spacing just seen. On a miss the state is stirred with the next seed; the loop has no
        // other exit.
        for (long seed = 0;; ++seed) {
            const u8 s[5] = {ri0, ri1, ri2, ri3, ri4};
            const u32 r = Randomizer, n = RandomNumber;
            const u32 spacing = static_cast<u32>(GetRandomNumber(40, 80));
            ri0 = s[0], ri1 = s[1], ri2 = s[2], ri3 = s[3], ri4 = s[4], Randomizer = r, RandomNumber = n;
            if (spacing / 2 == 30) return;
            UpdateRandom(seed);
        }
    }
    u32 live() const {
        u32 n = 0;
        for (CParticleBlock* b : ps->block) n += b->usedCount;
        return n;
    }
    // The index is local to block 0, while live() counts over every block. Using live() as the
    // index of the next new quad therefore works as long as the earlier quads all went into block
    // 0.
    CQuadParticle& quad(u32 i) const { return ps->block[0]->qParticle[i]; }

    CGameOptions options;
    CParticleSystem* ps = nullptr;
    CCamera* camera = nullptr;
    HavokBike human, cpu;
};

TEST_F(Dust, OnSandAtFullSpeedTheCountGrowsByAThirdOfTwoAndTriplesFollow) {
    // The count rises from 0 to 0.694, less than one whole step, so nothing is emitted and the
    // fraction is carried over.
    human.emitDust(rqVector3d(0, -21, 0), &human.numBackDustParticles, 4);
    EXPECT_NEAR(human.numBackDustParticles, 100.0f * 50 / 60 / 120, 1e-5f); // 0.694
    EXPECT_EQ(live(), 0u);
    seedSpacing();
    human.emitDust(rqVector3d(0, -21, 0), &human.numBackDustParticles, 4);
    // 0.694 + 0.694 = 1.389 holds one whole step: it pays for one triple and 0.389 stays.
    EXPECT_NEAR(human.numBackDustParticles, 2 * 0.6944444f - 1, 1e-5f);
    ASSERT_EQ(live(), 3u);
    // Behind the start point by the carried count in spacings (120), lifted 15, two copies beside it.
    const CQuadParticle& q = quad(0);
    EXPECT_EQ(q.type, QUAD_PARTICLE);
    EXPECT_EQ(q.flags, 60u);
    EXPECT_EQ(q.texID, 3);
    EXPECT_EQ(q.duration, 10u);
    EXPECT_EQ(q.colorRate.a, -6);
    EXPECT_FLOAT_EQ(q.size.x, 70);
    EXPECT_FLOAT_EQ(q.size.z, 70);
    EXPECT_FLOAT_EQ(q.expand, 0.56f);
    // The offset uses the count before the step is taken off: 120 * 1.389 = 166.7 behind.
    EXPECT_NEAR(q.pos.z, -120 * 1.3888888f, 1e-3f);
    EXPECT_FLOAT_EQ(q.pos.y, -36);
    // The copies sit 19.8 to either side and, having the larger z, 60 and 55 ahead of the first
    // quad.
    EXPECT_NEAR(quad(1).pos.x, 0.33f * 60, 1e-4f);
    EXPECT_NEAR(quad(1).pos.z - q.pos.z, 60, 1e-3f);
    EXPECT_NEAR(quad(2).pos.x, -0.33f * 60, 1e-4f);
    EXPECT_NEAR(quad(2).pos.z - q.pos.z, 55, 1e-3f);
}

TEST_F(Dust, LifeByPlayerAndDistanceToThePlayersCamera) {
    const struct {
        s32 split;
        HavokBike* bike;
        float distance;
        // The 9000 has no effect in split screen (20) or for the human (10). The CPU values fit 15
        // * (1 - (distance / 8000)^2), cut to a whole number: 4000 gives 11.25, so 11, and 7000
        // gives 3.5, so 3.
        u32 duration;
        // The rates fit 64 / duration, cut to a whole number and negated: 64 / 11 gives -5, 64 / 3
        // gives -21.
        s8 alpha;
    } cases[] = {{1, &cpu, 9000, 20, -3},
                 {0, &human, 9000, 10, -6},
                 {0, &cpu, 0, 15, -4},
                 {0, &cpu, 4000, 11, -5},
                 {0, &cpu, 7000, 3, -21}};
    for (const auto& c : cases) {
        CRqGame::splitScreen = c.split;
        c.bike->bikePos = rqVector3d(0, 0, c.distance);
        // 0.9 + 0.694 = 1.594, so one call emits exactly one triple per view.
        c.bike->numBackDustParticles = 0.9f;
        const u32 before = live();
        seedSpacing();
        c.bike->emitDust(rqVector3d(0, -21, 0), &c.bike->numBackDustParticles, 4);
        ASSERT_EQ(live(), before + 3 * CParticleSystem::numViews()) << c.distance;
        const CQuadParticle& q = quad(before);
        EXPECT_EQ(q.duration, c.duration) << c.split << " " << c.distance;
        EXPECT_EQ(q.colorRate.a, c.alpha) << c.distance;
    }
    // 8000 from the camera: nothing, and the carried count stays.
    CRqGame::splitScreen = 0;
    cpu.bikePos = rqVector3d(0, 0, 8000);
    cpu.numBackDustParticles = 0.9f;
    const u32 before = live();
    cpu.emitDust(rqVector3d(0, -21, 0), &cpu.numBackDustParticles, 4);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(cpu.numBackDustParticles, 0.9f);
    // Without a human bike the dust lives 20.
    human.isCPU = 1;
    // The bike is still 8000 away, which stopped the dust a moment ago. That call added no quads,
    // so before is still the index of the next one.
    cpu.emitDust(rqVector3d(0, -21, 0), &cpu.numBackDustParticles, 4);
    EXPECT_EQ(quad(before).duration, 20u);
}

TEST_F(Dust, TheColourFiltersFollowTheGroundOneStepLateAndRestartOnALanding) {
    human.numBackDustParticles = 1;
    // Preset so that the filters hold a grey of 36 while the ground reads black. The first quads
    // must show 36, since a call paints with what the filters held before it.
    human.particalFilterR.lo0 = -1, human.particalFilterR.lo1 = 0;
    human.particalFilterG.lo0 = 0, human.particalFilterG.lo1 = 0;
    human.particalFilterB.lo0 = 36, human.particalFilterB.lo1 = 0;
    human.emitDust(rqVector3d(0, -21, 0), &human.numBackDustParticles, 4);
    ASSERT_EQ(live(), 3u);
    EXPECT_EQ(quad(0).color.r, 36);
    EXPECT_EQ(quad(0).color.g, 36);
    EXPECT_EQ(quad(0).color.b, 36);
    EXPECT_EQ(quad(0).color.a, 128);
    EXPECT_FLOAT_EQ(human.particalFilterB.lo1, -36); // the black ground read this time
    // With the landing flag the old 36 is dropped at once, so the second triple, from index 3, is
    // already black.
    human.flags = 1u << BIKE_LAND;
    human.numBackDustParticles = 1;
    human.emitDust(rqVector3d(0, -21, 0), &human.numBackDustParticles, 4);
    EXPECT_EQ(human.particalFilterB.lo0, 0.0f);
    EXPECT_EQ(human.particalFilterB.lo1, 0.0f);
    EXPECT_EQ(human.particalFilterR.lo0, -1.0f);
    EXPECT_EQ(quad(3).color.r, 0);
}

TEST_F(Dust, TheTrailRisesOnlyFromARidingBikeOnTheGroundOrASlidingCrashedOne) {
    // The rows stand on both sides of a limit where there is one: 4 frames in the air still raise
    // dust and 5 do not. A crashed bike has to be moving too, and corners 4 to 7 alone raise
    // nothing.
    const struct {
        u32 crashState, framesInAir;
        float speed;
        u8 moving, corners, particlesOn, emits;
    } cases[] = {
        {0, 4, 50, 0, 0, 1, 1},   {0, 5, 50, 0, 0, 1, 0},    {0, 0, 1.388f, 0, 0, 1, 0},
        {0, 0, 50, 0, 0, 0, 0},   {1, 0, 50, 1, 0xF, 1, 0},  {3, 0, 50, 0, 0xF, 1, 0},
        {3, 0, 50, 1, 0x5, 1, 1}, {2, 0, 50, 1, 0xF0, 1, 0},
    };
    for (const auto& c : cases) {
        human.crashState = c.crashState;
        human.framesInAir = c.framesInAir;
        human.linearVelocityMag = c.speed;
        human.crashMoving = c.moving;
        for (int k = 0; k < 8; ++k) {
            // Bit k of the mask puts corner k on the ground. The corners are 10 apart in x, so x
            // tells later which corner a quad came from.
            human.crashCornerOnGround[k] = (c.corners >> k) & 1;
            human.crashCorner[k] = rqVector3d(10.0f * static_cast<float>(k), 0, 0);
        }
        human.heightAtWheel[1] = 0;
        options.gameOptions = c.particlesOn ? 0x10000 : 0;
        human.numBackDustParticles = 5; // any call emits
        const u32 before = live();
        human.emitParticleTrail();
        EXPECT_EQ(live() > before, c.emits != 0) << c.crashState << " " << c.framesInAir << " " << c.speed;
        if (c.corners != 0x5 || !c.emits) continue;
        // Only the grounded corners 0 and 2 raise dust, each in triples behind its own point.
        bool seen[2] = {};
        for (u32 i = before; i < live(); i += 3) {
            // Stepping by three looks at the first quad of each triple, the one without a sideways
            // shift, so its x is exactly that of its corner: 0 or 20.
            const float x = quad(i).pos.x;
            EXPECT_TRUE(x == 0 || x == 20) << x;
            seen[x == 20] = true;
            EXPECT_FLOAT_EQ(quad(i).pos.y, -35); // heightAtWheel - 20, lifted 15
        }
        EXPECT_TRUE(seen[0] && seen[1]);
    }
}

} // namespace
