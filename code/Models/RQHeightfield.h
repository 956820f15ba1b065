// The track's ground as the physics kit sees it: a kit heightfield answered from the world's own
// terrain triangles (the ground sample). Kit (x, z) is model (100 x, 100 z); a model height H (y down)
// is the kit height 0.01 (16000 + H), so with the ground body's offset of -160 the kit ground lies at
// 0.01 H.
#pragma once
#include "base/x_types.h"
#include "platform/physics/havok.h"

class CRQHeightfield : public Havok::HeightField {
  public:
    // The kit lays one sample per grid cell: the resolution is the world's own, 224 samples per tile
    // and side, whatever is passed (a console line when the two differ).
    CRQHeightfield(s32 worldId, const Havok::Vector3& size, s32 xres, s32 zres);
    ~CRQHeightfield() override {}

    float getHeightAt(float x, float z) override;
    // False off the terrain: height 160, normal untouched.
    bool getHeightAndNormalAt(float x, float z, float& height, Havok::Vector3& normal) override;
    // Per point: the height d above the ground; d >= tolerance gives the largest float, 0 < d < tolerance
    // gives d; true at once at the first point on or under the ground (its distance is not written).
    bool collidePoints(const Havok::Vector3* points, int npoints, float tolerance, float* dist_out,
                       Havok::Vector3* norm_out) override;
    void polygonizeRegion() override {}
    // Model heights (no offset, no scale) of sample row `row`: m_resolution_x values.
    void getRowHeights(int row, float* ptr) override;

    s32 worldId;

  private:
    f32 rowBuffer[896]; // the world's getRowHeights always writes 896 values
};
