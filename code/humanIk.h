// Limb inverse kinematics of the rider: one job per limb, serviced each rider-view update.
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

class CRiderView;

typedef u32 _IKType;
constexpr _IKType IK_TYPE_LIMB_TO_TARGETPOS = 0, IK_TYPE_LIMB_TO_STD = 1;

struct _ikProcess {
    _IKType type;
    u32 animPart;
    u32 limb; // 13 right hand, 8 left hand, 25 right foot, 20 left foot
    u32 opponentsID;
    u32 bone;
    u32 flags;
    f32 percent;
    f32 currentPercent;
    rqVector3d totalDisplace;
    rqVector3d displace;
    rqVector3d target; // world position the limb end should reach
    void (*getTargetFunc)(_ikProcess*);
};

// The four limb jobs of a rider.
struct _humanIk {
    _ikProcess* ikpRightHand;
    _ikProcess* ikpLeftHand;
    _ikProcess* ikpRightFoot;
    _ikProcess* ikpLeftFoot;
};

// Fill a job for the limb with the type and percent 1.0; return 1.
int IK_SetupRightHand(_ikProcess* p, unsigned int type);
int IK_SetupLeftHand(_ikProcess* p, unsigned int type);
int IK_SetupRightFoot(_ikProcess* p, unsigned int type);
int IK_SetupLeftFoot(_ikProcess* p, unsigned int type);
void IK_SetFlag(_ikProcess* p, unsigned short flag);
// Turns the rider view's current pose toward the job's target. For now it only reports the job to the
// observer below, when one is set (tests follow the calls, their order and targets).
void IK_ServiceProcess(CRiderView* view, _ikProcess* p);
extern void (*IK_ServiceObserver)(CRiderView* view, _ikProcess* p);
