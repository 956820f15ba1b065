#include "Models/HavokBike.h"

void HavokBike::jumpSpeed() {}
void HavokBike::landSpeed() {}
void HavokBike::preLoad() {}
void HavokBike::inAirAdjust() {}
void HavokBike::cancelJumpConsistency() {}
void HavokBike::cancelPreLoad() {}

float HavokBike::getTimeToLand() const { return (flags & (1u << BIKE_INAIR)) ? timeToLand : 0.0f; }
