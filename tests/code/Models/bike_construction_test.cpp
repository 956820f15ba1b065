// A bike as the race builds it: the collision pairs of a four-racer race, its bodies and components as
// construction leaves them, the kit world after teardown, and what a damaged description gets.
#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/AngularConstraint1D.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "tests/support/registries.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Builds bikes through the same construction path a race uses and compares the kit's state with
// numbers written out here: pair table, bodies, filters, actions and poses. The fixture sets up a
// race of four with one human; each test then makes a Racers helper and gets bikes from initRacer
// or constructs a HavokBike directly. Everything hangs on shared globals (the model, the resource
// registries, the game options, the bike table), so options must be changed before a bike is built
// and TearDown has to clear all of it for the next test.
class BikeConstruction : public HalTest {
  protected:
    // Lives in the fixture because CRqGame::gameOptions points straight at it; a test changes its
    // fields before building racers.
    CGameOptions options;

    void SetUp() override {
        HalTest::SetUp();
        CRqGame::gameOptions = &options;
        CRqGame::numOfTotalRacers = 4;
        CRqGame::numOfHumanRacers = 1;
    }
    void TearDown() override {
        // Racers are locals of the test bodies, so they are already destroyed here. The model and
        // the intersection go next, while the registries are still filled and gameOptions is still
        // set.
        delete CModel::modelPtr;
        delete CIntersection::intersectionPtr;
        emptyRegistry<CHavokCollide>();
        emptyRegistry<CObjectDescription>();
        CRqGame::gameOptions = nullptr;
        CRqGame::numOfTotalRacers = 0;
        // Only clears the global pointers and deletes no bike; without it the next test would
        // start with pointers into this one.
        for (HavokBike*& b : CRqGame::bike) b = nullptr;
        HalTest::TearDown();
    }
};

// The kit's pair table (bit j of entry i: groups i + 1 and j + 1 collide).
struct PairTable {
    uint32_t bits[32];
    // The table is symmetric, so both entries are written. Groups count from 1: set(2, 7, true)
    // sets bit 6 of bits[1] and bit 1 of bits[6]. Group 0 would shift by -1 and must not be
    // passed.
    void set(int a, int b, bool on) {
        const uint32_t ba = 1u << (b - 1), bb = 1u << (a - 1);
        bits[a - 1] = on ? bits[a - 1] | ba : bits[a - 1] & ~ba;
        bits[b - 1] = on ? bits[b - 1] | bb : bits[b - 1] & ~bb;
    }
};

// What a racer's construction switches, in its order: computer bikes stay off fixed objects of group 2
// and dynamic objects, riders off every other racer and their own bike.
void racerPairs(PairTable& t, int i, bool cpu, int racers) {
    // Bike, rider and static group of racer i. Racer 0 has 7, 8 and 24; racer 3 has 13, 14 and 27,
    // so bike and rider groups interleave and the static groups follow on from 24.
    const int B = 7 + 2 * i, R = 8 + 2 * i, S = 24 + i;
    // Only the pairs with groups 2 and 4 depend on cpu. The racer's own static group S stays on
    // for its bike either way, so a computer bike still meets that one while it passes through
    // group 2.
    const struct {
        int a, b;
        bool on;
    } first[] = {{2, B, !cpu},  {S, B, true}, {2, R, false}, {4, B, !cpu}, {4, R, false}, {3, B, true},
                 {3, R, false}, {1, B, true}, {1, R, true},  {5, B, true}, {5, R, false}};
    for (const auto& p : first) t.set(p.a, p.b, p.on);
    // Starts at i + 1 because the pairs with earlier racers were set on their turn. For racer 1
    // this switches bike 9 on with 11 and 13, and rider 10 off with 12 and 14.
    for (int k = i + 1; k < racers; ++k) t.set(B, 7 + 2 * k, true), t.set(R, 8 + 2 * k, false);
    // Bike against another racer's rider is not the same pair as rider against another's bike, so
    // each racer runs over all the others. Some pairs are written again on a later turn, with the
    // same value.
    for (int k = 0; k < racers; ++k)
        if (k != i) t.set(B, 8 + 2 * k, false), t.set(R, 7 + 2 * k, false);
    t.set(6, B, false), t.set(6, R, false), t.set(B, R, false), t.set(B, 23, true), t.set(R, 23, true);
}

TEST_F(BikeConstruction, FourRacersPairTableIsTheModelsPlusEachRacersPairs) {
    Havok::CollisionDetector* cd = CModel::getModelPtr()->havokToolkit->getDefaultCollisionDetector();
    PairTable expected;
    // Taken before any racer exists, so the comparison below also catches a construction that
    // alters a group pair it has no business with.
    std::memcpy(expected.bits, cd->m_enabled, sizeof expected.bits);
    {
        Racers racers;
        ASSERT_NE(racers.pack, nullptr);
        for (int i = 0; i < 4; ++i) {
            // Racer 0 is the human, the other three are computer bikes; racerPairs gets the same
            // split in the same order.
            racers.initRacer(static_cast<unsigned>(i), i == 0 ? 0 : 1);
            racerPairs(expected, i, i != 0, 4);
        }
        for (int g = 0; g < 32; ++g) EXPECT_EQ(cd->m_enabled[g], expected.bits[g]) << "group " << g + 1;
        // The computer bikes' contact with bikes is switched by their own update; riders never meet.
        EXPECT_TRUE(cd->isCollisionEnabled(7, 9));
        // Picks from the table by hand: 8 and 9 are a rider and another racer's bike, 9 and 10 a
        // bike and its own rider. Group 2 meets the human's bike 7 but not computer bike 9, and
        // group 4 does not meet computer bike 11.
        EXPECT_FALSE(cd->isCollisionEnabled(8, 9));
        EXPECT_FALSE(cd->isCollisionEnabled(9, 10));
        EXPECT_TRUE(cd->isCollisionEnabled(2, 7));
        EXPECT_FALSE(cd->isCollisionEnabled(2, 9));
        EXPECT_FALSE(cd->isCollisionEnabled(4, 11));
    }
}

TEST_F(BikeConstruction, TheBodiesComponentsAndValuesAsConstructionLeavesThem) {
    Racers racers;
    HavokBike* human = racers.initRacer(0, 0);
    HavokBike* cpu = racers.initRacer(1, 1);
    for (HavokBike* b : {human, cpu}) {
        SCOPED_TRACE(b->isCPU ? "computer" : "human");
        // No body in the kit world until the first placement.
        for (Havok::RigidBody* body : {b->chassis, b->frontWheel, b->backWheel, b->crashBike}) {
            ASSERT_NE(body, nullptr);
            EXPECT_FALSE(body->isInWorld());
            EXPECT_EQ(body->m_userInfo, b);
        }
        EXPECT_EQ(b->vehicle->getChassisRigidBody(), b->chassis);
        EXPECT_EQ(b->chassis->m_mass, 1500.0f);
        EXPECT_EQ(b->chassis->m_friction, 0.0f);
        EXPECT_EQ(b->chassis->m_restitution, 0.0f);
        const Havok::Vector3 off = b->chassis->getLocalToDisplayTranslation();
        EXPECT_EQ(off.y, 0.7f);
        EXPECT_EQ(off.z, 0.6f);
        EXPECT_FALSE(b->chassis->isPinned());
        for (Havok::RigidBody* w : {b->frontWheel, b->backWheel}) {
            EXPECT_TRUE(w->isPinned());
            EXPECT_EQ(w->m_mass, 10.0f);
            EXPECT_EQ(w->m_friction, 0.0f);
            ASSERT_FALSE(w->getCollidableList().empty());
            // 0x20 is bit 5, group 6, the group racerPairs switches off against every racer's bike
            // and rider, so wheels never collide with those.
            EXPECT_EQ(w->getCollidableList()[0]->m_collisionGroups, 0x20u);
        }
        EXPECT_TRUE(b->crashBike->isPinned());
        EXPECT_FALSE(b->crashBike->isActive());
        EXPECT_EQ(b->crashBike->m_mass, 1500.0f);
        EXPECT_EQ(b->crashBike->m_volume, 20000.0f);
        EXPECT_EQ(b->crashBike->m_friction, 1.0f);
        EXPECT_EQ(b->crashBike->m_restitution, 0.0f);
        // Primitives carry their group as a bit, counted from 1: bike group 7 gives 1 << 6, or 64.
        // Chassis and crash body share the bike's group.
        const u32 word = 1u << (b->bikeCollisionGroup - 1);
        for (Havok::RigidBody* body : {b->chassis, b->crashBike}) {
            ASSERT_FALSE(body->getCollidableList().empty());
            for (Havok::Primitive* p : body->getCollidableList()) {
                EXPECT_EQ(p->m_collisionGroups, word);
                // Phantom is expected in one case out of four, the crash body of a computer bike.
                // Both chassis and the human's crash body are solid from the start.
                EXPECT_EQ(p->m_isPhantom, body == b->crashBike && b->isCPU);
            }
        }
        // Components and the roll constraint.
        EXPECT_EQ(b->vehicle->m_wheels, b->m_wheels);
        EXPECT_EQ(b->m_wheels->m_wheelsRadius[0], 0.36f);
        EXPECT_EQ(b->m_wheels->m_wheelsFriction[1], 8.1f);
        EXPECT_EQ(b->m_chassis->m_mass, 1500.0f);
        const Havok::Vector3 com = b->chassis->getCentreOfMassLocal();
        EXPECT_EQ(com.y, 0.05f);
        EXPECT_EQ(com.z, -0.5f);
        EXPECT_EQ(b->m_suspension->m_wheelsHardpointCS[0].y, 0.84f);
        EXPECT_EQ(b->m_suspension->m_wheelsHardpointCS[1].y, -0.84f);
        EXPECT_EQ(b->m_suspension->m_wheelsLength[0], 0.4f);
        EXPECT_EQ(b->constraint->m_tau, 0.5f);
        EXPECT_EQ(b->constraint->m_strength, 1.0f);
        // Unlike the bodies, which wait for the first placement, the solver action is registered
        // by the constructor.
        EXPECT_TRUE(CModel::modelPtr->havokToolkit->getDefaultRigidCollection()->hasAction(b->csolver));
        // The values the first steps and the readers start from.
        EXPECT_EQ(b->canBoost, 0u);
        EXPECT_EQ(b->startRace, 0u);
        EXPECT_EQ(b->collidedCounter, 40u);
        EXPECT_EQ(b->postCrashHitGround, 1);
        // The three words are ORed together, so the result is 0 only if each of them is.
        EXPECT_EQ(b->flags | b->lastFlags | b->viewFlags, 0u);
        EXPECT_EQ(b->cpuCrashScale, 1.0f);
        EXPECT_EQ(b->gravity, 15.1074f);
        EXPECT_EQ(b->crashState, 0u);
        EXPECT_EQ(b->cameraId, -1);
        EXPECT_EQ(b->wheelBase, 0.0f);
        EXPECT_EQ(b->initialized, 0);
        EXPECT_EQ(b->bonusPickupFlag, 0);
        EXPECT_EQ(b->collisionObject, nullptr);
        EXPECT_NEAR(b->filterSAV.loCoefficient, 0.3078438f, 1e-6f);
        EXPECT_NEAR(b->frictionFilter[1].loCoefficient, 0.3078438f, 1e-6f);
        EXPECT_NEAR(b->speedometerFilter.loCoefficient, 0.4995313f, 1e-6f);
        EXPECT_NEAR(b->jumpConsistencyExtraGravityFilter.loCoefficient, 0.1950625f, 1e-6f);
        // The one filter here that depends on the kind of bike: the computer's coefficient is
        // about half the human's.
        EXPECT_NEAR(b->maxSpeedFilter.loCoefficient, b->isCPU ? 0.1558125f : 0.3078438f, 1e-6f);
        EXPECT_NEAR(b->particalFilterB.loCoefficient, 0.3078438f, 1e-6f);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(b->safePos[i].x, 0.0f);
    }
    // The same numbering as in racerPairs: racer 0 gets bike group 7, racer 1 gets rider group 8 +
    // 2 = 10 and static group 24 + 1 = 25.
    EXPECT_EQ(human->bikeCollisionGroup, 7u);
    EXPECT_EQ(cpu->riderCollisionGroup, 10u);
    EXPECT_EQ(cpu->staticCollisionGroup, 25u);

    // The first placement puts the four bodies into the world; a second adds none twice.
    Havok::Subspace* sub = CModel::modelPtr->havokToolkit->getDefaultSubspace();
    // Counted with both bikes already built. Only the human is placed below, so the growth is 4
    // and not 8.
    const size_t before = sub->getRigidBodies().size();
    human->updateModelWorld();
    human->updateModelWorld();
    EXPECT_EQ(sub->getRigidBodies().size(), before + 4);
    for (Havok::RigidBody* body : {human->chassis, human->frontWheel, human->backWheel, human->crashBike})
        EXPECT_TRUE(body->isInWorld());
}

TEST_F(BikeConstruction, ADemoRaceMakesEveryBikeAComputerBikeAndTinyModeRaisesTheChassis) {
    // Both options have to be set before initRacer, since the bike takes them in during
    // construction.
    options.demoMode = 1;
    options._cheatList = 1u << CHEAT_TINY;
    Racers racers;
    // Asks for a human bike with the second argument 0; demo mode overrides that, as isCPU shows.
    HavokBike* b = racers.initRacer(0, 0);
    EXPECT_EQ(b->isCPU, 1);
    // 0.83 against the 0.6 of a normal bike, checked in the test above.
    EXPECT_EQ(b->chassis->getLocalToDisplayTranslation().z, 0.83f);
    Havok::CollisionDetector* cd = CModel::modelPtr->havokToolkit->getDefaultCollisionDetector();
    // Group 7 belongs to racer 0 and would meet groups 2 and 4 for a human; the pairs have to
    // follow the overridden kind, not the one asked for.
    EXPECT_FALSE(cd->isCollisionEnabled(2, 7));
    EXPECT_FALSE(cd->isCollisionEnabled(4, 7));
}

TEST_F(BikeConstruction, TeardownLeavesTheKitWorldAsBefore) {
    Racers racers; // hulls and description
    Havok::Toolkit* tk = CModel::getModelPtr()->havokToolkit;
    // A copy, not a reference, so it keeps the state before the bike and can be compared with the
    // list after the delete.
    const auto bodies = tk->getDefaultSubspace()->getRigidBodies();
    // Removed actions leave empty slots until the collection's next pass.
    auto live = [&] {
        std::vector<Havok::Action*> a;
        for (Havok::Action* x : tk->getDefaultRigidCollection()->m_actions)
            if (x) a.push_back(x);
        return a;
    };
    const auto actions = live();
    // Made directly, not by initRacer, so that the test itself owns the bike and decides when it
    // is destroyed.
    auto* b = new HavokBike(racers.descId, -1, tk->getDefaultRigidCollection(), 0, 0);
    b->updateModelWorld();
    EXPECT_EQ(tk->getDefaultSubspace()->getRigidBodies().size(), bodies.size() + 4);
    EXPECT_EQ(live().size(), actions.size() + 1);
    delete b;
    // Compares the pointers in order, which is stricter than a count: a leftover body or a changed
    // order fails too.
    EXPECT_EQ(tk->getDefaultSubspace()->getRigidBodies(), bodies);
    EXPECT_EQ(live(), actions);
}

TEST_F(BikeConstruction, ADamagedDescriptionGivesBodiesWithoutPrimitivesAndAConsoleLine) {
    Racers racers;
    auto& descs = CResourceStorage<CObjectDescription>::instance;
    auto* two = new CObjectDescription; // chassis and wheel only
    // Hull ids are read by position: chassis, wheel, crash body. Both wheels use the second one,
    // so a list of two lacks only the crash hull.
    two->collisionIdList = {racers.hullIds[0], racers.hullIds[1]};
    auto* dangling = new CObjectDescription; // the wheel hull names nothing
    // A bad id in the middle must cost only the wheels; the crash hull after it still has to be
    // found.
    dangling->collisionIdList = {racers.hullIds[0], 9999, racers.hullIds[2]};
    const s32 twoId = descs.add(two), danglingId = descs.add(dangling);
    Havok::RigidCollection* rc = CModel::getModelPtr()->havokToolkit->getDefaultRigidCollection();
    const struct {
        const char* what;
        s32 descId;
        bool chassis, wheels, crash;
        const char* said;
    } cases[] = {
        {"two hulls", twoId, true, true, false, "2 of 3 collision hulls"},
        {"dangling wheel hull", danglingId, true, false, true, "wheel hull 9999 does not exist"},
        {"no description", 500, false, false, false, "object description 500 does not exist"},
        {"negative description", -3, false, false, false, "object description -3 does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HavokBike* b = nullptr;
        // The lambda assigns b by reference, so the bike outlives the capture of the console text
        // and can be examined below.
        const std::string said = consoleOf([&] { b = new HavokBike(c.descId, -1, rc, 0, 0); });
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(!b->chassis->getCollidableList().empty(), c.chassis);
        EXPECT_EQ(!b->frontWheel->getCollidableList().empty(), c.wheels);
        EXPECT_EQ(!b->backWheel->getCollidableList().empty(), c.wheels);
        EXPECT_EQ(!b->crashBike->getCollidableList().empty(), c.crash);
        ASSERT_NE(b->vehicle, nullptr);
        // A bike whose bodies have no primitives must still survive placement and destruction.
        b->updateModelWorld();
        delete b;
    }
}

TEST_F(BikeConstruction, ANonFinitePoseGoesBackToTheLastValidOne) {
    Racers racers;
    HavokBike* b = racers.initRacer(0, 0);
    b->updateModelWorld();
    // A turn of 45 degrees about x: 0.3826834 is sin 22.5 and 0.9238795 is cos 22.5, with the real
    // part last.
    const Havok::Quaternion q(0.3826834f, 0, 0, 0.9238795f);
    b->validPositionOrientationCheck(Havok::Vector3(10, 2, 30), q);
    // Kit positions are scaled by 100 for the game: x 10 becomes 1000, and y 2 becomes 200.
    ASSERT_EQ(b->position.x, 1000.0f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // One bad value per case. The fourth pose is finite but puts x at 70 after a valid 10. The
    // last has a position that is accepted at the end of the test and only its rotation is bad, so
    // a pose must be refused as a whole: position.x has to stay 1000, not become 1100.
    const struct {
        Havok::Vector3 pos;
        Havok::Quaternion rot;
    } bad[] = {{{nan, 2, 30}, q},
               {{10, inf, 30}, q},
               {{10, 2, -inf}, q},
               {{70, 2, 30}, q},
               {{11, 2, 30}, {nan, 0, 0, 1}}};
    for (const auto& c : bad) {
        // Set anew for every case, so the zeros checked below can only come from this call:
        // velocity (3, 0, 4) has length 5, the value also put in one slot of the speed history.
        b->chassis->m_linearVelocity = Havok::Vector3(3, 0, 4);
        b->lastVelocityMag[7] = 5;
        b->validPositionOrientationCheck(c.pos, c.rot);
        EXPECT_EQ(b->position.x, 1000.0f);
        EXPECT_EQ(b->position.y, 200.0f);
        EXPECT_EQ(b->qOrientation.S, 0.9238795f);
        EXPECT_EQ(b->chassis->m_linearVelocity.x, 0.0f);
        EXPECT_EQ(b->lastVelocityMag[7], 0.0f);
        EXPECT_EQ(b->linearVelocityMag, 0.0f);
        // The kit body has to be put back as well, not just the bike's own fields; here the
        // position is in kit units, 10 and not 1000.
        const Havok::Transform t = b->chassis->getDisplayToWorldTransform();
        EXPECT_NEAR(t.getTranslation().x, 10.0f, 1e-4f);
        EXPECT_NEAR(t.getRotation().real, 0.9238795f, 1e-6f);
        // Riding, the crash body stays pinned and out of the simulation through the kit reset.
        EXPECT_TRUE(b->crashBike->isPinned());
        EXPECT_FALSE(b->crashBike->isActive());
        EXPECT_FALSE(b->chassis->isPinned());
        EXPECT_TRUE(b->chassis->isActive());
    }
    // The next valid pose is taken again.
    b->validPositionOrientationCheck(Havok::Vector3(11, 2, 30), q);
    // A refused pose must not leave the check stuck on the old one.
    EXPECT_EQ(b->position.x, 1100.0f);
}

TEST_F(BikeConstruction, CollisionSwitchesPinningCentreOfMassAndSuspensionReports) {
    Racers racers;
    HavokBike* human = racers.initRacer(0, 0);
    HavokBike* cpu = racers.initRacer(1, 1);
    auto phantoms = [](Havok::RigidBody* b) {
        int n = 0;
        // Adds up the bools, so the result is the number of phantom primitives: 0 means fully
        // solid, the list's size fully passable.
        for (Havok::Primitive* p : b->getCollidableList()) n += p->m_isPhantom;
        return n;
    };
    human->setCrashBikeCollision(false); // a human bike's crash body stays solid
    EXPECT_EQ(phantoms(human->crashBike), 0);
    // No switch has been called on the computer bike yet; its crash body is phantom from
    // construction.
    const int crashPrims = static_cast<int>(cpu->crashBike->getCollidableList().size());
    EXPECT_EQ(phantoms(cpu->crashBike), crashPrims);
    cpu->setCrashBikeCollision(true);
    EXPECT_EQ(phantoms(cpu->crashBike), 0);
    const int chassisPrims = static_cast<int>(human->chassis->getCollidableList().size());
    human->setBikeCollision(false);
    EXPECT_EQ(phantoms(human->chassis), chassisPrims);
    // Made solid again first, so that the phantoms counted after pinBike are pinBike's own doing.
    // unpinBike has to undo all three effects: pinning, inactivity and phantoms.
    human->setBikeCollision(true);
    human->pinBike();
    EXPECT_TRUE(human->chassis->isPinned());
    EXPECT_FALSE(human->chassis->isActive());
    EXPECT_EQ(phantoms(human->chassis), chassisPrims);
    human->unpinBike();
    EXPECT_FALSE(human->chassis->isPinned());
    EXPECT_TRUE(human->chassis->isActive());
    EXPECT_EQ(phantoms(human->chassis), 0);

    // Two shifts add up; the hard points move back by their sum, the wheels keep their place.
    const Havok::Vector3 front = human->m_suspension->m_wheelsHardpointCS[0];
    const Havok::Vector3 com = human->chassis->getCentreOfMassLocal();
    // The sums are x 0 + 0.5, y 0.25 - 0.125 = 0.125 and z 0.5 + 0. These are exact in binary, so
    // centerOfMass can be compared with EXPECT_EQ.
    human->setCenterOfMass(rqVector3d(0, 0.25f, 0.5f));
    human->setCenterOfMass(rqVector3d(0.5f, -0.125f, 0));
    EXPECT_EQ(human->centerOfMass.x, 0.5f);
    EXPECT_EQ(human->centerOfMass.y, 0.125f);
    EXPECT_EQ(human->centerOfMass.z, 0.5f);
    EXPECT_FLOAT_EQ(human->m_suspension->m_wheelsHardpointCS[0].x, front.x - 0.5f);
    EXPECT_FLOAT_EQ(human->m_suspension->m_wheelsHardpointCS[0].y, front.y - 0.125f);
    EXPECT_FLOAT_EQ(human->m_suspension->m_wheelsHardpointCS[0].z, front.z - 0.5f);
    EXPECT_FLOAT_EQ(human->chassis->getCentreOfMassLocal().y, com.y + 0.125f);

    // Suspension travel for the views, frozen at 8 while locked.
    human->m_suspension->suspensionRestLength[0] = human->m_suspension->suspensionRestLength[1] = 0.4f;
    human->m_suspension->suspensionCurrentLength[0] = 0.3f;
    human->m_suspension->suspensionCurrentLength[1] = 0.2f;
    EXPECT_NEAR(human->getFrontWheelSuspensionCompression(), -8.0f, 1e-4f);
    EXPECT_NEAR(human->getBackWheelSuspensionCompression(), 15.0f, 1e-4f);
    // The lengths stay as set above, so the change from -8 and 15 to 8 for both comes from the
    // lock alone.
    human->lockSuspension = 1;
    EXPECT_EQ(human->getFrontWheelSuspensionCompression(), 8.0f);
    EXPECT_EQ(human->getBackWheelSuspensionCompression(), 8.0f);

    // Height above the ground: 0 while one wheel touches, however high the other.
    human->distToGroundLevel[1] = 300;
    human->wheelInfo[0].m_isInContact = true;
    EXPECT_EQ(human->getDistToGround(), 0.0f);
    human->wheelInfo[0].m_isInContact = false;
    EXPECT_EQ(human->getDistToGround(), 300.0f);
}

} // namespace
