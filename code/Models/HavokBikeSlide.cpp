#include "Models/HavokBike.h"

void HavokBike::controlPowerSlide(BikeControlValues&) {}

void HavokBike::powerSlideCounters(BikeControlValues&) {}
