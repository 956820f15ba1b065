#include "hal/engine_scratch.h"

#include "platform/ee/ee_memory.h"

#include <cstdint>

// Perspective, clip, local-to-world, local-to-clip, clip-to-screen, local-to-screen and camera come first.
_matrix4* kvEngineTempMatrix = reinterpret_cast<_matrix4*>(static_cast<uintptr_t>(ee::kScratchpadBase) + 7 * sizeof(_matrix4));
