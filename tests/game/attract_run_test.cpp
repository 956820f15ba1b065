// The attract mode with nobody at the pad: the language accepted, then the start screen left alone. Every
// 30 idle seconds a demo race of the rotation (Baja, outdoor, indoor) loads and rides for 90 seconds, and
// the start screen comes back. Three demo races in a row leave the base heap as the first one left it, and
// two runs side by side show the same console and the same frames.
#include "support/game_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using gameprogram::GameRun;
using gameprogram::Launch;

// The heap's figures the console prints before each front end (kilobytes).
struct HeapFigures {
    int used = 0, free = 0, largest = 0;
    bool operator==(const HeapFigures&) const = default;
};

std::vector<HeapFigures> frontEndFigures(const std::string& console) {
    std::vector<HeapFigures> out;
    const std::string mark = "Before Frontend Used Mem = ";
    for (size_t at = console.find(mark); at != std::string::npos; at = console.find(mark, at + 1)) {
        HeapFigures h;
        if (std::sscanf(console.c_str() + at + mark.size(), "%dk   Free Mem = %dk   Largest Free = %dk",
                        &h.used, &h.free, &h.largest) == 3)
            out.push_back(h);
    }
    return out;
}

// Cross on the language choice (it takes input from field 604); the card is empty, so the title follows at
// once. Nothing is pressed after that.
constexpr const char* kLanguageOnly = "620 0 cross\n624 0 none\n";
// Demo races load from fields 2198, 8308 and 14418 (every 6110) and ride 90 s; the start screen is back
// after the third by field 18950.
constexpr uint64_t kThreeDemoRaces = 19100;

TEST(AttractRun, ThreeDemoRacesLeaveTheHeapAsTheFirstAndTwoRunsAgree) {
    Launch s;
    s.padScript = kLanguageOnly;
    s.frames = kThreeDemoRaces;
    const std::vector<GameRun> runs = gameprogram::runGames({{"attract_a", s}, {"attract_b", s}});
    ASSERT_EQ(runs.size(), 2u);
    const GameRun& r = runs[0];
    ASSERT_EQ(r.exitCode, 0) << r.console;
    std::string missing;
    EXPECT_TRUE(gameprogram::inOrder(r.console,
                                     {"Before Frontend Used Mem", "filename WORLD\\b05.bin", "Init RQ Game",
                                      "SOAK TEST COUNT = 1", "Before Frontend Used Mem",
                                      "filename WORLD\\o01.bin", "Init RQ Game", "SOAK TEST COUNT = 2",
                                      "Before Frontend Used Mem", "filename WORLD\\i02.bin", "Init RQ Game",
                                      "SOAK TEST COUNT = 3", "Before Frontend Used Mem"},
                                     &missing))
        << missing << "\n"
        << r.console;
    // The boot's front end, then one after each demo race.
    const std::vector<HeapFigures> heap = frontEndFigures(r.console);
    ASSERT_GE(heap.size(), 4u) << r.console;
    for (size_t race = 2; race <= 3; ++race) {
        EXPECT_EQ(heap[race].used, heap[1].used) << "after demo race " << race << "\n" << r.console;
        EXPECT_EQ(heap[race].free, heap[1].free) << "after demo race " << race << "\n" << r.console;
        EXPECT_EQ(heap[race].largest, heap[1].largest) << "after demo race " << race << "\n" << r.console;
    }
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].console;
    EXPECT_EQ(runs[0].console, runs[1].console);
    EXPECT_GT(runs[0].frames.size(), 5000u);
    EXPECT_EQ(runs[0].framesHash(), runs[1].framesHash());
}

} // namespace
