/*
 * Advances single particles: a live one gets its new velocity, position and colour, then its
 * points are rebuilt unless it is a fixed quad. The update that leaves duration at 0 is the last
 * step, and the next one returns the slot through die(). Quads work in two stages, a model step
 * that makes corners relative to pos and a view step that turns them to the camera. Triangles and
 * lines write their world points in the model step.
 */
#include "particle/particle.h"

#include "RqGame.h"
#include "base/x_vector.h"
#include "particle/particleSystem.h"

namespace {

// The signed rate is added as an int and cut to eight bits, so 250 with a rate of 10 becomes 4,
// and 0 with a rate of -1 becomes 255.
void colorStep(CColorRGBA& c, const CColorRateRGBA& rate) {
    // Modulo 256: channels wrap, they are never clamped.
    c.r = static_cast<u8>(c.r + rate.r);
    c.g = static_cast<u8>(c.g + rate.g);
    c.b = static_cast<u8>(c.b + rate.b);
    c.a = static_cast<u8>(c.a + rate.a);
}

// p by m, row-vector convention. rqVector3d is padded to 16 bytes, so points go one at a time.
rqVector3d transform(const _matrix4& m, const rqVector3d& p) {
    _vector3d in = {p.x, p.y, p.z}, out;
    M4_TransformVerts(&m, &out, &in, 1);
    return rqVector3d(out.x, out.y, out.z);
}

// An index of 2 or more falls back to view 0, since only two matrices exist.
const _matrix4& faceCameraMatrix(u32 viewIndex) {
    return CParticleSystem::getInstance()->faceCameraMat[viewIndex < 2 ? viewIndex : 0];
}

} // namespace

CParticle::CParticle()
    : type(NONE_PARTICLE), state(DEAD_PARTICLE), flags(0), duration(0), time(0), gravity(0), texID(-1), z(0),
      particle(nullptr), waitTime(0) {}

// Copies block and index too, so a pool slot filled this way must be given its own again
// afterwards.
CParticle& CParticle::operator=(const CParticle& o) {
    type = o.type;
    state = o.state;
    flags = o.flags;
    duration = o.duration;
    time = o.time;
    pos = o.pos;
    rot = o.rot;
    vel = o.vel;
    gravity = o.gravity;
    texID = o.texID;
    z = o.z;
    color = o.color;
    colorRate = o.colorRate;
    scale = o.scale;
    particle = o.particle;
    waitTime = o.waitTime;
    block = o.block;
    index = o.index;
    directionSpeed = o.directionSpeed;
    directionVector = o.directionVector;
    viewIndex = o.viewIndex;
    return *this;
}

// Call once per held slot, as a second call would count it free twice. A successor already set to
// WAITING_PARTICLE has been handed over and lives on in its own slot.
void CParticle::die() {
    state = DEAD_PARTICLE;
    block->available[index] = 1;
    block->freeCount += 1;
    block->usedCount -= 1;
    CParticle* next = particle;
    particle = nullptr;
    if (next && next->state == DORMANT_PARTICLE) next->die();
}

CQuadParticle::CQuadParticle() : expand(0) {
    // A quad drawn before its first step is a point at the origin's offset, not left-over memory.
    for (int i = 0; i < 4; ++i) worldVerts[i] = preTransformWorldVerts[i] = rqVector3d(0, 0, 0);
}

void CQuadParticle::quadUpdateParticle() {
    if (state == WAITING_PARTICLE) {
        // Its slot has been held since the dormant emission; waking only makes it live.
        if (--waitTime == 0) state = ALIVE_PARTICLE;
        return;
    }
    if (state != ALIVE_PARTICLE) return;
    // Forcing duration to 0 ends the quad in this update, along with any successors still dormant.
    if (CRqGame::performance == PERFORMANCE_VERY_SLOW) duration = 0;
    if (duration == 0) {
        die();
        return;
    }
    // Velocity changes before position, so it counts in the same step: from rest with gravity -1,
    // pos.y drops by 1, 2, then 3, six in all after three steps.
    if (flags & PARTICLE_STEERING) vel = vel + directionVector;
    if (flags & PARTICLE_GRAVITY) vel.y += gravity;
    if (flags & PARTICLE_MOTION) pos = pos + vel;
    colorStep(color, colorRate);
    if (!(flags & PARTICLE_FIXED_QUAD)) {
        const rqVector3d h = size * 0.5f;
        rqVector3d c[4];
        // Corners run round the edge in order. In the last case size.x is ignored and the quad
        // lies in the y-z plane.
        if (size.z == 0) {
            c[0] = rqVector3d(-h.x, -h.y, 0), c[1] = rqVector3d(-h.x, h.y, 0);
            c[2] = rqVector3d(h.x, h.y, 0), c[3] = rqVector3d(h.x, -h.y, 0);
        } else if (size.y == 0) {
            c[0] = rqVector3d(-h.x, 0, -h.z), c[1] = rqVector3d(-h.x, 0, h.z);
            c[2] = rqVector3d(h.x, 0, h.z), c[3] = rqVector3d(h.x, 0, -h.z);
        } else {
            c[0] = rqVector3d(0, -h.y, -h.z), c[1] = rqVector3d(0, -h.y, h.z);
            c[2] = rqVector3d(0, h.y, h.z), c[3] = rqVector3d(0, h.y, -h.z);
        }
        for (int i = 0; i < 4; ++i) {
            // Scales corners made afresh from size, so growth is linear, not compounded: expand
            // 0.1 at time 5 gives 1.5 times the size.
            if (flags & PARTICLE_GROWTH) c[i] = c[i] + c[i] * (expand * time);
            preTransformWorldVerts[i] = c[i];
        }
    }
    time += 1.0f;
    duration -= 1;
    // Runs in the last step, one update before die(), so the successor is no longer dormant by
    // then and is not discarded.
    if (!(flags & PARTICLE_FIXED_QUAD) && duration == 0 && particle) {
        if (flags & PARTICLE_HAND_OVER) {
            particle->pos = pos;
            particle->color = color;
        }
        particle->state = WAITING_PARTICLE;
        particle->waitTime = 1;
    }
}

void CQuadParticle::quadViewUpdateParticle() {
    if (state != ALIVE_PARTICLE || duration == 0 || (flags & PARTICLE_FIXED_QUAD)) return;
    if (!(flags & PARTICLE_FACE_CAMERA)) return; // keeps the corners copied from its template
    // The four corners through the matrix in one call, then moved to pos (keeping its pad, as pos + v).
    _vector3d in[4], out[4];
    for (int i = 0; i < 4; ++i)
        in[i] = {preTransformWorldVerts[i].x, preTransformWorldVerts[i].y, preTransformWorldVerts[i].z};
    M4_TransformVerts(&faceCameraMatrix(viewIndex), out, in, 4);
    for (int i = 0; i < 4; ++i) {
        rqVector3d& w = worldVerts[i];
        w = pos;
        w.x = pos.x + out[i].x, w.y = pos.y + out[i].y, w.z = pos.z + out[i].z;
    }
}

void CTriParticle::triUpdateParticle() {
    if (state != ALIVE_PARTICLE) return;
    if (duration == 0) {
        die();
        return;
    }
    if (flags & PARTICLE_GRAVITY) vel.y += gravity;
    if (flags & PARTICLE_MOTION) pos = pos + vel;
    colorStep(color, colorRate);
    // Growth works on copies, because verts must keep the emitted shape for the next step.
    rqVector3d w[3] = {verts[0], verts[1], verts[2]};
    if (flags & PARTICLE_GROWTH)
        for (auto& p : w) p = p + p * (expand * time);
    _matrix4 m;
    if (flags & PARTICLE_FACE_CAMERA) {
        m = faceCameraMatrix(viewIndex);
    } else {
        rot = rot + angVel;
        M4_Identity(&m);
        M4_SetRotationsXYZ(&m, &rot);
    }
    for (int i = 0; i < 3; ++i) worldVerts[i] = pos + transform(m, w[i]);
    time += 1.0f;
    duration -= 1;
}

void CLineParticle::lineUpdateParticle() {
    if (state != ALIVE_PARTICLE) return;
    if (duration == 0) {
        die();
        return;
    }
    const rqVector3d old = pos;
    if (flags & PARTICLE_GRAVITY) vel.y += gravity;
    if (flags & PARTICLE_MOTION) pos = pos + vel;
    colorStep(color, colorRate);
    worldVerts[1] = pos;
    // The tail lies back along this step's move: from x 10 to 13 with scale 2, the head is at 13
    // and the tail at 7.
    worldVerts[0] = pos + (old - pos) * scale;
    time += 1.0f;
    duration -= 1;
}
