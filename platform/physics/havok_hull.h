// The kit's convex hull: Bullet's hull whose support point is searched four points at a time.
#pragma once
#include "platform/common/host_alloc.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

namespace Havok {

// Bullet's GJK asks the bikes' hulls for a support point some 700 times a race frame, each a walk
// over all the hull's points (up to 32). This hull answers with the same point: the same products and sums in
// the same order for each point, and the first of the points with the greatest dot product (none greater than
// -FLT_MAX, or all NaN: the first point). Bullet answers its own hull type inline; this one's type
// sends the queries to the virtual function below, and is polyhedral and convex like Bullet's hull,
// so every collision pair takes the same algorithms. Call finishPoints() after the last addPoint().
class KitHullShape : public btConvexHullShape {
  public:
    static constexpr int kShapeType = CUSTOM_POLYHEDRAL_SHAPE_TYPE;

    KitHullShape() { m_shapeType = kShapeType; }

    void finishPoints();
    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override;
    // With SSE2, once finishPoints() has seen every point (at most 64; 8 for the second): the index of
    // the support point for the scaled direction v, by the loop over all groups of four and by the
    // two-group search the bikes' hulls take.
    int firstTopOf(const btVector3& v) const;
    int firstTopOf8(const btVector3& v) const;

  private:
    static constexpr int kMaxPoints = 64; // more are searched one by one
    // Groups of four points: x0..x3, y0..y3, z0..z3; the last group padded with point 0.
    host::vector<float> m_groups;
    int m_points = 0;
};

} // namespace Havok
