// The DMA controller stand-in's own controls, for the other stand-ins and the tests: the channel blocks,
// starting and resetting channels, counters and the transfer-fault message. The system reaches the
// controller only through dmac.h (the registers) and libdma.h.
#pragma once
#include "platform/ee/dmac.h"

namespace ee {

namespace dmac {

// The channel's register block (0-9); null for other numbers.
sceDmaChan* channel(int ch);

// Runs the transfer channel ch's registers describe, as a CHCR write with STR does.
void start(int ch);

// Clears every channel block, D_STAT (status and masks), D_PCR, D_SQWC..., sets D_CTRL = enable.
void reset(bool enable);

// Transfers and tags since the last reset (tests, statistics).
uint64_t transfers();

// Console message for bad input met while a transfer runs (VIF1 and VU1 report through it too): only the
// first one of each transfer is printed, outside a transfer every one is.
void fault(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The GIF_MODE register (PATH3 mask bit 0, intermittent mode bit 2).
uint32_t gifMode();

} // namespace dmac
} // namespace ee
