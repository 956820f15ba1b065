// Steps shared by the crash start of the state machine and the world-edge throw: the riding input parked,
// the centre-of-mass shift undone, the crash collisions switched on, the crash body freed, the race
// camera's mode, and a body's collidables made phantoms or solid.
#pragma once
#include "Common/rqmath.h"
#include "platform/physics/havok.h"

class HavokBike;

namespace bikecrash {

// Every collidable of the body a phantom (true) or solid (false).
void setPhantom(Havok::RigidBody* body, bool phantom);
// The driver input zeroed, the packet and the 19 amounts parked until the bike rides again.
void suspendRidingInput(HavokBike* b);
// The chassis's centre of mass and the wheel hard points back where construction put them.
void undoCentreOfMassShift(HavokBike* b);
// Bike and rider against every other racer's bike and rider; the rider against world groups 3 and 5,
// and for a human bike 2 and 4 too.
void crashCollisionsOn(HavokBike* b);
// The crash body unpinned and simulated; solid again on a computer bike.
void releaseCrashBody(HavokBike* b);
// The crash camera (mode 2) or the follow camera (mode 1) for the screen's own bike: bike 0, and bike 1
// in split screen.
void setRaceCameraMode(HavokBike* b, int mode);
// The world-edge throw's angle in degrees from the ground's y under the bike and the highest ground's y
// toward the middle (y down): 40 less one per 200 units of height, 1 to 30.
f32 worldEdgeThrowAngle(f32 groundY, f32 highestY);
// In tag mode a bike that is it gives the tag up, its time as it counted; true when it did.
bool dropTag(HavokBike* b);
// v shortened to length max when longer (kit units).
Havok::Vector3 capped(const Havok::Vector3& v, f32 max);

} // namespace bikecrash
