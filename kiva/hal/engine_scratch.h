// The engine's scratch matrices in the scratchpad, as far as the animation library needs them. The engine
// module's own working-matrix layout replaces this file; the address is the one it gives the temporary
// matrix (the eighth 64-byte matrix from the scratchpad's start).
#pragma once
#include "base/x_vector.h"

// Scratch 4x4 matrices; the first is working space while a bone palette is built.
extern _matrix4* kvEngineTempMatrix;
