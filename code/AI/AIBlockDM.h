// Blocking: moves into the path of a bike coming up fast from behind. Silent in the air.
#pragma once
#include "AI/AIDecisionModule.h"

class CAIBlockDM : public CAIDecisionModule {
  public:
    float createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) override;
};
