// A collision hull: the sub-meshes of one collision sub-file (a 16-byte header with the count, then each
// sub-mesh on a 16-byte boundary: vertex count, triangle count, 8 unread bytes, the vertices as four floats
// in kit units, the triangles as three u16 indices padded to a 4-byte multiple), built into one kit geometry
// each. Registered in the collision-hull registry; attached to bodies as primitives.
//
// The counts are held to the sub-file's length: a sub-mesh that does not fit is reported and left out with
// every one after it; a sub-mesh whose triangles name vertices it does not have keeps its vertices (a
// primitive collides as their convex hull) and loses its triangles.
#pragma once
#include "base/x_types.h"

#include <vector>

namespace Havok {
class Geometry;
class RigidBody;
} // namespace Havok

class CHavokCollide {
  public:
    // collide is the sub-file of length bytes (getSubFileLength); it must stay loaded while the hull lives.
    CHavokCollide(u32* collide, u32 length);
    ~CHavokCollide(); // the kit geometries; the sub-file stays in its file

    // Builds geometry, radius and radiusXZ; 1 when every sub-mesh of 4 or more vertices is convex.
    s32 createCollisionGeometry();
    // Every geometry, in file order, as a primitive at the body's origin; the body ends with these
    // restitution and friction values.
    void addCollisionToRigidBody(Havok::RigidBody* RBody, f32 mass, f32 restitution, f32 friction);
    // Geometry geometryIndex only; an index outside 0 .. count - 1 adds nothing.
    void addSingleCollisionToRigidBody(s32 geometryIndex, Havok::RigidBody* RBody, f32 mass, f32 restitution,
                                       f32 friction);

    u32* collisionObject;                   // the sub-file
    u32 collisionLength;                    // its bytes
    f32 radius = 0;                         // 100 x the largest vertex distance from the origin (world units)
    f32 radiusXZ = 0;                       // the same from the vertical axis
    std::vector<Havok::Geometry*> geometry; // one a sub-mesh, owned
};
