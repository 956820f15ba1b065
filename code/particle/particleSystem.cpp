/*
 * Keeps particles in fixed-size blocks, one type to a block, and turns them into a draw list per
 * view. emitParticle copies a template and its chain of successors into free slots, once for each
 * view. update then steps the held slots, and viewUpdate refreshes the camera matrices, culls, and
 * fills the lists with depth-managed particles sorted farthest first, followed by the rest. The
 * lists hold pointers into the blocks, so they are good only until those slots are freed.
 * Emission, stepping and culling all rely on each block's available flags and counters agreeing.
 */
#include "particle/particleSystem.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/rqnew.h"
#include "GameOptions.h"
#include "RqGame.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// Set by getInstance and cleared by the destructor, so a call after destruction builds a new
// system.
CParticleSystem* CParticleSystem::instance = nullptr;

namespace {

constexpr u32 kParticleFeature = 0x10000;

// Also false while no options record is set, which makes update and viewUpdate return at once.
bool particlesOn() { return CRqGame::gameOptions && (CRqGame::gameOptions->gameOptions & kParticleFeature); }

// Slots in one new block of the type; 0 means the type can have no block.
u32 capacityOf(ParticleType type) {
    switch (type) {
    case QUAD_PARTICLE: return 100;
    case TRI_PARTICLE: return 32;
    case LINE_PARTICLE: return 50;
    default: return 0;
    }
}

// The fields of the derived record, after the base fields.
void copyShape(CParticle* dst, const CParticle* src) {
    // The casts are unchecked: dst->type must already be set, and src must really be a record of
    // that same type.
    switch (dst->type) {
    case QUAD_PARTICLE: {
        auto* d = static_cast<CQuadParticle*>(dst);
        auto* s = static_cast<const CQuadParticle*>(src);
        d->size = s->size, d->angVel = s->angVel, d->expand = s->expand;
        for (int i = 0; i < 4; ++i) d->worldVerts[i] = s->worldVerts[i];
        for (int i = 0; i < 4; ++i) d->preTransformWorldVerts[i] = s->preTransformWorldVerts[i];
        break;
    }
    case TRI_PARTICLE: {
        auto* d = static_cast<CTriParticle*>(dst);
        auto* s = static_cast<const CTriParticle*>(src);
        for (int i = 0; i < 3; ++i) {
            d->u[i] = s->u[i], d->v[i] = s->v[i], d->verts[i] = s->verts[i],
            d->worldVerts[i] = s->worldVerts[i];
        }
        d->angVel = s->angVel, d->expand = s->expand;
        break;
    }
    case LINE_PARTICLE: {
        auto* d = static_cast<CLineParticle*>(dst);
        auto* s = static_cast<const CLineParticle*>(src);
        d->worldVerts[0] = s->worldVerts[0], d->worldVerts[1] = s->worldVerts[1];
        break;
    }
    default: break;
    }
}

// Marks the whole chain, so a successor faces the same camera as the particle it follows.
void setViewIndex(CParticle* p, u32 v) {
    for (; p; p = p->particle) p->viewIndex = v;
}

} // namespace

CParticleBlock::~CParticleBlock() {
    delete[] qParticle;
    delete[] tParticle;
    delete[] lParticle;
    delete[] available;
}

// Goes through the typed array because the records differ in size, so a CParticle pointer could
// not be stepped from slot to slot. The index is not checked.
CParticle* CParticleBlock::slot(u32 i) {
    switch (type) {
    case QUAD_PARTICLE: return &qParticle[i];
    case TRI_PARTICLE: return &tParticle[i];
    case LINE_PARTICLE: return &lParticle[i];
    default: return nullptr;
    }
}

CParticleSystem::CParticleSystem()
    : maxParticleNum(3000), maxParticleNumEnabledFlag(0), currentParticleNum(0),
      maxParticleNumDraw(2000), useNewFaceCameraMat{0, 0}, cameraId{-1, -1},
      zFarClip(8000.0f), viewPtr{nullptr, nullptr} {
    // With maxParticleNum at 3000 the pool stays well under 5000 slots, so the lists do not need
    // to grow during a frame.
    for (int v = 0; v < 2; ++v) {
        sortPList[v].reserve(5000);
        M4_Identity(&faceCameraMat[v]);
        lastCamForward[v] = rqVector3d(0, 1, 0);
    }
}

CParticleSystem::~CParticleSystem() {
    for (auto& list : sortPList) list.clear();
    for (CParticleBlock* b : block) delete b;
    block.clear();
    instance = nullptr;
}

CParticleSystem* CParticleSystem::getInstance() {
    if (!instance) {
        instance = new CParticleSystem;
        setFileAndLine(instance, __FILE__, __LINE__);
    }
    return instance;
}

u32 CParticleSystem::numViews() { return CRqGame::splitScreen == 1 ? 2 : 1; }

// Returns the first block of the type with a free slot, or adds one. Null means the type has no
// capacity, the ceiling is reached or memory ran out, and callers drop the emission.
CParticleBlock* CParticleSystem::getParticleBlock(ParticleType type) {
    u32 total = 0, last = 0;
    for (CParticleBlock* b : block) {
        if (b->type == type && b->freeCount > 0) return b;
        total += b->particleCount;
        last = b->particleCount;
    }
    const u32 capacity = capacityOf(type);
    // The ceiling counts slots of all types, used or not, plus the size of the last block in the
    // list. With quads alone, 28 blocks give 2800 + 100 and a 29th is added; 29 give 2900 + 100
    // and the request is refused.
    if (capacity == 0 || total + last >= maxParticleNum) return nullptr;
    auto* b = new CParticleBlock;
    setFileAndLine(b, __FILE__, __LINE__);
    u8* avail = new u8[capacity];
    setFileAndLine(avail, __FILE__, __LINE__);
    if (!b || !avail) {
        delete b;
        delete[] avail;
        return nullptr;
    }
    // Must come before slot(0) is called below, which picks its array by type.
    b->type = type;
    b->qParticle = type == QUAD_PARTICLE ? new CQuadParticle[capacity] : nullptr;
    b->tParticle = type == TRI_PARTICLE ? new CTriParticle[capacity] : nullptr;
    b->lParticle = type == LINE_PARTICLE ? new CLineParticle[capacity] : nullptr;
    setFileAndLine(b->slot(0), __FILE__, __LINE__);
    if (!b->slot(0)) {
        delete b; // the heap is exhausted; the emission is dropped
        // The block has not taken over avail yet, so it is freed on its own.
        delete[] avail;
        return nullptr;
    }
    for (u32 i = 0; i < capacity; ++i) avail[i] = 1;
    b->available = avail;
    b->freeCount = capacity, b->usedCount = 0, b->particleCount = capacity;
    block.push_back(b);
    return b;
}

// Copies a template into a pool slot and then, by recursion, its successors, so a chain of three
// quads holds three slots from the start. The chain must end in null.
CParticle* CParticleSystem::emitDormantParticle(CParticle* particle) {
    CParticleBlock* b = getParticleBlock(particle->type);
    if (!b) return nullptr;
    u32 i = 0;
    while (b->available[i] == 0) ++i; // freeCount > 0, so a free slot exists
    CParticle* p = b->slot(i);
    *p = *particle;
    // The assignment above copies only the base fields; copyShape adds the rest, choosing them by
    // this type.
    p->type = b->type;
    copyShape(p, particle);
    p->block = b, p->index = i, p->state = DORMANT_PARTICLE;
    // Claimed now, so that neither a later emission nor this particle's own successor can take it.
    b->available[i] = 0, b->freeCount -= 1, b->usedCount += 1;
    // Replaces the copied pointer, which still leads to the emitter's template, with the pool's
    // own successor. If no slot can be had the link is null and the chain simply ends there.
    p->particle = particle->particle ? emitDormantParticle(particle->particle) : nullptr;
    return p;
}

void CParticleSystem::emitParticle(CParticle* particle) {
    const u32 views = numViews();
    for (u32 v = 0; v < views; ++v) {
        CParticle* p = emitDormantParticle(particle);
        if (!p) continue;
        // Only the head starts to live; its successors stay dormant until handed over.
        p->state = ALIVE_PARTICLE;
        setViewIndex(p, v);
    }
}

void CParticleSystem::update(float) {
    if (!particlesOn() || block.empty()) return;
    // Waiting successors count down first, so that one handed over in this step wakes in the next one
    // whatever the order of the slots.
    for (CParticleBlock* b : block) {
        // Only the quad update counts waitTime down, so blocks of other types have nothing to do
        // in this pass.
        if (b->usedCount == 0 || b->type != QUAD_PARTICLE) continue;
        for (u32 i = 0; i < b->particleCount; ++i)
            if (b->available[i] == 0 && b->qParticle[i].state == WAITING_PARTICLE)
                b->qParticle[i].quadUpdateParticle();
    }
    // A successor woken above takes its first step here. For a quad of duration 2, step 1 leaves
    // 1, step 2 leaves 0 and hands over, and in step 3 the successor moves while the old quad's
    // slot is freed.
    for (CParticleBlock* b : block) {
        if (b->usedCount == 0) continue;
        for (u32 i = 0; i < b->particleCount; ++i) {
            // Tested afresh for each slot, since a die() earlier in this pass may have freed a
            // successor further on.
            if (b->available[i] != 0) continue;
            switch (b->type) {
            case QUAD_PARTICLE:
                if (b->qParticle[i].state != WAITING_PARTICLE) b->qParticle[i].quadUpdateParticle();
                break;
            case TRI_PARTICLE: b->tParticle[i].triUpdateParticle(); break;
            case LINE_PARTICLE: b->lParticle[i].lineUpdateParticle(); break;
            default: break;
            }
        }
    }
}

void CParticleSystem::viewUpdate() {
    if (!particlesOn()) return;
    const u32 views = numViews();
    bool hasCamera[2] = {false, false};
    rqVector3d camPos[2], camForward[2], camRight[2];
    CModel* model = CModel::getModelPtr();
    for (u32 v = 0; v < views; ++v) {
        sortPList[v].clear();
        const s32 id = cameraId[v];
        CModelObject* o =
            (id >= 0 && static_cast<u32>(id) < model->objects.size()) ? model->objects[id] : nullptr;
        auto* cam = dynamic_cast<CCamera*>(o);
        if (!cam) continue; // no camera: the view's particles are neither culled nor listed
        M4_Identity(&faceCameraMat[v]);
        // With row vectors a corner becomes x times right plus y times forward plus z times up, so
        // a quad with size.y 0 stands square to the camera. The translation row stays zero because
        // pos is added later.
        const rqVector3d* rows[3] = {&cam->rightVec, &cam->forwardVec, &cam->upVec};
        for (int r = 0; r < 3; ++r) {
            faceCameraMat[v].M[r][0] = rows[r]->x;
            faceCameraMat[v].M[r][1] = rows[r]->y;
            faceCameraMat[v].M[r][2] = rows[r]->z;
        }
        useNewFaceCameraMat[v] = 1;
        lastCamForward[v] = cam->forwardVec;
        hasCamera[v] = true;
        camPos[v] = cam->position, camForward[v] = cam->forwardVec, camRight[v] = cam->rightVec;
    }
    if (block.empty()) return;
    for (CParticleBlock* b : block) {
        if (b->usedCount == 0) continue;
        for (u32 i = 0; i < b->particleCount; ++i) {
            if (b->available[i] != 0) continue;
            CParticle* p = b->slot(i);
            // Needs the matrices written above; a view without a camera still has its earlier one.
            if (b->type == QUAD_PARTICLE) b->qParticle[i].quadViewUpdateParticle();
            if (p->state != ALIVE_PARTICLE || !(p->flags & PARTICLE_DEPTH_MANAGED)) continue;
            const u32 vi = p->viewIndex;
            // Particles of a view that is not active or has no camera stay alive here and are left
            // off the list.
            if (vi >= views || !hasCamera[vi]) continue;
            const rqVector3d d = p->pos - camPos[vi];
            const f32 z = d * camForward[vi];
            p->z = z;
            if (z < 0) {
                p->die();
            } else if (z > 0) {
                const f32 x = d * camRight[vi];
                const f32 ax = x < 0 ? -x : x;
                // The view is taken as 45 degrees to each side, with a margin against killing at
                // the edge. At depth 100, a particle 90 to the side is listed, one at 105 is kept
                // but not listed, and one at 115 dies.
                if (ax < z) {
                    if (z <= zFarClip)
                        sortPList[vi].push_back(p);
                    else
                        p->die();
                } else if (ax > 1.1f * z) {
                    p->die();
                }
            }
        }
    }
    // From PERFORMANCE_SLOW on the sort is skipped and the lists keep block and slot order.
    if (CRqGame::performance < PERFORMANCE_SLOW) {
        for (u32 v = 0; v < views; ++v)
            if (!sortPList[v].empty())
                sortFarthestFirst(sortPList[v].data(), static_cast<u32>(sortPList[v].size()));
    }
    // Added after the sort because no depth is computed for these, so they always follow the
    // depth-managed ones.
    for (CParticleBlock* b : block) {
        if (b->usedCount == 0) continue;
        for (u32 i = 0; i < b->particleCount; ++i) {
            if (b->available[i] != 0) continue;
            CParticle* p = b->slot(i);
            if (p->state != ALIVE_PARTICLE || (p->flags & PARTICLE_DEPTH_MANAGED)) continue;
            if (p->viewIndex < views) sortPList[p->viewIndex].push_back(p);
        }
    }
}

void sortFarthestFirst(CParticle** list, u32 n) {
    // A few hundred particles a frame. Merge sort through a buffer on the stack, runs of eight sorted by
    // insertion first; a list longer than the buffer takes qsort, whose merge sort orders alike.
    constexpr u32 kScratch = 4096, kRun = 8;
    if (n > kScratch) {
        std::qsort(list, n, sizeof *list, particleCompareZ);
        return;
    }
    for (u32 s = 0; s < n; s += kRun) {
        const u32 e = std::min(n, s + kRun);
        for (u32 i = s + 1; i < e; ++i) {
            CParticle* p = list[i];
            const f32 z = p->z;
            u32 j = i;
            // The strict comparison leaves equal depths in their order, as the merge below also
            // does.
            for (; j > s && list[j - 1]->z < z; --j) list[j] = list[j - 1];
            list[j] = p;
        }
    }
    CParticle* scratch[kScratch];
    CParticle** src = list;
    CParticle** dst = scratch;
    // Each pass merges pairs of runs and doubles their width. For 20 particles the runs are 8, 8
    // and 4, then 16 and 4, then 20; a run without a partner is just copied across.
    for (u32 w = kRun; w < n; w *= 2) {
        for (u32 lo = 0; lo < n; lo += 2 * w) {
            const u32 mid = std::min(n, lo + w), hi = std::min(n, lo + 2 * w);
            u32 i = lo, j = mid, k = lo;
            // The right run's particle goes first only when strictly farther: equal depths keep order.
            while (i < mid && j < hi) dst[k++] = src[j]->z > src[i]->z ? src[j++] : src[i++];
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        std::swap(src, dst);
    }
    // After an odd number of passes the result lies in scratch: 12 particles take one pass and are
    // copied back, 20 take two and are not.
    if (src != list) std::copy(src, src + n, list);
}

// Reversed for farthest first. It compares instead of returning the difference, which as an
// integer would make depths 0.4 apart look equal.
s32 particleCompareZ(const void* a, const void* b) {
    const f32 za = (*static_cast<CParticle* const*>(a))->z;
    const f32 zb = (*static_cast<CParticle* const*>(b))->z;
    return za < zb ? 1 : (za > zb ? -1 : 0);
}
