#include "Models/HavokBike.h"

void HavokBike::findSplineCrashResetPos() {}
void HavokBike::findNonSplineCrashResetPos() {}
void HavokBike::getLastValidPosOrient(rqVector3d, rqVector3d) {}
void HavokBike::setStartPos(rqVector3d, rqVector3d) {}
void HavokBike::resetVars() {}
