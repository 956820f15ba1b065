/*
 * Checks an axis-aligned box that holds its limits twice, as min and max values with a centre and
 * as a record of eight corners. Six numbers fill the limits and build the record; a record handed
 * in is borrowed and the limits are read back from it. The containment, overlap and union tests
 * then work on boxes filled this way.
 */
#include "Bases/MODEL/BoundingBox.h"

#include <gtest/gtest.h>

namespace {

// Reads the record as a flat run of floats from x1, four to a corner, so corner 7 starts at float
// 24. It depends on the corners lying back to back.
const f32* corner(const CBoundingBox& b, int n) { return &b.b->x1 + (n - 1) * 4; } // n from 1

void expectCorner(const CBoundingBox& b, int n, f32 x, f32 y, f32 z) {
    const f32* c = corner(b, n);
    EXPECT_EQ(c[0], x) << "corner " << n;
    EXPECT_EQ(c[1], y) << "corner " << n;
    EXPECT_EQ(c[2], z) << "corner " << n;
    EXPECT_EQ(c[3], 1.0f) << "corner " << n;
}

// Corners 1 to 4 lie at the minimum y and 5 to 8 at the maximum, both rings in the same x and z
// order.
TEST(BoundingBox, SixValuesMakeAnOwnedRecordInCornerOrder) {
    CBoundingBox b;
    EXPECT_EQ(b.b, nullptr);
    EXPECT_EQ(b.bboxValid, 0);
    b.setBoundingBox(0, 0, 0, 2, 4, 6);
    EXPECT_EQ(b.allocBbox, 1);
    EXPECT_EQ(b.bboxValid, 1);
    expectCorner(b, 1, 0, 0, 6);
    expectCorner(b, 2, 2, 0, 6);
    expectCorner(b, 3, 2, 0, 0);
    expectCorner(b, 4, 0, 0, 0);
    expectCorner(b, 5, 0, 4, 6);
    expectCorner(b, 6, 2, 4, 6);
    expectCorner(b, 7, 2, 4, 0);
    expectCorner(b, 8, 0, 4, 0);
    EXPECT_EQ(b.centerPoint.x, 1.0f);
    EXPECT_EQ(b.centerPoint.y, 2.0f);
    EXPECT_EQ(b.centerPoint.z, 3.0f);
}

TEST(BoundingBox, ABorrowedRecordIsOverwrittenInPlaceAndStaysBorrowed) {
    CBoundingBox source;
    source.setBoundingBox(-1, -2, -3, 1, 2, 3);
    // A copy, so that writing through the borrowing box leaves source's own record untouched.
    _bbox record = *source.b;
    {
        CBoundingBox b;
        b.setBoundingBox(0, 0, 0, 9, 9, 9); // owned first: freed when it borrows
        b.setBoundingBox(&record);
        EXPECT_EQ(b.b, &record);
        EXPECT_EQ(b.allocBbox, 0);
        EXPECT_EQ(b.minX, -1.0f);
        EXPECT_EQ(b.maxY, 2.0f);
        EXPECT_EQ(b.minZ, -3.0f);
        EXPECT_EQ(b.centerPoint.x, 0.0f);
        b.setBoundingBox(0, 0, 0, 2, 4, 6);
        EXPECT_EQ(b.b, &record);
        EXPECT_EQ(b.allocBbox, 0);
    } // the destructor leaves the borrowed record alone
    // Corner 1 carries the maximum z and corner 7 the maximum x, so both values come from the last
    // six-number call.
    EXPECT_EQ(record.z1, 6.0f);
    EXPECT_EQ(record.x7, 2.0f);
}

TEST(BoundingBox, ContainedInXZWithHalfAUnitOfSlack) {
    CBoundingBox outer;
    outer.setBoundingBox(0, 0, 0, 10, 10, 10);
    const struct {
        f32 minX, minZ, maxX, maxZ;
        u8 want;
    } cases[] = {
        {-0.5f, 0, 10, 10, 1}, {-0.6f, 0, 10, 10, 0}, {0, -0.5f, 10, 10, 1}, {0, -0.6f, 10, 10, 0},
        {0, 0, 10.5f, 10, 1},  {0, 0, 10.6f, 10, 0},  {0, 0, 10, 10.5f, 1},  {0, 0, 10, 10.6f, 0},
    };
    for (const auto& c : cases) {
        CBoundingBox inner;
        inner.setBoundingBox(c.minX, -500, c.minZ, c.maxX, 500, c.maxZ); // any Y passes
        EXPECT_EQ(inner.isContainedXZ(&outer), c.want)
            << c.minX << " " << c.minZ << " " << c.maxX << " " << c.maxZ;
    }
}

// No corner of the enclosing box lies inside a, so a reports nothing, while the reverse call
// succeeds. A caller that needs a symmetric answer must ask both ways.
TEST(BoundingBox, IntersectsIsOneSided) {
    CBoundingBox a;
    a.setBoundingBox(0, 0, 0, 2, 2, 2);
    CBoundingBox touching, enclosing, apart;
    touching.setBoundingBox(2, 2, 2, 5, 5, 5); // corner 4 on a's corner
    enclosing.setBoundingBox(-1, -1, -1, 3, 3, 3);
    apart.setBoundingBox(3, 0, 0, 4, 2, 2);
    EXPECT_EQ(a.intersects(&touching), 1);
    EXPECT_EQ(a.intersects(&enclosing), 0);
    EXPECT_EQ(enclosing.intersects(&a), 1);
    EXPECT_EQ(a.intersects(&apart), 0);
}

TEST(BoundingBox, ExpandTakesTheUnionAndRebuildsTheCorners) {
    CBoundingBox a, inside, other;
    a.setBoundingBox(0, 0, 0, 4, 4, 4);
    inside.setBoundingBox(1, 1, 1, 2, 2, 2);
    // The box inside adds nothing to the union, yet the corner must be rebuilt from the limits,
    // which still say 0.
    a.b->x1 = 99; // disturbed corner
    a.expand(&inside);
    EXPECT_EQ(a.maxX, 4.0f);
    EXPECT_EQ(a.b->x1, 0.0f);
    other.setBoundingBox(-3, 1, 1, 2, 7, 2);
    a.expand(&other);
    EXPECT_EQ(a.minX, -3.0f);
    EXPECT_EQ(a.maxY, 7.0f);
    EXPECT_EQ(a.centerPoint.x, 0.5f);
    expectCorner(a, 7, 4, 7, 0);
}

// A scan over all eight corners would give -50 for both minimums here.
TEST(BoundingBox, MinMaxReadsOnlyEachSidesFourCorners) {
    CBoundingBox src;
    src.setBoundingBox(0, 0, 0, 2, 4, 6);
    _bbox r = *src.b;
    r.x2 = -50; // a max-x corner: not looked at for the minimum
    r.y5 = -50; // a max-y corner
    CBoundingBox b;
    b.setBoundingBox(&r);
    EXPECT_EQ(b.minX, 0.0f);
    EXPECT_EQ(b.minY, 0.0f);
    EXPECT_EQ(b.maxX, 2.0f);
    EXPECT_EQ(b.maxY, 4.0f);
}

} // namespace
