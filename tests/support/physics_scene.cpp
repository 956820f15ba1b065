/*
 * Builds small, repeatable physics scenes: a generated ground, boxes, and a bike that rides on it.
 * Terrain is computed in model units, 100 to a kit unit, and raised by 16000, while bodies live in
 * kit units; y points down in both. The ground's primitive is shifted by -160 to cancel that
 * addition, which puts the flat part at y = 5. A bike takes its forces and torques from simple
 * components, and its ray solver must already know the ground, as the scene's constructor
 * arranges.
 */
#include "tests/support/physics_scene.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace scene {

// Columns below 50 are flat. With the scene's 0.4 cell, column 50 lies at x = 20, and the cell
// starting at column 49 already slopes towards it. Beyond that, waves and a step of 0, 15, 30, 45
// or 60 make neighbouring samples uneven.
float sampleHeight(int c, int r) {
    if (c < 50) return kFlatH;
    return kFlatH + 40.0f * std::sin(c * 0.7f) * std::cos(r * 0.9f) + 15.0f * float((c * 7 + r * 13) % 5);
}

// Finds the cell, then the half of it under the point. The dividing diagonal alternates by row:
// even rows cut from (1,0) to (0,1), odd rows from (0,0) to (1,1). With G = 40, the point (50, 30)
// is in cell (1, 0) at local (10, 30); the sum 40 is not below G, so the corners are samples
// (2,1), (1,1) and (2,0).
bool TestHeightField::triangle(float X, float Z, Vector3 v[3]) const {
    // Tested before the casts, because int(-0.5) is 0 and would land in the first cell.
    if (X < 0 || Z < 0) return false;
    // Rounded, since truncation would lose a whole unit if the float product fell just short.
    int G = int(std::lround(m_cell * 100.0f));
    int ix = int(X), iz = int(Z);
    int gx = ix / G, gz = iz / G;
    int lx = ix - gx * G, lz = iz - gz * G;
    // A cell also needs the samples one further on, so 128 columns give cells 0 to 126, ending at
    // x = 50.8 for a 0.4 cell.
    if (gx + 1 >= m_resolution_x || gz + 1 >= m_resolution_z) return false;
    int d[3][2];
    if ((gz & 1) == 0) {
        if (lx + lz < G) {
            int t[3][2] = {{0, 0}, {1, 0}, {0, 1}};
            std::memcpy(d, t, sizeof d);
        } else {
            int t[3][2] = {{1, 1}, {0, 1}, {1, 0}};
            std::memcpy(d, t, sizeof d);
        }
    } else {
        if (lz < lx) {
            int t[3][2] = {{0, 0}, {1, 0}, {1, 1}};
            std::memcpy(d, t, sizeof d);
        } else {
            int t[3][2] = {{0, 0}, {1, 1}, {0, 1}};
            std::memcpy(d, t, sizeof d);
        }
    }
    for (int k = 0; k < 3; ++k) {
        int c = gx + d[k][0], r = gz + d[k][1];
        v[k] = Vector3(float(c * G), sampleHeight(c, r), float(r * G));
    }
    return true;
}

// Solves n.(X, H, Z) = n.v[0] for H. The corner orders chosen in triangle() all give a normal with
// negative y, which is up here, and n.y cannot be zero because each triangle covers some area seen
// from above.
static float planeAt(const Vector3 v[3], float X, float Z, Vector3& n) {
    n = (v[1] - v[0]).cross(v[2] - v[0]).normalized();
    return (n.dot(v[0]) - n.x * X - n.z * Z) / n.y;
}

// On the flat part this gives 0.01 * (16000 + 500) = 165; off the grid it gives 160, as if the
// sample were 0.
float TestHeightField::getHeightAt(float x, float z) {
    Vector3 v[3], n;
    float H = triangle(100 * x, 100 * z, v) ? planeAt(v, 100 * x, 100 * z, n) : 0.0f;
    return 0.01f * (16000.0f + H);
}

// Off the grid the normal is left as the caller passed it, so only the height may be used after
// false.
bool TestHeightField::getHeightAndNormalAt(float x, float z, float& h, Vector3& n) {
    Vector3 v[3];
    if (!triangle(100 * x, 100 * z, v)) {
        h = 160;
        return false;
    }
    h = 0.01f * (16000.0f + planeAt(v, 100 * x, 100 * z, n));
    n.w = 1;
    return true;
}

// With y down, d is how far the point lies above the surface: a point at y = 164.9 over the flat
// part has d = 0.1. The first point touching or below ends the loop with true, leaving its
// distance and those of later points unwritten. Points at tol or further get FLT_MAX, and norm
// stays unset for points off the grid.
bool TestHeightField::collidePoints(const Vector3* p, int np, float tol, float* dist, Vector3* norm) {
    for (int i = 0; i < np; ++i) {
        Vector3 v[3], n;
        float H = 0;
        if (triangle(100 * p[i].x, 100 * p[i].z, v)) {
            H = planeAt(v, 100 * p[i].x, 100 * p[i].z, n);
            norm[i] = n;
        }
        float d = 0.01f * (16000.0f + H) - p[i].y;
        if (d <= 0) return true;
        dist[i] = d >= tol ? FLT_MAX : d;
    }
    return false;
}

// Hands out raw samples in model units, without the 16000 or the scaling, and counts the calls so
// that a test can see how often rows are fetched.
void TestHeightField::getRowHeights(int row, float* out) {
    ++m_rowCalls;
    for (int c = 0; c < m_resolution_x; ++c) out[c] = sampleHeight(c, row);
}

float groundY(TestHeightField* hf, float x, float z) { return hf->getHeightAt(x, z) - 160.0f; }

Geometry* boxGeometry(float hx, float hy, float hz) {
    auto* g = new Geometry;
    Vector3 v[8];
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: vertex 5 is (hx, -hy, hz). The
    // triangles below are wound so that their normals point outwards.
    for (int i = 0; i < 8; ++i) v[i] = Vector3(i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz);
    g->addVertices(v, 8);
    TriangleIndices t[12] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    g->addTriangles(t, 12);
    return g;
}

// The arguments hx, hy and hz are half extents, and groups is a bit mask in which group n is bit n
// - 1. The geometry is only needed while the primitive is added and is freed here.
RigidBody* makeBox(float hx, float hy, float hz, float mass, uint32_t groups) {
    auto* b = new RigidBody;
    Geometry* g = boxGeometry(hx, hy, hz);
    PrimitiveBlueprint bp;
    bp.m_geometry = g;
    bp.m_mass = mass;
    if (Primitive* p = b->addPrimitive(bp)) p->m_collisionGroups = groups;
    delete g;
    b->m_friction = 1.0f;
    b->m_restitution = 0;
    return b;
}

RigidBody* makeGround(Toolkit& tk, TestHeightField* hf) {
    auto* b = new RigidBody;
    PrimitiveBlueprint bp;
    bp.m_type = HEIGHTFIELD_PRIMITIVE;
    bp.m_heightField = hf;
    // Cancels the 160 that the heightfield adds, so contacts agree with groundY().
    bp.m_offsetTransform.m_translation = Vector3(0, -160, 0);
    b->addPrimitive(bp)->m_collisionGroups = 1;
    tk.addRigidBody(b, Vector3(), Quaternion());
    return b;
}

namespace {

// A damped spring along the suspension direction, scaled by chassis mass. L is the wheel's present
// distance from its hard point; at 0.35 against a length of 0.4 and no movement, the force is 6
// times the mass. Nothing clamps it, so a wheel hanging beyond its length gets a negative force.
class TestSuspension : public SuspensionComponent {
  public:
    using SuspensionComponent::SuspensionComponent;
    void updateComponent() override {
        RigidBody* c = m_vehicle->getChassisRigidBody();
        Transform t = c->getTransform();
        for (int i = 0; i < m_numWheels; ++i) {
            Vector3 hp = t.transformPoint(m_wheelsHardpointCS[i]);
            Vector3 dir = t.m_rotation.rotate(m_wheelsDirectionCS[i]);
            float L = (m_vehicle->m_wheels->getPosition(i) - hp).dot(dir);
            float rate = (m_vehicle->m_wheels->getLinearVelocity(i) - c->getPointVelocity(hp)).dot(dir);
            m_wheelsSuspensionForce[i] = c->m_mass * (120.0f * (m_wheelsLength[i] - L) - 30.0f * rate);
        }
    }
};

class TestTransmission : public TransmissionComponent {
  public:
    using TransmissionComponent::TransmissionComponent;
    void updateComponent() override {
        // Only wheel 1, the rear one, is driven: half pedal gives 1500.
        m_wheelsTransmittedTorque[1] = 3000.0f * m_vehicle->m_driverInput->m_acceleratorPedalInput;
    }
};

// The wanted torque opposes the spin and is capped, sign kept, by the pedal. Spin 10, mass 10 and
// radius 0.36 at 50 steps a second want about -13889, so full pedal gives -8000; at spin 1 the
// wanted -1389 is used as it is.
class TestBrake : public BrakeComponent {
  public:
    using BrakeComponent::BrakeComponent;
    void updateComponent() override {
        float p = m_vehicle->m_driverInput->m_brakePedalInput;
        for (int i = 0; i < m_numWheels; ++i) {
            DefaultWheels* w = m_vehicle->m_wheels;
            float stop =
                m_vehicle->getInvDeltaTime() * (-w->getSpinVelocity(i) * w->getMass(i) / w->getRadius(i));
            float avail = p * 8000.0f;
            m_wheelsBrakingTorque[i] = std::fabs(stop) > avail ? std::copysign(avail, stop) : stop;
        }
    }
};

class TestSteering : public SteeringComponent {
  public:
    using SteeringComponent::SteeringComponent;
    void updateComponent() override {
        // Full input gives an angle of 0.5, and only the front wheel turns.
        m_mainSteeringAngle = m_vehicle->m_driverInput->m_steeringWheelInput * 0.5f;
        m_wheelsSteeringAngle[0] = m_mainSteeringAngle;
        m_wheelsSteeringAngle[1] = 0;
    }
};

// Keeps the chassis's right axis level: impulse about the forward axis.
class RollCore : public hk_Constraint {
  public:
    RollCore(hk_Local_Constraint_System* s, RigidBody* b) : hk_Constraint(s, b) {}
    // Worked out once in setup and reused by each later step_constraint() call on the same
    // storage.
    struct Store {
        Vector3 a;
        float e, invK;
    };
    int get_vmq_storage_size() override { return int(sizeof(Store)); }
    int setup_and_step_constraint(hk_PSI_Info& info, void* storage, float tf, float sf) override {
        auto* s = static_cast<Store*>(storage);
        hk_Rigid_Body_Core* core = get_rigid_body_core(0);
        Matrix3 R = core->get_cached_rotation();
        s->a = R.getColumn(1);
        // The height of the right axis's tip: positive when the right side is raised, since up is
        // -y. Turning positively about the forward axis lowers it.
        s->e = Vector3(0, -1, 0).dot(R.getColumn(0));
        float k = s->a.dot(core->get_inv_inertia_world() * s->a);
        // The inverse of the body's response to an impulse about a; zero when it cannot turn,
        // which makes the impulse zero too.
        s->invK = k > 0 ? 1.0f / k : 0.0f;
        step_constraint(info, storage, tf, sf);
        return int(sizeof(Store));
    }
    void step_constraint(hk_PSI_Info& info, void* storage, float tf, float sf) override {
        auto* s = static_cast<Store*>(storage);
        hk_Rigid_Body_Core* core = get_rigid_body_core(0);
        float v = core->get_angular_velocity_along(s->a);
        // Aims for a roll speed that removes half the error in one step: e = 0.1 at 50 steps a
        // second with both factors 1 asks for 2.5, less the speed already there.
        float lambda = s->invK * (s->e * 0.5f * tf * info.get_inv_delta_time() - v * sf);
        core->apply_angular_impulse(s->a * lambda);
    }
};

class RollConstraint : public Constraint {
  public:
    explicit RollConstraint(RigidBody* b) : Constraint(2, b) {}
    void internalInit(hk_Local_Constraint_System* s) override {
        // Built once; a repeated call keeps the existing core.
        if (!m_internal_constraint) m_internal_constraint = new RollCore(s, m_bodies[0]);
    }
};

} // namespace

// The box matches the wheels blueprint: 0.36 is its radius and 0.1 half its width. The final mass
// is 10, not the 100 given to the box.
RigidBody* makeBikeWheel() {
    RigidBody* w = makeBox(0.1f, 0.36f, 0.36f, 100.0f, 0x20);
    w->setPinned(true);
    w->setMass(10);
    return w;
}

hkDefaultWheelsBP bikeWheelsBP(RigidBody* const wheels[2]) {
    hkDefaultWheelsBP wbp;
    wbp.m_numWheels = 2;
    for (int i = 0; i < 2; ++i) {
        wbp.m_wheelsAxle[i] = i;
        wbp.m_wheelsRadius[i] = 0.36f;
        wbp.m_wheelsWidth[i] = 0.2f;
        wbp.m_wheelsFriction[i] = 8.1f;
        wbp.m_wheelsRigidBody[i] = wheels[i];
    }
    return wbp;
}

// Wheel 0 is in front, since the chassis's forward is +y. At full length a wheel centre sits at
// 0.14 - 0.4 = -0.26 on the chassis's z axis.
hkDefaultSuspensionBP bikeSuspensionBP() {
    hkDefaultSuspensionBP sbp;
    sbp.m_numWheels = 2;
    sbp.m_wheelsHardpointCS[0] = Vector3(0, 0.84f, 0.14f);
    sbp.m_wheelsHardpointCS[1] = Vector3(0, -0.84f, 0.14f);
    for (int i = 0; i < 2; ++i) {
        sbp.m_wheelsDirectionCS[i] = Vector3(0, 0, -1);
        sbp.m_wheelsLength[i] = 0.4f;
    }
    return sbp;
}

Bike* makeBike(Toolkit& tk, IntersectionSolver& is, const Vector3& pos) {
    auto* bike = new Bike;
    bike->chassis = makeBox(0.15f, 0.8f, 0.2f, 100.0f, 1u << 6);
    bike->chassis->m_friction = 0;
    // The bodies must exist before the wheels blueprint copies their pointers.
    for (RigidBody*& w : bike->wheels) w = makeBikeWheel();
    hkDefaultWheelsBP wbp = bikeWheelsBP(bike->wheels);
    hkChassisComponentBP cbp;
    cbp.m_mass = 1500;
    hkDefaultSuspensionBP sbp = bikeSuspensionBP();
    hkDefaultTransmissionBP tbp;
    tbp.m_numWheels = 2;
    hkDefaultBrakeBP brbp;
    brbp.m_numWheels = 2;
    hkDefaultSteeringBP stbp;
    stbp.m_numWheels = 2;
    hkRaycastVehicleBP vbp;
    vbp.m_chassis = new DefaultChassis(cbp);
    vbp.m_wheels = new DefaultWheels(wbp);
    // The bike keeps this pointer so that tests can set pedals and steering.
    vbp.m_driverInput = bike->input = new DriverInputComponent(hkDriverInputComponentBP());
    vbp.m_steering = new TestSteering(stbp);
    vbp.m_engine = new EngineComponent();
    vbp.m_transmission = new TestTransmission(tbp);
    vbp.m_brake = new TestBrake(brbp);
    vbp.m_suspension = new TestSuspension(sbp);
    vbp.m_aerodynamics = new AerodynamicsComponent();
    vbp.m_chassisRigidBody = bike->chassis;
    vbp.m_intersectionSolver = &is;
    vbp.m_frictionEqualizer = 0.5f;
    vbp.m_chassisUnitInertiaYaw = vbp.m_chassisUnitInertiaRoll = vbp.m_chassisUnitInertiaPitch = 0.5f;
    bike->vehicle = new RaycastVehicle(vbp);
    tk.getDefaultCollisionDetector()->disableCollisionGroups(6, 7); // wheel bodies against the chassis
    // Chassis z up, y forward, x right: a quarter turn about x puts up at -y and forward at +z.
    Quaternion q = Quaternion::fromAxisAngle(Vector3(1, 0, 0), 1.5707963f);
    tk.addRigidBody(bike->chassis, pos, q);
    for (RigidBody* w : bike->wheels) tk.addRigidBody(w, pos, q);
    bike->roll = new RollConstraint(bike->chassis);
    bike->solver = new FastConstraintSolver;
    bike->solver->addConstraint(bike->roll);
    tk.getDefaultRigidCollection()->addAction(bike->solver, 0);
    bike->action = new HavokVehicleAction(bike->vehicle);
    tk.getDefaultRigidCollection()->addAction(bike->action, 0);
    tk.getDefaultCleanup()->remember(bike->action);
    return bike;
}

// The roll constraint leaves the solver before it is freed, so the solver never holds a dead
// pointer. The action is not deleted here because the toolkit's cleanup remembers it.
Bike::~Bike() {
    solver->removeConstraint(roll);
    delete roll;
    if (Subspace* s = chassis->getSubspace()) { (void)s; }
    delete chassis;
    for (RigidBody* w : wheels) delete w;
    delete solver;
    delete vehicle;
}

Scene::Scene() {
    tk = new Toolkit(1);
    // Positive y is down, so this pulls bodies towards the ground.
    tk->getDefaultSubspace()->setGravity(Vector3(0, 15.1074f, 0));
    hf = new TestHeightField(128, 0.4f);
    ground = makeGround(*tk, hf);
    hf->removeReference(); // the ground's primitive keeps it
    is.addRigidBody(ground);
}

Scene::~Scene() { delete tk; }

// stepTo() takes absolute time, so t carries on from one call to the next; step(50) advances about
// one second.
void Scene::step(int n) {
    for (int i = 0; i < n; ++i) {
        t += 0.02f;
        tk->getDefaultWorld()->stepTo(t, 1);
    }
}

// An FNV-1a style hash over the exact bytes of 13 floats, so even 0 and -0 differ. Feed the result
// back in as h to chain several bodies, always in the same order.
uint64_t hashBody(uint64_t h, const RigidBody* b) {
    Transform t = b->getDisplayToWorldTransform();
    float v[] = {t.m_translation.x,     t.m_translation.y,     t.m_translation.z,      t.m_rotation.imag.x,
                 t.m_rotation.imag.y,   t.m_rotation.imag.z,   t.m_rotation.real,      b->m_linearVelocity.x,
                 b->m_linearVelocity.y, b->m_linearVelocity.z, b->m_angularVelocity.x, b->m_angularVelocity.y,
                 b->m_angularVelocity.z};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v);
    for (size_t i = 0; i < sizeof v; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

} // namespace scene
