// Particle records and the rules that move, fade, grow and kill them once per model step. The particle
// system owns every pool particle; an emitter fills a record on its stack as a template and the system
// copies it into a pool slot.
//
// Shapes are in world units; time and duration count model steps (updates), not seconds.
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"
#include "particle/ColorRGBA.h"

class CParticleBlock;

enum ParticleType {
    NONE_PARTICLE = 0,
    LINE_PARTICLE = 1,
    TRI_PARTICLE = 2,
    QUAD_PARTICLE = 3,
    NUM_PARTICLE_TYPES = 4,
};

enum ParticleState {
    DEAD_PARTICLE = 0,
    ALIVE_PARTICLE = 1,
    DORMANT_PARTICLE = 2, // a successor in a reserved slot, waiting for its predecessor to end
    WAITING_PARTICLE = 3, // a successor that wakes after waitTime more updates
};

// Behaviour bits of CParticle::flags.
enum : u32 {
    PARTICLE_GRAVITY = 0x01,       // vel.y += gravity each update
    PARTICLE_MOTION = 0x02,        // pos += vel each update
    PARTICLE_GROWTH = 0x04,        // shape scaled by 1 + expand * time
    PARTICLE_FACE_CAMERA = 0x08,   // shape turned by its view's camera-facing matrix
    PARTICLE_DEPTH_MANAGED = 0x10, // culled, killed out of view and depth-sorted
    PARTICLE_HAND_OVER = 0x20,     // a dying quad passes its position and colour to its successor
    PARTICLE_FIXED_QUAD = 0x40,    // corners stay as emitted; no successor hand-over
    PARTICLE_STEERING = 0x80,      // vel += directionVector each update (quads)
};

class CParticle {
  public:
    CParticle();
    virtual ~CParticle() {}
    CParticle& operator=(const CParticle& o); // every base field
    CParticle(const CParticle&) = default;

    // Frees the slot (available 1, counters adjusted). A dormant successor that will now never wake is
    // discarded with it, so its reserved slot is not lost.
    void die();

    ParticleType type;
    ParticleState state;
    u32 flags;
    u32 duration; // updates still to live
    f32 time;     // updates lived so far
    rqVector3d pos;
    rqVector3d rot; // triangle rotation about x, y, z, radians
    rqVector3d vel; // world units per update
    f32 gravity;
    s32 texID; // texture registry index; -1 untextured
    f32 z;     // depth along its view's camera axis, written by the particle system
    CColorRGBA color;
    CColorRateRGBA colorRate;
    f32 scale;           // line streak length in multiples of its last step
    CParticle* particle; // template: the successor's template; pool: the dormant successor; null none
    u32 waitTime;
    CParticleBlock* block;
    u32 index; // slot in block
    f32 directionSpeed;
    rqVector3d directionVector;
    u32 viewIndex; // split-screen view, 0 or 1
};

class CQuadParticle : public CParticle {
  public:
    CQuadParticle();
    void quadUpdateParticle();
    // Recomputes worldVerts for the quad's view (camera-facing quads only).
    void quadViewUpdateParticle();

    rqVector3d size; // full extents; the first zero component, z then y, picks the plane
    rqVector3d angVel;
    f32 expand;
    rqVector3d worldVerts[4];
    rqVector3d preTransformWorldVerts[4]; // relative to pos, before facing the camera
};

class CTriParticle : public CParticle {
  public:
    CTriParticle() {}
    void triUpdateParticle();

    f32 u[3], v[3];
    rqVector3d verts[3]; // relative to pos
    rqVector3d angVel;
    f32 expand;
    rqVector3d worldVerts[3];
};

class CLineParticle : public CParticle {
  public:
    CLineParticle() {}
    void lineUpdateParticle();

    rqVector3d worldVerts[2]; // [0] tail, [1] head
};
