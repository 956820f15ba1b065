// Progress around the sample disc's courses: checkpoints of "i02.bin" walked along its way-point line
// with the lap closed as the race's way-position tracker does it, a missed checkpoint and the reset
// after it, the gates of "b01.bin", the race order of scripted racers, the wrong-way warning, and the
// track bonuses earned on the disc's worlds (the hole shot, every pickup of "f01.bin").
#include "Bases/MODEL/model.h"
#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/HavokPickupObject.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "Stats/TrackBonus.h"
#include "base/x_vector.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// `flag` is a bit number, not a mask: flag 3 tests the value 8.
bool has(u32 flags, int flag) { return (flags >> flag) & 1u; }

// The result of getPoint is not passed on, so t has to lie on the line.
rqVector3d spline(float t) {
    rqVector3d p(0, 0, 0), d(0, 0, 0);
    CSplineManager::getSplineManager()->getPoint(t, WayPoint, p, d);
    return p;
}

// The way-point line's end: its start is the lap point, so one lap runs from way time 1 to here.
float lineEnd() {
    CSplineManager* sm = CSplineManager::getSplineManager();
    rqVector3d p, d;
    // Steps by 10 from 1 (11, 21, 31 and so on) and keeps the last value that still gave a point,
    // so the result can fall short of the true end by less than one step.
    float t = 1;
    while (sm->getPoint(t + 10, WayPoint, p, d)) t += 10;
    return t;
}

// Way time of the first point of each checkpoint along the way-point line, every 10 way-time units.
std::map<u32, float> checkpointsAlongTheLine() {
    std::map<u32, float> first;
    CSplineManager* sm = CSplineManager::getSplineManager();
    rqVector3d p, d;
    for (float t = 1; sm->getPoint(t, WayPoint, p, d); t += 10) {
        const u32 c = getTerrainTypePtr()->getCheckPoint(p.x, p.z);
        // Values from 255 up are not taken as checkpoints. A checkpoint can cover several samples;
        // the count test keeps the earliest of them.
        if (c < 255 && !first.count(c)) first[c] = t;
    }
    return first;
}

// A test calls open() first, since the other helpers and the tests work on `track` or on the world
// it loads. Loading and deleting go through consoleOf, which catches what they print.
class BikeProgress : public HalTest {
  protected:
    RaceTrack* track = nullptr;

    void open(const char* world, unsigned racers) {
        consoleOf([&] { track = new RaceTrack(world, racers); });
        ASSERT_TRUE(track->ok());
    }
    void TearDown() override {
        // The removed list and the award count are static and would outlast the track, so both are
        // emptied here for the next test.
        CHavokPickupObject::clearRemovedList();
        consoleOf([&] { delete track; });
        CTrackBonus::numTrackBonuses = 0;
        HalTest::TearDown();
    }
    // The world's award record for language 0 into the track-bonus table, as the race loads it.
    void loadAwards() {
        CFileManager fm;
        void* rec = fm.loadSubFileLabel(track->file, 0, 2);
        // The length is looked up by index, so the label's index plus 2 has to name the same
        // subfile that was loaded as label 0, offset 2.
        const s32 size = fm.getSubFileLength(track->file, fm.getLabelIndex(track->file, 0) + 2);
        // Starting from an empty table lets the tests address the awards by index from 0.
        CTrackBonus::numTrackBonuses = 0;
        ASSERT_GT(CTrackBonus::addTrackBonusRecord(rec, size), 0);
    }
    // Moves the bike along the line to way time `to` in steps of 50, testing its progress at each.
    void walk(HavokBike* b, float from, float to) {
        // `to` itself is reached just when it is a whole number of steps away: from 1 to 100 the
        // bike stands at 1 and 51.
        for (float t = from; t <= to; t += 50) {
            b->bikePos = spline(t);
            b->checkPoint();
        }
    }
};

// Walks one whole lap by moving the bike's position by hand, then closes the lap with chosen times
// so that the stored lap time can be worked out.
TEST_F(BikeProgress, CheckpointsInOrderThenTheLapPointCloseALap) {
    open("i02.bin", 1);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    const std::map<u32, float> marks = checkpointsAlongTheLine();
    // Checkpoints 0 to 5 have to lie on the line, or the count of 6 below could not be reached.
    for (u32 c = 0; c < 6; ++c) ASSERT_TRUE(marks.count(c)) << "checkpoint " << c;
    // Last and current position start out equal, so the first check sees no movement.
    b->currentCheckPoint = 0, b->lastPos = b->bikePos = spline(1);
    u32 seen = 0;
    const float end = lineEnd();
    std::string out = consoleOf([&] {
        for (float t = 1; t <= end; t += 50) {
            b->bikePos = spline(t);
            b->checkPoint();
            // `seen` holds the value from the step before, so the count may rise by at most one
            // for each 50 units of way time.
            EXPECT_LE(b->currentCheckPoint, seen + 1) << "at way time " << t;
            seen = b->currentCheckPoint;
        }
    });
    EXPECT_EQ(out.find("Missed"), std::string::npos) << out;
    // The number names the checkpoint due next: from 0 at the start it reaches 6 once 0 to 5 are
    // passed.
    EXPECT_GE(seen, 6u);
    EXPECT_NE(b->trackToHudMissedCheckPoint, 10);

    // The tracker passes the lap point.
    b->bikeStats._currentLapTimeStamp = 2.0f;
    globalTime = 44.5f;
    // 44.5 - 2.0 gives the lap of 42.5 expected below.
    b->bikeStats._currentLapTime = globalTime - b->bikeStats._currentLapTimeStamp;
    // Raising the lap number is what closes the lap: it stores the time, moves the time stamp up
    // to now and sends the checkpoints back to 0.
    b->setCurLap(b->curLap + 1);
    EXPECT_EQ(b->curLap, 1);
    EXPECT_EQ(b->currentCheckPoint, 0u);
    EXPECT_EQ(b->bikeStats.currentLapCount, 1);
    EXPECT_FLOAT_EQ(b->bikeStats.lapTimes[0], 42.5f);
    EXPECT_FLOAT_EQ(b->bikeStats.fastestLapTime, 42.5f);
    EXPECT_FLOAT_EQ(b->bikeStats._currentLapTimeStamp, 44.5f);
    EXPECT_FLOAT_EQ(b->bikeStats.finishTime, 1e8f); // 3 laps to go

    // Going down to lap 0 must leave the closed lap counted, so the count stays at 1.
    b->setCurLap(0); // the race's set-up: nothing closed
    EXPECT_EQ(b->curLap, 0);
    EXPECT_EQ(b->bikeStats.currentLapCount, 1);
}

// The miss is handled in two stages: the check reports it and sets checkPointAdvance but leaves
// the number at 4, and the next placement moves it on to 5.
TEST_F(BikeProgress, ASkippedCheckpointIsReportedAndTheResetCountsIt) {
    open("i02.bin", 1);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    const std::map<u32, float> marks = checkpointsAlongTheLine();
    ASSERT_TRUE(marks.count(3) && marks.count(4) && marks.count(5));
    b->currentCheckPoint = 0, b->lastPos = b->bikePos = spline(1);
    // Stopping at least 60 way-time units short of checkpoint 4 leaves 0 to 3 passed and 4 due.
    consoleOf([&] { walk(b, 1, marks.at(4) - 60); });
    ASSERT_EQ(b->currentCheckPoint, 4u);
    // Taken up past checkpoint 4 and set down on 5.
    b->lastPos = b->bikePos = spline(marks.at(5) + 10);
    // The bike stands on 5 while 4 is due, which makes this one call a miss.
    const std::string out = consoleOf([&] { b->checkPoint(); });
    EXPECT_NE(out.find("Missed checkpoint: 4, at 5\n"), std::string::npos) << out;
    EXPECT_EQ(b->trackToHudMissedCheckPoint, 10);
    EXPECT_TRUE(b->checkPointAdvance);
    EXPECT_EQ(b->currentCheckPoint, 4u);
    // The next reset, between checkpoints 3 and 4, counts the missed one.
    consoleOf([&] { track->racers->placeOnSpline(0, (marks.at(3) + marks.at(4)) / 2); });
    // The placement lies before checkpoint 4, so the step from 4 to 5 comes from the pending
    // advance and not from riding over it.
    EXPECT_EQ(b->currentCheckPoint, 5u);
}

// A computer racer gets no console message for the miss; its silent count starts instead.
TEST_F(BikeProgress, ComputerRacersMissingACheckpointStartTheirSilentCount) {
    open("i02.bin", 1);
    HavokBike* b = track->racers->initRacer(0, 1);
    track->racers->placeOnSpline(0, 1);
    const std::map<u32, float> marks = checkpointsAlongTheLine();
    ASSERT_TRUE(marks.count(2));
    // Checkpoint 1 is due while the bike is set on 2. The 7 frames are there so that the 0
    // expected below shows the count starting afresh.
    b->currentCheckPoint = 1, b->silentCount = 0, b->silentCountFrames = 7;
    b->lastPos = b->bikePos = spline(marks.at(2) + 10);
    const std::string out = consoleOf([&] { b->checkPoint(); });
    EXPECT_EQ(out.find("Missed"), std::string::npos);
    EXPECT_TRUE(b->silentCount);
    EXPECT_EQ(b->silentCountFrames, 0.0f);
    EXPECT_TRUE(b->checkPointAdvance);
}

TEST_F(BikeProgress, OffTrackGroundCountsOnlyWhileRiding) {
    open("i02.bin", 1);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    // Beside the line, past the track's edge.
    rqVector3d off(0, 0, 0);
    // Type 0 lies outside the range searched for, so the loop looks at one point or more.
    u32 type = 0;
    const float end = lineEnd();
    for (float t = 1; t < end && !(type >= 59 && type <= 107); t += 100) {
        rqVector3d p, d;
        CSplineManager::getSplineManager()->getPoint(t, WayPoint, p, d);
        d.y = 0;
        rqMathVectorNormalize(&d);
        // (-d.z, 0, d.x) is the level direction turned a quarter: a line heading (0, 0, 1) gives a
        // point 2500 units towards -x.
        off = p + rqVector3d(-d.z, 0, d.x) * 2500;
        type = getTerrainTypePtr()->getTypeAtPoint(off.x, off.z);
    }
    // Terrain types 59 to 107 stand for ground off the track; the cases need a point on one of
    // them.
    ASSERT_TRUE(type >= 59 && type <= 107);
    // The order matters: the first case sets the flag, so the second shows that a crash on the
    // very same ground clears it again.
    const struct {
        const char* what;
        rqVector3d at;
        u32 crashState;
        bool offTrack;
    } cases[] = {
        {"off the track", off, 0, true},
        {"off the track, crashing", off, 3, false},
        {"on the line", spline(2000), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        b->crashState = c.crashState;
        b->lastPos = b->bikePos = c.at;
        consoleOf([&] { b->checkPoint(); });
        // The flag is compared as a truth value, so the number stored in it does not matter.
        EXPECT_EQ(static_cast<bool>(b->isOffTrack), c.offTrack);
        EXPECT_FLOAT_EQ(b->lastPos.x, c.at.x);
    }
    b->crashState = 0;
}

// The bike is set on checkpoint 2 for every row. With 1 due that is a miss, with 2 due it is a
// pass that moves the number on to 3.
TEST_F(BikeProgress, CoursesCheatsAndHeightDecideWhatACheckpointDoes) {
    open("i02.bin", 1);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    const std::map<u32, float> marks = checkpointsAlongTheLine();
    ASSERT_TRUE(marks.count(2));
    const rqVector3d on2 = spline(marks.at(2) + 10);
    f32 ground = 0;
    // The sampled height is the base for each row's height over the ground.
    getGroundSample(on2.x, on2.z, &ground, nullptr);
    // The two desert rows bracket the height limit: 400 over the ground still counts, 600 does
    // not. The last row shows that a stadium counts the checkpoint at 600 as well.
    const struct {
        const char* what;
        TrackType course;
        bool freeRide;
        u32 from;
        f32 above; // world units over the ground
        u32 next;
        bool advance, reported;
    } cases[] = {
        {"missed in a stadium", TRACKTYPE_INDOOR, false, 1, 0, 1, true, true},
        {"missed with the free ride on", TRACKTYPE_INDOOR, true, 1, 0, 1, false, false},
        {"missed on a freestyle course", TRACKTYPE_FREESTYLE, false, 1, 0, 1, false, false},
        {"desert, near the ground", TRACKTYPE_BAJA, false, 2, 400, 3, false, false},
        {"desert, high in the air", TRACKTYPE_BAJA, false, 2, 600, 2, false, false},
        {"stadium, high in the air", TRACKTYPE_INDOOR, false, 2, 600, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        track->options->trackType = c.course;
        // The cheat list is a bit mask and CHEAT_FREE_RIDE a bit number, hence the shift.
        track->options->_cheatList = c.freeRide ? 1u << CHEAT_FREE_RIDE : 0;
        // The same bike serves every row, so what the row before left has to be cleared.
        b->currentCheckPoint = c.from, b->checkPointAdvance = 0, b->trackToHudMissedCheckPoint = 0;
        b->lastPos = b->bikePos = on2;
        // Height is taken off the ground value because y grows downwards.
        b->bikePos.y = b->lastPos.y = ground - c.above;
        const std::string out = consoleOf([&] { b->checkTerrainPoint(); });
        EXPECT_EQ(b->currentCheckPoint, c.next);
        EXPECT_EQ(static_cast<bool>(b->checkPointAdvance), c.advance);
        EXPECT_EQ(out.find("Missed checkpoint: 1, at 2\n") != std::string::npos, c.reported) << out;
        EXPECT_EQ(b->trackToHudMissedCheckPoint == 10, c.reported);
    }
}

// Here the bike is really ridden round, with the test standing in for the tracker that closes the
// lap.
TEST_F(BikeProgress, AScriptedRiderBeatsTheLapTimeAward) {
    open("i02.bin", 1);
    loadAwards();
    // The award at index 1 has to be the fastest lap, because its bonusValue is the time to beat
    // below.
    ASSERT_EQ(CTrackBonus::getTrackBonusType(1), STAT_FASTEST_LAP);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    b->startRace = 1;
    // The lap is timed from here, so the stamp is set right before the ride.
    b->bikeStats._currentLapTimeStamp = globalTime;
    const float end = lineEnd();
    float last = b->curWayTime;
    // The limit of 1000 frames ends the loop for a rider that gets stuck; the check on the lap
    // count then fails.
    for (int frame = 0; frame < 1000 && b->bikeStats.currentLapCount == 0; ++frame) {
        track->racers->frame({track->racers->followLine(0, 255)});
        // The tracker: the way time passes the lap point (the line's start) after the whole line.
        if (last > end - 3000 && b->curWayTime < 3000 && b->currentCheckPoint >= 6)
            b->setCurLap(b->curLap + 1);
        // Kept for the next frame: a jump from the line's last 3000 units to its first 3000 marks
        // the lap point, while a small move backwards on the line does not.
        last = b->curWayTime;
    }
    ASSERT_EQ(b->bikeStats.currentLapCount, 1);
    EXPECT_LT(b->bikeStats.fastestLapTime, CTrackBonus::trackBonusAwards[1].bonusValue);
    // The lap was closed between two frames, so one more frame is run for the bonus update to see
    // it.
    track->racers->frame({track->racers->followLine(0, 255)});
    // Awards received are kept as a bit mask, one bit for each statistic's number.
    EXPECT_TRUE(b->trackBonus.awardRecieved & (1u << STAT_FASTEST_LAP));
}

// A point in gate g's frame (x, y, z) carried into the world.
rqVector3d gatePoint(CBoundingModelObject& g, f32 x, f32 y, f32 z) {
    // The matrix rows are the gate's axes in the world: x goes along row 0, y along row 1, z along
    // row 2. An unturned gate gives simply position + (x, y, z).
    _matrix4 m;
    Q_SetupMatrix(&g.qOrientation, &m);
    rqVector3d w = g.position;
    w.x += x * m.M[0][0] + y * m.M[1][0] + z * m.M[2][0];
    w.y += x * m.M[0][1] + y * m.M[1][1] + z * m.M[2][1];
    w.z += x * m.M[0][2] + y * m.M[1][2] + z * m.M[2][2];
    return w;
}

// A pass through gate g from one side of it to the other, `fromEnd` world units inside its long side's
// end (negative: from the middle).
void passGate(HavokBike* b, CBoundingModelObject& g, f32 fromEnd) {
    const CBoundingBox& box = *g.getBounds();
    // Gates may be long in x or in z; the pass runs along the short axis, across the long side.
    const bool xLong = box.maxX - box.minX > box.maxZ - box.minZ;
    // With maxX at 1750 and fromEnd at 200 the bike crosses at 1550. A negative fromEnd crosses at
    // 0, the gate's own origin.
    const f32 along = fromEnd < 0 ? 0 : (xLong ? box.maxX : box.maxZ) - fromEnd;
    const f32 y = (box.minY + box.maxY) / 2;
    // The two positions lie 300 on either side, so a single check sees the bike move 600 units
    // right through the gate.
    const f32 reach = 300;
    b->lastPos = xLong ? gatePoint(g, along, y, -reach) : gatePoint(g, -reach, y, along);
    b->bikePos = xLong ? gatePoint(g, along, y, reach) : gatePoint(g, reach, y, along);
    // Cleared so that a set BIKE_PASSED_GATE can come just from this check.
    b->flags = 0;
    b->checkCurrentGate();
}

// Each gate is tried in three ways: out of turn, too near its end, and properly. The last of these
// alone moves the count on.
TEST_F(BikeProgress, DesertGatesCountInOrder) {
    open("b01.bin", 1);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    CWorldModel* world = track->world;
    ASSERT_GE(world->gateSize, 3);
    b->currentCheckPoint = 0;
    for (s32 k = 0; k < world->gateSize; ++k) {
        SCOPED_TRACE("gate " + std::to_string(k));
        // 300 wider than b01's track (half width 1600), the finish gate too.
        const CBoundingBox& box = *world->gateObjects[k].getBounds();
        // The long side comes to 2 * 1600 + 300 = 3500 units.
        EXPECT_NEAR(std::max(box.maxX - box.minX, box.maxZ - box.minZ), 2 * 1600 + 300, 1);
        // The last gate has no gate after it to try out of turn.
        if (k + 1 < world->gateSize) {
            passGate(b, world->gateObjects[k + 1], -1); // the next one but one
            EXPECT_EQ(b->currentCheckPoint, static_cast<u32>(k));
            EXPECT_FALSE(has(b->flags, BIKE_PASSED_GATE));
        }
        passGate(b, world->gateObjects[k], 100); // within 150 of its end
        EXPECT_EQ(b->currentCheckPoint, static_cast<u32>(k));
        passGate(b, world->gateObjects[k], 200);
        // Passing gate k makes k + 1 the gate due, so after the loop the number equals the gate
        // count.
        EXPECT_EQ(b->currentCheckPoint, static_cast<u32>(k + 1));
        EXPECT_TRUE(has(b->flags, BIKE_PASSED_GATE));
    }
    // No gate left: the lap may close.
    b->flags = 0;
    b->checkCurrentGate();
    EXPECT_FALSE(has(b->flags, BIKE_PASSED_GATE));
    // This value trails the checkpoint number by one: gateSize gives gateSize - 1 here, and 1000
    // gives 999 below.
    EXPECT_EQ(getTerrainTypePtr()->_dropDead, static_cast<u32>(world->gateSize - 1));
    b->currentCheckPoint = 1000; // far past the gate count: no gate read
    b->checkCurrentGate();
    EXPECT_EQ(getTerrainTypePtr()->_dropDead, 999u);
}

// Checks the places against the bikes' own progress instead of a fixed result, since the riding
// decides who leads after 100 frames.
TEST_F(BikeProgress, TheRaceOrderFollowsThreeScriptedRacers) {
    open("i02.bin", 3);
    // The starts are out of racer order, so places handed out by index would not fit them.
    const float start[3] = {1, 900, 450};
    for (unsigned i = 0; i < 3; ++i) track->racers->initRacer(i, 1, 11, i);
    for (unsigned i = 0; i < 3; ++i)
        track->racers->placeOnSpline(i, start[i]), track->racers->bike[i]->startRace = 1;
    for (int f = 0; f < 100; ++f) {
        std::vector<Racers::Input> in;
        // All three inputs are collected before the frame runs, so each is worked out from the
        // same moment.
        for (unsigned i = 0; i < 3; ++i) in.push_back(track->racers->followLine(i, 200));
        track->racers->frame(in);
    }
    HavokBike** b = track->racers->bike;
    for (unsigned i = 0; i < 3; ++i) EXPECT_GT(b[i]->curWayTime, start[i] + 100) << "racer " << i << " rides";
    // One call on racer 0's statistics ranks all the racers; the places of the other two are read
    // right after it.
    b[0]->bikeStats.updateRacePosition();
    // Each place to a different racer, each ahead of the next by checkpoint or way time.
    HavokBike* byPlace[3] = {};
    for (unsigned i = 0; i < 3; ++i) {
        const int place = b[i]->bikeStats.getRacePosition();
        // An empty slot means the place is still free, so two racers sharing a place fail here.
        ASSERT_TRUE(place >= 1 && place <= 3 && !byPlace[place - 1]);
        byPlace[place - 1] = b[i];
    }
    for (int k = 0; k < 2; ++k) {
        const HavokBike *ahead = byPlace[k], *behind = byPlace[k + 1];
        EXPECT_TRUE(ahead->currentCheckPoint > behind->currentCheckPoint ||
                    (ahead->currentCheckPoint == behind->currentCheckPoint &&
                     ahead->curWayTime >= behind->curWayTime))
            << "place " << k + 1;
    }
    // A lap more puts the last racer first.
    byPlace[2]->bikeStats.currentLapCount = 1;
    b[0]->bikeStats.updateRacePosition();
    EXPECT_EQ(byPlace[2]->bikeStats.getRacePosition(), 1);
    EXPECT_EQ(byPlace[0]->bikeStats.getRacePosition(), 2);
    EXPECT_EQ(byPlace[1]->bikeStats.getRacePosition(), 3);
}

TEST_F(BikeProgress, TheHoleShotStripGivesTheHoleShotAward) {
    open("i02.bin", 2);
    loadAwards();
    // The award at index 0 has to be the hole shot, since the award check below expects index 0.
    ASSERT_EQ(CTrackBonus::getTrackBonusType(0), STAT_HOLE_SHOT);
    HavokBike* first = track->racers->initRacer(0, 0);
    HavokBike* second = track->racers->initRacer(1, 0);
    track->racers->placeOnSpline(0, 1);
    track->racers->placeOnSpline(1, 1, 400);
    // The strip lies across the start of the line.
    rqVector3d strip(0, 0, 0);
    bool found = false;
    for (float t = 1; t < 3000 && !found; t += 10) {
        strip = spline(t);
        found = getTerrainTypePtr()->getTypeAtPoint(strip.x, strip.z) == CTerrainType::holeShot;
    }
    ASSERT_TRUE(found);
    // Way time 3000 lies past the stretch searched for the strip; a bike there must be left at -1,
    // no hole shot.
    first->position = spline(3000);
    first->bikeStats.calculateHoleShot();
    EXPECT_EQ(first->bikeStats.holeShot, -1);
    first->position = strip;
    first->flags = 0;
    // The order counts: the statistics take the hole shot first, then the bonus update turns it
    // into the award.
    first->bikeStats.calculateHoleShot();
    first->trackBonus.update(first);
    EXPECT_EQ(first->bikeStats.holeShot, 1);
    EXPECT_TRUE(has(first->flags, BIKE_HOLESHOT));
    EXPECT_EQ(first->trackBonus.currentBonusAwarded, 0);
    second->position = strip; // only the first over the strip takes it
    second->bikeStats.calculateHoleShot();
    EXPECT_EQ(second->bikeStats.holeShot, -1);
}

// Puts the bike on one pickup after another and checks that the award comes after the last one and
// not before.
TEST_F(BikeProgress, EveryPickupOfTheFreestyleWorldEarnsThePickupAward) {
    open("f01.bin", 1);
    loadAwards();
    ASSERT_GT(CStats::pickupsCount, 0);
    HavokBike* b = track->racers->initRacer(0, 0);
    track->racers->placeOnSpline(0, 1);
    b->startRace = 1; // the start signal has come: the update runs its award check
    std::vector<CHavokPickupObject*> pickups;
    // The model's list holds objects of several kinds; the cast picks out the pickups.
    for (CModelObject* o : CModel::modelPtr->objects)
        if (auto* p = dynamic_cast<CHavokPickupObject*>(o)) pickups.push_back(p);
    // Both counts have to agree, or the award could depend on a pickup the loop never visits.
    ASSERT_EQ(static_cast<s32>(pickups.size()), CStats::pickupsCount);
    const u32 bit = 1u << PICKUP_ICON;
    for (size_t k = 0; k < pickups.size(); ++k) {
        SCOPED_TRACE("pickup " + std::to_string(k));
        EXPECT_FALSE(b->trackBonus.awardRecieved & bit);
        rqVector3d at = pickups[k]->position;
        consoleOf([&] { b->setStartPos(at, rqVector3d(0, 0, 1)); });
        const s32 before = b->bikeStats.pickupsFound;
        // Waits up to 20 frames with idle input and stops as soon as the count changes.
        for (int f = 0; f < 20 && b->bikeStats.pickupsFound == before; ++f)
            track->racers->frame({Racers::Input{}});
        // Exactly one more, so a pickup counted twice fails as well.
        EXPECT_EQ(b->bikeStats.pickupsFound, before + 1);
    }
    // One more frame gives the award check a chance to see the final count.
    track->racers->frame({Racers::Input{}});
    EXPECT_TRUE(b->trackBonus.awardRecieved & bit);
}

// The wrong-way test on a bike set up by each case, against a line heading +z through the origin.
TEST_F(BikeProgress, TheWrongWayWarningFollowsTheHeadingTheDistanceAndTheCourse) {
    // A hud value of 1 puts the warning up, 4 takes down one that was showing, and 0 means it was
    // left alone. With a heading of -0.5 distance decides: at 100 there is no warning, at 3600
    // there is one.
    const struct {
        const char* what;
        TrackType course;
        bool cpu, demo, air, crashing, wasWrong;
        f32 headingZ, distance;
        bool flash, silent;
        s32 hud;
    } cases[] = {
        {"along the line, near", TRACKTYPE_INDOOR, false, false, false, false, true, 1, 100, false, false, 4},
        {"facing back", TRACKTYPE_INDOOR, false, false, false, false, false, -0.8f, 100, true, false, 1},
        {"across, near", TRACKTYPE_OUTDOOR, false, false, false, false, false, -0.5f, 100, false, false, 0},
        {"across, far", TRACKTYPE_OUTDOOR, false, false, false, false, false, -0.5f, 3600, true, false, 1},
        {"along but far, warned before", TRACKTYPE_INDOOR, false, false, false, false, true, 1, 3200, true,
         false, 1},
        {"computer racer facing back", TRACKTYPE_INDOOR, true, false, false, false, false, -1, 100, false,
         true, 0},
        {"in the demo", TRACKTYPE_INDOOR, false, true, false, false, false, -1, 100, false, false, 0},
        {"in the air", TRACKTYPE_INDOOR, false, false, true, false, false, -1, 100, false, false, 0},
        {"crashing", TRACKTYPE_INDOOR, false, false, false, true, false, -1, 100, false, false, 0},
        {"freestyle", TRACKTYPE_FREESTYLE, false, false, false, false, false, -1, 100, false, false, 0},
        {"desert", TRACKTYPE_BAJA, false, false, false, false, false, -1, 100, false, false, 0},
    };
    CGameOptions options;
    // The global points at a local object, so it is set back to null before that object goes away.
    CRqGame::gameOptions = &options;
    CDemoLoopManager demo; // a player's race unless the case runs the demo
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.trackType = c.course;
        demo.setDemoLoopState(c.demo ? static_cast<DLState_Enum>(0) : DL_DISABLED);
        // A new bike for each row, so no warning carries over except the one set through wasWrong.
        HavokBike b;
        b.isCPU = c.cpu, b.inAir = c.air, b.crashing = c.crashing, b.recovering = 0;
        b.flashWrong = c.wasWrong, b.silentCount = 0, b.trackToHudWrongWay = 0;
        b.forwardDir = rqVector3d(0, 0, c.headingZ);
        // Completes the heading to unit length: -0.8 in z gives 0.6 in x. The max keeps the root
        // away from a negative value made by rounding.
        b.forwardDir.x = std::sqrt(std::max(0.0f, 1 - c.headingZ * c.headingZ));
        // The line runs along z through the origin, so the x coordinate is the distance from it.
        b.position = rqVector3d(c.distance, 0, 0);
        b.maybeFlashWrongWay(rqVector3d(0, 0, 1), rqVector3d(0, 0, 0));
        EXPECT_EQ(static_cast<bool>(b.flashWrong), c.flash);
        EXPECT_EQ(static_cast<bool>(b.silentCount), c.silent);
        EXPECT_EQ(b.trackToHudWrongWay, c.hud);
    }
    CRqGame::gameOptions = nullptr;
}

} // namespace
