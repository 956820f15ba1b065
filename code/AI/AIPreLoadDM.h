// Suspension preload: on a take-off or landing cell rides along the line and holds preload for about
// six frames, then lets go, which fires the jump. Its priority is drawn once per take-off by difficulty.
#pragma once
#include "AI/AIDecisionModule.h"
#include "base/x_types.h"

class CAIPreLoadDM : public CAIDecisionModule {
  public:
    float createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) override;

    float randomPriority = 0; // drawn for the current take-off
    int aiCallCount = 0;      // frames since the episode began
    u32 _flags = 0;           // 0x2 while an episode runs
};
