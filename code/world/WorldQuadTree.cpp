/*
 * Answers the quad tree's questions by comparing the x/z edges of model bounding boxes, and
 * gathers the ids of the subtile models a visit reaches. Building the tree uses the containment,
 * container and quadrant answers; drawing uses the off-screen test and DoIt, which appends to
 * viewList. The list grows until reset, so it must be cleared before a new visit.
 */
#include "world/WorldQuadTree.h"

#include "Bases/MODEL/ModelObject.h"
#include "Views/3DViewObject.h"
#include "world/SubtileModel.h"

u8 CWorldQuadTree::IsIntersecting(CModelObject* object) {
    CBoundingBox* b = object ? object->getBounds() : nullptr;
    if (!b || !b->bboxValid || !b->b) return 0;
    return clipTestCorners(b->b) == CLIP_OFFSCREEN ? 0 : 1;
}

u8 CWorldQuadTree::IsContained(CModelObject* container, CModelObject* inside) {
    CBoundingBox* c = container->getBounds();
    CBoundingBox* i = inside->getBounds();
    if (!c || !i || !i->isContainedXZ(c)) return 0;
    c->setBoundingBox(c->minX, i->minY < c->minY ? i->minY : c->minY, c->minZ, c->maxX,
                      i->maxY > c->maxY ? i->maxY : c->maxY, c->maxZ);
    return 1;
}

u8 CWorldQuadTree::IsOverlapped(CModelObject* object1, CModelObject* object2) {
    CBoundingBox* a = object1->getBounds();
    CBoundingBox* b = object2->getBounds();
    if (!a || !b || !b->bboxValid || !b->b) return 0;
    return a->intersects(b);
}

CModelObject* CWorldQuadTree::MakeContainer(CModelObject* object1, CModelObject* object2) {
    CBoundingBox* a = object1->getBounds();
    CBoundingBox* b = object2->getBounds();
    const f32 sa = a->maxX - a->minX, sb = b->maxX - b->minX;
    f32 s = 2.0f * (sa > sb ? sa : sb);
    if (!(s >= 1.0f)) s = 1.0f; // a degenerate box would never stop the doubling
    const f32 minX = a->minX < b->minX ? a->minX : b->minX;
    const f32 minZ = a->minZ < b->minZ ? a->minZ : b->minZ;
    f32 px, pz;
    // The corner is cut to a multiple of s, so the square may end short of one object; s then
    // doubles and the corner is cut again. For edges of 100 at minX 100 and 200, s = 200 gives
    // 0..200, short of 300, and s = 400 gives 0..400.
    for (;;) {
        px = s * static_cast<f32>(static_cast<s32>((0.5f + minX) / s));
        pz = s * static_cast<f32>(static_cast<s32>((0.5f + minZ) / s));
        const bool fits = a->minX + sa <= px + s + 0.5f && a->minZ + sa <= pz + s + 0.5f &&
                          b->minX + sb <= px + s + 0.5f && b->minZ + sb <= pz + s + 0.5f;
        if (fits) break;
        s *= 2.0f;
    }
    auto* c = new CBoundingModelObject();
    setFileAndLine(c, __FILE__, __LINE__);
    if (!c) return nullptr;
    c->bBox.setBoundingBox(px, a->minY < b->minY ? a->minY : b->minY, pz, px + s,
                           a->maxY > b->maxY ? a->maxY : b->maxY, pz + s);
    return c;
}

s32 CWorldQuadTree::WhichChild(CModelObject* parent, CModelObject* child) {
    CBoundingBox* p = parent->getBounds();
    CBoundingBox* c = child->getBounds();
    const f32 half = (p->maxX - p->minX) / 2.0f;
    // The 0.5 absorbs rounding: with half = 100, a child starting 100 into the parent gives 100.5
    // and takes the upper half.
    s32 k = c->minX - p->minX + 0.5f > half ? 1 : 0;
    if (c->minZ - p->minZ + 0.5f > half) k += 2;
    return k;
}

void CWorldQuadTree::DestroyData(CModelObject* object) { delete object; }

u8 CWorldQuadTree::DoIt(CModelObject* object) {
    if (auto* s = dynamic_cast<CSubtileModel*>(object)) viewList.push_back(static_cast<u32>(s->id));
    return 1;
}
