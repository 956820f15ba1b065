/*
 * Serves 16-byte-aligned C-heap blocks, sizes rounded up: 20 becomes 32.
 */
#include "hal/hal_heap.h"

#include <cstdlib>

void* kvHalAlloc(std::size_t bytes) { return std::aligned_alloc(16, (bytes + 15) & ~std::size_t(15)); }
void kvHalFree(void* block) { std::free(block); }
