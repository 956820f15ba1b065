/*
 * Keeps one box in two forms, minimum and maximum bounds and a record of eight corners. Setting by
 * bounds writes the corners, setting by record derives the bounds, and both then refresh the
 * centre. bboxValid tells whether a record must be made first, allocBbox whether this box has to
 * free it. Containment and expansion work on bounds alone, while intersection reads the other
 * box's corners.
 */
#include "Bases/MODEL/BoundingBox.h"

#include "Common/rqnew.h"

#include <initializer_list>

CBoundingBox::CBoundingBox()
    : minX(0), minY(0), minZ(0), maxX(0), maxY(0), maxZ(0), centerPoint(0, 0, 0), allocBbox(0), bboxValid(0),
      b(nullptr) {}

CBoundingBox::~CBoundingBox() {
    if (allocBbox == 1) delete b;
}

void CBoundingBox::setBoundingBox(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    if (bboxValid == 0) {
        b = new _bbox;
        setFileAndLine(b, __FILE__, __LINE__);
        if (!b) return; // the heap has reported it; the box keeps its old bounds
        allocBbox = 1;
        bboxValid = 1;
    }
    minX = x0, minY = y0, minZ = z0;
    maxX = x1, maxY = y1, maxZ = z1;
    const f32 c[8][3] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0},
                         {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}};
    // Walks the record as 32 consecutive floats, four per corner: i = 2 fills out[8] to out[11],
    // which are x3, y3, z3 and w3.
    f32* out = &b->x1;
    for (int i = 0; i < 8; ++i) {
        out[i * 4 + 0] = c[i][0];
        out[i * 4 + 1] = c[i][1];
        out[i * 4 + 2] = c[i][2];
        out[i * 4 + 3] = 1.0f;
    }
    calculateCenterPoint();
}

void CBoundingBox::setBoundingBox(_bbox* bb) {
    // The old record goes before bb is read, so bb must not be the record this box owns, nor null,
    // as calculateMinMax reads it.
    if (allocBbox == 1) delete b;
    b = bb;
    allocBbox = 0;
    bboxValid = 1;
    calculateMinMax();
    calculateCenterPoint();
}

void CBoundingBox::calculateCenterPoint() {
    centerPoint.x = (minX + maxX) / 2;
    centerPoint.y = (minY + maxY) / 2;
    centerPoint.z = (minZ + maxZ) / 2;
}

namespace {
// Corner i (0-based), axis a.
inline f32 corner(const _bbox* bb, int i, int a) { return (&bb->x1)[i * 4 + a]; }
f32 least(const _bbox* bb, int a, int c0, int c1, int c2, int c3) {
    f32 v = corner(bb, c0, a);
    for (int c : {c1, c2, c3})
        if (corner(bb, c, a) < v) v = corner(bb, c, a);
    return v;
}
f32 most(const _bbox* bb, int a, int c0, int c1, int c2, int c3) {
    f32 v = corner(bb, c0, a);
    for (int c : {c1, c2, c3})
        if (corner(bb, c, a) > v) v = corner(bb, c, a);
    return v;
}
} // namespace

void CBoundingBox::calculateMinMax() {
    // Each bound from the four corners on its side (0-based corner numbers).
    minX = least(b, 0, 0, 3, 4, 7);
    maxX = most(b, 0, 1, 2, 5, 6);
    minY = least(b, 1, 0, 1, 2, 3);
    maxY = most(b, 1, 4, 5, 6, 7);
    // The corner order starts on the maximum Z side, so corners 2, 3, 6 and 7 hold the minimum.
    minZ = least(b, 2, 2, 3, 6, 7);
    maxZ = most(b, 2, 0, 1, 4, 5);
}

u8 CBoundingBox::isContainedXZ(CBoundingBox* o) {
    // With o->minX at 10, a minX of 9.6 still passes and 9.4 fails.
    if (minX < o->minX - 0.5f) return 0;
    if (minZ < o->minZ - 0.5f) return 0;
    if (maxX > o->maxX + 0.5f) return 0;
    if (maxZ > o->maxZ + 0.5f) return 0;
    return 1;
}

void CBoundingBox::expand(CBoundingBox* o) {
    // A newly constructed box has zero bounds, so expanding it takes in the origin: X 0 to 0
    // joined with 5 to 8 gives 0 to 8, not 5 to 8.
    setBoundingBox(minX < o->minX ? minX : o->minX, minY < o->minY ? minY : o->minY,
                   minZ < o->minZ ? minZ : o->minZ, maxX > o->maxX ? maxX : o->maxX,
                   maxY > o->maxY ? maxY : o->maxY, maxZ > o->maxZ ? maxZ : o->maxZ);
}

u8 CBoundingBox::intersects(CBoundingBox* o) {
    for (int i = 0; i < 8; ++i) {
        // This box is tested by its bounds and needs no record of its own.
        const f32 x = corner(o->b, i, 0), y = corner(o->b, i, 1), z = corner(o->b, i, 2);
        if (minX <= x && x <= maxX && minY <= y && y <= maxY && minZ <= z && z <= maxZ) return 1;
    }
    return 0;
}
