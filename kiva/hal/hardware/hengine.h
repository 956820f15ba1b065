// The console half of the engine: the frame brackets, the double-buffered packet tables (the half in use
// is kvEngineFrame & 1: what frame N queues is read by the DMA while frame N + 1 is built), the scratchpad
// layout, the VU1 program chains and their selection, and the view-matrix download.
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"
#include "hal/engine.h"

extern volatile u64 kvEngineFrame;             // +1 at every end of frame
extern volatile u32 kvEngineBeginFrameOccured; // 1 between a begin-frame and its end-frame
extern u64 kvCpuBeginCycles, kvCpuEndCycles, kvCpuNumCycles;

// VU1 packet records (quadword images sent by reference).
struct alignas(16) _kv_vu_view2 { // view matrices of the plain programs, 22 quadwords
    u32 vifCommand1[4];
    _matrix4 vuMats[5]; // local-to-screen, local-to-clip, clip-to-screen, light, colour
    u32 vifCommand2[4];
};
struct alignas(16) _kv_vu_view { // skinned programs, 63 quadwords
    u32 vifCommand1[4];
    _matrix4 vuMats[3]; // local-to-screen, light, colour
    _matrix4 vuBones[12];
    _RGBA_GEO rgbaScale;
    u32 vifCommand2[4];
};
struct alignas(16) _matrixPacket {
    u32 vifCommand1[4];
    u32 matCount;
    u32 pad[3];
    _RGBA_GEO colorList[54];
    u32 vifCommand2[4];
    _matrix4 matrixList[55];
};
struct alignas(16) _matrixInfoTable {
    _matrixPacket matPacket;
    u32 matrixCountPerPacket;
    u32 numMatrixPackets;
};
struct alignas(16) _motionInstanceData {
    u32 vifCommand0[4]; // UNPACK V4-16 of (8, 0, 0, 0) and its data, UNPACK V4-32 of the next 5 quadwords
    _matrix4 l2s;
    _RGBA_GEO rgbaScale;
    u32 vifCommand1[4];
};
static_assert(sizeof(_kv_vu_view2) == 352 && sizeof(_kv_vu_view) == 1008 && sizeof(_matrixPacket) == 4432 &&
              sizeof(_matrixInfoTable) == 4448 && sizeof(_motionInstanceData) == 112);

// A 16-byte source-chain DMA tag as the builders write it: quadword count, identifier byte (0x00 refe,
// 0x10 cnt, 0x30 ref, 0x40 refs, 0x70 end; 0x80 adds the interrupt bit), the data's address with its top
// four bits cleared, two VIF codes.
struct alignas(16) _kv_dma_tag {
    u16 qwc;
    u8 pad;
    u8 id;
    u32 addr;
    u32 vif[2];
};
static_assert(sizeof(_kv_dma_tag) == 16);
enum : u8 { KV_DMA_REFE = 0x00, KV_DMA_CNT = 0x10, KV_DMA_REF = 0x30, KV_DMA_REFS = 0x40, KV_DMA_END = 0x70 };

// The tables, two halves each, and the current pointers into the half of this frame.
extern _kv_dma_tag* kvEngineDmaTags[2];
extern _kv_vu_view2* kvNonBonedEngineViews[2];
extern _kv_vu_view* kvBonedEngineViews[2];
extern _matrixInfoTable* kvInstanceTable[2];
extern _motionInstanceData* kvMotionInstanceTable[2];
// Write position in this frame's DMA tags: a builder writes a tag there and advances by one. A builder
// that opens a run sets startRenderChain to it and passes startRenderChain to kvDmaAddDmaTask at its end.
extern _kv_dma_tag* kvEngineDmaTagPtr;
extern _kv_dma_tag* startRenderChain;
extern _kv_vu_view2* kvNonBonedEngineViewsPtr;
extern _kv_vu_view* kvBonedEngineViewsPtr;
extern _matrixInfoTable* kvInstanceTablePtr;
extern _motionInstanceData* kvMotionInstanceTablePtr;

// Tags left in this frame's half (kvEngineDMACountLimit minus those written). Builders that would pass the
// end drop their draw with a console message instead.
u32 kvEngineDmaTagsLeft();

// VU1 programs: each is a ready DMA chain (platform/ee/vu1.h buildProgramChain form) whose MPG marker
// names the native program registered under the id below. The chains are built by kvEngineHardwareInit.
enum : u32 {
    KV_VU1_PRELIT16 = 0x4B560001,
    KV_VU1_PRELIT_TCULL16,
    KV_VU1_TRISTRIP_CLIP16,
    KV_VU1_RGBA_OVERWRITE_TRISTRIP_CLIP16,
    KV_VU1_IPRELIT_TCULL16,
    KV_VU1_VERTEX_CACHE,
    KV_VU1_VERTEX_CACHE_LIT16,
    KV_VU1_PRIMITIVE,
};
extern u32* vuPreLit16;
extern u32* vuPreLitTCull16;
extern u32* vuTristripClip16;
extern u32* vuRGBAOverWriteTristripClip16;
extern u32* vuIPreLitTCull16;
extern u32* vu1VertexCacheMicroCode;
extern u32* vertexCacheLit16;
extern u32* primitiveMicroCode;

void kvEngineAllocateDynamicVariables();
void kvEngineHardwareAllocateMatrices();
void kvEngineHardwareInit(); // table pointers to half 0; the program chains
void kvEngineHardwareBeginFrame();
void kvEngineHardwareEndFrame();
f32 kvEngineHardwareGetCpuTime();
void kvEngineHardwareWaitOdd(); // waits for the odd field
void kvEngineHardwareSetMicroCode(u32 mode, u32 clip);
void kvEngineHardwareSetDefaultMicroCode();
void kvEngineHardwareDownloadMatrices(); // queues the view matrices as 20 quadwords at VU1 address 0
