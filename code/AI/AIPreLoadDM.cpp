/*
 * Gives orders only on the ground and on two kinds of cell, and keeps an episode open across
 * passes so that its priority stays the same throughout.
 */
#include "AI/AIPreLoadDM.h"

#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"
#include "Physics/TerrainType.h"
#include "particle/random.h"

float CAIPreLoadDM::createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) {
    // The episode flag is left alone in the air, so a take-off cell and a landing cell with no
    // other ground between them share one episode.
    if (preCalc.inAir()) return 0.0f;
    const int cell = preCalc.terrTypeStorage;
    if (cell != CTerrainType::aiPreLoad && cell != CTerrainType::jumpLand) {
        _flags &= ~0x2u;
        return 0.0f;
    }
    controlPacket.moveVec = preCalc.direction(preCalc.splineData.NearVel);
    controlPacket.speed = 100;
    if (cell == CTerrainType::aiPreLoad && aiCallCount < 6) controlPacket.aiFlags |= AIFLAG_PRELOAD;
    if (_flags & 0x2) {
        aiCallCount += preCalc.numFrames;
        return randomPriority;
    }
    _flags |= 0x2;
    aiCallCount = 0;
    switch (preCalc.difficulty) {
    case 3: randomPriority = 10.0f; break;
    case 2: randomPriority = GetRandomNumber(2.0f, 8.0f); break;
    case 1: randomPriority = GetRandomNumber(0.0f, 5.0f); break;
    default: randomPriority = 0; break;
    }
    return randomPriority;
}
