/*
 * Connects game-level constraints to the solver that steps them. A Constraint added to a
 * FastConstraintSolver builds its hk_Constraint through internalInit, and that object joins the
 * solver's local system, which applyAction walks once per step. The lists hold plain pointers and
 * own nothing; a solver or system being destroyed clears its members' back pointers.
 */
#include "platform/physics/havok_constraint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Havok {

void hk_Rigid_Body_Core::apply_angular_impulse(const Vector3& impulse) {
    // The mass test is a negated comparison, so a NaN mass is refused along with zero and negative
    // ones.
    if (m_body->isPinned() || !m_body->isActive() || !(m_body->m_mass > 0)) return;
    m_body->m_angularVelocity += m_body->getInvInertiaWorld() * impulse;
}

hk_Constraint::hk_Constraint(hk_Local_Constraint_System* system, RigidBody* a, RigidBody* b)
    : m_entities{a, b}, m_constraint_system(nullptr) {
    if (system) system->add_constraint(this);
}

hk_Constraint::~hk_Constraint() {
    if (m_constraint_system) m_constraint_system->remove_constraint(this);
}

void hk_Constraint::entity_deletion_event(RigidBody* body) {
    for (RigidBody*& e : m_entities)
        if (e == body) e = nullptr;
}

int hk_Constraint::get_effected_entities(RigidBody** out) {
    int n = 0;
    for (RigidBody* e : m_entities)
        if (e) out[n++] = e;
    return n;
}

hk_Local_Constraint_System::~hk_Local_Constraint_System() {
    // The constraints may outlive this list; with the pointer left set, ~hk_Constraint would call
    // remove_constraint on a destroyed system.
    for (hk_Constraint* c : m_constraints) c->m_constraint_system = nullptr;
}

void hk_Local_Constraint_System::add_constraint(hk_Constraint* c) {
    if (std::find(m_constraints.begin(), m_constraints.end(), c) != m_constraints.end()) return;
    m_constraints.push_back(c);
    c->m_constraint_system = this;
}

void hk_Local_Constraint_System::remove_constraint(hk_Constraint* c) {
    m_constraints.erase(std::remove(m_constraints.begin(), m_constraints.end(), c), m_constraints.end());
    if (c->m_constraint_system == this) c->m_constraint_system = nullptr;
}

Constraint::Constraint(int type, RigidBody* a, RigidBody* b) : m_bodies{a, b}, m_type(type) {}

Constraint::~Constraint() { delete m_internal_constraint; }

void Constraint::applyChanges() {
    if (m_system) internalInit(m_system);
}

FastConstraintSolver::~FastConstraintSolver() {
    for (Constraint* c : m_constraints) c->m_system = nullptr;
}

void FastConstraintSolver::addConstraint(Constraint* c) {
    if (!c || std::find(m_constraints.begin(), m_constraints.end(), c) != m_constraints.end()) return;
    m_constraints.push_back(c);
    c->m_system = &m_system;
    c->internalInit(&m_system);
    // An hk_Constraint constructed with the system has already joined it; add_constraint ignores
    // the duplicate, so both ways of building end with one entry.
    if (c->m_internal_constraint) m_system.add_constraint(c->m_internal_constraint);
}

void FastConstraintSolver::removeConstraint(Constraint* c) {
    auto it = std::find(m_constraints.begin(), m_constraints.end(), c);
    if (it == m_constraints.end()) return;
    m_constraints.erase(it);
    // This only stops the stepping: the internal constraint stays allocated and c still owns it.
    if (c->m_internal_constraint) m_system.remove_constraint(c->m_internal_constraint);
    c->m_system = nullptr;
}

void FastConstraintSolver::applyAction(const StepInfo& step) {
    hk_PSI_Info info;
    info.m_deltaTime = step.m_deltaTime;
    info.m_invDeltaTime = step.m_invDeltaTime;
    for (size_t i = 0; i < m_system.m_constraints.size(); ++i) {
        hk_Constraint* c = m_system.m_constraints[i];
        bool live = false;
        for (RigidBody* b : c->m_entities)
            if (b && b->isInWorld() && b->isActive() && !b->isPinned()) live = true;
        // One active, unpinned body in the world is enough to run the constraint, even when its
        // other entity is null or pinned.
        if (!live) continue;
        // A constraint that reports no storage still gets a zeroed block of 16 bytes. The block
        // lasts for this step only.
        int size = std::max(c->get_vmq_storage_size(), 16);
        void* storage = std::calloc(1, size_t(size));
        c->setup_and_step_constraint(info, storage, 1.0f, 1.0f);
        for (int pass = 1; pass < kNumPasses; ++pass) c->step_constraint(info, storage, 1.0f, 1.0f);
        std::free(storage);
    }
}

} // namespace Havok
