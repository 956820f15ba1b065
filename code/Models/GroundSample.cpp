/*
 * Finds the ground's height and normal at a point by fetching the world's triangle for the
 * truncated coordinates, then solving it at the exact x and z. A miss returns 0 with height 0 and
 * leaves the normal untouched.
 */
#include "Models/GroundSample.h"

#include "Bases/MODEL/model.h"
#include "Common/CastMemo.h"
#include "core/hardware/kvmath.h"
#include "world/WorldModel.h"

CWorldModel* getWorldModel(s32 worldId) {
    CModel* model = CModel::modelPtr;
    if (!model || worldId < 0 || static_cast<size_t>(worldId) >= model->objects.size()) return nullptr;
    return castExact<CWorldModel>(model->objects[worldId]); // asked for every ground sample
}

s32 getGroundSample(CWorldModel* world, f32 x, f32 z, f32* height, rqVector3d* normal) {
    *height = 0.0f;
    // Beyond any world (or not a number): no conversion to an integer can hold it.
    if (!world || !(x > -1.0e9f && x < 1.0e9f && z > -1.0e9f && z < 1.0e9f)) return 0;
    rqVector3d v[3];
    if (!world->getLocation(v, static_cast<s32>(x), static_cast<s32>(z))) return 0;
    _kv_vector3d a{v[0].x, v[0].y, v[0].z, 1.0f}, b{v[1].x, v[1].y, v[1].z, 1.0f},
        c{v[2].x, v[2].y, v[2].z, 1.0f};
    _kv_vector3d p{x, 0.0f, z, 1.0f}, n;
    kvMathVectorTriNormalAndPoint(height, &n, &a, &b, &c, &p);
    // The normal is optional for the caller, so the result is computed into a local first.
    if (normal) {
        normal->x = n.x, normal->y = n.y, normal->z = n.z;
        normal->pad = 1.0f;
    }
    return 1;
}

s32 getGroundSample(f32 x, f32 z, f32* height, rqVector3d* normal) {
    // Without a model the world is null, which the other overload answers as a miss.
    CModel* model = CModel::modelPtr;
    return getGroundSample(model ? getWorldModel(model->worldId) : nullptr, x, z, height, normal);
}
