/*
 * Compares each pad's state with the previous poll and queues the differences as events.
 * INPUT_CheckDevices fills Controller, queues events through Event_Button and Event_Stick, and
 * then copies Controller to OldController for the next comparison. INPUT_GetNextEvent takes events
 * out again and records stick positions, which the translator reads through INPUT_GetLocatorX and
 * INPUT_GetLocatorY. The queue must be set up by INPUT_InitModule before the first poll.
 */
#include "util/viza/psx2/PS2Input.h"

#include "base/x_string.h"
#include "hal/hardware/hcontrol.h"
#include "util/viza/SM_SMngr.h"

namespace {

_ps2_controller Controller[INPUT_NUM_PADS];    // this poll
_ps2_controller OldController[INPUT_NUM_PADS]; // the previous poll
// Written when a stick event is fetched, not when the pad is polled, so the values belong to the
// event being handled even if later ones are waiting.
s8 LStickX[INPUT_NUM_PADS], LStickY[INPUT_NUM_PADS], RStickX[INPUT_NUM_PADS], RStickY[INPUT_NUM_PADS];
// An event stamp, not a time. It advances at each poll and after each device or button event: if a
// poll raises it to 11 and two buttons changed, they get 11 and 12, and the stick events after
// them share 13.
s32 Cycle = 0;

// Physical controls of the sticks.
enum { RIGHT_X = 16, RIGHT_Y = 17, LEFT_X = 18, LEFT_Y = 19 };

_input_event padEvent(s32 pad, s32 gadgetType, s32 gadget) {
    _input_event ev{};
    ev.DeviceType = INPUT_DEVICE_PS2PAD;
    ev.DeviceNum = static_cast<s16>(pad);
    ev.GadgetType = static_cast<s16>(gadgetType);
    ev.GadgetID = static_cast<s16>(gadget);
    ev.Timestamp = Cycle;
    return ev;
}

void queueDevice(s32 pad, s32 gadget) {
    const _input_event ev = padEvent(pad, INPUT_GADGET_DEVICE, gadget);
    INPUTQ_EnQueue(&ev);
}

} // namespace

void SM_InitInputModule() { INPUT_InitModule(); }
void SM_KillInputModule() { INPUT_KillModule(); }

void SM_InputCheckDevices() {
    if (SM_SystemIsInitialised()) INPUT_CheckDevices();
}

s32 SM_InputGetNextEvent(_input_event* ev) { return SM_SystemIsInitialised() ? INPUT_GetNextEvent(ev) : 0; }

void INPUT_InitModule() {
    INPUTQ_InitModule();
    // With both states cleared, the next poll reports a connected pad as inserted and its held
    // buttons as pressed.
    x_memset(Controller, 0, sizeof Controller);
    x_memset(OldController, 0, sizeof OldController);
    x_memset(LStickX, 0, sizeof LStickX);
    x_memset(LStickY, 0, sizeof LStickY);
    x_memset(RStickX, 0, sizeof RStickX);
    x_memset(RStickY, 0, sizeof RStickY);
}

void INPUT_KillModule() { INPUTQ_KillModule(); }

// Connections are handled for all pads first, so a pad's insertion is queued ahead of its buttons
// and sticks from the same poll.
void INPUT_CheckDevices() {
    ++Cycle;
    const u32 bits = kvControlGetPhysicalPadConnectionBits();
    for (s32 n = 0; n < INPUT_NUM_PADS; ++n) {
        const bool c = (bits >> n) & 1;
        if (!c && OldController[n].Connected) {
            queueDevice(n, INPUT_PAD_REMOVED);
            ++Cycle;
            // No release events: the buttons held now count as pressed when the pad comes back.
            x_memset(&Controller[n], 0, sizeof Controller[n]);
        } else if (c && !OldController[n].Connected) {
            queueDevice(n, INPUT_PAD_INSERTED);
            ++Cycle;
            Controller[n].Connected = 1;
        } else if (c) {
            Controller[n].Connected = 1;
        }
    }
    for (s32 n = 0; n < INPUT_NUM_PADS; ++n) {
        _ps2_controller& pad = Controller[n];
        if (!pad.Connected) continue;
        const u16 word = static_cast<u16>(kvControlGetPhysicalPadDigitalBits(n));
        const u16 old = OldController[n].Buttons;
        // The exclusive or leaves just the changed bits: from 0x0011 to 0x0030 it is 0x0021, so
        // button 0 is released, button 5 is pressed, and button 4, still held, gives no event.
        if (word != old)
            for (s32 b = 0; b < 16; ++b)
                if (((word ^ old) >> b) & 1) Event_Button(n, b, (word >> b) & 1);
        pad.Buttons = word;
        pad.LStickX = kvControlGetPhysicalControlAnalogState(n, LEFT_X);
        pad.LStickY = kvControlGetPhysicalControlAnalogState(n, LEFT_Y);
        pad.RStickX = kvControlGetPhysicalControlAnalogState(n, RIGHT_X);
        pad.RStickY = kvControlGetPhysicalControlAnalogState(n, RIGHT_Y);
        // Queued even when the stick has not moved: the translator adds up deflection over time
        // only when an event arrives, so a stick held still would otherwise stop repeating its
        // direction.
        Event_Stick(n, INPUT_PAD_LSTICK, pad.LStickX, pad.LStickY);
        Event_Stick(n, INPUT_PAD_RSTICK, pad.RStickX, pad.RStickY);
    }
    // Must stay after both loops, which still need the previous poll to find changes.
    for (s32 n = 0; n < INPUT_NUM_PADS; ++n) OldController[n] = Controller[n];
}

s32 INPUT_GetNextEvent(_input_event* ev) {
    if (!INPUTQ_DeQueue(ev)) return 0;
    if (ev->GadgetType == INPUT_GADGET_LOCATOR2 && ev->DeviceNum >= 0 && ev->DeviceNum < INPUT_NUM_PADS) {
        const s32 n = ev->DeviceNum;
        if (ev->GadgetID == INPUT_PAD_LSTICK) {
            LStickX[n] = static_cast<s8>(ev->X);
            LStickY[n] = static_cast<s8>(ev->Y);
        } else if (ev->GadgetID == INPUT_PAD_RSTICK) {
            RStickX[n] = static_cast<s8>(ev->X);
            RStickY[n] = static_cast<s8>(ev->Y);
        }
    }
    return 1;
}

s8 INPUT_GetLocatorX(s32 pad, s32 gadget) {
    if (pad < 0 || pad >= INPUT_NUM_PADS) return 0;
    return gadget == INPUT_PAD_LSTICK ? LStickX[pad] : gadget == INPUT_PAD_RSTICK ? RStickX[pad] : 0;
}

s8 INPUT_GetLocatorY(s32 pad, s32 gadget) {
    if (pad < 0 || pad >= INPUT_NUM_PADS) return 0;
    return gadget == INPUT_PAD_LSTICK ? LStickY[pad] : gadget == INPUT_PAD_RSTICK ? RStickY[pad] : 0;
}

s8 INPUT_GetLocatorZ(s32, s32) { return 0; }

// The translator looks this gadget number up in PS2ButtonMap to get the button index back.
void Event_Button(s32 pad, s32 bit, s32 pressed) {
    _input_event ev = padEvent(pad, INPUT_GADGET_BUTTON, INPUT_PAD_BUTTON0 + bit);
    ev.Info = pressed ? 1 : 0;
    INPUTQ_EnQueue(&ev);
    ++Cycle;
}

void Event_Stick(s32 pad, s32 gadget, s32 x, s32 y) {
    _input_event ev = padEvent(pad, INPUT_GADGET_LOCATOR2, gadget);
    ev.X = static_cast<s16>(x);
    ev.Y = static_cast<s16>(y);
    INPUTQ_EnQueue(&ev);
}
