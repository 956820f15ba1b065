// Limb inverse kinematics of the rider: one job per limb, serviced each rider-view update. While the rider
// sits on a human player's bike the view moves his body by the bike's sway and bends each arm and leg so
// the hand or foot stays where the riding motion put it.
#pragma once
#include "Common/rqmath.h"
#include "base/x_types.h"

class CRiderView;

typedef u32 _IKType;
constexpr _IKType IK_TYPE_LIMB_TO_TARGETPOS = 0, IK_TYPE_LIMB_TO_STD = 1, IK_NUM_TYPES = 2;
constexpr _IKType IK_DUMMY = static_cast<_IKType>(-1);

struct _ikProcess {
    _IKType type;
    u32 animPart;
    u32 limb; // end bone (low 16 bits): 13 right hand, 8 left hand, 25 right foot, 20 left foot
    u32 opponentsID;
    u32 bone;
    u32 flags;
    f32 percent;
    f32 currentPercent;
    rqVector3d totalDisplace;
    rqVector3d displace;
    rqVector3d target; // where the end bone must reach, in the frame of the view's bone palette
    void (*getTargetFunc)(void* view, void* job, rqVector3d* out);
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
void IK_FillIKStructure(_ikProcess* p, unsigned short limb, unsigned int type, float step);
void IK_SetFlag(_ikProcess* p, unsigned short flag);
// The limb bone's current position (the fourth row of its palette matrix) into out, or into the job's
// target when out is null.
void IK_GetStandardScaleTarget(void* view, void* job, rqVector3d* out);
// Bends the job's limb toward its target: rewrites the view's angles of the top joint, the middle joint
// and the end bone. A limb whose chain leaves the skeleton is skipped with a console line.
void IK_ServiceProcess(CRiderView* view, _ikProcess* p);
void IK_CalculateIKVector(CRiderView* view, _ikProcess* p);
// Inverse of a rigid transform (rotation rows 0-2, translation row 3).
void IK_Invert(rqMatrix4* out, rqMatrix4* in);
// Called with every job IK_ServiceProcess is given, before it is serviced, when set (tests watch the
// calls, their order and targets).
extern void (*IK_ServiceObserver)(CRiderView* view, _ikProcess* p);
