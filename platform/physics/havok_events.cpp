// The physics kit over Bullet: collision-group filtering (the pair table and the Bullet callbacks that
// apply it), the event delegator and the game's collision-event filter.
#include "platform/physics/havok_internal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>

namespace Havok {

namespace {

bool mayCollide(const RigidBody* a, const RigidBody* b) {
    if (!a || !b) return true;
    if (bodyIsStatic(a) && bodyIsStatic(b)) return false;
    const CollisionDetector* cd = g_current ? g_current->getCollisionDetector() : nullptr;
    if (!cd) return true;
    return cd->canCollide(a->m_internal->groupWord, b->m_internal->groupWord);
}

// Tests child shapes by their primitives' own groups, not the bodies' words. An accepted pair is
// noted for the heightfield's triangle walk; a refused one clears the note, so no later walk takes
// a stale hull.
bool childPairCallback(const btCollisionShape* s0, const btCollisionShape* s1) {
    const Primitive* p0 = static_cast<const Primitive*>(s0->getUserPointer());
    const Primitive* p1 = static_cast<const Primitive*>(s1->getUserPointer());
    const CollisionDetector* cd = g_current ? g_current->getCollisionDetector() : nullptr;
    bool ok = !p0 || !p1 || !cd || cd->canCollide(p0->m_collisionGroups, p1->m_collisionGroups);
    if (ok)
        noteGroundPair(s0, s1);
    else
        forgetGroundPair();
    return ok;
}

// Refuses only static pairs. Groups are checked in kitNearCallback, so an overlapping pair whose
// groups are disabled stays in the broadphase and can start colliding once the table changes.
struct KitOverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const RigidBody* a = bodyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const RigidBody* b = bodyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (a && b && bodyIsStatic(a) && bodyIsStatic(b)) return false;
        return true;
    }
};

btScalar combineFriction(const btCollisionObject* a, const btCollisionObject* b) {
    // Geometric mean: 0.4 and 0.9 give sqrt(0.36) = 0.6. The clamp keeps a negative product from
    // producing NaN.
    float f = std::sqrt(std::max(0.0f, a->getFriction() * b->getFriction()));
    return f;
}
btScalar combineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

} // namespace

void kitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                     const btDispatcherInfo& info) {
    const RigidBody* a = bodyOf(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject));
    const RigidBody* b = bodyOf(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject));
    bool ok = mayCollide(a, b);
    bool reset = false;
    if (a && b) {
        uint32_t changed = g_current && g_current->getCollisionDetector()
                               ? g_current->getCollisionDetector()->m_changedGroups
                               : 0;
        // A dirty flag on either body, or a changed group that either belongs to, forces a reset.
        // A word of 0b100 against changed groups 0b10100 shares bit 2, so the pair starts afresh
        // even if it may still collide.
        reset = a->m_internal->filterDirty || b->m_internal->filterDirty ||
                (changed & (a->m_internal->groupWord | b->m_internal->groupWord)) != 0;
    }
    // A pair switched off (or whose filtering changed) loses its contacts at once, so touching pairs
    // stop colliding in this very step.
    if ((!ok || reset) && pair.m_algorithm) {
        // The algorithm lives in the dispatcher's memory, so it is destroyed in place and its
        // block handed back. With the pointer null, defaultNearCallback creates a new one for a
        // pair still allowed.
        pair.m_algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
        pair.m_algorithm = nullptr;
    }
    // Cleared on both sides of the call so that a hull noted for one pair cannot filter the
    // triangles of another pair or of a later ray.
    forgetGroundPair();
    if (ok) btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    forgetGroundPair();
}

void installGlobals() {
    gCompoundChildShapePairCallback = childPairCallback;
    gCompoundCompoundChildShapePairCallback = childPairCallback;
    gCalculateCombinedFrictionCallback = combineFriction;
    gCalculateCombinedRestitutionCallback = combineRestitution;
}

btOverlapFilterCallback* newOverlapFilter() { return new KitOverlapFilter(); }

// ---------------------------------------------------------------- events

void EventDelegator::registerCallbackObject(EventCallback* cb, int id) {
    for (const Entry& e : m_entries)
        if (e.cb == cb && e.id == id) return;
    m_entries.push_back({cb, id});
}

void EventDelegator::unregisterCallbackObject(EventCallback* cb) {
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [cb](const Entry& e) { return e.cb == cb; }),
        m_entries.end());
}

void EventDelegator::processEvent(Event& e) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == e.m_eventID) m_entries[i].cb->receiveEvent(e);
}

void CollisionEventFilter::registerInterest(Primitive* a, Primitive* b, float threshold, float threshold2,
                                            int id) {
    for (Interest& i : m_interests)
        if (i.a == a && i.b == b) {
            i.threshold = threshold;
            i.threshold2 = threshold2;
            i.id = id;
            return;
        }
    m_interests.push_back({a, b, threshold, threshold2, id});
}

void CollisionEventFilter::removeInterest(Primitive* a) {
    m_interests.erase(std::remove_if(m_interests.begin(), m_interests.end(),
                                     [a](const Interest& i) { return i.a == a || i.b == a; }),
                      m_interests.end());
}

bool CollisionEventFilter::passes(const CollisionEvent& ce, Primitive* self, Primitive* other,
                                  int& id) const {
    // The first match in registration order decides the id. A null b accepts any partner, and an
    // m_nrv equal to the threshold passes.
    for (const Interest& i : m_interests)
        if (i.a == self && (!i.b || i.b == other) && ce.m_nrv >= i.threshold) {
            id = i.id;
            return true;
        }
    return false;
}

void CollisionEventFilter::processEvent(Event& e) {
    if (e.m_eventID != CollisionEvent::defaultID) {
        if (m_next) m_next->processEvent(e);
        return;
    }
    auto& ce = static_cast<CollisionEvent&>(e);
    int id = 0;
    // An interest names its own primitive first, so the event is tried both ways round, with A's
    // interests taking precedence. An event that matches no interest stops here.
    if (passes(ce, ce.m_objectA, ce.m_objectB, id) || passes(ce, ce.m_objectB, ce.m_objectA, id)) {
        // EventDelegator selects callbacks by this id, so the rewrite has to come before the event
        // is passed on.
        ce.m_eventID = id;
        if (m_next) m_next->processEvent(ce);
    }
}

// ---------------------------------------------------------------- collision detector

CollisionDetector::CollisionDetector(float tolerance) : m_tolerance(tolerance) {
    for (uint32_t& w : m_enabled) w = 0xFFFFFFFFu;
}

void CollisionDetector::setPair(int a, int b, bool on) {
    if (a < 1 || a > 32 || b < 1 || b > 32) return;
    // Groups count from 1 and bits from 0: for a = 3 and b = 5, aa is 0x4 and ba is 0x10, so row 2
    // changes bit 4 and row 4 changes bit 2. Writing both rows keeps the table symmetric, and
    // canCollide reads only the rows of its first word.
    uint32_t ba = 1u << (b - 1), aa = 1u << (a - 1);
    bool was = (m_enabled[a - 1] & ba) != 0;
    // A call that changes nothing must not mark the groups, or kitNearCallback would drop live
    // contacts.
    if (was == on) return;
    if (on) {
        m_enabled[a - 1] |= ba;
        m_enabled[b - 1] |= aa;
    } else {
        m_enabled[a - 1] &= ~ba;
        m_enabled[b - 1] &= ~aa;
    }
    m_changedGroups |= aa | ba;
}

bool CollisionDetector::isCollisionEnabled(int a, int b) const {
    if (a < 1 || a > 32 || b < 1 || b > 32) return false;
    return (m_enabled[a - 1] >> (b - 1)) & 1u;
}

// True when at least one group of wa is enabled with one of wb. Each turn takes the lowest set bit
// and clears it, so 0b0110 visits rows 1 and 2. An empty word on either side gives false.
bool CollisionDetector::canCollide(uint32_t wa, uint32_t wb) const {
    while (wa) {
        int i = __builtin_ctz(wa);
        if (m_enabled[i] & wb) return true;
        wa &= wa - 1;
    }
    return false;
}

} // namespace Havok
