// The VU1 stand-in's own side, for VIF1, the GS path and the tests: its state, the resident program and
// what VIF1 codes drive (vu1.h has what the system's programs see).
#pragma once
#include "platform/ee/vu1.h"

#include <cstdint>

namespace vu1 {

State& state();

// Id of the resident program (0 = none) and its load address.
uint32_t residentProgram();

// Used by VIF1.
void setBase(uint32_t base);
void setOffset(uint32_t ofst); // also DBF 0, TOPS = BASE
void setItops(uint32_t itops);
void upload(uint32_t addr, const uint32_t* words, uint32_t instructions); // MPG data
void start(uint32_t pc);                                                  // MSCAL / MSCALF
void resume();                                                            // MSCNT

// Clears data memory and registers; forgets the resident program (registrations stay).
void reset();

} // namespace vu1
