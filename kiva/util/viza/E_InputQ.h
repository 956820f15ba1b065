// The menu library's input event queue: a 256-slot ring of input events kept in time-stamp order until the
// front end pumps them into the translator. A full queue drops the new event.
#pragma once
#include "base/x_types.h"

// Device types of an event.
enum {
    INPUT_DEVICE_KEYBOARD = 1,
    INPUT_DEVICE_MOUSE = 2,
    INPUT_DEVICE_JOYSTICK = 3,
    INPUT_DEVICE_PS2PAD = 8
};
// Gadget types.
enum {
    INPUT_GADGET_DEVICE = 0, // pad inserted or removed
    INPUT_GADGET_BUTTON = 1,
    INPUT_GADGET_LOCATOR1 = 2, // locators with one, two or three axes
    INPUT_GADGET_LOCATOR2 = 3,
    INPUT_GADGET_LOCATOR3 = 4,
};
// Gadget numbers of the pad module.
enum {
    INPUT_PAD_REMOVED = 424,
    INPUT_PAD_INSERTED = 425,
    INPUT_PAD_BUTTON0 = 427, // + pad bit 0-15
    INPUT_PAD_LSTICK = 445,
    INPUT_PAD_RSTICK = 446,
};

struct _input_event {
    s16 DeviceType; // 8 from the pad module; the translator makes it 3 (joystick)
    s16 DeviceNum;  // pad 0-7
    s16 GadgetType;
    s16 GadgetID;
    s32 Timestamp; // the pad module's poll counter
    s16 Info;      // buttons: 1 pressed, 0 released
    s16 X, Y, Z;   // sticks -127..127, positive Y up
};

constexpr s32 INPUTQ_SIZE = 256;

void INPUTQ_InitModule();
void INPUTQ_KillModule();
void INPUTQ_EnQueue(const _input_event* ev);
s32 INPUTQ_DeQueue(_input_event* ev); // 1 and the oldest event, 0 when empty
