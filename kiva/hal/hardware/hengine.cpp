/*
 * Runs the engine's frame cycle and queues the VU1 programs and matrices for drawing. The
 * per-frame tables come in two halves, so one frame can be built while the DMA reads the frame
 * before. Ending a frame marks it ready to flip and advances kvEngineFrame; the next begin waits
 * for the display, picks a half by that counter's parity and starts the queued list. Tables must
 * be allocated before kvEngineHardwareInit, which takes its write pointers from them. A table that
 * could not be allocated has its limit set to 0.
 */
#include "hal/hardware/hengine.h"

#include "base/x_clock.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hlight.h"
#include "hal/hardware/hprim.h"
#include "hal/hardware/vugeo.h"
#include "hal/texture.h"
#include "base/x_memmap.h"
#include "platform/ee/pump.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vu1.h"

#include <cstdint>
#include <cstring>

volatile u64 kvEngineFrame;
// 1 between begin and end of a frame; it makes a second end harmless and lets begin close a frame
// left open.
volatile u32 kvEngineBeginFrameOccured;
u64 kvCpuBeginCycles, kvCpuEndCycles, kvCpuNumCycles;

_kv_dma_tag* kvEngineDmaTags[2];
_kv_vu_view2* kvNonBonedEngineViews[2];
_kv_vu_view* kvBonedEngineViews[2];
_matrixInfoTable* kvInstanceTable[2];
_motionInstanceData* kvMotionInstanceTable[2];
// Next free entries of the half being built; they move forward during the frame, and setHalf
// rewinds them.
_kv_dma_tag* kvEngineDmaTagPtr;
_kv_dma_tag* startRenderChain;
_kv_vu_view2* kvNonBonedEngineViewsPtr;
_kv_vu_view* kvBonedEngineViewsPtr;
_matrixInfoTable* kvInstanceTablePtr;
_motionInstanceData* kvMotionInstanceTablePtr;

u32* vuPreLit16;
u32* vuPreLitTCull16;
u32* vuTristripClip16;
u32* vuRGBAOverWriteTristripClip16;
u32* vuIPreLitTCull16;
u32* vu1VertexCacheMicroCode;
u32* vertexCacheLit16;
u32* primitiveMicroCode;

namespace {
// Program chains with their constant GIF tags (PACKED, NLOOP 0, EOP 1, PRE 1, NREG 3: ST, RGBAQ, XYZ2).
constexpr u32 kChainBytes = vu1::programChainBytes(4);
// Quadword aligned because the DMA reads the chains in place. Both frames share them, so they must
// not change once built.
alignas(16) u8 programChains[8][kChainBytes];
bool programChainsBuilt = false;

u64 fanTag(u32 prim) { return 0x8000ull | (1ull << 46) | (u64{prim} << 47) | (3ull << 60); }

void buildProgramChains() {
    if (programChainsBuilt) return;
    // Each pair is a GIF tag and its register list. 0x512 reads from the low digit up: 2 ST, 1
    // RGBAQ, 5 XYZ2. A constQwc of 4 sends all four pairs, 1 just the first.
    alignas(16) u64 clipTags[8] = {fanTag(0x1D),  0x512, fanTag(0x5D), 0x512,
                                   fanTag(0x25D), 0x512, fanTag(0x5D), 0x512};
    struct Program {
        u32** chain;
        u32 id, base, offset, constQwc;
    };
    // Base and offset place the two halves of the VU1 double buffer, which must end within 1024
    // quadwords: 20 + 2 * 502 = 1024, and 168 + 2 * 428 = 1024. No base is below 20, as quadwords
    // 0-19 hold the matrices sent by kvEngineHardwareDownloadMatrices.
    const Program programs[8] = {
        {&vuPreLit16, KV_VU1_PRELIT16, 20, 502, 0},
        {&vuPreLitTCull16, KV_VU1_PRELIT_TCULL16, 20, 502, 0},
        {&vuTristripClip16, KV_VU1_TRISTRIP_CLIP16, 168, 428, 4},
        {&vuRGBAOverWriteTristripClip16, KV_VU1_RGBA_OVERWRITE_TRISTRIP_CLIP16, 168, 428, 4},
        {&vuIPreLitTCull16, KV_VU1_IPRELIT_TCULL16, 20, 502, 0},
        {&vu1VertexCacheMicroCode, KV_VU1_VERTEX_CACHE, 638, 192, 0},
        {&vertexCacheLit16, KV_VU1_VERTEX_CACHE_LIT16, 638, 192, 0},
        {&primitiveMicroCode, KV_VU1_PRIMITIVE, 21, 500, 1},
    };
    for (u32 i = 0; i < 8; ++i) {
        const Program& p = programs[i];
        vu1::buildProgramChain(programChains[i], p.id, p.base, p.offset, p.constQwc ? clipTags : nullptr, 20,
                               p.constQwc);
        *p.chain = reinterpret_cast<u32*>(programChains[i]);
    }
    programChainsBuilt = true;
}

// Base of this frame's half of the DMA tags and of the non-boned view packets.
_kv_dma_tag* tagBase;
_kv_vu_view2* viewBase;

// The size is worked out in 64 bits, so a huge count fails here instead of wrapping in the s32
// cast. A count of 0 gives no message.
template <class T> T* allocTable(u32 count, const char* what) {
    const u64 bytes = u64{count} * sizeof(T);
    T* p = bytes <= 0x7FFFFFF0u ? static_cast<T*>(x_fn_malloc(static_cast<s32>(bytes), "", 0)) : nullptr;
    if (p)
        std::memset(p, 0, bytes);
    else if (bytes)
        x_printf("kvEngineAllocateDynamicVariables: no memory for %u %s; they are not drawn\n", count, what);
    return p;
}

template <class T> void allocPair(T* (&table)[2], u32& limit, const char* what) {
    // Start-up has just emptied the heap (x_Init): tables of an earlier start are gone, not freed.
    for (T*& half : table) half = allocTable<T>(limit, what);
    // The limit covers both halves, so losing one gives up the pair.
    if (!table[0] || !table[1]) limit = 0; // a missing table is never used
}

void setHalf(u32 k) {
    tagBase = kvEngineDmaTags[k];
    viewBase = kvNonBonedEngineViews[k];
    kvEngineDmaTagPtr = tagBase;
    startRenderChain = tagBase;
    kvNonBonedEngineViewsPtr = viewBase;
    kvBonedEngineViewsPtr = kvBonedEngineViews[k];
    kvInstanceTablePtr = kvInstanceTable[k];
    kvMotionInstanceTablePtr = kvMotionInstanceTable[k];
}

void endFrameSteps() {
    kvEngineBeginFrameOccured = 0;
    kvDisplayReadyToRender = 1;
    kvEngineFrame = kvEngineFrame + 1;
    kvDisplayShowStatistics();
}
} // namespace

// Returns 0 without a table or once the limit is reached: with a limit of 100 and 98 tags used, 2
// are left.
u32 kvEngineDmaTagsLeft() {
    if (!tagBase || !kvEngineDmaTagPtr) return 0;
    const s64 used = kvEngineDmaTagPtr - tagBase;
    return used >= s64{kvEngineDMACountLimit} ? 0 : kvEngineDMACountLimit - static_cast<u32>(used);
}

void kvEngineAllocateDynamicVariables() {
    allocPair(kvEngineDmaTags, kvEngineDMACountLimit, "DMA tags");
    allocPair(kvNonBonedEngineViews, kvEngineNonBonedViewMatrixLimit, "view-matrix packets");
    allocPair(kvBonedEngineViews, kvEngineBonedViewMatrixLimit, "bone-matrix packets");
    allocPair(kvInstanceTable, kvEngineInstancedObjectLimit, "instance tables");
    allocPair(kvMotionInstanceTable, kvEngineInstancedMotionLimit, "motion instance packets");
    kvPrimAllocateBuffers();
    kvDisplayClearAllocateBuffers();
}

// Lays the work matrices out one after another in the 16 KB scratchpad. The 89 matrices of 64
// bytes take 5696 bytes, plus one vector; kvEngineSPRTop is the first free byte after them.
// Nothing is cleared here.
void kvEngineHardwareAllocateMatrices() {
    u8* p = static_cast<u8*>(ee::scratchpad());
    _matrix4** mats[] = {&kvEnginePerspective, &kvEngineClip,         &kvEngineLocalToWorld,
                         &kvEngineLocalToClip, &kvEngineClipToScreen, &kvEngineLocalToScreen,
                         &kvEngineCamera,      &kvEngineTempMatrix,   &kvEngineTemp2Matrix};
    for (_matrix4** m : mats) {
        *m = reinterpret_cast<_matrix4*>(p);
        p += sizeof(_matrix4);
    }
    kvEngineTempVector = reinterpret_cast<_kv_vector3d*>(p);
    p += sizeof(_kv_vector3d);
    kvEngineBoneArray = reinterpret_cast<_matrix4*>(p);
    p += 40 * sizeof(_matrix4);
    kvEngineTempBoneArray = reinterpret_cast<_matrix4*>(p);
    p += 40 * sizeof(_matrix4);
    kvEngineSPRTop = p;
    kvEngineBoundingClip = &kvEngineBoundingClipMatrix;
    kvEngineLocalToBoundingClip = &kvEngineLocalToBoundingClipMatrix;
}

void kvEngineHardwareInit() {
    setHalf(0);
    kvEngineRegisterGeoMicroCode();
    buildProgramChains();
}

void kvEngineHardwareBeginFrame() {
    if (kvEngineBeginFrameOccured) endFrameSteps();
    kvEngineBeginFrameOccured = 1;
    // Read before the wait for the display, and restarted after it, so the CPU time leaves out the
    // waiting. The first call counts from 0.
    kvCpuEndCycles = kvClockGetCycles();
    kvCpuNumCycles = kvCpuEndCycles - kvCpuBeginCycles;
    while (!kvDisplayFrameRenderDone) ee::pump();
    kvCpuBeginCycles = kvClockGetCycles();
    kvTextureResetTextureManager();
    // Flushed before the half and the lists change, so whatever this queues still belongs to the
    // frame that ended.
    kvPrimFlushBuffers();
    kvPrimFlipBuffers();
    // The frame that ended has advanced the counter, so this leaves its half to the DMA: after
    // frame 4 ends, frame 5 builds in half 1.
    setHalf(static_cast<u32>(kvEngineFrame & 1));
    kvDmaExecuteTasks();
    // Makes the next begin wait until the display handler sets it again.
    kvDisplayFrameRenderDone = 0;
    kvDisplaySetActiveView(nullptr);
}

void kvEngineHardwareEndFrame() {
    if (kvEngineBeginFrameOccured) endFrameSteps();
}

f32 kvEngineHardwareGetCpuTime() { return static_cast<f32>(kvCpuNumCycles) / kvClockGetCPUClockSpeed(); }

void kvEngineHardwareWaitOdd() {
    // The field bit alternates every field, so two waits always reach the odd field; the bound keeps a
    // display that never reports its field from stopping start-up.
    for (s32 i = 0; i < 3; ++i)
        if (sceGsSyncV(0)) return;
}

// Queues a program only when mode changes; a different clip with the same mode sends nothing. The
// tests run from special to general, so their order matters: 0x880800 with clip picks
// vuRGBAOverWriteTristripClip16, 0x80800 with clip picks vuTristripClip16, and either without clip
// falls to vuPreLit16.
void kvEngineHardwareSetMicroCode(u32 mode, u32 clip) {
    if (mode == kvEngineMicroCode) return;
    kvEngineMicroCode = mode;
    buildProgramChains();
    u32* program = nullptr;
    if ((mode & 0x8000) && (mode & 0x800))
        program = vu1VertexCacheMicroCode;
    else if (mode & 0x8000)
        program = vertexCacheLit16;
    else if (mode & 0x10000)
        program = primitiveMicroCode;
    else if ((mode & 0x800) && (mode & 0x40000) && clip)
        program = vuPreLitTCull16;
    else if ((mode & 0x800) && (mode & 0x80000) && (mode & 0x800000) && clip)
        program = vuRGBAOverWriteTristripClip16;
    else if ((mode & 0x800) && (mode & 0x80000) && clip)
        program = vuTristripClip16;
    else if (mode & 0x800)
        program = vuPreLit16;
    else if (mode & 0x20000)
        program = vuIPreLitTCull16;
    if (program) kvDmaSendVuMicroCode(program);
}

void kvEngineHardwareSetDefaultMicroCode() {
    // The mask drops 0x8000, so no vertex-cache program can be chosen here. With clip 0 the result
    // is primitiveMicroCode if 0x10000 is set, otherwise vuPreLit16.
    kvEngineHardwareSetMicroCode((kvDisplayGetMode() & 0x8F0000) | 0x800, 0);
}

void kvEngineHardwareDownloadMatrices() {
    const bool viewRoom =
        viewBase && kvNonBonedEngineViewsPtr - viewBase < s64{kvEngineNonBonedViewMatrixLimit};
    if (!viewRoom || kvEngineDmaTagsLeft() == 0) {
        // Starts at a value no frame has, so frame 0 can report too; after that, one message a
        // frame.
        static u64 saidFrame = ~0ull;
        if (saidFrame != kvEngineFrame)
            x_printf("kvEngineHardwareDownloadMatrices: no room for another view-matrix packet this frame\n");
        saidFrame = kvEngineFrame;
        return;
    }
    _kv_vu_view2* e = kvNonBonedEngineViewsPtr;
    using namespace vif1;
    // FLUSHE waits for the running VU1 program before its matrices are overwritten. UNPACK sits in
    // the last word so that its data, five matrices of 4 quadwords, starts on the next quadword.
    const u32 vc1b[4] = {vifCode(VIF_FLUSHE), 0, 0, unpackCode(0x0C, 20, 0)};
    // MSCAL comes after the data, so the program at address 0 starts with the new matrices in
    // place.
    const u32 vc2[4] = {0, 0, 0, vifCode(VIF_MSCAL, 0, 0)};
    std::memcpy(e->vifCommand1, vc1b, sizeof vc1b);
    e->vuMats[0] = *kvEngineLocalToScreen;
    e->vuMats[1] = *kvEngineLocalToClip;
    e->vuMats[2] = *kvEngineClipToScreen;
    e->vuMats[3] = *kvLightGetLightMatrix();
    e->vuMats[4] = *kvLightGetColorMatrix();
    std::memcpy(e->vifCommand2, vc2, sizeof vc2);
    // REFE sends the packet and ends the chain, so one tag is a whole task. Its two spare words
    // also reach the VIF, since channel 1 transfers tags, and zeros are NOPs there.
    _kv_dma_tag* tag = kvEngineDmaTagPtr;
    *tag = _kv_dma_tag{sizeof(_kv_vu_view2) / 16, 0, KV_DMA_REFE, ee_addr(e) & 0x0FFFFFFF, {0, 0}};
    kvDmaAddDmaTask(tag, 1, 1);
    kvEngineDmaTagPtr += 1;
    kvNonBonedEngineViewsPtr += 1;
}
