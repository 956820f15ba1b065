#include "Models/HavokBike.h"

void HavokBike::findDistancesToGround() {}
void HavokBike::bikeTerrainInfo() {}
void HavokBike::crashFindDistancesToGround() {}
void HavokBike::crashResetPoints() {}
