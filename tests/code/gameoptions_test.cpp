// The options record: the values the first front end sees, the world look-up and the race-start step.
#include "GameOptions.h"

#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Integers, enums and floats share one table by widening to double, which holds every 32-bit value
// exactly. The wanted volumes are written 0.8f, since a plain 0.8 is a different double and the
// exact comparison would fail.
TEST(GameOptions, StartValues) {
    const CGameOptions o;
    const struct {
        const char* name;
        double got, want;
    } rows[] = {
        {"rider[0]", double(o.rider[0]), 0},
        {"rider[1]", double(o.rider[1]), 1},
        {"bike[0]", double(o.bike[0]), 0},
        {"bike[1]", double(o.bike[1]), 1},
        {"duration", double(o.duration), 3},
        {"difficulty", double(o.difficulty), 0},
        {"numHumanPlayers", double(o.numHumanPlayers), 1},
        {"trackType", double(o.trackType), TRACKTYPE_BAJA},
        {"cpuRiders", double(o.cpuRiders), 0},
        {"timeOrLap", double(o.timeOrLap), 1},
        {"soundVolume", double(o.soundVolume), 0.8f},
        {"musicVolume", double(o.musicVolume), 0.8f},
        {"engineVolume", double(o.engineVolume), 0.8f},
        {"audioType", double(o.audioType), 1},
        {"vibrationEnabled[0]", double(o.vibrationEnabled[0]), 1},
        {"vibrationEnabled[1]", double(o.vibrationEnabled[1]), 1},
        {"gameEndState", double(o.gameEndState), GAME_END_RACE_FINISHED},
        {"gameOptions", double(o.gameOptions), 0},
        {"demoMode", double(o.demoMode), 0},
        {"_cheatList", double(o._cheatList), 0},
        {"_language", double(o._language), 0},
        {"tagMode", double(o.tagMode), 0},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
    EXPECT_STREQ(o.WorldFile, "b01.bin");
    for (s8 on : o.mplaylist) EXPECT_EQ(on, 1);
    // The unused names are a single space, not empty strings.
    for (const auto& name : o._freeStyleToFrontEndNames) EXPECT_STREQ(name, " ");
}

// The look-up compares the whole name, case and extension included: "b01.bin" gives 0, while
// "B01.BIN", "b01" and a name with a trailing space give -1. A null name also gives -1, so it may
// be passed without a check.
TEST(GameOptions, WorldIndexIsExact) {
    const CGameOptions o;
    const struct {
        const char* name;
        s32 index;
    } rows[] = {{"b01.bin", 0}, {"i07.bin", 13},  {"o09.bin", 24}, {"f01.bin", 5}, {"B01.BIN", -1},
                {"b01", -1},    {"b01.bin ", -1}, {"", -1},        {nullptr, -1}};
    for (const auto& r : rows) EXPECT_EQ(o.getWorldIndex(r.name), r.index) << (r.name ? r.name : "null");
    // Every table entry must find its own index, which also rules out a duplicate name, as that
    // would return the index of its twin.
    for (s32 w = 0; w < END_WORLD_ENUMS; ++w) EXPECT_EQ(o.getWorldIndex(worldStrings[w]), w);
}

TEST(GameOptions, EveryRaceStartSetsTheSameSwitchesAndClearsTheBonusProgress) {
    CGameOptions o;
    // The same record goes through the step four times: a switch that was toggled or added to, not
    // set, would differ by the second pass.
    for (int race = 0; race < 4; ++race) {
        // The fill is 1 to 4, never 0, so the zeros read afterwards can only come from this pass's
        // setGameOptions().
        for (s32& a : o.trackBonusAwardsFinished) a = race + 1;
        setGameOptions(&o);
        EXPECT_EQ(o.gameOptions, 0x71FF01);
        for (s32 a : o.trackBonusAwardsFinished) EXPECT_EQ(a, 0);
    }
}

// A field that indexes a table gets a console line and its start value; good fields stay.
TEST(GameOptions, OutOfRangeFieldsGoBackToTheirStartValues) {
    // Each row holds the field name expected on the console, a function that breaks that field and
    // one that checks its start value; lambdas without captures convert to these plain function
    // pointers. Some values lie just past a limit, such as language 5 where 0 to 4 have texts. The
    // WorldFile row fills the whole array with 'x', leaving no terminating zero, so the step has
    // to notice that without reading past the end.
    const struct {
        const char* field;
        void (*spoil)(CGameOptions&);
        bool (*restored)(const CGameOptions&);
    } rows[] = {
        {"rider", [](CGameOptions& o) { o.rider[0] = 9; },
         [](const CGameOptions& o) { return o.rider[0] == 0; }},
        {"rider", [](CGameOptions& o) { o.rider[1] = -1; },
         [](const CGameOptions& o) { return o.rider[1] == 1; }},
        {"bike", [](CGameOptions& o) { o.bike[1] = 13; },
         [](const CGameOptions& o) { return o.bike[1] == 1; }},
        {"numHumanPlayers", [](CGameOptions& o) { o.numHumanPlayers = 3; },
         [](const CGameOptions& o) { return o.numHumanPlayers == 1; }},
        {"trackType", [](CGameOptions& o) { o.trackType = static_cast<TrackType>(4); },
         [](const CGameOptions& o) { return o.trackType == TRACKTYPE_BAJA; }},
        {"_language", [](CGameOptions& o) { o._language = 5; },
         [](const CGameOptions& o) { return o._language == 0; }},
        {"presetHumanControls", [](CGameOptions& o) { o.presetHumanControls[0] = 8; },
         [](const CGameOptions& o) { return o.presetHumanControls[0] == 0; }},
        {"WorldFile", [](CGameOptions& o) { std::memset(o.WorldFile, 'x', sizeof o.WorldFile); },
         [](const CGameOptions& o) { return !std::strcmp(o.WorldFile, "b01.bin"); }},
    };
    for (const auto& r : rows) {
        CGameOptions o;
        // These values differ from the start values (two players against 1, "f02.bin" against
        // "b01.bin"), so a step that reset the whole record instead of the one bad field would
        // show below.
        o.rider[0] = 8;
        o.bike[0] = 12;
        o.numHumanPlayers = 2;
        o.trackType = TRACKTYPE_FREESTYLE;
        std::strcpy(o.WorldFile, "f02.bin");
        // Spoiling comes after the good values, which would otherwise overwrite the bad one.
        r.spoil(o);
        PrintCapture console;
        setGameOptions(&o);
        EXPECT_TRUE(r.restored(o)) << r.field;
        EXPECT_NE(console.text.find(r.field), std::string::npos) << console.text;
        const bool spoiltWorld = !std::strcmp(r.field, "WorldFile");
        // The world name must survive in every row but its own, so the two sides of the comparison
        // flip together for that row.
        EXPECT_EQ(std::strcmp(o.WorldFile, "f02.bin") == 0, !spoiltWorld) << r.field;
        // The row that spoils a field is left out of the check that the field was kept.
        if (std::strcmp(r.field, "numHumanPlayers")) { EXPECT_EQ(o.numHumanPlayers, 2) << r.field; }
        if (std::strcmp(r.field, "trackType")) { EXPECT_EQ(o.trackType, TRACKTYPE_FREESTYLE) << r.field; }
    }
}

// A properly terminated name that matches no world is not replaced by "b01.bin", unlike the
// unterminated one above. It stays in the record after the race-start step, so code that indexes a
// table with getWorldIndex() has to handle -1 even then.
TEST(GameOptions, AnUnknownWorldIsReportedAndKept) {
    CGameOptions o;
    std::strcpy(o.WorldFile, "z99.bin");
    PrintCapture console;
    setGameOptions(&o);
    EXPECT_STREQ(o.WorldFile, "z99.bin");
    EXPECT_EQ(o.getWorldIndex(o.WorldFile), -1);
    EXPECT_NE(console.text.find("z99.bin"), std::string::npos);
}

} // namespace
