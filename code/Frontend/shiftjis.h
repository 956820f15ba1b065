// Full-width Shift-JIS codes of the printable ASCII characters, for the card browser's save title.
#pragma once
#include "base/x_types.h"

// The code of a byte 0x20..0x7E; any other byte is reported and gives 0.
u16 Ascii2Sjis(u8 ascii_code);
