// The VU1 primitive program (primitiveMicroCode), as a native program of the VU1 stand-in.
//
// VU1 memory it reads: 0-3 local-to-screen, 4-7 local-to-clip, 8-11 clip-to-screen (the projection packet
// of the primitives). At every MSCNT it takes the primitive at TOP: (2, 1, 0, 0), (2 x count, 0, 0, 0),
// the GIF tag (PACKED, NLOOP = count, PRE/PRIM set by the CPU, ST RGBAQ XYZ2), then count vertices of three
// quadwords (x y z w; s t q pad; r g b a). It writes the GIF tag and ST, RGBAQ, XYZ2 per vertex after the
// input and kicks them to the GS.
//
// Transform: (x, y, z, w) x local-to-screen, divided by the result's w; X and Y go out in 12.4 fixed
// point, S, T and Q are s, t, q divided by that w (perspective-correct). A 2D view (local-to-clip all
// zero) keeps the vertex's own z, which the CPU set to the view's 2D depth; a 3D view takes the
// transformed z. Z is clamped to 0-16777215 (the 24-bit depth buffer), so a 2D depth that single
// precision pushed past the top still passes the GEQUAL test. A 3D primitive with a vertex at or behind
// the camera (w <= 0) is not drawn.
#pragma once
#include "base/x_types.h"

// Registers the program with the VU1 stand-in under the id its MPG upload names. Idempotent.
void kvPrimRegisterMicroCode();
