// The framework's axis-aligned box: minimum and maximum corner, their centre, and optionally the box's
// eight corners as homogeneous points, either owned by the box or borrowed (an engine geometry's own
// box has the same layout).
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

// Eight corners x, y, z, w. Corner order (1-based): 1 (min,min,max) 2 (max,min,max) 3 (max,min,min)
// 4 (min,min,min) 5 (min,max,max) 6 (max,max,max) 7 (max,max,min) 8 (min,max,min); w = 1.
struct _bbox {
    f32 x1, y1, z1, w1, x2, y2, z2, w2, x3, y3, z3, w3, x4, y4, z4, w4;
    f32 x5, y5, z5, w5, x6, y6, z6, w6, x7, y7, z7, w7, x8, y8, z8, w8;
};
static_assert(sizeof(_bbox) == 128);

class CBoundingBox {
  public:
    CBoundingBox();
    ~CBoundingBox();
    // Member-wise, pointer and ownership flag included: only for boxes whose record is borrowed.
    CBoundingBox& operator=(const CBoundingBox&) = default;

    // Makes a record when there is none; a borrowed record is overwritten in place and stays borrowed.
    void setBoundingBox(f32 minX, f32 minY, f32 minZ, f32 maxX, f32 maxY, f32 maxZ);
    // Frees an owned record, borrows bb and takes the bounds from its corners.
    void setBoundingBox(_bbox* bb);
    void calculateCenterPoint();
    void calculateMinMax(); // needs a corner record
    // 1 when this box lies inside b in X and Z, 0.5 of slack on every side; Y is not looked at.
    u8 isContainedXZ(CBoundingBox* b);
    void expand(CBoundingBox* bbox);
    // 1 when a corner of b (which needs a record) lies inside this box, bounds included. One-sided:
    // a b that encloses this box without a corner inside gives 0.
    u8 intersects(CBoundingBox* b);

    f32 minX, minY, minZ;
    f32 maxX, maxY, maxZ;
    rqVector3d centerPoint;
    u8 allocBbox; // 1: b was made by this box and is freed by it
    u8 bboxValid; // 1: b points to a record
    _bbox* b;
};
