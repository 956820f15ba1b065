// The physics kit over Bullet: subspace, world and toolkit, and the step (actions, the game's writes,
// the solver, phantom phases and the delivery of events).
#include "platform/physics/havok_internal.h"

#include <algorithm>
#include <cstdio>

namespace Havok {

// Runs a physics subspace on top of Bullet and reports what touched what. Each step copies the
// game's poses, velocities and forces into Bullet, runs the actions, solves once and copies the
// results back. Contacts are gathered inside the solve into a shared list of pending events;
// phantom overlaps are compared with the previous step's to find beginnings and ends. Events go
// out only after the bodies hold their new state, so handlers may remove bodies, which marks those
// bodies' events dead. The world, toolkit, clean-up list and intersection solver drive the
// subspace, own objects or keep lists of bodies.
struct PendingEvent {
    uint32_t serialA, serialB;
    int indexA, indexB;
    bool phantom;
    uint32_t phase;
    // Set by leaveBullet when one of the two bodies is removed. The entry stays in place, because
    // step may be walking the list by index at that moment.
    bool dead;
    CollisionEvent ev;
};

// One touching pair of primitives. Serials and indices form the sort key rather than the pointers,
// so the order doesn't depend on where objects lie in memory. collectContacts puts the body with
// the lower serial in A, so a pair has the same key whichever way round Bullet lists it.
struct Overlap {
    uint32_t serialA, serialB;
    int indexA, indexB;
    Primitive* a;
    Primitive* b;
    bool operator<(const Overlap& o) const {
        if (serialA != o.serialA) return serialA < o.serialA;
        if (serialB != o.serialB) return serialB < o.serialB;
        if (indexA != o.indexA) return indexA < o.indexA;
        return indexB < o.indexB;
    }
    bool same(const Overlap& o) const { return !(*this < o) && !(o < *this); }
};

class KitDynamicsWorld;

// The Bullet objects are created in Subspace's constructor and deleted in its destructor. The
// lists are working state of step: collectContacts refills pending, stepOverlaps and penetrations,
// while overlaps carries over to the next step.
struct SubspaceInternal {
    btDefaultCollisionConfiguration* config;
    btCollisionDispatcher* dispatcher;
    btDbvtBroadphase* broadphase;
    btSequentialImpulseConstraintSolver* solver;
    KitDynamicsWorld* world;
    btOverlapFilterCallback* filter;
    host::vector<PendingEvent> pending;
    host::vector<Overlap> overlaps; // phantom overlaps of the last step
    host::vector<Overlap> stepOverlaps;
    host::vector<Overlap> penetrations;
    bool dispatching = false;
};

// The subspace being stepped, null outside any step. step restores the previous value at its end,
// so a step nested in another leaves the outer one current.
Subspace* g_current = nullptr;

namespace {

Primitive* primitiveAt(const RigidBody* b, int index) {
    // A height field has one primitive, and the index Bullet gives for it is not a primitive
    // index, so it maps to the first. An index out of range, such as -1, maps there too. Null
    // comes back only for a body with no primitives.
    if (b->m_primitives.empty()) return nullptr;
    if (b->m_internal->heightField || index < 0 || index >= int(b->m_primitives.size()))
        return b->m_primitives[0];
    return b->m_primitives[size_t(index)];
}

bool stateFinite(const RigidBody* b) {
    return b->m_displayPosition.isFinite() && b->m_rotation.isFinite() && b->m_linearVelocity.isFinite() &&
           b->m_angularVelocity.isFinite() && b->m_forceAccum.isFinite() && b->m_torqueAccum.isFinite();
}

void report(const RigidBody* b) {
    std::fprintf(
        stderr, "physics: body %u has an invalid position, velocity or force; held at its last valid state\n",
        unsigned(b->m_serial));
}

// Reported once per occurrence; the body goes back to its last valid pose, at rest.
void holdAtLastValid(RigidBody* b) {
    report(b);
    BodyInternal* bi = b->m_internal;
    b->m_displayPosition = bi->validDisplayPosition;
    b->m_rotation = bi->validRotation;
    b->updatePositionFromDisplay();
    b->m_linearVelocity.setZero();
    b->m_angularVelocity.setZero();
    b->m_forceAccum.setZero();
    b->m_torqueAccum.setZero();
    // Bullet still has the old pose. Called from the first pass of step, this flag makes the next
    // lines there push the restored pose at once; called from the pass that reads results back,
    // the push waits for the next step.
    bi->poseDirty = true;
}

} // namespace

// ---------------------------------------------------------------- the Bullet world

class KitDynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    KitDynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                     btCollisionConfiguration* c, Subspace* owner)
        : btDiscreteDynamicsWorld(d, b, s, c), m_owner(owner) {}

  protected:
    // Contacts are known here and velocities are still those from before the contact response.
    void solveConstraints(btContactSolverInfo& info) override {
        collectContacts();
        btDiscreteDynamicsWorld::solveConstraints(info);
    }

  private:
    void collectContacts();
    Subspace* m_owner;
};

// Turns Bullet's contact manifolds into at most one collision event per ordered pair of
// primitives, plus the raw overlap and penetration lists that step sorts and strips of duplicates
// later. It starts by emptying all three lists, so they describe this step only.
void KitDynamicsWorld::collectContacts() {
    SubspaceInternal* in = m_owner->m_internal;
    in->pending.clear();
    in->stepOverlaps.clear();
    in->penetrations.clear();
    btDispatcher* d = getDispatcher();
    int manifolds = d->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* mf = d->getManifoldByIndexInternal(m);
        int np = mf->getNumContacts();
        if (np == 0) continue;
        RigidBody* b0 = bodyOf(mf->getBody0());
        RigidBody* b1 = bodyOf(mf->getBody1());
        if (!b0 || !b1) continue;
        // The older body, with the lower serial, becomes A. Primitives and normal are swapped
        // along with the bodies, so all later comparisons can rely on serialA being the smaller.
        bool swap = b1->m_serial < b0->m_serial;
        RigidBody* bodyA = swap ? b1 : b0;
        RigidBody* bodyB = swap ? b0 : b1;
        for (int i = 0; i < np; ++i) {
            const btManifoldPoint& cp = mf->getContactPoint(i);
            Primitive* p0 = primitiveAt(b0, cp.m_index0);
            Primitive* p1 = primitiveAt(b1, cp.m_index1);
            if (!p0 || !p1) continue;
            Primitive* pa = swap ? p1 : p0;
            Primitive* pb = swap ? p0 : p1;
            Overlap ov{bodyA->m_serial, bodyB->m_serial, pa->m_index, pb->m_index, pa, pb};
            float dist = cp.getDistance();
            // Bullet also keeps contact points whose surfaces are still slightly apart, so a
            // manifold alone doesn't prove touching. Penetration needs a negative distance; a
            // phantom overlap also accepts exactly zero.
            if (dist < 0) in->penetrations.push_back(ov);
            if (pa->m_isPhantom || pb->m_isPhantom) {
                if (dist <= 0) in->stepOverlaps.push_back(ov);
                continue;
            }
            // Normal from B towards A: Bullet's normal on body 1 points towards body 0.
            Vector3 n = fromBt(cp.m_normalWorldOnB);
            if (swap) n = -n;
            Vector3 point = (fromBt(cp.getPositionWorldOnA()) + fromBt(cp.getPositionWorldOnB())) * 0.5f;
            const btRigidBody* ba = bodyA->m_internal->bt;
            const btRigidBody* bb = bodyB->m_internal->bt;
            Vector3 va = fromBt(ba->getVelocityInLocalPoint(toBt(point) - ba->getCenterOfMassPosition()));
            Vector3 vb = fromBt(bb->getVelocityInLocalPoint(toBt(point) - bb->getCenterOfMassPosition()));
            // Approach speed along the normal, positive when the bodies close in. With A falling
            // at (0, -3, 0) onto a resting B and n = (0, 1, 0), the dot product is -3 and nrv is
            // 3.
            float nrv = -(va - vb).dot(n);
            // Resting and separating contacts raise no event. Written as a negation so that a NaN
            // speed is dropped as well.
            if (!(nrv > 0)) continue;
            PendingEvent* found = nullptr;
            for (PendingEvent& e : in->pending)
                if (e.ev.m_objectA == pa && e.ev.m_objectB == pb) {
                    found = &e;
                    break;
                }
            // The fastest point of a pair wins. Points with speeds 3, 5 and 4 leave one event with
            // 5: the second overwrites the first in its slot and the third is skipped.
            if (found && found->ev.m_nrv >= nrv) continue;
            PendingEvent pe{bodyA->m_serial, bodyB->m_serial, pa->m_index, pb->m_index, false, 0, false, {}};
            pe.ev.m_eventID = CollisionEvent::defaultID;
            pe.ev.m_objectA = pa;
            pe.ev.m_objectB = pb;
            pe.ev.m_normal = n;
            pe.ev.m_nrv = nrv;
            pe.ev.m_point = point;
            if (found)
                *found = pe;
            else
                in->pending.push_back(pe);
        }
    }
}

btDiscreteDynamicsWorld* bulletWorld(Subspace* s) { return s->m_internal->world; }

// ---------------------------------------------------------------- collections

void EntityCollection::addAction(Action* a, int) {
    // Adding twice does nothing. An action removed and added again during a running pass goes to
    // the end of the list, because removeAction has already nulled its old slot.
    if (!a || hasAction(a)) return;
    m_actions.push_back(a);
}

void EntityCollection::removeAction(Action* a) {
    for (Action*& x : m_actions)
        if (x == a) x = nullptr; // compacted after the running pass
}

bool EntityCollection::hasAction(const Action* a) const {
    for (const Action* x : m_actions)
        if (x == a) return true;
    return false;
}

// ---------------------------------------------------------------- subspace

Subspace::Subspace() {
    installGlobals();
    m_internal = host::make<SubspaceInternal>();
    SubspaceInternal* in = m_internal;
    in->config = new btDefaultCollisionConfiguration();
    in->dispatcher = new btCollisionDispatcher(in->config);
    in->dispatcher->setNearCallback(kitNearCallback);
    in->broadphase = new btDbvtBroadphase();
    in->solver = new btSequentialImpulseConstraintSolver();
    in->world = new KitDynamicsWorld(in->dispatcher, in->broadphase, in->solver, in->config, this);
    in->filter = newOverlapFilter();
    in->world->getPairCache()->setOverlapFilterCallback(in->filter);
    in->world->setForceUpdateAllAabbs(false);
    in->world->getSolverInfo().m_numIterations = 10;
    // SOLVER_RANDMIZE_ORDER is left out, so Bullet doesn't shuffle the order in which it solves
    // constraints.
    in->world->getSolverInfo().m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    in->world->setGravity(btVector3(0, 0, 0));
}

// Bodies are detached, not deleted; they belong to others. The world goes before the solver,
// broadphase and dispatcher it uses, and the configuration goes last because the dispatcher was
// built on it.
Subspace::~Subspace() {
    while (!m_bodies.empty()) removeRigidBody(m_bodies.back());
    SubspaceInternal* in = m_internal;
    delete in->world;
    delete in->filter;
    delete in->solver;
    delete in->broadphase;
    delete in->dispatcher;
    delete in->config;
    host::destroy(in);
}

void Subspace::setGravity(const Vector3& g) {
    m_gravity = g;
    // Bullet hands the new value to the bodies already in its world and gives it to later ones as
    // they are added.
    m_internal->world->setGravity(toBt(g));
}

// A body belongs to one subspace at a time, so it first leaves any other. An inactive body is
// listed in m_bodies but stays out of Bullet, and step passes over it through inBullet.
void Subspace::addRigidBody(RigidBody* b) {
    if (!b) return;
    if (b->m_subspace && b->m_subspace != this) b->m_subspace->removeRigidBody(b);
    if (b->m_subspace == this) return;
    b->m_subspace = this;
    m_bodies.push_back(b);
    if (b->m_active) enterBullet(b);
}

void Subspace::removeRigidBody(RigidBody* b) {
    if (!b || b->m_subspace != this) return;
    leaveBullet(b, true);
    b->m_subspace = nullptr;
    m_bodies.erase(std::remove(m_bodies.begin(), m_bodies.end(), b), m_bodies.end());
}

void Subspace::enterBullet(RigidBody* b) {
    BodyInternal* bi = b->m_internal;
    if (bi->inBullet) return;
    // Must come before the body is added: Bullet reads the mass then, to tell static bodies from
    // moving ones and to turn gravity into a force.
    applyMassProps(b);
    btTransform t = bulletTransform(b);
    bi->bt->setWorldTransform(t);
    bi->bt->setInterpolationWorldTransform(t);
    m_internal->world->addRigidBody(bi->bt);
    // Bullet never puts the body to sleep, so velocities and forces that step writes take effect
    // without waking it first.
    bi->bt->forceActivationState(DISABLE_DEACTIVATION);
    bi->inBullet = true;
    bi->filterDirty = true;
    bi->groupWord = bodyGroupWord(b);
    bi->phantom = bodyIsPhantom(b);
    if (!bodyIsStatic(b)) {
        bi->bt->setLinearVelocity(toBt(b->m_linearVelocity));
        bi->bt->setAngularVelocity(toBt(b->m_angularVelocity));
    }
}

// Takes the body out of Bullet. With forget false, its events and overlaps are kept, so a phantom
// it was in gets PHASE_END at the next step, when the pair no longer turns up. With forget true,
// they are dropped without an end event, and no list here still refers to the body.
void Subspace::leaveBullet(RigidBody* b, bool forget) {
    BodyInternal* bi = b->m_internal;
    if (bi->inBullet) {
        m_internal->world->removeRigidBody(bi->bt);
        bi->inBullet = false;
    }
    if (!forget) return;
    // Gone for the events of this step, its overlaps end silently, it leaves the penetration list.
    SubspaceInternal* in = m_internal;
    uint32_t s = b->m_serial;
    for (PendingEvent& e : in->pending)
        if (e.serialA == s || e.serialB == s) e.dead = true;
    auto involves = [s](const Overlap& o) { return o.serialA == s || o.serialB == s; };
    in->overlaps.erase(std::remove_if(in->overlaps.begin(), in->overlaps.end(), involves),
                       in->overlaps.end());
    in->penetrations.erase(std::remove_if(in->penetrations.begin(), in->penetrations.end(), involves),
                           in->penetrations.end());
    if (m_collisionDetector) {
        InterpenetrationList& l = m_collisionDetector->m_interpenetrations;
        l.erase(std::remove_if(l.begin(), l.end(),
                               [b](const CollidablePair& p) {
                                   return p.m_objectA->m_entity == b || p.m_objectB->m_entity == b;
                               }),
                l.end());
    }
}

// Finds the nearest accepted hit between the two points; a null accept takes every active body
// that is not a phantom. On a miss it returns false and leaves hit untouched.
bool Subspace::castRay(const Vector3& from, const Vector3& to, RayFilter accept, void* ctx, RayHit& hit) {
    struct Cb : btCollisionWorld::ClosestRayResultCallback {
        Cb(const btVector3& f, const btVector3& t) : ClosestRayResultCallback(f, t) {}
        RayFilter accept;
        void* ctx;
        int childIndex = -1;
        Vector3 normal;
        // Replaces Bullet's own group and mask test without calling it, so the kit's rules and the
        // caller's filter alone decide which bodies the ray can hit.
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const RigidBody* b = bodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
            if (!b || !b->m_active || bodyIsPhantom(b)) return false;
            return !accept || accept(b, ctx);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            const RigidBody* b = bodyOf(r.m_collisionObject);
            btVector3 nW = normalInWorld
                               ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            Vector3 n = fromBt(nW);
            if (b && b->m_internal->heightField && !b->m_primitives.empty()) {
                // The ground's own answer decides whether there is ground and which way it faces.
                auto* hp = static_cast<HeightFieldPrimitive*>(b->m_primitives[0]);
                // The fraction runs along the ray: from y = 10 to y = 0, a hit at 0.25 lies at y =
                // 7.5. The point is then moved into the body's frame, which is where the height
                // field is queried.
                btVector3 pw = m_rayFromWorld.lerp(m_rayToWorld, r.m_hitFraction);
                btVector3 pl = r.m_collisionObject->getWorldTransform().invXform(pw);
                float h = 0;
                Vector3 gn;
                if (!hp->m_heightField->getHeightAndNormalAt(pl.x(), pl.z(), h, gn))
                    return m_closestHitFraction;
                n = fromBt(r.m_collisionObject->getWorldTransform().getBasis() * toBt(gn));
            }
            // Turns the normal against the ray. For a ray going down, a normal of (0, -1, 0) has a
            // positive dot product and becomes (0, 1, 0).
            if (n.dot(fromBt(m_rayToWorld - m_rayFromWorld)) > 0) n = -n;
            normal = n.normalized();
            childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            // The base class records the hit and shortens the ray to it, so later calls come only
            // for hits no farther away. The normal and child index stored above therefore belong
            // to the final closest hit.
            return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        }
    };
    Cb cb(toBt(from), toBt(to));
    cb.accept = accept;
    cb.ctx = ctx;
    m_internal->world->rayTest(toBt(from), toBt(to), cb);
    if (!cb.hasHit()) return false;
    RigidBody* b = bodyOf(cb.m_collisionObject);
    hit.body = b;
    hit.primitive = b ? primitiveAt(b, b->m_internal->heightField ? 0 : cb.childIndex) : nullptr;
    hit.fraction = cb.m_closestHitFraction;
    hit.point = fromBt(cb.m_hitPointWorld);
    hit.normal = cb.normal;
    return true;
}

// Advances by one step of dt, which must not be zero because 1/dt goes to the actions. time is the
// world time at the start of the step. The passes depend on their order: actions need current
// poses for their rays, and events need finished results.
void Subspace::step(float dt, float time) {
    Subspace* previous = g_current;
    g_current = this;
    SubspaceInternal* in = m_internal;
    // 1. Poses from the game's writes (the actions' ray tests see them); bad values are repaired before
    // anything reads them.
    for (RigidBody* b : m_bodies) {
        BodyInternal* bi = b->m_internal;
        if (!bi->inBullet) continue;
        if (!stateFinite(b)) holdAtLastValid(b);
        if (bi->poseDirty) {
            btTransform t = bulletTransform(b);
            bi->bt->setWorldTransform(t);
            bi->bt->setInterpolationWorldTransform(t);
            // Bullet's ray tests search the broadphase boxes, so a moved body must have its box
            // updated before the actions cast rays.
            in->world->updateSingleAabb(bi->bt);
            bi->poseDirty = false;
        }
        // Recorded only after the check above, so this is a finite pose that holdAtLastValid can
        // go back to.
        bi->validDisplayPosition = b->m_displayPosition;
        bi->validRotation = b->m_rotation;
    }
    // 2. Actions, in the order they were added.
    StepInfo info{dt, 1.0f / dt, time};
    for (EntityCollection* c : m_collections) {
        // Goes by index and reads the size again each time, because an action may add others,
        // which then run in this same pass. Removed ones are null here and are erased after the
        // loop.
        for (size_t i = 0; i < c->m_actions.size(); ++i)
            if (Action* a = c->m_actions[i]) a->applyAction(info);
        c->m_actions.erase(std::remove(c->m_actions.begin(), c->m_actions.end(), nullptr),
                           c->m_actions.end());
    }
    // 3. Filtering, motion and materials into Bullet, as the actions left them.
    for (RigidBody* b : m_bodies) {
        BodyInternal* bi = b->m_internal;
        if (!bi->inBullet) continue;
        btRigidBody* bt = bi->bt;
        uint32_t word = bodyGroupWord(b);
        bool phantom = bodyIsPhantom(b);
        // A change of groups or phantom state marks the body for this one solver step; the flag is
        // cleared when the results are read back.
        if (word != bi->groupWord || phantom != bi->phantom) bi->filterDirty = true;
        bi->groupWord = word;
        bi->phantom = phantom;
        int flags = bt->getCollisionFlags();
        // Bullet still builds contacts for a body with this flag but doesn't push anything apart,
        // and that is how collectContacts sees phantom overlaps.
        flags = phantom ? (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE)
                        : (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
        bt->setCollisionFlags(flags);
        // Checked a second time because the actions have written velocities and forces since the
        // first pass.
        if (!stateFinite(b)) {
            report(b);
            b->m_linearVelocity.setZero();
            b->m_angularVelocity.setZero();
            b->m_forceAccum.setZero();
            b->m_torqueAccum.setZero();
        }
        bt->setFriction(b->m_friction);
        bt->setRestitution(b->m_restitution);
        // Comes after friction and restitution, which static bodies need too; motion and forces
        // are for moving bodies only.
        if (bodyIsStatic(b)) continue;
        bt->setLinearVelocity(toBt(b->m_linearVelocity));
        bt->setAngularVelocity(toBt(b->m_angularVelocity));
        bt->applyCentralForce(toBt(b->m_forceAccum));
        bt->applyTorque(toBt(b->m_torqueAccum));
        bi->validLinearVelocity = b->m_linearVelocity;
        bi->validAngularVelocity = b->m_angularVelocity;
    }
    // 4. The solver step; contacts are collected inside it.
    in->world->stepSimulation(dt, 0, dt);
    // 5. Results back into the bodies.
    for (RigidBody* b : m_bodies) {
        BodyInternal* bi = b->m_internal;
        // Forces last one step. They are cleared before the inBullet test, so they don't pile up
        // on a body that is out of Bullet.
        b->m_forceAccum.setZero();
        b->m_torqueAccum.setZero();
        if (!bi->inBullet) continue;
        bi->filterDirty = false;
        if (bodyIsStatic(b)) {
            b->m_linearVelocity.setZero();
            b->m_angularVelocity.setZero();
            continue;
        }
        btRigidBody* bt = bi->bt;
        const btTransform& t = bt->getWorldTransform();
        Quaternion q = fromBt(t.getRotation());
        Vector3 com = fromBt(t.getOrigin());
        Vector3 lv = fromBt(bt->getLinearVelocity()), av = fromBt(bt->getAngularVelocity());
        if (!com.isFinite() || !q.isFinite() || !lv.isFinite() || !av.isFinite()) {
            holdAtLastValid(b);
            bt->setLinearVelocity(btVector3(0, 0, 0));
            bt->setAngularVelocity(btVector3(0, 0, 0));
            continue;
        }
        b->m_rotation = q;
        b->m_position = com;
        // Bullet places bodies by centre of mass, so the display origin is worked back from it.
        // Without rotation or display offset, a centre at y = 1 with a local centre of 0.25 puts
        // the origin at y = 0.75.
        b->m_displayPosition = com - q.rotate(b->m_comLocal + b->m_displayOffset);
        b->m_linearVelocity = lv;
        b->m_angularVelocity = av;
        bi->validDisplayPosition = b->m_displayPosition;
        bi->validRotation = b->m_rotation;
    }
    if (m_collisionDetector) m_collisionDetector->m_changedGroups = 0;
    // 6. Phantom phases and the interpenetration list.
    std::sort(in->stepOverlaps.begin(), in->stepOverlaps.end());
    // Several contact points of one pair give equal entries. The merge below needs both lists
    // sorted and free of duplicates, or it would report false beginnings.
    in->stepOverlaps.erase(std::unique(in->stepOverlaps.begin(), in->stepOverlaps.end(),
                                       [](const Overlap& a, const Overlap& b) { return a.same(b); }),
                           in->stepOverlaps.end());
    {
        size_t i = 0, j = 0;
        const auto& olds = in->overlaps;
        const auto& news = in->stepOverlaps;
        auto phantomEvent = [&](const Overlap& o, uint32_t phase) {
            PendingEvent pe{o.serialA, o.serialB, o.indexA, o.indexB, true, phase, false, {}};
            pe.ev.m_eventID = PhantomPenetrationEvent::defaultID;
            pe.ev.m_objectA = o.a;
            pe.ev.m_objectB = o.b;
            in->pending.push_back(pe);
        };
        // Walks both sorted lists together. With old pairs (1,2), (1,3) and new pairs (1,3),
        // (1,4), it emits PHASE_END for (1,2), nothing for (1,3) and PHASE_BEGIN for (1,4).
        while (i < olds.size() || j < news.size()) {
            if (j >= news.size() || (i < olds.size() && olds[i] < news[j]))
                phantomEvent(olds[i++], PhantomPenetrationEvent::PHASE_END);
            else if (i >= olds.size() || news[j] < olds[i])
                phantomEvent(news[j++], PhantomPenetrationEvent::PHASE_BEGIN);
            else {
                ++i;
                ++j;
            }
        }
        // Has to happen before the events go out. A handler that removes a body prunes this list
        // through leaveBullet, and a later copy would bring the removed pairs back.
        in->overlaps = in->stepOverlaps;
    }
    std::sort(in->penetrations.begin(), in->penetrations.end());
    in->penetrations.erase(std::unique(in->penetrations.begin(), in->penetrations.end(),
                                       [](const Overlap& a, const Overlap& b) { return a.same(b); }),
                           in->penetrations.end());
    if (m_collisionDetector) {
        m_collisionDetector->m_interpenetrations.clear();
        for (const Overlap& o : in->penetrations)
            m_collisionDetector->m_interpenetrations.push_back({o.a, o.b});
    }
    // 7. Events: collision events first, then phantom events; each group by body creation order.
    std::stable_sort(in->pending.begin(), in->pending.end(),
                     [](const PendingEvent& a, const PendingEvent& b) {
                         // The serials and indices make the delivery order independent of the
                         // order in which Bullet listed its manifolds.
                         if (a.phantom != b.phantom) return !a.phantom;
                         if (a.serialA != b.serialA) return a.serialA < b.serialA;
                         if (a.serialB != b.serialB) return a.serialB < b.serialB;
                         if (a.indexA != b.indexA) return a.indexA < b.indexA;
                         if (a.indexB != b.indexB) return a.indexB < b.indexB;
                         return a.phase > b.phase;
                     });
    in->dispatching = true;
    for (size_t i = 0; i < in->pending.size(); ++i) {
        // Tested just before delivery, since an earlier handler in this same loop may have removed
        // one of the bodies.
        if (in->pending[i].dead) continue;
        if (in->pending[i].phantom) {
            PhantomPenetrationEvent pe;
            static_cast<CollisionEvent&>(pe) = in->pending[i].ev;
            pe.m_eventID = PhantomPenetrationEvent::defaultID;
            pe.m_phase = in->pending[i].phase;
            // A dedicated pipe takes the event if one is set; otherwise it goes to the subspace's
            // delegator. Collision events choose the same way with the resolver's pipe.
            EventPipe* pipe = m_penetrationPipe ? m_penetrationPipe : &m_delegator;
            pipe->processEvent(pe);
        } else {
            CollisionEvent ce = in->pending[i].ev;
            EventPipe* pipe = m_resolver.getEventPipe() ? m_resolver.getEventPipe() : &m_delegator;
            pipe->processEvent(ce);
        }
    }
    in->dispatching = false;
    in->pending.clear();
    g_current = previous;
}

// ---------------------------------------------------------------- world, clean-up, toolkit

void World::stepTo(float time, int maxSteps) {
    int steps = 0;
    // Steps to the nearest whole step rather than never past the target. With a step of 0.02, a
    // gap of 0.045 takes two steps and ends 0.005 behind, while a gap of 0.035 also takes two and
    // ends 0.005 ahead.
    while (time - m_currentTime >= m_stepSize * 0.5f) {
        // A maxSteps of zero or less means no limit. With a limit of 3, a gap of 0.2 at a step of
        // 0.02 simulates 0.06, and the clock skips the rest without moving any body.
        if (maxSteps > 0 && steps >= maxSteps) {
            m_currentTime = time; // far behind: jump, never race to catch up
            break;
        }
        m_subspace->step(m_stepSize, m_currentTime);
        m_currentTime += m_stepSize;
        ++m_stepCount;
        ++steps;
    }
}

// Deletes in reverse order of remembering. Each object leaves the list before its delete, so a
// destructor that calls forget or remember finds the list consistent.
HavokObjectCleanup::~HavokObjectCleanup() {
    while (!m_objects.empty()) {
        Object* o = m_objects.back();
        m_objects.pop_back();
        delete o;
    }
}

// Takes over ownership. Null and repeated objects are ignored, since a second entry would mean a
// second delete.
void HavokObjectCleanup::remember(Object* o) {
    if (o && std::find(m_objects.begin(), m_objects.end(), o) == m_objects.end()) m_objects.push_back(o);
}

// Gives ownership back to the caller without deleting the object; an unknown one changes nothing.
void HavokObjectCleanup::forget(Object* o) {
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), o), m_objects.end());
}

Toolkit::Toolkit(int simulationType) : m_simulationType(simulationType) {
    m_defaultSubspace = new Subspace();
    m_defaultWorld = new World(m_defaultSubspace);
    m_defaultRigidCollection = new RigidCollection(m_defaultSubspace);
    m_defaultSubspace->addCollection(m_defaultRigidCollection);
    m_defaultCleanup = new HavokObjectCleanup();
    m_defaultCollisionDetector = new CollisionDetector(0.2f);
    // The detector is owned by the clean-up list, so the destructor never deletes it directly.
    m_defaultCleanup->remember(m_defaultCollisionDetector);
    m_defaultSubspace->setCollisionDetector(m_defaultCollisionDetector);
}

Toolkit::~Toolkit() {
    Subspace* s = m_defaultSubspace;
    while (!s->m_bodies.empty()) delete s->m_bodies.back();
    // The clean-up list may own actions and deletes them below, so the collection drops its
    // pointers first. The subspace lets go of the detector for the same reason.
    m_defaultRigidCollection->m_actions.clear();
    s->setCollisionDetector(nullptr);
    delete m_defaultCleanup;
    delete m_defaultRigidCollection;
    delete m_defaultWorld;
    delete s;
}

void Toolkit::addRigidBody(RigidBody* body, const Vector3& pos, const Quaternion& rot) {
    // A body already in the default subspace is left alone, and its pose is not changed either.
    if (!body || body->m_subspace == m_defaultSubspace) return;
    // The pose is set before adding, because an active body enters Bullet at once with the
    // transform it has then.
    body->setDisplayToWorldTransform(Transform(pos, rot));
    m_defaultSubspace->addRigidBody(body);
}

void Toolkit::removeRigidBody(RigidBody* body) {
    if (body && body->m_subspace == m_defaultSubspace) m_defaultSubspace->removeRigidBody(body);
}

// ---------------------------------------------------------------- intersection solver

IntersectionSolver::~IntersectionSolver() {
    // Membership is kept on both sides, in the solver's body list and in each body's solver list.
    // Both must change together, or a body would keep a pointer to a deleted solver.
    for (RigidBody* b : m_bodies)
        b->m_solvers.erase(std::remove(b->m_solvers.begin(), b->m_solvers.end(), this), b->m_solvers.end());
}

void IntersectionSolver::addRigidBody(RigidBody* b) {
    if (!b || containsRigidBody(b)) return;
    m_bodies.push_back(b);
    b->m_solvers.push_back(this);
}

void IntersectionSolver::removeRigidBody(RigidBody* b) {
    if (!b) return;
    m_bodies.erase(std::remove(m_bodies.begin(), m_bodies.end(), b), m_bodies.end());
    b->m_solvers.erase(std::remove(b->m_solvers.begin(), b->m_solvers.end(), this), b->m_solvers.end());
}

// Looks through the body's own solver list rather than this solver's bodies. b must not be null;
// addRigidBody checks that before calling.
bool IntersectionSolver::containsRigidBody(const RigidBody* b) const {
    for (const IntersectionSolver* s : b->m_solvers)
        if (s == this) return true;
    return false;
}

// Takes the bodies present at this moment, inactive ones and phantoms included. Bodies that join
// the subspace later are not added, and the flag is ignored.
void IntersectionSolver::addBodiesFromSubspace(Subspace* s, bool) {
    if (!s) return;
    for (RigidBody* b : s->m_bodies) addRigidBody(b);
}

} // namespace Havok

ITimerBank* ITimerBank::getInstance() {
    // Created on the first call and shared by all callers, so the returned pointer is never null
    // and must not be deleted.
    static ITimerBank bank;
    return &bank;
}
