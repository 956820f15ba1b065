/*
 * Turns touches on phantom bodies into race state: pickups change the score or the tag, while
 * landing and jump areas set flags in the bike's statistics. All three kinds mark their primitives
 * as phantoms when built, join the toolkit through one helper, and in their handlers first look
 * for the bike and then check the phase of the event. A pickup that has been cleaned up stays
 * allocated on the shared removedList until clearRemovedList deletes it.
 */
#include "Models/HavokPickupObject.h"

#include "Bases/MODEL/model.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Models/HavokBike.h"
#include "Models/HavokJumpObject.h"
#include "Models/HavokLandObject.h"
#include "Models/RiderModel.h"
#include "RqGame.h"
#include "world/WorldView.h"

#include <cmath>

std::vector<CHavokPickupObject*> CHavokPickupObject::removedList;
s32 CHavokPickupObject::removedListSize = 0;

namespace {

void makePhantom(Havok::RigidBody* body) {
    if (body)
        for (Havok::Primitive* p : body->getCollidableList()) p->m_isPhantom = true;
}

// Into the toolkit at the origin, then placed; not into the intersection solver.
void addToToolkit(HavokRigidObject* o) {
    Havok::Toolkit* tk = CModel::getModelPtr()->havokToolkit;
    for (int i = 0, n = o->getRigidBodyCount(); i < n; ++i)
        if (Havok::RigidBody* b = o->getRigidBody(i))
            tk->addRigidBody(b, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());
    o->updateHavokFromModelObject();
}

// The bike that touched: the bike itself, or the bike of a thrown rider when riders count.
HavokBike* toucherBike(CModelObject* other, bool ridersCount) {
    if (auto* bike = dynamic_cast<HavokBike*>(other)) return bike;
    if (!ridersCount) return nullptr;
    auto* rider = dynamic_cast<CRiderModel*>(other);
    CModel* model = CModel::modelPtr;
    if (!rider || !model || rider->bikeId < 0 || static_cast<size_t>(rider->bikeId) >= model->objects.size())
        return nullptr;
    // bikeId is an index into the model's objects, hence the range check above; the cast gives
    // null when the object in that slot is not a bike.
    return dynamic_cast<HavokBike*>(model->objects[rider->bikeId]);
}

// Events of another kind carry no phase here and count as a beginning; the id is tested first
// because the downcast is valid only for a penetration event.
u32 phaseOf(const Havok::CollisionEvent& e) {
    return e.m_eventID == Havok::PhantomPenetrationEvent::defaultID
               ? static_cast<const Havok::PhantomPenetrationEvent&>(e).m_phase
               : static_cast<u32>(Havok::PhantomPenetrationEvent::PHASE_BEGIN);
}

} // namespace

CHavokPickupObject::CHavokPickupObject(int descId) : CHavokStaticRigidObject(descId) {
    makePhantom(rigidBody);
    objectOn = 1;
}

void CHavokPickupObject::update(float) {
    // A rotation quaternion holds half the angle, so 0.05235988 radians, which is 3 degrees, turns
    // the model by 6, a full turn in 60 updates.
    const f32 c = cosf(0.05235988f), s = sinf(0.05235988f);
    _quaternion turn{c, {0.0f, s, 0.0f}};
    _quaternion q = qOrientation;
    qOrientation.mult(&q, &turn);
}

void CHavokPickupObject::cleanup() {
    // The list takes over ownership and does not look for duplicates, so cleanup has to run once
    // per pickup, or clearRemovedList would delete it twice.
    removedList.push_back(this);
    removedListSize = static_cast<s32>(removedList.size());
    CHavokStaticRigidObject::cleanup();
}

void CHavokPickupObject::clearRemovedList() {
    for (CHavokPickupObject* p : removedList) delete p;
    removedList.clear();
    removedListSize = 0;
}

void CHavokPickupObject::updateModelWorld() { addToToolkit(this); }

void CHavokPickupObject::phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e) {
    HavokBike* bike = toucherBike(other, true);
    // Only the beginning of a touch counts, so staying inside does not score again.
    if (!bike || phaseOf(e) != Havok::PhantomPenetrationEvent::PHASE_BEGIN) return;
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!desc || !desc->typeInfo) return;
    switch (desc->typeInfo->objType) {
    case 22:
        bike->bikeStats.stuntScore += 500;
        bike->bikeStats.pickupsFound += 1;
        bike->bikeStats.updateStuntAdvantage();
        // After the removal only the bike is touched, not this pickup's own members.
        if (CModel* model = CModel::modelPtr) model->removeObject(this);
        bike->bonusPickupFlag = true;
        break;
    case 23:
        // Once the tag is taken, further touches are ignored while objectOn is 0.
        if (!objectOn) break;
        bike->bikeStats.startTimeIt = globalTime;
        CRqGame::whosIt = static_cast<s32>(bike->bikeStats.index);
        objectOn = 0;
        if (rigidBody) rigidBody->setActive(false, true);
        break;
    default: break;
    }
}

CHavokLandObject::CHavokLandObject(int descId) : CHavokStaticRigidObject(descId) { makePhantom(rigidBody); }

void CHavokLandObject::updateModelWorld() { addToToolkit(this); }

void CHavokLandObject::phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e) {
    // A thrown rider does not count for the areas, only the bike itself.
    HavokBike* bike = toucherBike(other, false);
    if (!bike) return;
    const u32 phase = phaseOf(e);
    if (phase == Havok::PhantomPenetrationEvent::PHASE_BEGIN) bike->bikeStats.inTargetLandArea = true;
    if (phase == Havok::PhantomPenetrationEvent::PHASE_END) bike->bikeStats.inTargetLandArea = false;
}

CHavokJumpObject::CHavokJumpObject(int descId) : CHavokStaticRigidObject(descId) { makePhantom(rigidBody); }

void CHavokJumpObject::updateModelWorld() { addToToolkit(this); }

void CHavokJumpObject::phantomCollisionHandler(CModelObject* other, const Havok::CollisionEvent& e) {
    HavokBike* bike = toucherBike(other, false);
    if (!bike) return;
    const u32 phase = phaseOf(e);
    if (phase == Havok::PhantomPenetrationEvent::PHASE_BEGIN) bike->bikeStats.inTargetJumpArea = true;
    if (phase == Havok::PhantomPenetrationEvent::PHASE_END) {
        bike->bikeStats.inTargetJumpArea = false;
        // Set on leaving, so the count of 20 starts afresh each time the bike goes out.
        bike->bikeStats.inTargetJumpAreaTime = 20;
    }
}
