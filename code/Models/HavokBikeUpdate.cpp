#include "Models/HavokBike.h"

void HavokBike::update(float) {}
void HavokBike::updateHavokFromModelObject() {}
void HavokBike::updateModelObjectFromHavok() {}
void HavokBike::validPositionOrientationCheck(Havok::Vector3, Havok::Quaternion) {}
void HavokBike::updateModelWorld() {}
void HavokBike::collisionGroupUpdate() {}
void HavokBike::speedometerUpdate() {}
void HavokBike::tagModeUpdate() {}
