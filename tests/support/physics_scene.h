// Small scenes for the physics-kit tests: boxes, a generated heightfield, a two-wheel vehicle with
// trivial components and a roll stabiliser.
#pragma once
#include "platform/physics/havok.h"

#include <cstdint>

namespace scene {

using namespace Havok;

// Heights in model units (y down): a rolling surface, flat (at kFlatH) for x < 8 kit units.
constexpr float kFlatH = 500.0f;
float sampleHeight(int c, int r);

// A heightfield answering like the game's: samples every `cell` kit units, the game's split.
class TestHeightField : public HeightField {
  public:
    TestHeightField(int res, float cell)
        : HeightField(Vector3(res * cell, 160, res * cell), res, res), m_cell(cell) {}
    float getHeightAt(float x, float z) override;
    bool getHeightAndNormalAt(float x, float z, float& h, Vector3& n) override;
    bool collidePoints(const Vector3* p, int n, float tol, float* dist, Vector3* norm) override;
    void getRowHeights(int row, float* out) override;
    // The game's triangle (model units) under model (X, Z); false when none.
    bool triangle(float X, float Z, Vector3 v[3]) const;
    float m_cell;
    int m_rowCalls = 0;
};

Geometry* boxGeometry(float hx, float hy, float hz);
RigidBody* makeBox(float hx, float hy, float hz, float mass, uint32_t groups);
RigidBody* makeGround(Toolkit& tk, TestHeightField* hf);
// Ground height (kit y) under kit (x, z).
float groundY(TestHeightField* hf, float x, float z);

// A two-wheel vehicle on its own.
struct Bike {
    RigidBody* chassis;
    RigidBody* wheels[2];
    RaycastVehicle* vehicle;
    HavokVehicleAction* action;
    FastConstraintSolver* solver;
    Constraint* roll;
    DriverInputComponent* input;
    ~Bike();
};
Bike* makeBike(Toolkit& tk, IntersectionSolver& is, const Vector3& pos);
// The bike's wheel body (pinned, mass 10, group 6), its wheels blueprint (radius 0.36, width 0.2,
// friction 8.1) and the geometry of its suspension blueprint (hard points, directions, length 0.4).
RigidBody* makeBikeWheel();
hkDefaultWheelsBP bikeWheelsBP(RigidBody* const wheels[2]);
hkDefaultSuspensionBP bikeSuspensionBP();

struct Scene {
    Toolkit* tk;
    TestHeightField* hf;
    RigidBody* ground;
    IntersectionSolver is;
    Scene();
    ~Scene();
    void step(int n);
    float t = 0;
};

uint64_t hashBody(uint64_t h, const RigidBody* b);

} // namespace scene
