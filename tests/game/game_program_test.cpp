// The run harness itself: two runs of the boot screens side by side give the same console and the same
// displayed frames; the frame list follows the fields and a frame that differs changes the whole hash.
#include "support/game_program.h"

#include <gtest/gtest.h>

namespace {

using gameprogram::GameRun;
using gameprogram::Launch;

TEST(GameProgramRuns, TheBootScreensTwiceGiveTheSameConsoleAndFrames) {
    Launch s;
    s.frames = 700; // the two 300-field legal waits and the language choice
    const std::vector<GameRun> runs = gameprogram::runGames({{"boot_a", s}, {"boot_b", s}});
    ASSERT_EQ(runs.size(), 2u);
    for (const GameRun& r : runs) {
        EXPECT_EQ(r.exitCode, 0) << r.console;
        ASSERT_GT(r.frames.size(), 10u) << r.console;
        for (size_t i = 1; i < r.frames.size(); ++i) EXPECT_LT(r.frames[i - 1].first, r.frames[i].first);
        EXPECT_LE(r.frames.back().first, 700u);
        EXPECT_TRUE(
            gameprogram::inOrder(r.console, {"filename COMMON\\rq02dat.bin", "Before Frontend Used Mem"}))
            << r.console;
    }
    EXPECT_EQ(runs[0].console, runs[1].console);
    EXPECT_EQ(runs[0].frames, runs[1].frames);
    EXPECT_EQ(runs[0].framesHash(), runs[1].framesHash());
    GameRun changed = runs[0];
    changed.frames[changed.frames.size() / 2].second ^= 1;
    EXPECT_NE(changed.framesHash(), runs[0].framesHash());
}

} // namespace
