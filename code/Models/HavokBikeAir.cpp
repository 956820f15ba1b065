#include "Models/HavokBike.h"

void HavokBike::controlInAir(BikeControlValues&) {}
