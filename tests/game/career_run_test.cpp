// A career played through the game program on one memory-card folder: a new career "Ride" made at the pad,
// its first Freestyle Amateur race (f01) ridden to the end of its 120 s, the race-end menu's Continue, the
// standings, the save from the hub; then the program started again on the same folder loads the save at
// the boot screen and the career goes on with its second race (f02). Each program runs twice side by side,
// on two folders, with the same console and pictures. (The script's rider only holds the throttle: it
// finishes the race last, below the generated rivals' scores, so the race counts but wins no points.)
#include "Frontend/FEFrontend.h"
#include "support/game_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gameprogram::GameRun;
using gameprogram::inOrder;
using gameprogram::Launch;

// Presses held 4 fields. The language choice shows from field 604, after the two 300-field legal waits;
// the menus take a press 30 fields after the last (past each screen's 0.2 s fade), the name entry's keys
// 12 fields apart.
class PadScript {
  public:
    explicit PadScript(unsigned field) : field_(field) {}
    PadScript& press(const char* words, unsigned after) {
        text_ += std::to_string(field_) + " 0 " + words + "\n" + std::to_string(field_ + 4) + " 0 none\n";
        field_ += after;
        return *this;
    }
    PadScript& hold(const char* words, unsigned fields) {
        text_ += std::to_string(field_) + " 0 " + words + "\n";
        field_ += fields;
        text_ += std::to_string(field_) + " 0 none\n";
        return *this;
    }
    PadScript& at(unsigned field) {
        field_ = field;
        return *this;
    }
    // From the title to the career slots: Start, Down to Career (two players needs a second pad), Cross.
    PadScript& toCareerSlots() { return press("start", 30).press("down", 30).press("cross", 40); }
    // From the series choice: Down three times to Freestyle Amateur, Cross; at the hub Up to Race, Cross.
    PadScript& toFreestyleAmateurRace() {
        return press("down", 12)
            .press("down", 12)
            .press("down", 12)
            .press("cross", 40)
            .press("up", 20)
            .press("cross", 40);
    }
    const std::string& text() const { return text_; }

  private:
    unsigned field_;
    std::string text_;
};

// The first program: English, the title, Career, the empty first slot, "Ride" typed on the keyboard from
// A (R, I, D, E, Done), the first rider, Freestyle Amateur, Race; the race ridden at full throttle; then
// Continue, the standings' Cross, Up three times to Save and Cross twice (the new save's question), and
// Cross under "Save Successful".
std::string newCareerScript() {
    PadScript s(620);
    s.press("cross", 40).toCareerSlots().press("cross", 40);
    for (const char* key : {"down", "down", "right", "right", "right"}) s.press(key, 12);
    s.press("cross", 12); // R
    for (const char* key : {"up", "left", "left"}) s.press(key, 12);
    s.press("cross", 12); // I
    for (const char* key : {"up", "right", "right"}) s.press(key, 12);
    s.press("cross", 12);                    // D
    s.press("right", 12).press("cross", 12); // E
    for (const char* key : {"down", "down", "down", "right"}) s.press(key, 12);
    s.press("cross", 40); // Done
    s.press("cross", 40); // the first rider
    s.toFreestyleAmateurRace();
    s.at(1500).hold("cross", 6100); // the race: 120 s from the start signal, about field 1600
    s.at(7700).press("cross", 150); // the race-end menu's Continue; the standings show from field 7760
    s.press("cross", 100);          // the standings: on to the hub
    s.press("up", 30)
        .press("up", 30)
        .press("up", 40)
        .press("cross", 50)
        .press("cross", 200)
        .press("cross", 50);
    return s.text();
}

// The second program: English, the boot screen's load question, its confirmation and "Load Successful",
// the title, Career, the first slot (now "Ride", straight to the series choice), Freestyle Amateur, Race.
std::string loadedCareerScript() {
    PadScript s(620);
    s.press("cross", 40).press("cross", 30).press("cross", 30).press("cross", 40);
    s.toCareerSlots().press("cross", 40).toFreestyleAmateurRace();
    return s.text();
}

CareerData savedCareer(const fs::path& card) {
    CareerData c[6];
    std::ifstream in(card / "BESLES-99999DURQ" / "career.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), sizeof c);
    if (bytes.size() == sizeof c) std::memcpy(static_cast<void*>(c), bytes.data(), sizeof c);
    return c[0];
}

TEST(CareerRun, ANewCareersRaceIsSavedAndTheNextProgramGoesOnWithTheNextRace) {
    const fs::path base = fs::path(testing::TempDir()) / ("career_run_" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path cards[2] = {base / "card_a", base / "card_b"};
    for (const fs::path& c : cards) fs::create_directories(c);

    Launch first;
    first.padScript = newCareerScript();
    first.frames = 8400;
    std::vector<std::pair<std::string, Launch>> runs;
    for (const fs::path& c : cards) {
        first.card = c;
        runs.emplace_back("career_first_" + c.filename().string(), first);
    }
    const std::vector<GameRun> made = gameprogram::runGames(runs);
    ASSERT_EQ(made.size(), 2u);
    std::string missing;
    for (const GameRun& r : made) {
        EXPECT_EQ(r.exitCode, 0) << r.console;
        EXPECT_TRUE(inOrder(r.console,
                            {"current series= 9\n", "Frontend done, sending WorldFile f01.bin.\n",
                             "Init Game", "SOAK TEST COUNT = 1\n", "SAVING Music:"},
                            &missing))
            << missing << "\n"
            << r.console;
    }
    EXPECT_EQ(made[0].console, made[1].console);
    EXPECT_EQ(made[0].framesHash(), made[1].framesHash());

    // The save holds the career with its first race done.
    for (const fs::path& c : cards) {
        const CareerData saved = savedCareer(c);
        EXPECT_EQ(saved.used, 1);
        EXPECT_STREQ(saved.savename, "Ride");
        EXPECT_EQ(saved.currentseries, 9);
        EXPECT_EQ(saved.currentrace[9], 2);
    }

    Launch second;
    second.padScript = loadedCareerScript();
    second.frames = 1300;
    runs.clear();
    for (const fs::path& c : cards) {
        second.card = c;
        runs.emplace_back("career_second_" + c.filename().string(), second);
    }
    const std::vector<GameRun> loaded = gameprogram::runGames(runs);
    ASSERT_EQ(loaded.size(), 2u);
    for (const GameRun& r : loaded) {
        EXPECT_EQ(r.exitCode, 0) << r.console;
        EXPECT_TRUE(inOrder(r.console,
                            {"Successfully read both Careers and Options!\n", "current series= 9\n",
                             "Frontend done, sending WorldFile f02.bin.\n"},
                            &missing))
            << missing << "\n"
            << r.console;
    }
    EXPECT_EQ(loaded[0].console, loaded[1].console);
    EXPECT_EQ(loaded[0].framesHash(), loaded[1].framesHash());
    fs::remove_all(base);
}

} // namespace
