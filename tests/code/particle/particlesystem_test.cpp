// Pools, emission, culling and the draw lists of the particle system.
#include "tests/code/particle/particle_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using ParticleSystem = ParticleTest;

// Blocks are made on demand, 100 slots each, and the budget for quads is 29 blocks, or 2900 quads.
// Past that an emission is dropped without touching the quads already there.
TEST_F(ParticleSystem, QuadBlocksStopAtTheBudget) {
    EXPECT_TRUE(ps->block.empty());
    CQuadParticle t = quad(0, 100);
    ps->emitParticle(&t);
    ASSERT_EQ(ps->block.size(), 1u);
    for (int k = 1; k < 2900; ++k) ps->emitParticle(&t);
    EXPECT_EQ(ps->block.size(), 29u);
    ps->emitParticle(&t); // all 2900 slots taken: dropped
    EXPECT_EQ(ps->block.size(), 29u);
    for (CParticleBlock* b : ps->block) {
        EXPECT_EQ(b->usedCount, 100u);
        EXPECT_EQ(b->freeCount, 0u);
    }
    // With every quad block full and no budget left there is no block to hand out, so callers must
    // expect null. A type without a pool gives null as well.
    EXPECT_EQ(ps->getParticleBlock(QUAD_PARTICLE), nullptr);
    EXPECT_EQ(ps->getParticleBlock(NONE_PARTICLE), nullptr);
}

TEST_F(ParticleSystem, UnknownTypeIsDropped) {
    // A bare base particle has none of the drawable types, so not even a block is made for it.
    CParticle t;
    ps->emitParticle(&t);
    EXPECT_TRUE(ps->block.empty());
}

TEST_F(ParticleSystem, SplitScreenMakesOneCopyPerView) {
    // Must be set before the emission, which makes the copies. Each emission then takes two slots,
    // so a block fills twice as fast.
    CRqGame::splitScreen = 1;
    CQuadParticle t = quad(0, 10);
    ps->emitParticle(&t);
    CParticleBlock* b = ps->block[0];
    EXPECT_EQ(b->usedCount, 2u);
    EXPECT_EQ(b->qParticle[0].viewIndex, 0u);
    EXPECT_EQ(b->qParticle[1].viewIndex, 1u);
    EXPECT_EQ(b->qParticle[1].state, ALIVE_PARTICLE);
}

// Camera at the origin looking down +z, right +x.
TEST_F(ParticleSystem, DepthManagedCulling) {
    // Three outcomes: listed for drawing, alive but left out of the list, or dead. At depth 10 an
    // x of 9.9 is listed, 10 and -10.5 are only kept alive, and 11.01 dies. Depth 8000 is still
    // drawn, while 8000.5 and anything behind the camera die.
    struct Case {
        f32 x, z;
        ParticleState state;
        bool listed;
    } cases[] = {
        {0, 0, ALIVE_PARTICLE, false},       {10, 10, ALIVE_PARTICLE, false},
        {-10.5f, 10, ALIVE_PARTICLE, false}, {11.01f, 10, DEAD_PARTICLE, false},
        {0, 8000, ALIVE_PARTICLE, true},     {0, 8000.5f, DEAD_PARTICLE, false},
        {0, -1, DEAD_PARTICLE, false},       {9.9f, 10, ALIVE_PARTICLE, true},
    };
    for (const Case& c : cases) {
        CQuadParticle t = quad(PARTICLE_DEPTH_MANAGED, 10, rqVector3d(c.x, 3, c.z));
        ps->emitParticle(&t);
    }
    ps->viewUpdate();
    const auto& list = ps->sortPList[0];
    for (u32 i = 0; i < std::size(cases); ++i) {
        // Nothing dies before viewUpdate, so case i sits in slot i.
        CQuadParticle* p = &ps->block[0]->qParticle[i];
        EXPECT_EQ(p->state, cases[i].state) << i;
        EXPECT_EQ(std::count(list.begin(), list.end(), p), cases[i].listed ? 1 : 0) << i;
    }
    // Eight emitted less the three that the culling killed; their slots are freed at once.
    EXPECT_EQ(ps->block[0]->usedCount, 5u);
}

TEST_F(ParticleSystem, ListsRunFarthestFirstThenUnmanaged) {
    const f32 depths[4] = {50, 200, 10, 100};
    CQuadParticle loose = quad(0, 10, rqVector3d(0, 0, 1000));
    ps->emitParticle(&loose);
    for (f32 z : depths) {
        CQuadParticle t = quad(PARTICLE_DEPTH_MANAGED, 10, rqVector3d(0, 0, z));
        ps->emitParticle(&t);
    }
    struct Case {
        Performance level;
        f32 order[4];
    } cases[] = {{PERFORMANCE_NORMAL, {200, 100, 50, 10}}, {PERFORMANCE_SLOW, {50, 200, 10, 100}}};
    // At the slow level the sort is left out and the managed quads keep their slot order, 50, 200,
    // 10, 100. The size stays 5 on the second pass because the list is built anew each time. The
    // loose quad comes last at both levels, although it is the farthest at 1000.
    for (const Case& c : cases) {
        CRqGame::performance = c.level;
        ps->viewUpdate();
        const auto& list = ps->sortPList[0];
        ASSERT_EQ(list.size(), 5u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i]->z, c.order[i]) << c.level << " " << i;
        EXPECT_EQ(list[4], &ps->block[0]->qParticle[0]);
    }
}

TEST(ParticleSort, MatchesQsortWithEqualDepthsInOrder) {
    // Lengths around the runs of eight and their merges, and past the stack buffer (4096); few distinct
    // depths, so that most have equals in other runs.
    struct Case {
        u32 n, depths;
    } cases[] = {{0, 1},  {1, 1},  {2, 1},   {7, 3},       {8, 2},    {9, 2},    {16, 3},
                 {17, 5}, {64, 4}, {333, 7}, {1000, 1000}, {4096, 9}, {4097, 9}, {5000, 40}};
    std::vector<CParticle> pool(5000);
    u32 seed = 12345;
    for (const Case& c : cases) {
        std::vector<CParticle*> list(c.n);
        for (u32 i = 0; i < c.n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The steps of 0.5 are exact in a float, so equal picks give truly equal depths. The
            // upper bits of the seed are used because the low bits of such a generator repeat
            // after short periods.
            pool[i].z = 1.0f + 0.5f * static_cast<f32>((seed >> 16) % c.depths);
            list[i] = &pool[i];
        }
        std::vector<CParticle*> want = list;
        // qsort takes no null base, which an empty vector may give.
        if (c.n) std::qsort(want.data(), want.size(), sizeof(CParticle*), particleCompareZ);
        sortFarthestFirst(list.data(), c.n);
        // The lists hold pointers, so two particles of equal depth in swapped order already fail
        // the test.
        EXPECT_EQ(list, want) << c.n;
    }
}

TEST_F(ParticleSystem, FeatureBitOffFreezesEverything) {
    // This quad has two reasons to die, its duration of 1 and its place behind the camera, so it
    // survives only if both update and viewUpdate do nothing.
    CQuadParticle t = quad(PARTICLE_DEPTH_MANAGED, 1, rqVector3d(0, 0, -5));
    ps->emitParticle(&t);
    options.gameOptions = 0;
    ps->update(0), ps->update(0);
    ps->viewUpdate();
    EXPECT_EQ(firstQuad()->state, ALIVE_PARTICLE);
    EXPECT_EQ(firstQuad()->duration, 1u);
}

TEST_F(ParticleSystem, DestructorClearsTheInstance) {
    delete ps;
    EXPECT_EQ(CParticleSystem::instance, nullptr);
    // TearDown deletes ps, so it needs a live system here; the old pointer would be deleted twice.
    ps = CParticleSystem::getInstance();
    EXPECT_NE(ps, nullptr);
}

} // namespace
