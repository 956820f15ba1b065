// The game program itself, headless, its pad played from a script and an empty memory card of its own:
// the legal and logo screens, the language, the title, the main menu, one player, the first rider and bike,
// Freestyle and its first track; in the race Start, the pause menu's "Exit Race" and yes; the menus again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef KV_GAME_BINARY
#error "KV_GAME_BINARY names the game program"
#endif

namespace {

namespace fs = std::filesystem;

// Presses held 4 fields, 30 fields apart on the menus (past each screen's 0.2 s fade). The language
// choice shows from field 604, after the two 300-field legal waits.
const char kScript[] = "620 0 cross\n" // English
                       "624 0 none\n"
                       "660 0 start\n" // the title
                       "664 0 none\n"
                       "690 0 cross\n" // main menu: one player
                       "694 0 none\n"
                       "720 0 cross\n" // the first rider
                       "724 0 none\n"
                       "750 0 cross\n" // the first bike
                       "754 0 none\n"
                       "780 0 down\n" // the event type: Baja, Indoor, Outdoor, Freestyle
                       "784 0 none\n"
                       "790 0 down\n"
                       "794 0 none\n"
                       "800 0 down\n"
                       "804 0 none\n"
                       "830 0 cross\n" // Freestyle
                       "834 0 none\n"
                       "860 0 cross\n" // its first track, f01
                       "864 0 none\n"
                       // The race: Start held (the pause takes a held Start), Down, Down, Cross (Exit
                       // Race), Down, Cross (yes).
                       "1270 0 start\n"
                       "1294 0 none\n"
                       "1310 0 down\n"
                       "1314 0 none\n"
                       "1350 0 down\n"
                       "1354 0 none\n"
                       "1390 0 cross\n"
                       "1394 0 none\n"
                       "1430 0 down\n"
                       "1434 0 none\n"
                       "1470 0 cross\n"
                       "1474 0 none\n";

struct GameRun {
    int exitCode = -1;
    std::string console;
};

GameRun runGame(const fs::path& dir, unsigned frames) {
    const fs::path script = dir / "freestyle.pad", card = dir / "card", out = dir / "console.txt";
    std::ofstream(script) << kScript;
    fs::create_directories(card);
    const std::string cmd = std::string("'") + KV_GAME_BINARY + "' --headless --disc '" +
                            std::getenv("KV_TEST_DISC") + "' --memcard '" + card.string() +
                            "' --pad-script '" + script.string() + "' --frames " + std::to_string(frames) +
                            " >'" + out.string() + "' 2>&1";
    GameRun r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    r.console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

TEST(GameProgram, AFreestyleRaceChosenAtThePadThenLeftForTheMenus) {
    const fs::path dir = fs::path(testing::TempDir()) / ("game_run_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const GameRun r = runGame(dir, 1800);
    EXPECT_EQ(r.exitCode, 0) << r.console;
    const char* order[] = {
        "Before Frontend Used Mem", "FREE MEMCARD SIZE", "Frontend done, sending WorldFile f01.bin.",
        "After Frontend Used Mem",  "Init Game",         "SOAK TEST COUNT = 1\n",
        "Before Frontend Used Mem"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t next = r.console.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << r.console;
        at = next + 1;
    }
    // One race chosen and one left: no second hand-over, nothing saved to the empty card.
    EXPECT_EQ(r.console.find("sending WorldFile", r.console.find("SOAK TEST COUNT = 1\n")), std::string::npos)
        << r.console;
    EXPECT_TRUE(fs::is_empty(dir / "card")) << r.console;
    fs::remove_all(dir);
}

TEST(GameProgram, TheLegalAndLogoScreensHoldTheFrontEndBackForTheirWaits) {
    const fs::path dir = fs::path(testing::TempDir()) / ("game_legal_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const GameRun r = runGame(dir, 595); // short of the two 300-field waits
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_NE(r.console.find("filename COMMON\\rq02dat.bin"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("Before Frontend Used Mem"), std::string::npos) << r.console;
    fs::remove_all(dir);
}

} // namespace
