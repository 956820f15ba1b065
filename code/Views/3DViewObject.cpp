#include "Views/3DViewObject.h"

#include "Bases/MODEL/model.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqmath.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/render.h"

u32 C3DViewObject::objectLod1Depth = 0;
u32 C3DViewObject::objectLod2Depth = 0;
u32 C3DViewObject::objectFarClipDepth = 0;
u32 C3DViewObject::objectLod1DepthSquared = 0;
u32 C3DViewObject::objectLod2DepthSquared = 0;
u32 C3DViewObject::objectFarClipDepthSquared = 0;

namespace {

// Four-lane vectors for the corner test (the compiler's vector extension: SSE on the host).
typedef f32 v4f __attribute__((vector_size(16)));
typedef u32 v4u __attribute__((vector_size(16)));

// ((t x adjustment) / 1000)^2, every step in u32 arithmetic (wrapping as the race's figures do).
u32 scaledLimit(u32 t) {
    const u32 scaled = (t * static_cast<u32>(CRqGame::viewDistanceObjectAdjustment)) / 1000u;
    return scaled * scaled;
}

// The model object with that id, or null for an id naming nothing (or no model).
CModelObject* modelObject(s32 id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return model->objects[id];
}

} // namespace

C3DViewObject::C3DViewObject()
    : LOD(0), depth(0), drawWithClipping(CLIP_NONE), clipType(CLIP_TYPE_OBJECTCULL) {}

C3DViewObject::C3DViewObject(int modelId, int descId)
    : CViewObject<C3DView>(modelId, descId), LOD(0), depth(0), drawWithClipping(CLIP_NONE),
      clipType(CLIP_TYPE_OBJECTCULL) {}

C3DViewObject::~C3DViewObject() {}

u32 C3DViewObject::getObjectLod1DepthSquared() { return scaledLimit(objectLod1Depth); }

void C3DViewObject::render(C3DView* view) {
    CModelObject* object = modelObject(modelObjectId);
    if (!object) return; // the model object is gone
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!desc) {
        x_printf("C3DViewObject: description %d does not exist; not drawn\n", descriptionId);
        return;
    }
    kvSetDefaultTestEnv1(1, 6, 100, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(1, 6, 100, 0, 0, 0, 1, 2);

    _matrix4 lw;
    Q_SetupMatrix(&object->qOrientation, &lw);
    lw.M[3][0] = object->position.x, lw.M[3][1] = object->position.y, lw.M[3][2] = object->position.z;
    kvEngineSetLocalToWorld(&lw);

    if (clipType == CLIP_TYPE_TRICLIP)
        kvDisplaySetMode(0x80000);
    else if (clipType == CLIP_TYPE_OBJECTCULL)
        kvDisplaySetMode(0x40000);

    if (LOD < 0 || static_cast<size_t>(LOD) >= desc->geometryIdList.size()) return;
    const s32 geoId = desc->geometryIdList[LOD];
    if (geoId == -1) return; // no geometry at this level
    CGeometry* geometry = CResourceStorage<CGeometry>::instance.get(geoId);
    if (!geometry) {
        x_printf("C3DViewObject: geometry %d does not exist; not drawn\n", geoId);
        return;
    }
    if (!kvEngineGeoUsable(geometry->geo, GEO_OK_BLOCKS | GEO_OK_GEOMETRY, "C3DViewObject::render")) return;

    kvDisplayActivateView(&view->_view3d);
    geometry->replaceTextures(&desc->textureIdList[LOD]);
    kvEngineDrawGeometry(geometry->geo);
}

void C3DViewObject::update(C3DView* view, f32) { modelObjectRemoved(view); }

void C3DViewObject::modelObjectRemoved(C3DView* view) {
    if (modelObjectId == -1) view->removeObject(this);
}

bool C3DViewObject::depthFromCamera(C3DView* view, const _vector3d* at) {
    CModelObject* camera = modelObject(view->_cameraID);
    if (!camera) {
        x_printf("C3DViewObject: camera %d does not exist; not drawn\n", view->_cameraID);
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
        return false;
    }
    f32 d2;
    rqMathVectorDistanceSquared(&d2, &camera->position, at);
    const f32 d = d2 / 10000.0f;
    depth = d < 4294967040.0f ? static_cast<u32>(d) : 0xFFFFFFFFu; // NaN gives 0
    return true;
}

void C3DViewObject::calculateLodDepth(C3DView* view, CModelObject* object) {
    if (!depthFromCamera(view, &object->position)) return;
    if (scaledLimit(objectFarClipDepth) < depth) {
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
        return;
    }
    LOD = scaledLimit(objectLod2Depth) < depth ? 2 : scaledLimit(objectLod1Depth) < depth ? 1 : 0;
}

void C3DViewObject::calculateLodDepthClip(C3DView* view, CModelObject* object) {
    C3DViewObject::calculateLodDepth(view, object);
    if (LOD == -1) return;
    CBoundingBox* bounds = object->getBounds();
    if (!bounds || !bounds->bboxValid || !bounds->b) return;

    const ClipFlags c = clipTestCorners(bounds->b);
    if (c == CLIP_OFFSCREEN) {
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
        depth = scaledLimit(objectFarClipDepth) + 100;
    } else {
        drawWithClipping = c;
    }
}

ClipFlags clipTestCorners(const _bbox* corners) {
    // Each corner through the local-to-bounding-clip matrix held in four vector registers (p = x R0 +
    // y R1 + z R2 + w R3, summed in that order), then six outside flags against its own |w|: x, y, z
    // beyond +|w| in bits 0, 2, 4 and beyond -|w| in bits 1, 3, 5, one lane per axis.
    const f32(&M)[4][4] = kvEngineLocalToBoundingClip->M;
    const v4f r0 = {M[0][0], M[0][1], M[0][2], M[0][3]}, r1 = {M[1][0], M[1][1], M[1][2], M[1][3]};
    const v4f r2 = {M[2][0], M[2][1], M[2][2], M[2][3]}, r3 = {M[3][0], M[3][1], M[3][2], M[3][3]};
    const v4u above = {1, 4, 16, 0}, below = {2, 8, 32, 0};
    const f32* c = &corners->x1;
    v4u all = {0x3F, 0x3F, 0x3F, 0x3F}, any = {0, 0, 0, 0};
    for (int i = 0; i < 8; ++i, c += 4) {
        const v4f p = c[0] * r0 + c[1] * r1 + c[2] * r2 + c[3] * r3;
        const f32 aw = p[3] < 0 ? -p[3] : p[3];
        const v4f w = {aw, aw, aw, aw};
        const v4u flags = (reinterpret_cast<v4u>(p > w) & above) | (reinterpret_cast<v4u>(p < -w) & below);
        all &= flags;
        any |= flags;
    }
    if (all[0] | all[1] | all[2]) return CLIP_OFFSCREEN;
    return (any[0] | any[1] | any[2]) ? CLIP_TRICULL : CLIP_NONE;
}
