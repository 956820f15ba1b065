// Base of a model object that owns a raycast vehicle of the physics kit and copies its pose between the
// model (world units) and the vehicle's chassis body (kit units, turned a half turn about x).
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "Bases/MODEL/ObjectSystem.h"
#include "base/x_types.h"

#include <vector>

namespace Havok {
class RaycastVehicle;
}

class HavokVehicleObject : public CDynamicObject {
  public:
    explicit HavokVehicleObject(int descId);
    HavokVehicleObject() : HavokVehicleObject(-1) {}
    ~HavokVehicleObject() override {} // frees both arrays; the vehicle belongs to the derived class
    void update(float) override { updateModelObjectFromHavok(); }
    // The model pose to the chassis body: position x 0.01, orientation x the half turn about x.
    virtual void updateHavokFromModelObject();
    // The chassis body's pose to the model: orientation x the half turn, position x 100.
    virtual void updateModelObjectFromHavok();

    Havok::RaycastVehicle* vehicle; // null until a subclass builds one
    std::vector<u32> objects;
    std::vector<CObjectConnection> connections;
};
