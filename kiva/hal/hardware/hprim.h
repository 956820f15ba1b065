// Immediate primitives: single lines, triangles and quads of ready vertices (HUD, menus, fonts, sprites,
// debug lines). Each call writes a small VIF packet into this frame's primitive buffer and queues it at
// once as a VIF1 DMA task; VU1's primitive program transforms the vertices and kicks them to the GS.
//
// Batch layout in the buffer: a DMA end tag, then any render-environment packet (208 bytes, when the
// render state changed), any projection packet (208 bytes: the active view's local-to-screen,
// local-to-clip and clip-to-screen matrices to VU1 address 0, when the view's matrices changed) and the
// primitive packet (192, 240 or 288 bytes):
//   VIF NOP NOP NOP UNPACK V4-32 3 qw to TOPS+0; (2, 1, 0, 0); (2 x count, 0, 0, 0);
//   GIF tag PACKED NLOOP count EOP PRE PRIM NREG 3 (ST, RGBAQ, XYZ2);
//   VIF NOP NOP NOP UNPACK V4-32 3 x count qw to TOPS+3; the vertices; VIF MSCNT NOP NOP NOP.
// In 2D views every vertex gets the view's next 2D depth, so later primitives lie on top.
//
// The buffers are double-buffered by frame: the frame writes one while the DMA reads the other.
#pragma once
#include "base/x_types.h"

struct _kv_render_environment_header;

struct alignas(16) _kv_vertex {
    f32 x, y, z, w;
    f32 s, t, q, pad;
    u32 r, g, b, a; // 0-255; 128 is full intensity
};
static_assert(sizeof(_kv_vertex) == 48);
struct _kv_line {
    _kv_vertex v1, v2;
};
struct _kv_triangle {
    _kv_vertex v1, v2, v3;
};
struct _kv_quad {
    _kv_vertex v1, v2, v3, v4; // drawn as a fan
};

struct _kv_prim_header {
    u8* bufAlloc; // the buffer (the heap block itself, so it can be freed)
    u8* bufStart; // start of the used part
    u8* bufCur;   // the quadword kept for the DMA tag of the batch being written
    u8* bufEnd;   // bufAlloc + the buffer size
    u8* ptr;      // write position
    u32 dirty;    // 1: the batch holds a primitive not yet queued
};

extern _kv_prim_header kvPrimHeaders[2];
extern _kv_prim_header* kvPrimBuild;
extern _kv_prim_header* kvPrimExecute;
extern u8* kvPrimDMABuffers[2];
extern u32 kvPrimBuffersAllocated;
extern u32 kvPrimContext; // GS context (0 or 1) of the next primitive
extern u32 kvPrimNewDrawEnvironment;
extern u32 kvPrimProjectionNeeded;
extern u32 kvPrimTexture, kvPrimShading, kvPrimFog, kvPrimAlpha;
extern u32 kvPrimDropped; // primitives dropped this frame for want of buffer room

void kvPrimAllocateBuffers(); // (re)allocates both buffers of kvEnginePrimBufferLimit bytes
void kvPrimInitSystem();
// A primitive that does not fit before the end of the buffer is dropped (one console message a frame).
// In a 2D view the vertices' z are changed.
void kvPrimDrawLine(_kv_line* line);
void kvPrimDrawTri(_kv_triangle* tri);
void kvPrimDrawQuad(_kv_quad* quad);
void kvPrimSendBuffers();
void kvPrimFlushBuffers(); // frame start: queue what is pending and rewind
void kvPrimFlipBuffers();  // frame start, after the flush
void kvPrimSetProjectionReady();
void kvPrimFlipContext();
u32 kvPrimGetContext();
void kvPrimSetNewDrawEnvironment();
void kvPrimAddDrawEnvironment(_kv_render_environment_header* drawEnv);
void kvPrimSetTexturing(u32 onOff);
void kvPrimSetShading(u32 onOff);
void kvPrimSetFog(u32 onOff);
void kvPrimSetAlpha(u32 onOff);
