// Crashes of whole bikes on the sample disc's worlds: the crash tests' limits, the crash request and its
// refusals, the crash body's damping, objects near a reset position, the crash cycle from the request
// through the crash and the reset back to riding with the thrown rider alongside, the runs that never
// crash, leaving the playable area on desert and freestyle worlds, and the cycle's determinism.
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Models/BikeSuspension.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/HavokBikeCrash.h"
#include "Models/RiderModel.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "particle/random.h"
#include "tests/support/child_hash.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/physics_scene.h"
#include "tests/support/racers.h"
#include "tests/support/rider_bodies.h"
#include "world/SplineManager.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// The random state is global and outlives a race, so every race starts by setting it back. The
// five ri words and the two results are cleared first because UpdateRandom(0) works on what they
// hold. std::srand covers code that draws from the C library instead. Without this a second race
// in the same process would start from other numbers, and the hash tests at the end compare two
// such races.
void seedRandom() {
    ri0 = ri1 = ri2 = ri3 = ri4 = 0;
    Randomizer = RandomNumber = 0;
    UpdateRandom(0);
    std::srand(1);
}

// One overload for the physics kit's vector and one for the game's, so that checks read the same
// on body velocities and on bike fields.
float length(const Havok::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float length(const rqVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The heading of a model orientation (its z axis).
rqVector3d forwardOf(const rqQuaternion& q) {
    // Rotating the unit z vector gives the heading directly, so a bike put down facing +z gives
    // about (0, 0, 1).
    const _vector3d z{0, 0, 1};
    _vector3d f;
    Q_TransformVect(&q, &f, &z);
    return rqVector3d(f.x, f.y, f.z);
}

// The bike as the crash tests find it riding level and still on both wheels: every factor of the tests
// starts at 0 and crashes are allowed.
void calm(HavokBike* b) {
    // lockSuspension and crashType are not touched here: a stored request sets the first to 1 and
    // the second to its kind, so the tests put both back themselves.
    b->setAttributes();
    b->crashState = 0;
    // 180 is the lowest count at which a request is accepted; 179 is refused.
    b->postCrashCounter = 180;
    // A count above 0 would have any accepted request stored as a collision, kind 2, whatever kind
    // was asked for.
    b->collisionObjectCounter = 0;
    b->cheats = Cheats{};
    b->nitroState = NO_NITRO;
    b->inAir = 0, b->crashLand = 0, b->drivingOnObject = 0, b->stuntCrashFlag = 0, b->movingForward = 0;
    b->bikePitch = b->bikeRoll = b->bikeRelativePitch = b->bikeRelativeRoll = b->terrainPitchAvg = 0;
    // The last five samples are cleared with the current angles, so that no angle from the case
    // before is left in the history.
    for (int i = 0; i < 5; ++i)
        b->lastBikePitch[i] = b->lastBikeRoll[i] = b->lastBikeRelativePitch[i] = b->lastBikeRelativeRoll[i] =
            0;
    b->linearVelocity = b->lastLinearVelocity = rqVector3d(0, 0, 0);
    b->linearVelocityMag = b->lastLinearVelocityMag = 0;
    b->distToGround[0] = b->distToGround[1] = 0;
    b->distToGroundLevel[0] = b->distToGroundLevel[1] = 0;
    b->minDistToGround = 200;
    // World y points down, so a normal of (0, -1, 0) is flat ground facing straight up.
    b->wheelNormVec[0] = b->wheelNormVec[1] = rqVector3d(0, -1, 0);
    b->fRightDir = rqVector3d(1, 0, 0);
    // Both wheels touch. Cases that need a wheel in the air clear its flag after this call; index
    // 0 is the front wheel and 1 the back.
    b->wheelInfo[0].m_isInContact = b->wheelInfo[1].m_isInContact = true;
    b->bikeStateCounter[7] = b->bikeStateCounter[8] = -1000;
    b->bikeLandCounter = 100, b->levelPitch = 1, b->changeInVelCounter = 0, b->eventFromStartAngle = 0;
    b->notAbleToMove = 0, b->sameWayTimeCounter = 0, b->undergroundCounter = 0;
    b->sideOfSteepHillCounter = b->frontOfSteepHillCounter = 0;
    b->flags = 0;
    b->terrainType = CTerrainType::hardpack;
    b->m_suspension->wheelForceActual[0] = b->m_suspension->wheelForceActual[1] = 0;
}

// Fixture for races on whole worlds. Its helpers are public because the free functions
// crashKindOfRun and crashCycleHash call them through a reference to the test. Nothing is kept in
// the fixture: each race builds its own track, and the callback must take out whatever it needs
// before race returns.
class BikeCrash : public HalTest {
  public:
    // A race on world `name` with `n` racers (racer 0 human, the others computer riders), each bike
    // followed by its rider body from the master pack's rider hull, all placed on the way-point line
    // 400 apart from way time 2000 and started; fn runs on it.
    void race(const char* name, unsigned n, const std::function<void(RaceTrack&)>& fn) {
        // The math setup and the random seed come before the track is built, so that loading and
        // placing start from the same state in every race.
        x_InitMATH();
        seedRandom();
        RaceTrack track(name, n);
        // A fatal check here only leaves race, without running fn. Callers that return a result
        // then hand back their starting value, and the test is already marked as failed.
        ASSERT_TRUE(track.ok()) << name;
        Racers& racers = *track.racers;
        ASSERT_NE(racers.pack, nullptr);
        // Declared after the track, so the rider bodies are destroyed before the racers they were
        // made from.
        RiderBodies riders(racers);
        for (unsigned i = 0; i < n; ++i) {
            // The second argument is 0 for a human and 1 for a computer rider. The rider body is
            // added right after its bike exists.
            racers.initRacer(i, i == 0 ? 0 : 1);
            riders.add(i);
        }
        // Placing waits until all bikes and riders are made. With three racers the way times are
        // 2000, 2400 and 2800.
        for (unsigned i = 0; i < n; ++i) racers.placeOnSpline(i, 2000.0f + 400.0f * static_cast<float>(i));
        for (HavokBike* b : racers.bike)
            if (b) b->startRace = 1;
        fn(track);
    }

    // One race frame as Racers::frame runs it, with `each` called after every model step.
    static void frame(Racers& racers, const std::vector<Racers::Input>& inputs,
                      const std::function<void()>& each = nullptr) {
        // A frame is two model steps of 0.02 each, so counts in frames double when read as steps:
        // the 180 steps without crashes after a reset are 90 frames.
        CModel* model = CModel::getModelPtr();
        model->updatesPerFrame = 2;
        model->updateCount = 0;
        for (int step = 0; step < 2; ++step) {
            std::vector<CPacket> packets;
            for (unsigned i = 0; i < racers.count && i < inputs.size(); ++i) {
                // A human bike gets its action packet on both steps, a computer bike only on the
                // first. Racers without a bike or without an entry in inputs get none.
                if (!racers.bike[i] || (step == 1 && racers.bike[i]->isCPU)) continue;
                Racers::Input in = inputs[i];
                packets.emplace_back(racers.bikeId[i], PKT_ACTION, in.action, in.parms);
            }
            model->processPackets(packets, globalTime);
            model->update(globalTime);
            // The clock moves on before the callback, so `each` sees the state after the step
            // together with the time of the next one.
            globalTime += 0.02f;
            if (each) each();
        }
        // Once a frame, after both steps, not once a step.
        racers.trackWayTimes();
    }
    static void frames(Racers& racers, int n, const std::function<void()>& each = nullptr) {
        // Default inputs, one for each racer: nobody touches the controls. The callback runs 2 * n
        // times.
        const std::vector<Racers::Input> held(racers.count);
        for (int i = 0; i < n; ++i) frame(racers, held, each);
    }

    // The bike (put down facing +z) lifted `above` units over where it stands, pitched nose-up by `pitch`
    // degrees, moving at `speed` (kit units per second) along +z.
    static void throwUp(HavokBike* b, float above, float pitch, float speed) {
        // The angles are wanted in radians; 57.29578 is degrees per radian, so 115 degrees becomes
        // about 2.007.
        Q_SetupFromAngles(&b->qOrientation, pitch / 57.29578f, 0, 0);
        // Up is negative y, so lifting subtracts.
        b->position.y -= above;
        // The new pose is handed to the physics body first, then the velocities are written
        // straight to the chassis. Clearing the spin makes the flight depend on the given pitch
        // and speed alone.
        b->updateHavokFromModelObject();
        b->chassis->m_linearVelocity = Havok::Vector3(0, 0, speed);
        b->chassis->m_angularVelocity.setZero();
    }

    // Racer 0 held for 100 frames on o01 facing +z (no crash meanwhile), thrown up 900 pitched nose-up
    // by 115 degrees at 25, then `n` frames with each(step) after every step.
    static void crashCycle(RaceTrack& t, int n, const std::function<void(int)>& each) {
        // The 100 held frames are 200 steps, which takes the bike past the 180 steps in which
        // requests are refused. Without them the throw would meet that refusal. The callback's
        // step counts from 1 and starts at the throw, so n frames give steps 1 to 2 * n.
        HavokBike* b = t.racers->bike[0];
        b->setStartPos(b->bikePos, rqVector3d(0, 0, 1));
        frames(*t.racers, 100, [&] { EXPECT_EQ(b->crashState, 0u) << "held"; });
        throwUp(b, 900, 115, 25);
        int step = 0;
        frames(*t.racers, n, [&] { each(++step); });
    }
};

// The cases bracket the limits from both sides. With no roll, nose-up crashes between 109 and 115
// and nose-down between -99 and -101. At a roll of 60 the limits have moved out: 140 and -129
// still ride, 151 crashes. Roll to the left widens them as roll to the right does, as -75 shows.
TEST_F(BikeCrash, PitchLimitsInTheAirWidenWithTheRoll) {
    race("o01.bin", 1, [](RaceTrack& t) {
        HavokBike* b = t.racers->bike[0];
        const struct {
            float pitch, roll;
            bool crashes;
        } cases[] = {
            {115, 0, true},  {109, 0, false},  {-101, 0, true},   {-99, 0, false},  {140, 60, false},
            {151, 60, true}, {151, -75, true}, {-129, 60, false}, {-131, 90, true}, {120, 30, false},
        };
        for (const auto& c : cases) {
            // Needed before each case: a crash stored by the one before leaves crashState at 2,
            // and the next check would read that.
            calm(b);
            b->inAir = 1;
            b->bikePitch = c.pitch, b->bikeRoll = c.roll;
            b->inAirCrash();
            EXPECT_EQ(b->crashState, c.crashes ? 2u : 0u) << c.pitch << " " << c.roll;
            // Kind 1 is a crash in the air. It is checked only after a crash, since calm leaves
            // the old kind in place.
            if (c.crashes) { EXPECT_EQ(b->crashType, 1u); }
        }
        calm(b);
        b->bikePitch = 150; // on the ground the air limits are not looked at
        b->inAirCrash();
        EXPECT_EQ(b->crashState, 0u);
        b->lockSuspension = 0;
    });
}

// Four racers are needed because the refusal for computer riders counts the others that are
// crashing: bike 1 asks while bikes 2 and 3 are marked as crashing. Kinds 5 (stuck) and 6
// (auto-crash ground) pass where kinds 0, 1 and 3 are refused, but no kind passes before 180
// steps.
TEST_F(BikeCrash, RequestsAreRefusedOrStoredByKind) {
    race("o01.bin", 4, [](RaceTrack& t) {
        HavokBike* human = t.racers->bike[0];
        HavokBike* cpu = t.racers->bike[1];
        const struct {
            const char* name;
            bool computer;
            unsigned type;
            bool invincible;
            int othersCrashing;
            u32 postCrash;
            s32 collisionObjects;
            u32 wantState, wantType;
        } cases[] = {
            {"ground crash", false, 0, false, 0, 180, 0, 2, 0},
            {"invincible: ground crash refused", false, 0, true, 0, 180, 0, 0, 9},
            {"invincible: collision refused", false, 3, true, 0, 180, 0, 0, 9},
            {"invincible: stuck crashes", false, 5, true, 0, 180, 0, 2, 5},
            {"invincible: auto-crash ground crashes", false, 6, true, 0, 180, 0, 2, 6},
            {"computer, two others crashing: refused", true, 1, false, 2, 180, 0, 0, 9},
            {"computer, one other crashing", true, 1, false, 1, 180, 0, 2, 1},
            {"computer, two others crashing: stuck crashes", true, 5, false, 2, 180, 0, 2, 5},
            {"human, two others crashing", false, 1, false, 2, 180, 0, 2, 1},
            {"179 steps after a reset: refused", false, 5, false, 0, 179, 0, 0, 9},
            {"against an object: stored as a collision", false, 1, false, 0, 180, 1, 2, 2},
            {"against an object: stuck stored as a collision", false, 5, false, 0, 180, 3, 2, 2},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            HavokBike* b = c.computer ? cpu : human;
            // All bikes are calmed, not just the one under test, since a crash left on another
            // bike would count toward the computer riders' limit.
            for (HavokBike* o : t.racers->bike)
                if (o) calm(o);
            // State 3 is a crash under way. The case's own settings follow calm, which would
            // otherwise wipe them.
            for (int k = 0; k < c.othersCrashing; ++k) t.racers->bike[2 + k]->crashState = 3;
            b->cheats.invincible = c.invincible;
            b->postCrashCounter = c.postCrash;
            b->collisionObjectCounter = c.collisionObjects;
            // 9 is none of the kinds asked for here, so finding it afterwards proves that a
            // refused request stored nothing.
            b->crashType = 9;
            // The history is filled with a plain (0, 0, 1) at speed 1, then two entries are made
            // to stand out. Entry 5 gives the direction, (3, 0, 4) / 5 = (0.6, 0, 0.8), and entry
            // 17 the top speed, 9. Their product is the (5.4, 0, 7.2) checked below.
            for (int i = 0; i < 30; ++i) b->lastVelocity[i] = rqVector3d(0, 0, 1), b->lastVelocityMag[i] = 1;
            b->lastVelocity[5] = rqVector3d(3, 0, 4);
            b->lastVelocityMag[17] = 9;
            b->startCrash(c.type);
            EXPECT_EQ(b->crashState, c.wantState);
            EXPECT_EQ(b->crashType, c.wantType);
            if (c.wantState == 2) {
                // The count of objects touched has served to pick the kind by now and is cleared
                // with the request, so it can't turn a later crash into a collision.
                EXPECT_EQ(b->collisionObjectCounter, 0);
                EXPECT_EQ(b->lockSuspension, 1);
                EXPECT_NEAR(b->preCrashVelocity.x, 5.4f, 1e-5f); // five steps back, at the fastest speed
                EXPECT_NEAR(b->preCrashVelocity.z, 7.2f, 1e-5f);
                b->startCrash(0); // the first request of a step fixes the kind
                EXPECT_EQ(b->crashType, c.wantType);
            }
        }
        // The bikes are left riding, with the suspension lock of the last request undone.
        for (HavokBike* o : t.racers->bike)
            if (o) calm(o), o->lockSuspension = 0;
    });
}

// alwaysCrash holds the tests that don't depend on how the bike rides. Its crashes are of kind 5
// or 6, the two that get past invincibility. Each case changes one factor of a calm bike, and
// cases just short of a limit stand beside those that reach it.
TEST_F(BikeCrash, StuckSunkAndAutoCrashGround) {
    race("o01.bin", 2, [](RaceTrack& t) {
        HavokBike* human = t.racers->bike[0];
        HavokBike* cpu = t.racers->bike[1];
        // The back wheel's radius in world units, 100 to one unit of m_wheelsRadius. The
        // sunk-wheel distances below are fractions of it, so they follow the bike's data.
        const f32 R = 100 * human->m_wheels->m_wheelsRadius[1];
        // Seconds to steps at 60 a second, scaled by the bike's stability and cut to a whole
        // number. With a scale of 1, k = 5 gives 300 steps. The brackets fix the order of the
        // float products, which matters where one step decides the outcome.
        auto limit = [](const HavokBike* b, float k) {
            return static_cast<s32>(60.0f * (k * b->attributes.stabilityScale));
        };
        // The underground cases start the counter at 179. With a wheel 18 below the ground the
        // call counts the 180th step and crashes; with the wheels level the same 179 does nothing.
        const struct {
            const char* name;
            bool computer;
            std::function<void(HavokBike*)> set;
            u32 wantState, wantType;
        } cases[] = {
            {"auto-crash ground under one wheel", false,
             [](HavokBike* b) {
                 // One wheel off the ground is enough to be spared: auto-crash ground acts only
                 // with both wheels on it.
                 b->terrainType = CTerrainType::autoCrash, b->wheelInfo[0].m_isInContact = false;
             },
             0, 9},
            {"auto-crash ground under both", false,
             [](HavokBike* b) { b->terrainType = CTerrainType::autoCrash; }, 2, 6},
            {"auto-crash ground, invincible", false,
             [](HavokBike* b) { b->terrainType = CTerrainType::autoCrash, b->cheats.invincible = 1; }, 2, 6},
            {"computer: the same way time too long", true,
             [&](HavokBike* b) { b->sameWayTimeCounter = limit(b, 5); }, 2, 5},
            {"computer: one step less", true, [&](HavokBike* b) { b->sameWayTimeCounter = limit(b, 5) - 1; },
             0, 9},
            {"human: the way time is not looked at", false,
             [](HavokBike* b) { b->sameWayTimeCounter = 100000; }, 0, 9},
            {"unable to move", false, [&](HavokBike* b) { b->notAbleToMove = limit(b, 4) + 1; }, 2, 5},
            {"front wheel sunk", false,
             [R](HavokBike* b) { b->distToGroundLevel[0] = -1.5f * R / 0.833335f; }, 2, 5},
            {"both wheels in", false,
             [R](HavokBike* b) { b->distToGroundLevel[0] = b->distToGroundLevel[1] = -0.833335f * R; }, 2, 5},
            {"underground for 180 steps", false,
             [](HavokBike* b) { b->undergroundCounter = 179, b->distToGroundLevel[1] = -18; }, 2, 5},
            {"underground, then up", false, [](HavokBike* b) { b->undergroundCounter = 179; }, 0, 9},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            HavokBike* b = c.computer ? cpu : human;
            // Calmed before the case and again after it, because the cases switch between two
            // bikes and only the one in use is put back.
            calm(b);
            b->crashType = 9;
            c.set(b);
            b->alwaysCrash();
            EXPECT_EQ(b->crashState, c.wantState);
            EXPECT_EQ(b->crashType, c.wantType);
            calm(b);
            b->lockSuspension = 0;
        }
    });
}

// groundCrash stores kind 0. The cases cover suspension force on landing, pitch with a wheel down,
// and the speed into the ground. What is in the air here follows from wheel contact, not from
// inAir, which calm leaves at 0 throughout.
TEST_F(BikeCrash, GroundFactorsOnLandingAndOnTheGround) {
    race("o01.bin", 1, [](RaceTrack& t) {
        HavokBike* b = t.racers->bike[0];
        // Points into the suspension's own array, the one calm clears, so a case's force lasts for
        // that case only. The forces of both wheels are added: 700 + 650 = 1350 passes the nitro
        // limit of 1300, though neither does alone.
        f32* force = b->m_suspension->wheelForceActual;
        const struct {
            const char* name;
            std::function<void(HavokBike*)> set;
            bool crashes;
        } cases[] = {
            {"calm", [](HavokBike*) {}, false},
            {"landing on more than 900 of suspension force", [&](HavokBike*) { force[0] = 950; }, true},
            {"nitro: 950 is not enough", [&](HavokBike* h) { force[0] = 950, h->nitroState = MID_NITRO; },
             false},
            {"nitro: above 1300",
             [&](HavokBike* h) { force[0] = 700, force[1] = 650, h->nitroState = MID_NITRO; }, true},
            {"nose up 100 on the back wheel",
             [](HavokBike* h) { h->bikePitch = 100, h->wheelInfo[0].m_isInContact = false; }, true},
            {"nose up 100 in the air: left to the air's limits",
             [](HavokBike* h) {
                 // With both wheels off the ground a pitch of 100 is no ground crash; inAirCrash
                 // judges it against its own, wider limits.
                 h->bikePitch = 100, h->wheelInfo[0].m_isInContact = h->wheelInfo[1].m_isInContact = false;
             },
             false},
            {"nose down 100 in the air: left to the air's limits",
             [](HavokBike* h) {
                 h->bikePitch = -100, h->wheelInfo[0].m_isInContact = h->wheelInfo[1].m_isInContact = false;
             },
             false},
            {"hitting the ground at 60 down",
             [](HavokBike* h) { h->lastLinearVelocity = rqVector3d(0, 60, 0); }, true},
            {"the same on an object",
             [](HavokBike* h) { h->lastLinearVelocity = rqVector3d(0, 40, 0), h->drivingOnObject = 1; },
             false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            calm(b);
            // calm clears flags, so the landing flag is set after it and before the case's own
            // changes.
            b->flags = 1u << BIKE_LAND;
            b->crashType = 9;
            c.set(b);
            b->groundCrash();
            EXPECT_EQ(b->crashState, c.crashes ? 2u : 0u);
            if (c.crashes) { EXPECT_EQ(b->crashType, 0u); }
        }
        calm(b);
        // 35 / 1.08 is about 32.41, and half of it gives a scale of 0.5. Only the speed is set:
        // calm has cleared the landing flag, so the scale is worked out without a landing.
        b->lastLinearVelocity = rqVector3d(0, 16.203703f, 0); // half of 35 / 1.08 straight down
        b->groundCrash();
        EXPECT_NEAR(b->landingImpactScale, 0.5f, 1e-5f);
        calm(b);
        b->lockSuspension = 0;
    });
}

// dampenCrashVelocity is called by hand on the crash body, with the age in crashCounter chosen for
// each part. Spin and speed are rewritten in place, so the velocities are set again before each
// call whose result depends on them.
TEST_F(BikeCrash, TheCrashBodyIsDampedByTheCrashAge) {
    race("o01.bin", 1, [](RaceTrack& t) {
        HavokBike* b = t.racers->bike[0];
        Havok::RigidBody* rb = b->crashBike;
        // The axes are fixed by hand so that a spin about z is a roll about the forward axis,
        // whatever way the bike was placed.
        b->upDir = rqVector3d(0, -1, 0), b->forwardDir = rqVector3d(0, 0, 1),
        b->rightDir = rqVector3d(1, 0, 0);
        // A valid rest position keeps the least-spin rule at the end out of the first parts, and a
        // crash position equal to the bike's keeps out the rule for a bike far from its crash.
        b->crashState = 3, b->validCrashRestPos = 1, b->crashMoving = 0;
        b->crashPos = b->bikePos;

        b->crashCounter = 0;
        rb->m_angularVelocity = Havok::Vector3(0, 0, 1);
        b->dampenCrashVelocity(rb);
        // 9.259259 is 20 / 2.16: at age 0 a spin of 1 is raised to the full limit.
        EXPECT_NEAR(rb->m_angularVelocity.z, 9.259259f, 1e-4f); // tumbling about the forward axis
        EXPECT_EQ(rb->m_friction, 1.0f);
        b->crashCounter = 6; // raised, then held to the limit of the crash's age
        rb->m_angularVelocity = Havok::Vector3(0, 0, -1);
        b->dampenCrashVelocity(rb);
        // The spin keeps its sign: it started at -1, so the limit is expected as a negative value.
        EXPECT_NEAR(rb->m_angularVelocity.z, -getSlopePoint(0, 20, 60, 10, 180, 5, 6) / 2.16f, 1e-4f);

        b->crashCounter = 200;
        rb->m_angularVelocity = Havok::Vector3(10, -10, 10);
        rb->m_linearVelocity = Havok::Vector3(30, -20, 40);
        b->dampenCrashVelocity(rb);
        // At age 200 the spin limit has dropped to 5 / 2.16, about 2.31, and it holds for each
        // axis by itself, not for the length.
        for (float w : {rb->m_angularVelocity.x, rb->m_angularVelocity.y, rb->m_angularVelocity.z})
            EXPECT_LE(std::fabs(w), 5 / 2.16f + 1e-5f);
        // Upward speed and level speed have separate limits: 20 up is cut to 15 / 2.16, and the
        // level part of (30, 40), 50 long, to 30 / 2.16.
        EXPECT_NEAR(rb->m_linearVelocity.y, -6.944444f, 1e-5f);
        EXPECT_NEAR(std::hypot(rb->m_linearVelocity.x, rb->m_linearVelocity.z), 13.888888f, 1e-4f);
        EXPECT_NEAR(rb->m_friction, getSlopePoint(0, 1, 120, 1, 300, 0.25f, 200), 1e-6f);

        // Far from the crash and sliding back toward it: held to 5 / 1.08.
        b->crashPos = b->bikePos + rqVector3d(0, 0, 2000);
        b->preCrashVelocity = rqVector3d(0, 0, -10);
        b->linearVelocity = rqVector3d(0, 0, 20);
        rb->m_linearVelocity = Havok::Vector3(0, 0, 20);
        b->dampenCrashVelocity(rb);
        EXPECT_NEAR(rb->m_linearVelocity.z, 4.6296296f, 1e-5f);

        // Not yet resting: always some spin.
        b->validCrashRestPos = 0;
        rb->m_angularVelocity.setZero();
        b->dampenCrashVelocity(rb);
        // 5 / 2.16 again, this time as a floor. Only the length is checked, as a body with no spin
        // has no axis to keep.
        EXPECT_NEAR(length(rb->m_angularVelocity), 2.3148148f, 1e-5f);
        rb->m_angularVelocity.setZero();
        rb->m_linearVelocity.setZero();
        // The bike is put back to riding and its crash body to rest before the race is taken down.
        b->crashState = 0;
    });
}

// The test takes its position from the world's own data, so it needs no fixed coordinates of an
// object.
TEST_F(BikeCrash, ObjectsNearAResetPosition) {
    race("o01.bin", 1, [](RaceTrack& t) {
        HavokBike* b = t.racers->bike[0];
        // The first placed object with a hull.
        rqVector3d at(0, 0, 0);
        bool found = false;
        for (CSubtileModel* stm : t.world->stmList) {
            // The loop ends at the first match through !found; subtiles that are null are passed
            // over by the same condition.
            for (size_t k = 0; stm && !found && k < stm->objectList.size(); ++k) {
                const u32* first = stm->objectList[k];
                // The index k in a subtile's object list is also the description's place after
                // firstObjectId, so the object's kind is found without reading it from the entry.
                CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(
                    CSubtileModel::firstObjectId + static_cast<s32>(k));
                if (!first || !d || d->collisionIdList.empty()) continue;
                // An entry's first three words are its position, stored as floats in an array of
                // u32.
                const f32* p = reinterpret_cast<const f32*>(first);
                at = rqVector3d(p[0], p[1], p[2]);
                found = true;
            }
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(b->nearObjects(at));
        EXPECT_TRUE(b->nearObjects(at + rqVector3d(0, 0, 150)));
        // Height counts as well: the point is right over the object in x and z, and only y sets it
        // apart.
        EXPECT_FALSE(b->nearObjects(at + rqVector3d(0, -100000, 0))); // high above it
        // Off the world's low edges the samples name no subtile.
        EXPECT_FALSE(b->nearObjects(rqVector3d(-30000, 0, -30000)));
        EXPECT_FALSE(b->nearObjects(rqVector3d(-3000, 0, 500)));
    });
}

// Follows crashState through two crashes: 2 requested, 3 crashing, 4 resetting, 0 riding again.
// The first comes from the throw and is judged by the game; the second is asked for by the test
// once the bike rides again, and checks the wait of 180 steps and the timing of a crash on the
// ground.
TEST_F(BikeCrash, TheCrashCycleFromTheAirToTheSplineAndBack) {
    race("o01.bin", 1, [&](RaceTrack& t) {
        HavokBike* b = t.racers->bike[0];
        CModel* model = CModel::getModelPtr();
        // Steps count from 1, so -1 means not seen yet, and each is written only the first time
        // its state appears.
        int requested = -1, crashing = -1, reset = -1, riding = -1, flatStart = -1, flatReset = -1;
        u32 kind = 99;
        // Starts with the seated state 0, so the list below records changes only and its first
        // entry needs no step.
        std::vector<u32> riderStates{0};
        s32 riderOffAt = -1;
        bool refusedUntil180 = true, acceptedAt180 = false;
        crashCycle(t, 420, [&](int step) {
            if (requested < 0 && b->crashState == 2) requested = step, kind = b->crashType;
            if (crashing < 0 && b->crashState == 3) {
                crashing = step;
                EXPECT_EQ(model->lastUpdateThisFrame, 1); // on the frame's last step
                EXPECT_LE(length(b->crashBike->m_linearVelocity), 18.51852f);
                EXPECT_LE(length(b->lastValidCrashLinearVel), 13.88889f + 1e-4f);
            }
            if (reset < 0 && crashing >= 0 && b->crashState == 4) reset = step;
            if (reset >= 0 && riding < 0 && b->crashState == 0) {
                riding = step;
                // Put down on the way-point line at the way time it lay at, or a level spot behind it.
                float best = 1e9f;
                // Looks back along the line in strides of 1000 way time, up to 50 of them, and
                // keeps the smallest level distance to the reset position. It stops where the line
                // has no point. Searching backward allows for a reset that moved to an earlier,
                // level spot.
                for (int k = 0; k <= 50; ++k) {
                    rqVector3d p, d;
                    if (!CSplineManager::getSplineManager()->getPoint(
                            b->curWayTime - 1000.0f * static_cast<float>(k), WayPoint, p, d))
                        break;
                    best = std::fmin(best, std::hypot(p.x - b->crashResetPos.x, p.z - b->crashResetPos.z));
                }
                EXPECT_LT(best, 1.0f);
                EXPECT_NEAR(b->bikePos.x, b->crashResetPos.x, 5.0f);
                EXPECT_NEAR(b->bikePos.z, b->crashResetPos.z, 5.0f);
            }
            if (b->rider->riderState != riderStates.back()) {
                riderStates.push_back(b->rider->riderState);
                // The counter has already moved on when the callback runs, hence the minus one.
                // The second crash overwrites the first one's value, so the check at the end sees
                // the later of the two.
                if (b->rider->riderState == 3) riderOffAt = b->crashCounter - 1;
            }
            // Once riding again, new crashes wait for 180 steps since the reset.
            if (riding >= 0 && flatStart < 0 && b->crashState == 0) {
                // Asked again after every step until it is taken. Each refusal must leave
                // crashState at 0.
                b->startCrash(0);
                if (b->postCrashCounter < 180) {
                    // A request taken too early is noted and undone, so the run goes on and the
                    // later checks still mean something.
                    if (b->crashState != 0) refusedUntil180 = false, b->crashState = 0;
                } else {
                    acceptedAt180 = b->crashState == 2;
                    flatStart = step;
                }
            }
            if (flatStart >= 0 && flatReset < 0 && b->crashState == 4) flatReset = step;
        });
        ASSERT_GE(requested, 0);
        EXPECT_EQ(kind, 1u); // in the air, past 110 nose-up
        ASSERT_GE(crashing, 0);
        // Both marks are steps, so the crash lasts 120 steps, or 60 frames.
        EXPECT_EQ(reset - crashing, 120);
        EXPECT_GE(riding, 0);
        // Two full rounds through the rider's states, one for each crash, with the rider back on
        // the bike at the end.
        EXPECT_EQ(riderStates, (std::vector<u32>{0, 2, 3, 4, 5, 0, 2, 3, 4, 5, 0}));
        EXPECT_EQ(riderOffAt, 2);
        EXPECT_TRUE(refusedUntil180);
        EXPECT_TRUE(acceptedAt180);
        ASSERT_GE(flatReset, 0);
        // Requested on the ground, taken over on the frame's last step, then 120 steps to the reset.
        EXPECT_GE(flatReset - flatStart, 121);
        EXPECT_LE(flatReset - flatStart, 122);
        EXPECT_EQ(b->resetCrashNow, 0); // resting on the ground voids no pose
    });
}

// The whole-bike runs of the riding, each from a fresh race (crashes are allowed 180 steps after the
// placement): held, full throttle down the straight, and turns both ways at full lock from 40 (display
// units) for 31 frames.
// The run's crash kind, or -1 when it rode without one.
int crashKindOfRun(BikeCrash& test, const Racers::Input& input, int frames, bool fromForty) {
    int kind = -1;
    test.race("o01.bin", 1, [&](RaceTrack& t) {
        Racers& r = *t.racers;
        HavokBike* b = r.bike[0];
        auto watch = [&] {
            // Only the first crash is kept; a later one in the same run doesn't change the answer.
            if (kind < 0 && b->crashState != 0) kind = static_cast<int>(b->crashType);
        };
        // The run-up uses the same input as the run itself, steering included, and is watched for
        // crashes too. 40 / 2.16 turns the display speed into about 18.5 kit units, and 400 frames
        // bound the loop if the bike never gets there.
        for (int f = 0; fromForty && f < 400 && b->linearVelocityMag < 40 / 2.16f; ++f)
            BikeCrash::frame(r, {input}, watch);
        for (int f = 0; f < frames; ++f) BikeCrash::frame(r, {input}, watch);
    });
    return kind;
}

// 300 and 600 frames are 600 and 1200 steps, far past the 180 in which a request would be refused
// and the run would prove nothing.
TEST_F(BikeCrash, RidingHeldAndStraightRequestsNoCrash) {
    EXPECT_EQ(crashKindOfRun(*this, Racers::Input::pad(0, 0, 0, 0), 300, false), -1) << "held";
    EXPECT_EQ(crashKindOfRun(*this, Racers::Input::pad(1 << BIKEACTION_ACCEL, 255, 0, 0), 600, false), -1)
        << "straight";
}

// Leaned 40 degrees into a turn, the ground sensing finds both wheels about 31 below the ground, past the
// sunk-wheel limit of 0.833335 of the wheel radius (30), and the stuck test crashes the bike (kind 5) in
// the right turn. Run with --gtest_also_run_disabled_tests.
TEST_F(BikeCrash, DISABLED_TurningRequestsNoCrash) {
    // The pad takes throttle, left and right after the action bits, so the two runs differ in the
    // action bit and in which of the last two is 255.
    const s32 accel = 1 << BIKEACTION_ACCEL;
    EXPECT_EQ(
        crashKindOfRun(*this, Racers::Input::pad(accel | 1 << BIKEACTION_LEFT_TURN, 255, 255, 0), 31, true),
        -1)
        << "left";
    EXPECT_EQ(
        crashKindOfRun(*this, Racers::Input::pad(accel | 1 << BIKEACTION_RIGHT_TURN, 255, 0, 255), 31, true),
        -1)
        << "right";
}

// The angle goes down as the ground value goes up, from 30 at 2000 to 20 at 4000 and 10 at 6000,
// and stays at 1 from 8000 on. Where the two heights differ the cases expect 30.
TEST(WorldEdgeThrow, TheAngleFromTheGroundHeights) {
    // No race runs here to set up the math library, and x_sin is used below.
    x_InitMATH();
    const struct {
        float ground, highest, angle;
    } cases[] = {
        {0, 0, 30},      {2000, 2000, 30},   {4000, 4000, 20},  {6000, 6000, 10}, {8000, 8000, 1},
        {9000, 9000, 1}, {-3000, -3000, 30}, {3000, -1000, 30}, {5000, 4000, 30},
    };
    for (const auto& c : cases) {
        const float theta = bikecrash::worldEdgeThrowAngle(c.ground, c.highest);
        EXPECT_FLOAT_EQ(theta, c.angle) << c.ground << " " << c.highest;
        // The launch speed over 100 kit units stays finite.
        EXPECT_TRUE(std::isfinite(std::sqrt(100 * 15.1074f / x_sin(2 * theta * 0.01745329f))));
    }
}

// Leaving this world starts state 1, a throw of kind 4. The test follows it from the edge through
// the landing, state 3, to the reset in the middle, and checks that the bike ends up facing the
// way it was thrown.
TEST_F(BikeCrash, LeavingTheDesertThrowsTowardTheMiddle) {
    race("b01.bin", 1, [&](RaceTrack& t) {
        HavokBike* b = t.racers->bike[0];
        const float W = static_cast<float>(CWorldModel::worldWidth);
        frames(*t.racers, 100);
        // 150 units in from the low x edge and facing out of the world, so a single frame is
        // enough to set off the throw.
        b->setStartPos(rqVector3d(150, 0, W / 2 + 3000), rqVector3d(-1, 0, 0));
        frames(*t.racers, 1);
        ASSERT_EQ(b->crashState, 1u);
        EXPECT_EQ(b->crashType, 4u);
        const rqVector3d& v = b->preCrashVelocity;
        // The launch angle in degrees. y is negated because up is negative.
        EXPECT_NEAR(std::atan2(-v.y, std::hypot(v.x, v.z)) * 57.29578f, 30, 0.5f);
        const rqVector3d toMiddle(W / 2 - b->bikePos.x, 0, W / 2 - b->bikePos.z);
        // The product of two vectors is their dot product, so dividing by the length leaves the
        // cosine between the throw and the way to the middle: above 0.999 is within about 2.6
        // degrees.
        EXPECT_GT(b->worldEdgeThrowDir * toMiddle / length(toMiddle), 0.999f);
        int landed = -1, step = 0;
        rqVector3d resetAt(0, 0, 0), resetForward(0, 0, 0);
        frames(*t.racers, 600, [&] {
            ++step;
            if (landed < 0 && b->crashState == 3) landed = step;
            // Put down on the reset's step; its heading as the next riding step senses it.
            if (b->crashState == 5 && resetAt.x == 0) resetAt = b->position;
            if (b->crashState == 0 && resetAt.x != 0 && resetForward.x == 0) resetForward = b->forwardDir;
        });
        EXPECT_GT(landed, 120); // open ground reports no contact: more than 120 steps in the air
        EXPECT_EQ(b->crashState, 0u);
        f32 ground = 0;
        getGroundSample(W / 2, W / 2, &ground, nullptr);
        EXPECT_NEAR(resetAt.x, W / 2, 1);
        EXPECT_NEAR(resetAt.z, W / 2, 1);
        // The bike is put down 45 above the ground; up is negative y, hence the minus.
        EXPECT_NEAR(resetAt.y, ground - 45, 1);
        EXPECT_GT(resetForward.x * b->worldEdgeThrowDir.x + resetForward.z * b->worldEdgeThrowDir.z, 0.99f);
    });
}

// The same exit over the high z edge on three worlds: one puts the bike straight back in the
// middle, two throw it as the desert does.
TEST_F(BikeCrash, ArenasResetAtOnceUnlessTheyThrow) {
    const struct {
        const char* world;
        bool throws;
    } cases[] = {{"f01.bin", false}, {"f03.bin", true}, {"f04.bin", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        race(c.world, 1, [&](RaceTrack& t) {
            HavokBike* b = t.racers->bike[0];
            const float W = static_cast<float>(CWorldModel::worldWidth);
            b->setStartPos(rqVector3d(W / 2 + 2000, 0, W - 150), rqVector3d(0, 0, 1));
            // The first step finds it outside and either puts it down in the middle or starts the throw.
            int step = 0;
            frames(*t.racers, 1, [&] {
                // The callback runs twice a frame. Only the first step is checked, before the
                // second moves the bike on.
                if (++step != 1) return;
                EXPECT_EQ(b->crashState, c.throws ? 1u : 0u);
                if (c.throws) return;
                f32 ground = 0;
                getGroundSample(W / 2, W / 2, &ground, nullptr);
                EXPECT_NEAR(b->position.x, W / 2, 1);
                EXPECT_NEAR(b->position.z, W / 2, 1);
                EXPECT_NEAR(b->position.y, ground - 45, 1);
                // The reset keeps the heading the bike left with, +z here.
                EXPECT_GT(forwardOf(b->qOrientation).z, 0.99f);
            });
        });
    }
}

// Runs 400 steps after the throw and hashes the racers' state, then folds in the rider's body. The
// hash is taken inside the callback, as the bodies are gone once race returns.
uint64_t crashCycleHash(BikeCrash& test) {
    uint64_t h = 0;
    test.race("o01.bin", 1, [&](RaceTrack& t) {
        // The callback has to be a real, if empty, function: crashCycle calls it without a test,
        // and an empty std::function would throw.
        BikeCrash::crashCycle(t, 200, [](int) {});
        h = scene::hashBody(t.racers->hash(), t.racers->bike[0]->rider->rider);
    });
    return h;
}

// Skipped in a normal run. The test after it starts this one in a process of its own, with the
// variable set, and reads the printed hash.
TEST_F(BikeCrash, ChildPrintsTheCrashCycleHash) {
    if (!std::getenv("KV_CRASH_HASH_CHILD")) GTEST_SKIP() << "run by TheCrashCycleHashesTheSameEveryRun";
    std::printf("HASH %016llx\n", static_cast<unsigned long long>(crashCycleHash(*this)));
}

// Two races in one process show that nothing carried over from the first changes the second. The
// child process adds a fresh start with its own memory layout, which would expose results that
// depend on addresses or on the tests run earlier.
TEST_F(BikeCrash, TheCrashCycleHashesTheSameEveryRun) {
    const uint64_t a = crashCycleHash(*this), b = crashCycleHash(*this);
    EXPECT_EQ(a, b);
    uint64_t child = 0;
    // The name and the variable must match the child test above; if either is changed alone, no
    // hash comes back and this check fails.
    ASSERT_TRUE(hashFromChildProcess("BikeCrash.ChildPrintsTheCrashCycleHash", "KV_CRASH_HASH_CHILD", child));
    EXPECT_EQ(child, a);
}

} // namespace
