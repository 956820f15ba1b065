// Whole bikes on the sample disc's "o01.bin" riding into a fixed box and into a knock-over object of type
// 6, through the physics kit's collision events as a race runs them.
#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/HavokDynamicRigidObject.h"
#include "Models/HavokStaticRigidObject.h"
#include "RqGame.h"
#include "hull_writer.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "world/WorldView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool has(u32 word, int bit) { return (word >> bit) & 1u; }

class ContactRuns : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        consoleOf([&] { track = new RaceTrack("o01.bin", 2); });
        ASSERT_TRUE(track->ok());
        track->options->gameOptions |= (1 << 22) | (1 << 21); // collision and stuck crashes
    }
    void TearDown() override {
        CModel* model = CModel::modelPtr;
        for (CModelObject* o : objects) {
            if (model) model->removeObject(o);
            delete o;
        }
        auto& descs = CResourceStorage<CObjectDescription>::instance.data;
        for (s32 id : descIds) delete descs[id], descs[id] = nullptr;
        auto& hulls = CResourceStorage<CHavokCollide>::instance.data;
        for (s32 id : hullIds) delete hulls[id], hulls[id] = nullptr;
        consoleOf([&] { delete track; });
        HalTest::TearDown();
    }
    // A cube of half size `half` world units; objType -1 for none.
    s32 describe(float half, int objType, float mass = 0) {
        const mkdisc::Bytes b = mkdisc::writeHull({mkdisc::boxHull(half, half, half)});
        files.emplace_back((b.size() + 3) / 4 + 4);
        std::memcpy(files.back().data(), b.data(), b.size());
        auto* hull = new CHavokCollide(files.back().data(), static_cast<u32>(b.size()));
        hull->createCollisionGeometry();
        hullIds.push_back(CResourceStorage<CHavokCollide>::instance.add(hull));
        auto* d = new CObjectDescription;
        d->collisionIdList.push_back(static_cast<u32>(hullIds.back()));
        if (objType >= 0) {
            infos.push_back(std::make_unique<_Info>());
            infos.back()->objType = static_cast<u8>(objType);
            infos.back()->massInKg = static_cast<u16>(mass);
            infos.back()->elasticity = 0.2f;
            infos.back()->friction = 0.7f;
            d->typeInfo = infos.back().get();
        }
        descIds.push_back(CResourceStorage<CObjectDescription>::instance.add(d));
        return descIds.back();
    }
    template <class T> T* place(T* o, const rqVector3d& at) {
        o->position = at;
        o->qOrientation.S = 1;
        o->qOrientation.Axis = {0, 0, 0};
        CModel::getModelPtr()->objects.push_back(o);
        o->updateModelWorld();
        objects.push_back(o);
        return o;
    }
    // The racer at full throttle from the line's start until it is past twice its crash speed.
    HavokBike* rideUp() {
        HavokBike* b = track->racers->initRacer(0, 0);
        track->racers->placeOnSpline(0, 1);
        b->startRace = 1;
        for (int f = 0; f < 600 && (f < 10 || b->linearVelocityMag < 2 * crashSpeedOf(b)); ++f)
            frame({Racers::Input::pad(1 << BIKEACTION_ACCEL, 255)});
        return b;
    }
    // Head-on into a fixed object off an object's top (kit units per second).
    static float crashSpeedOf(const HavokBike* b) { return b->attributes.stability * 20 / 2.16f; }
    // A point `ahead` world units before the bike along its heading, at the bike's height.
    static rqVector3d before(const HavokBike* b, float ahead) {
        rqVector3d f(b->forwardDir.x, 0, b->forwardDir.z);
        rqMathVectorNormalize(&f);
        return rqVector3d(b->bikePos.x + f.x * ahead, b->bikePos.y, b->bikePos.z + f.z * ahead);
    }
    void frame(const std::vector<Racers::Input>& in) { track->racers->frame(in); }

    RaceTrack* track = nullptr;
    std::vector<std::vector<u32>> files;
    std::vector<std::unique_ptr<_Info>> infos;
    std::vector<s32> descIds, hullIds;
    std::vector<CModelObject*> objects;
};

TEST_F(ContactRuns, HeadOnIntoAFixedBoxAtTheCrashSpeedRequestsTheCrash) {
    HavokBike* b = rideUp();
    const float crashSpeed = crashSpeedOf(b);
    ASSERT_GT(crashSpeed, 0);
    ASSERT_GE(b->linearVelocityMag, 2 * crashSpeed);
    auto* box = place(new CHavokStaticRigidObject(describe(150, -1)), before(b, 400));
    bool collided = false;
    for (int f = 0; f < 100 && !collided; ++f) {
        frame({Racers::Input::pad(1 << BIKEACTION_ACCEL, 255)});
        collided = has(b->flags, BIKE_COLLIDE) || has(b->lastFlags, BIKE_COLLIDE);
    }
    ASSERT_TRUE(collided);
    EXPECT_EQ(b->collisionObject, box);
    EXPECT_EQ(b->collisionType, 1u);
    EXPECT_GE(b->crashSpeed, crashSpeed);
    // The crash is requested (the start stores a collision's crash as kind 2).
    EXPECT_TRUE(b->willCrashFlag == 1 || (b->crashState >= 2 && b->crashType == 2));
    // The crash starts on a frame's last step and is stored as a collision's, kind 2.
    for (int f = 0; f < 5 && b->crashState < 2; ++f) frame({Racers::Input::pad(1 << BIKEACTION_ACCEL, 255)});
    EXPECT_GE(b->crashState, 2u);
    EXPECT_EQ(b->crashType, 2u);
}

TEST_F(ContactRuns, AKnockOverObjectOfType6CollidesButNeverCrashes) {
    HavokBike* b = rideUp();
    auto* cone = place(new CHavokDynamicRigidObject(describe(100, 6, 10)), before(b, 400));
    bool collided = false;
    for (int f = 0; f < 150; ++f) {
        frame({Racers::Input::pad(1 << BIKEACTION_ACCEL, 255)});
        if (b->collisionObject == cone && !collided) {
            collided = true;
            EXPECT_TRUE(has(b->flags, BIKE_COLLIDE) || has(b->lastFlags, BIKE_COLLIDE));
        }
        ASSERT_EQ(b->willCrashFlag, 0) << "frame " << f;
        ASSERT_EQ(b->crashState, 0u) << "frame " << f;
    }
    EXPECT_TRUE(collided);
}

// Crashing after four contacts in a row is for the members' tests: steered together, the two bikes part
// after three.
TEST_F(ContactRuns, TwoComputerBikesRubbingNeverCrashBySpeed) {
    consoleOf([&] { delete track; });
    consoleOf([&] { track = new RaceTrack("o01.bin", 3); });
    track->options->gameOptions |= (1 << 22) | (1 << 21);
    // Computer bikes meet only near a human player's camera: here the held human bike itself.
    HavokBike* human = track->racers->initRacer(0, 0);
    HavokBike* a = track->racers->initRacer(1, 1);
    HavokBike* c = track->racers->initRacer(2, 1);
    track->racers->placeOnSpline(0, 1, -400);
    track->racers->placeOnSpline(1, 1, -45);
    track->racers->placeOnSpline(2, 1, 45);
    human->cameraId = track->racers->bikeId[0];
    a->startRace = c->startRace = 1;
    int most = 0;
    for (int f = 0; f < 60 && most < 3; ++f) {
        a->invulnerabilityCounter = c->invulnerabilityCounter = 0; // nothing counts it down yet
        // Each steers toward the other while they are apart, straight on while they touch.
        f32 d2;
        rqMathVectorDistanceSquared(&d2, &a->bikePos, &c->bikePos);
        const u8 in = d2 > 60 * 60 ? 60 : 0;
        frame({Racers::Input::pad(0),
               Racers::Input::pad((1 << BIKEACTION_ACCEL) | (in ? 1 << BIKEACTION_LEFT_TURN : 0), 150, in, 0),
               Racers::Input::pad((1 << BIKEACTION_ACCEL) | (in ? 1 << BIKEACTION_RIGHT_TURN : 0), 150, 0,
                                  in)});
        most = std::max(most, std::max(a->collisionObjectCounter, c->collisionObjectCounter));
        ASSERT_EQ(a->willCrashFlag + c->willCrashFlag, 0) << "frame " << f;
        ASSERT_EQ(a->crashState + c->crashState, 0u) << "frame " << f;
    }
    EXPECT_EQ(most, 3);
    EXPECT_TRUE(a->collisionType == 2 || c->collisionType == 2);
}

} // namespace
