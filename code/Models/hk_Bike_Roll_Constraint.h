// The bike's roll effector in the kit's local constraint system: one angular impulse per solver pass
// about the correction axis a, driving the tilt of the side axis b against the world's up towards the
// target roll angle: lambda = (1 / k) (e tau' / dt - v sigma'), e = up . b - sin(angle), k = a . I^-1 a,
// v = the body's angular velocity along a (tau' and sigma' the pass's scaled tau and strength).
#pragma once
#include "platform/physics/havok.h"

struct hk_Bike_Roll_BP {
    float tau;
    float strength;
    Havok::Vector3 axis[2]; // body space: correction axis, side axis
    Havok::Vector3 up;      // world space
};

class hk_Bike_Roll_Constraint : public Havok::hk_Constraint {
  public:
    hk_Bike_Roll_Constraint(Havok::hk_Local_Constraint_System* system, const hk_Bike_Roll_BP* bp,
                            Havok::RigidBody* body);
    ~hk_Bike_Roll_Constraint() override {}

    void apply_effector_PSI(Havok::hk_PSI_Info& info, Havok::RigidBody** entities) override;
    void apply_effector_collision(Havok::hk_PSI_Info&, void*) override {}
    int get_vmq_storage_size() override { return 224; }
    // Fresh axes, error, effective mass and velocity into storage, then one impulse; returns 224.
    int setup_and_step_constraint(Havok::hk_PSI_Info& info, void* storage, float tauFactor,
                                  float strengthFactor) override;
    // Velocity measured again; the set-up pass's error and effective mass reused.
    void step_constraint(Havok::hk_PSI_Info& info, void* storage, float tauFactor,
                         float strengthFactor) override;
    // Copies the blueprint; the roll angle goes back to 0.
    void init_constraint(const void* blueprint) override;
    void init_bike_roll_constraint(const hk_Bike_Roll_BP* bp);
    void set_roll_angle(float angle) { m_roll_angle = angle; }

    float m_tau;
    float m_roll_angle; // radians
    float m_strength;
    Havok::Vector3 m_axis[2];
    Havok::Vector3 m_up;

  private:
    // What the set-up pass leaves for the further passes (inside the 224-byte work area).
    struct Work {
        float error;
        Havok::Vector3 axisWS; // the velocity query: angular, along a
        float invK;            // the 1 x 1 effective-mass matrix, inverted
        float velocity;
    };
    static_assert(sizeof(Work) <= 224);
    void impulse(Havok::hk_PSI_Info& info, Work& w, float tauFactor, float strengthFactor);
};
