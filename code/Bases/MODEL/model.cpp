/*
 * Ties the physics kit to the list of game objects. The constructor wires the kit so that a
 * contact goes from the resolver through the event filter to the delegator, on to a callback proxy
 * and then to the owners found in the entities' m_userInfo; penetration events skip the filter.
 * These callbacks run inside stepTo, so objects hear of contacts before their own update in the
 * same sub-step. removeObject empties a slot without erasing it, so the other objects keep their
 * ids. Teardown goes from the objects to the event filter to the toolkit.
 */
#include "Bases/MODEL/model.h"

#include "Common/Util.h"
#include "Common/rqnew.h"
#include "Common/timer.h"
#include "PauseObj.h"

CModel* CModel::modelPtr = nullptr;

// modelPtr is assigned only once the constructor has returned, so nothing run by the constructor
// may call getModelPtr: it would build a second model.
CModel* CModel::getModelPtr() {
    if (!modelPtr) {
        modelPtr = newModelPtr();
        setFileAndLine(modelPtr, __FILE__, __LINE__);
    }
    return modelPtr;
}

CModel* CModel::newModelPtr() { return new CModel; }

CModel::CModel()
    : havokWorld(nullptr), worldId(0), updateCount(0), updatesPerFrame(0), lastUpdateThisFrame(0) {
    havokToolkit = new Havok::Toolkit(1);
    havokToolkit->getDefaultRigidCollection()->setODESolver(Havok::EULER);

    Havok::HavokObjectCleanup* cleanup = havokToolkit->getDefaultCleanup();
    Havok::CollisionDetector* old = havokToolkit->getDefaultCollisionDetector();
    // The default detector is taken off the cleanup list before it is deleted here, so the list
    // keeps no pointer to a dead object. Its replacement goes onto the list instead.
    if (old) {
        cleanup->forget(old);
        delete old;
    }
    auto* detector = new Havok::CollisionDetector(0.2f);
    havokToolkit->setDefaultCollisionDetector(detector);
    cleanup->remember(detector);
    Havok::Subspace* subspace = havokToolkit->getDefaultSubspace();
    subspace->setCollisionDetector(detector);

    havokWorld = havokToolkit->getDefaultWorld();
    subspace->setGravity(Havok::Vector3(0, 15.1074f, 0)); // +y is down

    eventFilter = new Havok::CollisionEventFilter(subspace->getEventDelegator(), subspace);
    subspace->getResolver()->setEventPipe(eventFilter);
    subspace->setPenetrationEventPipe(subspace->getEventDelegator());

    auto* collide = new Havok::EventCallbackProxy<CModel>(this, &CModel::onCollide);
    cleanup->remember(collide);
    subspace->registerCallbackObject(collide, Havok::CollisionEvent::defaultID);
    auto* phantom = new Havok::EventCallbackProxy<CModel>(this, &CModel::onPhantomCollide);
    cleanup->remember(phantom);
    subspace->registerCallbackObject(phantom, Havok::PhantomPenetrationEvent::defaultID);

    detector->disableCollisionGroups(1, 2);
    detector->disableCollisionGroups(1, 6);
    detector->disableCollisionGroups(6, 6);
    detector->disableCollisionGroups(2, 2);
    detector->enableCollisionGroups(4, 1);
    detector->enableCollisionGroups(4, 2);
    detector->enableCollisionGroups(4, 4);
    detector->disableCollisionGroups(5, 1);
    detector->disableCollisionGroups(5, 2);
    detector->enableCollisionGroups(5, 4);
    detector->enableCollisionGroups(5, 5);
}

CModel::~CModel() {
    // An object registered in two slots is deleted once: its later slots are emptied first.
    for (size_t i = 0; i < objects.size(); ++i) {
        CModelObject* o = objects[i];
        if (!o) continue;
        // Starting at i clears the object's own slot too, so no slot points at it while its
        // destructor runs.
        for (size_t j = i; j < objects.size(); ++j)
            if (objects[j] == o) objects[j] = nullptr;
        delete o;
    }
    objects.clear();
    // The resolver must let go of the filter before the filter is deleted, and the toolkit goes
    // last because the resolver is reached through it.
    havokToolkit->getDefaultSubspace()->getResolver()->setEventPipe(nullptr);
    delete eventFilter;
    eventFilter = nullptr;
    delete havokToolkit;
    havokToolkit = nullptr;
    havokWorld = nullptr;
    // A model from newModelPtr that was never stored leaves the shared pointer alone.
    if (modelPtr == this) modelPtr = nullptr;
}

void CModel::processPackets(std::vector<CPacket>& packets, float currentTime) {
    for (const CPacket& p : packets)
        if (p._type == PKT_ACTION) processActionPacket(p, currentTime);
}

void CModel::processActionPacket(const CPacket& pkt, float currentTime) {
    // An id outside the list is dropped like an empty slot.
    if (pkt._affectedObject < 0 || static_cast<size_t>(pkt._affectedObject) >= objects.size()) return;
    // The cast gives null both for an empty slot and for an object of another class, so one test
    // drops both.
    auto* target = dynamic_cast<CDynamicObject*>(objects[pkt._affectedObject]);
    if (target) target->doAction(pkt, currentTime);
}

void CModel::update(float _time) {
    updateCount += 1;
    lastUpdateThisFrame = updateCount == updatesPerFrame ? 1 : 0;
    if (CPauseObj::pauseSwitch != 1) {
        CTimer::getTimerPtr();
        havokWorld->stepTo(_time, 1);
    }
    if (CPauseObj::pauseSwitch == 1 && CPauseObj::pauseDraw == 0) CUtil::UpdateCamera(_time);
    // The pause state is read afresh for each object: an update that ends the pause applies to the
    // objects after it. The list is not appended to during the pass.
    for (size_t i = 0; i < objects.size(); ++i) {
        CModelObject* o = objects[i];
        if (!o) continue;
        // While paused, the one exempt object is updated whatever its maxUpdates. Otherwise
        // maxUpdates counts sub-steps back from the end of the frame: with updatesPerFrame 2, the
        // first sub-step leaves 2 - 1 = 1 and runs objects with maxUpdates of 2 or more, and the
        // second leaves 0, so 1 is enough.
        if (CPauseObj::pauseSwitch == 1) {
            if (o == CPauseObj::selfPauseObject) o->update(_time);
        } else if (updatesPerFrame - updateCount < o->maxUpdates) {
            o->update(_time);
        }
    }
}

void CModel::removeObject(CModelObject* obj) {
    for (CModelObject*& slot : objects) {
        if (slot != obj || !obj) continue;
        // The slot still holds obj while cleanup runs, and an object in two slots is cleaned up
        // twice.
        obj->cleanup();
        slot = nullptr;
    }
}

namespace {
// Bit 0 of the group word is group 1.
inline bool inGroupOne(const Havok::Primitive* p) { return p && (p->m_collisionGroups & 1u); }

// m_userInfo is cast without a run-time check, so whatever sets it must store a CDynamicObject
// pointer or null.
inline CDynamicObject* ownerOf(const Havok::Primitive* p) {
    if (!p || !p->getEntity()) return nullptr;
    return static_cast<CDynamicObject*>(p->getEntity()->m_userInfo);
}

// Both sides' handler, A first; an event touching group 1 reaches nobody.
void forward(Havok::Event& e, void (CDynamicObject::*handler)(CModelObject*, const Havok::CollisionEvent&)) {
    auto& ce = static_cast<Havok::CollisionEvent&>(e);
    if (inGroupOne(ce.m_objectA) || inGroupOne(ce.m_objectB)) return;
    // Both owners are looked up before either handler runs, so what A's handler does cannot change
    // which partner B is told about. A side without an owner is passed on as null, and handlers
    // must accept that.
    CDynamicObject* a = ownerOf(ce.m_objectA);
    CDynamicObject* b = ownerOf(ce.m_objectB);
    if (a) (a->*handler)(b, ce);
    if (b) (b->*handler)(a, ce);
}
} // namespace

void CModel::onCollide(Havok::Event& e) { forward(e, &CDynamicObject::collisionHandler); }

void CModel::onPhantomCollide(Havok::Event& e) { forward(e, &CDynamicObject::phantomCollisionHandler); }
