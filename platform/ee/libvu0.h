// The console vector-unit-0 library calls the system uses (libvu0), in host single precision.
#pragma once

typedef float sceVu0FVECTOR[4] __attribute__((aligned(16)));
typedef float sceVu0FMATRIX[4][4] __attribute__((aligned(16)));

// Light-direction matrix: rows -d0/|d0|, -d1/|d1|, -d2/|d2| (x, y, z; w 0) and (0, 0, 0, 1), then
// transposed, so that the directions towards the lights are its columns. A zero direction gives a zero
// column (that light adds nothing) instead of a division by zero.
void sceVu0NormalLightMatrix(sceVu0FMATRIX m, const sceVu0FVECTOR d0, const sceVu0FVECTOR d1,
                             const sceVu0FVECTOR d2);
