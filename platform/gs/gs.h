// Graphics synthesizer stand-in: 4 MiB local memory, the register file, the GIF paths and a software
// rasterizer. The DMA controller and VU1 stand-ins feed it through gifTransfer; the presentation reads the
// displayed image through readDisplay.
//
// Start-up is lazy: the first call of any entry point allocates local memory, registers the vertical-blank
// observer (CSR FIELD toggles at every field in interlaced mode, VSINT is set) and starts the presentation.
#pragma once
#include <cstdint>

#include "platform/common/host_alloc.h"
#include "platform/gs/gs_privileged.h"

namespace gs {

// Resets local memory, registers and the GIF path state.
void reset();

// n quadwords of GIF data (tags followed by their data) on path 1 (VU1 XGKICK), 2 (VIF DIRECT/DIRECTHL)
// or 3 (GIF DMA). Each path keeps its own partial-packet state between calls.
//   Path 1: one call is one XGKICK. The GS takes the packet from the first qword up to and including the
//           tag with EOP = 1 and ignores the rest of the buffer (so passing "the rest of VU memory" is
//           fine); a packet that does not end inside the buffer is cut with a console message.
//   Paths 2 and 3: a packet may continue in the next call (DIRECT data split over DMA tags).
// Bad input (unknown register, image data without a host-to-local transfer, more image data than the
// transfer's rectangle) is skipped with one console message per packet; memory is never left.
void gifTransfer(int path, const void* qwords, uint32_t qwc);

// Drops every path's partial packet (sceGsResetPath).
void gifReset();

// The displayed image as PMODE, DISPFB1/2 and DISPLAY1/2 select it, as RGBA8 (R in the low byte, alpha
// 255), always 640 x 512 (a PAL frame). The canvas is 2560 video clocks wide, so a circuit shows
// (DW + 1) / (MAGH + 1) buffer pixels across it (640 at MAGH = 3, DW = 2559) and (DH + 1) / (MAGV + 1)
// buffer rows down it, starting at (DBX, DBY); DX/DY (the position on the tube) are not modelled. Both
// fields of an interlaced picture are shown at once (a woven frame); DBY is taken as written, so the
// odd-field offset the system applies shows as it would on a progressive display. Circuit 1 is blended
// over circuit 2 (or over BGCOLOR when SLBG = 1 or circuit 2 is off) with ALP (MMOD = 1) or the
// circuit-1 pixel alpha (MMOD = 0, 0x80 = opaque). Returns false when no circuit is enabled (w and h
// are then 0).
bool readDisplay(host::vector<uint32_t>& rgba, int& w, int& h);

// Counts changes of what the display shows: it moves on when an enabled circuit's DISPFB buffer (base,
// width, format) or PMODE's enables change, and when a primitive or transfer wrote into the pages of
// the displayed buffers. The presentation writes one frame dump per change seen at a vertical blank.
uint64_t displayGeneration();

// Local-to-host transfer (TRXDIR = 1, what the EE reads through the VIF1 FIFO): fills qwc quadwords at
// dst with the active transfer's next pixels, packed as the host-to-local stream is. Quadwords past the
// end of the transfer (or all of them when none is active) are zeros.
void readTransfer(void* dst, uint32_t qwc);

// Local-memory access for tests and tools: a local-to-host image transfer without the GIF. Each call
// forgets the decoded textures, so writes through the pointer are seen by the next primitive (write
// first, then draw; fetch the pointer again after drawing).
uint8_t* localMemory(); // 4 MiB

// Frees the decoded textures' host memory (up to 16 MiB; they are decoded again when next drawn, the same
// pictures): for measuring the host's memory without them.
void releaseDecodedTextures();

// Rasterizer counts since they were last zeroed (tools and benchmarks): triangles set up, and pixels the
// primitives covered within the scissor, before any pixel test.
struct RasterStats {
    uint64_t triangles = 0, pixels = 0;
};
RasterStats& rasterStats();

// Run once, when the GS first starts (its first use), so the host can attach its presentation then.
using StartHook = void (*)();
void setStartHook(StartHook fn);

// Test seam: called with every transfer before it is processed.
using TransferObserver = void (*)(void* ctx, int path, const void* qwords, uint32_t qwc);
void setTransferObserver(TransferObserver fn, void* ctx);

} // namespace gs
