#include "Models/HavokBike.h"

float getSlopePoint(float, float, float, float, float, float, float) { return 0; }

void HavokBike::control() {}

void HavokBike::chooseBikeState(BikeControlValues&) {}

void HavokBike::controlSimpleState(BikeControlValues&) {}
