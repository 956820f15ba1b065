// Breaks the rules on purpose: scripts/check-includes must report both lines.
#include "platform/host/options.h"
#include "platform/iop/libpad_control.h"
#include "platform/iop/libpad.h"
