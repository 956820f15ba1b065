// One of a computer rider's decision modules: it proposes an order and says how much it wants it. The
// decision maker keeps the order of the strictly highest priority; a tie keeps the earlier module.
#pragma once

class CAIControlPacket;
class CAIPreCalc;

class CAIDecisionModule {
  public:
    // Writes into the pass's shared working order; the priority it asks with (below 0 never wins).
    virtual float createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) = 0;
    virtual ~CAIDecisionModule() {}
};
