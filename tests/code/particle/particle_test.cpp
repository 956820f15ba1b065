// The per-step particle rules: colours, corners, growth, lifetimes, lines, triangles and successors.
#include "tests/code/particle/particle_fixture.h"

#include <gtest/gtest.h>

namespace {

using Particles = ParticleTest;

// Rate -60 takes alpha from 100 to 40 and then to -20, which is kept as 236: a channel wraps
// modulo 256 and is not clamped at 0.
TEST_F(Particles, ColourChannelsWrap) {
    CQuadParticle t = quad(0, 10);
    t.colorRate = CColorRateRGBA(0, 0, 0, -60);
    ps->emitParticle(&t);
    ps->update(0);
    EXPECT_EQ(firstQuad()->color.a, 40);
    ps->update(0);
    EXPECT_EQ(firstQuad()->color.a, 236);
    EXPECT_EQ(firstQuad()->color.r, 255);
}

TEST_F(Particles, QuadCornersAndGrowth) {
    CQuadParticle t = quad(0, 10);
    ps->emitParticle(&t);
    ps->update(0);
    // Half of the size (4, 0, 2) to each side of the middle, going round the quad. The position
    // (0, 0, 100) is not part of these corners.
    const f32 want[4][3] = {{-2, 0, -1}, {-2, 0, 1}, {2, 0, 1}, {2, 0, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(firstQuad()->preTransformWorldVerts[i].x, want[i][0]) << i;
        EXPECT_EQ(firstQuad()->preTransformWorldVerts[i].y, want[i][1]) << i;
        EXPECT_EQ(firstQuad()->preTransformWorldVerts[i].z, want[i][2]) << i;
    }
    // With expand 0.5, the update at time 2 (the third) scales by 1 + 0.5 * 2.
    t.flags = PARTICLE_GROWTH, t.expand = 0.5f;
    ps->emitParticle(&t);
    // The first quad has a duration of 10 and still holds slot 0, so this one lands in slot 1.
    CQuadParticle* g = &ps->block[0]->qParticle[1];
    for (int k = 0; k < 3; ++k) ps->update(0);
    // The time moves on after the corners are made, so it reads 3 while they were scaled with 2.
    // The factors of the three updates, 1, 1.5 and 2, do not multiply up, which would give 3
    // instead of 2.
    EXPECT_EQ(g->time, 3.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g->preTransformWorldVerts[i].x, 2 * want[i][0]) << i;
        EXPECT_EQ(g->preTransformWorldVerts[i].z, 2 * want[i][2]) << i;
    }
}

TEST_F(Particles, CameraFacingCornersFollowTheViewMatrix) {
    CQuadParticle t = quad(PARTICLE_FACE_CAMERA, 10, rqVector3d(5, 6, 7));
    ps->emitParticle(&t);
    ps->update(0);
    ps->viewUpdate(); // right +x, forward +z, up -y: local (x, 0, z) goes to (x, -z, 0)
    // Corner 0 is (-2, 0, -1) before the turn and (-2, 1, 0) after it; the position (5, 6, 7) then
    // brings it to (3, 7, 7). Corner 2 turns from (2, 0, 1) to (2, -1, 0), so its y is 6 - 1 = 5.
    EXPECT_EQ(firstQuad()->worldVerts[0].x, 3.0f);
    EXPECT_EQ(firstQuad()->worldVerts[0].y, 7.0f);
    EXPECT_EQ(firstQuad()->worldVerts[0].z, 7.0f);
    EXPECT_EQ(firstQuad()->worldVerts[2].y, 5.0f);
}

TEST_F(Particles, DurationNMovesNTimesAndDiesOnTheNextUpdate) {
    CQuadParticle t = quad(PARTICLE_MOTION, 3);
    t.vel = rqVector3d(1, 0, 0);
    ps->emitParticle(&t);
    for (int k = 0; k < 3; ++k) ps->update(0);
    EXPECT_EQ(firstQuad()->state, ALIVE_PARTICLE);
    EXPECT_EQ(firstQuad()->pos.x, 3.0f);
    // The fourth update ends the quad without moving it, so x stays at 3. Its slot goes back to
    // the block in the same update.
    ps->update(0);
    EXPECT_EQ(firstQuad()->state, DEAD_PARTICLE);
    EXPECT_EQ(firstQuad()->pos.x, 3.0f);
    EXPECT_EQ(ps->block[0]->freeCount, 100u);
    EXPECT_EQ(ps->block[0]->usedCount, 0u);
    EXPECT_EQ(ps->block[0]->available[0], 1);
}

TEST_F(Particles, LoadLevelFourKillsQuadsOnly) {
    CQuadParticle q = quad(0, 50);
    CTriParticle tri;
    tri.type = TRI_PARTICLE, tri.duration = 50, tri.pos = rqVector3d(0, 0, 0), tri.rot = rqVector3d(0, 0, 0);
    tri.angVel = rqVector3d(0, 0, 0), tri.colorRate = CColorRateRGBA(0, 0, 0, 0);
    for (auto& v : tri.verts) v = rqVector3d(1, 2, 3);
    CLineParticle line;
    line.type = LINE_PARTICLE, line.duration = 50, line.pos = rqVector3d(0, 0, 0), line.scale = 0;
    line.colorRate = CColorRateRGBA(0, 0, 0, 0);
    ps->emitParticle(&q), ps->emitParticle(&tri), ps->emitParticle(&line);
    // Lowered only after the emission, so that the kill seen here is the work of update. Each type
    // has a block of its own, in the order in which the types were first emitted.
    CRqGame::performance = PERFORMANCE_VERY_SLOW;
    ps->update(0);
    EXPECT_EQ(ps->block[0]->qParticle[0].state, DEAD_PARTICLE);
    EXPECT_EQ(ps->block[1]->tParticle[0].state, ALIVE_PARTICLE);
    EXPECT_EQ(ps->block[2]->lParticle[0].state, ALIVE_PARTICLE);
    // The triangle keeps its orientation without angular velocity.
    EXPECT_EQ(ps->block[1]->tParticle[0].worldVerts[0].y, 2.0f);
}

TEST_F(Particles, LineStreakTrailsItsLastStep) {
    struct Case {
        f32 scale;
        // The head is one step on, at vx, and the tail lies scale steps behind it: 4 - 2 * 4 = -4.
        // With scale 0 or no velocity both ends fall together.
        f32 vx, tailX;
    } cases[] = {{0, 4, 4}, {2, 4, -4}, {2, 0, 0}};
    for (const Case& c : cases) {
        CLineParticle line;
        line.type = LINE_PARTICLE, line.flags = PARTICLE_MOTION, line.duration = 5;
        line.pos = rqVector3d(0, 0, 0), line.vel = rqVector3d(c.vx, 0, 0), line.scale = c.scale;
        line.colorRate = CColorRateRGBA(0, 0, 0, 0);
        ps->emitParticle(&line);
        // No line dies in this loop, so the newest one sits in the last used slot.
        CLineParticle* p = &ps->block[0]->lParticle[ps->block[0]->usedCount - 1];
        // Called on the one line instead of through the system's update, so the lines of earlier
        // cases do not move again.
        p->lineUpdateParticle();
        EXPECT_EQ(p->worldVerts[1].x, c.vx) << c.scale;
        EXPECT_EQ(p->worldVerts[0].x, c.tailX) << c.scale;
    }
}

TEST_F(Particles, FixedQuadKeepsItsTemplateCorners) {
    // Both flags are set to show that the fixed corners win over facing the camera. Recomputed
    // corners would have x values of -2, -2, 2, 2 instead of 0, 1, 2, 3.
    CQuadParticle t = quad(PARTICLE_FIXED_QUAD | PARTICLE_FACE_CAMERA, 5);
    for (int i = 0; i < 4; ++i) t.worldVerts[i] = rqVector3d(f32(i), 1, 2);
    ps->emitParticle(&t);
    ps->update(0);
    ps->viewUpdate();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(firstQuad()->worldVerts[i].x, f32(i));
}

// A successor holds its own slot from emission, waits one update after its predecessor ends and takes
// over its position and colour.
TEST_F(Particles, SuccessorReservesItsSlotAndWakes) {
    CQuadParticle next = quad(0, 2, rqVector3d(9, 9, 9));
    CQuadParticle first = quad(PARTICLE_MOTION | PARTICLE_HAND_OVER, 2);
    first.vel = rqVector3d(1, 0, 0);
    first.colorRate = CColorRateRGBA(0, 0, 0, -10);
    first.particle = &next;
    ps->emitParticle(&first);
    CParticleBlock* b = ps->block[0];
    EXPECT_EQ(b->usedCount, 2u);
    CQuadParticle* p0 = &b->qParticle[0];
    CQuadParticle* p1 = &b->qParticle[1];
    // The link now leads to the successor's slot in the block, no longer to the template on the
    // stack.
    EXPECT_EQ(p0->particle, p1);
    EXPECT_EQ(p1->state, DORMANT_PARTICLE);
    CQuadParticle other = quad(0, 10);
    ps->emitParticle(&other); // does not take the successor's slot
    EXPECT_EQ(b->qParticle[2].state, ALIVE_PARTICLE);
    ps->update(0), ps->update(0);
    EXPECT_EQ(p1->state, WAITING_PARTICLE);
    // Two steps of velocity 1 from x = 0, in place of the template's own 9; the alpha below is 100
    // - 2 * 10 = 80. The hand-over is already done while the successor still waits.
    EXPECT_EQ(p1->pos.x, 2.0f);
    EXPECT_EQ(p1->color.a, 80);
    ps->update(0); // the predecessor dies, the successor wakes
    EXPECT_EQ(p0->state, DEAD_PARTICLE);
    EXPECT_EQ(p1->state, ALIVE_PARTICLE);
    // Three slots were in use; the predecessor's is free again, which leaves the successor and the
    // unrelated quad.
    EXPECT_EQ(b->usedCount, 2u);
    // The successor counts its own duration of 2 from its waking, so it lives through two updates
    // and dies on the third.
    ps->update(0), ps->update(0), ps->update(0);
    EXPECT_EQ(p1->state, DEAD_PARTICLE);
    EXPECT_EQ(b->usedCount, 1u);
    EXPECT_EQ(b->freeCount + b->usedCount, b->particleCount);
}

// The predecessor still has nearly all of its 20 updates left when the load level kills it. Its
// dormant successor must go with it and give back its slot, or the block's counts would not return
// to 0 used and 100 free.
TEST_F(Particles, SuccessorOfAPredecessorThatDiesEarlyIsDiscarded) {
    CQuadParticle next = quad(0, 2);
    CQuadParticle first = quad(0, 20);
    first.particle = &next;
    ps->emitParticle(&first);
    CRqGame::performance = PERFORMANCE_VERY_SLOW;
    ps->update(0);
    EXPECT_EQ(ps->block[0]->qParticle[1].state, DEAD_PARTICLE);
    EXPECT_EQ(ps->block[0]->usedCount, 0u);
    EXPECT_EQ(ps->block[0]->freeCount, 100u);
}

} // namespace
