// Members the crash, collision, checkpoint, dust, vibration and cheat code fills; empty until then.
#include "Models/HavokBike.h"

void HavokBike::checkForAbruptVelocityChange() {}
void HavokBike::alwaysCrash() {}
void HavokBike::groundCrash() {}
void HavokBike::inAirCrash() {}
void HavokBike::checkForWorldEdgeCrash() {}
void HavokBike::startCrash(unsigned) {}
void HavokBike::crash() {}
void HavokBike::dampenCrashVelocity(Havok::RigidBody*) {}
bool HavokBike::nearObjects(rqVector3d) { return false; }
void HavokBike::recover() {}
void HavokBike::crashUpdate() {}
void HavokBike::crashHitUpdate() {}
