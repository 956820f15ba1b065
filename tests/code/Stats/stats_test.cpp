// Racer statistics and track bonuses on bikes that sit in the model without riding: laps and the
// leader's table, jumps, the stunt score, the stunt advantages, the race order, the award checks and
// the world file's award record.
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "Stats/TrackBonus.h"
#include "base/x_memory.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the statistics and award code by setting a bike's fields by hand, calling one operation
// and reading back totals, places and flag bits. Each test starts from the fixture's empty model
// and adds bikes to it, which join the shared racer count in the order they are built. Award tests
// first fill the static award table and then call the bike's award check, once for each step they
// expect. The last tests feed that table from the disc's world records, whole, cut short and
// damaged. Flags are tested by bit number, not by mask.
bool has(u32 flags, int flag) { return (flags >> flag) & 1u; }

// Bikes appended to a fresh model on a started engine (the records find their bikes by model id), built after
// the shared statistics are emptied so that their racer numbers start at 0.
struct StatsTest : HalTest {
    CGameOptions options;
    // Held by pointer so that a bike keeps its address while the vector grows: the model's object
    // list and the references from addBike both rely on that.
    std::vector<std::unique_ptr<HavokBike>> bikes;

    void SetUp() override {
        HalTest::SetUp(); // the engine, for the disc
        CRqGame::gameOptions = &options;
        { CStats clear; } // a record's end empties the shared statistics
        CTrackBonus::numTrackBonuses = 0;
        CStats::pickupsCount = 0;
        // Called only for its effect: the model must exist before addBike reads its object list.
        CModel::getModelPtr();
    }
    void TearDown() override {
        // The list is emptied before the model is deleted, so that the model's end finds no bikes
        // in it and the vector below stays their one owner.
        CModel::modelPtr->objects.clear(); // the bikes are the test's own
        delete CModel::modelPtr;
        // Destroyed here rather than with the fixture's members, so that the bikes end while the
        // options and the engine are still up.
        bikes.clear();
        CRqGame::gameOptions = nullptr;
        HalTest::TearDown();
    }
    HavokBike& addBike() {
        bikes.push_back(std::make_unique<HavokBike>());
        HavokBike& b = *bikes.back();
        // The id is the list position the bike is about to take, so it has to be read before the
        // push: the first bike gets 0, the second 1.
        b.bikeStats.bikeId = static_cast<s32>(CModel::modelPtr->objects.size());
        CModel::modelPtr->objects.push_back(&b);
        b.attributes.stuntAdvantageScale = 1.0f;
        // Cleared so that a test can compare the whole flag word with 0 and see only what its own
        // calls set.
        b.flags = 0;
        return b;
    }
};

// A jump's stunts: base points, seconds held, how often each was scored before in the race.
struct Stunt {
    s32 number, points;
    f32 held;
    // Each earlier scoring takes 50 points off: 300 points with 3 before give 300 - 150 = 150.
    s8 before;
};

// The total is the sum of the stunts' values times their count, so 300 and 200 give 500 x 2 =
// 1000. A second held adds 20 points, and the floor of 100 applies to the points before that
// bonus: 80 points held 1.5 s give 100 + 30 = 130, not 110.
TEST_F(StatsTest, StuntScoresSumTheStuntsTimesTheirNumber) {
    const struct {
        const char* what;
        std::vector<Stunt> stunts;
        s32 total;
    } cases[] = {
        {"two stunts, 300 and 200", {{1, 300, 0, 0}, {2, 200, 0, 0}}, 1000},
        {"80 points: the floor of 100", {{3, 80, 0, 0}}, 100},
        {"80 points held 1.5 s", {{3, 80, 1.5f, 0}}, 130},
        {"300 points, the fourth time", {{4, 300, 0, 3}}, 150},
        {"three stunts of 100", {{5, 100, 0, 0}, {6, 100, 0, 0}, {7, 100, 0, 0}}, 900},
        {"a stunt number outside the tables", {{26, 300, 0, 0}}, 300},
    };
    HavokBike& b = addBike();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStats& s = b.bikeStats;
        // One bike serves all the cases, so the repeat counts, the running score and the stunt
        // count go back to zero each time; otherwise the totals below would include the case
        // before.
        std::memset(s.stuntsPerformed, 0, sizeof s.stuntsPerformed);
        s.stuntScore = 0, s.numStuntsPerformed = 0;
        s.numStuntsThisJump = static_cast<s32>(c.stunts.size());
        for (size_t i = 0; i < c.stunts.size(); ++i) {
            const Stunt& t = c.stunts[i];
            s.stuntsPerformedThisJump[i] = t.number, s.stuntPointValue[i] = t.points;
            s.stuntsHeldThisJump[i] = t.held;
            // Number 26 is one past the last entry of the repeat table, so the test must not write
            // there; the score code has to give such a stunt its points without a repeat
            // deduction.
            if (t.number < 26) s.stuntsPerformed[t.number] = t.before;
        }
        EXPECT_EQ(s.calculateStuntScore(), c.total);
        EXPECT_EQ(s.stuntScore, c.total);
        EXPECT_EQ(s._stuntsToHudTotalScoreThisJump, c.total);
        EXPECT_EQ(s._stuntsToHudStuntMultiplier, static_cast<s32>(c.stunts.size()));
        EXPECT_EQ(s.numStuntsPerformed, static_cast<s32>(c.stunts.size()));
        for (size_t i = 0; i < c.stunts.size(); ++i) {
            const Stunt& t = c.stunts[i];
            EXPECT_EQ(s._stuntsToHudStuntRepeatScores[i], 50 * t.before);
            // The display gets the raw points plus the hold bonus, without the floor or the repeat
            // deduction: the 80 points held 1.5 s show as 110 although they count 130.
            EXPECT_EQ(s._stuntsToHudStuntScores[i],
                      static_cast<s32>(static_cast<f32>(t.points) + 20 * t.held));
            if (t.number < 26) { EXPECT_EQ(s.stuntsPerformed[t.number], t.before + 1); }
        }
    }
    EXPECT_EQ(b.bikeStats._isStuntsToHudActive, 1); // a human racer's jump
}

// The target is filled with 'y' first, so the comparison only holds if the copy writes its own
// terminator after the 29th character rather than relying on zeroed memory.
TEST_F(StatsTest, DisplayNamesAreCutTo29Characters) {
    HavokBike& b = addBike();
    CStats& s = b.bikeStats;
    s.numStuntsThisJump = 1, s.stuntPointValue[0] = 100;
    std::memset(s.stuntName[0], 'x', sizeof s.stuntName[0] - 1);
    std::memset(s._stuntsToHudStuntStrings, 'y', sizeof s._stuntsToHudStuntStrings);
    s.calculateStuntScore();
    EXPECT_EQ(std::string(s._stuntsToHudStuntStrings[0]), std::string(29, 'x'));
}

// With no stunts the call returns 0 and leaves the 40 points from earlier jumps alone, so scoring
// a plain jump does no harm to the total.
TEST_F(StatsTest, EmptyJumpScoresNothing) {
    HavokBike& b = addBike();
    b.bikeStats.stuntScore = 40;
    EXPECT_EQ(b.bikeStats.calculateStuntScore(), 0);
    EXPECT_EQ(b.bikeStats.stuntScore, 40);
    EXPECT_EQ(b.bikeStats._stuntsToHudStuntMultiplier, 0);
}

// The rows at scale 1 and 2 fit a step of 1500 points times the scale. 4600 passes 1500, 3000 and
// 4500, which is level 3, and the 100 points left over are 6 percent of the next 1500, cut to a
// whole number. At scale 2, 6000 lies exactly on level 2, so the percentage is 0.
TEST_F(StatsTest, StuntPointsEarnAdvantagesAndNitros) {
    const struct {
        const char* what;
        s32 score, levelBefore, nitrosBefore;
        f32 scale;
        s32 level, nitros, percent;
    } cases[] = {
        {"4600 from zero", 4600, 0, 0, 1.0f, 3, 3, 6},
        {"the nitro cap of 5", 4600, 0, 4, 1.0f, 3, 5, 6},
        {"below the first threshold", 750, 0, 0, 1.0f, 0, 0, 50},
        {"a scale of 2", 6000, 0, 0, 2.0f, 2, 2, 0},
        {"level 20 grows no more", 10000000, 20, 1, 1.0f, 20, 1, 0},
        {"equal thresholds at scale 0", 100, 25, 0, 0.0f, 25, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bike for each case, so that no level, nitro or flag carries over; the older ones
        // stay in the model until TearDown.
        HavokBike& b = addBike();
        b.attributes.stuntAdvantageScale = c.scale;
        b.bikeStats.stuntScore = c.score, b.bikeStats.stuntAdvantageLevel = c.levelBefore;
        b.nitrosAvailable = c.nitrosBefore;
        b.bikeStats.updateStuntAdvantage();
        EXPECT_EQ(b.bikeStats.stuntAdvantageLevel, c.level);
        // One call can gain several levels and gives a nitro for each, up to 5: three levels on
        // top of 4 nitros stop at 5.
        EXPECT_EQ(b.nitrosAvailable, c.nitros);
        // The flag has to follow the level and not the nitro count, so it is set even where the
        // cap holds back part of the gain.
        EXPECT_EQ(has(b.flags, BIKE_NITRO_EARNED), c.level != c.levelBefore);
        EXPECT_EQ(b.bikeStats.getPercentOfNextStuntAdvantage(), c.percent);
    }
    HavokBike& b = addBike(); // equal thresholds below level 20: level 1 at scale 0
    // At scale 0 the thresholds on both sides of the level coincide, so the percentage has no span
    // to divide by and must come out as 0. The level is set by hand and updateStuntAdvantage is
    // not called.
    b.attributes.stuntAdvantageScale = 0, b.bikeStats.stuntAdvantageLevel = 1, b.bikeStats.stuntScore = 5;
    EXPECT_EQ(b.bikeStats.getPercentOfNextStuntAdvantage(), 0);
}

// Follows one record through three jumps: a scored one, a target jump and a failed one. The same
// record is used throughout, so the bests of the first jump are what the later ones are measured
// against.
TEST_F(StatsTest, LandingsScoreTheJumpOnceItLastedHalfASecond) {
    HavokBike& b = addBike();
    CStats& s = b.bikeStats;
    rqVector3d from(0, 0, 0), to(300, 0, 400);
    s.inTargetJumpAreaTime = 0;
    s.jumpStart(from, 10.0f);
    // The stunts go in after jumpStart because that call resets their count; set earlier they
    // would be lost.
    s.numStuntsThisJump = 2, s.stuntPointValue[0] = 300, s.stuntPointValue[1] = 200;
    s.stuntsPerformedThisJump[0] = 1, s.stuntsPerformedThisJump[1] = 2;
    // Only 0.4 s after take-off, so the landing is ignored and the jump stays open with its
    // stunts. The next landing still counts from 10.0, which is why the air time there is 1.5 s.
    s.jumpLandSuccessful(to, 10.4f); // a hop
    EXPECT_TRUE(s.jumpInProgress);
    EXPECT_EQ(s.stuntScore, 0);
    s.inTargetLandArea = 1;
    s.jumpLandSuccessful(to, 11.5f);
    EXPECT_FALSE(s.jumpInProgress);
    EXPECT_EQ(s.currentStuntScore, 1000);
    EXPECT_EQ(s.stuntScore, 1000);
    EXPECT_EQ(s.biggestStuntCombo, 2);
    EXPECT_FLOAT_EQ(s.jumpAirTime, 1.5f);
    EXPECT_FLOAT_EQ(s.biggestAirTime, 1.5f);
    // The straight line between take-off and landing: the root of 300 x 300 + 400 x 400 is 500.
    EXPECT_FLOAT_EQ(s.jumpDistance, 500.0f);
    EXPECT_FLOAT_EQ(s.longestJump, 500.0f);
    EXPECT_FALSE(s.targetJumpCompleted); // not taken off from a jump target

    // A target jump needs its take-off inside the jump area, so this must be set before jumpStart.
    // The landing flag was raised during the first jump and is not set again here.
    s.inTargetJumpArea = 1;
    s.jumpStart(from, 20.0f);
    EXPECT_TRUE(s.targetJumpInProgress);
    EXPECT_EQ(s.numStuntsThisJump, 0);
    // Lands where it took off after 1.0 s, so the distance is 0 and the air time is shorter than
    // before; both bests must stand.
    s.jumpLandSuccessful(from, 21.0f);
    EXPECT_TRUE(s.targetJumpCompleted);
    EXPECT_FLOAT_EQ(s.longestJump, 500.0f);
    EXPECT_FLOAT_EQ(s.biggestAirTime, 1.5f);

    s.jumpStart(from, 30.0f);
    s.numStuntsThisJump = 1;
    // A failed landing closes the jump and drops its stunts and distance, and there is no score
    // for it.
    s.jumpLandFailed(30.5f);
    EXPECT_FALSE(s.jumpInProgress);
    EXPECT_EQ(s.numStuntsThisJump, 0);
    EXPECT_EQ(s.jumpDistance, 0.0f);
}

TEST_F(StatsTest, LapsKeepTheLeaderTableAndStopAt49) {
    // The race length is given both in the options and in the shared lap count, and the two agree
    // on 3 laps.
    options.duration = 3;
    CStats::numLaps = 3;
    CStats::startTime = 5.0f;
    HavokBike& a = addBike();
    HavokBike& b = addBike();
    // The leader table stores racer numbers, so the checks below mean something only if these two
    // records are 0 and 1.
    ASSERT_EQ(a.bikeStats.index, 0);
    ASSERT_EQ(b.bikeStats.index, 1);
    // setLapTime takes the clock and not the lap: 45 less the start at 5 is the 40 s that the
    // leader's table gets. The lap's own time has to be in _currentLapTime before the call.
    a.bikeStats._currentLapTime = 40, a.bikeStats.setLapTime(45);
    EXPECT_EQ(a.bikeStats.currentLapCount, 1);
    EXPECT_FLOAT_EQ(a.bikeStats.lapTimes[0], 40);
    EXPECT_FLOAT_EQ(a.bikeStats._elapseTime, 40);
    EXPECT_FLOAT_EQ(a.bikeStats.fastestLapTime, 40);
    EXPECT_EQ(CStats::leaderLapCount, 1);
    EXPECT_FLOAT_EQ(CStats::leaderTimes[0], 40);
    EXPECT_EQ(CStats::leaderIndex[0], 0);
    b.bikeStats._currentLapTime = 43, b.bikeStats.setLapTime(48);
    EXPECT_FLOAT_EQ(b.bikeStats.timeOffLeader, 8); // 48 against the leader's 40
    // The second racer to end lap 1 does not add a row; the table grows only when somebody is
    // first to complete a lap.
    EXPECT_EQ(CStats::leaderLapCount, 1);
    a.bikeStats._currentLapTime = 38, a.bikeStats.setLapTime(83);
    // This is no running total: after laps of 40 and 38 it reads 2, not 78.
    EXPECT_FLOAT_EQ(a.bikeStats._elapseTime, 2);
    EXPECT_FLOAT_EQ(a.bikeStats.fastestLapTime, 38);
    EXPECT_FALSE(a.bikeStats.raceCompleted);
    a.bikeStats._currentLapTime = 39, a.bikeStats.setLapTime(122);
    EXPECT_TRUE(a.bikeStats.raceCompleted);
    EXPECT_EQ(CStats::leaderLapCount, 3);

    // Racer b already has one lap, so the count reaches 49 long before the loop ends. After that
    // each lap overwrites entry 49, which finally holds the last one, 50 + 59 = 109.
    for (int lap = 0; lap < 60; ++lap) b.bikeStats._currentLapTime = 50 + lap, b.bikeStats.setLapTime(200);
    EXPECT_EQ(b.bikeStats.currentLapCount, 49);
    EXPECT_FLOAT_EQ(b.bikeStats.lapTimes[49], 50 + 59);
    EXPECT_EQ(CStats::leaderLapCount, 3); // the table only holds the race's laps
}

// The keys apply in the order finish, laps, checkpoint, way time, and a later one matters only
// when the earlier ones tie. A larger way time is further ahead, so 300 beats 200 and 100. The 1e8
// stands for a racer still riding: in the last row c comes third in spite of its checkpoint 9 and
// way time 9000.
TEST_F(StatsTest, RaceOrderByFinishLapsCheckpointAndWayTime) {
    HavokBike& a = addBike();
    HavokBike& b = addBike();
    HavokBike& c = addBike();
    const struct {
        const char* what;
        f32 finish[3];
        s32 laps[3];
        u32 checkpoint[3];
        f32 way[3];
        int places[3]; // of a, b, c
    } cases[] = {
        {"way time", {1e8f, 1e8f, 1e8f}, {0, 0, 0}, {2, 2, 2}, {100, 300, 200}, {3, 1, 2}},
        {"checkpoint before way time", {1e8f, 1e8f, 1e8f}, {0, 0, 0}, {3, 1, 2}, {100, 300, 200}, {1, 3, 2}},
        {"laps before checkpoint", {1e8f, 1e8f, 1e8f}, {1, 2, 0}, {0, 0, 5}, {0, 0, 0}, {2, 1, 3}},
        {"finished first, in finishing order", {90, 80, 1e8f}, {3, 3, 3}, {0, 0, 9}, {0, 0, 9000}, {2, 1, 3}},
    };
    HavokBike* bk[3] = {&a, &b, &c};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 3; ++i) {
            bk[i]->bikeStats.finishTime = k.finish[i], bk[i]->bikeStats.currentLapCount = k.laps[i];
            bk[i]->currentCheckPoint = k.checkpoint[i], bk[i]->curWayTime = k.way[i];
        }
        // One call on any record places the whole field, so all three bikes must have their values
        // before it.
        a.bikeStats.updateRacePosition();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bk[i]->bikeStats.getRacePosition(), k.places[i]);
    }
    // A fourth record joins the race when it is built and reads place 4. Once the count is cut
    // back to 3 its number lies outside the race, and the answer falls back to 1.
    CStats stray; // past the race's records: first
    EXPECT_EQ(stray.getRacePosition(), 4);
    CStats::racerCount = 3;
    EXPECT_EQ(stray.getRacePosition(), 1);
}

struct Award {
    s32 type;
    // What the value means depends on the type: seconds for laps and air time, a stunt number for
    // type 4, points for type 7 and a plain count for others.
    f32 value;
};

void fillTable(const std::vector<Award>& awards) {
    // Adding appends to a static table, so it has to be emptied first or the awards of the case
    // before would still be checked.
    CTrackBonus::numTrackBonuses = 0;
    char text[] = "Feat", rec[] = "Done!";
    for (const Award& a : awards)
        CTrackBonus::addTrackBonusAward(static_cast<TRACK_BONUS_TYPE>(a.type), a.value, text, rec);
}

// The type -1 marks an empty slot and takes no place in the table. With nothing left to earn, the
// first check reports everything as received without naming an award.
TEST_F(StatsTest, AnAllEmptyTableIsReceivedOnTheFirstCheck) {
    fillTable({{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}});
    EXPECT_EQ(CTrackBonus::getNumTrackBonusAwards(), 0);
    HavokBike& b = addBike();
    b.trackBonus.update(&b);
    EXPECT_EQ(b.trackBonus.allAwardsRecieved, 1u);
    EXPECT_TRUE(has(b.flags, BIKE_ALL_TRACK_BONUS_RECIEVED));
    EXPECT_EQ(b.trackBonus.currentBonusAwarded, -1);
}

// The awards are earned one after the other here, and the end is noticed only by a check that
// finds all of them already received. The second award and the final flag therefore never come
// from the same update.
TEST_F(StatsTest, TheHoleShotGivesItsOwnFlagAndAllComesOneCheckLater) {
    fillTable({{0, 0}, {1, 60}});
    HavokBike& b = addBike();
    b.trackBonus.update(&b);
    EXPECT_EQ(b.flags, 0u);
    b.bikeStats.holeShot = 1;
    b.trackBonus.update(&b);
    EXPECT_TRUE(has(b.flags, BIKE_HOLESHOT));
    EXPECT_FALSE(has(b.flags, BIKE_TRACK_BONUS_RECIEVED));
    EXPECT_EQ(b.trackBonus.currentBonusAwarded, 0);
    // Cleared so that the next checks see only the flags of the second award.
    b.flags = 0;
    b.bikeStats.fastestLapTime = 59;
    b.trackBonus.update(&b);
    EXPECT_TRUE(has(b.flags, BIKE_TRACK_BONUS_RECIEVED));
    EXPECT_FALSE(has(b.flags, BIKE_ALL_TRACK_BONUS_RECIEVED));
    EXPECT_EQ(b.trackBonus.currentBonusAwarded, 1);
    b.trackBonus.update(&b);
    EXPECT_TRUE(has(b.flags, BIKE_ALL_TRACK_BONUS_RECIEVED));
    // Bits 0 and 1, one for each award type received: 1 + 2 = 3.
    EXPECT_EQ(b.trackBonus.awardRecieved, 3u);
}

TEST_F(StatsTest, EachAwardTypeIsEarnedByItsStatistic) {
    const struct {
        const char* what;
        Award award;
        void (*set)(CStats&);
        bool earned;
    } cases[] = {
        {"fastest lap under", {1, 60}, [](CStats& s) { s.fastestLapTime = 59.9f; }, true},
        {"fastest lap not under", {1, 60}, [](CStats& s) { s.fastestLapTime = 60; }, false},
        {"race under, completed", {2, 200}, [](CStats& s) { s.raceCompleted = 1, s.raceTime = 150; }, true},
        {"race under, not completed", {2, 200}, [](CStats& s) { s.raceTime = 150; }, false},
        {"air at least", {3, 2}, [](CStats& s) { s.biggestAirTime = 2; }, true},
        {"air short", {3, 2}, [](CStats& s) { s.biggestAirTime = 1.9f; }, false},
        {"stunt 4 scored", {4, 4.7f}, [](CStats& s) { s.stuntsPerformed[4] = 1; }, true},
        {"stunt 4 not scored", {4, 4}, [](CStats& s) { s.stuntsPerformed[5] = 1; }, false},
        {"stunt 26 does not exist", {4, 26}, [](CStats& s) { std::memset(s.stuntsPerformed, 1, 26); }, false},
        {"stunt -1 does not exist", {4, -1}, [](CStats& s) { std::memset(s.stuntsPerformed, 1, 26); }, false},
        {"stunt of no number", {4, NAN}, [](CStats& s) { std::memset(s.stuntsPerformed, 1, 26); }, false},
        {"10 stunts", {5, 10}, [](CStats& s) { s.numStuntsPerformed = 10; }, true},
        {"9 stunts", {5, 10}, [](CStats& s) { s.numStuntsPerformed = 9; }, false},
        {"combo of 3", {6, 3}, [](CStats& s) { s.biggestStuntCombo = 3; }, true},
        {"score 5000", {7, 5000}, [](CStats& s) { s.stuntScore = 5000; }, true},
        {"score short", {7, 5000}, [](CStats& s) { s.stuntScore = 4999; }, false},
        {"score beyond any int", {7, 1e12f}, [](CStats& s) { s.stuntScore = 0x7FFFFFFE; }, false},
        {"every pickup", {8, 6}, [](CStats& s) { s.pickupsFound = 6; }, true},
        {"a pickup short", {8, 6}, [](CStats& s) { s.pickupsFound = 5; }, false},
        {"target jump", {9, 0}, [](CStats& s) { s.targetJumpCompleted = 1; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillTable({c.award});
        // The award flags last as long as the bike, so each case needs one that has received
        // nothing.
        HavokBike& b = addBike();
        c.set(b.bikeStats);
        b.trackBonus.update(&b);
        EXPECT_EQ(has(b.flags, BIKE_TRACK_BONUS_RECIEVED), c.earned);
        EXPECT_EQ(b.trackBonus.awardRecieved, c.earned ? 1u << c.award.type : 0u);
    }
    // Filling the table with a pickup award also leaves its value in the shared pickup count,
    // which SetUp puts back to 0 for each test.
    fillTable({{8, 6}});
    EXPECT_EQ(CStats::pickupsCount, 6);
}

// Received awards are kept by type and not by table slot. Earning the 1 s award with 1.2 s of air
// sets bit 3, so the 5 s award counts as received too, and the next check finds the table
// complete.
TEST_F(StatsTest, AwardsOfOneTypeShareTheirBit) {
    fillTable({{3, 1}, {3, 5}});
    HavokBike& b = addBike();
    b.bikeStats.biggestAirTime = 1.2f;
    b.trackBonus.update(&b);
    EXPECT_EQ(b.trackBonus.currentBonusAwarded, 0);
    b.trackBonus.update(&b); // both count as received
    EXPECT_EQ(b.trackBonus.allAwardsRecieved, 1u);
}

// Adding returns the slot used, or -1 for a refusal that leaves the count as it was. The 149
// characters of the text are cut to 99 plus the terminator, and a null second text is accepted.
TEST_F(StatsTest, BadAwardsAreRefusedAndTextsCut) {
    kvtest::ConsoleTap tap;
    char text[150], rec[] = "Done!";
    std::memset(text, 'a', sizeof text - 1);
    text[sizeof text - 1] = 0;
    for (s32 type : {10, -2, 0x7FFFFFFF}) {
        EXPECT_EQ(CTrackBonus::addTrackBonusAward(static_cast<TRACK_BONUS_TYPE>(type), 1, text, rec), -1);
        EXPECT_TRUE(tap.printed());
    }
    EXPECT_EQ(CTrackBonus::addTrackBonusAward(TRACK_BONUS_NONE, 1, text, rec), -1);
    EXPECT_EQ(CTrackBonus::getNumTrackBonusAwards(), 0);
    EXPECT_EQ(CTrackBonus::addTrackBonusAward(STAT_BIGGEST_AIR, 1, text, rec), 0);
    EXPECT_EQ(std::string(CTrackBonus::trackBonusAwards[0].bonusFlavorText), std::string(99, 'a'));
    EXPECT_STREQ(CTrackBonus::trackBonusAwards[0].bonusFlavorRecText, "Done!");
    EXPECT_EQ(CTrackBonus::getTrackBonusType(0), STAT_BIGGEST_AIR);
    EXPECT_EQ(CTrackBonus::getTrackBonusType(1), TRACK_BONUS_NONE);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(CTrackBonus::addTrackBonusAward(JUMP_OVER, 0, text, nullptr), i);
    // Discards what the calls above may have printed, so that the last check sees only the message
    // about the full table.
    tap.printed();
    EXPECT_EQ(CTrackBonus::addTrackBonusAward(JUMP_OVER, 0, text, rec), -1); // the table is full
    EXPECT_TRUE(tap.printed());
}

// The sample disc's award record of a world, for the current language (0).
kvtest::Bytes discRecord(const char* world) {
    CFileManager fm;
    void* file = fm.loadFile((std::string("WORLD\\") + world).c_str());
    // A missing file gives an empty record, which the callers catch with their size check before
    // using the data.
    if (!file) return {};
    const u8* p = static_cast<const u8*>(fm.loadSubFileLabel(file, 0, 2));
    const s32 n = p ? fm.getSubFileLength(file, fm.getLabelIndex(file, 0) + 2) : 0;
    // The bytes are copied out before the file is freed below. A label that is not found has
    // length 0, so the range is empty.
    kvtest::Bytes out(p, p + (n > 0 ? n : 0));
    x_free(file);
    return out;
}

TEST_F(StatsTest, TheWorldRecordFillsTheTable) {
    const kvtest::Bytes rec = discRecord("i02.bin");
    // An assertion, not an expectation: without the full 1040 bytes the calls below would test
    // nothing useful.
    ASSERT_EQ(rec.size(), 1040u);
    EXPECT_EQ(CTrackBonus::addTrackBonusRecord(rec.data(), static_cast<s32>(rec.size())), 5);
    const TRACK_BONUS_TYPE want[5] = {STAT_HOLE_SHOT, STAT_FASTEST_LAP, STAT_BIGGEST_AIR, PICKUP_ICON,
                                      JUMP_OVER};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CTrackBonus::getTrackBonusType(i), want[i]);
    for (int i = 0; i < CTrackBonus::getNumTrackBonusAwards(); ++i) {
        const _TrackBonusAward& a = CTrackBonus::trackBonusAwards[i];
        EXPECT_GT(std::strlen(a.bonusFlavorText), 0u);
        EXPECT_GT(std::strlen(a.bonusFlavorRecText), 0u);
    }
    kvtest::ConsoleTap tap;
    CTrackBonus::numTrackBonuses = 0;
    // One byte short is enough to refuse the record as a whole: the result is 0, a message is
    // printed and no award is added. A null record is refused the same way, even with the right
    // size.
    EXPECT_EQ(CTrackBonus::addTrackBonusRecord(rec.data(), 1039), 0);
    EXPECT_TRUE(tap.printed());
    EXPECT_EQ(CTrackBonus::getNumTrackBonusAwards(), 0);
    EXPECT_EQ(CTrackBonus::addTrackBonusRecord(nullptr, 1040), 0);
    EXPECT_TRUE(tap.printed());
}

TEST_F(StatsTest, DamagedAwardRecordsAreReadSafely) {
    const kvtest::Bytes rec = discRecord("o01.bin");
    ASSERT_EQ(rec.size(), 1040u);
    std::vector<kvtest::Field> fields;
    // Names the ten 4-byte fields at offsets 0 to 36 to the mutator.
    for (u32 i = 0; i < 10; ++i) fields.push_back({4 * i, 4});
    HavokBike& b = addBike();
    const kvtest::MutationStats st =
        kvtest::runMutations("track-bonus record", kvtest::Mutator(rec, 23, fields),
                             kvtest::mutationCount(3000), [&](u8* p, u32 size) {
                                 // Both the table and the bike's award state start afresh for each
                                 // damaged record, since the same bike is used for all of them and
                                 // earlier awards would hide later ones.
                                 CTrackBonus::numTrackBonuses = 0;
                                 CTrackBonus::addTrackBonusRecord(p, static_cast<s32>(size));
                                 b.trackBonus = CTrackBonus();
                                 b.trackBonus.update(&b);
                                 for (int i = 0; i < CTrackBonus::getNumTrackBonusAwards(); ++i) {
                                     const _TrackBonusAward& a = CTrackBonus::trackBonusAwards[i];
                                     EXPECT_LT(std::strlen(a.bonusFlavorText), 100u);
                                     EXPECT_LT(std::strlen(a.bonusFlavorRecText), 100u);
                                     const s32 t = CTrackBonus::getTrackBonusType(i);
                                     // Whatever the record said, only types 0 to 9 may reach the
                                     // table, because the award check uses the type as a bit
                                     // number.
                                     EXPECT_TRUE(t >= 0 && t <= 9);
                                 }
                                 // Tells the runner whether the input had the full size; anything
                                 // shorter counts as one the reader should turn down.
                                 return size >= 1040;
                             });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.refused, 0u);
}

} // namespace
