// Graphics synthesizer stand-in: 4 MiB local memory, the register file, the GIF paths and a software
// rasterizer. The DMA controller and VU1 stand-ins feed it through gifTransfer; the presentation reads the
// displayed image through readDisplay.
#pragma once
#include <cstdint>

#include "platform/ee/host_alloc.h"

namespace gs {

// Resets local memory, registers and the GIF path state.
void reset();

// n quadwords of GIF data (tags followed by their data) on path 1 (VU1 XGKICK), 2 (VIF DIRECT/DIRECTHL)
// or 3 (GIF DMA). Each path keeps its own partial-packet state between calls.
void gifTransfer(int path, const void* qwords, uint32_t qwc);

// Privileged registers by their EE physical address (0x12000000 PMODE ... 0x12001000 CSR).
void writePrivileged(uint32_t addr, uint64_t value);
uint64_t readPrivileged(uint32_t addr);

// The displayed image as PMODE, DISPFB1/2 and DISPLAY1/2 select it, as RGBA8 (R in the low byte).
// Returns false when no circuit is enabled (w and h are then 0).
bool readDisplay(host::vector<uint32_t>& rgba, int& w, int& h);

// Local-memory access for tests and tools: a local-to-host image transfer without the GIF.
uint8_t* localMemory(); // 4 MiB

// Test seam: called with every transfer before it is processed.
using TransferObserver = void (*)(void* ctx, int path, const void* qwords, uint32_t qwc);
void setTransferObserver(TransferObserver fn, void* ctx);

} // namespace gs
