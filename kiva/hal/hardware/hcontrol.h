// Physical pads: up to eight controllers (two ports, four multitap slots each) read once per frame
// through the pad and multitap libraries, each turned into 20 uniform controls.
//
// Control numbering of a physical pad (bit n of its 16-bit digital word is control n):
//    0 L2   1 R2   2 L1   3 R1   4 triangle   5 circle   6 cross   7 square     digital + pressure
//    8 select   9 L3   10 R3   11 start                                          digital
//   12 up   13 right   14 down   15 left                                        digital + pressure
//   16 right stick X   17 right stick Y   18 left stick X   19 left stick Y       analogue, -127..127
// Stick outputs have a radial dead zone of 30 and reach 127 at 110 from the centre; up is positive Y.
#pragma once
#include "base/x_types.h"

// One control of a pad.
struct __CONTROL {
    u16 currentDigitalTime;  // reads since the state last changed (wraps at 65536)
    u16 previousDigitalTime; // reads the previous state lasted
    u8 currentDigitalState;  // 0 or 1
    u8 previousDigitalState;
    s8 analog; // stick -127..127, or the pressure byte 0-255 stored as is
    u8 type;   // CONTROL_TYPE_* bits
};

enum {
    CONTROL_TYPE_DIGITAL = 0x1,
    CONTROL_TYPE_ANALOG = 0x2,
    CONTROL_TYPE_PRESSURE = 0x4,
};

enum {
    controlNumPhysicalPads = 8,
    controlNumPhysicalControls = 20,
};

// One physical pad as the pad library sees it.
struct _RAW_DATA {
    alignas(64) u8 buffer[256]; // the pad library's transfer area for this port and slot
    u8* analogData;             // &buttonData[4]
    u8* pressureData;           // &buttonData[8]
    u16 currentDigital;         // digital word of this read and of the last (0xFFFF before the first)
    u16 previousDigital;
    u8 buttonData[32]; // the library's read block
    u8 idTable[8];     // terminal mode identifiers
    u8 alignment[6];   // actuator alignment
    u8 direct[6];      // motor values to send
    s8 port, slot;
    u8 currentState, previousState; // library states; 0xFF before the first read
    u8 currentMode, previousMode;   // terminal ids; 0xFF before the first read
    u8 hasModeChanged, isModeSet, isActuatorSet, isPressureSet, isAnalog, isOpen, rumbleChanged;
};

extern s32 controlMtapSupported; // 1 until kvControlDisableMultitap
extern _RAW_DATA rawData[controlNumPhysicalPads];
extern __CONTROL* physicalPads;                         // pad p's control j at p x 20 + j
extern u32 physicalDigitalBits[controlNumPhysicalPads]; // bits 0-15 digital word, 16-19 sticks off centre
extern u32 physicalPadConnectionBits; // bit port x 4 + slot; 0x100 / 0x200 multitap on port 0 / 1

void kvControlDisableMultitap();

// Opens every pad place and creates the zeroed physical controls with their types; returns them.
__CONTROL* kvControlInitPhysicalPads();
void kvControlOpenPads();

// Reads all open pads, updates their controls and returns the connection bits (also kept in
// physicalPadConnectionBits).
u32 kvControlReadPhysicalPads();
void kvControlUpdatePadState(_RAW_DATA* pad);
void kvControlUpdatePhysicalPad(u32 physicalPadNumber);
void kvControlClampAnalogData(u32 physicalPadNumber);
// Index of the terminal mode in the pad's id table (read into idTable), or 0; *found tells which.
s32 kvControlIsModeAvailable(_RAW_DATA* pad, u8 mode, u8* found);

// Motors: sets entry motorId (0-5) of the pad's direct values, sent by the next kvControlUpdateRumble.
void kvControlSetRumble(u32 physicalPadNumber, u32 motorId, u32 value);
void kvControlUpdateRumble();

s8 kvControlGetPhysicalControlAnalogState(u32 physicalPadNumber, u32 physicalControlId);
u32 kvControlGetPhysicalPadDigitalBits(u32 physicalPadNumber);
u32 kvControlGetIsPhysicalPadConnected(u32 physicalPadNumber);
u32 kvControlGetPhysicalPadConnectionBits();
// Recomputes the bits from the open pads whose last state was not 0 (multitap bits left out).
void kvControlUpdatePhysicalConnectionBits();
u32 kvControlGetNumPhysicalPads();
u32 kvControlGetNumPhysicalControls();
__CONTROL* kvControlGetPhysicalPadAddress();
