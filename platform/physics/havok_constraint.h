// The constraint framework. A Havok::FastConstraintSolver is an action: once per step, before the
// contact solver, it runs every constraint of its local constraint system:
//   setup_and_step_constraint(info, storage, 1, 1)   with fresh storage of get_vmq_storage_size() bytes,
//   step_constraint(info, storage, 1, 1)             once more (kNumPasses - 1 further passes).
// Impulses go straight into the bodies' velocities (m_angularVelocity, m_linearVelocity), so the
// contact solver of the same step starts from them. Pinned or inactive bodies are left alone.
#pragma once
#include "platform/physics/havok_world.h"

namespace Havok {

class hk_Local_Constraint_System;

// The step information handed to constraints.
class hk_PSI_Info {
  public:
    float get_delta_time() const { return m_deltaTime; }
    float get_inv_delta_time() const { return m_invDeltaTime; }
    float m_deltaTime = 0.02f;
    float m_invDeltaTime = 50.0f;
};

// A constraint's view of one rigid body.
class hk_Rigid_Body_Core {
  public:
    explicit hk_Rigid_Body_Core(RigidBody* body) : m_body(body) {}
    // Body-to-world rotation; column i is body axis i in world space.
    Matrix3 get_cached_rotation() const { return m_body->getRotation().toMatrix(); }
    Matrix3 get_inv_inertia_world() const { return m_body->getInvInertiaWorld(); }
    const Vector3& get_angular_velocity() const { return m_body->m_angularVelocity; }
    float get_angular_velocity_along(const Vector3& axisWS) const {
        return m_body->m_angularVelocity.dot(axisWS);
    }
    // Angular impulse (world space): angular velocity += I^-1 impulse. Nothing for a pinned body.
    void apply_angular_impulse(const Vector3& impulseWS);
    RigidBody* get_rigid_body() const { return m_body; }

  private:
    RigidBody* m_body;
};

// The effector and constraint interface a kit-level constraint implements.
class hk_Constraint : public Object {
  public:
    // Joins `system` (when given) on bodies a and b (b may be null).
    hk_Constraint(hk_Local_Constraint_System* system, RigidBody* a, RigidBody* b = nullptr);
    ~hk_Constraint() override; // leaves its system

    virtual void entity_deletion_event(RigidBody* body);
    virtual int get_effector_priority() { return 0; }
    virtual int get_effected_entities(RigidBody** out); // fills up to two, returns the count
    virtual float get_minimum_simulation_frequency() { return 0; }
    virtual void apply_effector_PSI(hk_PSI_Info& info, RigidBody** entities) {
        (void)info;
        (void)entities;
    }
    virtual void apply_effector_collision(hk_PSI_Info& info, void* unused) {
        (void)info;
        (void)unused;
    }
    virtual void reset_effector_time(float t) { (void)t; }
    virtual int get_vmq_storage_size() { return 0; }
    // Returns the storage used.
    virtual int setup_and_step_constraint(hk_PSI_Info& info, void* storage, float tauFactor,
                                          float strengthFactor) {
        (void)info;
        (void)storage;
        (void)tauFactor;
        (void)strengthFactor;
        return 0;
    }
    virtual void step_constraint(hk_PSI_Info& info, void* storage, float tauFactor, float strengthFactor) {
        (void)info;
        (void)storage;
        (void)tauFactor;
        (void)strengthFactor;
    }
    virtual void init_constraint(const void* blueprint) { (void)blueprint; }

    RigidBody* get_rigid_body(int i) const { return (i == 0 || i == 1) ? m_entities[i] : nullptr; }
    hk_Rigid_Body_Core* get_rigid_body_core(int i) const {
        RigidBody* b = get_rigid_body(i);
        return b ? b->getCore() : nullptr;
    }

    RigidBody* m_entities[2];
    hk_Local_Constraint_System* m_constraint_system;
};

class hk_Local_Constraint_System {
  public:
    ~hk_Local_Constraint_System();
    void add_constraint(hk_Constraint* c);
    void remove_constraint(hk_Constraint* c);
    host::vector<hk_Constraint*> m_constraints;
};

// Kit-level constraint object; the game derives its constraints from it.
class Constraint : public Object {
  public:
    Constraint(int type, RigidBody* a, RigidBody* b = nullptr);
    ~Constraint() override; // deletes the kit-level constraint it built

    // Builds (or re-initialises) m_internal_constraint in `system`.
    virtual void internalInit(hk_Local_Constraint_System* system) = 0;
    // Re-applies the parameters: internalInit again once the constraint is in a solver.
    void applyChanges();

    hk_Constraint* m_internal_constraint = nullptr;
    RigidBody* m_bodies[2];
    float m_tau = 1.0f;
    float m_strength = 1.0f;
    int m_type;
    hk_Local_Constraint_System* m_system = nullptr;
};

class FastConstraintSolver : public Action {
  public:
    static constexpr int kNumPasses = 2;
    FastConstraintSolver() = default;
    ~FastConstraintSolver() override;
    // Builds the constraint at once (internalInit).
    void addConstraint(Constraint* c);
    void removeConstraint(Constraint* c);
    // Kept; the kit never deactivates constraint systems.
    void setDeactivationThreshold(float t) { m_deactivationThreshold = t; }
    void applyAction(const StepInfo& info) override;

    hk_Local_Constraint_System m_system;
    host::vector<Constraint*> m_constraints;
    float m_deactivationThreshold = 0;
};

} // namespace Havok
