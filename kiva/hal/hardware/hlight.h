// Lights: three directional lights and an ambient term, in the two matrices the lit VU1 programs read.
//
// The light matrix's columns 0-2 are the directions towards the lights in the model's own space
// (normalised), row 3 (0, 0, 0, 1): a normal n gives (n . L0, n . L1, n . L2, 1) = (n, 1) x lightMatrix.
// The colour matrix's rows are the three light colours and the ambient colour (0-255, 128 = full), so the
// clamped dot products times the colour matrix give sum(d_i colour_i) + ambient.
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"

void kvLightSetLightDirection(u32 light, const _kv_vector3d* dir); // light 0-2, world space; others ignored
void kvLightSetColor(u32 light, const _kv_vector3d* color);        // light 0-2; others ignored
void kvLightSetAmbient(const _kv_vector3d* ambient);
// Colour matrix rows 0-3 = colour 0, 1, 2, ambient. The setters do not rebuild it.
void kvLightCreateLightColorMatrix();
// Light matrix for a model: r takes world directions into model space up to a scale (row r of r dotted
// with each light's x, y, z). A zero direction gives a zero column: that light adds nothing.
void kvLightCreateNormalizedLightMatrix(const _matrix4* r);
_matrix4* kvLightGetLightMatrix();
_matrix4* kvLightGetColorMatrix();
