// Shared between the kit's own sources only: the Bullet side of bodies and subspaces.
#pragma once
#include "platform/physics/havok_world.h"

#include <btBulletDynamicsCommon.h>

namespace Havok {

struct BodyInternal {
    btRigidBody* bt = nullptr;
    btCollisionShape* shape = nullptr; // compound, or the heightfield shape
    btCompoundShape* compound = nullptr;
    host::vector<btCollisionShape*> children;
    bool inBullet = false;
    bool heightField = false;
    bool poseDirty = true;
    bool filterDirty = true;
    uint32_t groupWord = 0; // OR of the primitives' words at the last step
    bool phantom = false;
    // Last valid state.
    Vector3 validDisplayPosition;
    Quaternion validRotation;
    Vector3 validLinearVelocity, validAngularVelocity;
};

// Convex-concave shape over a HeightField; see havok_heightfield.h for the triangles.
btCollisionShape* createHeightFieldShape(HeightField* hf);
// The compound child pair Bullet is about to collide (either order): when it is a hull against the
// ground, the ground's triangle walk that follows skips the triangles beyond the hull's reach.
void noteGroundPair(const btCollisionShape* a, const btCollisionShape* b);
void forgetGroundPair();

inline btVector3 toBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 fromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion toBt(const Quaternion& q) { return btQuaternion(q.imag.x, q.imag.y, q.imag.z, q.real); }
inline Quaternion fromBt(const btQuaternion& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }

bool bodyIsPhantom(const RigidBody* b);
uint32_t bodyGroupWord(const RigidBody* b);

inline RigidBody* bodyOf(const btCollisionObject* o) {
    return o ? static_cast<RigidBody*>(o->getUserPointer()) : nullptr;
}
// Static for Bullet: pinned, fixed, massless or the ground.
inline bool bodyIsStatic(const RigidBody* b) {
    return b->m_pinned || b->m_fixed || b->m_mass <= 0 || b->m_internal->heightField;
}
// Bullet's frame of the body: its centre of mass (the heightfield primitive's frame for the ground).
btTransform bulletTransform(const RigidBody* b);
// Mass and inertia into Bullet (none while static).
void applyMassProps(RigidBody* b);

// The subspace being stepped (null between steps): the filter callbacks read its detector.
extern Subspace* g_current;
btDiscreteDynamicsWorld* bulletWorld(Subspace* s);

// Group filtering for a subspace's Bullet world: the compound-child and material callbacks (global in
// Bullet), the near callback and the broadphase filter (owned by the caller).
void installGlobals();
void kitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
btOverlapFilterCallback* newOverlapFilter();

} // namespace Havok
