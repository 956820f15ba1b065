/*
 * Creates the shared virtual pads with the first controller, maps this player's virtual controls
 * to physical ones, and on each input call passes the pad's state to the derived class. The static
 * _initialized spans all controllers, so creation and port binding are done once, while the
 * mapping runs for each controller afterwards. The preset changes the action buttons; sticks,
 * directions, select and start come from a common table.
 */
#include "Bases/CONTROLLER/controller.h"

#include "base/x_printf.h"
#include "hal/control.h"

s32 CController::_initialized = 0;

namespace {
// Physical control numbers of the HAL's pad.
enum : u8 {
    L2 = 0,
    R2 = 1,
    L1 = 2,
    R1 = 3,
    TRIANGLE = 4,
    CIRCLE = 5,
    CROSS = 6,
    SQUARE = 7,
    SELECT = 8,
    L3 = 9,
    R3 = 10,
    START = 11,
    UP = 12,
    RIGHT = 13,
    DOWN = 14,
    LEFT = 15,
    RSTICK_X = 16,
    RSTICK_Y = 17,
    LSTICK_X = 18,
    LSTICK_Y = 19,
};
// Controls 0 to 19 come from the layout tables; number 20 is used by preset 99 alone.
constexpr u32 kVirtualControls = 21;
constexpr u32 kStickControl = 14; // virtual controls 14-17: left X, left Y, right X, right Y

// Virtual controls 4-11, the action buttons, by preset; the rest is the same in every preset.
constexpr u8 kActionLayout[8][8] = {
    {L1, L2, R1, R2, CROSS, TRIANGLE, SQUARE, CIRCLE}, {L1, L2, R1, R2, CIRCLE, SQUARE, CROSS, TRIANGLE},
    {L1, L2, SQUARE, R2, CROSS, R1, CIRCLE, TRIANGLE}, {L2, CROSS, R2, SQUARE, R1, TRIANGLE, L1, CIRCLE},
    {L2, CROSS, L1, SQUARE, R1, TRIANGLE, R2, CIRCLE}, {SQUARE, R2, L1, L2, CROSS, TRIANGLE, R1, CIRCLE},
    {CROSS, L2, R1, R2, CIRCLE, L1, TRIANGLE, SQUARE}, {SQUARE, L2, R1, R2, CROSS, L1, TRIANGLE, CIRCLE},
};
// The zeros at 4 to 11 are placeholders: 0 would mean L2, but mapControllers takes those entries
// from kActionLayout.
constexpr u8 kCommonLayout[20] = {UP, DOWN, LEFT,   RIGHT, 0,        0,        0,        0,        0,  0,
                                  0,  0,    SELECT, START, LSTICK_X, LSTICK_Y, RSTICK_X, RSTICK_Y, L3, R3};

inline bool validPad(s32 pad) { return pad == 0 || pad == 1; }
} // namespace

CController::CController(unsigned int padNumber, unsigned int preset)
    : _padNumber(static_cast<s32>(padNumber)), _preset(static_cast<s32>(preset)) {
    // A refused pad does not stop construction; the shared pads are still created below if need
    // be.
    if (!validPad(_padNumber)) x_printf("CController: virtual pad %d refused (only 0 and 1)\n", _padNumber);
    if (_initialized == 0) {
        kvControlCreateVirtualPads(kVirtualControls, 0, nullptr);
        kvControlMapVirtualPadToPhysicalPad(0, 0);
        // The second port's first pad is physical number 4, not 1.
        kvControlMapVirtualPadToPhysicalPad(4, 1);
        _initialized = 1;
    }
    mapControllers();
    _currentDigitalData = _previousDigitalData = 0;
    for (int i = 0; i < 4; ++i) _currentAnalogData[i] = _previousAnalogData[i] = 0;
}

CController::~CController() {
    kvControlDestroyVirtualPads();
    _initialized = 0;
}

void CController::mapControllers() {
    if (!validPad(_padNumber)) return;
    const u32 pad = static_cast<u32>(_padNumber);
    // Must precede the range check, which would turn 99 away.
    if (_preset == 99) {
        kvControlMapSimpleVirtualControl(pad, 20, CROSS);
        return;
    }
    if (_preset < 0 || _preset > 7) return; // maps nothing
    for (u32 v = 0; v < 20; ++v) {
        // For preset 2, control 6 reads kActionLayout[2][2], SQUARE, while control 12 reads
        // kCommonLayout[12], SELECT.
        const u8 physical = (v >= 4 && v <= 11) ? kActionLayout[_preset][v - 4] : kCommonLayout[v];
        kvControlMapSimpleVirtualControl(pad, v, physical);
    }
}

void CController::ProcessInput(std::vector<CPacket>& out_packets) {
    kvControlMaintenance();
    // These zeros are what a refused pad reports, since the derived handler is called either way.
    unsigned int state = 0;
    int analog[4] = {0, 0, 0, 0};
    if (validPad(_padNumber)) {
        const u32 pad = static_cast<u32>(_padNumber);
        state = kvControlGetVirtualPadDigitalBits(pad);
        // Index 2 reads control 16, right X. The s8 cast makes the low byte signed, so 0xFF
        // becomes -1 and not 255.
        for (u32 i = 0; i < 4; ++i)
            analog[i] = static_cast<s8>(kvControlGetVirtualControlAnalogState(pad, kStickControl + i));
    }
    PadActionToInputActions(state, analog, out_packets);
}
