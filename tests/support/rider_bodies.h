// The racers' thrown rider bodies as the race builds them: the master pack's rider hull (sub-file 80) as
// a description, then each racer's CRiderModel right after its bike, in the model's objects and as the
// bike's rider. Every body leaves the model and is deleted with the set (the hull and the description
// go with the race's registries).
#pragma once
#include "base/x_types.h"

#include <vector>

class CRiderModel;
struct Racers;

struct RiderBodies {
    explicit RiderBodies(Racers& racers);
    ~RiderBodies();
    RiderBodies(const RiderBodies&) = delete;
    RiderBodies& operator=(const RiderBodies&) = delete;

    // Racer i's rider body beside its bike (already built by Racers::initRacer).
    CRiderModel* add(unsigned i);

    Racers& racers;
    s32 descId = -1;
    std::vector<CRiderModel*> riders;
};
