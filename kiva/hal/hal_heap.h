// Blocks the HAL's pad and memory-card layers allocate (virtual-pad tables, directory caches), kept in
// one place so that they come from the base heap.
#pragma once
#include <cstddef>

// 16-byte-aligned block, or null.
void* kvHalAlloc(std::size_t bytes);
void kvHalFree(void* block);
