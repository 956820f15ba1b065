// An object's shadow on the terrain: the object's dedicated shadow geometry flattened onto the ground
// under it and sheared away from a fixed sun, 20 world units above the terrain. The base of the rider and
// bike shadow, which replaces the drawing; this base supplies transformBBox.
//
// The world's y axis points down: a smaller y is higher.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_vector.h"

class CBoundingBox;
class CGeometry;

class CShadowView : public C3DViewObject {
  public:
    CShadowView(int modelId, int descId);
    ~CShadowView() override;

    // Draws the flattened shadow geometry at this view object's level of detail (shadow feature bit 0x8000).
    void render(C3DView* view) override;

    // The sun direction: +z turned about z, y and x by the fixed angles, about (0.436, 0.476, 0.764).
    static _vector3d sunDirection();
    // The flattening local-to-world matrix of an object at pos turned by q, ground at groundHeight under
    // it, for the light l (unit length, l.y not 0).
    static void flattenMatrix(_matrix4* m, const _quaternion* q, const _vector3d& pos, f32 groundHeight,
                              const _vector3d& l);
};

// newBox = the axis-aligned bounds of the geometry's eight bounding corners, each taken as (x, y, z / 2),
// after the transform mat.
void transformBBox(CGeometry* geom, _matrix4* mat, CBoundingBox& newBox);
