// The pad library's controls for the host and the tests: the pads' physical input, the motors, where input
// comes from, and a reset. The system calls only the console library of libpad.h.
#pragma once
#include <cstdint>

namespace iop::pad {

constexpr int kPorts = 2;

// Buttons held, in the Sony word order: the inverse of (byte 2 x 256 + byte 3), so bit 0 is L2 and bit 15
// left.
enum Button : uint16_t {
    kL2 = 1 << 0,
    kR2 = 1 << 1,
    kL1 = 1 << 2,
    kR1 = 1 << 3,
    kTriangle = 1 << 4,
    kCircle = 1 << 5,
    kCross = 1 << 6,
    kSquare = 1 << 7,
    kSelect = 1 << 8,
    kL3 = 1 << 9,
    kR3 = 1 << 10,
    kStart = 1 << 11,
    kUp = 1 << 12,
    kRight = 1 << 13,
    kDown = 1 << 14,
    kLeft = 1 << 15,
};

// What a physical pad in one port does right now. Pressure of a held pressure-sensitive button is
// pressure[] in the order of bytes 8-19 (0 = take 255 when held).
struct Input {
    bool present = false;
    uint16_t buttons = 0;
    uint8_t rx = 128, ry = 128, lx = 128, ly = 128;
    uint8_t pressure[12] = {};
};

// Index into Input::pressure (= byte - 8) of a pressure-sensitive button, or -1.
int pressureIndex(uint16_t button);

// Whoever supplies input (the host's script or live devices) is asked for the pads at every vertical
// blank, before the library samples them. field = ee::fieldCount() of that blank.
using InputSource = void (*)(void* ctx, uint64_t field, Input* ports);
void setInputSource(InputSource fn, void* ctx);
// Motors changed by scePadSetActDirect: small 0/1, large 0-255. Called once per change of the pair.
using MotorSink = void (*)(void* ctx, int port, int small, int large);
void setMotorSink(MotorSink fn, void* ctx);
// Run by scePadInit when the library starts, so the host can choose the input source then (null: none).
using StartHook = void (*)();
void setStartHook(StartHook fn);

// Tests: sets a port's input directly (kept until changed; an input source overrides it each field),
// reads the motors, the number of accepted scePadSetActDirect calls and of motor changes, and forgets
// everything (call after ee::pumpReset; the next scePadInit starts afresh).
void setInput(int port, const Input& in);
Input input(int port);
void motors(int port, int* small, int* large);
int directCalls(int port);
int motorChanges(int port);
void reset();

} // namespace iop::pad
