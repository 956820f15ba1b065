/*
 * Answers the kit's height, normal, point and row queries from the world's ground, converting
 * units on the way in and out. Each query looks the world up by its id, so no world pointer is
 * held. Heights go out shifted by 160 kit units, except that getRowHeights passes raw model
 * heights.
 */
#include "Models/RQHeightfield.h"

#include "Models/GroundSample.h"
#include "base/x_printf.h"
#include "world/WorldModel.h"

#include <cfloat>
#include <cstring>

CRQHeightfield::CRQHeightfield(s32 worldId_, const Havok::Vector3& size, s32 xres, s32 zres)
    : Havok::HeightField(size, xres, zres), worldId(worldId_), rowBuffer{} {
    s32 wx = CWorldModel::worldWidthInTiles * 224, wz = CWorldModel::worldDepthInTiles * 224;
    // Four tiles of 224 give 896, the length of rowBuffer; the clamp keeps the copy in
    // getRowHeights inside it, so a world 5 tiles wide (1120) is cut to 896.
    wx = wx < 0 ? 0 : wx > 896 ? 896 : wx;
    wz = wz < 0 ? 0 : wz > 896 ? 896 : wz;
    if (wx != xres || wz != zres)
        x_printf("CRQHeightfield: resolution %d x %d taken as the world's %d x %d\n", xres, zres, wx, wz);
    m_resolution_x = wx;
    m_resolution_z = wz;
}

float CRQHeightfield::getHeightAt(float x, float z) {
    f32 h;
    getGroundSample(getWorldModel(worldId), 100.0f * x, 100.0f * z, &h, nullptr);
    return 0.01f * (16000.0f + h);
}

bool CRQHeightfield::getHeightAndNormalAt(float x, float z, float& height, Havok::Vector3& normal) {
    f32 h;
    rqVector3d n;
    const s32 found = getGroundSample(getWorldModel(worldId), 100.0f * x, 100.0f * z, &h, &n);
    height = 0.01f * (16000.0f + h);
    if (!found) return false;
    normal.set(n.x, n.y, n.z);
    normal.w = 1.0f;
    return true;
}

bool CRQHeightfield::collidePoints(const Havok::Vector3* points, int npoints, float tolerance,
                                   float* dist_out, Havok::Vector3* norm_out) {
    CWorldModel* world = getWorldModel(worldId);
    for (int i = 0; i < npoints; ++i) {
        f32 h;
        rqVector3d n;
        if (getGroundSample(world, 100.0f * points[i].x, 100.0f * points[i].z, &h, &n)) {
            norm_out[i].set(n.x, n.y, n.z);
            norm_out[i].w = 1.0f;
        }
        // y points down, so a positive d is above the ground: for h = -500 the ground is at 155,
        // and a point at y 150 has d = 5.
        const float d = 0.01f * (16000.0f + h) - points[i].y;
        if (d <= 0.0f) return true;
        dist_out[i] = d >= tolerance ? FLT_MAX : d;
    }
    return false;
}

void CRQHeightfield::getRowHeights(int row, float* ptr) {
    CWorldModel* world = getWorldModel(worldId);
    if (world)
        world->getRowHeights(row, rowBuffer);
    else
        std::memset(rowBuffer, 0, sizeof rowBuffer);
    std::memcpy(ptr, rowBuffer, sizeof(f32) * static_cast<size_t>(m_resolution_x));
}
