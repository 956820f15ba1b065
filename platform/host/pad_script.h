// Timed pad states for tests and demos (--pad-script FILE), replacing live input.
//
// One line per change:   FIELD PORT [WORD...]   # comment
//   FIELD   the vertical blank (1 = the first, 50 a second) from which the line holds; lines must not
//           go back in time
//   PORT    0 or 1
//   WORD    a button held: cross circle square triangle l1 r1 l2 r2 l3 r3 start select up down left
//           right; a pressure-sensitive button may carry its pressure, cross=128 (1-255, default 255);
//           a stick axis: lx=N ly=N rx=N ry=N (0-255, 128 centre, 0 = left / up);
//           insert / remove: plug a pad into the port or pull it out;
//           none: nothing held (the same as no button words)
// Every line gives the port's whole state: buttons it does not name are released, axes it does not name
// are centred. At the start a pad sits in port 0 and port 1 is empty.
#pragma once
#include "platform/common/host_alloc.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"

#include <cstddef>
#include <cstdint>

namespace host {

struct PadScriptStep {
    uint64_t field = 0;
    int port = 0;
    int line = 0;
    bool insert = false;
    bool remove = false;
    iop::pad::Input state; // present is not used
};

struct PadScript {
    host::vector<PadScriptStep> steps;
};

// Parses a script. On a fault returns false with a message naming the line:
// "line 3: unknown word 'jump'".
bool parsePadScript(const char* text, std::size_t length, PadScript& out, host::string& message);
// Reads and parses a file; the message then starts with "pad script FILE ".
bool loadPadScript(const char* path, PadScript& out, host::string& message);

// Plays a script into the pad library's ports, field by field.
class PadScriptPlayer {
  public:
    explicit PadScriptPlayer(PadScript script) : script_(std::move(script)) {}
    // Applies every step due at or before field; the first call also sets the starting presence.
    void apply(uint64_t field, iop::pad::Input* ports);

  private:
    PadScript script_;
    std::size_t next_ = 0;
    bool started_ = false;
};

} // namespace host
