// Computer riders in a closed loop on the sample disc: every racer's bike driven only by its rider's
// packets through the physics kit, the laps counted by the way-point line.
#include "AI/AIInterface.h"
#include "AI/AIPreCalc.h"
#include "GameOptions.h"
#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "world/SplineManager.h"
#include "Models/GroundSample.h"
#include "world/WorldModel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool finite(const rqVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Horizontal distance from p to the way-point line, sampled every 25 units of way time.
float offLine(const rqVector3d& p) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    float best = 1e30f;
    rqVector3d q, d;
    for (float t = 1; sm->getPoint(t, WayPoint, q, d); t += 25) {
        const float dx = q.x - p.x, dz = q.z - p.z, dd = dx * dx + dz * dz;
        if (dd < best) best = dd;
    }
    return std::sqrt(best);
}

struct Field {
    RaceTrack* track = nullptr;
    CAIInterface** ai = nullptr; // the racers' own interfaces
    unsigned count = 0;

    // count racers on the grid two abreast: racer 0 the human one, handed to the computer at difficulty 3
    // as the hardcore-driver cheat does, the others computer riders at difficulties 1, 2, 3 in turn.
    Field(const char* world, unsigned racers) : count(racers) {
        track = new RaceTrack(world, racers);
        if (!track->ok()) return;
        track->options->_cheatList |= 1u << CHEAT_HARDCORE_DRIVER;
        ai = track->racers->ai;
        for (unsigned i = 0; i < count; ++i) {
            HavokBike* b = track->racers->initRacer(i, 1); // ridden by the computer, racer 0 too
            if (i == 0) {
                EXPECT_EQ(b->isIK, 1); // still the human racer's bike
            }
            ai[i]->startPos(1 + 300.0f * static_cast<float>(count - 1 - i / 2), i % 2 ? 150.0f : -150.0f);
            ai[i]->setDifficulty(i == 0 ? 3 : 1 + static_cast<int>(i % 3));
            b->startRace = 1;
        }
    }
    ~Field() { delete track; }
    // One race frame: decision passes of the riders whose turn it is in the first step, two model steps,
    // then the racers' way-position step (the frame's parity).
    void frame(unsigned f, int stride) {
        CModel* model = CModel::getModelPtr();
        model->updatesPerFrame = 2;
        model->updateCount = 0;
        for (int step = 0; step < 2; ++step) {
            std::vector<CPacket> packets;
            if (step == 0)
                for (unsigned i = 0; i < count; ++i)
                    if (f % static_cast<unsigned>(stride) == i % static_cast<unsigned>(stride))
                        ai[i]->processAI(packets, stride);
            model->processPackets(packets, globalTime);
            model->update(globalTime);
            globalTime += 0.02f;
        }
        track->racers->trackWayTimes();
    }
};

class AiRace : public HalTest {};
struct HalTestAccess : HalTest {
    using HalTest::consoleOf;
};

// Seven computer riders at difficulties 1 to 3 and the hardcore driver's, driven only by their packets, at
// decision strides 1 and 4: within 25 x 1.5 x two laps at the slowest timing (seconds) + 250 frames every
// rider rides two laps, no lap count ever falls, nothing turns into no number, and every rider keeps to the
// track as the bike's own test counts it (within 4000 of the way-point line). Each difficulty's mean lap
// (the first two laps, from the start) is printed beside its timings. One test a track.
void rideTwoLaps(const char* world, int stride) {
    Field* field = nullptr;
    HalTestAccess::consoleOf([&] { field = new Field(world, 8); });
    ASSERT_TRUE(field->track->ok());
    const float* timings = CSplineManager::getSplineManager()->AITimings;
    float slowest = 0;
    for (int k = 0; k < 6; ++k) slowest = timings[k] > slowest ? timings[k] : slowest;
    const unsigned frames = static_cast<unsigned>(25 * 1.5f * 2 * slowest) + 250;
    float worst[8] = {}, twoLaps[8] = {};
    int lap[8] = {};
    HalTestAccess::consoleOf([&] {
        for (unsigned f = 0; f < frames; ++f) {
            field->frame(f, stride);
            for (unsigned i = 0; i < field->count; ++i) {
                HavokBike* b = field->track->racers->bike[i];
                ASSERT_TRUE(finite(b->position) && finite(b->linearVelocity))
                    << world << " racer " << i << " frame " << f;
                ASSERT_GE(b->curLap, lap[i]) << world << " racer " << i << " frame " << f;
                if (b->curLap == 2 && lap[i] == 1) twoLaps[i] = static_cast<float>(f) / 25;
                lap[i] = b->curLap;
                if (f % 10 || lap[i] >= 2) continue;
                const float d = offLine(b->position);
                if (d > worst[i]) worst[i] = d;
            }
        }
    });
    for (unsigned i = 0; i < field->count; ++i) {
        EXPECT_GE(lap[i], 2) << world << " stride " << stride << " racer " << i << " in " << frames;
        EXPECT_LT(worst[i], 4000.0f) << world << " stride " << stride << " racer " << i;
    }
    for (int d = 1; d <= 3; ++d) {
        float sum = 0;
        int n = 0;
        for (unsigned i = 0; i < field->count; ++i)
            if (field->ai[i]->decisionMaker.difficulty == d && twoLaps[i] > 0) sum += twoLaps[i] / 2, ++n;
        std::printf("%s stride %d difficulty %d: mean lap %.2f s over %d riders, timings %.2f-%.2f s\n",
                    world, stride, d, n ? sum / static_cast<float>(n) : 0.0f, n, timings[2 * d - 2],
                    timings[2 * d - 1]);
    }
    HalTestAccess::consoleOf([&] { delete field; });
}

TEST_F(AiRace, ComputerRidersRideTwoLapsOfTheOutdoorTrack) {
    for (int stride : {1, 4}) rideTwoLaps("o01.bin", stride);
}
TEST_F(AiRace, ComputerRidersRideTwoLapsOfTheBajaTrack) {
    for (int stride : {1, 4}) rideTwoLaps("b01.bin", stride);
}
TEST_F(AiRace, ComputerRidersRideTwoLapsOfTheIndoorTrack) {
    for (int stride : {1, 4}) rideTwoLaps("i02.bin", stride);
}
TEST_F(AiRace, ComputerRidersRideTwoLapsOfTheFreestyleArena) {
    for (int stride : {1, 4}) rideTwoLaps("f01.bin", stride);
}

// The computer riders draw from the shared random sequence and the kit runs bit-exact: two races on
// "b01.bin" from a fresh start end in the same state.
TEST_F(AiRace, TwoRacesOnTheBajaTrackHashTheSame) {
    uint64_t hashes[2] = {};
    for (uint64_t& h : hashes) {
        Field* field = nullptr;
        consoleOf([&] { field = new Field("b01.bin", 8); });
        ASSERT_TRUE(field->track->ok());
        consoleOf([&] {
            for (unsigned f = 0; f < 300; ++f) field->frame(f, 2);
        });
        h = field->track->racers->hash();
        consoleOf([&] { delete field; });
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// A rider walked along the way-point line from the grid round a whole lap and on, the way-position step
// and the checkpoints after every step, a second racer left on the grid: the lap is counted once, at the
// start line, and the walker's progress as the riders compare it (against the grid racer, both ways)
// never falls. A lap line away from the start line, or one the grid starts past, reads half of every lap
// as the lap's start.
TEST_F(AiRace, ProgressRisesAllRoundTheLapAndTheLapCountsAtTheStartLine) {
    for (const char* world : {"i07.bin", "o01.bin", "i02.bin"}) {
        SCOPED_TRACE(world);
        RaceTrack* track = nullptr;
        consoleOf([&] { track = new RaceTrack(world, 2); });
        ASSERT_TRUE(track->ok());
        Racers& r = *track->racers;
        HavokBike* b = r.initRacer(0, 0);
        HavokBike* grid = r.initRacer(1, 1);
        r.placeOnSpline(0, 1);
        r.placeOnSpline(1, 301);
        CSplineManager* sm = CSplineManager::getSplineManager();
        CRQSpline& line = sm->arraySpline[WayPoint];
        const float end = line.GetPointTime(line.m_curNumPoints - 1),
                    loop = line.GetPointTime(line.m_LoopConnect);
        rqVector3d start, d;
        ASSERT_TRUE(sm->getPoint(1, WayPoint, start, d));
        float ahead = -1e30f, behind = 1e30f, lappedAt = -1;
        int laps = 0;
        consoleOf([&] {
            // Once round (way times 1 to the end), then on past the loop point to a third of the next lap.
            for (float s = 1; s < end + (end - loop) / 3; s += 25) {
                const float t = s < end ? s : s - end + loop;
                rqVector3d p;
                if (!sm->getPoint(t, WayPoint, p, d)) continue;
                b->lastPos = b->bikePos;
                b->bikePos = p;
                b->checkPoint();
                const int before = b->curLap;
                r.ai[0]->advanceWayPos(*b);
                if (b->curLap != before) {
                    ++laps;
                    lappedAt = std::hypot(p.x - start.x, p.z - start.z);
                }
                CAIPreCalc own, other;
                own.setBike(r.bikeId[0]);
                other.setBike(r.bikeId[1]);
                const float mine = other.relBikePos(r.bikeId[0], 0, 1),
                            theirs = own.relBikePos(r.bikeId[1], 0, 1);
                EXPECT_GE(mine, ahead - 1e-4f) << "way time " << b->curWayTime << " at " << s;
                EXPECT_LE(theirs, behind + 1e-4f) << "way time " << b->curWayTime << " at " << s;
                ahead = mine, behind = theirs;
            }
        });
        EXPECT_EQ(laps, 1);
        EXPECT_EQ(b->curLap, 1);
        EXPECT_LT(lappedAt, 100.0f) << "the lap counted away from the start line";
        EXPECT_EQ(grid->curLap, 0);
        consoleOf([&] { delete track; });
    }
}

} // namespace

namespace {

// On "b01.bin" a rider whose second lap misses a gate (the gate stood aside while it passes) reaches the
// lap line locked out: no lap is counted and its way time holds there while it rides back through that
// gate and the ones after it; the lap counts once the last of them is passed.
TEST_F(AiRace, AMissedGateLocksTheLapOut) {
    RaceTrack* track = nullptr;
    consoleOf([&] { track = new RaceTrack("b01.bin", 1); });
    ASSERT_TRUE(track->ok());
    Racers& r = *track->racers;
    HavokBike* b = r.initRacer(0, 0);
    CAIInterface* ai = r.ai[0];
    CWorldModel* world = getWorldModel(CModel::getModelPtr()->worldId);
    ASSERT_TRUE(world);
    const int gates = world->gateSize;
    ASSERT_GE(gates, 4);
    const int skipped = gates / 2;
    CBoundingModelObject& gate = world->gateObjects[skipped];
    const rqVector3d gatePos = gate.position;
    // Horizontal distance from the bike to the gate's place.
    auto toGate = [&] {
        const float dx = b->bikePos.x - gatePos.x, dz = b->bikePos.z - gatePos.z;
        return std::sqrt(dx * dx + dz * dz);
    };
    CSplineManager* sm = CSplineManager::getSplineManager();
    r.placeOnSpline(0, 1);
    b->startRace = 1;
    float riderTime = 1; // the test's own idea of where the rider is, for its steering
    auto ride = [&] {
        r.frame({r.followLine(0, 255, riderTime + 600 - b->curWayTime)});
        riderTime = sm->advanceControlTime(riderTime, b->bikePos, 255);
    };
    bool aside = false;
    float before = 0; // the rider's way time as it came up to the gate in lap 2
    consoleOf([&] {
        // Lap 1 with every gate, then lap 2 past the gate stood aside, to the lap line.
        for (int f = 0; f < 6000 && !ai->bLockOut && b->curLap < 2; ++f) {
            if (b->curLap == 1 && b->currentCheckPoint == static_cast<u32>(skipped) && !aside &&
                toGate() < 2500) {
                gate.position.x += 30000;
                aside = true;
                before = riderTime;
            }
            if (aside && riderTime > before + 5000) gate.position = gatePos;
            ride();
        }
    });
    gate.position = gatePos;
    ASSERT_TRUE(aside) << "the rider never reached the gate in lap 2";
    ASSERT_EQ(ai->bLockOut, 1) << "lap " << b->curLap << ", gate " << b->currentCheckPoint;
    EXPECT_EQ(b->curLap, 1);
    EXPECT_EQ(b->currentCheckPoint, static_cast<u32>(skipped));
    const float held = b->curWayTime;

    // On past the lap line: the way time stays there.
    consoleOf([&] {
        for (int f = 0; f < 50; ++f) {
            ride();
            ASSERT_EQ(b->curWayTime, held) << "frame " << f << " past the line";
            ASSERT_EQ(b->curLap, 1);
        }
    });
    // The lap line is the start line come round again, where the way times wrap: the distance ridden on.
    rqVector3d atLine, dir;
    ASSERT_TRUE(sm->getPoint(held, WayPoint, atLine, dir));
    EXPECT_GT(std::hypot(b->bikePos.x - atLine.x, b->bikePos.z - atLine.z), 500.0f) << "the rider rode on";

    // Back before the missed gate, and on through it and the ones after it.
    rqVector3d p, d;
    riderTime = before;
    ASSERT_TRUE(sm->getPoint(riderTime, WayPoint, p, d));
    d.y = 0;
    rqMathVectorNormalize(&d);
    b->setStartPos(p, d);
    int frames = 0;
    consoleOf([&] {
        for (; frames < 3000 && b->curLap == 1; ++frames) {
            ride();
            if (b->curLap == 1) {
                ASSERT_EQ(b->curWayTime, held) << "frame " << frames;
                ASSERT_EQ(ai->bLockOut, 1) << "frame " << frames;
            }
        }
    });
    EXPECT_EQ(b->curLap, 2) << "gate " << b->currentCheckPoint << " of " << gates << " after " << frames;
    EXPECT_EQ(ai->bLockOut, 0);
    consoleOf([&] { delete track; });
}

} // namespace
