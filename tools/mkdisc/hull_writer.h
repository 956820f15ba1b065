// Writer for collision sub-files: a 16-byte header (sub-mesh count, 12 zero bytes), then each sub-mesh on
// a 16-byte boundary: vertex count, triangle count, 8 zero bytes, the vertices as four floats x, y, z, 0,
// and the triangles as three u16 indices, the array padded to a 4-byte multiple.
//
// World objects' meshes are given in model units (y down); the file holds them in kit units: positions
// x 0.01 and half turned about x (y and z negated), the frame in which a world body's primitives sit.
// The bike's hulls are given in its body frame already (kit units, x right, y forward, z up) and are
// written as they stand.
#pragma once
#include "mkdisc.h"

#include <array>
#include <vector>

namespace mkdisc {

struct HullMesh {
    std::vector<std::array<float, 3>> vertices;     // model units, or body-frame kit units
    std::vector<std::array<uint16_t, 3>> triangles; // vertex indices
};

// The model point as the hull stores it.
std::array<float, 3> toKitUnits(const std::array<float, 3>& model);

enum class HullFrame {
    Model, // model units, turned into the kit frame on writing
    Body,  // kit units in the body frame, written unchanged
};

// The whole sub-file. Throws std::invalid_argument on a mesh with more than 65536 vertices or a triangle
// naming a vertex it does not have.
Bytes writeHull(const std::vector<HullMesh>& meshes, HullFrame frame = HullFrame::Model);

// A box of half extents (hx, hy, hz) about centre (cx, cy, cz), model units: 8 corners, 12 triangles wound
// outward.
HullMesh boxHull(float hx, float hy, float hz, float cx = 0, float cy = 0, float cz = 0);

// A cylinder about the x axis through the origin as a prism of `sides` faces (at least 3), its corners on
// the circle of the radius, its caps at x = -width / 2 and +width / 2.
HullMesh cylinderHull(float radius, float width, uint32_t sides);

} // namespace mkdisc
