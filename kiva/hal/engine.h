// Engine start-up, frame brackets, limits, the view matrices and the VU1 program selection.
//
// Matrices are _matrix4 with row vectors (p' = p M, row 3 the translation); "A x B" applies A first.
// The working matrices live in the scratchpad (0x70000000) in this order: kvEnginePerspective,
// kvEngineClip, kvEngineLocalToWorld, kvEngineLocalToClip, kvEngineClipToScreen, kvEngineLocalToScreen,
// kvEngineCamera, kvEngineTempMatrix, kvEngineTemp2Matrix, kvEngineTempVector, kvEngineBoneArray (40),
// kvEngineTempBoneArray (40); 5712 bytes in all. Code always goes through the pointers.
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"

struct _kv_view;

// Engine parameters (values after kvEngineInit).
extern f32 kvEngineNearPlane, kvEngineFarPlane;          // 1, 65536; the 3D view's planes when built
extern f32 kvEngineScreenOffsetX, kvEngineScreenOffsetY; // 2048, 2048; from the active view
extern f32 kvEngineAspectRatioX, kvEngineAspectRatioY;   // 1.0, 0.9; from the active view
extern f32 kvEngineFrustumX, kvEngineFrustumY;           // 2047, 2047: half-extent (pixels) at the plane
extern f32 kvEngineBoundingFrustumX, kvEngineBoundingFrustumY; // 2047, 2047: for whole-object rejection
extern f32 kvEngineMinZ, kvEngineMaxZ;                         // 1, 16777215: GS depth at far and near plane
extern u32 kvEngineViewBuildFlag;                              // 1: rebuild the matrices for the active view
extern u32 kvEngineMicroCode;                                  // selection word of the VU1 program last sent

// Limits; set before kvEngineInit (defaults in brackets).
extern u32 kvEngineDMACountLimit;           // (10000) DMA tags per half
extern u32 kvEngineNonBonedViewMatrixLimit; // (1000) _kv_vu_view2 packets
extern u32 kvEngineBonedViewMatrixLimit;    // (200) _kv_vu_view packets
extern u32 kvEngineInstancedObjectLimit;    // (40) _matrixInfoTable records
extern u32 kvEngineInstancedMotionLimit;    // (300) _motionInstanceData packets
extern u32 kvEnginePrimBufferLimit;         // (0x80000) bytes per primitive buffer
extern u32 kvEngineClearDMACountLimit;      // (32) render-target clears per frame

// Working matrices (scratchpad) and the two in main memory.
extern _matrix4* kvEnginePerspective;
extern _matrix4* kvEngineClip;
extern _matrix4* kvEngineLocalToWorld;
extern _matrix4* kvEngineLocalToClip;
extern _matrix4* kvEngineClipToScreen;
extern _matrix4* kvEngineLocalToScreen;
extern _matrix4* kvEngineCamera;
extern _matrix4* kvEngineTempMatrix;
extern _matrix4* kvEngineTemp2Matrix;
extern _kv_vector3d* kvEngineTempVector;
extern _matrix4* kvEngineBoneArray;     // 40 matrices
extern _matrix4* kvEngineTempBoneArray; // 40 matrices
extern u8* kvEngineSPRTop;              // first scratchpad byte after the layout (work area of the builders)
extern _matrix4* kvEngineBoundingClip;
extern _matrix4* kvEngineLocalToBoundingClip;
extern _matrix4 kvEngineBoundingClipMatrix, kvEngineLocalToBoundingClipMatrix;

extern _kv_view defaultEngineView; // the engine's full-screen 3D view
extern _matrix4 kvEngineDefaultLocalToWorld;
extern _kv_vector3d defaultEngineCameraPos, defaultEngineCameraRot;

// Geometry colour state (r, g, b, a as floats).
struct _RGBA_GEO {
    f32 r, g, b, a;
};
extern _RGBA_GEO kvDefaultGeoRGBAScale, kvEngineGeoRGBAScale;         // (1, 1, 1, 1)
extern _RGBA_GEO kvDefaultGeoRGBAOverWrite, kvEngineGeoRGBAOverWrite; // (128, 128, 128, 128)

s32 kvEngineInit(s32 argc, char** argv); // returns 1
void kvEngineBeginFrame();
void kvEngineEndFrame();
void kvEngineSetMaxFPS(u32 limit); // 0: a flip every field, 1: every second field...
u32 kvEngineGetFPS();              // flips in the last 60 vertical blanks
f32 kvEngineGetCpuTime();          // seconds of the last frame, without the begin-frame wait
f32 kvEngineGetDmaTime();          // seconds of the last completed DMA task list

void kvEngineSetDMACountLimit(u32 limit);
void kvEngineSetNonBonedViewMatrixLimit(u32 limit);
void kvEngineSetBonedViewMatrixLimit(u32 limit);
void kvEngineSetInstancedObjectLimit(u32 limit);
void kvEngineSetPrimBufferLimit(u32 limit); // reallocates the primitive buffers if they exist
void kvEngineSetNearPlane(f32 n);
void kvEngineSetFarPlane(f32 f);
void kvEngineSetAspectXY(f32 x, f32 y);
void kvEngineSetScreenOffsetXY(f32 x, f32 y);
void kvEngineSetFrustumXY(f32 x, f32 y);
void kvEngineSetBoundingFrustumXY(f32 x, f32 y);
void kvEngineSetLocalToWorld(const _matrix4* m); // also the copy that view activation restores
void kvEngineReSetLocalToWorld();
_matrix4* kvEngineGetClipToScreen();
_matrix4* kvEngineGetLocalToClip();
_matrix4* kvEngineGetLocalToScreen();
void kvEngineSetViewBuildFlag();
void kvEngineBuildView(_kv_view* v); // only when kvEngineViewBuildFlag is set
void kvEngineBuildViewMatricesf(f32 planeDist);
void kvEngineConcatenateView(const _matrix4* cam);
void mathMatrixMultiply(_matrix4* result, const _matrix4* left, const _matrix4* right); // right first
void kvEngineDmaViewMatrices(); // 3D active view: build if needed, queue the 20-quadword VU1 download
void kvEngineSetMicroCode(u32 mode, u32 clip);
void kvEngineResetMicroCode();
