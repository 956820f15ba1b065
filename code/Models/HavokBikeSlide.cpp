#include "Models/HavokBike.h"

void HavokBike::controlPowerSlide(BikeControlValues&) {}
