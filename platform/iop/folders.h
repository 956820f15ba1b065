// The host folders behind the IOP's disc and memory-card stand-ins. The host sets them from its options
// before the system starts; tests point them at their own fixtures. Both start empty (no disc, no card
// folder).
#pragma once

namespace iop {

// The folder laid out like the console disc. The disc library reads it when it scans the disc (at
// start and on every disc change); the stream server on every file it opens.
void setDiscFolder(const char* dir);
const char* discFolder();

// The memory card in slot 1, a folder created when the card library starts (and read then).
void setMemcardFolder(const char* dir);
const char* memcardFolder();

} // namespace iop
