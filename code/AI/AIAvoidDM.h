// Avoidance: steers away from bikes close ahead or beside the rider, and brakes or keeps going to dodge
// a predicted crossing. Silent in the air.
#pragma once
#include "AI/AIDecisionModule.h"

class CAIAvoidDM : public CAIDecisionModule {
  public:
    float createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) override;
};
