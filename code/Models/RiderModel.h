// The physical rider: a rigid physics object that sits on its bike and is thrown in crashes.
#pragma once
#include "Common/rqmath.h"
#include "Models/HavokRigidObject.h"
#include "Models/RiderCrashState.h"

class CRiderModel : public HavokRigidObject {
  public:
    CRiderModel() {}
    // Once-per-frame work in the model's last sub-step.
    void update(float) override {}

    s32 bikeId = -1;    // model id of its bike
    u32 riderState = 0; // 0 while sitting on the bike
    RiderCrashState riderCrashState = ONGROUND_ROLLING_LOG;
    rqVector3d riderCenterOfMassPos{0, 0, 0}; // kept up to date while thrown
    rqVector3d waistOffset{0, 0, 0};          // written once by the rider view
    rqVector3d headOffset{0, 0, 0};
    rqVector3d LFootOffset{0, 0, 0};
    bool crashing = false;      // thrown off the bike
    bool crashOnGround = false; // the thrown rider touches the ground
    bool crashMoving = false;   // and still moves along it
};
