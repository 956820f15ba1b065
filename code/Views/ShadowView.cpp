/*
 * Draws an object's shadow geometry flattened on the ground under it, slanted away from a fixed
 * sun. render checks the shadow option, finds the geometry for the current level of detail,
 * samples the terrain height and lets flattenMatrix build the local-to-world matrix. transformBBox
 * stands apart from that path: it measures a geometry's bounds after such a matrix.
 */
#include "Views/ShadowView.h"

#include "Bases/MODEL/BoundingBox.h"
#include "Bases/MODEL/model.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/GroundSample.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"

namespace {

// The entry at lod, or -1 past the end of the list.
s32 entryAt(const std::vector<s32>& list, s32 lod) {
    return lod >= 0 && static_cast<size_t>(lod) < list.size() ? list[lod] : -1;
}

} // namespace

CShadowView::CShadowView(int modelId, int descId) : C3DViewObject(modelId, descId) {}

CShadowView::~CShadowView() {}

_vector3d CShadowView::sunDirection() {
    _matrix4 m;
    M4_Identity(&m);
    // This first turn leaves +z where it is, so the other two shape the result: x is sin(0.451) =
    // 0.436, and the remaining 0.900 is split between y and z by the turn about x.
    M4_RotateZOn(&m, -0.224461630f);
    M4_RotateYOn(&m, 0.451284766f);
    M4_RotateXOn(&m, -0.558269024f);
    const _vector3d z{0.0f, 0.0f, 1.0f};
    _vector3d l;
    M4_TransformVerts(&m, &l, &z, 1);
    return l;
}

void CShadowView::flattenMatrix(_matrix4* m, const _quaternion* q, const _vector3d& pos, f32 groundHeight,
                                const _vector3d& l) {
    Q_SetupMatrix(q, m);
    // Height above the ground, negative in the air. It goes in before the shear, so that a higher
    // object throws its shadow further away.
    const _vector3d jump{0.0f, pos.y - groundHeight, 0.0f};
    M4_TranslateBy(m, &jump);

    // Row 1 takes a point's y to x and z along the sun's horizontal direction and drops its y.
    f32 elevation, azimuth;
    V3_ZToVecRot(&l, &elevation, &azimuth);
    // For the fixed sun the cosine is about 0.88, so the shear terms are about -0.81 and -1.41: a
    // point 100 above the ground (y -100) lands 81 further along x and 141 along z.
    const f32 k = -x_cos(elevation);
    _matrix4 shear;
    M4_Identity(&shear);
    shear.M[1][0] = k * l.x / l.y, shear.M[1][1] = 0.0f, shear.M[1][2] = k * l.z / l.y;
    M4_Mult(m, &shear, m); // m = m S

    // Added after the shear, which would otherwise turn the ground's own height into a shift.
    const _vector3d at{pos.x, groundHeight - 20.0f, pos.z}; // 20 units above the terrain
    M4_TranslateBy(m, &at);
}

void CShadowView::render(C3DView* view) {
    if (!CRqGame::gameOptions || !(CRqGame::gameOptions->gameOptions & 0x8000)) return;
    CModel* model = CModel::modelPtr;
    if (!model || modelObjectId < 0 || static_cast<size_t>(modelObjectId) >= model->objects.size()) return;
    CModelObject* object = model->objects[modelObjectId];
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!object || !desc) return;

    const s32 geoId = entryAt(desc->geometryIdList, LOD);
    const s32 shadowId = entryAt(desc->shadowGeometryIdList, LOD);
    // A level of detail of -1 also ends here, through entryAt.
    if (geoId == -1 || shadowId == -1) return;
    CGeometry* geometry = CResourceStorage<CGeometry>::instance.get(geoId);
    CGeometry* shadow = CResourceStorage<CGeometry>::instance.get(shadowId);
    if (!geometry || !shadow) {
        x_printf("CShadowView: geometry %d or %d does not exist; no shadow\n", geoId, shadowId);
        return;
    }

    f32 ground = 0.0f; // 0 without terrain under the object
    const _vector3d pos{object->position.x, object->position.y, object->position.z};
    getGroundSample(getWorldModel(model->worldId), pos.x, pos.z, &ground, nullptr);

    _matrix4 m;
    flattenMatrix(&m, &object->qOrientation, pos, ground, sunDirection());

    kvDisplaySetMode(0x1000000);
    kvEngineSetLocalToWorld(&m);
    kvDisplayActivateView(&view->_view3d);
    // Checked just before the draw, so a geometry that fails the check leaves the mode, matrix and
    // view set but draws nothing.
    if (!kvEngineGeoUsable(shadow->geo, GEO_OK_BLOCKS | GEO_OK_GEOMETRY, "CShadowView::render")) return;
    kvEngineDrawGeometry(shadow->geo);
}

void transformBBox(CGeometry* geom, _matrix4* mat, CBoundingBox& newBox) {
    const _BBOX* box = kvEngineGetGeoBoundingBox(geom->geo);
    _vector3d p[8];
    // Halving z narrows the box before the transform, so the result can be smaller than the
    // geometry's full bounds.
    for (int i = 0; i < 8; ++i) p[i] = {box->corner[i][0], box->corner[i][1], box->corner[i][2] * 0.5f};
    M4_TransformVerts(mat, p, p, 8);
    // Starting from the first corner and not from 0 keeps the origin out of a box that lies away
    // from it.
    _vector3d lo = p[0], hi = p[0];
    for (int i = 1; i < 8; ++i) {
        lo.x = p[i].x < lo.x ? p[i].x : lo.x, hi.x = p[i].x > hi.x ? p[i].x : hi.x;
        lo.y = p[i].y < lo.y ? p[i].y : lo.y, hi.y = p[i].y > hi.y ? p[i].y : hi.y;
        lo.z = p[i].z < lo.z ? p[i].z : lo.z, hi.z = p[i].z > hi.z ? p[i].z : hi.z;
    }
    newBox.setBoundingBox(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
}
