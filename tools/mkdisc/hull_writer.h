// Writer for collision sub-files: a 16-byte header (sub-mesh count, 12 zero bytes), then each sub-mesh on
// a 16-byte boundary: vertex count, triangle count, 8 zero bytes, the vertices as four floats x, y, z, 0,
// and the triangles as three u16 indices, the array padded to a 4-byte multiple.
//
// Meshes are given in model units (y down); the file holds them in kit units: positions x 0.01 and half
// turned about x (y and z negated), the frame in which a body's primitives sit.
#pragma once
#include "mkdisc.h"

#include <array>
#include <vector>

namespace mkdisc {

struct HullMesh {
    std::vector<std::array<float, 3>> vertices;     // model units
    std::vector<std::array<uint16_t, 3>> triangles; // vertex indices
};

// The model point as the hull stores it.
std::array<float, 3> toKitUnits(const std::array<float, 3>& model);

// The whole sub-file. Throws std::invalid_argument on a mesh with more than 65536 vertices or a triangle
// naming a vertex it does not have.
Bytes writeHull(const std::vector<HullMesh>& meshes);

// A box of half extents (hx, hy, hz) about centre (cx, cy, cz), model units: 8 corners, 12 triangles wound
// outward.
HullMesh boxHull(float hx, float hy, float hz, float cx = 0, float cy = 0, float cz = 0);

} // namespace mkdisc
