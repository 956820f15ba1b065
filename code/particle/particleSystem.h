// Owner of every particle of a race: fixed-size pool blocks (one type per block) made on demand up to a
// budget, emission of templates (one live copy per split-screen view), the model step of every pool
// particle, and per view a camera-facing matrix and a draw list sorted farthest first.
//
// Successors: a successor's slot is claimed by its dormant emission and stays claimed until it wakes and
// later dies, or until its predecessor dies without handing over (then it is discarded). The model step
// visits every claimed slot: waiting successors count down at the start of a step (one handed over
// in a step wakes in the next and moves from then on); dormant ones are left alone.
#pragma once
#include "Bases/MODEL/ObjectSystem.h"
#include "base/x_vector.h"
#include "particle/particle.h"

#include <vector>

struct _kv_view;

class CParticleBlock {
  public:
    virtual ~CParticleBlock(); // destroys the particle array and frees available

    ParticleType type;
    CQuadParticle* qParticle; // 100 in a quad block, else null
    CTriParticle* tParticle;  // 32 in a triangle block, else null
    CLineParticle* lParticle; // 50 in a line block, else null
    u8* available;            // per slot: 1 free, 0 claimed
    u32 freeCount, usedCount; // freeCount + usedCount = particleCount
    u32 particleCount;

    CParticle* slot(u32 i); // the particle in slot i, of the block's type
};

class CParticleSystem : public CObjectSystem {
  public:
    CParticleSystem();
    ~CParticleSystem() override;

    static CParticleSystem* instance;
    static CParticleSystem* getInstance(); // creates the system when there is none

    void update(float t) override; // one model step of every claimed slot; t unused
    void doAction(const CPacket&, float) override {}
    virtual void updateState(float) {}

    // A block of that type with a free slot, a new one within the budget, or null (also for a type that
    // is none of the three particle types).
    CParticleBlock* getParticleBlock(ParticleType type);
    // Copies a template (and its successor chain) into claimed slots as dormant particles; null when no
    // slot can be had.
    CParticle* emitDormantParticle(CParticle* particle);
    // One live copy of the template per view; a copy without a slot is dropped silently.
    void emitParticle(CParticle* particle);
    // Camera-facing matrices and draw lists of every view; called by the particle view before drawing.
    void viewUpdate();

    static u32 numViews(); // 2 in split screen, else 1

    std::vector<CParticleBlock*> block; // creation order
    u32 maxParticleNum;                 // 3000: budget for block creation
    u8 maxParticleNumEnabledFlag;
    u32 currentParticleNum;
    u32 maxParticleNumDraw; // 2000 per view list
    _matrix4 faceCameraMat[2];
    rqVector3d lastCamForward[2];
    u8 useNewFaceCameraMat[2];
    s32 cameraId[2]; // model-object id of each view's camera (set by the race)
    f32 zFarClip;    // 8000: far limit for depth-managed particles
    _kv_view* viewPtr[2];
    std::vector<CParticle*> sortPList[2];
};

// Draw-list order: 1 when a's z is less than b's, -1 when greater, 0 when equal (a and b point at
// CParticle* elements).
s32 particleCompareZ(const void* a, const void* b);
// Sorts n particles farthest first (greatest z), equal depths in their order: the order qsort gives with
// particleCompareZ. Depths are not NaN.
void sortFarthestFirst(CParticle** list, u32 n);
