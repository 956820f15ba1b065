// The heightfield primitive's base. The game derives its terrain from it and answers the queries; the
// kit builds the ground's collision triangles from them.
//
// Frame: heightfield space is kit space before the primitive's offset. x and z run from 0 to m_size.x
// and m_size.z over m_resolution_x by m_resolution_z samples (cell size m_size / resolution). Heights
// grow downwards (y down) and solid ground lies below the surface, at larger y.
//
// Triangles: cell (gx, gz) with corners (0,0), (1,0), (0,1), (1,1) as (column, row) offsets is split
//   even rows: (0,0),(1,0),(0,1) and (1,1),(0,1),(1,0)   (diagonal from (1,0) to (0,1))
//   odd rows:  (0,0),(1,0),(1,1) and (0,0),(1,1),(0,1)   (diagonal from (0,0) to (1,1))
// which is the game's own split (not Bullet's zigzag, which has the opposite parity). Cells whose far
// corner lies at or past the last sample (column or row m_resolution - 1) have no triangles.
//
// What the kit calls:
//   getRowHeights(row, out)  fills the collision triangles: out has room for m_resolution_x floats and
//                            gets model heights H; the kit height of a sample is 0.01 * (16000 + H).
//                            Each row is read once and kept, so the terrain must not change while a
//                            primitive uses the heightfield.
//   getHeightAndNormalAt     gives the contact normal of a wheel ray that hits the ground (false: no
//                            ground there, the ray misses).
//   getHeightAt, collidePoints are the game's point queries; the kit does not need them, since the
//                            triangles above already are the ground it collides with.
//   polygonizeRegion         never called.
#pragma once
#include "platform/physics/havok_math.h"
#include "platform/physics/havok_object.h"

namespace Havok {

class HeightField : public Object {
  public:
    HeightField(const Vector3& size, int xres, int zres)
        : m_size(size), m_resolution_x(xres), m_resolution_z(zres) {}
    ~HeightField() override = default;

    virtual float getHeightAt(float x, float z) = 0;
    virtual bool getHeightAndNormalAt(float x, float z, float& height, Vector3& normal) = 0;
    // Per point: dist_out[i] = height above the ground when 0 < d < tolerance, FLT_MAX at or above it;
    // true (and stop) at the first point on or under the ground.
    virtual bool collidePoints(const Vector3* points, int npoints, float tolerance, float* dist_out,
                               Vector3* norm_out) = 0;
    virtual void polygonizeRegion() {}
    virtual void getRowHeights(int row, float* out) = 0;

    Vector3 m_size;
    int m_resolution_x;
    int m_resolution_z;
};

} // namespace Havok
