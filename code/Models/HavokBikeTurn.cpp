#include "Models/HavokBike.h"

void HavokBike::controlTurn(BikeControlValues&) {}
