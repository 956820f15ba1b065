// The physics kit over Bullet: geometry, primitives and rigid bodies (mass, pinning, activation, poses).
#include "platform/physics/havok_constraint.h"
#include "platform/physics/havok_hull.h"
#include "platform/physics/havok_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Havok {

namespace {

uint32_t g_nextSerial = 1;

// World position of the body frame's origin. The centre of mass is not included; callers add
// m_comLocal where they need it.
Vector3 bodyPosition(const RigidBody* b) {
    return b->m_displayPosition + b->m_rotation.rotate(b->m_displayOffset);
}

// New mass properties; a body that turns static or dynamic re-enters the simulation on its new side.
void massChanged(RigidBody* b, bool wasStatic) {
    // wasStatic has to be taken before the mass is changed, since bodyIsStatic now answers for the
    // new state.
    if (wasStatic != bodyIsStatic(b) && b->m_internal->inBullet) {
        Subspace* s = b->m_subspace;
        s->leaveBullet(b, false);
        applyMassProps(b);
        s->enterBullet(b);
    } else {
        applyMassProps(b);
    }
}

} // namespace

// Pose to give Bullet. A hull body's Bullet origin is its centre of mass, and the children are
// stored relative to it: with the body at (5,0,0), unrotated, and m_comLocal (0,1,0), the origin
// is (5,1,0). A heightfield is the collision shape itself, with no compound to hold its offset, so
// the primitive's offset goes into the pose instead.
btTransform bulletTransform(const RigidBody* b) {
    Vector3 bodyPos = bodyPosition(b);
    if (b->m_internal->heightField && !b->m_primitives.empty()) {
        const Transform& off = b->m_primitives[0]->m_offsetTransform;
        Quaternion q = b->m_rotation * off.m_rotation;
        return btTransform(toBt(q), toBt(bodyPos + b->m_rotation.rotate(off.m_translation)));
    }
    return btTransform(toBt(b->m_rotation), toBt(bodyPos + b->m_rotation.rotate(b->m_comLocal)));
}

void applyMassProps(RigidBody* b) {
    btRigidBody* bt = b->m_internal->bt;
    if (bodyIsStatic(b)) {
        // Mass 0 is how Bullet marks a static body. The velocities are cleared so that no earlier
        // motion remains.
        bt->setMassProps(0, btVector3(0, 0, 0));
        bt->setLinearVelocity(btVector3(0, 0, 0));
        bt->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        // Bullet takes a diagonal inertia, so off-diagonal terms of m_inertia do not reach it.
        bt->setMassProps(b->m_mass,
                         btVector3(b->m_inertia.m[0][0], b->m_inertia.m[1][1], b->m_inertia.m[2][2]));
    }
    // setMassProps changes just the local inverse inertia; the world one is rebuilt from it and
    // the current rotation.
    bt->updateInertiaTensor();
}

// One phantom primitive makes the whole body a phantom.
bool bodyIsPhantom(const RigidBody* b) {
    for (const Primitive* p : b->m_primitives)
        if (p->m_isPhantom) return true;
    return false;
}

// Union of the primitives' group bits; 0 for a body without primitives.
uint32_t bodyGroupWord(const RigidBody* b) {
    uint32_t w = 0;
    for (const Primitive* p : b->m_primitives) w |= p->m_collisionGroups;
    return w;
}

// ---------------------------------------------------------------- geometry

void Geometry::addVertices(const Vector3* v, int count) {
    for (int i = 0; i < count; ++i) m_vertices.push_back(v[i]);
    m_vertex_count = int(m_vertices.size());
}

void Geometry::addTriangles(const TriangleIndices* t, int count) {
    for (int i = 0; i < count; ++i) m_triangles.push_back(t[i]);
    m_triangle_count = int(m_triangles.size());
}

// Tests that each triangle's plane has all vertices on one side, whichever way the triangle is
// wound. A geometry without triangles passes. The work grows with triangles times vertices.
bool GeometryUtil::isConvex(const Geometry* g) {
    if (!g) return false;
    float size = 0;
    for (const Vector3& v : g->m_vertices)
        size = std::max(size, std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))));
    // The tolerance follows the largest coordinate: 50 units allow 0.005 of deviation from a
    // plane.
    float eps = 1e-4f * std::max(size, 1e-6f);
    for (const TriangleIndices& t : g->m_triangles) {
        if (t.m_a >= g->m_vertices.size() || t.m_b >= g->m_vertices.size() || t.m_c >= g->m_vertices.size())
            return false;
        const Vector3& a = g->m_vertices[t.m_a];
        Vector3 n = (g->m_vertices[t.m_b] - a).cross(g->m_vertices[t.m_c] - a);
        float len = n.length();
        // A triangle without area has no plane to test against.
        if (len <= 0) continue;
        n *= 1.0f / len;
        bool above = false, below = false;
        for (const Vector3& v : g->m_vertices) {
            float d = n.dot(v - a);
            if (d > eps) above = true;
            if (d < -eps) below = true;
        }
        if (above && below) return false;
    }
    return true;
}

// k 0 and 1 choose the first two corners, any other value the third. A bad index or a primitive
// without a body gives a default vector.
Vector3 GeometricPrimitive::getWorldFaceVertex(int f, int k) const {
    if (f < 0 || f >= int(m_geometry.m_triangles.size()) || !m_entity) return {};
    const TriangleIndices& t = m_geometry.m_triangles[size_t(f)];
    uint16_t i = k == 0 ? t.m_a : k == 1 ? t.m_b : t.m_c;
    if (i >= m_geometry.m_vertices.size()) return {};
    // Two steps: the primitive's offset leads into the body frame, then the body's pose into the
    // world.
    Vector3 local = m_offsetTransform.transformPoint(m_geometry.m_vertices[i]);
    Transform body(bodyPosition(m_entity), m_entity->m_rotation);
    return body.transformPoint(local);
}

HeightFieldPrimitive::~HeightFieldPrimitive() {
    // Gives back the reference that addPrimitive took.
    if (m_heightField) m_heightField->removeReference();
}

// ---------------------------------------------------------------- rigid bodies

RigidBody::RigidBody() : m_serial(g_nextSerial++) {
    m_internal = host::make<BodyInternal>();
    // A new body has an empty compound and mass 0; addPrimitive fills in both.
    m_internal->compound = new btCompoundShape(true, 0);
    m_internal->shape = m_internal->compound;
    btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, m_internal->shape, btVector3(0, 0, 0));
    m_internal->bt = new btRigidBody(ci);
    m_internal->bt->setUserPointer(this);
    // Bullet puts a body to sleep when its speed is below these thresholds, which no speed is at
    // 0. Activity is left to setActive.
    m_internal->bt->setSleepingThresholds(0, 0);
    m_core = host::make<hk_Rigid_Body_Core>(this);
}

RigidBody::~RigidBody() {
    // Leaves the simulation while the Bullet body and its shapes still exist.
    if (m_subspace) m_subspace->removeRigidBody(this);
    while (!m_solvers.empty()) m_solvers.back()->removeRigidBody(this);
    // The body goes before the shape it points to, and the compound before its children, which
    // Bullet does not delete with it.
    delete m_internal->bt;
    if (m_internal->compound)
        delete m_internal->compound;
    else
        delete m_internal->shape;
    for (btCollisionShape* s : m_internal->children) delete s;
    for (Primitive* p : m_primitives) delete p;
    host::destroy(m_core);
    host::destroy(m_internal);
}

// Returns a primitive owned by the body, or null on refusal with the body unchanged. A heightfield
// replaces the compound and must be the only primitive; hulls are added to the compound one by
// one.
Primitive* RigidBody::addPrimitive(const PrimitiveBlueprint& bp) {
    if (m_internal->heightField) {
        std::fprintf(stderr, "physics: a heightfield body takes no further primitive; refused\n");
        return nullptr;
    }
    if (bp.m_type == HEIGHTFIELD_PRIMITIVE) {
        if (!bp.m_heightField || !m_primitives.empty()) {
            std::fprintf(
                stderr,
                "physics: heightfield primitive without heightfield or on a body with primitives; refused\n");
            return nullptr;
        }
        auto* p = new HeightFieldPrimitive;
        p->m_heightField = bp.m_heightField;
        bp.m_heightField->addReference();
        p->m_type = CD_HEIGHTFIELD;
        p->m_entity = this;
        p->m_offsetTransform = bp.m_offsetTransform;
        p->m_index = 0;
        btCollisionShape* shape = createHeightFieldShape(bp.m_heightField);
        shape->setUserPointer(p);
        bool was = m_internal->inBullet;
        Subspace* s = m_subspace;
        // The body is taken out of the simulation before the shape it uses there is deleted.
        if (was) s->leaveBullet(this, false);
        delete m_internal->compound;
        m_internal->compound = nullptr;
        m_internal->shape = shape;
        // From here on bulletTransform uses the heightfield pose and further primitives are
        // refused.
        m_internal->heightField = true;
        m_internal->bt->setCollisionShape(shape);
        m_primitives.push_back(p);
        applyMassProps(this);
        m_internal->poseDirty = true;
        m_internal->filterDirty = true;
        if (was) s->enterBullet(this);
        return p;
    }
    const Geometry* g = bp.m_geometry;
    if (!g || g->m_vertices.empty()) {
        std::fprintf(stderr, "physics: primitive without vertices; refused\n");
        return nullptr;
    }
    Vector3 lo = g->m_vertices[0], hi = lo;
    for (const Vector3& v : g->m_vertices) {
        if (!v.isFinite()) {
            std::fprintf(stderr, "physics: primitive with a non-finite vertex; refused\n");
            return nullptr;
        }
        lo.set(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi.set(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    // Degenerate: all points on one line (no area at all).
    bool hasArea = false;
    const Vector3& a = g->m_vertices[0];
    // Looks for two points that span an area with the first one. (0,0,0), (1,0,0), (2,0,0) give
    // only zero cross products; adding (0,1,0) gives 1 and passes. Flat hulls are accepted.
    for (size_t i = 1; i < g->m_vertices.size() && !hasArea; ++i)
        for (size_t j = i + 1; j < g->m_vertices.size() && !hasArea; ++j)
            if ((g->m_vertices[i] - a).cross(g->m_vertices[j] - a).length2() > 1e-12f) hasArea = true;
    if (!hasArea) {
        std::fprintf(stderr, "physics: degenerate hull (its points lie on a line); refused\n");
        return nullptr;
    }
    auto* p = new GeometricPrimitive;
    // The geometry is copied, so the blueprint's one need not outlive this call.
    p->m_geometry.addVertices(g->m_vertices.data(), int(g->m_vertices.size()));
    p->m_geometry.addTriangles(g->m_triangles.data(), int(g->m_triangles.size()));
    p->m_type = CD_CXGEOMETRIC;
    p->m_entity = this;
    p->m_offsetTransform = bp.m_offsetTransform;
    p->m_mass = bp.m_mass;
    p->m_index = int(m_primitives.size());
    auto* hull = new KitHullShape();
    // false puts off the bounding box, which is then computed once for all points.
    for (const Vector3& v : g->m_vertices) hull->addPoint(toBt(v), false);
    hull->finishPoints();
    hull->recalcLocalAabb();
    hull->setMargin(0.005f);
    hull->setUserPointer(p);
    m_internal->children.push_back(hull);
    // Relative to the centre of mass, to match the origin bulletTransform uses.
    btTransform child(toBt(bp.m_offsetTransform.m_rotation),
                      toBt(bp.m_offsetTransform.m_translation - m_comLocal));
    m_internal->compound->addChildShape(child, hull);
    // Hulls join the compound and m_primitives in the same order; shiftCentreOfMass relies on
    // equal indices.
    m_primitives.push_back(p);
    // Masses add up: a hull of 3 on a body of 2 gives 5 and an inverse of 0.2. A hull without mass
    // changes only the shape.
    if (bp.m_mass > 0) {
        btVector3 inertia;
        hull->calculateLocalInertia(bp.m_mass, inertia);
        m_inertia.m[0][0] += inertia.x();
        m_inertia.m[1][1] += inertia.y();
        m_inertia.m[2][2] += inertia.z();
        bool wasStatic = bodyIsStatic(this);
        m_mass += bp.m_mass;
        m_massInv = 1.0f / m_mass;
        massChanged(this, wasStatic);
    }
    // The new hull may reach beyond the old bounds, which the broad phase would otherwise still
    // use.
    if (m_internal->inBullet && m_subspace) bulletWorld(m_subspace)->updateSingleAabb(m_internal->bt);
    m_internal->filterDirty = true;
    return p;
}

void RigidBody::setMass(float m) {
    // Negative, NaN and infinite masses all become 0.
    if (!(m > 0) || !std::isfinite(m)) m = 0;
    bool wasStatic = bodyIsStatic(this);
    if (m_mass > 0) {
        // Keeps the distribution of mass: going from 2 to 6 triples the inertia.
        float k = m / m_mass;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m_inertia.m[i][j] *= k;
    } else {
        // With no earlier mass to scale from, takes the inertia of a solid sphere of radius 1: a
        // mass of 10 gives 4. This also applies after a setMass(0).
        float i = 0.4f * m;
        m_inertia = Matrix3::diagonal(i, i, i);
    }
    m_mass = m;
    m_massInv = m > 0 ? 1.0f / m : 0.0f;
    massChanged(this, wasStatic);
}

void RigidBody::setInertia(const Matrix3& inertia) {
    m_inertia = inertia;
    // Keeps the diagonal positive, NaN included, because getInvInertiaWorld divides by it.
    for (int i = 0; i < 3; ++i)
        if (!(m_inertia.m[i][i] > 0)) m_inertia.m[i][i] = 1e-6f;
    applyMassProps(this);
}

void RigidBody::setPinned(bool pinned) {
    // A fixed body cannot be unpinned: the request is turned into pinning, which it already has.
    if (m_fixed) pinned = true;
    if (pinned == m_pinned) return;
    bool in = m_internal->inBullet;
    Subspace* s = m_subspace;
    // Bullet keeps static and moving bodies apart: changing sides means leaving and re-entering.
    if (in) s->leaveBullet(this, false);
    m_pinned = pinned;
    if (pinned) {
        m_linearVelocity.setZero();
        m_angularVelocity.setZero();
    }
    applyMassProps(this);
    m_internal->poseDirty = true;
    if (in) s->enterBullet(this);
}

void RigidBody::setFixed() {
    setPinned(true);
    m_fixed = true;
}

void RigidBody::setActive(bool active, bool) {
    if (active == m_active) return;
    m_active = active;
    // Outside a subspace only the flag is recorded.
    if (!m_subspace) return;
    if (active)
        m_subspace->enterBullet(this);
    else
        m_subspace->leaveBullet(this, true);
}

// v is in the body frame and adds to earlier shifts. The hulls do not move in the world: after a
// shift of (0,1,0) the children go down by 1 in the compound while the origin from bulletTransform
// goes up by 1.
void RigidBody::shiftCentreOfMass(const Vector3& v) {
    if (!v.isFinite()) return;
    m_comLocal += v;
    if (m_internal->compound) {
        for (int i = 0; i < m_internal->compound->getNumChildShapes(); ++i) {
            const Transform& off = m_primitives[size_t(i)]->m_offsetTransform;
            btTransform t(toBt(off.m_rotation), toBt(off.m_translation - m_comLocal));
            // false leaves the compound's bounds alone for each child; they are recomputed once
            // after the loop.
            m_internal->compound->updateChildTransform(i, t, false);
        }
        m_internal->compound->recalculateLocalAabb();
    }
    updatePositionFromDisplay();
    m_internal->poseDirty = true;
}

void RigidBody::setDisplayToWorldTransform(const Transform& t) {
    m_displayPosition = t.m_translation;
    m_rotation = t.m_rotation;
    updatePositionFromDisplay();
    m_internal->poseDirty = true;
    // A non-finite pose is kept in the body's fields but not passed to Bullet here.
    if (m_displayPosition.isFinite() && m_rotation.isFinite() && m_internal->inBullet) {
        btTransform bt = bulletTransform(this);
        m_internal->bt->setWorldTransform(bt);
        // Also set, so that Bullet does not interpolate from the pose before the jump.
        m_internal->bt->setInterpolationWorldTransform(bt);
        bulletWorld(m_subspace)->updateSingleAabb(m_internal->bt);
    }
}

void RigidBody::updatePositionFromDisplay() {
    // World position of the centre of mass: display position (10,0,0), offset (0,1,0) and
    // m_comLocal (0,0.5,0), unrotated, give (10,1.5,0).
    m_position = m_displayPosition + m_rotation.rotate(m_displayOffset + m_comLocal);
}

Matrix3 RigidBody::getInvInertiaWorld() const {
    // Zero means that no torque or impulse can turn a static body.
    if (bodyIsStatic(this)) return Matrix3::zero();
    Matrix3 r = m_rotation.toMatrix();
    Matrix3 inv =
        Matrix3::diagonal(1.0f / m_inertia.m[0][0], 1.0f / m_inertia.m[1][1], 1.0f / m_inertia.m[2][2]);
    // Rotates the inverse of the local diagonal into world axes; off-diagonal terms are left out,
    // as in applyMassProps.
    return r * inv * r.transposed();
}

} // namespace Havok
