// The sound driver stand-in's start, for the IOP side. The system reaches the driver only through sdremote.h.
#pragma once
#include "platform/iop/sdremote.h"

#include <cstdint>

namespace iop {
// Registers the driver's RPC server (sifrpc starts it on the first bind).
void soundDriverStart();
} // namespace iop
