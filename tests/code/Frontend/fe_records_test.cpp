// The career and options records as stored on the card, the race hand-over of a chosen single or career
// race, the track and bike unlocks, and where each track type's bonus texts start in the master pack.
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A fresh slot has four skill points shared out and no series chosen (-1). Only the first seven
// racer names are checked on the local record; the eighth is read from a global slot, because
// static storage starts zeroed and a local's unwritten bytes have no fixed value.
TEST(CareerRecords, AFreshSlotHoldsTheStartValues) {
    const CareerData c;
    EXPECT_EQ(c.used, 0);
    EXPECT_EQ(c.currentseries, -1);
    EXPECT_EQ(c.Jumping + c.Cornering + c.Stability + c.Stunt, 4);
    // The twelve series run in groups of three levels per track type, so index = group * 3 +
    // level. The first level of each group starts at 0, the higher two at -1; a won series holds
    // 1.
    const s8 status[12] = {0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1};
    const s8 races[12] = {3, 4, 5, 4, 6, 8, 5, 6, 7, 2, 3, 4};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(c.status[i], status[i]) << i;
        EXPECT_EQ(c.numraces[i], races[i]) << i;
        EXPECT_EQ(c.currentrace[i], 1) << i;
    }
    for (int r = 0; r < 7; ++r) EXPECT_STREQ(c.player[r].name, "NotInitialized");
    EXPECT_STREQ(CareerFile[5].player[7].name, ""); // static storage: never written
    EXPECT_STREQ(c.playersorted[0].name, "");
    EXPECT_STREQ(c.playersorted[1].name, "NotInitialized");
}

// These records go to the card as raw bytes, so a changed field size or order breaks existing
// saves. The careers are six slots of 962 bytes, 6 * 962 = 5772.
TEST(CareerRecords, TheFileImagesHaveTheCardLayout) {
    EXPECT_EQ(sizeof CareerFile, 5772u);
    EXPECT_EQ(sizeof OptionsFile, 168u);
    OptionsData o;
    // The first and last bonus cells pin both the start and the row width: the table begins at
    // byte 42 with five bytes a row, so [24][4] lands at 42 + 24 * 5 + 4 = 166. The presets end
    // right before it, at byte 41.
    o.trackBonuses[0][0] = 1;
    o.trackBonuses[24][4] = 2;
    const auto* b = reinterpret_cast<const u8*>(&o);
    EXPECT_EQ(b[42], 1);
    EXPECT_EQ(b[166], 2);
    o.preset[1] = 7;
    EXPECT_EQ(b[41], 7);
}

class HandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        GO = &o;
        inCareer = 0;
        tagx = 0;
        cfc = 0;
        // Both players get values other than the default 1, so a choice that was not copied shows
        // up.
        riderx[0] = 3;
        riderx[1] = 5;
        bikex[0] = 2;
        bikex[1] = 8;
    }
    // GO points into this fixture, so it must be cleared before the object goes. Only career slot
    // 0 is reset here; a test that uses another slot restores it itself.
    void TearDown() override {
        GO = nullptr;
        inCareer = 0;
        CareerFile[0] = CareerData();
    }
    void single(const char* code, int type, int players, int cpu, int dur, int byLaps) {
        std::strcpy(fn, code);
        trackx = static_cast<s8>(type);
        playerx = static_cast<s8>(players);
        cpux = static_cast<s8>(cpu);
        durx = static_cast<s8>(dur);
        timeOrLapx = byLaps;
    }
    CGameOptions o;
};

// The duration choice is an index, not a count, and its meaning depends on the track type and on
// laps or time: index 3 gives 5 laps for Baja, 10 for Outdoor and 300 for a timed Freestyle race.
TEST_F(HandOver, ASingleRaceCarriesTheChoice) {
    const struct {
        const char* code;
        int type, players, cpu, dur, byLaps;
        const char* world;
        int duration;
    } rows[] = {
        {"i05", TRACKTYPE_INDOOR, 1, 6, 0, 1, "i05.bin", 3},
        {"b02", TRACKTYPE_BAJA, 2, 2, 3, 1, "b02.bin", 5},
        {"o03", TRACKTYPE_OUTDOOR, 1, 7, 3, 1, "o03.bin", 10},
        {"f01", TRACKTYPE_FREESTYLE, 2, 0, 3, 0, "f01.bin", 300},
        {"b01", TRACKTYPE_BAJA, 1, 7, 1, 1, "b01.bin", 3},
        {"i02", TRACKTYPE_INDOOR, 1, 3, 2, 0, "i02.bin", 180},
    };
    for (const auto& r : rows) {
        // Fresh options for each row, else the second rider left by a two-player row would still
        // be there in the next one. The address stays the same, so GO remains valid.
        o = CGameOptions();
        single(r.code, r.type, r.players, r.cpu, r.dur, r.byLaps);
        CFrontend::setupGameOptions(&o);
        EXPECT_STREQ(o.WorldFile, r.world);
        EXPECT_EQ(o.trackType, r.type) << r.code;
        EXPECT_EQ(o.duration, r.duration) << r.code;
        EXPECT_EQ(o.timeOrLap, r.byLaps) << r.code;
        EXPECT_EQ(o.numHumanPlayers, r.players) << r.code;
        EXPECT_EQ(o.cpuRiders, r.cpu) << r.code;
        EXPECT_EQ(o.isCareer, 0);
        EXPECT_EQ(o.rider[0], 3);
        EXPECT_EQ(o.bike[0], 2);
        // The second player's choice only in a two-player race.
        EXPECT_EQ(o.rider[1], r.players == 2 ? 5 : 1) << r.code;
        EXPECT_EQ(o.bike[1], r.players == 2 ? 8 : 1) << r.code;
        EXPECT_STREQ(o.sInfo[0].name, "Human Player");
        EXPECT_STREQ(o.sInfo[7].name, "Kurt Mallory");
        EXPECT_STREQ(reinterpret_cast<const char*>(o.mplayliststr[11]), "Last Lap");
    }
}

TEST_F(HandOver, ACareerRaceTakesTheSlotsSkillsInTheRacesOrder) {
    const struct {
        int type, cpu, duration;
    } rows[] = {{TRACKTYPE_BAJA, 4, 2},
                {TRACKTYPE_INDOOR, 6, 3},
                {TRACKTYPE_OUTDOOR, 6, 3},
                {TRACKTYPE_FREESTYLE, 0, 120}};
    for (const auto& r : rows) {
        o = CGameOptions();
        // The single-race picks are set on purpose to values a career race must ignore: 7
        // opponents and duration index 3 still come out as 4 and 2 for Baja.
        single("o05", r.type, 1, 7, 3, 1);
        inCareer = 1;
        cfc = 2;
        // A reversed map, 8 down to 1, can't be mistaken for an untouched or identity one.
        for (int i = 0; i < 8; ++i) FrontendRacerMap[i] = 8 - i;
        CareerFile[2].Jumping = 2;
        CareerFile[2].Cornering = 3;
        CareerFile[2].Stability = 4;
        CareerFile[2].Stunt = 5;
        CFrontend::setupGameOptions(&o);
        EXPECT_EQ(o.isCareer, 1);
        EXPECT_EQ(o.numHumanPlayers, 1);
        EXPECT_EQ(o.cpuRiders, r.cpu) << r.type;
        EXPECT_EQ(o.duration, r.duration) << r.type;
        EXPECT_EQ(o.careerRiderStats[0], 2u); // jumping
        EXPECT_EQ(o.careerRiderStats[1], 3u); // cornering
        EXPECT_EQ(o.careerRiderStats[2], 4u); // stability
        EXPECT_EQ(o.careerRiderStats[3], 5u); // stunt
        EXPECT_EQ(o.FrontendRacerToRiderInitMap[0], 8);
        EXPECT_EQ(o.FrontendRacerToRiderInitMap[7], 1);
    }
    // Slot 2 and the racer map are globals that outlive the fixture, and TearDown doesn't touch
    // them.
    CareerFile[2] = CareerData();
    for (s32& m : FrontendRacerMap) m = -66;
}

TEST(Unlocks, TracksOpenByLevelAndTheCheatOpensAll) {
    CGameOptions o;
    GO = &o;
    const int open[4][3] = {{3, 4, 8}, {4, 6, 8}, {5, 6, 8}, {2, 3, 8}};
    for (int s = 0; s < 4; ++s)
        for (int level = 0; level < 4; ++level) {
            // Open tracks must form one unbroken run from the first: the count stops at the first
            // closed one and the rest must be closed too. Level 3 opens as many as level 2.
            setUpLockedTracks(s, level);
            int n = 0;
            while (n < 8 && unlockedTracks[s][n]) ++n;
            EXPECT_EQ(n, open[s][level < 2 ? level : 2]) << s << " " << level;
            for (int i = n; i < 8; ++i) EXPECT_EQ(unlockedTracks[s][i], 0) << s << " " << level;
        }
    // The loop left row 0 fully open, so it is closed back to three tracks first; a stray write by
    // type 7 would then show in the fourth.
    setUpLockedTracks(0, 0);
    setUpLockedTracks(7, 2); // no such track type: nothing changes
    EXPECT_EQ(unlockedTracks[0][3], 0);
    o._cheatList = 1u << CHEAT_UNLOCK_ALL;
    setUpLockedTracks(0, 0);
    for (auto& row : unlockedTracks)
        for (u8 t : row) EXPECT_EQ(t, 1);
    GO = nullptr;
}

TEST(Unlocks, HardcoreWinsInAnySlotOpenTheirBike) {
    CGameOptions o;
    GO = &o;
    setUpLockedBikes();
    for (int b = 0; b < 13; ++b) EXPECT_EQ(unlockedBikes[b], b < 9 ? 1 : 0) << b;
    // Each Hardcore series is the third of its group (2, 5, 8, 11), but the bikes don't follow
    // that order.
    const struct { int slot, series, bike; } rows[] = {{0, 2, 11}, {3, 5, 9}, {5, 8, 10}, {1, 11, 12}};
    for (const auto& r : rows) {
        CareerFile[r.slot].status[r.series] = 1;
        setUpLockedBikes();
        // The unlocks are worked out anew on each call: the bike of the row before must be closed
        // again once its slot is cleared.
        for (int b = 9; b < 13; ++b) EXPECT_EQ(unlockedBikes[b], b == r.bike ? 1 : 0) << r.bike << " " << b;
        CareerFile[r.slot] = CareerData();
    }
    CareerFile[4].status[1] = 1; // Baja Pro is no Hardcore win
    setUpLockedBikes();
    EXPECT_EQ(unlockedBikes[11], 0);
    CareerFile[4] = CareerData();
    o._cheatList = 1u << CHEAT_UNLOCK_ALL;
    setUpLockedBikes();
    for (u8 b : unlockedBikes) EXPECT_EQ(b, 1);
    GO = nullptr;
}

TEST(BonusTexts, EachTrackTypeStartsInItsLanguagesBlock) {
    CGameOptions o;
    GO = &o;
    // Each language has a block of 25 texts, but the blocks are not in language order: language 4
    // follows 0, and 1 comes last. Inside a block the four types start at 0, 9, 17 and 5, so
    // language 1, type 2 is 363 + 17 = 380.
    const unsigned want[5][4] = {{263, 272, 280, 268},
                                 {363, 372, 380, 368},
                                 {338, 347, 355, 343},
                                 {313, 322, 330, 318},
                                 {288, 297, 305, 293}};
    for (int lang = 0; lang < 5; ++lang)
        for (int t = 0; t < 4; ++t) {
            o._language = lang;
            EXPECT_EQ(getTrackBonusTextOffset(t), want[lang][t]) << lang << " " << t;
        }
    // One index is out of range at a time, so each bound is tested alone; either gives 0.
    o._language = 0;
    EXPECT_EQ(getTrackBonusTextOffset(4), 0u);
    o._language = 5;
    EXPECT_EQ(getTrackBonusTextOffset(0), 0u);
    GO = nullptr;
}

// The numbers include gaps between screens in use, such as 20 and 22 on either side of 21, not
// just values past the ends.
TEST(ScreenFinder, NumbersOutsideTheTableHaveNoProcedure) {
    for (int id : {-1, 0, 12, 13, 14, 20, 22, 33, 1000}) EXPECT_EQ(VIZAScreenFinder(id), nullptr) << id;
}

} // namespace
