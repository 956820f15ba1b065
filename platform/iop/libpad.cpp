/*
 * Simulates each pad as a small state machine that moves one step per vertical blank. scePadInit
 * registers the blank observer, which first lets the input source rewrite the pads' input and then
 * steps the ports. Calls that set the main mode, the alignment or pressure mode only leave a
 * pending request and mark the port busy; the next step completes it. Reads combine the state left
 * by the last step with the current input. The ports, the source and the motor sink share one
 * global object, which reset replaces whole.
 */
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"

#include "platform/ee/ee_pump.h"

#include <cstring>

namespace {

using iop::pad::Input;
using iop::pad::kPorts;

// Counted from the field after the insertion: inserted at field 10 the count is 0, field 11 makes
// it 1, field 12 makes it 2 and the pad is stable.
constexpr int kFindFields = 2; // fields spent in state 2 after an insertion
constexpr uint8_t kIdDigital = 4;
constexpr uint8_t kIdAnalog = 7;

enum class Pending { None, Digital, Analog, Align, Press };

struct Port {
    bool opened = false;
    void* buffer = nullptr;
    // Can change between blanks, while state follows only at the next step.
    Input in;
    int state = PAD_STATE_DISCONN;
    int findFields = 0;
    // Meaningful only in state PAD_STATE_EXECCMD; None otherwise.
    Pending pending = Pending::None;
    uint8_t id = 0; // 0 none, 4 digital, 7 analogue
    bool pressure = false;
    bool aligned = false;
    // Entry i names the motor that byte i of a direct call drives: 0 small, 1 large, other values
    // none. 0xFF therefore leaves a byte unused.
    uint8_t align[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int small = 0, large = 0;
    // Running totals: removing the pad keeps them, reset clears them.
    int directCalls = 0, motorChanges = 0;
};

struct Library {
    bool started = false;
    Port ports[kPorts];
    iop::pad::InputSource source = nullptr;
    void* sourceCtx = nullptr;
    iop::pad::MotorSink sink = nullptr;
    void* sinkCtx = nullptr;
};

Library g_lib;
// Installed once by the host; kept over reset().
iop::pad::StartHook g_startHook = nullptr;

Port* portOf(int port, int slot) {
    if (port < 0 || port >= kPorts || slot != 0) return nullptr;
    return &g_lib.ports[port];
}

// Does not check index, so callers pass a valid port. The new pair is stored before the sink runs,
// so a sink that calls motors() already reads the new values.
void setMotors(int index, int small, int large) {
    Port& p = g_lib.ports[index];
    if (p.small == small && p.large == large) return;
    p.small = small;
    p.large = large;
    ++p.motorChanges;
    if (g_lib.sink) g_lib.sink(g_lib.sinkCtx, index, small, large);
}

// Leaves opened and buffer alone, so a pad put back in needs no second scePadPortOpen. The motors
// go through setMotors so that the sink hears of the stop.
void unplug(int index) {
    Port& p = g_lib.ports[index];
    p.state = PAD_STATE_DISCONN;
    p.pending = Pending::None;
    p.id = 0;
    p.pressure = false;
    p.aligned = false;
    std::memset(p.align, 0xFF, sizeof p.align);
    setMotors(index, 0, 0);
}

// One field of a pad's life: insertion, type detection and the end of a set-up request.
void step(int index) {
    Port& p = g_lib.ports[index];
    if (!p.in.present) {
        if (p.state != PAD_STATE_DISCONN) unplug(index);
        return;
    }
    switch (p.state) {
    case PAD_STATE_DISCONN:
        p.state = PAD_STATE_FINDCTP1;
        p.findFields = 0;
        p.id = kIdDigital;
        break;
    case PAD_STATE_FINDCTP1:
        if (++p.findFields >= kFindFields) p.state = PAD_STATE_STABLE;
        break;
    case PAD_STATE_EXECCMD:
        // The default end of a request; a main-mode switch overrides it below.
        p.state = PAD_STATE_STABLE;
        switch (p.pending) {
        case Pending::Digital:
        case Pending::Analog:
            // A new main mode makes the pad report its type again for a field, under its new id.
            p.id = p.pending == Pending::Analog ? kIdAnalog : kIdDigital;
            p.pressure = false;
            p.state = PAD_STATE_FINDCTP1;
            // Starts the count at 1, so the next step reaches 2 and detection lasts one field
            // instead of the two after an insertion.
            p.findFields = kFindFields - 1;
            break;
        case Pending::Align: p.aligned = true; break;
        case Pending::Press: p.pressure = true; break;
        case Pending::None: break;
        }
        p.pending = Pending::None;
        break;
    default: break;
    }
}

void onVblank(void*, uint64_t field) {
    if (g_lib.source) {
        // The source gets a copy filled with the present input, so a port it leaves untouched
        // keeps its values. It runs before the steps, so a pad it inserts is noticed in the same
        // field.
        Input in[kPorts];
        for (int i = 0; i < kPorts; ++i) in[i] = g_lib.ports[i].in;
        g_lib.source(g_lib.sourceCtx, field, in);
        for (int i = 0; i < kPorts; ++i) g_lib.ports[i].in = in[i];
    }
    for (int i = 0; i < kPorts; ++i) step(i);
}

// Starts a set-up request: the pad is busy until the next field.
int request(Port* p, Pending what) {
    // Callers may pass portOf's result unchecked. Accepting only a stable pad also means a second
    // request before the next field is refused and cannot overwrite the pending one.
    if (!p || p->state != PAD_STATE_STABLE) return 0;
    p->pending = what;
    p->state = PAD_STATE_EXECCMD;
    return 1;
}

// Pressure bytes 8-19 in order, with the button each belongs to.
constexpr uint16_t kPressureButtons[12] = {
    iop::pad::kRight,    iop::pad::kLeft,   iop::pad::kUp,    iop::pad::kDown,
    iop::pad::kTriangle, iop::pad::kCircle, iop::pad::kCross, iop::pad::kSquare,
    iop::pad::kL1,       iop::pad::kR1,     iop::pad::kL2,    iop::pad::kR2,
};

} // namespace

int scePadInit(int) {
    // A repeated call must not register the observer again, or the ports would step twice per
    // field.
    if (g_lib.started) return 1;
    g_lib.started = true;
    if (g_startHook) g_startHook();
    ee::addVblankObserver(onVblank, nullptr);
    return 1;
}

// Leaves the observer registered and the ports open.
int scePadEnd() { return 1; }

int scePadPortOpen(int port, int slot, void* buffer) {
    Port* p = portOf(port, slot);
    if (!p || !buffer) return 0;
    p->opened = true;
    p->buffer = buffer;
    return 1;
}

// The pad keeps stepping while closed, so its mode survives until the port is opened again.
int scePadPortClose(int port, int slot) {
    Port* p = portOf(port, slot);
    if (!p) return 0;
    p->opened = false;
    p->buffer = nullptr;
    return 1;
}

int scePadGetState(int port, int slot) {
    Port* p = portOf(port, slot);
    return p && p->opened ? p->state : PAD_STATE_DISCONN;
}

int scePadRead(int port, int slot, unsigned char* data) {
    Port* p = portOf(port, slot);
    if (!p || !p->opened || !data) return 0;
    if (p->state != PAD_STATE_STABLE && p->state != PAD_STATE_FINDCTP1) return 0;
    std::memset(data, 0, 32);
    const Input& in = p->in;
    // After a switch to analogue the id is already 7 during the detection field, but the block
    // stays in digital form until the pad is stable.
    bool analog = p->id == kIdAnalog && p->state == PAD_STATE_STABLE;
    bool pressure = analog && p->pressure;
    data[1] = pressure ? 0x79 : analog ? 0x73 : 0x41;
    // Pressed buttons read as 0 bits: with only cross held, buttons is 0x0040, the inverse 0xFFBF,
    // so byte 2 is 0xFF and byte 3 is 0xBF.
    uint16_t up = static_cast<uint16_t>(~in.buttons);
    data[2] = static_cast<uint8_t>(up >> 8);
    data[3] = static_cast<uint8_t>(up);
    if (analog) {
        data[4] = in.rx;
        data[5] = in.ry;
        data[6] = in.lx;
        data[7] = in.ly;
    }
    // Only held buttons are filled in; a pressure stored for a released button is ignored and its
    // byte stays 0.
    if (pressure)
        for (int i = 0; i < 12; ++i)
            if (in.buttons & kPressureButtons[i]) data[8 + i] = in.pressure[i] ? in.pressure[i] : 255;
    return 32;
}

int scePadInfoMode(int port, int slot, int term, int offs) {
    Port* p = portOf(port, slot);
    if (!p || !p->opened || p->state == PAD_STATE_DISCONN) return 0;
    switch (term) {
    case 1: return p->id;                      // current terminal id
    case 2: return 0;                          // current extended id: none
    case 3: return p->id == kIdAnalog ? 1 : 0; // current table offset
    case 4:                                    // id table: digital, analogue
        if (offs == -1) return 2;
        if (offs == 0) return kIdDigital;
        if (offs == 1) return kIdAnalog;
        return 0;
    default: return 0;
    }
}

// An accepted call shows state 5 at once, state 2 with the new id after the next field, and state
// 6 after the one following. The switch also ends pressure mode, even when the mode is the one
// already set.
int scePadSetMainMode(int port, int slot, int offs, int) {
    if (offs != 0 && offs != 1) return 0;
    return request(portOf(port, slot), offs ? Pending::Analog : Pending::Digital);
}

int scePadInfoAct(int port, int slot, int actno, int) {
    Port* p = portOf(port, slot);
    if (!p || p->state != PAD_STATE_STABLE) return 0;
    if (actno == -1) return 2;
    return actno == 0 || actno == 1 ? 1 : 0;
}

// The state is tested here as well as in request, so that a refused call leaves the old alignment
// untouched. The bytes are stored at once, but a first alignment counts only from the next step.
int scePadSetActAlign(int port, int slot, const unsigned char* data) {
    Port* p = portOf(port, slot);
    if (!p || !data || p->state != PAD_STATE_STABLE) return 0;
    std::memcpy(p->align, data, 6);
    return request(p, Pending::Align);
}

int scePadSetActDirect(int port, int slot, const unsigned char* data) {
    Port* p = portOf(port, slot);
    if (!p || !data || p->state != PAD_STATE_STABLE || !p->aligned) return 0;
    // Both start at 0, so a motor with no byte aligned to it is switched off. With alignment 0, 1,
    // 0xFF... and data 1, 200 the result is small 1, large 200. If two bytes name the same motor,
    // the later one wins.
    int small = 0, large = 0;
    for (int i = 0; i < 6; ++i) {
        if (p->align[i] == 0)
            small = data[i] ? 1 : 0;
        else if (p->align[i] == 1)
            large = data[i];
    }
    ++p->directCalls;
    setMotors(port, small, large);
    return 1;
}

int scePadInfoPressMode(int port, int slot) {
    Port* p = portOf(port, slot);
    return p && p->state == PAD_STATE_STABLE && p->id == kIdAnalog ? 1 : 0;
}

int scePadEnterPressMode(int port, int slot) {
    Port* p = portOf(port, slot);
    if (!p || p->id != kIdAnalog) return 0;
    return request(p, Pending::Press);
}

// Takes effect immediately, with no busy field, unlike entering pressure mode.
int scePadExitPressMode(int port, int slot) {
    Port* p = portOf(port, slot);
    if (!p || p->state != PAD_STATE_STABLE) return 0;
    p->pressure = false;
    return 1;
}

namespace iop::pad {

// Compares whole values, so a mask of several buttons finds nothing and gives -1.
int pressureIndex(uint16_t button) {
    for (int i = 0; i < 12; ++i)
        if (kPressureButtons[i] == button) return i;
    return -1;
}

void setInputSource(InputSource fn, void* ctx) {
    g_lib.source = fn;
    g_lib.sourceCtx = ctx;
}

void setMotorSink(MotorSink fn, void* ctx) {
    g_lib.sink = fn;
    g_lib.sinkCtx = ctx;
}

void setStartHook(StartHook fn) { g_startHook = fn; }

void setInput(int port, const Input& in) {
    if (port >= 0 && port < kPorts) g_lib.ports[port].in = in;
}

Input input(int port) { return port >= 0 && port < kPorts ? g_lib.ports[port].in : Input{}; }

// A port out of range reads port 0, and either pointer may be null.
void motors(int port, int* small, int* large) {
    const Port& p = g_lib.ports[port >= 0 && port < kPorts ? port : 0];
    if (small) *small = p.small;
    if (large) *large = p.large;
}

int directCalls(int port) { return port >= 0 && port < kPorts ? g_lib.ports[port].directCalls : 0; }
int motorChanges(int port) { return port >= 0 && port < kPorts ? g_lib.ports[port].motorChanges : 0; }

// Clearing started makes the next scePadInit register the observer again, which is why the pump
// has to be reset first.
void reset() { g_lib = Library{}; }

} // namespace iop::pad
