/*
 * Turns raw pad library reads into per-control state, with rawData holding the library side and
 * physicalPads the result. kvControlInitPhysicalPads has to run first, since it opens the pads and
 * points physicalPads at its storage. After that kvControlReadPhysicalPads drives each frame: a
 * library state change goes through kvControlUpdatePadState, which configures the pad step by
 * step, and kvControlUpdatePhysicalPad then compares the new digital word with the previous one
 * and fills the controls. Rumble travels the other way, stored by kvControlSetRumble and sent by
 * kvControlUpdateRumble. The getters read stored results without calling the library.
 */
#include "hal/hardware/hcontrol.h"

#include "platform/iop/libmtap.h"
#include "platform/iop/libpad.h"

#include <cmath>
#include <cstring>

s32 controlMtapSupported = 1;
_RAW_DATA rawData[controlNumPhysicalPads];
__CONTROL* physicalPads = nullptr;
u32 physicalDigitalBits[controlNumPhysicalPads];
u32 physicalPadConnectionBits = 0;

namespace {

// Pads are opened once and never closed, so their controls live here for the program's life.
__CONTROL physicalControlStore[controlNumPhysicalPads * controlNumPhysicalControls];

constexpr u8 kControlTypes[controlNumPhysicalControls] = {
    5, 5, 5, 5, 5, 5, 5, 5, // L2 R2 L1 R1 triangle circle cross square
    1, 1, 1, 1,             // select L3 R3 start
    5, 5, 5, 5,             // up right down left
    2, 2, 2, 2,             // right X, right Y, left X, left Y
};

// Controls that receive pressure bytes 8-19, in byte order.
constexpr u8 kPressureControls[12] = {13, 15, 12, 14, 4, 5, 6, 7, 2, 3, 0, 1};

constexpr u8 kModeAnalog = 7;
constexpr int kDeadZone = 30;
constexpr int kLiveRange = 80; // output reaches 127 this far beyond the dead zone

int signOf(int v) { return (v > 0) - (v < 0); }

// One stick: raw bytes (0-255, 128 centre) to outputs with the radial dead zone.
void clampStick(u8 rawX, u8 rawY, s8* outX, s8* outY) {
    int x = rawX - 128, y = rawY - 128;
    *outX = *outY = 0;
    // A zeroed read block arrives here as raw 0, 0. Without this test it would count as a full
    // deflection to the upper left.
    if (x == -128 && y == -128) return; // no data
    float d = std::sqrt(static_cast<float>(x * x + y * y));
    float m = d - static_cast<float>(kDeadZone);
    if (m <= 0.0f) return;
    if (m > static_cast<float>(kLiveRange)) m = static_cast<float>(kLiveRange);
    // Raw X 228 with Y centred gives x = 100, d = 100, m = 70 and length 127 x 70 / 80 = 111.1, so
    // the output is 111.
    float length = 127.0f * m / static_cast<float>(kLiveRange);
    // The angle comes from absolute values and the signs are put back afterwards, so opposite
    // directions truncate to the same magnitude.
    float a = std::atan2(static_cast<float>(std::abs(y)), static_cast<float>(std::abs(x)));
    *outX = static_cast<s8>(signOf(x) * static_cast<int>(length * std::cos(a)));
    *outY = static_cast<s8>(-signOf(y) * static_cast<int>(length * std::sin(a)));
}

} // namespace

// Takes effect only before kvControlOpenPads, which decides from this flag which slots to open.
void kvControlDisableMultitap() { controlMtapSupported = 0; }

void kvControlOpenPads() {
    for (int i = 0; i < controlNumPhysicalPads; ++i) {
        _RAW_DATA& r = rawData[i];
        std::memset(&r, 0, sizeof r);
        // The pointers lead into the record itself, so they must be set again after the memset.
        r.analogData = &r.buttonData[4];
        r.pressureData = &r.buttonData[8];
        r.currentDigital = 0;
        r.previousDigital = 0xFFFF;
        // 0xFF differs from the library's states, so the first read counts as a state change and
        // starts the pad's configuration.
        r.currentState = r.previousState = 0xFF;
        r.currentMode = r.previousMode = 0xFF;
        r.port = static_cast<s8>(i / 4);
        r.slot = static_cast<s8>(i % 4);
    }
    if (controlMtapSupported) {
        sceMtapInit();
        scePadInit(0);
        // Ports 0 and 1 are the controller ports, 2 and 3 the memory-card side of the multitap
        // library.
        for (int p = 0; p < 4; ++p) sceMtapPortOpen(p);
    } else {
        scePadInit(0);
    }
    for (int port = 0; port < 2; ++port)
        for (int slot = 0; slot < 4; ++slot) {
            if (slot > 0 && !controlMtapSupported) continue;
            _RAW_DATA& r = rawData[port * 4 + slot];
            scePadPortOpen(port, slot, r.buffer);
            r.isOpen = 1;
        }
}

__CONTROL* kvControlInitPhysicalPads() {
    kvControlOpenPads();
    physicalPads = physicalControlStore;
    std::memset(physicalPads, 0, sizeof physicalControlStore);
    for (int p = 0; p < controlNumPhysicalPads; ++p)
        for (int j = 0; j < controlNumPhysicalControls; ++j)
            physicalPads[p * controlNumPhysicalControls + j].type = kControlTypes[j];
    std::memset(physicalDigitalBits, 0, sizeof physicalDigitalBits);
    physicalPadConnectionBits = 0;
    return physicalPads;
}

// Index -1 asks the library for the number of modes, 0 and up for one id. A result of 0 can also
// be a real match at index 0, hence the separate found flag.
s32 kvControlIsModeAvailable(_RAW_DATA* pad, u8 mode, u8* found) {
    int length = scePadInfoMode(pad->port, pad->slot, 4, -1);
    for (int j = 0; j < 8; ++j)
        pad->idTable[j] = j < length ? static_cast<u8>(scePadInfoMode(pad->port, pad->slot, 4, j)) : 0;
    if (found) *found = 0;
    for (int j = 0; j < 8; ++j) {
        if (pad->idTable[j] == mode) {
            if (found) *found = 1;
            return j;
        }
        if (j > 0 && pad->idTable[j] == 0) break;
    }
    return 0;
}

// Configures mode, actuators and pressure in that order. Each request is followed by a fresh state
// read, so if the pad is then busy the later steps are passed over until a state change brings it
// back to stable.
void kvControlUpdatePadState(_RAW_DATA* pad) {
    pad->currentMode = static_cast<u8>(scePadInfoMode(pad->port, pad->slot, 1, -1));
    pad->hasModeChanged = pad->currentMode != pad->previousMode;
    if (pad->currentState == PAD_STATE_STABLE && !pad->isModeSet) {
        u8 found = 0;
        // A pad without the analogue mode yields index 0, so its first mode is requested and
        // isAnalog stays 0.
        s32 index = kvControlIsModeAvailable(pad, kModeAnalog, &found);
        pad->isAnalog = found;
        pad->isModeSet = scePadSetMainMode(pad->port, pad->slot, index, 0) ? 1 : 0;
        pad->currentState = static_cast<u8>(scePadGetState(pad->port, pad->slot));
    }
    if (pad->currentState == PAD_STATE_STABLE && !pad->isActuatorSet) {
        int n = scePadInfoAct(pad->port, pad->slot, -1, 0);
        if (n > 0) {
            for (int j = 0; j < 6; ++j) {
                // Entry j drives actuator j and 0xFF marks an unused entry: two actuators give 0,
                // 1 and four times 0xFF.
                pad->alignment[j] = j < n ? static_cast<u8>(j) : 0xFF;
                pad->direct[j] = 0;
            }
            pad->isActuatorSet = scePadSetActAlign(pad->port, pad->slot, pad->alignment) ? 1 : 0;
            pad->currentState = static_cast<u8>(scePadGetState(pad->port, pad->slot));
            pad->rumbleChanged = 0;
            // Left set, this flag would make kvControlReadPhysicalPads drop isActuatorSet again in
            // the same read.
            if (pad->isActuatorSet) pad->hasModeChanged = 0;
        }
    }
    if (pad->currentState == PAD_STATE_STABLE && !pad->isPressureSet) {
        if (scePadInfoPressMode(pad->port, pad->slot)) {
            pad->isPressureSet = scePadEnterPressMode(pad->port, pad->slot) ? 1 : 0;
            pad->currentState = static_cast<u8>(scePadGetState(pad->port, pad->slot));
            if (pad->isPressureSet) pad->hasModeChanged = 0;
        }
    }
}

void kvControlClampAnalogData(u32 n) {
    __CONTROL* c = &physicalPads[n * controlNumPhysicalControls];
    const u8* a = rawData[n].analogData;
    s8 x, y;
    clampStick(a[0], a[1], &x, &y);
    c[16].analog = x;
    c[17].analog = y;
    clampStick(a[2], a[3], &x, &y);
    c[18].analog = x;
    c[19].analog = y;
    // Adds bits 16 to 19 to the word, so it must run after kvControlUpdatePhysicalPad has assigned
    // the 16 digital bits.
    for (int j = 16; j < 20; ++j)
        if (c[j].analog) physicalDigitalBits[n] |= 1u << j;
}

void kvControlUpdatePhysicalPad(u32 n) {
    _RAW_DATA& r = rawData[n];
    __CONTROL* c = &physicalPads[n * controlNumPhysicalControls];
    physicalDigitalBits[n] = r.currentDigital;
    // Only bits that differ from the last read restart their timer. The increment below follows
    // the reset, so a control's time is 1 on the read where it changes.
    u16 changed = r.currentDigital ^ r.previousDigital;
    for (int j = 0; j < 16; ++j) {
        if (changed & (1u << j)) {
            c[j].previousDigitalState = c[j].currentDigitalState;
            c[j].previousDigitalTime = c[j].currentDigitalTime;
            c[j].currentDigitalState = (r.currentDigital >> j) & 1;
            c[j].currentDigitalTime = 0;
        }
        ++c[j].currentDigitalTime;
    }
    if (r.isAnalog) {
        kvControlClampAnalogData(n);
    } else {
        for (int j = 16; j < 20; ++j) c[j].analog = 0;
    }
    // Bytes above 127 turn negative in the signed field: 255 is stored as -1, and a reader needs a
    // cast to u8 to get the pressure back.
    if (r.isPressureSet)
        for (int k = 0; k < 12; ++k) c[kPressureControls[k]].analog = static_cast<s8>(r.pressureData[k]);
}

u32 kvControlReadPhysicalPads() {
    u32 bits = 0;
    for (u32 i = 0; i < controlNumPhysicalPads; ++i) {
        _RAW_DATA& r = rawData[i];
        if (!r.isOpen) continue;
        r.currentState = static_cast<u8>(scePadGetState(r.port, r.slot));
        if (r.currentState != r.previousState) kvControlUpdatePadState(&r);
        bool connected;
        if (r.currentState == PAD_STATE_STABLE || r.currentState == PAD_STATE_FINDCTP1) {
            scePadRead(r.port, r.slot, r.buttonData);
            // The library reports a pressed button as a 0 bit, with the high byte first. Bytes
            // 0xFF, 0xFE form 0xFFFE, which inverts to 0x0001: control 0 is down.
            r.currentDigital = static_cast<u16>(~((r.buttonData[2] << 8) | r.buttonData[3]));
            connected = true;
        } else {
            r.currentDigital = 0;
            std::memset(&r.buttonData[4], 0, 16);
            // A pad in a passing state still counts as connected, although its buttons read as
            // released.
            connected = r.currentState != PAD_STATE_DISCONN;
        }
        if (connected) bits |= 1u << i;
        kvControlUpdatePhysicalPad(i);
        // Cleared only after the control update above, so that the zeroed block still passes
        // through the stick and pressure paths and resets their values.
        if (r.currentState == PAD_STATE_DISCONN)
            r.isAnalog = r.isPressureSet = r.isModeSet = r.isActuatorSet = 0;
        // A new mode invalidates the actuator and pressure set-up, which is requested again at a
        // later state change to stable.
        if (r.hasModeChanged) r.isPressureSet = r.isActuatorSet = 0;
        r.previousDigital = r.currentDigital;
        r.previousState = r.currentState;
        r.previousMode = r.currentMode;
    }
    if (controlMtapSupported) {
        if (sceMtapGetConnection(0)) bits |= 0x100;
        if (sceMtapGetConnection(1)) bits |= 0x200;
    }
    physicalPadConnectionBits = bits;
    return bits;
}

void kvControlSetRumble(u32 n, u32 motorId, u32 value) {
    // Motor ids index the six direct bytes; anything else would write past them.
    if (n >= controlNumPhysicalPads || motorId >= 6) return;
    rawData[n].direct[motorId] = static_cast<u8>(value);
    rawData[n].rumbleChanged = 1;
}

// A value set while the pad is busy keeps its changed flag and waits for a later call, unless
// actuator set-up clears the flag first.
void kvControlUpdateRumble() {
    for (_RAW_DATA& r : rawData) {
        if (!r.isOpen || r.currentState != PAD_STATE_STABLE || !r.isActuatorSet || !r.rumbleChanged) continue;
        scePadSetActDirect(r.port, r.slot, r.direct);
        r.rumbleChanged = 0;
    }
}

s8 kvControlGetPhysicalControlAnalogState(u32 n, u32 id) {
    // physicalPads is null until initialisation, and then every control reads 0.
    if (!physicalPads || n >= controlNumPhysicalPads || id >= controlNumPhysicalControls) return 0;
    return physicalPads[n * controlNumPhysicalControls + id].analog;
}

u32 kvControlGetPhysicalPadDigitalBits(u32 n) {
    return n < controlNumPhysicalPads ? physicalDigitalBits[n] : 0;
}

u32 kvControlGetIsPhysicalPadConnected(u32 n) {
    // Numbers 8 and 9 reach the multitap bits. The limit of 32 keeps the shift defined.
    return n < 32 && (physicalPadConnectionBits >> n) & 1 ? 1 : 0;
}

u32 kvControlGetPhysicalPadConnectionBits() { return physicalPadConnectionBits; }

void kvControlUpdatePhysicalConnectionBits() {
    u32 bits = 0;
    for (u32 i = 0; i < controlNumPhysicalPads; ++i)
        if (rawData[i].isOpen && rawData[i].currentState != PAD_STATE_DISCONN &&
            rawData[i].currentState != 0xFF)
            bits |= 1u << i; // 0xFF: never read
    physicalPadConnectionBits = bits;
}

u32 kvControlGetNumPhysicalPads() { return controlNumPhysicalPads; }
u32 kvControlGetNumPhysicalControls() { return controlNumPhysicalControls; }
__CONTROL* kvControlGetPhysicalPadAddress() { return physicalPads; }
