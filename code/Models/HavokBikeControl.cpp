#include "Models/HavokBike.h"

void HavokBike::applyControl(BikeControlValues&) {}
