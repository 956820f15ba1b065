// The bike's collision handling on kit events made by the test: the bike's chassis and crash body are
// kit boxes owned by a bike without other kit objects, the parties are a second bike, a rider body, the
// world and props, each with its own body; every field the rules read is set by the test.
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "tests/support/physics_scene.h"
#include "tests/support/registries.h"
#include "world/WorldView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

bool has(u32 word, int bit) { return (word >> bit) & 1u; }

struct Prop : CDynamicObject {
    explicit Prop(int descId = -1) : CDynamicObject(descId) { position = rqVector3d(100, -50, 300); }
    void doAction(const CPacket&, float) override {}
};

// A kit box owned by o.
struct Body {
    std::unique_ptr<Havok::RigidBody> rb;
    explicit Body(CDynamicObject* o) : rb(scene::makeBox(0.5f, 0.5f, 0.5f, 10, 1u << 6)) {
        rb->m_userInfo = o;
    }
    Havok::Primitive* prim() const { return rb->getCollidableList()[0]; }
};

// A riding bike with its chassis and crash body, ready for contacts.
struct Rider {
    HavokBike bike;
    Body chassis{&bike}, crashBody{&bike};
    explicit Rider(u8 cpu) {
        bike.chassis = chassis.rb.get();
        bike.crashBike = crashBody.rb.get();
        bike.isCPU = cpu;
        bike.attributes.stability = 1.2f;
        bike.attributes.otherBikeDeltaSpeedTolerance = 30;
        bike.forwardDir = rqVector3d(0, 0, 1);
        bike.upDir = rqVector3d(0, -1, 0);
        bike.rightDir = rqVector3d(1, 0, 0);
        bike.bikePos = bike.position = rqVector3d(0, -50, 0);
        bike.linearVelocity = rqVector3d(0, 0, 0);
        bike.linearVelocityMag = 0;
        bike.bikeLength = 200;
        bike.bikeRoll = 0;
        bike.framesInAir = 0;
        bike.crashState = 0;
        bike.collidedCounter = 40;
        bike.abruptVelocityChangeCounter = 300;
        bike.collisionObject = nullptr;
        bike.collisionObjectCounter = 0;
        bike.collisionObjectPos = rqVector3d(0, 0, 0);
        bike.willCrashFlag = bike.collided = 0;
        bike.drivingOnObject = 0;
        bike.collisionStartTime = 0;
        bike.flags = 0;
        bike.bikePacket = 0;
        bike.wheelNormVec[0] = rqVector3d(0, -1, 0);
    }
    ~Rider() { bike.chassis = bike.crashBike = nullptr; }
};

class Collisions : public ::testing::Test {
  protected:
    void SetUp() override {
        options.gameOptions = (1 << 22) | (1 << 21);
        CRqGame::gameOptions = &options;
        globalTime = 10;
        typeInfo.objType = 6;
        auto* bumper = new CObjectDescription;
        bumper->typeInfo = &typeInfo;
        bumperId = CResourceStorage<CObjectDescription>::instance.add(bumper);
        plainId = CResourceStorage<CObjectDescription>::instance.add(new CObjectDescription);
    }
    void TearDown() override {
        CRqGame::gameOptions = nullptr;
        emptyRegistry<CObjectDescription>();
    }
    // One contact of a's body (object A of the event) with b's, to both handlers as the model sends it.
    static void contact(CDynamicObject* ownerA, Havok::Primitive* a, CDynamicObject* ownerB,
                        Havok::Primitive* b, float nrv,
                        const Havok::Vector3& normal = Havok::Vector3(0, 0, -1)) {
        Havok::CollisionEvent ce;
        ce.m_objectA = a;
        ce.m_objectB = b;
        ce.m_nrv = nrv;
        ce.m_normal = normal;
        if (ownerA) ownerA->collisionHandler(ownerB, ce);
        if (ownerB) ownerB->collisionHandler(ownerA, ce);
    }
    static void hit(Rider& r, Prop& p, Body& pb, float nrv,
                    const Havok::Vector3& n = Havok::Vector3(0, 0, -1)) {
        contact(&r.bike, r.chassis.prim(), &p, pb.prim(), nrv, n);
    }

    CGameOptions options;
    _Info typeInfo{};
    s32 bumperId = -1, plainId = -1;
};

TEST_F(Collisions, AnObjectIsCrashedIntoAtTheRidersCrashSpeed) {
    // Crash speed stability x (20, 35 on an object) - 5 x the vertical part of the normal, over 2.16.
    const struct {
        float nrv;
        Havok::Vector3 normal;
        u8 onObject, crashes;
    } cases[] = {
        {1.2f * 20 / 2.16f, {0, 0, -1}, 0, 1},       {1.2f * 20 / 2.16f * 0.999f, {0, 0, -1}, 0, 0},
        {(1.2f * 20 - 5) / 2.16f, {0, -1, 0}, 0, 1}, {(1.2f * 20 - 5) / 2.16f * 0.999f, {0, -1, 0}, 0, 0},
        {1.2f * 35 / 2.16f, {1, 0, 0}, 1, 1},        {1.2f * 20 / 2.16f, {1, 0, 0}, 1, 0},
    };
    for (const auto& c : cases) {
        Rider r(0);
        Prop box(plainId);
        Body boxBody(&box);
        r.bike.drivingOnObject = c.onObject;
        hit(r, box, boxBody, c.nrv, c.normal);
        EXPECT_EQ(r.bike.willCrashFlag, c.crashes) << c.nrv;
        EXPECT_EQ(r.bike.collided, 1);
        EXPECT_EQ(r.bike.collisionType, 1u);
        EXPECT_EQ(r.bike.collisionObject, &box);
        EXPECT_EQ(r.bike.collisionStartTime, 10.0f);
        EXPECT_EQ(r.bike.changeInVelCounter, 10);
        EXPECT_FLOAT_EQ(r.bike.crashSpeed, c.nrv);
        EXPECT_FLOAT_EQ(r.bike.objectCollisionImpactScale, std::min(1.0f, c.nrv / (15 / 1.08f)));
        r.bike.collide();
        EXPECT_TRUE(has(r.bike.flags, BIKE_COLLIDE));
        EXPECT_EQ(r.bike.collided, 0);
        EXPECT_EQ(r.bike.collidedCounter, 1u);
    }
}

TEST_F(Collisions, ABumpableObjectCollidesAtAnySpeedButNeverCrashes) {
    for (float nrv : {0.5f, 20.0f, 500.0f}) {
        Rider r(0);
        Prop post(bumperId);
        Body postBody(&post);
        hit(r, post, postBody, nrv);
        EXPECT_EQ(r.bike.willCrashFlag, 0) << nrv;
        r.bike.collide();
        EXPECT_TRUE(has(r.bike.flags, BIKE_COLLIDE)) << nrv;
        EXPECT_EQ(r.bike.crashState, 0u);
    }
    // Without a description (or with an id past the registry) an object is not bumpable.
    for (int id : {-1, 99}) {
        Rider r(0);
        Prop box(id);
        Body boxBody(&box);
        hit(r, box, boxBody, 500);
        EXPECT_EQ(r.bike.willCrashFlag, 1) << id;
    }
}

TEST_F(Collisions, RepeatedContactsWithTheSameObjectCountAndCrashAtFour) {
    Rider r(0);
    Prop box(bumperId);
    Body boxBody(&box);
    for (int i = 1; i <= 4; ++i) {
        r.bike.collidedCounter = 11;
        hit(r, box, boxBody, 1);
        EXPECT_EQ(r.bike.collisionObjectCounter, i);
        EXPECT_EQ(r.bike.willCrashFlag, i >= 4 ? 1 : 0) << i;
    }
    // Only a contact with the same, unmoved object counts up; the collide flag is for the first.
    r.bike.collide();
    EXPECT_TRUE(has(r.bike.flags, BIKE_COLLIDE)); // by the crash flag
    r.bike.willCrashFlag = 0;
    r.bike.flags = 0;
    box.position.x += 1;
    r.bike.collidedCounter = 11;
    hit(r, box, boxBody, 1);
    EXPECT_EQ(r.bike.collisionObjectCounter, 1);
    r.bike.collidedCounter = 11;
    hit(r, box, boxBody, 1);
    EXPECT_EQ(r.bike.collisionObjectCounter, 2);
    r.bike.collide();
    EXPECT_FALSE(has(r.bike.flags, BIKE_COLLIDE));
}

TEST_F(Collisions, AQuickRepeatRecordsOnlyACrashSpeedHit) {
    Rider r(0);
    Prop box(plainId);
    Body boxBody(&box);
    hit(r, box, boxBody, 1);
    r.bike.collide();
    ASSERT_EQ(r.bike.collidedCounter, 1u);
    hit(r, box, boxBody, 1); // slow: nothing recorded, the count stays
    EXPECT_EQ(r.bike.collided, 0);
    EXPECT_EQ(r.bike.collisionObjectCounter, 1);
    EXPECT_EQ(r.bike.willCrashFlag, 0);
    hit(r, box, boxBody, 20);
    EXPECT_EQ(r.bike.collided, 1);
    EXPECT_EQ(r.bike.collidedCounter, 0u);
    EXPECT_EQ(r.bike.willCrashFlag, 1);
    EXPECT_EQ(r.bike.collisionObjectCounter, 1);
}

TEST_F(Collisions, TwoComputerBikesRubbingCrashOnlyAfterFourContacts) {
    Rider a(1), b(1);
    b.bike.position = b.bike.bikePos = rqVector3d(60, -50, 0);
    b.bike.linearVelocity = rqVector3d(0, 0, 40); // far past any speed tolerance
    for (int i = 1; i <= 4; ++i) {
        a.bike.collidedCounter = b.bike.collidedCounter = 11;
        contact(&a.bike, a.chassis.prim(), &b.bike, b.chassis.prim(), 30, Havok::Vector3(-1, 0, 0));
        // Only object A's bike finds its own chassis in the event and records.
        EXPECT_EQ(a.bike.collisionObjectCounter, i);
        EXPECT_EQ(b.bike.collisionObjectCounter, 0);
        EXPECT_EQ(a.bike.collisionType, 2u);
        EXPECT_EQ(a.bike.willCrashFlag, i >= 4 ? 1 : 0) << i;
        EXPECT_EQ(b.bike.willCrashFlag, i >= 4 ? 1 : 0) << i;
    }
    a.bike.collide();
    EXPECT_TRUE(has(a.bike.flags, BIKE_COLLIDE));
}

TEST_F(Collisions, AHumanBikeCrashesIntoABikeBySpeedOrAttitude) {
    // Tolerance 30 / 2.16 + 4.63 x inFrontScale; the other bike behind, so inFrontScale 1: 18.52.
    const struct {
        float otherVz, otherY, roll;
        u32 air;
        u8 crashes;
    } cases[] = {{18.0f, -50, 0, 0, 0}, {19.0f, -50, 0, 0, 1}, {0, 30, 0, 0, 1},
                 {0, -50, 31, 0, 1},    {0, -50, 0, 4, 1},     {0, -50, 29, 3, 0}};
    for (const auto& c : cases) {
        Rider a(0), b(1);
        a.bike.bikeRoll = c.roll;
        a.bike.framesInAir = c.air;
        b.bike.position = rqVector3d(0, c.otherY, -150);
        b.bike.linearVelocity = rqVector3d(0, 0, c.otherVz);
        contact(&a.bike, a.chassis.prim(), &b.bike, b.chassis.prim(), 5, Havok::Vector3(0, 0, 1));
        EXPECT_EQ(a.bike.willCrashFlag, c.crashes) << c.otherVz << " " << c.otherY << " " << c.roll;
        EXPECT_EQ(b.bike.willCrashFlag, 0);
    }
}

TEST_F(Collisions, InTagModeABikeIsJudgedAsAnObject) {
    options.tagMode = 1;
    Rider a(0), b(0);
    b.bike.descriptionId = bumperId;
    contact(&a.bike, a.chassis.prim(), &b.bike, b.chassis.prim(), 50);
    EXPECT_EQ(a.bike.collisionType, 1u);
    EXPECT_EQ(a.bike.willCrashFlag, 0);
    b.bike.descriptionId = plainId;
    a.bike.collidedCounter = 11;
    contact(&a.bike, a.chassis.prim(), &b.bike, b.chassis.prim(), 50);
    EXPECT_EQ(a.bike.willCrashFlag, 1);
}

TEST_F(Collisions, AnOwnerlessBodyAndTheThrowRecordNothing) {
    Rider r(0);
    Prop box(plainId);
    Body boxBody(&box);
    boxBody.rb->m_restitution = 0.9f;
    r.bike.preLoadReportState = 1;
    r.bike.jumpConsistencyOverHalf = 0;
    // An ownerless body: restitution limited, jump help and preload cancelled, nothing recorded.
    contact(&r.bike, r.chassis.prim(), nullptr, boxBody.prim(), 50);
    EXPECT_EQ(boxBody.rb->m_restitution, 0.125f);
    EXPECT_EQ(r.bike.preLoadReportState, 0u);
    EXPECT_EQ(r.bike.jumpConsistencyOverHalf, 1);
    EXPECT_EQ(r.bike.collided, 0);
    // During the world-edge throw a contact only marks the landing.
    r.bike.crashState = 1;
    r.bike.worldEdgeCrashState = 1;
    hit(r, box, boxBody, 50);
    EXPECT_EQ(r.bike.worldEdgeCrashState, 2u);
    EXPECT_EQ(r.bike.collided, 0);
    const u32 counter = r.bike.collidedCounter;
    r.bike.collide();
    EXPECT_EQ(r.bike.collidedCounter, counter);
}

TEST_F(Collisions, TheCrashBodyRecordsContactsWhileCrashed) {
    Rider r(0);
    Prop box(plainId);
    Body boxBody(&box);
    r.bike.crashState = 3;
    r.bike.collisionType = 1;
    r.bike.collisionObjectCounter = 1;
    hit(r, box, boxBody, 50); // the chassis: nothing
    EXPECT_EQ(r.bike.collided, 0);
    contact(&r.bike, r.crashBody.prim(), &box, boxBody.prim(), 50);
    EXPECT_EQ(r.bike.collided, 1);
    EXPECT_EQ(r.bike.collisionObject, &box);
    EXPECT_EQ(r.bike.willCrashFlag, 0);
    r.bike.collide();
    EXPECT_TRUE(has(r.bike.flags, BIKE_COLLIDE));
}

TEST_F(Collisions, HeldAgainstAnObjectWithThrottleCountsTowardTheStuckCrash) {
    Rider r(0);
    Prop box(bumperId);
    Body boxBody(&box);
    hit(r, box, boxBody, 1);
    r.bike.bikePacket = 1u << BIKEACTION_ACCEL;
    r.bike.linearVelocityMag = 0.5f;
    for (int i = 0; i < 61; ++i) r.bike.collide();
    EXPECT_EQ(r.bike.collideCounterNoVelocity, 61);
    // More than 3 seconds after the contact it is forgotten.
    globalTime = 13.5f;
    r.bike.collide();
    EXPECT_EQ(r.bike.collisionObject, nullptr);
    EXPECT_EQ(r.bike.collisionObjectCounter, 0);
    EXPECT_EQ(r.bike.collideCounterNoVelocity, 0);
}

TEST_F(Collisions, SteeringWhileStoppedAfterAContactSpinsTheBikeOnTheSpot) {
    Rider r(0);
    r.bike.collidedCounter = 10;
    r.bike.linearVelocityMag = 0.2f;
    r.bike.bikePacket = 1u << BIKEACTION_LEFT_TURN;
    r.bike.filterSAV.loCoefficient = 0.1558125f;                      // sin(pi / 20)
    r.chassis.rb->m_angularVelocity = Havok::Vector3(0.5f, 0, 0.25f); // pitch and roll spin kept
    for (int i = 0; i < 29; ++i) r.bike.collide();                    // steps 10 to 38
    const Havok::Vector3 w = r.chassis.rb->m_angularVelocity;
    EXPECT_GT(-w.y, 3.0f); // about the ground normal (0, -1, 0), toward 3.5
    EXPECT_LT(-w.y, 3.5f);
    EXPECT_FLOAT_EQ(w.x, 0.5f);
    EXPECT_FLOAT_EQ(w.z, 0.25f);
    // Past 39 steps it stops turning it.
    r.bike.collide();
    r.chassis.rb->m_angularVelocity = Havok::Vector3(0, 0, 0);
    r.bike.collide();
    EXPECT_EQ(r.bike.collidedCounter, 41u);
    EXPECT_EQ(r.chassis.rb->m_angularVelocity.y, 0.0f);
}

} // namespace
