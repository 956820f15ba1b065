/*
 * Turns the body about one of its axes until its side axis has the wanted tilt. The set-up pass
 * fills a work record in the solver's storage from the current rotation and gives a first impulse;
 * later passes reuse that record, so they need a set-up on the same storage first. As a plain
 * effector it runs one set-up pass on a local record.
 */
#include "Models/hk_Bike_Roll_Constraint.h"

#include <cmath>

hk_Bike_Roll_Constraint::hk_Bike_Roll_Constraint(Havok::hk_Local_Constraint_System* system,
                                                 const hk_Bike_Roll_BP* bp, Havok::RigidBody* body)
    : Havok::hk_Constraint(system, body) {
    init_bike_roll_constraint(bp);
}

void hk_Bike_Roll_Constraint::init_constraint(const void* blueprint) {
    init_bike_roll_constraint(static_cast<const hk_Bike_Roll_BP*>(blueprint));
}

void hk_Bike_Roll_Constraint::init_bike_roll_constraint(const hk_Bike_Roll_BP* bp) {
    m_tau = bp->tau;
    m_strength = bp->strength;
    m_axis[0] = bp->axis[0];
    m_axis[1] = bp->axis[1];
    m_up = bp->up;
    m_roll_angle = 0;
}

void hk_Bike_Roll_Constraint::impulse(Havok::hk_PSI_Info& info, Work& w, float tauFactor,
                                      float strengthFactor) {
    Havok::hk_Rigid_Body_Core* core = get_rigid_body_core(0);
    if (!core) return;
    // Read afresh in each pass, so the damping term sees the spin that earlier impulses left.
    w.velocity = core->get_angular_velocity_along(w.axisWS);
    // With error 0.1, tau 0.5, 60 steps a second, invK 2, no spin and both factors 1, lambda is 2
    // * (0.1 * 0.5 * 60) = 6.
    const float lambda = w.invK * (w.error * m_tau * tauFactor * info.get_inv_delta_time() -
                                   w.velocity * m_strength * strengthFactor);
    core->apply_angular_impulse(w.axisWS * lambda);
}

int hk_Bike_Roll_Constraint::setup_and_step_constraint(Havok::hk_PSI_Info& info, void* storage,
                                                       float tauFactor, float strengthFactor) {
    Work& w = *static_cast<Work*>(storage);
    Havok::hk_Rigid_Body_Core* core = get_rigid_body_core(0);
    if (!core) return 224;
    const Havok::Matrix3 R = core->get_cached_rotation();
    w.axisWS = R * m_axis[0];
    const Havok::Vector3 side = R * m_axis[1];
    // For unit axes the dot product is the sine of the side axis's lift above the horizontal, so
    // the target angle goes in as a sine too: 30 degrees up against a target of 0 gives 0.5.
    w.error = m_up.dot(side) - sinf(m_roll_angle);
    const float k = w.axisWS.dot(core->get_inv_inertia_world() * w.axisWS);
    w.invK = k > 0 ? 1.0f / k : 0.0f; // a body that cannot turn about a gets no impulse
    impulse(info, w, tauFactor, strengthFactor);
    return 224;
}

void hk_Bike_Roll_Constraint::step_constraint(Havok::hk_PSI_Info& info, void* storage, float tauFactor,
                                              float strengthFactor) {
    impulse(info, *static_cast<Work*>(storage), tauFactor, strengthFactor);
}

void hk_Bike_Roll_Constraint::apply_effector_PSI(Havok::hk_PSI_Info& info, Havok::RigidBody**) {
    Work w{};
    setup_and_step_constraint(info, &w, 1.0f, 1.0f);
}
