// Stunts: in the air after a preloaded take-off or a landing cell, picks a stunt the jump has time for
// and plays its button sequence one step a pass; on the ground now and then asks for a wheelie.
#pragma once
#include "AI/AIDecisionModule.h"
#include "base/x_types.h"
#include "stunts/StuntNode.h"

class CAIStuntDM : public CAIDecisionModule {
  public:
    CAIStuntDM();
    float createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) override;

    int wheelieTime;  // passes of wheelie still to ask for
    int wheelieCheck; // passes until the next wheelie draw
    int airTime;      // the stunt's budget, 2 a frame; -1 on the ground, 0 while none is chosen
    int palTime;      // 5/6 of airTime; the stunt plays while it is above 0
    int topAirTime;
    u32 caughtALoad;   // passes since the last aiPreLoad cell
    u32 caughtADouble; // passes since the last jumpLand cell
    stuntName airType;
    u32 stuntIndex; // next entry of stuntInstructions
    stuntDir stuntInstructions[32];
    stuntType stuntI2;
    u32 stuntFlags; // 0x1 a neutral step was just put in; 0x4 hold the last direction
};
