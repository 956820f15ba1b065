// The physics kit: toolkit, world, subspace, rigid bodies, primitives, collision groups and events.
// Built over Bullet 3; nothing of Bullet shows in this header.
//
// Units and frames: kit units (positions = world units x 0.01), seconds, kit masses; y points down,
// the race sets gravity (0, +15.1074, 0). Angular velocities are world space, rad/s.
//
// Stepping: World::stepTo(t, maxSteps) takes fixed steps of m_stepSize (0.02 s) while the world time
// is at least half a step behind t, at most maxSteps of them (0 = no limit); if t is still further
// ahead the world time jumps to t, so a late start never makes the world race to catch up. One step:
//   1. actions run, in the order they were added (priority is not used; the race always gives 0);
//   2. what the game wrote into the bodies since the last step is taken over (poses, velocities,
//      force and torque accumulators, friction, restitution, groups, phantom flags); a body holding a
//      NaN or infinite value is reported on stderr and put back to its last valid state at rest;
//   3. the solver step (sequential impulses, 10 iterations, semi-implicit Euler); the accumulators
//      act over this step and are then cleared;
//   4. the events of the step are delivered (collision events, then phantom events), ordered by the
//      creation order of the bodies involved. A body removed or deactivated by a handler gets no
//      further events of that step.
//
// Rigid body frames: the body frame is the frame of its primitives (their offsets are relative to
// it). The centre of mass starts at the body origin and moves only through shiftCentreOfMass, which
// leaves the body frame (and display frame) where they are. m_position is the centre of mass; the
// "chassis space" of the vehicle is the centre-of-mass frame (origin m_position, body axes). The
// display frame is the body frame moved by the local-to-display translation d: a body-frame point p
// has display coordinates p + d, so the display origin lies at body position - R d.
//
// Mass: each primitive adds its mass; the inertia is the sum of the primitives' bounding-box
// inertias about their own centres. setMass rescales the inertia in proportion; a body without
// inertia gets that of a unit sphere times the mass. Only the inertia diagonal is simulated.
//
// Pinned: held where the game puts it (infinite mass, zero velocity) and still colliding. Fixed:
// pinned for good. Inactive: out of the simulation altogether: not moved, not colliding, not hit by
// wheel rays, no events, not in the interpenetration list. Pinned or inactive bodies can be teleported
// (setDisplayToWorldTransform), which takes effect at once, without a sweep.
//
// Contact materials: friction = sqrt(friction A x friction B), restitution = (restitution A +
// restitution B) / 2, both taken when a contact point is made. Defaults: friction 0.5, restitution 0.4.
//
// Collision groups: group g is bit g-1 of a primitive's 32-bit word (default 0: collides with
// nothing). Two primitives collide when any pair of their group bits is enabled in the detector's
// symmetric table (all pairs enabled at first). Changes count from the next step, also for pairs that
// already touch. Two bodies that are both pinned (or static) never collide with each other.
//
// Phantoms: a body with any phantom primitive gets no contact response; overlaps of a phantom
// primitive (a contact at zero or negative distance) give phantom events: phase 0 on the first step of
// an overlap, phase 1 on the first step without it. A removed or deactivated body's overlaps end
// silently.
//
// Collision events: one per pair of primitives and step (the contact with the largest approach speed)
// when neither is a phantom and the two approach. Object A is the primitive whose body was created
// first. m_normal points from B to A (the direction A is pushed), m_nrv = -(vA - vB) . n at the contact
// point, measured before the step's contact response (positive: approach speed), m_point midway
// between the surfaces. Without an event pipe on the resolver every such event goes to the delegator;
// the game installs a CollisionEventFilter, which passes an event only when one of its primitives has
// registered interest and m_nrv is at least that interest's threshold.
#pragma once
#include "platform/common/host_alloc.h"
#include "platform/physics/havok_heightfield.h"
#include "platform/physics/havok_math.h"
#include "platform/physics/havok_object.h"

#include <cstdint>

class btRigidBody;

namespace Havok {

class RigidBody;
class Subspace;
class IntersectionSolver;
class World;
class Toolkit;
struct BodyInternal;
struct SubspaceInternal;

// ---------------------------------------------------------------- geometry and primitives

struct TriangleIndices {
    uint16_t m_a, m_b, m_c;
};

// A triangle mesh; as a primitive it collides as the convex hull of its vertices.
class Geometry : public Object {
  public:
    void addVertices(const Vector3* vertices, int count);
    void addTriangles(const TriangleIndices* triangles, int count);
    host::vector<Vector3> m_vertices;
    host::vector<TriangleIndices> m_triangles;
    int m_vertex_count = 0;
    int m_triangle_count = 0;
};

struct GeometryUtil {
    // Every vertex lies on one side of each triangle's plane (within 1e-4 of the mesh size).
    static bool isConvex(const Geometry* g);
};

enum PrimitiveType { GEOMETRIC_PRIMITIVE = 1, HEIGHTFIELD_PRIMITIVE = 2 };
// The primitive's collision-detection type (Primitive::m_type).
enum CollisionDetectionType { CD_GEOMETRIC = 4, CD_HEIGHTFIELD = 8, CD_CXGEOMETRIC = 1024 };

struct PrimitiveBlueprint {
    PrimitiveType m_type = GEOMETRIC_PRIMITIVE;
    Geometry* m_geometry = nullptr;       // GEOMETRIC_PRIMITIVE: copied, the geometry may go later
    HeightField* m_heightField = nullptr; // HEIGHTFIELD_PRIMITIVE: referenced
    Transform m_offsetTransform;          // primitive frame in the body frame
    float m_mass = 0;
    bool m_isConvex = true; // always treated as convex (the hull of the vertices)
    bool m_optimisedCollisionDetection = true;
};
using GeometricPrimitiveBlueprint = PrimitiveBlueprint;
using HeightFieldPrimitiveBlueprint = PrimitiveBlueprint;

// A collidable: one primitive of a body.
class Primitive : public Object {
  public:
    RigidBody* getEntity() const { return m_entity; }
    uint32_t m_collisionGroups = 0;
    bool m_isPhantom = false;
    int m_type = CD_CXGEOMETRIC;
    RigidBody* m_entity = nullptr;
    Transform m_offsetTransform;
    float m_mass = 0;
    int m_index = 0; // place in the body's list
};

class GeometricPrimitive : public Primitive {
  public:
    // Vertex k (0..2) of triangle f of the geometry, in world space (kit units).
    Vector3 getWorldFaceVertex(int f, int k) const;
    Geometry m_geometry; // own copy
};

class HeightFieldPrimitive : public Primitive {
  public:
    ~HeightFieldPrimitive() override;
    HeightField* m_heightField = nullptr;
};

using PrimitiveList = host::vector<Primitive*>;

// ---------------------------------------------------------------- rigid bodies

class hk_Rigid_Body_Core;

class RigidBody : public Object {
  public:
    RigidBody();
    ~RigidBody() override; // leaves its subspace and every intersection solver first

    // Adds a primitive; refused with a message (returns null) for a geometry without vertices, with
    // non-finite vertices or without extent, for a heightfield on a body that has other primitives,
    // and for a second primitive on a heightfield body.
    Primitive* addPrimitive(const PrimitiveBlueprint& bp);
    const PrimitiveList& getCollidableList() const { return m_primitives; }

    void setMass(float m);
    void setInertia(const Matrix3& inertia); // body space; the diagonal is simulated
    const Matrix3& getInertia() const { return m_inertia; }
    void setPinned(bool pinned);
    bool isPinned() const { return m_pinned; }
    // The second argument is kept for the call's shape; it changes nothing.
    void setActive(bool active, bool alsoContacts = true);
    bool isActive() const { return m_active; }
    void setFixed();
    bool isFixed() const { return m_fixed; }
    void shiftCentreOfMass(const Vector3& shiftBodySpace);
    const Vector3& getCentreOfMassLocal() const { return m_comLocal; }
    void setLocalToDisplayTranslation(const Vector3& d) { m_displayOffset = d; }
    const Vector3& getLocalToDisplayTranslation() const { return m_displayOffset; }

    Transform getDisplayToWorldTransform() const { return {m_displayPosition, m_rotation}; }
    void setDisplayToWorldTransform(const Transform& t);
    // Centre-of-mass frame (chassis space of the vehicle).
    Transform getTransform() const { return {m_position, m_rotation}; }
    const Quaternion& getRotation() const { return m_rotation; }
    Vector3 getPointVelocity(const Vector3& worldPoint) const {
        return m_linearVelocity + m_angularVelocity.cross(worldPoint - m_position);
    }
    Matrix3 getInvInertiaWorld() const;
    bool isInWorld() const { return m_subspace != nullptr; }
    Subspace* getSubspace() const { return m_subspace; }
    hk_Rigid_Body_Core* getCore() { return m_core; }
    uint32_t getSerial() const { return m_serial; }

    // Fields the game reads and writes between steps.
    Vector3 m_linearVelocity;
    Vector3 m_angularVelocity;
    Vector3 m_forceAccum;  // world space, applied over the next step, then cleared
    Vector3 m_torqueAccum; // world space, likewise
    float m_friction = 0.5f;
    float m_restitution = 0.4f;
    float m_volume = 0;
    void* m_userInfo = nullptr;
    // Read only for the game.
    float m_mass = 0;
    float m_massInv = 0;
    Vector3 m_position; // centre of mass, world
    PrimitiveList m_primitives;

    // Kit internals.
    Quaternion m_rotation;
    Vector3 m_displayPosition;
    Vector3 m_displayOffset;
    Vector3 m_comLocal;
    Matrix3 m_inertia = Matrix3::zero();
    bool m_pinned = false;
    bool m_active = true;
    bool m_fixed = false;
    Subspace* m_subspace = nullptr;
    BodyInternal* m_internal = nullptr;
    hk_Rigid_Body_Core* m_core = nullptr;
    host::vector<IntersectionSolver*> m_solvers;
    uint32_t m_serial;

    void updatePositionFromDisplay();
};

// ---------------------------------------------------------------- events

class Event {
  public:
    virtual ~Event() = default;
    int m_eventID = 0;
};

class CollisionEvent : public Event {
  public:
    static constexpr int defaultID = 2;
    Primitive* m_objectA = nullptr;
    Primitive* m_objectB = nullptr;
    Vector3 m_normal; // unit, from B towards A
    float m_nrv = 0;  // approach speed along the normal, > 0
    Vector3 m_point;
};

class PhantomPenetrationEvent : public CollisionEvent {
  public:
    static constexpr int defaultID = 3;
    enum { PHASE_BEGIN = 0, PHASE_END = 1 };
    uint32_t m_phase = PHASE_BEGIN;
};

class EventCallback : public Object {
  public:
    virtual void receiveEvent(Event& e) = 0;
};

template <class T> class EventCallbackProxy : public EventCallback {
  public:
    using Handler = void (T::*)(Event&);
    EventCallbackProxy(T* object, Handler handler) : m_object(object), m_handler(handler) {}
    void receiveEvent(Event& e) override { (m_object->*m_handler)(e); }
    T* m_object;
    Handler m_handler;
};

class EventPipe : public Object {
  public:
    virtual void processEvent(Event& e) = 0;
};

// Hands each event to the callbacks registered for its id, in registration order.
class EventDelegator : public EventPipe {
  public:
    void registerCallbackObject(EventCallback* cb, int eventId);
    void unregisterCallbackObject(EventCallback* cb);
    void processEvent(Event& e) override;

  private:
    struct Entry {
        EventCallback* cb;
        int id;
    };
    host::vector<Entry> m_entries;
};

class CollisionEventFilter : public EventPipe {
  public:
    CollisionEventFilter(EventPipe* next, Subspace* subspace) : m_next(next), m_subspace(subspace) {}
    // Events of `a` with `b` (null: with anything) pass when m_nrv >= threshold; they leave the filter
    // with eventId. Registering the same (a, b) again replaces the entry. `threshold2` is kept, unused.
    void registerInterest(Primitive* a, Primitive* b, float threshold, float threshold2, int eventId);
    void removeInterest(Primitive* a);
    void processEvent(Event& e) override;

  private:
    struct Interest {
        Primitive* a;
        Primitive* b;
        float threshold;
        float threshold2;
        int id;
    };
    bool passes(const CollisionEvent& ce, Primitive* self, Primitive* other, int& id) const;
    EventPipe* m_next;
    Subspace* m_subspace;
    host::vector<Interest> m_interests;
};

class Resolver {
  public:
    void setEventPipe(EventPipe* pipe) { m_eventPipe = pipe; }
    EventPipe* getEventPipe() const { return m_eventPipe; }

  private:
    EventPipe* m_eventPipe = nullptr;
};

// ---------------------------------------------------------------- collision detector

struct CollidablePair {
    Primitive* m_objectA;
    Primitive* m_objectB;
};
using InterpenetrationList = host::vector<CollidablePair>;

class CollisionDetector : public Object {
  public:
    explicit CollisionDetector(float tolerance = 0.2f);
    // Groups are numbered 1..32; others are ignored. Symmetric.
    void enableCollisionGroups(int a, int b) { setPair(a, b, true); }
    void disableCollisionGroups(int a, int b) { setPair(a, b, false); }
    bool isCollisionEnabled(int a, int b) const;
    // Any pair of bits of the two words enabled.
    bool canCollide(uint32_t wordA, uint32_t wordB) const;
    // Pairs whose contact distance was negative after the last step, in body creation order.
    const InterpenetrationList& getInterpenetrations() const { return m_interpenetrations; }
    float getTolerance() const { return m_tolerance; }

    float m_tolerance;
    uint32_t m_enabled[32];       // bit j of m_enabled[i]: groups i+1 and j+1 collide
    uint32_t m_changedGroups = 0; // group bits whose pairs changed since the last step
    InterpenetrationList m_interpenetrations;

  private:
    void setPair(int a, int b, bool on);
};

// ---------------------------------------------------------------- actions and collections

struct StepInfo {
    float m_deltaTime;
    float m_invDeltaTime;
    float m_time; // world time at the start of the step, seconds
};

class Action : public Object {
  public:
    virtual void applyAction(const StepInfo& info) = 0;
};

class EntityCollection : public Object {
  public:
    explicit EntityCollection(Subspace* s) : m_subspace(s) {}
    // Adding an action twice is a no-op; removing one that is not there is harmless.
    void addAction(Action* action, int priority = 0);
    void removeAction(Action* action);
    bool hasAction(const Action* action) const;
    Subspace* getSubspace() const { return m_subspace; }
    host::vector<Action*> m_actions;

  protected:
    Subspace* m_subspace;
};

enum ODESolverType { EULER = 0, RK45 = 1 };

class RigidCollection : public EntityCollection {
  public:
    using EntityCollection::EntityCollection;
    // Only EULER (semi-implicit) is offered; the value is kept.
    void setODESolver(ODESolverType t) { m_solver = t; }
    ODESolverType m_solver = EULER;
};

// ---------------------------------------------------------------- subspace, world, toolkit

class Subspace : public Object {
  public:
    Subspace();
    ~Subspace() override; // removes (does not delete) the bodies still in it

    void setGravity(const Vector3& g);
    const Vector3& getGravity() const { return m_gravity; }
    void setCollisionDetector(CollisionDetector* cd) { m_collisionDetector = cd; }
    CollisionDetector* getCollisionDetector() const { return m_collisionDetector; }
    Resolver* getResolver() { return &m_resolver; }
    EventDelegator* getEventDelegator() { return &m_delegator; }
    void setPenetrationEventPipe(EventPipe* pipe) { m_penetrationPipe = pipe; }
    void registerCallbackObject(EventCallback* cb, int eventId) {
        m_delegator.registerCallbackObject(cb, eventId);
    }

    // A body already in this subspace is left alone.
    void addRigidBody(RigidBody* body);
    void removeRigidBody(RigidBody* body);
    const host::vector<RigidBody*>& getRigidBodies() const { return m_bodies; }
    // Kit internals: a body in the subspace enters or leaves the simulation (pinning, activation);
    // `forget` also drops its pending events, overlaps and penetrations.
    void enterBullet(RigidBody* body);
    void leaveBullet(RigidBody* body, bool forget);
    void addCollection(EntityCollection* c) { m_collections.push_back(c); }

    // One fixed step (see the header comment).
    void step(float dt, float time);

    // Closest hit of the segment from `from` to `to` among bodies accepted by `accept` (null: all
    // active, non-phantom bodies). Returns false without a hit.
    struct RayHit {
        RigidBody* body;
        Primitive* primitive;
        float fraction;
        Vector3 point;
        Vector3 normal; // facing the segment's start
    };
    using RayFilter = bool (*)(const RigidBody* body, void* ctx);
    bool castRay(const Vector3& from, const Vector3& to, RayFilter accept, void* ctx, RayHit& hit);

    SubspaceInternal* m_internal;
    host::vector<RigidBody*> m_bodies;
    host::vector<EntityCollection*> m_collections;
    CollisionDetector* m_collisionDetector = nullptr;
    Vector3 m_gravity;
    Resolver m_resolver;
    EventDelegator m_delegator;
    EventPipe* m_penetrationPipe = nullptr;
};

class World : public Object {
  public:
    explicit World(Subspace* s) : m_subspace(s) {}
    void stepTo(float time, int maxSteps = 0);
    float getCurrentTime() const { return m_currentTime; }
    float m_stepSize = 0.02f;
    float m_currentTime = 0;
    int m_stepCount = 0;
    Subspace* m_subspace;
};

// Objects deleted with the toolkit.
class HavokObjectCleanup : public Object {
  public:
    ~HavokObjectCleanup() override; // deletes what it remembers, last remembered first
    void remember(Object* o);
    void forget(Object* o);
    host::vector<Object*> m_objects;
};

class Toolkit : public Object {
  public:
    // Only simulation type 1 (rigid bodies) exists.
    explicit Toolkit(int simulationType = 1);
    // Deletes the bodies still in its world, then what the clean-up object remembers.
    ~Toolkit() override;

    // Puts the body into the default subspace with its display frame at (pos, rot). A body already in
    // the world stays as it is.
    void addRigidBody(RigidBody* body, const Vector3& pos, const Quaternion& rot);
    void removeRigidBody(RigidBody* body);

    World* getDefaultWorld() const { return m_defaultWorld; }
    Subspace* getDefaultSubspace() const { return m_defaultSubspace; }
    RigidCollection* getDefaultRigidCollection() const { return m_defaultRigidCollection; }
    CollisionDetector* getDefaultCollisionDetector() const { return m_defaultCollisionDetector; }
    void setDefaultCollisionDetector(CollisionDetector* cd) { m_defaultCollisionDetector = cd; }
    HavokObjectCleanup* getDefaultCleanup() const { return m_defaultCleanup; }

    int m_simulationType;
    Subspace* m_defaultSubspace;
    World* m_defaultWorld;
    RigidCollection* m_defaultRigidCollection;
    CollisionDetector* m_defaultCollisionDetector;
    HavokObjectCleanup* m_defaultCleanup;
};

// ---------------------------------------------------------------- intersection solver

// The bodies that wheel rays may hit. A listed body keeps a reference to the solver, so that its
// destruction takes it off the list; the solver's destruction drops every reference.
class IntersectionSolver {
  public:
    IntersectionSolver() = default;
    IntersectionSolver(const IntersectionSolver&) = delete;
    IntersectionSolver& operator=(const IntersectionSolver&) = delete;
    ~IntersectionSolver();
    void addRigidBody(RigidBody* body); // already listed: nothing
    void removeRigidBody(RigidBody* body);
    bool containsRigidBody(const RigidBody* body) const;
    // Lists every body now in the subspace; the flag is kept for the call's shape (already listed
    // bodies are never listed twice).
    void addBodiesFromSubspace(Subspace* subspace, bool flag);
    const host::vector<RigidBody*>& getRigidBodies() const { return m_bodies; }

  private:
    host::vector<RigidBody*> m_bodies;
};

} // namespace Havok

// The kit's profiling timer bank; nothing reads it, it only has to exist.
class ITimerBank {
  public:
    static ITimerBank* getInstance();
};
