/*
 * Draws single lines, triangles and quads by writing VIF packets into one of two buffers and
 * queuing them for VIF1. A draw first adds a pending draw environment and projection, then its own
 * packet, and queues the lot as one batch. At the end of a frame kvPrimFlushBuffers queues what is
 * left and rewinds the build header, and kvPrimFlipBuffers must follow before the next draw, or
 * new packets overwrite data the DMA may still be reading.
 */
#include "hal/hardware/hprim.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "core/hardware/kvmemory.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/vuprim.h"
#include "hal/render.h"
#include "base/x_memmap.h"
#include "platform/ee/pump.h"
#include "platform/ee/kernel.h"

_kv_prim_header kvPrimHeaders[2];
_kv_prim_header* kvPrimBuild = &kvPrimHeaders[1];
_kv_prim_header* kvPrimExecute = &kvPrimHeaders[0];
u8* kvPrimDMABuffers[2];
u32 kvPrimBuffersAllocated;
u32 kvPrimContext;
u32 kvPrimNewDrawEnvironment;
u32 kvPrimProjectionNeeded;
u32 kvPrimTexture, kvPrimShading, kvPrimFog, kvPrimAlpha;
u32 kvPrimDropped;

namespace {

constexpr u32 VIF_FLUSH = 0x11000000;
constexpr u32 VIF_MSCNT = 0x17000000;
constexpr u32 VIF_UNPACK_HEADER = 0x6C038000;     // V4-32, 3 qw to TOPS + 0
constexpr u32 VIF_UNPACK_VERTICES = 0x6C008003;   // V4-32, to TOPS + 3; NUM in bits 16-23
constexpr u32 VIF_UNPACK_PROJECTION = 0x6C0C0000; // V4-32, 12 qw to address 0
// One command quadword and three matrices of 64 bytes.
constexpr u32 PROJECTION_BYTES = 208;
constexpr u32 PRIM_LINE = 1, PRIM_TRIANGLE = 3, PRIM_TRIANGLE_FAN = 5;

u32 noViewWarned;   // this frame
u32 primLimit;      // size of the buffers allocated
u32 primGeneration; // heap generation they were allocated in

void resetHeader(_kv_prim_header* h, u8* buf) {
    h->bufAlloc = buf;
    h->bufStart = h->bufCur = buf;
    h->bufEnd = buf ? buf + primLimit : nullptr;
    // The 16 bytes between bufCur and ptr are held for the batch's DMA tag, which is written when
    // its length is known. Without a buffer all pointers are null, and drawing stops at the
    // bufAlloc test.
    h->ptr = buf ? buf + 16 : nullptr;
    h->dirty = 0;
}

void initHeaders() {
    kvPrimContext = 0;
    kvPrimExecute = &kvPrimHeaders[0];
    kvPrimBuild = &kvPrimHeaders[1];
    resetHeader(&kvPrimHeaders[0], kvPrimDMABuffers[0]);
    resetHeader(&kvPrimHeaders[1], kvPrimDMABuffers[1]);
}

void writeWords(u8* at, u32 a, u32 b, u32 c, u32 d) {
    u32* w = reinterpret_cast<u32*>(at);
    w[0] = a;
    w[1] = b;
    w[2] = c;
    w[3] = d;
}

// Closes the batch at bufCur with an end tag over what follows it and queues it on VIF1.
void queueBatch(_kv_prim_header* h) {
    _kv_dma_tag* t = reinterpret_cast<_kv_dma_tag*>(h->bufCur);
    *t = _kv_dma_tag{};
    // Counts what lies behind the tag: a lone line of 80 + 96 + 16 = 192 bytes gives 12.
    t->qwc = static_cast<u16>((h->ptr - (h->bufCur + 16)) / 16);
    t->id = KV_DMA_END;
    t->addr = ee_phys(ee_addr(h->bufCur + 16));
    kvDmaAddDmaTask(h->bufCur, 1, 0);
    // The next batch opens right behind this one, again with a tag slot kept free.
    h->bufCur = h->ptr;
    h->ptr += 16;
    h->dirty = 0;
}

void warnDropped(const char* what) {
    // Every drop is counted, but just the first prints until kvPrimFlushBuffers resets the count.
    if (kvPrimDropped++ == 0)
        x_printf("kvPrim: primitive buffer full (%u bytes); %s dropped, and any more this frame\n", primLimit,
                 what);
}

void writeProjection(_kv_prim_header* h, _kv_view* view) {
    kvEngineBuildView(view);
    // FLUSH lets the running program finish before its matrices at address 0 are replaced.
    writeWords(h->ptr, 0, 0, VIF_FLUSH, VIF_UNPACK_PROJECTION);
    kvMemCpyQuadWord(h->ptr + 16, kvEngineGetLocalToScreen(), 4);
    kvMemCpyQuadWord(h->ptr + 80, kvEngineGetLocalToClip(), 4);
    kvMemCpyQuadWord(h->ptr + 144, kvEngineGetClipToScreen(), 4);
    h->ptr += PROJECTION_BYTES;
}

void drawPrimitive(_kv_vertex* v, u32 count, u32 primType, const char* what) {
    _kv_prim_header* h = kvPrimBuild;
    if (!h->bufAlloc) return;
    _kv_view* view = kvDisplayGetActiveView();
    if (!view) {
        if (!noViewWarned) x_printf("kvPrim: no active view; %s not drawn, nor any more this frame\n", what);
        noViewWarned = 1;
        return;
    }
    if (view->sytemFlags & KV_VIEW_2D) {
        // Overwrites z in the caller's own vertices.
        for (u32 i = 0; i < count; ++i) v[i].z = view->zbump;
        kvChangeZviewport2D(view);
    }
    // The environment goes first because adding it may close the open batch; the projection and
    // the primitive then share the new one.
    if (kvPrimNewDrawEnvironment) {
        _kv_render_environment_header env;
        kvRenderGetEnvironment(&env);
        kvPrimAddDrawEnvironment(&env);
        kvPrimNewDrawEnvironment = 0;
    }
    if (kvPrimProjectionNeeded) {
        if (h->ptr + PROJECTION_BYTES < h->bufEnd) writeProjection(h, view);
        kvPrimProjectionNeeded = 0;
    }
    // 80 bytes are two UNPACK commands and the three header quadwords, 48 are one vertex, and 16
    // the closing MSCNT: a triangle takes 240.
    const u32 bytes = 80 + 48 * count + 16;
    // Since sizes are multiples of 16, refusing an exact fit leaves at least one quadword for the
    // next batch's tag.
    if (h->ptr + bytes >= h->bufEnd) {
        warnDropped(what);
        return;
    }
    u8* p = h->ptr;
    writeWords(p, 0, 0, 0, VIF_UNPACK_HEADER);
    writeWords(p + 16, 2, 1, 0, 0);
    writeWords(p + 32, 2 * count, 0, 0, 0);
    sceGifTag* g = reinterpret_cast<sceGifTag*>(p + 48);
    *g = sceGifTag{};
    g->NLOOP = count;
    g->EOP = 1;
    g->PRE = 1;
    // The switches must be 0 or 1 to land on their PRIM bits. A shaded, textured triangle in
    // context 1 gives 3 + 8 + 16 + 512 = 539.
    g->PRIM = primType | kvPrimShading * 8 | kvPrimTexture * 16 | kvPrimFog * 32 | kvPrimAlpha * 64 |
              (kvPrimContext & 1) * 512;
    g->FLG = GIF_PACKED;
    g->NREG = 3;
    g->REGS = GIF_REG_ST | GIF_REG_RGBAQ << 4 | GIF_REG_XYZ2 << 8;
    // NUM counts quadwords, three per vertex, so a triangle has 9.
    writeWords(p + 64, 0, 0, 0, VIF_UNPACK_VERTICES | (3 * count) << 16);
    kvMemCpyQuadWord(p + 80, v, 3 * count);
    writeWords(p + 80 + 48 * count, VIF_MSCNT, 0, 0, 0);
    h->ptr += bytes;
    h->dirty = 1;
    kvPrimSendBuffers();
}

} // namespace

void kvPrimAllocateBuffers() {
    // If the heap generation has changed, the old pointers no longer belong to this heap and must
    // not be freed.
    const bool existed = kvPrimBuffersAllocated && primGeneration == x_MemoryGeneration();
    primGeneration = x_MemoryGeneration();
    // The DMA may still be reading the old buffers.
    if (existed) {
        while (!kvDmaTasksAreComplete()) ee::pump();
        for (u8*& b : kvPrimDMABuffers) {
            if (b) x_free(b);
            b = nullptr;
        }
    }
    // Rounds down to whole quadwords: 1000 becomes 992.
    primLimit = kvEnginePrimBufferLimit & ~15u;
    for (u8*& b : kvPrimDMABuffers) {
        b = primLimit ? static_cast<u8*>(x_fn_malloc(static_cast<s32>(primLimit), "", 0)) : nullptr;
        if (!b) x_printf("kvPrimAllocateBuffers: no memory for a primitive buffer of %u bytes\n", primLimit);
    }
    FlushCache(0);
    for (u8* b : kvPrimDMABuffers)
        if (b) x_memset(b, 0, static_cast<s32>(primLimit));
    // On a first allocation the headers are left to kvPrimInitSystem, which must therefore run
    // after it.
    if (existed) initHeaders();
    kvPrimBuffersAllocated = 1;
}

void kvPrimInitSystem() {
    kvPrimRegisterMicroCode();
    initHeaders();
}

// The vertices are passed as an array starting at v1, so they must lie one behind the other in the
// structure.
void kvPrimDrawLine(_kv_line* line) { drawPrimitive(&line->v1, 2, PRIM_LINE, "line"); }
void kvPrimDrawTri(_kv_triangle* tri) { drawPrimitive(&tri->v1, 3, PRIM_TRIANGLE, "triangle"); }
// As a fan the quad becomes triangles 1-2-3 and 1-3-4, so its corners must run round the edge.
void kvPrimDrawQuad(_kv_quad* quad) { drawPrimitive(&quad->v1, 4, PRIM_TRIANGLE_FAN, "quad"); }

void kvPrimSendBuffers() {
    _kv_prim_header* h = kvPrimBuild;
    if (!h->dirty) return;
    // Chosen before the batch is queued, so that the program is in place when the batch runs.
    kvEngineHardwareSetMicroCode((kvDisplayGetMode() & 0x8F0000) | 0x10000, 0);
    queueBatch(h);
}

void kvPrimFlushBuffers() {
    _kv_prim_header* h = kvPrimBuild;
    if (h->dirty) {
        kvEngineHardwareSetMicroCode((kvDisplayGetMode() & 0x8F0000) | 0x10000, 0);
        queueBatch(h);
    }
    resetHeader(h, h->bufAlloc);
    kvPrimDropped = 0;
    noViewWarned = 0;
}

void kvPrimFlipBuffers() {
    _kv_prim_header* t = kvPrimExecute;
    kvPrimExecute = kvPrimBuild;
    kvPrimBuild = t;
}

// Just a request: the matrices are written by the next primitive drawn.
void kvPrimSetProjectionReady() { kvPrimProjectionNeeded = 1; }
void kvPrimFlipContext() { kvPrimContext ^= 1; }
u32 kvPrimGetContext() { return kvPrimContext; }
void kvPrimSetNewDrawEnvironment() { kvPrimNewDrawEnvironment = 1; }

void kvPrimAddDrawEnvironment(_kv_render_environment_header* drawEnv) {
    _kv_prim_header* h = kvPrimBuild;
    if (!h->bufAlloc) return;
    // Primitives already written must go out under the old environment, so their batch is closed
    // first.
    if (h->dirty) {
        kvEngineSetMicroCode(0x10000, 0);
        queueBatch(h);
    }
    if (h->ptr + drawEnv->size < h->bufEnd) {
        // Does not set dirty: the environment waits in the open batch and goes out with the next
        // primitive.
        kvMemCpyQuadWord(h->ptr, drawEnv->env, drawEnv->size / 16);
        h->ptr += drawEnv->size;
    }
}

// Any nonzero value is stored as 1, because drawPrimitive multiplies these switches into PRIM
// bits.
void kvPrimSetTexturing(u32 onOff) { kvPrimTexture = onOff ? 1 : 0; }
void kvPrimSetShading(u32 onOff) { kvPrimShading = onOff ? 1 : 0; }
void kvPrimSetFog(u32 onOff) { kvPrimFog = onOff ? 1 : 0; }
void kvPrimSetAlpha(u32 onOff) { kvPrimAlpha = onOff ? 1 : 0; }
