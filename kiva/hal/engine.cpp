/*
 * Starts the engine and turns the active view plus the engine parameters into the matrices used
 * for drawing. Both are globals shared with the display layer: activation loads a view's aspect
 * and offset and raises kvEngineViewBuildFlag, and kvEngineBuildView later does the work once and
 * lowers it. A 3D build runs kvEngineBuildViewMatricesf and then kvEngineConcatenateView, in that
 * order because the second multiplies by the projection and clip matrices of the first; a 2D build
 * writes one scale-and-offset matrix. The parameter setters raise no flag themselves.
 */
#include "hal/engine.h"

#include "base/x_boot.h"
#include "base/x_printf.h"
#include "hal/control.h"
#include "hal/display.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "base/x_memmap.h"

#include <cstdint>
#include <cstring>

f32 kvEngineNearPlane = 1.0f, kvEngineFarPlane = 65536.0f;
f32 kvEngineScreenOffsetX = 2048.0f, kvEngineScreenOffsetY = 2048.0f;
f32 kvEngineAspectRatioX = 1.0f, kvEngineAspectRatioY = 0.9f;
f32 kvEngineFrustumX = 2047.0f, kvEngineFrustumY = 2047.0f;
f32 kvEngineBoundingFrustumX = 2047.0f, kvEngineBoundingFrustumY = 2047.0f;
f32 kvEngineMinZ = 1.0f, kvEngineMaxZ = 16777215.0f;
u32 kvEngineViewBuildFlag;
u32 kvEngineMicroCode;

u32 kvEngineDMACountLimit = 10000;
u32 kvEngineNonBonedViewMatrixLimit = 1000;
u32 kvEngineBonedViewMatrixLimit = 200;
u32 kvEngineInstancedObjectLimit = 40;
u32 kvEngineInstancedMotionLimit = 300;
u32 kvEnginePrimBufferLimit = 0x80000;
u32 kvEngineClearDMACountLimit = 32;

namespace {
// The scratchpad layout is fixed, so the pointers are valid before start-up (the animation library uses
// the temporary matrix on its own); kvEngineHardwareAllocateMatrices sets the same values.
template <class T> T* spr(u32 offset) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(ee::kScratchpadBase) + offset);
}
} // namespace

_matrix4* kvEnginePerspective = spr<_matrix4>(0 * 64);
_matrix4* kvEngineClip = spr<_matrix4>(1 * 64);
_matrix4* kvEngineLocalToWorld = spr<_matrix4>(2 * 64);
_matrix4* kvEngineLocalToClip = spr<_matrix4>(3 * 64);
_matrix4* kvEngineClipToScreen = spr<_matrix4>(4 * 64);
_matrix4* kvEngineLocalToScreen = spr<_matrix4>(5 * 64);
_matrix4* kvEngineCamera = spr<_matrix4>(6 * 64);
_matrix4* kvEngineTempMatrix = spr<_matrix4>(7 * 64);
_matrix4* kvEngineTemp2Matrix = spr<_matrix4>(8 * 64);
_kv_vector3d* kvEngineTempVector = spr<_kv_vector3d>(9 * 64);
// One 16-byte vector precedes the bones, so they start at 592; 40 matrices of 64 bytes take 2560,
// which puts the second array at 3152 and the free area at 5712.
_matrix4* kvEngineBoneArray = spr<_matrix4>(9 * 64 + 16);
_matrix4* kvEngineTempBoneArray = spr<_matrix4>(9 * 64 + 16 + 40 * 64);
u8* kvEngineSPRTop = spr<u8>(9 * 64 + 16 + 80 * 64); // 5712
_matrix4 kvEngineBoundingClipMatrix, kvEngineLocalToBoundingClipMatrix;
_matrix4* kvEngineBoundingClip = &kvEngineBoundingClipMatrix;
_matrix4* kvEngineLocalToBoundingClip = &kvEngineLocalToBoundingClipMatrix;

// Its kvViewLocalToWorld also serves as the saved matrix that kvEngineReSetLocalToWorld restores,
// whichever view is being activated.
_kv_view defaultEngineView;
_matrix4 kvEngineDefaultLocalToWorld;
_kv_vector3d defaultEngineCameraPos{0.0f, 0.0f, 0.0f, 1.0f};
_kv_vector3d defaultEngineCameraRot{0.0f, 0.0f, 0.0f, 1.0f};

_RGBA_GEO kvDefaultGeoRGBAScale, kvEngineGeoRGBAScale;
_RGBA_GEO kvDefaultGeoRGBAOverWrite, kvEngineGeoRGBAOverWrite;

s32 kvEngineInit(s32, char**) {
    x_Init();
    kvEngineFrame = 0;
    kvEngineBeginFrameOccured = 0;
    kvEngineMicroCode = 0;
    // With no active view, the activation further down sees a change of view and takes the full
    // branch that loads aspect, offset and scissor.
    kvDisplaySetActiveView(nullptr);
    kvEngineAllocateDynamicVariables();
    kvEngineHardwareAllocateMatrices();
    kvDmaHardwareInit();
    kvDisplayHardwareInit();
    kvTextureInitTextureManager();
    kvDisplaySetMode(0);
    kvEngineHardwareSetDefaultMicroCode();
    kvDefaultGeoRGBAScale = kvEngineGeoRGBAScale = _RGBA_GEO{1.0f, 1.0f, 1.0f, 1.0f};
    kvDefaultGeoRGBAOverWrite = kvEngineGeoRGBAOverWrite = _RGBA_GEO{128.0f, 128.0f, 128.0f, 128.0f};
    kvDisplaySetDebugTimings(0);
    kvTextureInitTextureManager();
    kvDisplayInit(640, 448);
    kvEngineHardwareWaitOdd();

    kvEngineNearPlane = 1.0f;
    kvEngineFarPlane = 65536.0f;
    kvEngineScreenOffsetX = kvEngineScreenOffsetY = 2048.0f;
    kvEngineAspectRatioX = 1.0f;
    kvEngineAspectRatioY = 0.9f;
    kvEngineFrustumX = kvEngineFrustumY = 2047.0f;
    kvEngineBoundingFrustumX = kvEngineBoundingFrustumY = 2047.0f;
    kvEngineMinZ = 1.0f;
    kvEngineMaxZ = 16777215.0f;
    kvEngineViewBuildFlag = 0;

    // Flag 1 is KV_VIEW_CENTRE_ORIGIN, so the offset becomes 2048 in both axes. The far plane of
    // 65535 replaces 65536 once this view is built.
    kvDisplayCreateView3D(&defaultEngineView, 0, 0, kvDisplayGetXRes(), kvDisplayGetYRes(), 1.0f, 65535.0f,
                          1);
    kvDisplaySetCameraPositionOrientation(&defaultEngineView, &defaultEngineCameraPos,
                                          &defaultEngineCameraRot);
    M4_Identity(&kvEngineDefaultLocalToWorld);
    *kvEngineLocalToWorld = kvEngineDefaultLocalToWorld;
    // Has to precede the activation, which copies this field back over kvEngineLocalToWorld.
    defaultEngineView.kvViewLocalToWorld = kvEngineDefaultLocalToWorld;
    kvEngineHardwareInit();
    kvRenderContextInit();
    kvDisplayActivateView(&defaultEngineView);
    x_DebugFontInit();
    for (s32 i = 0; i < 40; ++i) M4_Identity(&kvEngineBoneArray[i]);
    kvPrimInitSystem();
    kvRenderEnvironmentInit();
    kvControlInit();
    return 1;
}

void kvEngineBeginFrame() { kvEngineHardwareBeginFrame(); }
void kvEngineEndFrame() { kvEngineHardwareEndFrame(); }
void kvEngineSetMaxFPS(u32 limit) { kvDisplaySetMaxFPS(limit); }
u32 kvEngineGetFPS() { return kvDisplayGetFPS(); }
f32 kvEngineGetCpuTime() { return kvEngineHardwareGetCpuTime(); }
f32 kvEngineGetDmaTime() { return kvDmaGetTime(); }

void kvEngineSetDMACountLimit(u32 limit) { kvEngineDMACountLimit = limit; }
void kvEngineSetNonBonedViewMatrixLimit(u32 limit) { kvEngineNonBonedViewMatrixLimit = limit; }
void kvEngineSetBonedViewMatrixLimit(u32 limit) { kvEngineBonedViewMatrixLimit = limit; }
void kvEngineSetInstancedObjectLimit(u32 limit) { kvEngineInstancedObjectLimit = limit; }

void kvEngineSetPrimBufferLimit(u32 limit) {
    kvEnginePrimBufferLimit = limit;
    if (kvEngineDmaTags[0]) kvPrimAllocateBuffers(); // the engine has started: the buffers exist
}

// A 3D build overwrites both planes with the view's own, so a lasting change belongs in the view.
void kvEngineSetNearPlane(f32 n) { kvEngineNearPlane = n; }
void kvEngineSetFarPlane(f32 f) { kvEngineFarPlane = f; }
void kvEngineSetAspectXY(f32 x, f32 y) {
    kvEngineAspectRatioX = x;
    kvEngineAspectRatioY = y;
}
void kvEngineSetScreenOffsetXY(f32 x, f32 y) {
    kvEngineScreenOffsetX = x;
    kvEngineScreenOffsetY = y;
}
void kvEngineSetFrustumXY(f32 x, f32 y) {
    kvEngineFrustumX = x;
    kvEngineFrustumY = y;
}
void kvEngineSetBoundingFrustumXY(f32 x, f32 y) {
    kvEngineBoundingFrustumX = x;
    kvEngineBoundingFrustumY = y;
}

void kvEngineSetLocalToWorld(const _matrix4* m) {
    *kvEngineLocalToWorld = *m;
    // This copy is what activation restores; without it the next kvDisplayActivateView would undo
    // the call. Matrices already built stay as they are until the build flag is raised again.
    defaultEngineView.kvViewLocalToWorld = *m;
}

void kvEngineReSetLocalToWorld() { *kvEngineLocalToWorld = defaultEngineView.kvViewLocalToWorld; }

_matrix4* kvEngineGetClipToScreen() { return kvEngineClipToScreen; }
_matrix4* kvEngineGetLocalToClip() { return kvEngineLocalToClip; }
_matrix4* kvEngineGetLocalToScreen() { return kvEngineLocalToScreen; }

void kvEngineSetViewBuildFlag() {
    kvEngineViewBuildFlag = 1;
    kvPrimSetProjectionReady();
}

void kvEngineBuildView(_kv_view* v) {
    if (!kvEngineViewBuildFlag) return;
    if (!v) {
        x_printf("kvEngineBuildView: no active view; matrices not built\n");
        return;
    }
    kvPrimSetProjectionReady();
    if (v->sytemFlags & KV_VIEW_3D) {
        kvEngineNearPlane = v->nearPlane;
        kvEngineFarPlane = v->farPlane;
        kvEngineBuildViewMatricesf(v->kvViewPlaneDist);
        kvEngineConcatenateView(&v->cameraMatrix);
    } else {
        // 2D points skip the camera and are just scaled and shifted. With aspect 1.0 and 0.9 and
        // offsets 1728 and 1824, (10, 20, 0) becomes (1738, 1842, zbump). zbump is read at build
        // time, so a later kvChangeZviewport2D needs another build to show in this matrix.
        _matrix4& s = *kvEngineLocalToScreen;
        std::memset(&s, 0, sizeof s);
        s.M[0][0] = kvEngineAspectRatioX;
        s.M[1][1] = kvEngineAspectRatioY;
        s.M[2][2] = 1.0f;
        s.M[3][0] = kvEngineScreenOffsetX;
        s.M[3][1] = kvEngineScreenOffsetY;
        s.M[3][2] = v->zbump;
        s.M[3][3] = 1.0f;
        std::memset(kvEngineLocalToClip, 0, sizeof(_matrix4));
        std::memset(kvEngineClipToScreen, 0, sizeof(_matrix4));
        std::memset(kvEngineLocalToBoundingClip, 0, sizeof(_matrix4));
    }
    kvEngineViewBuildFlag = 0;
}

namespace {
// The clip matrix for frustum half-extents (fx, fy): inside, -w <= x, y, z <= w.
void buildClip(_matrix4* c, f32 n, f32 f, f32 d, f32 fx, f32 fy) {
    std::memset(c, 0, sizeof *c);
    // The extents at the near plane, by similar triangles; dividing n by them leaves d / fx, about
    // 0.25 for d = 512 and fx = 2047.
    const f32 ex = n * fx / d, ey = n * fy / d;
    c->M[0][0] = n / ex;
    c->M[1][1] = n / ey;
    // z = n maps to -n and z = f to f while w is z, so the planes land on -w and +w. f must differ
    // from n.
    c->M[2][2] = (f + n) / (f - n);
    c->M[3][2] = -2.0f * f * n / (f - n);
    c->M[2][3] = 1.0f;
}
} // namespace

void kvEngineBuildViewMatricesf(f32 d) {
    const f32 n = kvEngineNearPlane, f = kvEngineFarPlane, zmin = kvEngineMinZ, zmax = kvEngineMaxZ;
    const f32 ax = kvEngineAspectRatioX, ay = kvEngineAspectRatioY;
    const f32 ox = kvEngineScreenOffsetX, oy = kvEngineScreenOffsetY;

    _matrix4& p1 = *kvEngineTempMatrix; // (x, y, z, 1) -> (d x, d y, 1, z)
    std::memset(&p1, 0, sizeof p1);
    p1.M[0][0] = d;
    p1.M[1][1] = d;
    p1.M[2][3] = 1.0f;
    p1.M[3][2] = 1.0f;
    _matrix4& p2 = *kvEngineTemp2Matrix;
    std::memset(&p2, 0, sizeof p2);
    p2.M[0][0] = ax;
    p2.M[1][1] = ay;
    // After the divide by w = z, depth is M[2][2] / z + M[3][2]: z = n gives zmax and z = f gives
    // zmin. For x, with d = 512, aspect 1 and offset 2048, a point with x = 1 at z = 2 lands on
    // 512 / 2 + 2048 = 2304.
    p2.M[2][2] = f * (n * (zmax - zmin)) / (f - n);
    p2.M[3][0] = ox;
    p2.M[3][1] = oy;
    p2.M[3][2] = (zmin * f - zmax * n) / (f - n);
    p2.M[3][3] = 1.0f;
    mathMatrixMultiply(kvEnginePerspective, &p2, &p1);

    buildClip(kvEngineClip, n, f, d, kvEngineFrustumX, kvEngineFrustumY);

    _matrix4& s = *kvEngineClipToScreen;
    std::memset(&s, 0, sizeof s);
    // n and d cancel, leaving frustum extent times aspect: 2047 in x and 1842.3 in y with the
    // defaults. After the divide, clip z of -1 becomes zmax and +1 becomes zmin, matching the
    // direct projection.
    s.M[0][0] = (n * kvEngineFrustumX / d) * (d * ax) / n;
    s.M[1][1] = (n * kvEngineFrustumY / d) * (d * ay) / n;
    s.M[2][2] = (zmin - zmax) / 2.0f;
    s.M[3][0] = ox;
    s.M[3][1] = oy;
    s.M[3][2] = (zmin + zmax) / 2.0f;
    s.M[3][3] = 1.0f;

    buildClip(kvEngineBoundingClip, n, f, d, kvEngineBoundingFrustumX, kvEngineBoundingFrustumY);
    std::memset(kvEngineLocalToClip, 0, sizeof(_matrix4));
    std::memset(kvEngineLocalToBoundingClip, 0, sizeof(_matrix4));
}

void kvEngineConcatenateView(const _matrix4* cam) {
    *kvEngineCamera = *cam;
    // Local-to-camera goes into the temporary matrix once and is shared by the three products
    // below. The right operand is applied first, so this is local-to-world followed by the camera.
    mathMatrixMultiply(kvEngineTempMatrix, kvEngineCamera, kvEngineLocalToWorld);
    mathMatrixMultiply(kvEngineLocalToScreen, kvEnginePerspective, kvEngineTempMatrix);
    mathMatrixMultiply(kvEngineLocalToClip, kvEngineClip, kvEngineTempMatrix);
    mathMatrixMultiply(kvEngineLocalToBoundingClip, kvEngineBoundingClip, kvEngineTempMatrix);
}

void mathMatrixMultiply(_matrix4* result, const _matrix4* left, const _matrix4* right) {
    kvMathMatrixMultiply(result, left, right); // four accumulated rows, as the VU0 macro code
}

void kvEngineDmaViewMatrices() {
    _kv_view* v = kvDisplayGetActiveView();
    if (!v || !(v->sytemFlags & KV_VIEW_3D)) return;
    // The matrices must be current before the download is queued, so a pending build is finished
    // first. 2D views have returned above and queue nothing.
    if (kvEngineViewBuildFlag) kvEngineBuildView(v);
    kvEngineHardwareDownloadMatrices();
}

void kvEngineSetMicroCode(u32 mode, u32 clip) {
    // Bits 16 to 19 and 23 come from the display mode and are merged with the request: display
    // mode 0x010002 and mode 5 give 0x010005.
    kvEngineHardwareSetMicroCode((kvDisplayGetMode() & 0x8F0000) | mode, clip);
}

void kvEngineResetMicroCode() { kvEngineMicroCode = 0; }
