// The GS's privileged registers as the EE reaches them: the one part of the GS the system touches
// directly (display set-up, CSR). Everything else of the stand-in is in gs.h.
#pragma once
#include <cstdint>

namespace gs {

// Privileged registers by their EE physical address (0x12000000 PMODE ... 0x12001000 CSR).
// CSR: bits 0-4 read the SIGNAL, FINISH, HSINT, VSINT and EDWINT events, writing 1 clears them; writing
// bit 9 (RESET) resets the drawing registers and the paths (local memory and display registers stay).
// SIGNAL, FINISH and VSINT raise INTC cause 0 (INTC_GS) unless masked in IMR (masked after reset).
void writePrivileged(uint32_t addr, uint64_t value);
uint64_t readPrivileged(uint32_t addr);

} // namespace gs
