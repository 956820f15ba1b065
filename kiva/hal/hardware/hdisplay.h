// The display hardware: the GS set-up for an interlaced PAL display, the packets every flip sends, the
// vertical-blank handler that decides the flips, the frame cap and the frames-shown meter, the
// render-target clears and the screen dump.
//
// Graphics memory (pages of 8192 bytes): frame buffer 0-139 (640 x 448, 32-bit), Z buffer 140-279
// (24-bit), display buffer 280-439 (640 x 512, 32-bit), textures from block 0x3700. The frame is drawn
// around the GS centre (2048, 2048); each flip down-samples it, filtered, onto the display buffer and
// clears it to the background colour.
//
// The vertical-blank handler runs from the pump on the host; the words it shares with the main thread are
// volatile and written whole.
#pragma once
#include "base/x_types.h"
#include "platform/ee/libgraph.h"

struct _kv_view;

// Frame state.
extern volatile u32 kvDisplayReadyToRender;   // 1: a frame has ended and not been flipped yet
extern volatile u32 kvDisplayFrameRenderDone; // 1: flipped (or, display off, DMA done): next frame may start
extern volatile u32 kvDisplayVSyncCounter;    // vertical blanks since display start-up
extern volatile u32 kvDisplayFrameLimitCount; // vertical blanks since the last flip
extern volatile u32 kvDisplayFrameLimitMax;   // a flip needs FrameLimitCount > this (0: every field)
extern volatile u32 kvDisplayVSyncNoUpdateEnabled; // 1: display off, nothing is flipped
extern void (*volatile vsyncBeginCallback)();
extern u32 fpsData[60]; // 1 where a flip happened, one entry per vertical blank
extern u32 fpsIndex;

struct _kv_debug_timing {
    u32 status; // non-zero: shown
    u32 x, y;   // text position for x_printfxy
};
extern _kv_debug_timing kvDisplayDebugTimings[3]; // FPS, CPU, DMA

// The current render target; restored at every flip (pages; PSM codes of the GS).
extern u32 kvFrameFBP, kvFramePSM, kvFrameFBW, kvZBufferFBP, kvZBufferPSM;

extern s32 kvDisplayPixelWidth;  // 640
extern s32 kvDisplayPixelHeight; // 448

// The packets of the flip (GIF PACKED A+D, one register a quadword).
struct alignas(16) _kv_sprite {
    u64 test, testaddr;
    u64 tex0, tex0addr;
    u64 tex1, tex1addr;
    u64 prim, primaddr;
    u64 uv0, uv0addr;
    u64 rgbaq0, rgbaq0addr;
    u64 xyz0, xyz0addr;
    u64 uv1, uv1addr;
    u64 xyz1, xyz1addr;
};
struct alignas(16) _kv_frame_env {
    sceGifTag giftag1;
    sceGsDrawEnv1 drawContext1;
    sceGsClear clearContext1;
    sceGifTag giftag2;
    sceGsDrawEnv2 drawContext2;
    sceGsClear clearContext2;
};
struct alignas(16) _kv_smallframe_env {
    sceGifTag giftag1;
    sceGsDrawEnv1 drawContext1;
    _kv_sprite downSampleContext1;
    sceGifTag giftag2;
    sceGsDrawEnv2 drawContext2;
    _kv_sprite downSampleContext2;
};
struct _kv_display_env {
    sceGsDispEnv disp1;
    sceGsDispEnv disp2;
};
// A render-target clear: per half, VIF codes (NOP, NOP, NOP, DIRECT 15) and a 15-quadword GIF packet.
struct alignas(16) _kv_clearframe_env {
    u32 vifCode1[4];
    sceGifTag giftag1;
    sceGsDrawEnv1 drawContext1;
    sceGsClear clearContext1;
    u32 vifCode2[4];
    sceGifTag giftag2;
    sceGsDrawEnv2 drawContext2;
    sceGsClear clearContext2;
};
static_assert(sizeof(_kv_sprite) == 144 && sizeof(_kv_frame_env) == 480 &&
              sizeof(_kv_smallframe_env) == 576 && sizeof(_kv_clearframe_env) == 512);

extern _kv_frame_env kvFrameEnv;
extern _kv_smallframe_env kvDownSampleEnv;
extern _kv_display_env kvDisplayEnv;
extern _kv_clearframe_env* kvClearFrameEnv[2];
extern _kv_clearframe_env* kvClearFramePtr;
extern u32 clearCount;
extern u32 kv_display_clear_context;
extern u8 kvDisplayBackColorR, kvDisplayBackColorG, kvDisplayBackColorB;
extern u32 kvDumpCount;

// Frame cycle and pacing.
s32 kvVSyncIntHandler(s32 cause); // returns 0
void kvDisplaySetMaxFPS(u32 limit);
u32 kvDisplayGetFPS(); // flips in the last 60 vertical blanks
void kvDisplayShowStatistics();
void kvDisplaySetDebugTimings(u32 onOff);
void kvDisplaySetDebugTiming(u32 timing, u32 onOff); // timing 0 FPS, 1 CPU, 2 DMA; others ignored
void kvDisplayAdjustTimingPosition(s32 x, s32 y);
void kvDisplaySetVSyncBeginCallback(void (*callback)());
void kvWaitForVSync();
void kvDisplayInitFrameBufferSettings();
void kvDisplayHardwareEnableDisplay();  // waits one vertical blank, then flips resume
void kvDisplayHardwareDisableDisplay(); // at once

// Set-up and packets.
s32 kvDisplayHardwareInit(); // returns 1; the handler is installed only by the first call
void kvInitDrawEnv();
void kvReInitDrawEnv(
    s32 clearFrameBuffer); // 1 keeps the per-flip clear; other values leave the frame as drawn
void kvInitAntiAliasingEnv1(_kv_sprite* sprite);
void kvInitAntiAliasingEnv2(_kv_sprite* sprite);
void kvDisplaySetBackColor(u8 r, u8 g, u8 b);
void kvDisplaySetResolution();

// Render-target clears (at most kvEngineClearDMACountLimit a frame; more are refused with a message).
void kvDisplayClearAllocateBuffers();
void kvDisplayResetClearBuffers();
void kvDisplayClearFrameBuffer(_kv_view* v, u32 clearZFlag);

// Writes the displayed picture to "scrn%03d.raw" (000-999) in the working folder: 640 x 448 pixels,
// three bytes R, G, B each, top row first, no header; the rows are picked evenly from the display
// buffer's rows that both fields show. The file is a host file: the disc file layer cannot write.
// Returns 1; without memory or a file it writes nothing and says so.
u32 kvDisplayHardWareScreenDump();
