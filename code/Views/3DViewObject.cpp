/*
 * Decides how finely a model object is drawn, or whether it is drawn at all, and draws the engine
 * geometry for that level. The decision runs from calculateLodDepthClip through calculateLodDepth
 * to depthFromCamera, then to the corner test, and is left in LOD, depth and drawWithClipping. The
 * base render only reads LOD and does not work it out, so the level has to be calculated
 * beforehand. The corner test reads the engine's current local-to-bounding-clip matrix, which must
 * already belong to the object being tested.
 */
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

#include <emmintrin.h>

// While these are zero, every depth above 0 counts as beyond the far clip, so the race has to set
// them before objects can show.
u32 C3DViewObject::objectLod1Depth = 0;
u32 C3DViewObject::objectLod2Depth = 0;
u32 C3DViewObject::objectFarClipDepth = 0;
u32 C3DViewObject::objectLod1DepthSquared = 0;
u32 C3DViewObject::objectLod2DepthSquared = 0;
u32 C3DViewObject::objectFarClipDepthSquared = 0;

namespace {

// ((t x adjustment) / 1000)^2, every step in u32 arithmetic (wrapping as the race's figures do).
u32 scaledLimit(u32 t) {
    // Multiplying first keeps the fraction: t = 50 at an adjustment of 500 gives 25, squared 625,
    // where 500 / 1000 alone would be 0. A limit of 625 matches a distance of 2500 units, since
    // 2500 x 2500 / 10000 = 625.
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

// Worked out afresh on each call, so a changed adjustment takes effect at once.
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

    // CLIP_TYPE_TRICULL has the same value as CLIP_TYPE_OBJECTCULL and takes the second branch;
    // CLIP_TYPE_NONE leaves the display mode as it was.
    if (clipType == CLIP_TYPE_TRICLIP)
        kvDisplaySetMode(0x80000);
    else if (clipType == CLIP_TYPE_OBJECTCULL)
        kvDisplaySetMode(0x40000);

    // The sign test must precede the cast, which would turn -1 into a huge index. A description
    // with too few levels draws nothing; there is no fallback to a coarser or finer one.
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
    // The bound is the largest f32 below 2^32. Converting a larger value to u32 is undefined, so
    // it saturates and still compares as very far.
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
    // Tested from the far level inwards, and a depth equal to a limit stays in the nearer level.
    // With limits of 400 and 1600, depth 900 gives 1, and so does 1600; 1601 gives 2.
    LOD = scaledLimit(objectLod2Depth) < depth ? 2 : scaledLimit(objectLod1Depth) < depth ? 1 : 0;
}

void C3DViewObject::calculateLodDepthClip(C3DView* view, CModelObject* object) {
    // The qualified call bypasses any override of calculateLodDepth in a derived class.
    C3DViewObject::calculateLodDepth(view, object);
    if (LOD == -1) return;
    CBoundingBox* bounds = object->getBounds();
    if (!bounds || !bounds->bboxValid || !bounds->b) return;

    const ClipFlags c = clipTestCorners(bounds->b);
    if (c == CLIP_OFFSCREEN) {
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
        // Puts the depth past the far limit, so a reader of depth alone also sees the object as
        // out of range: a limit of 10000 gives 10100. CHavokPhysicsView::render copies depth to
        // the bike before it looks at LOD.
        depth = scaledLimit(objectFarClipDepth) + 100;
    } else {
        drawWithClipping = c;
    }
}

__attribute__((target_clones("avx", "default"))) ClipFlags clipTestCorners(const _bbox* corners) {
    // Each corner through the local-to-bounding-clip matrix held in four vector registers (p = x R0 +
    // y R1 + z R2 + w R3, summed in that order); then four corners' positions turned into one vector a
    // coordinate, for six outside masks against each corner's own |w|: x beyond +|w| and beyond -|w|,
    // then y and z. A plane all eight corners lie beyond puts the box off the screen.
    const f32(&M)[4][4] = kvEngineLocalToBoundingClip->M;
    const __m128 r0 = _mm_loadu_ps(M[0]), r1 = _mm_loadu_ps(M[1]), r2 = _mm_loadu_ps(M[2]);
    const __m128 r3 = _mm_loadu_ps(M[3]), sign = _mm_set1_ps(-0.0f);
    const f32* c = &corners->x1;
    __m128 all[6], any = _mm_setzero_ps();
#pragma GCC unroll 2
    // The first group of four corners fills the masks and the second is ANDed in, so lane i stays
    // set only if corners i and i + 4 both lie beyond that plane.
    for (int g = 0; g < 2; ++g) {
        __m128 p[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i, c += 4) {
            const __m128i v = _mm_castps_si128(_mm_loadu_ps(c));
            const __m128 x = _mm_castsi128_ps(_mm_shuffle_epi32(v, 0x00));
            const __m128 y = _mm_castsi128_ps(_mm_shuffle_epi32(v, 0x55));
            const __m128 z = _mm_castsi128_ps(_mm_shuffle_epi32(v, 0xAA));
            const __m128 w = _mm_castsi128_ps(_mm_shuffle_epi32(v, 0xFF));
            p[i] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2)),
                              _mm_mul_ps(w, r3));
        }
        // Before this p[i] is one corner's x, y, z, w; afterwards p[0] holds four x values and
        // p[3] four w values.
        _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
        // |w| clears the sign (NaN stays NaN, -0 becomes +0: no comparison changes).
        const __m128 aw = _mm_andnot_ps(sign, p[3]), naw = _mm_xor_ps(aw, sign);
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const __m128 above = _mm_cmpgt_ps(p[k], aw), below = _mm_cmplt_ps(p[k], naw);
            all[2 * k] = g ? _mm_and_ps(all[2 * k], above) : above;
            all[2 * k + 1] = g ? _mm_and_ps(all[2 * k + 1], below) : below;
            any = _mm_or_ps(any, _mm_or_ps(above, below));
        }
    }
    int offscreen = 0;
#pragma GCC unroll 6
    // A box spanning the whole view has corners beyond opposite planes, so no single mask fills
    // and it comes out as CLIP_TRICULL, not off the screen.
    for (const __m128& a : all) offscreen |= _mm_movemask_ps(a) == 0xF;
    if (offscreen) return CLIP_OFFSCREEN;
    return _mm_movemask_ps(any) ? CLIP_TRICULL : CLIP_NONE;
}
