// The subtile object lists: the render-only scenery whose placements stay in the loaded world file,
// grouped per subtile and type, drawn straight from there. Reduced and far geometry goes out instanced,
// 27 instances an engine call, from matrices and colours written into the scratchpad; full detail goes
// out one draw per instance with its colour overwrite.
#include "world/SubtileViewPS2.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "RqGame.h"
#include "base/x_vector.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/render.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <cmath>
#include <cstring>

namespace {

// Every subtile of the largest world (16 tiles) can be visible at once.
constexpr int kMaxVisible = 256;
// Refilled by renderObjects on each call; buildObjectList reads it by index, so just the first
// count entries are current. An entry may be null.
CSubtileModel* xxxlodSubtileModelList[kMaxVisible];
CSubtileViewPS2* xxxlodSubtileViewList[kMaxVisible];

// Sizes both scratchpad buffers and sets the flush point in buildObjectList, so a larger value
// lengthens the matrices, moves the colours and needs more scratchpad room.
constexpr u32 kBatch = 27; // instances per engine call

// The batch buffers: 27 matrices, then 27 colours, in the scratchpad's work area after the engine's own
// matrices (which on this engine reach past the console's offset 0x5C0).
_matrix4* batchMatrices() { return reinterpret_cast<_matrix4*>(kvEngineSPRTop); }
_RGBA_GEO* batchColours() { return reinterpret_cast<_RGBA_GEO*>(kvEngineSPRTop + kBatch * sizeof(_matrix4)); }

// The adjustment is in thousandths: 300 at 1500 gives 450. The product is formed in 32 bits before
// the division, and the fraction is dropped.
u32 objDistance(u32 x) { return (x * static_cast<u32>(CRqGame::viewDistanceObjectAdjustment)) / 1000u; }
u32 terDistance(u32 x) { return (x * static_cast<u32>(CRqGame::viewDistanceTerrainAdjustment)) / 1000u; }

// A level past the end of the list reads as -1, the same as a level stored as having no geometry.
s32 entryAt(const std::vector<s32>& list, int i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[i] : -1;
}

CObjectDescription* typeDescription(int instanceIndex) {
    return CResourceStorage<CObjectDescription>::instance.get(CSubtileModel::firstObjectId + instanceIndex);
}

// Null when there is no model, the view's object id is out of range, or the object there is not a
// CWorldModel.
CWorldModel* worldModelOf(CWorldView* wv) {
    CModel* model = CModel::modelPtr;
    if (!model || !wv || wv->modelObjectId < 0 ||
        static_cast<size_t>(wv->modelObjectId) >= model->objects.size())
        return nullptr;
    return dynamic_cast<CWorldModel*>(model->objects[wv->modelObjectId]);
}

} // namespace

_ObjectLodDistances CSubtileViewPS2::objectDistances(s32 objType, const std::vector<s32>& G) {
    u32 l0, l1, l2;
    f32 fade0, fade1, fade2; // fade widths
    // These two types follow the terrain distances and their adjustment, so they change level
    // along with the ground rather than with the other scenery.
    if (objType == 33 || objType == 34) {
        l0 = terDistance(CWorldModel::terrainLod1Depth), l1 = terDistance(CWorldModel::terrainLod2Depth);
        l2 = terDistance(CWorldModel::terrainFarClipDepth);
        fade0 = 0, fade1 = 120, fade2 = 180;
    } else {
        l0 = objDistance(C3DViewObject::objectLod1Depth), l1 = objDistance(C3DViewObject::objectLod2Depth);
        l2 = objDistance(C3DViewObject::objectFarClipDepth);
        // Just these types cross-fade between full and reduced detail. For the others a width of 0
        // makes lod0FadeSq equal lod0Sq, so the first fade band is empty and the switch is
        // immediate.
        if (objType == 27 || objType == 28)
            fade0 = 90, fade1 = 120, fade2 = 180;
        else
            fade0 = 0, fade1 = 60, fade2 = 90;
    }
    _ObjectLodDistances d;
    d.lod0 = static_cast<f32>(l0), d.lod1 = static_cast<f32>(l1), d.lod2 = static_cast<f32>(l2);
    d.lod0Fade = d.lod0 - fade0, d.lod1Fade = d.lod1 - fade1, d.lod2Fade = d.lod2 - fade2;
    // Squared as u32 before the conversion, so a distance must stay at or below 65535 or the
    // square wraps.
    d.lod0Sq = static_cast<f32>(l0 * l0), d.lod1Sq = static_cast<f32>(l1 * l1);
    d.lod2Sq = static_cast<f32>(l2 * l2);
    // The width comes off in squares, so a band is narrower than its width suggests. With l2 = 300
    // and fade2 = 180, 90000 - 32400 = 57600, and the fade starts at depth 240, not at the 120
    // held in lod2Fade. sqrt(D - lod2FadeSq) still runs from 0 to 180 across it, which suits
    // objectJoins' division by the width.
    d.lod0FadeSq = d.lod0Sq - fade0 * fade0, d.lod1FadeSq = d.lod1Sq - fade1 * fade1;
    d.lod2FadeSq = d.lod2Sq - fade2 * fade2;
    const s32 g1 = entryAt(G, 1), g2 = entryAt(G, 2);
    // Also true when both ids are -1. Levels 1 and 2 are then both skipped in the opaque pass, and
    // full detail covers the reduced band through the lod == 0 term in objectJoins.
    d.drawLod1and2 = g1 == g2;
    d.noLod2 = g2 == -1;
    return d;
}

// Called once per instance, level and pass. Inside a fade band one instance can join two batches,
// solid at one level in the opaque pass and blended at another in the translucent pass. The alpha
// is meaningful only when the result is true.
bool CSubtileViewPS2::objectJoins(const _ObjectLodDistances& d, f32 D, int lod, int alpha, f32* a) {
    if (D > d.lod2Sq) return false;
    const bool inFade0 = D >= d.lod0FadeSq && D < d.lod0Sq;
    // s grows from 0 to the fade width across the band, and h is half that width. With no fade h
    // is 0, but inFade0 is then never true, so the divisions by h below are not reached.
    const f32 s = inFade0 ? std::sqrt(D - d.lod0FadeSq) : 0.0f;
    const f32 h = (d.lod0 - d.lod0Fade) / 2;

    if (alpha == 0) {
        *a = 128.0f;
        const bool reducedWithFriends = lod == 1 || (d.drawLod1and2 && (lod == 2 || lod == 0));
        if (D < d.lod0FadeSq) return lod == 0;
        // The solid copy changes level at the middle of the band, while the translucent pass
        // blends the other level over it.
        if (inFade0) return s > h ? reducedWithFriends : lod == 0;
        // Without far geometry the reduced level is the last one, so its outer band is left to the
        // translucent pass, where it fades out.
        if (D < d.lod1Sq) return d.noLod2 && D > d.lod1FadeSq ? false : reducedWithFriends;
        if (D < d.lod2FadeSq) return lod == 2;
        return false;
    }

    // First half: reduced detail fades in from 32 to 128 over solid full detail. Second half: full
    // detail fades out from 96 to 0 over solid reduced detail. With lod0 = 150 and a width of 90,
    // lod0FadeSq is 14400 and h is 45; at depth 130, D = 16900 and s = 50, so full detail gets 128
    // - (96 * 5 / 45 + 32), about 85.
    if (D > d.lod0FadeSq && D < d.lod0Sq) {
        if (lod == 0 && s > h) {
            *a = 128.0f - (96.0f * (s - h) / h + 32.0f);
            return true;
        }
        if (lod == 1 && s < h) {
            *a = 96.0f * s / h + 32.0f;
            return true;
        }
        return false;
    }
    // Types without far geometry vanish here, their alpha falling from 96 to 0 at lod1 instead of
    // at lod2.
    if (d.noLod2 && D > d.lod1FadeSq && D < d.lod1Sq) {
        if (lod != 1) return false;
        *a = 128.0f - (96.0f * std::sqrt(D - d.lod1FadeSq) / (d.lod1 - d.lod1Fade) + 32.0f);
        return true;
    }
    // The far level fades from 96 to 0 up to the clip distance. With a width of 180, s = 90 gives
    // 128 - (48 + 32) = 48.
    if (D >= d.lod2FadeSq && D < d.lod2Sq) {
        if (lod != 2) return false;
        const f32 v = 128.0f - (96.0f * std::sqrt(D - d.lod2FadeSq) / (d.lod2 - d.lod2Fade) + 32.0f);
        *a = v < 0.0f ? 0.0f : v > 128.0f ? 128.0f : v;
        return true;
    }
    return false;
}

void CSubtileViewPS2::renderObjects(CWorldView* wv, const std::vector<s32>& viewList, C3DView* v) {
    CWorldModel* world = worldModelOf(wv);
    CModel* model = CModel::modelPtr;
    // worldModelOf returns null without a model, so testing world first makes the use of
    // model->objects valid.
    if (!world || !v || v->_cameraID < 0 || static_cast<size_t>(v->_cameraID) >= model->objects.size())
        return;
    auto* camera = dynamic_cast<CCamera*>(model->objects[v->_cameraID]);
    if (!camera) return;

    int count = 0;
    for (s32 id : viewList) {
        // Ids outside the view list are passed over, as are subtiles beyond the 256 the arrays
        // hold.
        if (id < 0 || static_cast<size_t>(id) >= wv->stvList.size() || count == kMaxVisible) continue;
        auto* view = static_cast<CSubtileViewPS2*>(wv->stvList[id]);
        CSubtileModel* stm = static_cast<size_t>(id) < world->stmList.size() ? world->stmList[id] : nullptr;
        if (!view || view->LOD < 0) continue;
        // A null model is stored too, keeping both arrays in step; buildObjectList skips it.
        xxxlodSubtileModelList[count] = stm;
        xxxlodSubtileViewList[count] = view;
        ++count;
    }

    kvDisplayActivateView(&v->_view3d);
    kvSetDefaultTestEnv1(1, 6, 100, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(1, 6, 100, 0, 0, 0, 1, 2);
    kvSetDefaultMinMagFilter1(1, 1);
    kvSetDefaultMinMagFilter2(1, 1);
    // The opaque pass runs over every type before the translucent one starts, so fading copies
    // blend over finished solid scenery. The test settings of the second pass are still in force
    // on return.
    for (s32 i = 0; i < CSubtileModel::numObjects; ++i) buildObjectList(wv, i, count, v, camera, 0);
    kvSetDefaultTestEnv1(1, 6, 8, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(1, 6, 8, 0, 0, 0, 1, 2);
    for (s32 i = 0; i < CSubtileModel::numObjects; ++i) buildObjectList(wv, i, count, v, camera, 1);
}

void CSubtileViewPS2::buildObjectList(CWorldView* wv, int instanceIndex, int count, C3DView* v,
                                      CCamera* camera, int alpha) {
    CObjectDescription* desc = typeDescription(instanceIndex);
    if (!desc || !desc->typeInfo || !camera) return;
    const _ObjectLodDistances d = objectDistances(desc->typeInfo->objType, desc->geometryIdList);
    const _RGBA_GEO base = CWorldModel::worldRGBA;
    const rqVector3d& eye = camera->position;
    _matrix4* mats = batchMatrices();
    _RGBA_GEO* colours = batchColours();

    for (int k = 0; k < count && k < kMaxVisible; ++k) {
        CSubtileModel* stm = xxxlodSubtileModelList[k];
        if (!stm || static_cast<size_t>(instanceIndex) >= stm->objectList.size()) continue;
        const u32* first = stm->objectList[instanceIndex];
        if (!first) continue;
        u32 n;
        // The placement count sits 16 bytes before the first placement, which is where the list
        // pointer points.
        std::memcpy(&n, reinterpret_cast<const u8*>(first) - 16, 4);
        const auto* place = reinterpret_cast<const _obj_layout*>(first);

        for (int lod = 2; lod >= 0; --lod) {
            // Level 2 has the same geometry and takes the reduced band in this pass. The
            // translucent pass keeps level 1, since the fade-in accepts no other level.
            if (lod == 1 && alpha == 0 && d.drawLod1and2) continue;
            if (lod == 2 && d.noLod2) continue;
            u32 batch = 0;
            for (u32 j = 0; j < n; ++j) {
                const _obj_layout& p = place[j];
                const f32 dx = p.position[0] - eye.x, dy = p.position[1] - eye.y, dz = p.position[2] - eye.z;
                // Dividing by 10000 turns squared world units into squared hundreds, the unit of
                // the band squares: 20000 units away gives D = 40000, which is depth 200.
                const f32 D = (dx * dx + dy * dy + dz * dz) / 10000.0f;
                f32 a;
                if (!objectJoins(d, D, lod, alpha, &a)) continue;
                _quaternion q{p.orientation[0], {p.orientation[1], p.orientation[2], p.orientation[3]}};
                _matrix4& m = mats[batch];
                Q_SetupMatrix(&q, &m);
                m.M[3][0] = p.position[0], m.M[3][1] = p.position[1], m.M[3][2] = p.position[2];
                m.M[3][3] = 1.0f;
                // Darkens with squared distance: 10 at half the clip distance, 40 at the clip.
                // objectJoins has already refused D above lod2Sq, so it goes no higher.
                const f32 dark = 40.0f * D / d.lod2Sq;
                colours[batch] = _RGBA_GEO{base.r - dark, base.g - dark, base.b - dark, a};
                // A full batch must be drawn before the buffers are overwritten. 60 joining
                // instances go out as 27, 27 and then 6 from the call after the loop.
                if (++batch == kBatch) {
                    renderObjectList(wv, instanceIndex, static_cast<int>(batch), lod, v, alpha);
                    batch = 0;
                }
            }
            // The remainder goes out before the level or subtile changes, because a batch is drawn
            // with the geometry of a single level.
            if (batch) renderObjectList(wv, instanceIndex, static_cast<int>(batch), lod, v, alpha);
        }
    }
}

void CSubtileViewPS2::renderObjectList(CWorldView*, int instanceIndex, int objectCount, int lod, C3DView* v,
                                       int) {
    // Reads the matrices and colours that buildObjectList has just left in the scratchpad, so it
    // depends on that call filling the first objectCount entries. The fade reaches the engine
    // through the colours' alpha.
    CObjectDescription* desc = typeDescription(instanceIndex);
    if (!desc) return;
    CGeometry* geometry = CResourceStorage<CGeometry>::instance.get(entryAt(desc->geometryIdList, lod));
    if (!geometry) return;
    _matrix4* mats = batchMatrices();
    _RGBA_GEO* colours = batchColours();
    // Counted after the geometry check, so a batch with no geometry does not add to the total.
    CWorldView::numObjectDrawing += objectCount;
    if (lod != 0) {
        kvDisplaySetMode(0x40000);
        kvEngineSetUniScaleInstanceGeo(geometry->geo, mats, static_cast<u32>(objectCount));
        kvEngineDrawInstanceGeometry(geometry->geo, mats, colours, static_cast<u32>(objectCount));
        return;
    }
    // Full detail has no instanced call here, so the colour, mode, matrix and view are set again
    // before each draw.
    for (int i = 0; i < objectCount; ++i) {
        kvEngineSetGeoRGBAOverWrite(&colours[i]);
        kvDisplaySetMode(0x880000);
        kvEngineSetLocalToWorld(&mats[i]);
        kvDisplayActivateView(&v->_view3d);
        kvEngineDrawGeometry(geometry->geo);
    }
}
