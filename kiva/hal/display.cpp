/*
 * Fills view records, makes one of them active and keeps the current texture, mode and resolution.
 * Activation is where a view reaches the engine: its aspect, offset, scissor and optional clear
 * packet go out, then the build flag is raised so that kvEngineBuildView recomputes the matrices
 * later. kvDisplayInit must come before the creators, which use the stored resolution. Views are
 * kept by pointer, so the active one must stay alive.
 */
#include "hal/display.h"

#include "base/x_printf.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "base/x_memmap.h"

_kv_view* kvDisplayActiveView;
kv_texture_handle* kvDisplayActiveTexture;
u32 kvDisplayMode;
u16 kvDisplayXRes, kvDisplayYRes;

namespace {
constexpr f32 kDegToRad = 0.017453292f;

// Aspect and viewport, shared by both creators.
void setViewport(_kv_view* v, u16 origX, u16 origY, u16 w, u16 h, u16 flags) {
    if (flags & KV_VIEW_ASPECT_FROM_SIZE) {
        v->kvViewAspectRatioX = static_cast<f32>(w) / static_cast<f32>(kvDisplayGetXRes());
        v->kvViewAspectRatioY = static_cast<f32>(h) / static_cast<f32>(kvDisplayGetYRes());
    } else {
        v->kvViewAspectRatioX = 1.0f;
        v->kvViewAspectRatioY = 0.9f;
    }
    v->originX = origX;
    v->originY = origY;
    v->viewPortWidth = w;
    v->viewPortHeight = h;
}

void setOffsets(_kv_view* v, u16 origX, u16 origY, u16 w, u16 h, u16 flags) {
    // On 640 x 448, cx is 1728 and cy is 1824. A full-screen view with a centred origin gets 0 +
    // 320 + 1728 = 2048 in x; without that flag it gets 1728.
    const s32 cx = 2048 - (kvDisplayGetXRes() >> 1), cy = 2048 - (kvDisplayGetYRes() >> 1);
    if (flags & KV_VIEW_CENTRE_ORIGIN) {
        v->offsetX = static_cast<f32>(origX + (w >> 1)) + static_cast<f32>(cx);
        v->offsetY = static_cast<f32>(origY + (h >> 1)) + static_cast<f32>(cy);
    } else {
        v->offsetX = static_cast<f32>(origX) + static_cast<f32>(cx);
        v->offsetY = static_cast<f32>(origY) + static_cast<f32>(cy);
    }
}

// A viewport that leaves the display is drawn clipped to it: the scissor rectangle must stay on screen.
void clampScissor(s32& x0, s32& y0, s32& x1, s32& y1) {
    const s32 xmax = kvDisplayGetXRes() - 1, ymax = kvDisplayGetYRes() - 1;
    if (x1 > xmax || y1 > ymax || x1 < x0 || y1 < y0) {
        x_printf("kvDisplayActivateView: viewport (%d, %d)-(%d, %d) leaves the %d x %d display; clipped\n",
                 x0, y0, x1, y1, xmax + 1, ymax + 1);
        // Far edges are pulled in first, then the near ones follow: x from 700 to 799 on a
        // 640-wide display becomes 639 to 639, a single column.
        if (x1 > xmax) x1 = xmax;
        if (y1 > ymax) y1 = ymax;
        if (x0 > x1) x0 = x1;
        if (y0 > y1) y0 = y1;
    }
}
} // namespace

void kvDisplayCreateView3D(_kv_view* v, u16 origX, u16 origY, u16 w, u16 h, f32 n, f32 f, u16 flags) {
    setViewport(v, origX, origY, w, h, flags);
    v->nearPlane = n;
    v->farPlane = f;
    // The camera fields and clearRegion are not touched here, so the caller fills them in before
    // the view is used.
    v->sytemFlags = flags | KV_VIEW_3D | KV_VIEW_CREATED;
    v->zplane2d = 0.0f;
    v->kvViewPlaneDist = 512.0f;
    setOffsets(v, origX, origY, w, h, flags);
}

void kvDisplayCreateView2D(_kv_view* v, u16 origX, u16 origY, u16 w, u16 h, f32 zpos, u16 flags) {
    setViewport(v, origX, origY, w, h, flags);
    setOffsets(v, origX, origY, w, h, flags);
    v->sytemFlags = flags | KV_VIEW_2D | KV_VIEW_CREATED;
    v->kvViewPlaneDist = 512.0f;
    kvConvertZviewport2D(v, zpos);
}

void kvDisplayActivateView(_kv_view* v) {
    kvEngineReSetLocalToWorld();
    if (!v) {
        x_printf("kvDisplayActivateView: no view\n");
        return;
    }
    // For the view that is already active just the two environment copies run: no clear is queued
    // and zbump keeps its value, so 2D depths carry on from where they were.
    if (v == kvDisplayActiveView) {
        kvCopyDefaultDrawEnv1();
        kvCopyDefaultDrawEnv2();
    } else {
        kvDisplayActiveView = v;
        kvEngineSetAspectXY(v->kvViewAspectRatioX, v->kvViewAspectRatioY);
        kvEngineSetScreenOffsetXY(v->offsetX, v->offsetY);
        if ((v->sytemFlags & KV_VIEW_CLEAR) && v->clearRegion) {
            _kv_dma_tag* tag = static_cast<_kv_dma_tag*>(host_ptr(v->clearRegion));
            // The tag refers to the 10 quadwords (160 bytes) straight after it: data starts 16
            // bytes past the tag, and the mask keeps the low 28 address bits.
            tag->qwc = 10;
            tag->id = KV_DMA_REFE | 0x80;
            tag->addr = (v->clearRegion + 16) & 0x0FFFFFFF;
            kvDmaAddDmaTask(tag, 1, 1);
        }
        // Depth stepping restarts at the view's plane on a switch.
        if (v->sytemFlags & KV_VIEW_2D) v->zbump = v->zplane2d;
        s32 x0 = v->originX, y0 = v->originY;
        s32 x1 = v->originX + v->viewPortWidth - 1, y1 = v->originY + v->viewPortHeight - 1;
        clampScissor(x0, y0, x1, y1);
        kvRenderSetScissor(x0, y0, x1, y1);
        kvSetRenderXYOffsetEnv(2048 - (kvDisplayGetXRes() >> 1), 2048 - (kvDisplayGetYRes() >> 1));
        kvSetDefaultScissorEnv1(x0, y0, x1, y1);
        kvSetDefaultScissorEnv2(x0, y0, x1, y1);
    }
    // Needed on both branches, since the local-to-world matrix was restored at the top and the
    // combined matrices depend on it.
    kvEngineSetViewBuildFlag();
}

// After this, activating the same view takes the short branch, so its aspect, offset and scissor
// are not loaded.
void kvDisplaySetActiveView(_kv_view* v) { kvDisplayActiveView = v; }
_kv_view* kvDisplayGetActiveView() { return kvDisplayActiveView; }

void kvDisplaySetCameraPositionOrientation(_kv_view* v, const _kv_vector3d* pos, const _kv_vector3d* rot) {
    v->cameraPosition = _kv_vector3d{pos->x, pos->y, pos->z, 1.0f};
    v->cameraOrientation = _kv_vector3d{rot->x, rot->y, rot->z, 1.0f};
    // Starting from identity keeps calls from accumulating. No build flag is raised, so an active
    // view whose matrices are already built keeps them until kvEngineSetViewBuildFlag.
    M4_Identity(&v->cameraMatrix);
    const _vector3d t{pos->x, pos->y, pos->z};
    M4_TranslateBy(&v->cameraMatrix, &t);
    M4_RotateZOn(&v->cameraMatrix, rot->z * kDegToRad);
    M4_RotateYOn(&v->cameraMatrix, rot->y * kDegToRad);
    M4_RotateXOn(&v->cameraMatrix, rot->x * kDegToRad);
}

void kvDisplaySetCameraMatrix(_kv_view* v, const _matrix4* m) { v->cameraMatrix = *m; }

void kvDisplaySetActiveTexture(kv_texture_handle* t) {
    kvDisplayActiveTexture = t;
    if (t) kvRenderSetTexture(t->texAdr, t->bufWidth, t->texType, t->width2, t->height2, t->palAdr);
}

void kvDisplaySetMode(u32 mode) { kvDisplayMode = mode; }
u32 kvDisplayGetMode() { return kvDisplayMode; }

void kvDisplayInit(u16 w, u16 h) {
    kvDisplayXRes = w;
    kvDisplayYRes = h;
    kvDisplaySetResolution();
}

u16 kvDisplayGetXRes() { return kvDisplayXRes; }
u16 kvDisplayGetYRes() { return kvDisplayYRes; }

void kvConvertZviewport2D(_kv_view* v, f32 zpos) {
    if (zpos > 1.0f) zpos = 1.0f;
    if (zpos < 0.0f) zpos = 0.0f;
    // A larger depth is nearer: zpos 0 gives 16777215, 0.5 gives 8388607.5 and 1 gives 0.
    v->zplane2d = v->zbump = 16777215.0f * (1.0f - zpos);
}

void kvChangeZviewport2D(_kv_view* v) { v->zbump += 1.0f; }

void kvDisplayEnableDisplay() { kvDisplayHardwareEnableDisplay(); }
void kvDisplayDisableDisplay() { kvDisplayHardwareDisableDisplay(); }

u32 kvDisplayScreenDump() {
    kvDisplayHardWareScreenDump();
    return 0;
}
