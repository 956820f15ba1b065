// The kit's hull finds the same support point as Bullet's own hull, through both of Bullet's routes.
#include "platform/physics/havok_hull.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Points = std::vector<btVector3>;

// Compares the bytes of x, y and z only, so the unused fourth float cannot matter. Unlike ==, this
// tells -0.0 from 0.0 and lets a NaN equal a NaN of the same bits.
bool sameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a.x(), &b.x(), 3 * sizeof(float)) == 0;
}

// Both shapes get the same points in the same order, because on a tie the answer depends on which
// point is met first. Each direction is then asked of both, and the results must agree to the last
// bit.
TEST(PhysicsHull, SupportPointIsBulletsForEveryPointCountTieAndDirection) {
    const float nan = std::nanf(""), inf = INFINITY;
    // Boxes and their faces tie exactly on the axes; the rest cover every count past a group of
    // four, repeated points, signed zeros and a point set whose products round alike.
    const Points box = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                        {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    const std::vector<Points> hulls = {
        {{0.5f, 0.25f, -2}},
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, 1}},
        box,
        {{0.29f, -1.1f, 0.6f},
         {-0.29f, -1.1f, 0.6f},
         {0.29f, 1.1f, 0.6f},
         {-0.29f, 1.1f, 0.6f},
         {0.29f, -1.1f, -0.6f},
         {-0.29f, -1.1f, -0.6f},
         {0.29f, 1.1f, -0.6f},
         {-0.29f, 1.1f, -0.6f},
         {0, 1.3f, 0}},
        {{0.1f, 0.2f, 0.3f},
         {0.3f, 0.2f, 0.1f},
         {0.2f, 0.3f, 0.1f},
         {0.1f, 0.3f, 0.2f},
         {0.3f, 0.1f, 0.2f},
         {0.2f, 0.1f, 0.3f},
         {0.7f, 0.7f, 0.7f},
         {0.7f, 0.7f, 0.7f},
         {1e-7f, 3e-8f, 0.7f},
         {0.7f, 0.7f, 0.7f},
         {-3e38f, 3e38f, 0}},
        {{-FLT_MAX, 0, 0}, {-FLT_MAX, 5, 0}, {-FLT_MAX, -5, 0}, {-FLT_MAX, 0, 5}, {-FLT_MAX, 0, -5}},
    };
    // The zero directions make finite points tie, and a NaN makes every comparison with it false.
    // The large ones overflow: (3e38, 3e38, 0) against the box corner (1, 1, 1) sums to 6e38, past
    // the float range, so several points can tie at infinity.
    const Points dirs = {{1, 0, 0},
                         {-1, 0, 0},
                         {0, 1, 0},
                         {0, -1, 0},
                         {0, 0, -1},
                         {1, 1, 1},
                         {-1, 1, -1},
                         {0.3f, -0.9f, 0.1f},
                         {0, 0, 0},
                         {-0.0f, -0.0f, -0.0f},
                         {1e-30f, 0, 0},
                         {3e38f, 3e38f, 0},
                         {-3e38f, 0, 1},
                         {inf, 0, 0},
                         {inf, -inf, 1},
                         {nan, 0, 0},
                         {nan, nan, nan},
                         {1, nan, 0},
                         {-1e-20f, 1e-20f, 1e-20f}};
    const Points scales = {{1, 1, 1}, {2, 0.5f, -1}};
    for (size_t h = 0; h < hulls.size(); ++h)
        for (const btVector3& scale : scales) {
            btConvexHullShape bullets;
            Havok::KitHullShape kits;
            for (const btVector3& p : hulls[h]) {
                bullets.addPoint(p, false);
                kits.addPoint(p, false);
            }
            // Called once the last point is in and before the first query.
            kits.finishPoints();
            bullets.setLocalScaling(scale);
            kits.setLocalScaling(scale);
            for (size_t d = 0; d < dirs.size(); ++d) {
                const btVector3 want = bullets.localGetSupportVertexWithoutMarginNonVirtual(dirs[d]);
                EXPECT_TRUE(sameBits(kits.localGetSupportingVertexWithoutMargin(dirs[d]), want))
                    << "hull " << h << " direction " << d << " scale " << scale.x();
                EXPECT_TRUE(sameBits(kits.localGetSupportVertexWithoutMarginNonVirtual(dirs[d]), want))
                    << "hull " << h << " direction " << d << " (Bullet's route)";
                // Compared with Bullet's own answer for this call, not with want, since the margin
                // moves the point.
                EXPECT_TRUE(sameBits(kits.localGetSupportVertexNonVirtual(dirs[d]),
                                     bullets.localGetSupportVertexNonVirtual(dirs[d])))
                    << "hull " << h << " direction " << d << " (with the margin)";
#ifdef __SSE2__
                // The bikes' two-group search and the loop over every group.
                if (hulls[h].size() <= 8) {
                    // These searches take the direction already multiplied by the scale, as
                    // scaling the direction gives the same products as scaling each point: (1, 1,
                    // 1) becomes (2, 0.5, -1). The size check is needed because two groups of four
                    // hold eight points at most.
                    EXPECT_EQ(kits.firstTopOf8(dirs[d] * scale), kits.firstTopOf(dirs[d] * scale))
                        << "hull " << h << " direction " << d;
                }
#endif
            }
            // A point added after finishPoints() is still searched.
            kits.addPoint(btVector3(9, 9, 9), false);
            // The new point wins in every hull: its product with (1, 1, 1) is 27 unscaled and 18 +
            // 4.5 - 9 = 13.5 with the second scale.
            bullets.addPoint(btVector3(9, 9, 9), false);
            EXPECT_TRUE(sameBits(kits.localGetSupportVertexWithoutMarginNonVirtual(btVector3(1, 1, 1)),
                                 bullets.localGetSupportVertexWithoutMarginNonVirtual(btVector3(1, 1, 1))));
        }
}

} // namespace
