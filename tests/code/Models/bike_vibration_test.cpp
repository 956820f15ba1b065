// The pad motors of a human bike, read at the pad stand-in, and the cheat codes' effects on a bike. The
// bikes carry no kit objects: every field the rules read is set by the test.
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/SpeedBands.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "tests/support/pads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Drives dualShockUpdate with hand-set bike fields and reads back what reaches the virtual pads,
// then checks what cheatInit makes of the cheat bits. A vibration test sets the fields of one
// rule, passes a clock time to update and compares the small and large motor values. Rumbles
// persist between calls through the bike's motor times and counters, so the order of updates and
// the resets between cases matter. The cheat tests need no pads: they fill the option bits first,
// because cheatInit reads them when called.
class Vibration : public ::testing::Test {
  protected:
    void SetUp() override {
        kvtest::startPads();
        iop::pad::Input in;
        in.present = true;
        iop::pad::setInput(0, in);
        iop::pad::setInput(1, in);
        // Both pads are plugged in and given ten fields to settle before controllers are built on
        // their ports.
        fields(10);
        pad[0] = std::make_unique<CRQGameController>(0, 0);
        pad[1] = std::make_unique<CRQGameController>(1, 0);
        CRqGame::controller[0] = pad[0].get();
        CRqGame::controller[1] = pad[1].get();
        CRqGame::gameOptions = &options;
        for (int i = 0; i < 2; ++i) {
            bike[i].bikeIndex = static_cast<u32>(i);
            bike[i].isCPU = 0;
            // Low counts trigger the collision rule (the collision test uses 0 to 3); 40 keeps it
            // out of the other tests.
            bike[i].collidedCounter = 40;
        }
        // A fixed seed makes the random crash strengths repeatable.
        std::srand(7);
    }
    void TearDown() override {
        CRqGame::controller[0] = CRqGame::controller[1] = nullptr;
        CRqGame::gameOptions = nullptr;
        // The controllers go before the virtual pads they were built on.
        pad[1].reset();
        pad[0].reset();
        kvControlDestroyVirtualPads();
    }
    static void fields(int n) {
        for (int i = 0; i < n; ++i) {
            // Pumps the emulated machine until the field count changes, so maintenance runs once
            // per field.
            const uint64_t f = ee::fieldCount();
            while (ee::fieldCount() == f) ee::pump();
            kvControlMaintenance();
        }
    }
    // The motors of the pad in port p after the change has gone out.
    static std::pair<int, int> motors(int p) {
        fields(2);
        // Starting at -1 keeps an unwritten result from passing as a stopped motor.
        int small = -1, large = -1;
        iop::pad::motors(p, &small, &large);
        return {small, large};
    }
    std::pair<int, int> update(float t, int i = 0) {
        bike[i].dualShockUpdate(t);
        return motors(i);
    }

    CGameOptions options;
    std::unique_ptr<CRQGameController> pad[2];
    HavokBike bike[2];
};

TEST_F(Vibration, ALandingRumblesByItsImpactAndStopsAfterTheHold) {
    HavokBike& b = bike[0];
    b.landingImpactScale = 0.5f;
    b.flags = 1u << BIKE_LAND;
    EXPECT_EQ(update(10.0f), std::make_pair(0, 175));
    // The landing flag lasts one update; the hold alone keeps the motor running. The loop's last
    // step is at 10.28 and still rumbles, while 10.3 stops it and returns motorUseTime to 0.
    b.flags = 0;
    float t = 10.0f;
    for (int i = 1; i < 15; ++i) {
        t = 10.0f + 0.02f * static_cast<float>(i);
        EXPECT_EQ(update(t), std::make_pair(0, 175)) << "update " << i;
    }
    EXPECT_EQ(update(10.3f), std::make_pair(0, 0));
    EXPECT_EQ(b.motorUseTime, 0.0f);
}

TEST_F(Vibration, ACollisionShakesThreeUpdatesWithTheSmallMotorThenHoldsTheLargeOne) {
    HavokBike& b = bike[0];
    // The small motor runs for counts 0 to 2 and is off at 3. The large motor has a floor of 30 at
    // zero impact and does not grow in proportion: 0.05 gives 80, 0.1 gives 131 and 1.0 gives 255.
    const struct {
        u32 counter;
        float scale;
        std::pair<int, int> motors;
    } cases[] = {{0, 1.0f, {1, 255}}, {2, 1.0f, {1, 255}}, {3, 1.0f, {0, 255}},
                 {0, 0.0f, {1, 30}},  {1, 0.1f, {1, 131}}, {3, 0.05f, {0, 80}}};
    for (const auto& c : cases) {
        b.collidedCounter = c.counter;
        b.objectCollisionImpactScale = c.scale;
        EXPECT_EQ(update(1.0f), c.motors) << c.counter << " " << c.scale;
    }
    EXPECT_EQ(b.motorHoldTime, 0.3f);
    EXPECT_EQ(b.motorUseTime, 1.0f);
}

TEST_F(Vibration, MidNitroFadesOverOneSecond) {
    HavokBike& b = bike[0];
    b.nitroState = MID_NITRO;
    b.motorUseTime = 0;
    // The first update only records the start time, from which the later strengths are worked out.
    bike[0].dualShockUpdate(5.0f); // the fade starts: no pad call
    EXPECT_EQ(b.motorSaveTime, 5.0f);
    // The strengths fit 255 * (1 - t * t), cut to a whole number, with t in seconds since the
    // start: at 5.5, t is 0.5 and 255 * 0.75 = 191.25 gives 191. After one second it stays at 0
    // instead of going negative.
    EXPECT_EQ(update(5.02f).second, 254);
    EXPECT_EQ(update(5.5f).second, 191);
    EXPECT_EQ(update(6.0f).second, 0);
    EXPECT_EQ(update(7.0f).second, 0);
    b.nitroState = RAMP_UP_NITRO;
    EXPECT_EQ(update(7.02f), std::make_pair(0, 255));
}

TEST_F(Vibration, RidingRulesInOrder) {
    HavokBike& b = bike[0];
    // The two preload rows differ by report state: state 1 gives 140, while state 0 with a pressed
    // count of 3 gives 95, even though bikeState is also set.
    const struct {
        u32 flags, preLoadReportState, bikeState, terrainType;
        s32 preLoadPressed;
        int large;
    } cases[] = {
        {1u << BIKE_PRELOAD, 1, 0, 0, 0, 140},
        {1u << BIKE_PRELOAD, 0, 5, 0, 3, 95},
        {0, 0, 6, 0, 0, 80},
        {0, 0, 8, 0, 0, 120},
        {0, 0, 0, 59, 0, 85},
        {0, 0, 0, 107, 0, 85},
    };
    for (const auto& c : cases) {
        b.flags = c.flags;
        b.preLoadReportState = c.preLoadReportState;
        b.preLoadPressedCounter = c.preLoadPressed;
        b.bikeState = c.bikeState;
        b.terrainType = c.terrainType;
        // Every row runs at time 2.0, so a hold left by the previous row would still be active;
        // zeroing motorUseTime lets the new row's rule decide.
        b.motorUseTime = 0;
        EXPECT_EQ(update(2.0f), std::make_pair(0, c.large)) << c.bikeState << " " << c.terrainType;
    }
    // Nothing applies: a running pad is stopped.
    b.flags = 0, b.bikeState = 0, b.terrainType = 0, b.motorUseTime = 0;
    EXPECT_EQ(update(2.0f), std::make_pair(0, 0));
}

TEST_F(Vibration, ACrashShakesHardThenRandomlyAndFadesOut) {
    HavokBike& b = bike[0];
    b.crashState = 3;
    b.crashBikeHit = 1;
    // The hit arms the shock and counts as its first update. Fourteen more bring crashShockCounter
    // to 0, fifteen in all, counted by updates since the clock stays at 1.0.
    b.crashCounter = 1;
    EXPECT_EQ(update(1.0f), std::make_pair(1, 200));
    b.crashBikeHit = 0;
    for (int i = 0; i < 14; ++i) EXPECT_EQ(update(1.0f), std::make_pair(1, 200));
    EXPECT_EQ(b.crashShockCounter, 0);
    // With the shock spent, only the large motor runs, at a random strength, so the test checks a
    // range and not a value.
    for (int i = 0; i < 30; ++i) {
        const auto m = update(1.0f);
        EXPECT_EQ(m.first, 0);
        EXPECT_GE(m.second, 37);
        EXPECT_LE(m.second, 255);
    }
    b.crashCounter = 90;
    EXPECT_EQ(update(1.0f), std::make_pair(0, 0));
    // The world-edge throw arms the shock while it flies.
    b.crashState = 1;
    b.worldEdgeCrashState = 0;
    b.dualShockUpdate(1.0f);
    EXPECT_EQ(b.crashShockCounter, 25);
}

TEST_F(Vibration, OnlyHumanPlayersWithVibrationOnFeelIt) {
    // The setting is indexed per player: bike 1 is muted while bike 0 still rumbles.
    options.vibrationEnabled[1] = 0;
    for (HavokBike& b : bike) {
        b.landingImpactScale = 1;
        b.flags = 1u << BIKE_LAND;
    }
    EXPECT_EQ(update(1.0f, 0), std::make_pair(0, 255));
    EXPECT_EQ(update(1.0f, 1), std::make_pair(0, 0));
    // Zero changes proves the motors were never commanded; a reading of 0, 0 could also follow a
    // start and a stop.
    EXPECT_EQ(iop::pad::motorChanges(1), 0);
    // Pad 0 is still at 255 from the landing. With the flag and motorUseTime cleared, a human
    // bike's update would stop it, so an unchanged 255 shows that the computer bike's update left
    // the pad alone.
    bike[0].isCPU = 1;
    bike[0].flags = 0;
    bike[0].motorUseTime = 0;
    EXPECT_EQ(update(5.0f, 0), std::make_pair(0, 255)); // a computer bike never touches the pad
}

class Cheats : public ::testing::Test {
  protected:
    void SetUp() override { CRqGame::gameOptions = &options; }
    void TearDown() override { CRqGame::gameOptions = nullptr; }
    void cheat(std::initializer_list<CheatName> list) {
        // Each cheat's enum value is its bit position in _cheatList.
        for (CheatName c : list) options._cheatList |= 1u << c;
    }
    CGameOptions options;
};

TEST_F(Cheats, MoonGravityHalvesTheKitsGravity) {
    cheat({CHEAT_MOON_GRAVITY});
    // The model must exist before cheatInit, which also changes the gravity of its toolkit's
    // default subspace.
    CModel* model = CModel::getModelPtr();
    HavokBike b;
    b.isCPU = 1;
    b.cheatInit();
    EXPECT_EQ(b.cheats.moonGravity, 1);
    EXPECT_FLOAT_EQ(b.gravity, 7.5537f);
    const Havok::Vector3 g = model->havokToolkit->getDefaultSubspace()->getGravity();
    EXPECT_FLOAT_EQ(g.y, 7.5537f);
    EXPECT_FLOAT_EQ(g.x, 0);
    delete model;
}

TEST_F(Cheats, ComputerAndHumanBikesTakeTheirOwnCheats) {
    cheat({CHEAT_UNLIMITED_NITROS, CHEAT_INVINCIBLE, CHEAT_BOUNCY_BIKE, CHEAT_EXTREME_ACCELERATION});
    HavokBike cpu, human;
    cpu.isCPU = 1;
    // Both start with no nitros, so the human's 5 can only come from the cheat.
    cpu.nitrosAvailable = human.nitrosAvailable = 0;
    cpu.cheatInit();
    human.cheatInit();
    EXPECT_EQ(cpu.cheats.unlimitedNitros, 0);
    EXPECT_EQ(cpu.nitrosAvailable, 0);
    EXPECT_EQ(cpu.cheats.invincible, 1);
    EXPECT_EQ(cpu.cheats.flubberTires, 1);
    EXPECT_EQ(cpu.cheats.extremeAcceleration, 0);
    EXPECT_EQ(human.cheats.unlimitedNitros, 1);
    EXPECT_EQ(human.nitrosAvailable, 5);
    EXPECT_EQ(human.cheats.invincible, 0);
    EXPECT_EQ(human.cheats.flubberTires, 1);
    EXPECT_EQ(human.cheats.extremeAcceleration, 1);
}

TEST_F(Cheats, ExtraTorqueWinsOverMaxAttributesAndExtremeAccelerationReplacesTheTurbo) {
    cheat({CHEAT_MAX_ATTRIBUTES, CHEAT_EXTRA_TORQUE, CHEAT_EXTREME_ACCELERATION});
    options.trackType = TRACKTYPE_OUTDOOR;
    HavokBike b;
    CSpeedBands bands;
    // A band is present beforehand; a size still at 1 with maxVel 130 shows it was replaced, not
    // added to.
    bands.setTurbo(0, 10, 3.0f);
    b.bikeSpeedBand = &bands;
    b.cheatInit();
    EXPECT_EQ(b.attributes.maximumSpeed, 120.0f);
    EXPECT_EQ(b.attributes.nitroMaximumSpeed, 120.0f);
    EXPECT_EQ(b.filteredMaxSpeed, 81.0f);
    EXPECT_EQ(b.attributes.stability, 2.0f);
    EXPECT_EQ(b.attributes.stabilityChangeInVel, 6.0f);
    ASSERT_EQ(bands.turboBands.size(), 1u);
    EXPECT_EQ(bands.turboBands[0].maxVel, 130u);
    EXPECT_EQ(bands.getBoost(130), 0.0f);
    // bands is declared after b and so destroyed first; clearing the pointer keeps b from holding
    // a dangling address in its own destructor.
    b.bikeSpeedBand = nullptr;
}

} // namespace
