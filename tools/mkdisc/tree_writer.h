// The stunt-input tree (sub-file 244 of the master pack) and the cheat tree (245), built from their
// readable sources, data/stunts.txt and data/cheats.txt, one code a line ('#' starts a comment).
//
// stunts.txt: STUNT TYPE PATH [reversed], e.g. "WHIP A LL": the stunt (a stuntName without STUNT_),
// the buttons (A, B or AB for both) and the directions from the root (L, R, U, D). Every edge of a path
// carries its type's mask bit, so paths of different types share their edges.
// cheats.txt: CHEAT BUTTON..., e.g. "TAG_MODE L2 RIGHT UP L1": the cheat (a CheatName without CHEAT_)
// and its buttons (UP DOWN LEFT RIGHT TRIANGLE SQUARE CIRCLE L1 L2 R1 R2).
//
// A line the tree cannot take (an unknown name, type, direction or button, a stunt named twice for one
// node and type, a cheat coded twice, a code that is another's prefix) is refused with TreeError, whose
// text names the source and the line.
#pragma once
#include "mkdisc.h"

#include <stdexcept>
#include <string>

namespace mkdisc {

struct TreeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Bytes buildStuntTree(const std::string& text, const std::string& sourceName);
Bytes buildCheatTree(const std::string& text, const std::string& sourceName);

} // namespace mkdisc
