// Base of everything that draws a model object into a 3D view. The base draws one engine geometry of the
// object's description, chosen by level of detail, and offers the distance-based level of detail and the
// eight-corner frustum test that derived drawers call before they draw.
//
// Distances: depth = squared distance to the camera / 10000. The thresholds are whole hundreds of world
// units, scaled per mille by CRqGame::viewDistanceObjectAdjustment and squared (all in u32 arithmetic)
// before they are compared with a depth, so no square root is taken.
#pragma once
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/ViewObject.h"
#include "base/x_types.h"

class CModelObject;

enum ClipFlags : s32 {
    CLIP_NONE = 0,      // wholly inside the view
    CLIP_TRICULL = 1,   // partly outside: triangles must be culled or clipped
    CLIP_OFFSCREEN = 2, // not visible or too far
};

enum ClipType : s32 {
    CLIP_TYPE_NONE = 0,
    CLIP_TYPE_TRICLIP = 1,    // display mode 0x80000
    CLIP_TYPE_OBJECTCULL = 2, // display mode 0x40000
    CLIP_TYPE_TRICULL = 2,
};

struct _bbox;

// The eight-corner test of a box's corner record against kvEngineLocalToBoundingClip (set up by the
// caller): CLIP_OFFSCREEN when every corner lies beyond one and the same plane, CLIP_NONE when all lie
// inside, else CLIP_TRICULL.
ClipFlags clipTestCorners(const _bbox* corners);

class C3DViewObject : public CViewObject<C3DView> {
  public:
    C3DViewObject();
    C3DViewObject(int modelId, int descId);
    ~C3DViewObject() override;

    void render(C3DView* view) override;
    void update(C3DView* view, f32 time) override; // asks modelObjectRemoved
    // Takes this object out of view once its model object is gone (modelObjectId -1).
    void modelObjectRemoved(C3DView* view) override;
    // calculateLodDepth plus the frustum test of object's bounds against kvEngineLocalToBoundingClip,
    // which the caller has set up for this object. object must have bounds.
    virtual void calculateLodDepthClip(C3DView* view, CModelObject* object);
    // depth and LOD from the distance to the view's camera; drawWithClipping only when beyond far.
    virtual void calculateLodDepth(C3DView* view, CModelObject* object);

    static u32 getObjectLod1DepthSquared(); // the scaled limit of objectLod1Depth
    // depth = squared distance from the view's camera to at / 10000; without a camera LOD -1,
    // drawWithClipping CLIP_OFFSCREEN and false.
    bool depthFromCamera(C3DView* view, const _vector3d* at);

    s32 LOD;   // 0 highest, 1, 2; -1 not drawn
    u32 depth; // squared distance to the camera / 10000, truncated
    ClipFlags drawWithClipping;
    ClipType clipType;

    // Set by the race when a world loads (hundreds of world units).
    static u32 objectLod1Depth, objectLod2Depth, objectFarClipDepth;
    static u32 objectLod1DepthSquared, objectLod2DepthSquared, objectFarClipDepthSquared; // kept by the race
};
