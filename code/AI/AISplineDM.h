// Line following: steers the rider along its racing line at the line's speed, fires nitro on nitro
// ground and starts power slides in sharp turns. Its priority grows with the distance off the line.
#pragma once
#include "AI/AIDecisionModule.h"

class CAISplineDM : public CAIDecisionModule {
  public:
    float createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) override;

    int offPowerSlide = 0; // passes since the start or since a slide met a breakaway; 31 allows one
};
