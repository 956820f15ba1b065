/*
 * Gives racers' bikes a rider body in the shared model and takes those bodies out again at the
 * end. It borrows the pack and bikes of the Racers passed in, so that object must outlive every
 * call to add.
 */
#include "tests/support/rider_bodies.h"

#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "tests/support/racers.h"

RiderBodies::RiderBodies(Racers& r) : racers(r) {
    auto* desc = new CObjectDescription;
    CFileManager* fm = CFileManager::fileManagerPtr;
    // Without a pack the description is registered with no hull, so descId is still a real id.
    if (fm && r.pack) {
        auto* hull = new CHavokCollide(static_cast<u32*>(fm->loadSubFile(r.pack, 80)),
                                       static_cast<u32>(fm->getSubFileLength(r.pack, 80)));
        hull->createCollisionGeometry();
        desc->collisionIdList.push_back(CResourceStorage<CHavokCollide>::instance.add(hull));
    }
    descId = CResourceStorage<CObjectDescription>::instance.add(desc);
}

RiderBodies::~RiderBodies() {
    CModel* model = CModel::modelPtr;
    for (CRiderModel* rider : riders) {
        if (!model) continue; // a model deletes the objects still registered
        model->removeObject(rider);
        delete rider;
    }
}

CRiderModel* RiderBodies::add(unsigned i) {
    // An index past 7 or a racer without a bike yields null and leaves the model unchanged.
    HavokBike* b = i < 8 ? racers.bike[i] : nullptr;
    if (!b) return nullptr;
    auto* rider = new CRiderModel(racers.bikeId[i], descId);
    rider->waistOffset = rqVector3d(0, 105, -12); // the sample rider's waist, as the rider view sets it
    CModel::getModelPtr()->objects.push_back(rider);
    b->rider = rider;
    riders.push_back(rider);
    return rider;
}
