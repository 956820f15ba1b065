// The pad layer's game side: the per-frame service, virtual pads (tables of control pointers that the
// game's controllers map onto physical pads control by control), connection bits and the hot-plug
// callbacks that run while pads are locked.
#pragma once
#include "base/x_types.h"
#include "hal/hardware/hcontrol.h"

typedef void (*kvControlHandler)(void);

// Engine start-up: opens the pads and makes the physical controls known to the virtual layer.
void kvControlInit();
// Per frame: reads the pads, sends changed motor values, runs the hot-plug callbacks while pads are
// locked, the complex-control handler, and rebuilds every virtual pad's digital and connection bits.
void kvControlMaintenance();

// One virtual pad per physical pad, maxVirtualControls slots each, all reading the zeroed dummy control
// until mapped. A second create replaces the tables; a second destroy does nothing.
void kvControlCreateVirtualPads(u32 maxVirtualControls, u32 maxComplexControls, kvControlHandler handler);
void kvControlDestroyVirtualPads();
// Binds a virtual pad to a physical pad (port x 4 + slot) and points all its slots at the dummy control.
void kvControlMapVirtualPadToPhysicalPad(u32 physicalPadNumber, u32 virtualPadNumber);
// Points one slot of a bound virtual pad at a control of its physical pad; nothing while unbound.
void kvControlMapSimpleVirtualControl(u32 virtualPadNumber, u32 virtualControlId, u32 physicalControlId);
// Bit j: slot j is pressed (digital control) or off centre / pressed (analogue or pressure control).
u32 kvControlGetVirtualPadDigitalBits(u32 virtualPadNumber);
// The analogue value behind a slot; 0 for a purely digital control.
s8 kvControlGetVirtualControlAnalogState(u32 virtualPadNumber, u32 virtualControlId);
u32 kvControlGetVirtualPadConnectionBits();
void kvControlSetVirtualPadRumble(u32 virtualPadNumber, u32 motorId, u32 value);

// Hot-plug callbacks, only while pads are locked: the required-pad handler runs every frame while a
// required pad (bits 0-7) is missing, the new-pad handler while a pad outside the known mask is in.
void kvControlLockPads();
void kvControlUnlockPads();
void kvControlRegisterRequiredPadMask(u32 bits, kvControlHandler handler);
void kvControlEnableRequiredPadCallback();
void kvControlDisableRequiredPadCallback();
void kvControlRegisterNewPadMask(u32 bits, kvControlHandler handler);
void kvControlEnableNewPadCallback();
void kvControlDisableNewPadCallback();

// Complex controls of a virtual pad (zeroed; the complex-control handler fills them).
__CONTROL* kvControlGetComplexControls();
