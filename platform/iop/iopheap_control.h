// The IOP memory as the IOP-side stand-ins and tests see it. The system calls only the SIF heap calls of
// iopheap.h.
#pragma once
#include "platform/iop/iopheap.h"

#include <cstdint>

namespace iop {

constexpr uint32_t kIopMemSize = 2u << 20;
constexpr uint32_t kIopHeapBase = 0x10000;

// Host view of [addr, addr + size) of IOP memory, or null (with no message) when it leaves the 2 MiB.
uint8_t* iopPtr(uint32_t addr, uint32_t size);

// Bytes still free in the heap (tests and reports).
uint32_t iopHeapFree();

} // namespace iop
