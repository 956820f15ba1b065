// Rigid world objects, pickups and target areas in the kit, with hulls built by the disc's hull writer.
#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Intersection.h"
#include "Models/HavokBike.h"
#include "Models/HavokComplexStaticRigidObject.h"
#include "Models/HavokDynamicRigidObject.h"
#include "Models/HavokJumpObject.h"
#include "Models/HavokLandObject.h"
#include "Models/HavokPickupObject.h"
#include "Models/RiderModel.h"
#include "RqGame.h"
#include "hull_writer.h"
#include "tests/support/physics_scene.h"
#include "tests/support/print_capture.h"
#include "tests/support/registries.h"
#include "world/WorldView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Description ids of the fixture.
enum { kPlain, kType29, kType5, kMovable, kNoHull, kBadHull, kPickup, kLand, kJump, kTag, kArena, kOther };
// Description ids are positions in the registry, so these constants must follow the order of the
// addDesc calls in SetUp. The enum runs from 0 to 11, which makes this id 12, the thirteenth call.
constexpr int kSlab = kOther + 1; // 6 x 0.1 x 6 kit units, no type record

// Fixture with an own model, hulls and descriptions for every test. An object under test names its
// description by id, the description names its hull by id, and both live in static registries that
// TearDown has to empty again.
class RigidObjects : public ::testing::Test {
  protected:
    // Holds the hull words the CHavokCollide objects are built on. Growing the outer vector moves
    // the inner ones but not their buffers, so the pointers handed out earlier stay valid.
    std::vector<std::vector<u32>> files;
    // Descriptions point straight at these records. The unique_ptr keeps each record at its
    // address while the vector grows.
    std::vector<std::unique_ptr<_Info>> infos;

    // Writes the meshes as one hull, registers it and returns its id. Ids count up from 0 in call
    // order: box 0, big 1, arena 2, slab 3.
    s32 addHull(const std::vector<mkdisc::HullMesh>& meshes) {
        const mkdisc::Bytes b = mkdisc::writeHull(meshes);
        // Rounds the bytes up to whole words and adds four zero words behind them: 10 bytes would
        // take 3 + 4 = 7 words. The collide object is still given the unpadded byte length.
        files.emplace_back((b.size() + 3) / 4 + 4);
        std::memcpy(files.back().data(), b.data(), b.size());
        auto* h = new CHavokCollide(files.back().data(), static_cast<u32>(b.size()));
        return CResourceStorage<CHavokCollide>::instance.add(h);
    }
    // A hull of -2 leaves the collision list empty, while any other value is stored unchecked, so
    // 99 becomes an id that names no hull. A negative objType leaves the description without a
    // type record, and the mass, elasticity and friction are then ignored.
    void addDesc(s32 hull, s32 objType, f32 mass = 50, f32 elasticity = 0.5f, f32 friction = 0.7f) {
        auto* d = new CObjectDescription;
        if (hull != -2) d->collisionIdList.push_back(static_cast<u32>(hull));
        if (objType >= 0) {
            infos.push_back(std::make_unique<_Info>());
            *infos.back() = _Info{};
            infos.back()->objType = static_cast<u8>(objType);
            // The record keeps whole kilograms, so a fraction in the mass would be cut off here.
            infos.back()->massInKg = static_cast<u16>(mass);
            infos.back()->elasticity = elasticity;
            infos.back()->friction = friction;
            d->typeInfo = infos.back().get();
        }
        CResourceStorage<CObjectDescription>::instance.add(d);
    }
    // Hulls come before descriptions because addDesc needs their ids. Box sizes are half extents
    // in model units, and 100 model units are one kit unit: boxHull(10, 10, 10) is 0.2 kit units
    // wide.
    void SetUp() override {
        const s32 box = addHull({mkdisc::boxHull(10, 10, 10)});
        const s32 big = addHull({mkdisc::boxHull(20, 20, 20)});
        // Three separate boxes in one hull, so that the complex object has three pieces to split
        // into bodies.
        const s32 arena =
            addHull({mkdisc::boxHull(50, 5, 50, 0, 100, 0), mkdisc::boxHull(5, 50, 50, 200, 0, 0),
                     mkdisc::boxHull(50, 50, 5, 0, 0, 300)});
        const s32 slab = addHull({mkdisc::boxHull(300, 5, 300)});
        addDesc(box, -1);    // kPlain: no type record
        addDesc(box, 29);    // kType29
        addDesc(box, 5);     // kType5
        addDesc(box, 6, 10); // kMovable
        addDesc(-2, 1);      // kNoHull: empty collision list
        addDesc(99, 1);      // kBadHull
        addDesc(big, 22);    // kPickup
        addDesc(big, 8);     // kLand
        addDesc(big, 7);     // kJump
        addDesc(big, 23);    // kTag
        addDesc(arena, -1);  // kArena
        addDesc(big, 3);     // kOther: a pickup of another type
        addDesc(slab, -1);   // kSlab
        CModel::getModelPtr()->havokToolkit->getDefaultSubspace()->setGravity(Havok::Vector3(0, 0, 0));
    }
    // Removed pickups are cleared while the model still exists, and the registries are emptied
    // after the objects that were built from them. whosIt is static and would otherwise carry the
    // tag result into the next test.
    void TearDown() override {
        CHavokPickupObject::clearRemovedList();
        delete CModel::modelPtr;
        delete CIntersection::intersectionPtr;
        emptyRegistry<CObjectDescription>();
        emptyRegistry<CHavokCollide>();
        CRqGame::whosIt = -1;
    }
    static CModel* model() { return CModel::modelPtr; }
    // Returns the slot in the model's object list, which is the id other objects use to find this
    // one, as a rider does with bikeId.
    static s32 append(CModelObject* o) {
        model()->objects.push_back(o);
        return static_cast<s32>(model()->objects.size()) - 1;
    }
    // Sets an unrotated pose in model units and pushes it to the kit. The body enters the world
    // through updateModelWorld, so a freshly built object takes no part in collisions or rays
    // before this call.
    static void place(HavokRigidObject* o, f32 x, f32 y, f32 z) {
        o->position = rqVector3d(x, y, z);
        o->qOrientation.S = 1;
        o->qOrientation.Axis = {0, 0, 0};
        o->updateModelWorld();
    }
};

// Each row builds one static object and checks its body. A type record decides the collision word
// even when one is passed: type 29 turns 0x40 into 4, and type 5 gives 4194304 (1 << 22) with
// either constructor.
TEST_F(RigidObjects, ConstructionTable) {
    const struct {
        int desc;
        bool masked;
        u32 word;
        size_t primitives;
        f32 mass, restitution, friction;
        bool hull;
    } cases[] = {
        {kPlain, false, 2, 1, 100, 0.25f, 1.0f, true},
        {kPlain, true, 0x40, 1, 100, 0.25f, 1.0f, true}, // no record: the word passed is kept
        {kType29, true, 4, 1, 50, 0.5f, 0.7f, true},
        {kType5, true, 4194304, 1, 50, 0.5f, 0.7f, true},
        {kType5, false, 4194304, 1, 50, 0.5f, 0.7f, true},
        {kNoHull, false, 2, 0, 0, 0.4f, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "desc " << c.desc << " masked " << c.masked);
        auto* o = c.masked ? new CHavokStaticRigidObject(c.desc, 0x40) : new CHavokStaticRigidObject(c.desc);
        Havok::RigidBody* b = o->getRigidBody(0);
        ASSERT_NE(b, nullptr);
        // A single-body object ignores the index, unlike the complex object, which answers null
        // past its last piece.
        EXPECT_EQ(o->getRigidBody(5), b);
        EXPECT_EQ(o->getRigidBodyCount(), 1);
        EXPECT_EQ(o->collide != nullptr, c.hull);
        EXPECT_TRUE(b->isPinned());
        // The owner is stored as its CDynamicObject base, and code that reads m_userInfo has to
        // use that same type, because a base can sit at another address than the whole object.
        EXPECT_EQ(b->m_userInfo, static_cast<CDynamicObject*>(o));
        ASSERT_EQ(b->getCollidableList().size(), c.primitives);
        for (const Havok::Primitive* p : b->getCollidableList()) EXPECT_EQ(p->m_collisionGroups, c.word);
        if (c.primitives) {
            EXPECT_FLOAT_EQ(b->m_restitution, c.restitution);
            EXPECT_FLOAT_EQ(b->m_friction, c.friction);
        }
        place(o, 100, 0, 100); // an empty body is still added
        EXPECT_TRUE(b->isInWorld());
        EXPECT_TRUE(getIntersectionPtr()->m_raycaster.containsRigidBody(b));
        // These objects were not appended to the model, so the test deletes them itself.
        delete o;
    }
}

TEST_F(RigidObjects, HullNamingNothingGivesAnEmptyBodyAndALine) {
    // Must exist before the first constructor runs, since the messages are printed during
    // construction.
    PrintCapture cap;
    CHavokStaticRigidObject o(kBadHull);
    EXPECT_TRUE(o.rigidBody->getCollidableList().empty());
    EXPECT_EQ(o.collide, nullptr);
    EXPECT_NE(PrintCapture::text.find("hull 99 of description 5 does not exist"), std::string::npos);
    CHavokStaticRigidObject none(1000);
    EXPECT_NE(PrintCapture::text.find("description 1000 does not exist"), std::string::npos);
    CHavokDynamicRigidObject movable(kPlain); // a movable object needs a type record
    EXPECT_TRUE(movable.rigidBody->getCollidableList().empty());
}

// removeObject takes the body out of the world and the ray list and clears its owner, but leaves
// the object alive. The later delete must cope with a body that has already left.
TEST_F(RigidObjects, CleanupThenDestructionLeavesTheWorldOnce) {
    auto* o = new CHavokStaticRigidObject(kPlain);
    append(o);
    place(o, 0, 0, 0);
    Havok::RigidBody* b = o->rigidBody;
    model()->removeObject(o);
    EXPECT_FALSE(b->isInWorld());
    EXPECT_EQ(b->m_userInfo, nullptr);
    EXPECT_FALSE(getIntersectionPtr()->m_raycaster.containsRigidBody(b));
    delete o;
}

// A speed above 1 sets activeTime to 60. After that, 59 slow updates leave the body free and the
// 60th pins it.
TEST_F(RigidObjects, MovableObjectFreezes60UpdatesAfterItsLastSpeedAbove1) {
    auto* o = new CHavokDynamicRigidObject(kMovable);
    append(o);
    place(o, 0, 0, 0);
    Havok::RigidBody* b = o->rigidBody;
    EXPECT_FALSE(b->isPinned());
    // Movable objects stay out of the raycaster's list, which is why wheel rays pass through them.
    EXPECT_FALSE(getIntersectionPtr()->m_raycaster.containsRigidBody(b));
    for (const Havok::Primitive* p : b->getCollidableList()) EXPECT_EQ(p->m_collisionGroups, 8u);
    b->m_linearVelocity = Havok::Vector3(1.5f, 0, 0);
    o->update(0);
    EXPECT_EQ(o->activeTime, 60);
    // Exactly 1 tests the boundary: the comparison is strict, so this speed no longer restarts the
    // countdown.
    b->m_linearVelocity = Havok::Vector3(1.0f, 0, 0); // not above 1
    for (int i = 0; i < 59; ++i) o->update(0);
    EXPECT_FALSE(b->isPinned());
    o->update(0);
    EXPECT_TRUE(b->isPinned());
}

TEST_F(RigidObjects, ComplexObjectHasOneFixedBodyAPiece) {
    auto* o = new CHavokComplexStaticRigidObject(kArena);
    append(o);
    place(o, 1000, 0, 1000);
    ASSERT_EQ(o->getRigidBodyCount(), 3);
    // The arena hull has three pieces, at indices 0 to 2, so index 3 is the first one past the
    // end.
    EXPECT_EQ(o->getRigidBody(3), nullptr);
    for (int i = 0; i < 3; ++i) {
        Havok::RigidBody* b = o->getRigidBody(i);
        EXPECT_TRUE(b->isFixed());
        EXPECT_EQ(b->getCollidableList().size(), 1u);
        EXPECT_EQ(b->getCollidableList()[0]->m_collisionGroups, 2u);
        EXPECT_TRUE(getIntersectionPtr()->m_raycaster.containsRigidBody(b));
    }
}

TEST_F(RigidObjects, PosesRoundTripAndBodyCornersAreTheDrawnCorners) {
    auto* o = new CHavokStaticRigidObject(kPlain);
    append(o);
    // The axis already has unit length (0.36 + 0.64 = 1). It is tilted between x and z so that a
    // swapped or negated component would show up in the corners.
    const Havok::Quaternion q = Havok::Quaternion::fromAxisAngle(Havok::Vector3(0.6f, 0.0f, 0.8f), 0.7f);
    o->position = rqVector3d(123, -456, 789);
    o->qOrientation.S = q.real;
    o->qOrientation.Axis = {q.imag.x, q.imag.y, q.imag.z};
    o->updateModelWorld();
    const Havok::Transform t = o->rigidBody->getDisplayToWorldTransform();
    EXPECT_NEAR(t.getTranslation().x, 1.23f, 1e-5f);
    EXPECT_NEAR(t.getTranslation().y, -4.56f, 1e-5f);
    // Drawn corner = position + model rotation of the mesh corner (model units); body corner x 100.
    const auto* prim = static_cast<const Havok::GeometricPrimitive*>(o->rigidBody->getCollidableList()[0]);
    // Has to be the same box that SetUp gave kPlain, because the corners are compared index by
    // index with the mesh the hull was written from.
    const mkdisc::HullMesh mesh = mkdisc::boxHull(10, 10, 10);
    for (int f = 0; f < prim->m_geometry.m_triangle_count; ++f)
        for (int k = 0; k < 3; ++k) {
            const Havok::Vector3 w = prim->getWorldFaceVertex(f, k) * 100.0f;
            const auto& m = mesh.vertices[mesh.triangles[f][k]];
            const Havok::Vector3 drawn =
                q.rotate(Havok::Vector3(m[0], m[1], m[2])) + Havok::Vector3(123, -456, 789);
            EXPECT_NEAR(w.x, drawn.x, 1e-3f);
            EXPECT_NEAR(w.y, drawn.y, 1e-3f);
            EXPECT_NEAR(w.z, drawn.z, 1e-3f);
        }
    // Kit to model: the same pose (the quaternion may come back negated: the same rotation).
    o->position = rqVector3d(0, 0, 0);
    // The qualified call runs the base class's copy from the body and skips any override. The
    // position was zeroed just before, so the values below can only have come back from the kit.
    o->HavokRigidObject::update(0);
    EXPECT_NEAR(o->position.x, 123.0f, 1e-3f);
    EXPECT_NEAR(o->position.z, 789.0f, 1e-3f);
    // A quaternion and its negative describe the same rotation. Their dot product is 1 or -1 for
    // equal poses, hence the absolute value.
    const f32 dot = o->qOrientation.S * q.real + o->qOrientation.Axis.x * q.imag.x +
                    o->qOrientation.Axis.y * q.imag.y + o->qOrientation.Axis.z * q.imag.z;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

// Ray filter: a body counts as a hit only if the solver passed as user data lists it.
bool listed(const Havok::RigidBody* b, void* solver) {
    return static_cast<Havok::IntersectionSolver*>(solver)->containsRigidBody(b);
}

TEST_F(RigidObjects, WheelRaysStopOnStaticObjectsAndPassThroughPickupsAndMovables) {
    auto* pickup = new CHavokPickupObject(kPickup);
    auto* movable = new CHavokDynamicRigidObject(kMovable);
    auto* fixed = new CHavokStaticRigidObject(kPlain);
    append(pickup), append(movable), append(fixed);
    // The three objects are stacked along the ray at kit y 0, 1 and 2. Y points down, so the ray
    // meets the pickup and the movable object before the fixed box, whose top is at 2 - 0.1 = 1.9.
    place(pickup, 0, 0, 0);
    place(movable, 0, 100, 0);
    place(fixed, 0, 200, 0);
    Havok::Subspace* s = model()->havokToolkit->getDefaultSubspace();
    Havok::Subspace::RayHit hit{};
    ASSERT_TRUE(s->castRay(Havok::Vector3(0, -1, 0), Havok::Vector3(0, 4, 0), listed,
                           &getIntersectionPtr()->m_raycaster, hit));
    EXPECT_EQ(hit.body, fixed->rigidBody);
    EXPECT_NEAR(hit.point.y, 1.9f, 0.02f); // the top face, within the collision margin
}

// A stand-in bike's wheel rays over a static slab, with a pickup under one wheel and a movable object
// under the other: the wheels stand on the slab and the bike comes to rest on them.
TEST_F(RigidObjects, StandInBikeWheelsStandOnAStaticSlabThroughPickupsAndMovables) {
    auto* slab = new CHavokStaticRigidObject(kSlab);
    auto* pickup = new CHavokPickupObject(kPickup);
    auto* movable = new CHavokDynamicRigidObject(kMovable);
    append(slab), append(pickup), append(movable);
    ASSERT_EQ(slab->rigidBody->getCollidableList().size(), 1u);
    place(slab, 0, 100, 0); // top face at kit y 0.95
    Havok::Toolkit* tk = model()->havokToolkit;
    // Positive y is down, so this pulls the bike toward the slab.
    tk->getDefaultSubspace()->setGravity(Havok::Vector3(0, 15.1074f, 0));
    scene::Bike* bike = scene::makeBike(*tk, getIntersectionPtr()->m_raycaster, Havok::Vector3(0, 0.3f, 0));
    // The pickup spans kit y 0.5 to 0.9 and so lies wholly above the slab's top at 0.95. A wheel
    // ray that stopped on it would report a contact point well short of the slab.
    place(pickup, 0, 70, 84);   // under the front wheel
    place(movable, 0, 70, -84); // under the rear wheel
    // Gravity is on in this test, and an unpinned object would fall away from under the wheel.
    movable->rigidBody->setPinned(true);
    float t = 0;
    // stepTo takes an absolute time, so t keeps growing: 150 steps of 0.02 give the bike 3 seconds
    // to settle.
    for (int i = 0; i < 150; ++i) tk->getDefaultWorld()->stepTo(t += 0.02f, 1);
    const Havok::DefaultWheels* wheels = bike->vehicle->m_wheels;
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(wheels->getWheelInfo(w).m_isInContact);
        EXPECT_EQ(wheels->getWheelInfo(w).m_contactBody, slab->rigidBody);
        EXPECT_NEAR(wheels->getWheelInfo(w).m_contactPoint.y, 0.95f, 0.02f);
    }
    const float y = bike->chassis->getDisplayToWorldTransform().m_translation.y;
    EXPECT_LT(y, 0.95f); // held above the slab
    EXPECT_NEAR(bike->chassis->m_linearVelocity.y, 0, 0.05f);
    // The bike goes before TearDown deletes the model and the kit world it was built in.
    delete bike;
}

// A box carrying a bike as its owner, driven at 5 kit units/s along x through an object at x = 1.
class Touch : public RigidObjects {
  protected:
    HavokBike bike;
    Havok::RigidBody* box = nullptr;
    // Counts phantom events on their own, independent of what the objects do with them: phase 0 is
    // an entry, any other phase an exit.
    struct Counter : Havok::EventCallback {
        int begins = 0, ends = 0;
        void receiveEvent(Havok::Event& e) override {
            (static_cast<Havok::PhantomPenetrationEvent&>(e).m_phase == 0 ? begins : ends) += 1;
        }
    } counter;
    float t = 0;

    // The base SetUp comes first because the counter and the box need the model's kit world.
    void SetUp() override {
        RigidObjects::SetUp();
        model()->havokToolkit->getDefaultSubspace()->registerCallbackObject(
            &counter, Havok::PhantomPenetrationEvent::defaultID);
        box = newBox(&bike);
    }
    void TearDown() override {
        // Unregistered while the subspace still exists, since the base TearDown deletes the model.
        model()->havokToolkit->getDefaultSubspace()->getEventDelegator()->unregisterCallbackObject(&counter);
        RigidObjects::TearDown();
    }
    // Builds the moving body from hull 0, the small box, with half extents of 0.1 kit units. The
    // caller deletes it before TearDown, and the owner has to outlive it.
    Havok::RigidBody* newBox(CDynamicObject* owner) {
        auto* b = new Havok::RigidBody;
        CResourceStorage<CHavokCollide>::instance.get(0)->addCollisionToRigidBody(b, 10, 0, 0);
        for (Havok::Primitive* p : b->getCollidableList()) p->m_collisionGroups = 1u << 6; // bike 0
        b->m_userInfo = owner;
        model()->havokToolkit->addRigidBody(b, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());
        b->setDisplayToWorldTransform(
            Havok::Transform(Havok::Vector3(0, 0, 0), Havok::Quaternion::identity()));
        b->m_linearVelocity = Havok::Vector3(5, 0, 0);
        return b;
    }
    // The model takes absolute time, and t carries on between calls. At 5 units/s each step moves
    // the box 0.1, so run(10) covers one kit unit.
    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            t += 0.02f;
            model()->update(t);
        }
    }
};

TEST_F(Touch, StuntPickupIsTakenOnceAndLeavesInsideItsHandler) {
    auto* pickup = new CHavokPickupObject(kPickup);
    const s32 id = append(pickup);
    place(pickup, 100, 0, 0);
    // The pickup reaches 0.2 and the box 0.1 from their centres, so they touch from about x = 0.7.
    // The 40 steps go on to x = 4, far beyond the other side.
    run(40);
    EXPECT_EQ(counter.begins, 1);
    // The pickup leaves the world while its entry is being handled, so no exit is reported.
    EXPECT_EQ(counter.ends, 0);
    EXPECT_FLOAT_EQ(box->m_linearVelocity.x, 5.0f);
    EXPECT_FLOAT_EQ(box->m_linearVelocity.y, 0.0f);
    EXPECT_EQ(bike.bikeStats.stuntScore, 500);
    EXPECT_EQ(bike.bikeStats.pickupsFound, 1);
    EXPECT_TRUE(bike.bonusPickupFlag);
    EXPECT_FALSE(pickup->rigidBody->isInWorld());
    // The model's slot is emptied but the object is not freed inside its own handler. It waits in
    // removedList until clearRemovedList.
    EXPECT_EQ(model()->objects[id], nullptr);
    ASSERT_EQ(CHavokPickupObject::removedListSize, 1);
    EXPECT_EQ(CHavokPickupObject::removedList[0], pickup);
    delete box;
}

TEST_F(Touch, AThrownRiderCreditsItsBikeAndOtherTypesDoNothing) {
    auto* pickup = new CHavokPickupObject(kPickup);
    auto* other = new CHavokPickupObject(kOther);
    append(pickup), append(other);
    place(pickup, 100, 0, 0);
    place(other, 200, 0, 0);
    CRiderModel rider;
    rider.bikeId = append(&bike);
    // The box now belongs to the rider, and the pickup has to reach the bike through the rider's
    // bikeId.
    box->m_userInfo = static_cast<CDynamicObject*>(&rider);
    run(60);
    EXPECT_EQ(bike.bikeStats.stuntScore, 500);
    EXPECT_EQ(CHavokPickupObject::removedListSize, 1);
    EXPECT_TRUE(other->rigidBody->isInWorld());
    // The bike is a member of the fixture, not a heap object, so its slot is emptied before
    // TearDown deletes the model.
    model()->objects[rider.bikeId] = nullptr;
    delete box;
}

TEST_F(Touch, TargetAreasMarkTheBikeWhileInside) {
    auto* land = new CHavokLandObject(kLand);
    auto* jump = new CHavokJumpObject(kJump);
    append(land), append(jump);
    place(land, 100, 0, 0);
    place(jump, 300, 0, 0);
    EXPECT_FALSE(getIntersectionPtr()->m_raycaster.containsRigidBody(land->rigidBody));
    run(10); // the box reaches x = 1: inside the landing area
    EXPECT_TRUE(bike.bikeStats.inTargetLandArea);
    run(20); // x = 3: out of it, inside the jump area
    EXPECT_FALSE(bike.bikeStats.inTargetLandArea);
    EXPECT_TRUE(bike.bikeStats.inTargetJumpArea);
    // From x = 3 to x = 5, which takes the box out of the jump area around x = 3.
    run(20);
    EXPECT_FALSE(bike.bikeStats.inTargetJumpArea);
    EXPECT_EQ(bike.bikeStats.inTargetJumpAreaTime, 20);
    // One entry and one exit for each of the two areas. They stay in the world when entered,
    // unlike a taken stunt pickup.
    EXPECT_EQ(counter.begins, 2);
    EXPECT_EQ(counter.ends, 2);
    EXPECT_FLOAT_EQ(box->m_linearVelocity.x, 5.0f); // phantoms never push back
    delete box;
}

TEST_F(Touch, TagIconMakesTheRacerItThenReportsNothing) {
    auto* tag = new CHavokPickupObject(kTag);
    append(tag);
    place(tag, 100, 0, 0);
    bike.bikeStats.index = 3;
    globalTime = 12.5f;
    run(10);
    EXPECT_EQ(CRqGame::whosIt, 3);
    EXPECT_FLOAT_EQ(bike.bikeStats.startTimeIt, 12.5f);
    EXPECT_EQ(tag->objectOn, 0);
    EXPECT_FALSE(tag->rigidBody->isActive());
    // Taken while the first box is still inside the icon. An unchanged sum after the next run
    // shows both that its exit is not reported and that the second box's passage is not noticed.
    const int seen = counter.begins + counter.ends;
    HavokBike second;
    second.bikeStats.index = 5;
    Havok::RigidBody* box2 = newBox(&second);
    run(40);
    EXPECT_EQ(counter.begins + counter.ends, seen);
    EXPECT_EQ(CRqGame::whosIt, 3);
    // globalTime is a global that TearDown does not reset.
    globalTime = 0;
    delete box;
    delete box2;
}

TEST_F(RigidObjects, PickupTurnsOnceIn60UpdatesAndManyTakenAreFreed) {
    auto* p = new CHavokPickupObject(kPickup);
    append(p);
    place(p, 0, 0, 0);
    for (int i = 0; i < 30; ++i) p->update(0);
    // Each update turns the pickup by 6 degrees. After 30 updates the half turn about y gives a
    // quaternion with y = 1 or -1, and after 60 the full turn gives S = 1 or -1; the sign does not
    // matter.
    EXPECT_NEAR(std::fabs(p->qOrientation.Axis.y), 1.0f, 1e-4f); // half a turn
    for (int i = 0; i < 30; ++i) p->update(0);
    EXPECT_NEAR(std::fabs(p->qOrientation.S), 1.0f, 1e-4f);
    const Havok::Transform t = p->rigidBody->getDisplayToWorldTransform();
    // The unrotated model pose set by place arrives in the kit as a half turn about x. Finding it
    // unchanged shows that the spin affects the drawn pose and not the body.
    EXPECT_NEAR(t.getRotation().imag.x, 1.0f, 1e-6f); // the body did not turn: still the half turn

    for (int i = 0; i < 21; ++i) {
        auto* q = new CHavokPickupObject(kPickup);
        append(q);
        place(q, 500.0f * i, 0, 0);
        model()->removeObject(q);
    }
    // The turning pickup p is still in the model, so the list holds just the 21 removed ones.
    EXPECT_EQ(CHavokPickupObject::removedListSize, 21);
    CHavokPickupObject::clearRemovedList();
    EXPECT_EQ(CHavokPickupObject::removedListSize, 0);
    EXPECT_TRUE(CHavokPickupObject::removedList.empty());
}

} // namespace
