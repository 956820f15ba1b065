// The race's sound objects driven by scripted bikes and riders: event sounds on bit edges, the engine's
// sequences chosen from viewFlags, collision and rider impact sounds.
#include "Audio/Mixer.h"
#include "Audio/SoundReader.h"
#include "Audio/SoundView.h"
#include "Audio/rq/BikeSoundObject.h"
#include "Audio/rq/CollisionSound.h"
#include "Audio/rq/TriggeredSound.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "rq_fixture.h"
#include "world/WorldView.h"

#include <memory>

namespace {

using namespace rqtest;

using RaceSounds = RaceSoundTest;

// Drives the race's sound objects by hand, one call per frame, with bike and rider state written
// straight into the model objects. The fixture first loads a bank of tones, so the named ids lead
// to real readers. checkTrigger answers whether a sound fires now; getCurrentSound goes further
// and returns the reader to play, or null for silence. The objects remember the last bit, the
// latch or the running sequence between calls, so the calls inside a test cannot be reordered. No
// mixer advances the readers here, so a test ends a sample itself through stop() or _finished.
TEST_F(RaceSounds, BikeStateSoundsFireOnceperRiseAndVetoesSpendTheRise) {
    HavokBike bike;
    CBikeStateSound s(0, 3, CSoundFactory::getReader(CRQSoundIDs::bonusId), BIKE_BONUS_PICKUP, BIKE_CRASH);
    struct Frame {
        u32 flags;
        bool fires;
    } frames[] = {{0, false},
                  {bits({BIKE_BONUS_PICKUP}), true},
                  {bits({BIKE_BONUS_PICKUP}), false}, // held
                  {0, false},
                  {bits({BIKE_BONUS_PICKUP, BIKE_CRASH}), false}, // vetoed rise
                  {bits({BIKE_BONUS_PICKUP}), false},             // veto gone, rise spent
                  {0, false},
                  {bits({BIKE_BONUS_PICKUP}), true}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        bike.viewFlags = frames[i].flags;
        EXPECT_EQ(s.checkTrigger(&bike), frames[i].fires) << i;
    }
    CRiderModel rider;
    rider.crashing = true;
    // Trigger bit 0 and a crashing rider: a bike state sound must refuse an object that is not a
    // bike. The null reader does no harm because checkTrigger alone is called.
    EXPECT_FALSE(CBikeStateSound(0, 3, nullptr, 0, -1).checkTrigger(&rider));
}

TEST_F(RaceSounds, BrakingIsSilentAtWalkingPaceOrAirborneAndLandingScalesByImpact) {
    struct Case {
        f32 speed;
        u32 flags;
        // The speed limit is exclusive: 0.01 is still silent and 0.0101 fires. The third case has
        // speed enough and is held back by the air bit alone.
        bool fires;
    } cases[] = {{0.01f, 0, false}, {0.0101f, 0, true}, {1.0f, bits({BIKE_INAIR}), false}};
    for (const Case& c : cases) {
        HavokBike bike;
        CBrakingSound s(0, 3, nullptr, BIKE_BRAKING, -1);
        bike.linearVelocityMag = c.speed;
        // The air bit goes into flags and the brake bit into viewFlags; this sound takes its
        // trigger from one word and its airborne test from the other.
        bike.flags = c.flags;
        bike.viewFlags = bits({BIKE_BRAKING});
        EXPECT_EQ(s.checkTrigger(&bike), c.fires) << c.speed;
        // Because a silent rise is spent too, brakes held from the air do not start sounding on
        // touchdown; they must be released and pressed again.
        EXPECT_TRUE(s.lastState); // the edge is spent either way
    }
    HavokBike bike;
    CLandingSound land(0, 2, nullptr, BIKE_LAND, -1);
    // Set apart from the impact scale so the two can be told from each other: the result is 0.3
    // itself, neither 0.5 nor the product 0.15.
    land.volume = 0.5f;
    bike.landingImpactScale = 0.3f;
    bike.viewFlags = bits({BIKE_LAND});
    EXPECT_TRUE(land.checkTrigger(&bike));
    EXPECT_FLOAT_EQ(land.getVolume(), 0.3f);
}

TEST_F(RaceSounds, TheLatchRestartsOnAFiringAndFallsSilentWhenFinished) {
    HavokBike bike;
    CBikeStateSound s(0, 3, CSoundFactory::getReader(CRQSoundIDs::nitroId), BIKE_NITRO_BOOST, -1);
    EXPECT_EQ(s.getCurrentSound(&bike), nullptr);
    bike.viewFlags = bits({BIKE_NITRO_BOOST});
    EXPECT_EQ(s.getCurrentSound(&bike), s.snd);
    // The bit stays set, so there is no new rise. The next call finds the reader finished, returns
    // null and drops the latch, which leaves the object ready for another firing.
    s.snd->stop();
    EXPECT_EQ(s.getCurrentSound(&bike), nullptr);
    EXPECT_FALSE(s.triggered);
}

TEST_F(RaceSounds, RandomSoundsNeverOverlapAndPlayBackToBackAtOddsOne) {
    // The last argument is the odds: at 0 no call may fire, at 1 the first call must. Null objects
    // will do, since a random sound is tied to no bike.
    CRandomSound never(-2, 3, CSoundFactory::getReader(CRQSoundIDs::cheer_3LId), 0.0f);
    auto* calls = new CComplexSoundReader;
    calls->addSound(CSoundFactory::getReader(CRQSoundIDs::grunt_1Id));
    CRandomSound always(-2, 3, calls, 1.0f);
    always.volume = 0.5f;
    always.volumeVariation = 0.3f;
    always.panVariation = 0.9f;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(never.checkTrigger(nullptr));
    EXPECT_TRUE(always.checkTrigger(nullptr));
    EXPECT_FALSE(always.checkTrigger(nullptr)); // still playing
    // The variation is the full width of the spread, so 0.3 allows 0.15 either way and the volume
    // lies between 0.35 and 0.65.
    EXPECT_LE(std::abs(always.rvol), 0.15f);
    EXPECT_NEAR(always.getVolume(), 0.5f + always.rvol, 1e-6f);
    CSoundParams p;
    // A marker value: with filters off, getParams must leave the cut-off field as it found it.
    p.loCutoff = 123;
    always.getParams(nullptr, nullptr, nullptr, p);
    // The random volume comes out through getVolume only; the parameters keep full volume, so it
    // is not applied twice.
    EXPECT_EQ(p.volume, 1.0f);
    EXPECT_NEAR(p.pan, 0.5f + always.rpan, 1e-6f);
    // Half of 0.9 either side of the centre keeps the pan between 0.05 and 0.95.
    EXPECT_LE(std::abs(p.pan - 0.5f), 0.45f);
    EXPECT_NEAR(p.fbPan, 0.5f + always.rfb, 1e-6f);
    EXPECT_FALSE(p.useFilters);
    EXPECT_EQ(p.loCutoff, 123);
    calls->_finished = 1;
    EXPECT_TRUE(always.checkTrigger(nullptr)); // the frame its reader has finished
}

// Engine sequences from scripted viewFlags: the grid revs once per press; acceleration picks the long
// sample up to 100 x speed 200, the short one above; deceleration and crashes idle; air and brakes fall to
// inAir unless idling or revving.
TEST_F(RaceSounds, EngineSequencesFollowTheBikesBits) {
    HavokBike bike;
    C125ccEngineSoundObject e(0);
    ASSERT_EQ(e.current, &e.toIdle);
    EXPECT_EQ(e.getCurrentSound(nullptr), nullptr);
    EXPECT_EQ(e.toMax.sounds.size(), 2u);
    EXPECT_EQ(e.revs.sounds.size(), 2u);

    CSoundParams params;
    bike.viewFlags = bits({BIKE_ACCEL_PRESSED, BIKE_ACCEL});
    EXPECT_EQ(e.getCurrentSound(&bike), &e.revs); // on the grid: revs, not toMax
    // Moves the sequence from -1 (not begun) to its first sample, so that a restart would show as
    // curSnd falling back to -1.
    e.revs.preMaintenance(params);
    EXPECT_EQ(e.revs.curSnd, 0);
    EXPECT_EQ(e.getCurrentSound(&bike), &e.revs); // held: not restarted
    EXPECT_EQ(e.revs.curSnd, 0);
    bike.viewFlags = 0;
    EXPECT_EQ(e.getCurrentSound(&bike), &e.revs); // released: revs plays on to its idle
    bike.viewFlags = bits({BIKE_ACCEL_PRESSED});
    EXPECT_EQ(e.getCurrentSound(&bike), &e.revs);
    EXPECT_EQ(e.revs.curSnd, -1); // a new press restarts it

    start.gameStartData.gameStarted = 1;
    // Each row starts from the sequence the row before left running, so the order is part of the
    // test. Speed counts times 100: 2.0 is 200 and takes toMax, 2.01 is 201 and takes toMaxShort.
    // At 3.0 the second row still expects toMax, because an acceleration already running is not
    // chosen anew. With both bits set the running sequence decides: toMaxShort gives way to
    // toIdle, and toIdle to toMax.
    struct Step {
        const char* what;
        u32 flags;
        f32 speed;
        CComplexSoundReader CBikeSoundObject::*next;
    } steps[] = {
        {"decelerating", bits({BIKE_DECEL}), 0, &CBikeSoundObject::toIdle},
        {"accelerating at exactly 200", bits({BIKE_ACCEL}), 2.0f, &CBikeSoundObject::toMax},
        {"accelerating again", bits({BIKE_ACCEL}), 3.0f, &CBikeSoundObject::toMax},
        {"airborne", bits({BIKE_INAIR}), 3.0f, &CBikeSoundObject::inAir},
        {"landed", bits({BIKE_LAND}), 3.0f, &CBikeSoundObject::inAir},
        {"accelerating above 200", bits({BIKE_ACCEL}), 2.01f, &CBikeSoundObject::toMaxShort},
        {"accelerating and decelerating", bits({BIKE_ACCEL, BIKE_DECEL}), 2.01f, &CBikeSoundObject::toIdle},
        {"both again from idle", bits({BIKE_ACCEL, BIKE_DECEL}), 1.0f, &CBikeSoundObject::toMax},
        {"crashed while braking", bits({BIKE_BRAKING, BIKE_CRASH}), 0, &CBikeSoundObject::toIdle},
        {"braking from idle", bits({BIKE_BRAKING}), 1.0f, &CBikeSoundObject::toIdle},
        {"a press while braking", bits({BIKE_BRAKING, BIKE_ACCEL_PRESSED}), 1.0f, &CBikeSoundObject::revs},
    };
    for (const Step& s : steps) {
        bike.viewFlags = s.flags;
        bike.linearVelocityMag = s.speed;
        EXPECT_EQ(e.getCurrentSound(&bike), &(e.*s.next)) << s.what;
    }
}

struct CountingEngine : C125ccEngineSoundObject {
    using C125ccEngineSoundObject::C125ccEngineSoundObject;
    // Counts the real computations; a parameter set taken from the cache does not pass through
    // getParams.
    int computed = 0;
    void getParams(CSoundView* v, CModelObject* s, CModelObject* l, CSoundParams& p) override {
        ++computed;
        C125ccEngineSoundObject::getParams(v, s, l, p);
    }
};

TEST_F(RaceSounds, ABikesSecondSoundObjectReusesItsParameters) {
    HavokBike listener, bike;
    Q_Identity(&listener.qOrientation);
    CMixer mixer(20, 7);
    mixer.soundGroupLimits[1] = 8;
    CSoundView view(amm);
    view.mixers.push_back(&mixer);
    view._cameraID = add(&listener);
    const s32 id = add(&bike);
    // Two sound objects with the same model id, as when one bike has several sounds.
    CountingEngine a(id), b(id);
    a._update(&view, &bike, &listener, 0.02f);
    b._update(&view, &bike, &listener, 0.02f);
    EXPECT_EQ(a.computed + b.computed, 1);
    a._update(&view, &bike, &listener, 0.04f);
    // The later time makes the stored set stale. The first update at 0.02 was a's own computation,
    // so this is its second.
    EXPECT_EQ(a.computed, 2);
    view._objects.clear();
}

TEST_F(RaceSounds, CollisionsPlayTheObjectsWorldSoundOrTheDefault) {
    CRQSoundIDs::clearWorldSounds();
    CRQSoundIDs::worldToGlobal[0] = CRQSoundIDs::brakeId; // any loaded sample stands for world sound 0
    auto& descs = CResourceStorage<CObjectDescription>::instance;
    const u32 before = descs.count();
    _Info infos[3] = {};
    // hitSoundId is one-based, with 0 kept for the default: 1 means world sound 0 and 5 means
    // world sound 4.
    infos[0].hitSoundId = 1; // world sound 0
    infos[1].hitSoundId = 0; // the default
    infos[2].hitSoundId = 5; // world sound 4: none loaded
    s32 ids[4];
    for (int i = 0; i < 3; ++i) {
        auto* d = new CObjectDescription;
        d->typeInfo = &infos[i];
        ids[i] = descs.add(d);
    }
    ids[3] = 9999; // no description
    const s32 expect[4] = {CRQSoundIDs::brakeId, CRQSoundIDs::collideId, -1, CRQSoundIDs::collideId};

    HavokBike bike;
    // The envelope gives 0.5 + 0.5 x 5 / 10 = 0.75.
    bike.crashSpeed = 5; // halfway up the line from (0, 0.5) to (10, 1)
    for (int i = 0; i < 4; ++i) {
        CCollisionSound s(0, 2);
        CModelObject other(ids[i]);
        bike.collisionObject = &other;
        bike.viewFlags = bits({BIKE_COLLIDE});
        CSoundReader* r = s.getCurrentSound(&bike);
        // An object that names a world sound which is not loaded stays silent; the default is for
        // objects that name none or have no description.
        if (expect[i] < 0) {
            EXPECT_EQ(r, nullptr) << i;
            continue;
        }
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->soundId, expect[i]) << i;
        EXPECT_FLOAT_EQ(s.velocityVolumeScale, 0.75f);
        bike.viewFlags = 0;
        EXPECT_EQ(s.getCurrentSound(&bike), r) << "plays on after the contact";
        bike.crashSpeed = 50; // past the last point
        // A second contact while the first sound still plays is taken up and its volume worked out
        // again, held at 1.0 beyond the envelope's end.
        bike.viewFlags = bits({BIKE_COLLIDE});
        EXPECT_NE(s.getCurrentSound(&bike), nullptr);
        EXPECT_FLOAT_EQ(s.velocityVolumeScale, 1.0f);
        bike.crashSpeed = 5;
    }
    // The collide bit is still set from the last pass, so the missing object alone causes the
    // silence.
    bike.collisionObject = nullptr;
    CCollisionSound s(0, 2);
    EXPECT_EQ(s.getCurrentSound(&bike), nullptr);
    // The descriptions point into infos on this stack frame, so they must leave the shared storage
    // before the test returns.
    while (descs.count() > before) {
        delete descs.data.back();
        descs.data.pop_back();
    }
    CRQSoundIDs::clearWorldSounds();
}

TEST_F(RaceSounds, ARiderHitsSlidesAndIsHeardAgainAfterTheSlide) {
    CRiderModel rider;
    CRiderCollisionSound s(0, 2, CRQSoundIDs::riderfallId, CRQSoundIDs::riderslideId);
    EXPECT_EQ(s.getCurrentSound(&rider), nullptr); // not crashing
    rider.crashing = rider.crashOnGround = rider.crashMoving = true;
    EXPECT_EQ(s.getCurrentSound(&rider), s.hitSnd);
    EXPECT_EQ(s.state, CRiderCollisionSound::HIT);
    // The hit state lasts a single call: the slide takes over without waiting for the hit sample
    // to finish.
    EXPECT_EQ(s.getCurrentSound(&rider), s.slideSnd);
    EXPECT_EQ(s.state, CRiderCollisionSound::SLIDING);
    s.slideSnd->stop(); // the slide sample has played out
    EXPECT_EQ(s.getCurrentSound(&rider), nullptr);
    EXPECT_EQ(s.state, CRiderCollisionSound::NONE);
    EXPECT_FALSE(s.slideSnd->finished());           // let go and reset
    EXPECT_EQ(s.getCurrentSound(&rider), s.hitSnd); // still sliding: a new hit
    EXPECT_EQ(s.getCurrentSound(&rider), s.slideSnd);
    rider.crashing = false; // the crash ends mid-slide
    EXPECT_EQ(s.getCurrentSound(&rider), nullptr);
    // Ending the crash also resets the slide reader, so the next slide can start from its
    // beginning.
    EXPECT_TRUE(s.slideSnd->finished() == false);
    HavokBike bike;
    EXPECT_EQ(s.getCurrentSound(&bike), nullptr);
}

} // namespace
