// The physics kit, all of it: include this one header.
#pragma once
#include "platform/physics/havok_constraint.h"
#include "platform/physics/havok_heightfield.h"
#include "platform/physics/havok_math.h"
#include "platform/physics/havok_vehicle.h"
#include "platform/physics/havok_world.h"
