// The host on top of the stand-ins: hands them the folders the options name and installs the host's ends
// (the presentation at the GS's start, the pad input at scePadInit, the audio outputs as the sound
// processor's sink). The stand-ins never call the host otherwise. Run once the options are final, before
// the system starts.
#pragma once

namespace host {

void connectStandIns();

} // namespace host
