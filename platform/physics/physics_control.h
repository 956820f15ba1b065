// Test control of the physics kit (tests only; the system never includes it).
#pragma once
#include <cstdint>

namespace Havok {

// A hull's contact walk over the ground skips the triangles that lie provably beyond its contact reach
// (on by default). Off, every triangle in the hull's box goes to Bullet; the states must not differ.
void setGroundTriangleSkipping(bool on);
// Triangles skipped so far, over every heightfield.
uint64_t groundTrianglesSkipped();

} // namespace Havok
