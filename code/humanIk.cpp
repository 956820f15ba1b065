#include "humanIk.h"

namespace {
int setup(_ikProcess* p, unsigned int type, u32 limb) {
    p->type = type;
    p->limb = limb;
    p->percent = 1.0f;
    return 1;
}
} // namespace

int IK_SetupRightHand(_ikProcess* p, unsigned int type) { return setup(p, type, 13); }
int IK_SetupLeftHand(_ikProcess* p, unsigned int type) { return setup(p, type, 8); }
int IK_SetupRightFoot(_ikProcess* p, unsigned int type) { return setup(p, type, 25); }
int IK_SetupLeftFoot(_ikProcess* p, unsigned int type) { return setup(p, type, 20); }
void IK_SetFlag(_ikProcess* p, unsigned short flag) { p->flags |= flag; }
void (*IK_ServiceObserver)(CRiderView*, _ikProcess*) = nullptr;

void IK_ServiceProcess(CRiderView* view, _ikProcess* p) {
    if (IK_ServiceObserver) IK_ServiceObserver(view, p);
}
