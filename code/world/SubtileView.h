// One terrain subtile as a 3D view object: once per frame and view it decides whether the subtile is
// visible, its level of detail, whether its triangles need clipping and whether its ground (as opposed
// to only the space above it, where its objects stand) can be seen.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"

#include <vector>

class CSubtileModel;

class CSubtileView : public C3DViewObject {
  public:
    explicit CSubtileView(CSubtileModel* model);
    ~CSubtileView() override {}

    // Level of detail by the terrain distances, then the eight-corner test of the object box and of the
    // terrain box (drawTerrain). object is the subtile's own model; the caller has built the view with an
    // identity local-to-world.
    void calculateLodDepthClip(C3DView* view, CModelObject* object) override;
    // The object box against the guard-band matrices set up by the caller; only for a drawn subtile.
    void calculateDrawWithClipping(C3DView* view, CModelObject* object);

    std::vector<C3DViewObject> viewableObjects; // nothing fills it
    CSubtileModel* subtileModel;                // not owned
    s32 drawTerrain;                            // 1 while the ground itself may be visible
};

// ((d x CRqGame::viewDistanceTerrainAdjustment) / 1000)^2 in u32 arithmetic: a terrain distance (whole
// hundreds of world units) as the squared depth it is compared with.
u32 terrainDepthSquared(u32 d);
