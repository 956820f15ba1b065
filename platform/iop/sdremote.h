// The sound-driver client (sceSdRemote) and the sound driver it reaches on the I/O processor, which
// drives the SPU2 model (spu2.h).
//
// Remote functions (arguments after the function number, all 32-bit; result -1 = failure):
//   0x8000 ()                                     start-up: voices off, registers cleared, a silent
//                                                 looping block at 0x5000 that every voice starts at
//   0x8030 (0x1600 + c, mask)                     key off the voices of core c in mask
//   0x8040 (0x1700 + c)                           the end flags (ENDX) of core c
//   0x80B0 (iopAddr, 0, count)                    run `count` 8-byte batch records from IOP memory
//   0x80D0 (channel, mode, iopAddr, spuAddr, size) copy IOP memory into sound memory
//   0x80F0 (channel, 1)                           wait for that copy (copies finish at once: 0)
// Any other function: a console message and -1.
//
// Batch records {u16 func, u16 entry, u32 value}:
//   1  0x0000/0x0100/0x0200/0x0300/0x0400 + 2v + c   VOLL, VOLR, PITCH, ADSR1, ADSR2 of voice v, core c
//   1  0x0980 + c, 0x0A80 + c                        master volume left, right of core c
//   2  0x1500 + c, 0x1600 + c                        key on, key off (voice mask)
//   3  0x2040 + 2v + c                               start address (bytes in sound memory)
//   4  0x000A                                        core attribute word (kept; no effect on the mix)
//   6  0xFFFF                                        write 1 to the 32-bit word at this main-memory address
// A batch is applied as: every register write in record order, then the key-offs, then the key-ons,
// so that a voice's own start address and pitch are in place before it is keyed on, whatever the
// order of the records. Records with an unknown func or entry are skipped with a console message.
#pragma once
#include <cstdint>

#include "platform/iop/sifrpc.h"

// The driver client's binding; sceSifCheckStatRpc(&sceSd_gCd) is 1 while a non-waiting call runs.
extern sceSifClientData sceSd_gCd;

int sceSdRemoteInit();
// wait 1: blocks (pumping) and returns the driver's result; wait 0: returns 0 at once.
int sceSdRemote(int wait, int function, ...);
// Copies size bytes of main memory to IOP memory (done when it returns). Negative when the IOP range
// leaves the 2 MiB or src is null.
int sceSdTransToIOP(const void* src, uint32_t iopAddr, uint32_t size, int wait);
