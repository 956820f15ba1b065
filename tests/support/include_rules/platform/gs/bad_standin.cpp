// Breaks the rules on purpose: scripts/check-includes must report both lines.
#include "platform/host/window.h"
#include "kiva/base/x_memory.h"
#include "platform/ee/pump.h"
