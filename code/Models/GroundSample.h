// The ground under a world point, read from the terrain itself (not from the physics kit): the plane of
// the terrain triangle under the integer point (trunc(x), trunc(z)).
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

class CWorldModel;

// The world model at model id worldId; null when there is none.
CWorldModel* getWorldModel(s32 worldId);

// 1 with the plane's y at (x, z) in *height and the triangle's unit normal (w = 1) in *normal (when
// given); 0 off the loaded world, with *height 0 and *normal untouched. World units, y down.
s32 getGroundSample(CWorldModel* world, f32 x, f32 z, f32* height, rqVector3d* normal);
// The same on the running model's world.
s32 getGroundSample(f32 x, f32 z, f32* height, rqVector3d* normal);
