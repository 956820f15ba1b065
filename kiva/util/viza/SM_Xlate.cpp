/*
 * Turns input events, one at a time, into messages for the current screen. SM_TranslateEvent
 * offers an event to the registered hook, then sorts it by gadget type: pad changes are sent
 * directly, buttons go through TranslatePadButton and sticks through HandleJoystickLocator.
 * TransData holds what must last between events, such as the held-button bits and the accumulated
 * stick deflection. It exists only between SM_InitTranslatorModule and SM_KillTranslatorModule;
 * outside that span events are dropped.
 */
#include "util/viza/SM_Xlate.h"

#include "base/x_math.h"
#include "base/x_memory.h"
#include "base/x_string.h"
#include "util/viza/KivaDraw.h"
#include "util/viza/SM_SMngr.h"
#include "util/viza/psx2/PS2Input.h"

// Each index is the gadget minus 427: 438 gives 11, which ButtonMsg turns into Start. The -1 row
// ends the search in TranslatePadButton.
const _gadget_map PS2ButtonMap[17] = {
    {435, 8}, {438, 11}, {439, 12}, {440, 13}, {441, 14}, {442, 15}, {427, 0},  {428, 1}, {429, 2},
    {430, 3}, {431, 4},  {432, 5},  {433, 6},  {434, 7},  {436, 9},  {437, 10}, {-1, -1},
};

_trans_data* TransData = nullptr;

namespace {

// Message of each pad button bit; 0 for L3 and R3, which have none.
constexpr s32 ButtonMsg[16] = {
    SM_MSG_L2,     SM_MSG_R2,     SM_MSG_L1, SM_MSG_R1, SM_MSG_CANCEL, SM_MSG_CIRCLE, SM_MSG_ACCEPT,
    SM_MSG_SQUARE, SM_MSG_SELECT, 0,         0,         SM_MSG_START,  SM_MSG_UP,     SM_MSG_RIGHT,
    SM_MSG_DOWN,   SM_MSG_LEFT,
};

constexpr s32 JOY_LOCATOR_BASE = 443; // a stick's locator entry is its gadget minus this

s32 deviceWord(s32 type, s32 num) { return ((type & 0xFFFF) << 16) | (num & 0xFFFF); }

void TranslatePadButton(const _input_event* ev) {
    const s32 n = ev->DeviceNum;
    if (n < 0 || n >= 16) return;
    const s32 D = deviceWord(INPUT_DEVICE_JOYSTICK, n);
    // Read once, so that button down and pressed still go to the screen the press began on when
    // the Accept or Cancel message before them has changed the current screen.
    const s32 S = SM_GetCurScreen();
    const bool pressed = ev->Info == 1;
    s32 b = -1;
    for (const _gadget_map* m = TransData->PS2BtnMap; m->Gadget > 0; ++m)
        if (m->Gadget == ev->GadgetID) {
            b = m->Msg;
            break;
        }
    // -1 means the gadget is not in the map; 32 is the number of held bits in a pad's four JoyBtn
    // bytes.
    if (b < 0 || b >= 32) return;
    u8& held = TransData->JoyBtn[n][b / 8];
    const u8 bit = static_cast<u8>(1u << (b % 8));
    if (b < 16 && pressed && !(held & bit) && ButtonMsg[b]) {
        const s32 msg = ButtonMsg[b];
        // Directions carry 1 in Param2, as the stick's do; the list box moves only when it is not
        // 0.
        if (msg >= SM_MSG_UP && msg <= SM_MSG_RIGHT)
            SM_SendMessage(SM_GetCurScreen(), msg, D, 1, 10000);
        else
            SM_SendMessage(S, msg, D, b, 0);
    }
    if (pressed) {
        if (!(held & bit)) SM_SendMessage(S, SM_MSG_BUTTONDOWN, D, b, 0);
        SM_SendMessage(S, SM_MSG_BUTTONPRESSED, D, b, 0);
        held |= bit;
    } else {
        SM_SendMessage(S, SM_MSG_BUTTONUP, D, b, 0);
        held &= static_cast<u8>(~bit);
    }
}

s32 absTrunc(f32 v) { return x_abs(static_cast<s32>(v)); }

void HandleJoystickLocator(const _input_event* ev) {
    const s32 n = ev->DeviceNum, g = ev->GadgetID;
    const s32 k = g - JOY_LOCATOR_BASE;
    if (k < 0 || k >= 16 || n < 0 || n >= 16) return;
    const s32 D = deviceWord(INPUT_DEVICE_JOYSTICK, n);
    const s32 T = SM_GetJoystickThreshold(), S = SM_GetJoystickSensitivity();
    _locator_pos& loc = TransData->JoyLoc[n][k];
    const bool useY = ev->GadgetType == INPUT_GADGET_LOCATOR2 || ev->GadgetType == INPUT_GADGET_LOCATOR3;
    const bool useZ = ev->GadgetType == INPUT_GADGET_LOCATOR3;

    const f32 dt = ENG_GetRunTime() - loc.lastTimeChecked;
    // If the clock has gone back, the stick's state stays untouched until the run time passes
    // lastTimeChecked again.
    if (dt < 0) return;
    loc.OldX = loc.X;
    if (useY) loc.OldY = loc.Y;
    if (useZ) loc.OldZ = loc.Z;
    // The position comes from the pad module, which stored it when INPUT_GetNextEvent fetched this
    // event.
    loc.X = INPUT_GetLocatorX(n, g);
    loc.Y = INPUT_GetLocatorY(n, g);
    if (useZ) loc.Z = INPUT_GetLocatorZ(n, g);

    loc.lastTimeChecked += dt;
    // The sums are signed, so opposite deflections cancel out. With a sensitivity of 20, a stick
    // held at 100 gives a message after about 0.21 s and one held at 50 after about 0.42 s, since
    // the truncated sum must reach 21.
    loc.waitingX += dt * loc.X;
    loc.waitingY += dt * loc.Y;
    s32 hMsg = 0, vMsg = 0;
    if (absTrunc(loc.waitingX) > S) {
        loc.waitingX = 0;
        hMsg = loc.X > 0 ? SM_MSG_RIGHT : loc.X < 0 ? SM_MSG_LEFT : 0;
    }
    if (absTrunc(loc.waitingY) > S) {
        loc.waitingY = 0;
        vMsg = loc.Y > 0 ? SM_MSG_UP : loc.Y < 0 ? SM_MSG_DOWN : 0;
    }
    // The sums above grow and reset below the threshold too; a direction that falls due there is
    // dropped, not postponed.
    const bool overX = x_abs(loc.X) > T, overY = x_abs(loc.Y) > T;
    if (g != INPUT_PAD_RSTICK) { // the right stick moves no focus
        // Param3 carries the deflection of the other axis. The current screen is read again for
        // each message because a handler may have changed it.
        if (vMsg && overY) SM_SendMessage(SM_GetCurScreen(), vMsg, D, 1, loc.X);
        if (hMsg && overX) SM_SendMessage(SM_GetCurScreen(), hMsg, D, 1, loc.Y);
    }
    const f32 fx = loc.X, fy = loc.Y;
    // Radians to whole degrees, cut towards zero: x 60 and y 80 give angle 53 and length 100.
    const s32 angle = static_cast<s32>(x_atan2(fy, fx) * 57.295776f);
    const s32 length = static_cast<s32>(x_sqrt(fx * fx + fy * fy));
    if (overX || overY) {
        if (g == INPUT_PAD_LSTICK) {
            SM_SendMessage(SM_GetCurScreen(), SM_MSG_LEFTSTICKPOLAR, D, length, angle);
            SM_SendMessage(SM_GetCurScreen(), SM_MSG_LEFTSTICK, D, loc.X, loc.Y);
        } else if (g == INPUT_PAD_RSTICK) {
            SM_SendMessage(SM_GetCurScreen(), SM_MSG_RIGHTSTICKPOLAR, D, length, angle);
            SM_SendMessage(SM_GetCurScreen(), SM_MSG_RIGHTSTICK, D, loc.X, loc.Y);
        }
    }
    loc.OldX = loc.X;
    loc.OldY = loc.Y;
}

} // namespace

void SM_InitTranslatorModule() {
    TransData = static_cast<_trans_data*>(x_fn_malloc(sizeof(_trans_data), "", 0));
    x_memset(TransData, 0, sizeof(_trans_data));
    TransData->PS2BtnMap = PS2ButtonMap;
}

void SM_KillTranslatorModule() {
    if (TransData) x_free(TransData);
    TransData = nullptr;
}

void SM_RegisterEventTransCallback(SM_EventTransCallback hook) {
    if (TransData) TransData->Callback = hook;
}

void SM_TranslateEvent(_input_event* ev) {
    if (!TransData) return;
    // The hook runs before DeviceType is rewritten, so it sees the type the pad module queued.
    // Only a result of exactly 1 stops the event.
    if (TransData->Callback && TransData->Callback(ev) == 1) return;
    switch (ev->GadgetType) {
    case INPUT_GADGET_DEVICE:
        SM_SendMessage(SM_GetCurScreen(), SM_MSG_DEVICECHANGED, deviceWord(ev->DeviceType, ev->DeviceNum),
                       ev->Info, ev->GadgetID);
        break;
    case INPUT_GADGET_BUTTON:
        // Mouse and keyboard (types 2 and 1) are never fed by this system's pad module.
        if (ev->DeviceType == INPUT_DEVICE_PS2PAD) {
            ev->DeviceType = INPUT_DEVICE_JOYSTICK;
            TranslatePadButton(ev);
        }
        break;
    case INPUT_GADGET_LOCATOR1:
    case INPUT_GADGET_LOCATOR2:
    case INPUT_GADGET_LOCATOR3:
        switch (ev->DeviceType) {
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            ev->DeviceType = INPUT_DEVICE_JOYSTICK;
            HandleJoystickLocator(ev);
            break;
        default: break; // 2 (mouse) is not fed by this system; 0, 1, 7 and above 8 are ignored
        }
        break;
    default: break;
    }
}
