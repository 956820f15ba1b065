// A racer's soft shadow: the rider's and the bike's shadow geometries, posed with their current motion
// frames, flattened and sheared away from each light, rendered from straight above into a small texture
// (256 x 256 at the bike's level of detail 0, 128 x 128 at level 1, none beyond), which is then laid
// over the terrain cells under the pair and faded out with the distance to the camera. While riding the
// pair casts one shadow; once the rider is off the bike each casts its own, the rider's first.
//
// The terrain patch is one class-wide array of six vertices a cell. A box wider than the array holds
// (83 cells) is cut to the 9 x 9 cells around its middle; a box over no terrain casts no shadow.
//
// The world's y axis points down: a smaller y is higher.
#pragma once
#include "Bases/MODEL/BoundingBox.h"
#include "Common/rqmath.h"
#include "Views/ShadowView.h"

#include <vector>

class CGeometry;
class CModelObject;
class CMotionView;
struct _kv_view;
struct kv_texture_handle;

class CShadowMotionView : public CShadowView {
  public:
    // modelId, descId: the bike; model1View its motion view; model2Id, desc2Id, model2View the rider's.
    // The last argument (the racer) is not used.
    CShadowMotionView(int modelId, int descId, CMotionView* model1View, int model2Id, int desc2Id,
                      CMotionView* model2View, int);
    ~CShadowMotionView() override;

    void render(C3DView* view) override;   // one shadow (two after a crash) per light source
    void addLightSource(rqVector3d light); // normalised
    void renderShadow(C3DView* view, rqVector3d& lightSource);
    // The flattening local-to-world matrix of a bike or rider for the light.
    void createModelMatrix(CModelObject* model, rqVector3d& lightSource, _matrix4& modelMatrix);
    // Renders the posed shadow geometries into a new render-target texture seen from above shadowBox,
    // which stays the render target; null when no texture could be made.
    kv_texture_handle* createShadowTexture(CGeometry** shadowGeom, CMotionView** objView,
                                           _matrix4* objLocalToWorld, CBoundingBox* shadowBox,
                                           unsigned int numGeoms);
    // The top-down camera whose view the box's x extent fills.
    void setupCamera(_kv_view* shadowView, CBoundingBox* shadowBox);
    // The width x depth cells of vertList, textured with shadowTex and faded by the camera distance.
    void applyTexture(C3DView* aView, rqVector3d* vertList, int width, int depth,
                      kv_texture_handle* shadowTex);
    // The x/z bounds of a patch of numGrids cells (y 0).
    void makeGridBBox(CBoundingBox& gridBox, rqVector3d* vertList, int numGrids);

    CBoundingBox bikeBox, riderBox, riderBikeBox;
    CBoundingBox bikeGridBox, riderGridBox, riderBikeGridBox;
    CMotionView* _model1View; // the bike's: pose, level of detail and depth
    CMotionView* _model2View; // the rider's: pose
    s32 _model2Id, _desc2Id;
    f32 _shadowFadeDist; // depth at which the shadow is gone
    std::vector<rqVector3d> _lightSources;

    static constexpr int kMaxPatchCells = 83;
    static rqVector3d vertList[500];
    static _matrix4 preRotateMat;      // pi about z
    static _matrix4 crashPreRotateMat; // pi/2 about x, then pi about z

  private:
    // The terrain patch under box into vertList, its bounds into gridBox; the cells across and down, or
    // false when there is no terrain there.
    bool terrainPatch(const CBoundingBox& box, CBoundingBox& gridBox, s32& width, s32& depth);
};
