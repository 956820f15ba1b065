#include "Models/HavokBike.h"

void HavokBike::limitMaximumSpeed() {}
void HavokBike::nitroBoost() {}
void HavokBike::getWheelieCondition() {}
void HavokBike::zeroVelocity() {}
void HavokBike::forceZeroVelocity() {}
