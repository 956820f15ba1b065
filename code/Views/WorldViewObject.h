// The view object of a world object that is a model object of its own (dynamic objects, pickups,
// code-29 objects, the out-of-bounds tiles): drawn at the object's pose, its level of detail by the
// object distances or, for ground-like types, the terrain distances; physics bodies near the camera are
// kept awake.
#pragma once
#include "Common/CastMemo.h"
#include "Views/3DViewObject.h"

class CHavokDynamicRigidObject;
class CHavokPickupObject;

class CWorldViewObject : public C3DViewObject {
  public:
    CWorldViewObject(int modelId, int descId) : C3DViewObject(modelId, descId) {}
    ~CWorldViewObject() override {}

    void render(C3DView* view) override;
    // depth from the object's position; LOD by the terrain distances, no box test.
    void calculateTerrainLodDepth(C3DView* view, CModelObject* object);

  private:
    // The object's kind, asked every render.
    CastMemo<CHavokPickupObject> m_pickup;
    CastMemo<CHavokDynamicRigidObject> m_dynamic;
};
