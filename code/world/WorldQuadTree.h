// The world quad tree's policy: the geometric questions of CQuadTree over model objects with square x/z
// boxes (subtile models and the containers made here), and the list of visible subtiles that a visit
// fills.
#pragma once
#include "Common/QuadTree.h"
#include "base/x_types.h"

#include <vector>

class CModelObject;

class CWorldQuadTree {
  public:
    CWorldQuadTree() {}
    ~CWorldQuadTree() {}

    void allocViewList() { viewList.reserve(1024); } // once, so a frame's appends do not allocate
    void reset() { viewList.clear(); }               // keeps the room

    // 0 when the object's box is off-screen under kvEngineLocalToBoundingClip, else 1.
    u8 IsIntersecting(CModelObject* object);
    // 1 when inside lies within container in x and z (0.5 of slack); the container's y range then
    // grows to cover inside's.
    u8 IsContained(CModelObject* container, CModelObject* inside);
    u8 IsOverlapped(CModelObject* object1, CModelObject* object2);
    u8 ResolveOverlap(CModelObject*, CModelObject*) { return 1; }
    // A new square container of both, aligned to a multiple of its own edge, which is a power-of-two
    // multiple of the larger box's edge.
    CModelObject* MakeContainer(CModelObject* object1, CModelObject* object2);
    // Quadrant 0..3 of child in parent: bit 0 the upper half in x, bit 1 in z.
    s32 WhichChild(CModelObject* parent, CModelObject* child);
    void DestroyData(CModelObject* object);
    // A subtile model's id goes to the view list; 1.
    u8 DoIt(CModelObject* object);

    std::vector<u32> viewList;
};

typedef CQuadTree<CModelObject*, CWorldQuadTree> CWorldTree;
