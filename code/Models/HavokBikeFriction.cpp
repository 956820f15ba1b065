#include "Models/HavokBike.h"

unsigned int getTerrainFrictionType(unsigned int) { return 0; }
unsigned int getTerrainParticleType(unsigned int) { return 0; }

void HavokBike::getTerrainType() {}
void HavokBike::drivingOnObjects() {}
void HavokBike::dampenAngularVelocity() {}
void HavokBike::riderDisplacement() {}
