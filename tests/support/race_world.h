// What the race does for a loaded world before its racers come, for tests and benchmarks: the
// terrain-type map at label 4 sub-file 0, the world width, the heightfield on a fixed ground body (group
// 1, primitive offset (0, -160, 0) kit units, at the origin), and the ramps preprocessing. The world
// model must be the model's world object (worldId) with its lines loaded.
#pragma once
#include "base/x_types.h"

namespace Havok {
class RigidBody;
}
class CRQHeightfield;

struct RaceWorld {
    CRQHeightfield* heightfield = nullptr; // also held by the ground body's primitive
    Havok::RigidBody* ground = nullptr;    // in the model's toolkit, which deletes it

    // Map, width, heightfield and ground body.
    void initWorld(void* worldFile);
    // The ramps: made when missing, jump pairs then crash pairs.
    static void initRamps();
    // Ground body out of the kit, heightfield released, ramps deleted (the map stays for its owner).
    ~RaceWorld();
};
