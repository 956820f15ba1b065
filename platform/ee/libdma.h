// The console's DMA and device library calls the system uses (libdma, libdev), over the DMA controller
// stand-in (dmac.h holds the register blocks, the tag helpers and register access by address).
#pragma once
#include "platform/ee/dmac.h"

// Channel n's register block (0 VIF0, 1 VIF1, 2 GIF, ... 9); null outside 0-9.
sceDmaChan* sceDmaGetChan(int n);

// Starts a source-chain transfer at tag (16-byte aligned console memory) with the channel's TTE and TIE
// bits as they stand. Runs the whole chain before returning; the completion interrupt follows from the
// pump. Returns 0, or -1 (nothing started) for a null channel or a pointer that is not a console address. A
// tag at an unmapped console address starts the transfer, which stops there with the chain walker's
// message and ends as every bad chain does: STR 0, D_STAT bit, completion interrupt.
int sceDmaSend(sceDmaChan* d, const void* tag);

// Normal-mode transfer of qwc qwords at addr.
int sceDmaSendN(sceDmaChan* d, const void* addr, int qwc);

// Waits for the channel to go idle (mode 0: wait; else poll). Returns 0 when idle, 1 when still busy.
int sceDmaSync(sceDmaChan* d, int mode, int timeout);

// Resets the DMA controller; mode 1 enables it again. Returns 0.
int sceDmaReset(int mode);

// VIF0 and VU0 have no stand-in: nothing to reset. Return 0.
int sceDevVif0Reset();
int sceDevVu0Reset();

// GIF intermittent PATH3 mode (GIF_MODE bit 2); returns the previous setting.
int sceDevGifPutImtMode(int enable);
