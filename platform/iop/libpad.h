// The console's pad library on the host: DualShock 2 pads in ports 0 and 1, slot 0 (no multitap).
//
// A pad is sampled at every vertical blank. Its state follows the real library's sequence:
//   removed                           state 0 (disconnected), terminal id 0
//   inserted at field f               state 2 (finding the controller type) in fields f and f+1, then 6
//   after a set-up request            state 5 (executing) until the next field, then 6 again; after a
//                                     main-mode switch state 2 for one field (the new id), then 6
// A new pad starts in digital mode (id 4, mode byte 0x41); scePadSetMainMode(.., 1, ..) switches it to
// analogue (id 7, 0x73) and scePadEnterPressMode to pressure mode (id 7, 0x79). Removal resets both.
//
// scePadRead fills the 32-byte block of the hardware: byte 0 status (0), byte 1 mode byte, bytes 2-3 the
// buttons active low (byte 2: select L3 R3 start up right down left from bit 0; byte 3: L2 R2 L1 R1
// triangle circle cross square), bytes 4-7 right X, right Y, left X, left Y (0-255, 128 centre, 0 = left /
// up), bytes 8-19 pressures (right left up down triangle circle cross square L1 R1 L2 R2, 0-255). Bytes a
// mode does not carry (sticks in digital mode, pressures outside pressure mode) and bytes 20-31 are 0.
#pragma once
#include <cstdint>

int scePadInit(int mode);
int scePadEnd();
// buffer: the caller's 256-byte, 64-byte-aligned area (kept, as the real library's DMA target).
int scePadPortOpen(int port, int slot, void* buffer);
int scePadPortClose(int port, int slot);
int scePadGetState(int port, int slot);
// Copies the 32-byte block; returns 32, or 0 when the pad is not readable (state other than 2 or 6).
int scePadRead(int port, int slot, unsigned char* data);
// term 1: current terminal id (-1 offs); term 4: id table length (offs -1) or entry offs. 0 when unknown.
int scePadInfoMode(int port, int slot, int term, int offs);
// offs 0 digital, 1 analogue; lock 2/3 unlock/lock (kept, not enforced). 1 = accepted.
int scePadSetMainMode(int port, int slot, int offs, int lock);
// actno -1: number of actuators (2 on a DualShock); actno 0/1 with term 0: the motor's kind.
int scePadInfoAct(int port, int slot, int actno, int term);
int scePadSetActAlign(int port, int slot, const unsigned char* data);
// Motor values through the alignment: the byte aligned to 0 drives the small motor (0 off, else on), the
// byte aligned to 1 the large motor (0-255). Accepted only in state 6 after an alignment.
int scePadSetActDirect(int port, int slot, const unsigned char* data);
int scePadInfoPressMode(int port, int slot);
int scePadEnterPressMode(int port, int slot);
int scePadExitPressMode(int port, int slot);

// Pad states (scePadGetState).
enum {
    PAD_STATE_DISCONN = 0,
    PAD_STATE_FINDPAD = 1,
    PAD_STATE_FINDCTP1 = 2,
    PAD_STATE_EXECCMD = 5,
    PAD_STATE_STABLE = 6,
    PAD_STATE_ERROR = 7,
};
