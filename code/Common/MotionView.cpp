/*
 * Holds the skeleton, motions and pose buffers of a skinned object and draws it at a level of
 * detail chosen by distance. The constructor copies the skeleton from the description's first
 * geometry and sizes the pose buffers from it; motions are then checked against that skeleton
 * before they replace anything. Nothing here advances time or samples a motion: update and
 * UpdateFrame are empty, left to overrides. Drawing goes from transform and lights through the
 * level and clip choice to the geometry, and LOD -1 means not drawn.
 */
#include "Common/MotionView.h"

#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/Util.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/hardware/hlight.h"
#include "hal/texture.h"
#include "world/WorldModel.h"

#include <cmath>

namespace {

CGeometry* firstGeometry(int descId) {
    CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (!d || d->geometryIdList.empty()) return nullptr;
    return CResourceStorage<CGeometry>::instance.get(d->geometryIdList[0]);
}

// Null for an id outside the model's list, negative ones included, so callers need only one test.
CModelObject* objectOf(s32 id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return model->objects[id];
}

// The adjustment is in thousandths: 5000 at 800 gives 4000. Callers square the result in 32 bits,
// so it must stay below 65536.
u32 scaled(u32 t) { return (t * static_cast<u32>(CRqGame::viewDistanceObjectAdjustment)) / 1000u; }

} // namespace

CMotionView::CMotionView(int modelId, int descId, int racer, int motion, u32, void* motionFile)
    : C3DViewObject(modelId, descId), numBones(0), angleArray(nullptr), anim(nullptr), skel{0, nullptr},
      currentFrame(0), bonePalette(nullptr), reverse(0), direction(0),
      currentMotion(static_cast<u32>(motion)), doTransition(0), doMirror(0), motionFrames(0),
      blendAngleArray(nullptr), blendAnim(nullptr), blendCurrentFrame(0), blendMirror(0), blendMotion(0),
      blendReverse(0), blendMotionFrames(0), worldFile(motionFile), fileManager(nullptr), playerNumber(racer),
      isCrashing(0), curLightLevel(255), curLightDir(0), animBytes(0), blendAnimBytes(0) {
    kvMathSetIdentityMatrix(&worldTransform);
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CGeometry* g = firstGeometry(descId);
    _geo_skeleton gs{};
    // Returning here leaves the pose buffers null, which is what makes render and hasBones refuse
    // this view later.
    if (!g || !kvEngineGetSkeleton(g->geo, &gs) || gs.boneCount == 0) {
        x_printf("CMotionView: description %d has no skeleton; not drawn\n", descId);
        return;
    }
    skel.boneCount = gs.boneCount;
    skel.boneArray = static_cast<_bone*>(x_fn_malloc(64 * gs.boneCount, "", 0));
    if (!skel.boneArray) {
        skel.boneCount = 0;
        return;
    }
    x_memcpy(skel.boneArray, gs.bones, 64 * gs.boneCount);
    // Must follow the skeleton copy, since motionAt works out the frame size from skel.boneCount.
    // A refused motion leaves anim null and motionFrames 0.
    anim = motionAt(currentMotion, &animBytes);
    angleArray = kvAnimAllocAngleArray(&skel);
    blendAngleArray = kvAnimAllocAngleArray(&skel);
    bonePalette = kvAnimAllocBonePalette(&skel);
    numBones = static_cast<s32>(kvAnimGetNumBones(&skel));
    if (anim) motionFrames = kvAnimGetAnimationLength(anim);
    // Fills the palette once, so that it has contents before any motion is sampled.
    if (bonePalette && angleArray) kvAnimGetMatriciesFast(bonePalette, angleArray, &skel, &worldTransform);
}

// anim and blendAnim point into the motion file's block, which this view does not own, so neither
// is freed here.
CMotionView::~CMotionView() {
    if (skel.boneArray) x_free(skel.boneArray);
    if (angleArray) kvAnimFreeAngleArray(angleArray);
    if (blendAngleArray) kvAnimFreeAngleArray(blendAngleArray);
    if (bonePalette) kvAnimFreeBonePalette(bonePalette);
}

bool CMotionView::hasBones(u32 needed, const char* who) {
    // The buffers count as well as the bones: a skeleton that is large enough still fails when one
    // of the allocations did.
    if (skel.boneCount >= needed && bonePalette && angleArray && blendAngleArray) return true;
    if (skel.boneCount > 0) // a missing skeleton was reported at construction
        x_printf("%s: skeleton of %u bones, %u needed; not drawn\n", who, skel.boneCount, needed);
    return false;
}

_animation* CMotionView::motionAt(u32 m, u32* bytes) {
    CFileManager* fm = CFileManager::fileManagerPtr;
    // A negative motion number cast to u32 is huge, so this test refuses it too.
    if (!worldFile || !fm || m >= fm->getSubFileCount(worldFile)) {
        x_printf("CMotionView: motion %u is not in the motion file\n", m);
        return nullptr;
    }
    _animation* a = static_cast<_animation*>(fm->loadSubFile(worldFile, m));
    const s32 len = fm->getSubFileLength(worldFile, m);
    // Comes before the first read of the motion's header. The cast keeps the comparison signed.
    if (!a || len < static_cast<s32>(sizeof(_animation))) {
        x_printf("CMotionView: motion %u is empty\n", m);
        return nullptr;
    }
    // Quaternion frames: 12 bytes of root, then 16 (floats) or 8 (fixed point) bytes a bone.
    if (a->versionID == 1 || a->versionID == 2) {
        const u32 frameBytes = 12 + skel.boneCount * (a->versionID == 1 ? 16 : 8);
        const u32 body = static_cast<u32>(len) - sizeof(_animation);
        // Frames lie a sixtieth apart, so n frames span n - 1 steps. With 20 bones, version 1 has
        // 12 + 320 = 332 bytes a frame; a body of 20252 bytes is 61 frames, or 1.0 s. A single
        // frame gives 0 s, and a body shorter than one frame gives -1 and is refused.
        const f32 stored = body / frameBytes > 0 ? static_cast<f32>(body / frameBytes - 1) / 60.0f : -1.0f;
        // The stored length may differ by less than half a frame. Writing the test as a negated
        // "less than" also refuses a NaN length.
        if (body % frameBytes != 0 || stored < 0 || !(std::fabs(a->length - stored) < 0.5f / 60.0f)) {
            x_printf("CMotionView: motion %u does not suit a skeleton of %u bones; not loaded\n", m,
                     skel.boneCount);
            return nullptr;
        }
    }
    kvAnimInitAnimation(a);
    kvAnimAllocWorkingAnimation(a);
    *bytes = static_cast<u32>(len);
    return a;
}

// Either starts a blend, leaving the current motion in place, or switches at once. A blend needs
// forceBlend, or blend with a current motion that is past its start; at time 0 there is no pose
// worth blending from, so the switch is direct.
void CMotionView::LoadMotion(int m, u32 r, bool forceBlend, bool blend) {
    if (forceBlend || (blend && currentFrame != 0)) {
        SetBlendMotion(static_cast<u32>(m), 0, r);
        if (blendAnim && blendMotion == static_cast<u32>(m)) doTransition = 1; // not when m was refused
        return;
    }
    u32 bytes = 0;
    _animation* a = m < 0 ? nullptr : motionAt(static_cast<u32>(m), &bytes);
    // Nothing has been changed yet, so a refused motion leaves the current one and any transition
    // untouched.
    if (!a) return;
    anim = a;
    animBytes = bytes;
    currentFrame = 0;
    currentMotion = static_cast<u32>(m);
    motionFrames = kvAnimGetAnimationLength(a);
    reverse = r;
    // A direct switch cancels a transition that was under way.
    doTransition = 0;
}

// Only prepares the second motion; LoadMotion is what raises doTransition. Frame 30 becomes 0.5 s.
void CMotionView::SetBlendMotion(u32 m, u32 f, u32 r) {
    u32 bytes = 0;
    _animation* a = motionAt(m, &bytes);
    if (!a) return;
    blendAnim = a;
    blendAnimBytes = bytes;
    blendCurrentFrame = static_cast<f32>(f) / 60.0f;
    blendMotionFrames = kvAnimGetAnimationLength(a);
    blendMotion = m;
    blendReverse = r;
}

void CMotionView::setCurrentFrame(f32 t) {
    if (t == -1.0f)
        currentFrame = anim ? kvAnimGetAnimationLength(anim) - 0.02f : 0.0f;
    else
        currentFrame = t;
}

void CMotionView::setBlendFrame(f32 t) { blendCurrentFrame = t; }

void CMotionView::update(C3DView*, f32) {}
void CMotionView::UpdateFrame(C3DView*, unsigned int) {}

// The flash level moves one step a call, so the flash speed follows the number of calls. While the
// game is paused the level stands still and the world's lights are used instead.
void CMotionView::setupLights(u32 flash) {
    _kv_vector3d dir0 = {-0.037f, 0.878f, 0.477f, 0}, dir1 = {0, 0, 0, 0}, none = {0, 0, 0, 0};
    _kv_vector3d col0 = {128, 128, 128, 0}, col1 = {0, 0, 0, 0}, amb = {36, 36, 36, 0};
    const bool paused = CPauseObj::pauseSwitch == 1;
    if (!paused && flash >= 1 && flash <= 3) {
        const f32 step = flash == 3 ? 10.0f : 40.0f, low = flash == 3 ? 32.0f : 0.0f;
        curLightLevel += curLightDir == 1 ? step : -step;
        // The clamps also turn the direction round. Modes 1 and 2 run 64, 24, 0, 40, 64; mode 3
        // moves by 10 between 64 and 32. The starting 255 falls to 64 on the first call, and a
        // level left by another mode is pulled into range the same way.
        if (curLightLevel > 64) curLightLevel = 64, curLightDir = 0;
        if (curLightLevel < low) curLightLevel = low, curLightDir = 1;
        const f32 l = curLightLevel;
        amb = flash == 1   ? _kv_vector3d{l, l, l, 0}
              : flash == 2 ? _kv_vector3d{l, l, 0, 0}
                           : _kv_vector3d{32, l, 32, 0};
    } else {
        switch (CWorldModel::worldType) {
        case WORLD_TYPE_NIGHT: col0 = {64, 64, 64, 0}, amb = {20, 20, 20, 0}; break;
        case WORLD_TYPE_WINTER: col0 = {80, 80, 128, 0}, amb = {36, 36, 40, 0}; break;
        case WORLD_TYPE_SUNSET: col0 = {128, 80, 80, 0}, amb = {40, 36, 36, 0}; break;
        case WORLD_TYPE_DESERT:
            dir1 = {-0.037f, 0.878f, -0.477f, 0}, col1 = {64, 64, 64, 0}, amb = {38, 38, 38, 0};
            break;
        case WORLD_TYPE_DARK_INDOOR: amb = {28, 28, 28, 0}; break;
        default: break; // normal, indoor, forest
        }
    }
    // All three lights are written on every call, the unused ones as zero, so no light set for
    // another object carries over.
    kvLightSetLightDirection(0, &dir0);
    kvLightSetColor(0, &col0);
    kvLightSetLightDirection(1, &dir1);
    kvLightSetColor(1, &col1);
    kvLightSetLightDirection(2, &none);
    kvLightSetColor(2, &none);
    kvLightSetAmbient(&amb);
    kvLightCreateLightColorMatrix();
}

// depth is compared with squared distances, which spares a square root. When depthFromCamera
// fails, the earlier LOD stays.
void CMotionView::calculateLodDepth(C3DView* view, CModelObject* object) {
    if (!depthFromCamera(view, &object->position)) return;
    // A racer's own model is never cut by distance in that racer's view, and only there can it get
    // level 0, or 1 in split screen. Other views choose between 1, 2 and -1.
    if (view->viewNum == playerNumber) {
        LOD = CRqGame::splitScreen == 1 ? 1 : 0;
        return;
    }
    const u32 far = scaled(objectFarClipDepth), lod1 = scaled(objectLod1Depth);
    if (far * far < depth) {
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
        return;
    }
    LOD = lod1 * lod1 < depth ? 2 : 1;
}

void CMotionView::calculateLodDepthClip(C3DView* view, CModelObject* object) {
    // The qualified call bypasses virtual dispatch, so an override of calculateLodDepth in a
    // subclass is not used here.
    CMotionView::calculateLodDepth(view, object);
    if (LOD == -1) return;
    CBoundingBox* bounds = object->getBounds();
    // Without usable bounds the distance result stands and the object is not tested against the
    // screen.
    if (!bounds || !bounds->bboxValid || !bounds->b) return;
    const ClipFlags c = clipTestCorners(bounds->b);
    if (c == CLIP_OFFSCREEN) {
        const u32 far = scaled(objectFarClipDepth);
        LOD = -1;
        // Puts depth just past the far cut, so that code comparing depth treats an off-screen
        // object like one too far away.
        depth = far * far + 100;
    }
    drawWithClipping = c;
}

// The engine's bones and display mode are set before the geometry is looked up, so they have
// changed even when null is returned.
CGeometry* CMotionView::skinnedGeometry(CObjectDescription* desc) {
    _geo_skeleton gs{skel.boneCount, reinterpret_cast<_geo_bone*>(skel.boneArray)};
    kvEngineSetBoneArray(bonePalette, &gs);
    kvDisplaySetMode((1u << 9) | (1u << 26));
    if (LOD < 0 || static_cast<size_t>(LOD) >= desc->geometryIdList.size()) return nullptr;
    // An id of -1 marks a level for which the description has no geometry.
    const s32 gid = desc->geometryIdList[LOD];
    CGeometry* g = gid == -1 ? nullptr : CResourceStorage<CGeometry>::instance.get(gid);
    // The geometry comes from shared storage, so this description's textures are put in on each
    // call. Only levels 0 to 4 index the texture list.
    if (g && LOD < 5) g->replaceTextures(&desc->textureIdList[LOD]);
    return g;
}

void CMotionView::render(C3DView* view) {
    CModelObject* object = objectOf(modelObjectId);
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!object || !desc || !bonePalette) return;
    // Drawing depends on bit 0x2000 of the game options; with it clear, or with no options record,
    // nothing is drawn.
    if (!CRqGame::gameOptions || !(CRqGame::gameOptions->gameOptions & 0x2000)) return;
    _matrix4 fixed, turn, l2w;
    // A fixed quarter turn about X and half turn about Z, applied to the model before the object's
    // own orientation and position.
    const _vector3d angles = {static_cast<f32>(M_PI / 2), 0, static_cast<f32>(M_PI)};
    M4_SetRotationsXYZ(&fixed, &angles);
    Q_SetupMatrix(&object->qOrientation, &turn);
    turn.M[3][0] = object->position.x, turn.M[3][1] = object->position.y, turn.M[3][2] = object->position.z;
    M4_Mult(&l2w, &turn, &fixed); // the fixed rotation first
    // Mode 0: this base view never flashes.
    setupLights(0);
    kvEngineSetLocalToWorld(&l2w);
    kvDisplayActivateView(&view->_view3d);
    calculateLodDepthClip(view, object);
    if (LOD == -1) return;
    CGeometry* g = skinnedGeometry(desc);
    if (!g) return;
    // The cache is off for this one draw only; an early return added between the two calls would
    // leave it off for whatever is drawn next.
    kvTextureDisableCache();
    kvEngineDrawGeometry(g->geo);
    kvTextureEnableCache();
    // Bit 0x40 adds a debug drawing of rigid body 0, for riders alone; the cast gives null for
    // other objects.
    if (CRqGame::gameOptions->gameOptions & 0x40)
        if (CRiderModel* rider = dynamic_cast<CRiderModel*>(object))
            if (Havok::RigidBody* body = rider->getRigidBody(0))
                CUtil::drawDebugRigidBody(body, &view->_view3d, 255, 255, 255);
}

// The order sets the priority: an invulnerable bike on nitro gets 1, and being it shows only when
// neither of the others applies.
u32 CMotionView::flashModeOf(const HavokBike* bike) {
    if (bike->invulnerabilityCounter > 0) return 1;
    if (bike->nitroState != NO_NITRO) return 2;
    return CRqGame::whosIt == static_cast<s32>(bike->bikeIndex) ? 3 : 0;
}

// depth is a squared distance here as well, hence the squared limit.
bool CMotionView::beyondLod2(u32 depth) {
    const u32 lod2 = scaled(objectLod2Depth);
    return lod2 * lod2 < depth;
}
