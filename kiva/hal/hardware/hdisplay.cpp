/*
 * Builds the GS packets that carry a 640 x 448 frame into a 640 x 512 display buffer, and flips
 * from the vertical blank interrupt. kvDisplayHardwareInit prepares the environments and installs
 * kvVSyncIntHandler, which flips once DMA is complete, kvDisplayReadyToRender is set and enough
 * blanks have passed. The volatile flags and counters are shared between that interrupt and the
 * rest of the program. Render-target clears are separate packets queued as DMA tasks;
 * kvDisplayResetClearBuffers must select their buffer before a frame's first clear. The screen
 * dump holds flipping off while it reads the display buffer.
 */
#include "hal/hardware/hdisplay.h"

#include "base/x_clock.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "base/x_memmap.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libdma.h"
#include "platform/gs/gs_privileged.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

volatile u32 kvDisplayReadyToRender;
volatile u32 kvDisplayFrameRenderDone;
volatile u32 kvDisplayVSyncCounter;
volatile u32 kvDisplayFrameLimitCount;
volatile u32 kvDisplayFrameLimitMax;
volatile u32 kvDisplayVSyncNoUpdateEnabled;
void (*volatile vsyncBeginCallback)();
u32 fpsData[60];
u32 fpsIndex;
_kv_debug_timing kvDisplayDebugTimings[3] = {{0, 8, 10}, {0, 8, 20}, {0, 8, 30}};

u32 kvFrameFBP, kvFramePSM, kvFrameFBW, kvZBufferFBP, kvZBufferPSM;
s32 kvDisplayPixelWidth = 640;
s32 kvDisplayPixelHeight = 448;

_kv_frame_env kvFrameEnv;
_kv_smallframe_env kvDownSampleEnv;
_kv_display_env kvDisplayEnv;
_kv_clearframe_env* kvClearFrameEnv[2];
_kv_clearframe_env* kvClearFramePtr;
u32 clearCount;
u32 kv_display_clear_context;
u8 kvDisplayBackColorR, kvDisplayBackColorG, kvDisplayBackColorB;
u32 kvDumpCount;

namespace {
// A 32-bit page covers 64 x 32 pixels, so the 640 x 448 frame at page 0 takes 10 x 14 = 140 pages.
// Depth fills the next 140 and the display buffer follows at 280.
constexpr u32 kDisplayBufferPage = 280;
constexpr u32 kDisplayBufferBlock = kDisplayBufferPage * 32; // 0x2300
constexpr u32 kZBufferPage = 140;
constexpr s32 kDisplayWidth = 640, kDisplayHeight = 512;
constexpr s32 kDumpWidth = 640, kDumpHeight = 448;
constexpr s32 kDumpBands = 4, kDumpBandRows = kDisplayHeight / kDumpBands; // whole display buffer
constexpr u32 kCsrField = 1u << 13;

bool vsyncHandlerInstalled = false;
bool clearsFullSaid = false;

// GS coordinates have four fraction bits, hence the factor 16: x = 1728 is stored as 27648.
u64 xyz(u32 x, u32 y, u32 z) { return u64{x * 16} | (u64{y * 16} << 16) | (u64{z} << 32); }

// nloop must equal the number of register writes behind the tag, or the GIF misreads what follows.
// 14 is 8 for the drawing environment plus 6 for the clear; 17 is the same 8 plus the 9 registers
// of the sprite.
void setPackedTag(sceGifTag* t, u32 nloop) {
    std::memset(t, 0, sizeof *t);
    t->NLOOP = nloop;
    t->EOP = 1;
    t->NREG = 1;
    t->REGS = GIF_REG_AD;
}

// ctx is 0 or 1. Added to a context 1 register address it gives the context 2 register, and bit
// 0x200 of prim makes the sprite draw with that context.
void initAntiAliasing(_kv_sprite* s, u32 ctx) {
    s->test = 0x30000, s->testaddr = GS_TEST_1 + ctx;
    s->tex0 = 0x0000000EA8028000ull, s->tex0addr = GS_TEX0_1 + ctx;
    s->tex1 = 0x0000000100000261ull, s->tex1addr = GS_TEX1_1 + ctx;
    s->prim = ctx ? 0x316 : 0x116, s->primaddr = GS_PRIM;
    s->uv0 = ctx ? 0x200000 : 0, s->uv0addr = GS_UV;
    s->rgbaq0 = 0x00003F8080000000ull, s->rgbaq0addr = GS_RGBAQ;
    // The corners lie 320 and 256 to either side of 2048, which makes a 640 x 512 sprite centred
    // in the GS coordinate space.
    s->xyz0 = xyz(1728, 1792, 10000), s->xyz0addr = GS_XYZ2;
    s->uv1 = ctx ? 0x1C202800 : 0x1C002800, s->uv1addr = GS_UV;
    s->xyz1 = xyz(2368, 2304, 10000), s->xyz1addr = GS_XYZ2;
}

void putDisplayEnv(u32 p) {
    sceGsDispEnv* e = p ? &kvDisplayEnv.disp2 : &kvDisplayEnv.disp1;
    e->dispfb.DBY = p;
    const u32 dh = e->display.DH;
    // The field with p = 1 starts one line lower and shows four lines fewer. The stored height is
    // put back after the call, otherwise it would shrink by four at each use.
    e->display.DH = dh - 4 * p;
    sceGsPutDispEnv(e);
    e->display.DH = dh;
}

void record(u32 flipped) {
    fpsData[fpsIndex] = flipped;
    fpsIndex += 1;
    if (fpsIndex >= 60) fpsIndex = 0;
}

s32 vsyncEntry(int cause) { return kvVSyncIntHandler(cause); }

// Rebuilds both fields' packets: the frame environment with its clear, and the environment that
// copies the frame to the display buffer.
void buildDrawEnv(s32 clearFrameBuffer) {
    sceGsSetDefDrawEnv(&kvFrameEnv.drawContext1, SCE_GS_PSMCT32, 640, 448, 3, SCE_GS_PSMZ24);
    kvFrameEnv.drawContext1.frame1.FBP = 0;
    kvFrameEnv.drawContext1.zbuf1.ZBP = kZBufferPage;
    sceGsSetDefDrawEnv2(&kvFrameEnv.drawContext2, SCE_GS_PSMCT32, 640, 448, 3, SCE_GS_PSMZ24);
    kvFrameEnv.drawContext2.frame2.FBP = 0;
    kvFrameEnv.drawContext2.zbuf2.ZBP = kZBufferPage;

    sceGsSetDefDrawEnv(&kvDownSampleEnv.drawContext1, SCE_GS_PSMCT32, kDisplayWidth, kDisplayHeight, 1,
                       SCE_GS_PSMZ24);
    kvDownSampleEnv.drawContext1.frame1.FBP = kDisplayBufferPage;
    kvDownSampleEnv.drawContext1.zbuf1.ZBP = kZBufferPage;
    // The copy shares the frame's depth page, so depth writes are masked to keep them out of it.
    kvDownSampleEnv.drawContext1.zbuf1.ZMSK = 1;
    kvInitAntiAliasingEnv1(&kvDownSampleEnv.downSampleContext1);
    sceGsSetDefDrawEnv2(&kvDownSampleEnv.drawContext2, SCE_GS_PSMCT32, kDisplayWidth, kDisplayHeight, 1,
                        SCE_GS_PSMZ24);
    kvDownSampleEnv.drawContext2.frame2.FBP = kDisplayBufferPage;
    kvDownSampleEnv.drawContext2.zbuf2.ZBP = kZBufferPage;
    kvDownSampleEnv.drawContext2.zbuf2.ZMSK = 1;
    kvInitAntiAliasingEnv2(&kvDownSampleEnv.downSampleContext2);

    if (clearFrameBuffer == 1) {
        // The origin 2048 - 320, 2048 - 224 is the frame's upper left corner, so this sprite
        // covers the whole frame.
        sceGsSetDefClear(&kvFrameEnv.clearContext1, 0, 2048 - 320, 2048 - 224, 640, 448, 0, 0, 0, 0, 0);
        sceGsSetDefClear2(&kvFrameEnv.clearContext2, 0, 2048 - 320, 2048 - 224, 640, 448, 0, 0, 0, 0, 0);
    } else {
        // The sprite lies at GS (0, 0)-(640, 448), outside the frame: the flip leaves the frame as drawn.
        sceGsSetDefClear(&kvFrameEnv.clearContext1, 3, 0, 0, 640, 448, 0, 0, 0, 0, 0);
        sceGsSetDefClear2(&kvFrameEnv.clearContext2, 3, 0, 0, 640, 448, 0, 0, 0, 0, 0);
    }
    setPackedTag(&kvFrameEnv.giftag1, 14);
    setPackedTag(&kvFrameEnv.giftag2, 14);
    setPackedTag(&kvDownSampleEnv.giftag1, 17);
    setPackedTag(&kvDownSampleEnv.giftag2, 17);
    // Writes the packets back from the data cache, because DMA reads main memory.
    FlushCache(0);
}
} // namespace

// ---- Frame cycle and pacing ----

s32 kvVSyncIntHandler(s32) {
    kvClockMaintenance();
    // Both counters advance on every blank, whether or not a flip follows.
    kvDisplayVSyncCounter = kvDisplayVSyncCounter + 1;
    kvDisplayFrameLimitCount = kvDisplayFrameLimitCount + 1;
    // The pointer is read once, so the test and the call use the same value. The callback runs
    // inside the interrupt and must be short and must not wait.
    if (void (*cb)() = vsyncBeginCallback) cb();

    u32 flipped = 0;
    if (kvDisplayVSyncNoUpdateEnabled) {
        // With updates off a finished frame is still marked done, but nothing is sent to the GS.
        if (kvDmaTasksAreComplete()) {
            kvDisplayFrameRenderDone = 1;
            kvDisplayReadyToRender = 0;
        }
    } else {
        // The field bit picks the packet half and display offset: set gives p = 0, clear gives p =
        // 1.
        const u32 p = (gs::readPrivileged(GS_CSR) & kCsrField) ? 0 : 1;
        if (kvDmaTasksAreComplete() && kvDisplayReadyToRender &&
            kvDisplayFrameLimitCount > kvDisplayFrameLimitMax) {
            kvDisplayFrameLimitCount = 0;
            sceGsSetHalfOffset(&kvDownSampleEnv.drawContext1, 2048, 2048, static_cast<short>(p));
            sceGsSetHalfOffset2(&kvDownSampleEnv.drawContext2, 2048, 2048, static_cast<short>(p));
            // The copy to the display buffer has to go out before the frame environment below,
            // whose clear would otherwise wipe the picture first.
            sceGsPutDrawEnv(p ? &kvDownSampleEnv.giftag2 : &kvDownSampleEnv.giftag1);
            kvDisplayInitFrameBufferSettings();
            putDisplayEnv(p);
            sceGsPutDrawEnv(p ? &kvFrameEnv.giftag2 : &kvFrameEnv.giftag1);
            kvDisplayFrameRenderDone = 1;
            // Later blanks cannot flip until the flag is set again for a new frame.
            kvDisplayReadyToRender = 0;
            flipped = 1;
        } else {
            // The field changes even when no new frame is ready, so the display registers still
            // follow it.
            putDisplayEnv(p);
        }
    }
    record(flipped);
    // Required at the end of an interrupt handler on the EE.
    ExitHandler();
    return 0;
}

// The limit counts vertical blanks, not frames per second. The handler flips when its count
// exceeds it: 0 allows a flip on each blank, 1 on every second one.
void kvDisplaySetMaxFPS(u32 limit) { kvDisplayFrameLimitMax = limit; }

// Adds the flip flags of the last 60 blanks, which equals frames per second where the display runs
// at 60 Hz.
u32 kvDisplayGetFPS() {
    u32 n = 0;
    for (u32 f : fpsData) n += f;
    return n;
}

void kvDisplayShowStatistics() {
    const _kv_debug_timing* t = kvDisplayDebugTimings;
    if (t[0].status) x_printfxy(t[0].x, t[0].y, "FPS=%d\n", kvEngineGetFPS());
    if (t[1].status) x_printfxy(t[1].x, t[1].y, "CPU=%03.2f", 1000.0 * kvEngineGetCpuTime());
    if (t[2].status) x_printfxy(t[2].x, t[2].y, "DMA=%03.2f", 1000.0 * kvEngineGetDmaTime());
}

void kvDisplaySetDebugTimings(u32 onOff) {
    for (_kv_debug_timing& t : kvDisplayDebugTimings) t.status = onOff;
}

void kvDisplaySetDebugTiming(u32 timing, u32 onOff) {
    if (timing < 3) kvDisplayDebugTimings[timing].status = onOff;
}

// Moves all three lines relative to where they are. Unsigned wraparound makes negative offsets
// work: 8 plus -1 gives 7.
void kvDisplayAdjustTimingPosition(s32 x, s32 y) {
    for (_kv_debug_timing& t : kvDisplayDebugTimings) {
        t.x += static_cast<u32>(x);
        t.y += static_cast<u32>(y);
    }
}

void kvDisplaySetVSyncBeginCallback(void (*callback)()) { vsyncBeginCallback = callback; }

void kvWaitForVSync() { sceGsSyncV(0); }

// Points later clears back at the main frame; the interrupt handler calls it at each flip.
void kvDisplayInitFrameBufferSettings() {
    kvFrameFBP = 0;
    kvFramePSM = SCE_GS_PSMCT32;
    kvFrameFBW = 10;
    kvZBufferFBP = kZBufferPage;
    kvZBufferPSM = SCE_GS_PSMZ24;
}

void kvDisplayHardwareEnableDisplay() {
    // Waiting first means updates resume just after a blank, not right before one.
    kvWaitForVSync();
    kvDisplayVSyncNoUpdateEnabled = 0;
}

void kvDisplayHardwareDisableDisplay() { kvDisplayVSyncNoUpdateEnabled = 1; }

// ---- Set-up and packets ----

s32 kvDisplayHardwareInit() {
    sceGsResetPath();
    sceDmaReset(1);
    sceGsResetGraph(0, 1, 3, 0);
    sceDevGifPutImtMode(1);
    kvInitDrawEnv();
    for (sceGsDispEnv* d : {&kvDisplayEnv.disp1, &kvDisplayEnv.disp2}) {
        sceGsSetDefDispEnv(d, SCE_GS_PSMCT32, kDisplayWidth, kDisplayHeight, 0, 0);
        d->dispfb.FBP = kDisplayBufferPage;
    }
    FlushCache(0);
    FlushCache(0);
    // Each packet is sent and waited for before the next, so both contexts are loaded before the
    // first frame.
    sceGsPutDrawEnv(&kvFrameEnv.giftag1);
    sceGsSyncPath(0, 0);
    sceGsPutDrawEnv(&kvFrameEnv.giftag2);
    sceGsSyncPath(0, 0);
    kvDisplayInitFrameBufferSettings();
    kvDisplayFrameRenderDone = 0;
    kvDisplayVSyncCounter = 0;
    kvDisplayVSyncNoUpdateEnabled = 0;
    // Lets the handler flip once before anything has been marked ready.
    kvDisplayReadyToRender = 1;
    sceGsSyncV(0);
    // One handler for the program's life, however often the engine is started (tests start it per case).
    if (!vsyncHandlerInstalled) AddIntcHandler(INTC_VBLANK_S, vsyncEntry, 0);
    vsyncHandlerInstalled = true;
    sceGsSyncV(0);
    EnableIntc(INTC_VBLANK_S);
    kvDisplaySetBackColor(0, 0, 0);
    return 1;
}

void kvInitDrawEnv() { buildDrawEnv(1); }
// Any value other than 1 keeps the frame's contents across flips. The rebuild also sets both clear
// colours to black, so another back colour must be set again afterwards.
void kvReInitDrawEnv(s32 clearFrameBuffer) { buildDrawEnv(clearFrameBuffer); }
void kvInitAntiAliasingEnv1(_kv_sprite* sprite) { initAntiAliasing(sprite, 0); }
void kvInitAntiAliasingEnv2(_kv_sprite* sprite) { initAntiAliasing(sprite, 1); }

void kvDisplaySetBackColor(u8 r, u8 g, u8 b) {
    // Red sits in the lowest byte: 1, 2, 3 gives 0x030201.
    const u64 rgbaq = u64{r} | (u64{g} << 8) | (u64{b} << 16);
    kvFrameEnv.clearContext1.rgbaq.value = rgbaq;
    kvFrameEnv.clearContext2.rgbaq.value = rgbaq;
    kvDisplayBackColorR = r;
    kvDisplayBackColorG = g;
    kvDisplayBackColorB = b;
}

// Changes no sizes; it only sets the back colour to black.
void kvDisplaySetResolution() { kvDisplaySetBackColor(0, 0, 0); }

// ---- Render-target clears ----

void kvDisplayClearAllocateBuffers() {
    const u32 bytes = kvEngineClearDMACountLimit * sizeof(_kv_clearframe_env);
    for (_kv_clearframe_env*& b : kvClearFrameEnv) {
        // A failed allocation leaves a null entry, and clears are then skipped in the frames of
        // that parity.
        b = static_cast<_kv_clearframe_env*>(x_fn_malloc(static_cast<s32>(bytes), "", 0));
        if (b)
            std::memset(b, 0, bytes);
        else
            x_printf("kvDisplayClearAllocateBuffers: no memory for %u bytes of clear packets\n", bytes);
    }
}

// Two buffers alternate by frame parity, so new packets do not overwrite those of the frame
// before. The message flag is reset too, which limits the report to one per frame.
void kvDisplayResetClearBuffers() {
    kvClearFramePtr = kvClearFrameEnv[kvEngineFrame & 1];
    clearCount = 0;
    clearsFullSaid = false;
}

void kvDisplayClearFrameBuffer(_kv_view* v, u32 clearZFlag) {
    if (!v) {
        x_printf("kvDisplayClearFrameBuffer: no view; skipped\n");
        return;
    }
    // Every clear uses one packet and one DMA tag, so both must be available before anything is
    // changed.
    if (!kvClearFramePtr || clearCount >= kvEngineClearDMACountLimit || kvEngineDmaTagsLeft() == 0) {
        if (!clearsFullSaid)
            x_printf("kvDisplayClearFrameBuffer: no room for another clear this frame (%u used); skipped\n",
                     clearCount);
        clearsFullSaid = true;
        return;
    }
    // Successive clears alternate between the two GS contexts, and only the matching half of the
    // packet is filled and sent.
    kv_display_clear_context ^= 1;
    _kv_clearframe_env* c = kvClearFramePtr;
    const short w = static_cast<short>(v->viewPortWidth), h = static_cast<short>(v->viewPortHeight);
    const short psm = static_cast<short>(kvFramePSM), zpsm = static_cast<short>(kvZBufferPSM);
    // Centres the viewport on 2048: 640 x 448 starts at 1728, 1824.
    const short x = static_cast<short>(2048 - w / 2), y = static_cast<short>(2048 - h / 2);
    const u32 ctx = kv_display_clear_context;
    // Both halves share one layout; the second one's registers are those of context 2.
    sceGifTag* tag2 = ctx ? &c->giftag2 : &c->giftag1;
    sceGsDrawEnv1* env = ctx ? reinterpret_cast<sceGsDrawEnv1*>(&c->drawContext2) : &c->drawContext1;
    sceGsClear* clear = ctx ? &c->clearContext2 : &c->clearContext1;
    u32* vif = ctx ? c->vifCode2 : c->vifCode1;
    if (ctx)
        sceGsSetDefDrawEnv2(&c->drawContext2, psm, w, h, 1, zpsm);
    else
        sceGsSetDefDrawEnv(&c->drawContext1, psm, w, h, 1, zpsm);
    // The target is whatever the frame settings hold at the time of this call.
    env->frame1.FBP = kvFrameFBP;
    env->frame1.FBW = kvFrameFBW;
    env->zbuf1.ZBP = kvZBufferFBP;
    // A zero flag masks depth writes, so only colour is cleared.
    env->zbuf1.ZMSK = clearZFlag == 0;
    const short ztest = static_cast<short>(clearZFlag);
    if (ctx)
        sceGsSetDefClear2(clear, ztest, x, y, w, h, 0, 0, 0, 0, 0);
    else
        sceGsSetDefClear(clear, ztest, x, y, w, h, 0, 0, 0, 0, 0);
    setPackedTag(tag2, 14);
    vif[0] = vif[1] = vif[2] = 0;
    // The 15 quadwords are the GIF tag and its 14 register writes. With the quadword of VIF codes
    // in front, the DMA tag transfers 16.
    vif[3] = 0x5000000F; // DIRECT, 15 quadwords
    _kv_dma_tag* tag = kvEngineDmaTagPtr;
    *tag = _kv_dma_tag{16, 0, KV_DMA_REFE, ee_addr(vif) & 0x0FFFFFFF, {0, 0}};
    kvDmaAddDmaTask(tag, 1, 1);
    kvEngineDmaTagPtr += 1;
    kvClearFramePtr += 1;
    clearCount += 1;
}

// ---- Screen dump ----

u32 kvDisplayHardWareScreenDump() {
    const u32 wasOff = kvDisplayVSyncNoUpdateEnabled;
    // Stops flips, so that the picture stays the same while its bands are read. The previous
    // setting is put back at the end.
    kvDisplayVSyncNoUpdateEnabled = 1;
    sceGsSyncV(0);
    scePcStop();

    static sceGsStoreImage desc[kDumpBands];
    for (s32 i = 0; i < kDumpBands; ++i) {
        // The bands start at rows 0, 128, 256 and 384, and each takes 640 x 128 x 4 = 327680
        // bytes.
        sceGsSetDefStoreImage(&desc[i], kDisplayBufferBlock, 10, SCE_GS_PSMCT32, 0,
                              static_cast<short>(i * kDumpBandRows), kDisplayWidth, kDumpBandRows);
        FlushCache(0);
        sceGsSyncV(0);
    }

    // The whole 640 x 512 display buffer is read, then its rows are picked down to the file's 448, so that
    // the file shows the whole picture.
    const s32 bandBytes = kDisplayWidth * kDumpBandRows * 4;
    u8* buf = static_cast<u8*>(x_fn_malloc(bandBytes * kDumpBands, "", 0));
    if (!buf) {
        x_printf("kvDisplayHardWareScreenDump: no memory for the %d-byte image; no dump\n",
                 bandBytes * kDumpBands);
    } else {
        // Keeps the number at three digits; after 999 the names start again at 000 and replace
        // earlier dumps.
        if (kvDumpCount >= 1000) kvDumpCount = 0;
        char name[32];
        std::snprintf(name, sizeof name, "scrn%03u.raw", kvDumpCount);
        for (s32 i = 0; i < kDumpBands; ++i) {
            sceGsSyncPath(0, 0);
            sceGsExecStoreImage(&desc[i], buf + i * bandBytes);
            sceGsSyncPath(0, 0);
            sceGsSyncV(0);
        }
        sceGsResetGraph(1, 1, 2, 0);

        // Packs 4-byte pixels to 3 bytes in the same buffer. This works because the source row is
        // never above the output row and each pixel shrinks, so writing does not overtake reading.
        // Row 447 comes from 447 x 508 / 448 = 506.
        u8* out = buf;
        for (s32 r = 0; r < kDumpHeight; ++r) {
            // Rows 0-507: the ones both fields show (the odd field's display is 4 rows shorter).
            const s32 src = r * (kDisplayHeight - 4) / kDumpHeight;
            const u8* in = buf + src * kDisplayWidth * 4;
            for (s32 x = 0; x < kDumpWidth; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
        // The disc file layer cannot write: the dump goes to a host file in the working folder.
        if (std::FILE* f = std::fopen(name, "wb")) {
            // This is the pixel count, a third of the image; three such items make 860160 bytes of
            // RGB without a header.
            const size_t rowBytes = kDumpWidth * kDumpHeight;
            if (std::fwrite(buf, rowBytes, 3, f) != 3)
                x_printf("kvDisplayHardWareScreenDump: writing %s failed\n", name);
            std::fclose(f);
        } else {
            x_printf("kvDisplayHardWareScreenDump: cannot create %s\n", name);
        }
        x_free(buf);
        kvDumpCount += 1;
    }
    sceGsSyncV(0);
    kvDisplayVSyncNoUpdateEnabled = wasOff;
    // The result is 1 even when no file was written.
    return 1;
}
