// Views and cameras. A view is a rectangle of the 640 x 448 frame with its own camera and projection;
// every renderer draws into the active view. Activating a view loads its aspect and screen offset into
// the engine, sets the scissor and offset of the draw environments and marks the engine's matrices for
// rebuilding (they are built at the view's first draw).
//
// All views share the GS primitive coordinates, in which (2048, 2048) is the centre of the frame and the
// frame's pixel (0, 0) is at (1728, 1824).
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"

struct kv_texture_handle;

// sytemFlags bits.
enum : u16 {
    KV_VIEW_CENTRE_ORIGIN = 0x0001, // origin at the viewport's centre instead of its top-left corner
    KV_VIEW_CLEAR = 0x0002,         // queue clearRegion when activated
    KV_VIEW_CREATED = 0x0004,       // set by both creators
    KV_VIEW_2D = 0x0008,
    KV_VIEW_ASPECT_FROM_SIZE = 0x0010, // aspect from the viewport's share of the display
    KV_VIEW_3D = 0x8000,
};

struct _kv_view {
    f32 nearPlane;
    f32 farPlane;
    f32 offsetX, offsetY;   // GS screen offset of the view's coordinate origin
    u32 ioffsetX, ioffsetY; // not used by this layer
    _kv_vector3d cameraPosition;
    _kv_vector3d cameraOrientation; // degrees about x, y, z
    _matrix4 cameraMatrix;          // world to camera
    u16 originX, originY;           // top-left pixel of the viewport in the frame
    u16 viewPortWidth, viewPortHeight;
    u16 sytemFlags;
    f32 zplane2d; // GS depth of a 2D view's drawing plane
    f32 zbump;    // depth of the next 2D primitive; +1 per primitive
    f32 kvViewAspectRatioX, kvViewAspectRatioY;
    f32 kvViewPlaneDist; // projection plane distance (focal length in pixels)
    _matrix4 kvViewLocalToWorld;
    u32 clearRegion; // address of a ready clear packet (DMA tag first), queued with KV_VIEW_CLEAR
};

extern _kv_view* kvDisplayActiveView;
extern kv_texture_handle* kvDisplayActiveTexture;
extern u32 kvDisplayMode;
extern u16 kvDisplayXRes, kvDisplayYRes;

void kvDisplayCreateView3D(_kv_view* v, u16 origX, u16 origY, u16 w, u16 h, f32 n, f32 f, u16 flags);
void kvDisplayCreateView2D(_kv_view* v, u16 origX, u16 origY, u16 w, u16 h, f32 zpos, u16 flags);
void kvDisplayActivateView(_kv_view* v);
void kvDisplaySetActiveView(_kv_view* v); // stores the pointer only
_kv_view* kvDisplayGetActiveView();
void kvDisplaySetCameraPositionOrientation(_kv_view* v, const _kv_vector3d* pos, const _kv_vector3d* rot);
void kvDisplaySetCameraMatrix(_kv_view* v, const _matrix4* m);
void kvDisplaySetActiveTexture(kv_texture_handle* t);
void kvDisplaySetMode(u32 mode);
u32 kvDisplayGetMode();
void kvDisplayInit(u16 w, u16 h);
u16 kvDisplayGetXRes();
u16 kvDisplayGetYRes();
void kvConvertZviewport2D(_kv_view* v, f32 zpos); // zpos 0 (nearest) to 1 (farthest), clamped
void kvChangeZviewport2D(_kv_view* v);            // zbump + 1
void kvDisplayEnableDisplay();
void kvDisplayDisableDisplay();
u32 kvDisplayScreenDump(); // returns 0
