// A career played through the game program on one memory-card folder. The first program makes a new career
// "Ride" at the pad, rides its first Freestyle Amateur race (f01) to the end of its 120 s and wins it,
// Continue at the race-end menu, the standings, the save from the hub. The second loads the save at the
// boot screen, rides the second race (f02) and wins it, and with it the series: Continue, the standings
// and their message, the series choice, the save. The third loads it again: its trophy case shows the
// Amateur Freestyle trophy and its series choice Freestyle Amateur won and Pro open. Each program runs
// twice side by side, on two folders, with the same console and pictures (each run of a pair takes its
// screenshot at its own field).
//
// The riding scripts (scripts/career_f01.pad, career_f02.pad) are open loop, written by a closed-loop run
// steering through the trail of pickups f01 and f02 lay on their line (500 points each). Amateur's
// generated rivals score 4000 to 8000 a minute, +-800 (at most 16800 in the 120 s); measured: on f01
// the rider 22500, the best rival 15049, a margin of 7451; on f02 the rider 23000, the best rival
// 15049, a margin of 7951. A change to the physics, the tracks or the menus' timing that takes the
// rider off the trail needs the scripts written again.
#include "Frontend/FEFrontend.h"
#include "support/display_png.h"
#include "support/game_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
    // A state kept until the next line.
    PadScript& set(const char* words) {
        text_ += std::to_string(field_) + " 0 " + words + "\n";
        return *this;
    }
    PadScript& at(unsigned field) {
        field_ = field;
        return *this;
    }
    // A riding script's lines as they stand (their fields lie after every line before).
    PadScript& ride(const std::string& lines) {
        text_ += lines;
        return *this;
    }
    // From the title to the career slots: Start, Down to Career (two players needs a second pad), Cross.
    PadScript& toCareerSlots() { return press("start", 30).press("down", 30).press("cross", 40); }
    // From the series choice: Down three times to Freestyle Amateur, Cross.
    PadScript& toFreestyleAmateur() {
        return press("down", 12).press("down", 12).press("down", 12).press("cross", 40);
    }
    // From the hub (its cursor on Race, where it was left): Up three times to Save, Cross, the save's
    // question (a new save: Cross; over the career's own: Square, yes), Cross under "Save Successful".
    PadScript& save(bool over) {
        return press("up", 30)
            .press("up", 30)
            .press("up", 40)
            .press("cross", 50)
            .press(over ? "square" : "cross", 200)
            .press("cross", 50);
    }
    const std::string& text() const { return text_; }

  private:
    unsigned field_;
    std::string text_;
};

std::string readScript(const char* name) {
    return gameprogram::detail::readAll(fs::path(KV_GAME_SCRIPTS) / (std::string(name) + ".pad"));
}

// Fields of the first program: the series choice shows from about 1100 until the first Down at 1120; the
// Cross at 1500 skips the race's fly-in, the start signal follows at 1590 and the 120 s end at 7588; the
// race-end menu takes Continue from about 7700, its results show before.
constexpr unsigned kSeriesBeforeWin = 1116, kF01Results = 7660;
constexpr unsigned kF01Skip = 1500, kF01Continue = 7700, kFirstFrames = 8400;

// The first program: English, the title, Career, the empty first slot, "Ride" typed on the keyboard from
// A (R, I, D, E, Done), the first rider, Freestyle Amateur, Race; f01 ridden; then Continue, the
// standings' Cross, and the hub's Save.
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
    s.toFreestyleAmateur().press("up", 20).press("cross", 40);
    s.at(kF01Skip).set("cross").ride(readScript("career_f01"));
    s.at(kF01Continue).press("cross", 150); // the standings show from field 7760
    s.press("cross", 100).save(false);
    return s.text();
}

// The second program: English, the boot screen's load question, its confirmation and "Load Successful",
// the title, Career, the first slot (now "Ride", straight to the series choice), Freestyle Amateur, Race;
// f02 ridden (the Cross at 1280 skips the fly-in); Continue, the standings' Cross under the series' message
// and Cross again, the series choice, Freestyle Amateur, the hub's Save.
constexpr unsigned kF02Skip = 1280, kF02Results = 7600, kF02Continue = 7700, kSecondFrames = 8600;
std::string secondScript() {
    PadScript s(620);
    s.press("cross", 40).press("cross", 30).press("cross", 30).press("cross", 40);
    s.toCareerSlots().press("cross", 40).toFreestyleAmateur().press("up", 20).press("cross", 40);
    s.at(kF02Skip).set("cross").ride(readScript("career_f02"));
    s.at(kF02Continue).press("cross", 150).press("cross", 100).press("cross", 100);
    s.toFreestyleAmateur().save(true);
    return s.text();
}

// The third program: the save loaded, the title, Down twice to the trophy case, Cross (it shows until the
// next Cross at 910, which leaves it), Up to Career, Cross, the first slot: the series choice from about
// 1060.
constexpr unsigned kTrophies = 900, kSeriesAfterWin = 1075, kThirdFrames = 1100;
std::string thirdScript() {
    PadScript s(620);
    s.press("cross", 40).press("cross", 30).press("cross", 30).press("cross", 40);
    s.press("start", 30).press("down", 30).press("down", 30).press("cross", 60).press("cross", 40);
    s.press("up", 30).press("cross", 40).press("cross", 60);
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

// A run's console without the host's line naming its screenshot's file (written at the run's own field).
std::string withoutShotLine(std::string console, const fs::path& shot) {
    const size_t at = console.find(shot.string());
    if (at == std::string::npos) return console;
    const size_t from = console.rfind('\n', at) + 1; // npos + 1: the first line
    const size_t to = console.find('\n', at);
    console.erase(from, to == std::string::npos ? std::string::npos : to + 1 - from);
    return console;
}

// A screenshot in display pixels (640 x 512, R in the low byte); the menus' 640 x 448 sit 32 rows down.
struct Picture {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    explicit Picture(const fs::path& png) { px = readPng(png.c_str(), w, h); }
    bool ok() const { return w == 640 && h == 512 && px.size() == size_t(640 * 512); }
    uint32_t at(int x, int y) const { return px[size_t(y) * 640 + size_t(x)]; }
    int r(int x, int y) const { return int(at(x, y) & 0xFF); }
    int g(int x, int y) const { return int(at(x, y) >> 8 & 0xFF); }
    int b(int x, int y) const { return int(at(x, y) >> 16 & 0xFF); }
    // Pixels passing test(picture, x, y) in the display columns x..x+cols and the rows of menu rows
    // y..y+rows with `slack` more above and below (a screen sliding in).
    template <class F> int count(int x, int cols, int y, int rows, F test, int slack = 8) const {
        int n = 0;
        for (int j = y + 32 - slack; j < y + 32 + rows + slack; ++j)
            for (int i = x; i < x + cols; ++i) n += test(*this, i, j);
        return n;
    }
};

// A program run twice side by side on the two folders, each run's screenshot at its own field.
struct Pair {
    std::vector<GameRun> runs;
    fs::path shots[2];
};
Pair runPair(const char* name, const std::string& script, uint64_t frames, const fs::path (&cards)[2],
             const unsigned (&shotAt)[2]) {
    Pair p;
    std::vector<std::pair<std::string, Launch>> runs;
    for (int i = 0; i < 2; ++i) {
        Launch l;
        l.padScript = script;
        l.frames = frames;
        l.card = cards[i];
        p.shots[i] = fs::path(testing::TempDir()) /
                     (std::string(name) + "_" + std::to_string(i) + "_" + std::to_string(getpid()) + ".png");
        l.args = {"--screenshot", p.shots[i].string(), "--screenshot-at", std::to_string(shotAt[i])};
        runs.emplace_back(std::string(name) + "_" + cards[i].filename().string(), l);
    }
    p.runs = gameprogram::runGames(runs);
    EXPECT_EQ(p.runs.size(), 2u);
    for (const GameRun& r : p.runs) EXPECT_EQ(r.exitCode, 0) << r.console;
    if (p.runs.size() == 2) {
        EXPECT_EQ(withoutShotLine(p.runs[0].console, p.shots[0]),
                  withoutShotLine(p.runs[1].console, p.shots[1]));
        EXPECT_EQ(p.runs[0].framesHash(), p.runs[1].framesHash());
    }
    return p;
}

// The freestyle results: the player's marker (16 x 16, left of the ranks at menu x 72, y 97 + 20 x row)
// on the first row, nothing as bright on the other rows' places.
void expectPlayerFirst(const fs::path& png) {
    const Picture p(png);
    ASSERT_TRUE(p.ok()) << png;
    const auto bright = [](const Picture& q, int x, int y) {
        return std::max({q.r(x, y), q.g(x, y), q.b(x, y)}) > 80;
    };
    const int first = p.count(64, 32, 97, 16, bright, 2);
    EXPECT_GT(first, 40) << png;
    for (int row = 1; row < 8; ++row)
        EXPECT_LT(4 * p.count(64, 32, 97 + 20 * row, 16, bright, 2), first) << row;
}

TEST(CareerRun, ANewCareerWinsBothFreestyleAmateurRacesAndTheSeriesAndTheNextProgramShowsItsTrophy) {
    const fs::path base = fs::path(testing::TempDir()) / ("career_run_" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path cards[2] = {base / "card_a", base / "card_b"};
    for (const fs::path& c : cards) fs::create_directories(c);
    std::string missing;

    const Pair first =
        runPair("career_first", newCareerScript(), kFirstFrames, cards, {kSeriesBeforeWin, kF01Results});
    ASSERT_EQ(first.runs.size(), 2u);
    EXPECT_TRUE(inOrder(first.runs[0].console,
                        {"current series= 9\n", "Frontend done, sending WorldFile f01.bin.\n", "Init Game",
                         "SOAK TEST COUNT = 1\n", "SAVING Music:"},
                        &missing))
        << missing << "\n"
        << first.runs[0].console;
    expectPlayerFirst(first.shots[1]);
    // The save holds the career with its first race won: the first place's 10 points, the next race.
    for (const fs::path& c : cards) {
        const CareerData saved = savedCareer(c);
        EXPECT_EQ(saved.used, 1);
        EXPECT_STREQ(saved.savename, "Ride");
        EXPECT_EQ(saved.currentseries, 9);
        EXPECT_EQ(saved.currentrace[9], 2);
        EXPECT_EQ(saved.player[0].points[9], 10);
        for (int i = 1; i < 8; ++i) EXPECT_LT(saved.player[i].points[9], 10) << i;
        EXPECT_EQ(saved.status[9], 0);
        EXPECT_EQ(saved.status[10], -1);
    }

    const Pair second =
        runPair("career_second", secondScript(), kSecondFrames, cards, {kF02Results, kSecondFrames - 20});
    ASSERT_EQ(second.runs.size(), 2u);
    EXPECT_TRUE(inOrder(second.runs[0].console,
                        {"Successfully read both Careers and Options!\n", "current series= 9\n",
                         "Frontend done, sending WorldFile f02.bin.\n", "SOAK TEST COUNT = 1\n",
                         "A new series has been unlocked!\n", "SAVING Music:"},
                        &missing))
        << missing << "\n"
        << second.runs[0].console;
    expectPlayerFirst(second.shots[0]);
    // The series won: Pro open, Hardcore still locked, one ability point; the table cleared for the next try.
    for (const fs::path& c : cards) {
        const CareerData saved = savedCareer(c);
        EXPECT_STREQ(saved.savename, "Ride");
        EXPECT_EQ(saved.status[9], 1);
        EXPECT_EQ(saved.status[10], 0);
        EXPECT_EQ(saved.status[11], -1);
        EXPECT_EQ(saved.abilitypoints, 1);
        EXPECT_EQ(saved.currentrace[9], 1);
        EXPECT_EQ(saved.player[0].points[9], 0);
    }

    const Pair third =
        runPair("career_third", thirdScript(), kThirdFrames, cards, {kTrophies, kSeriesAfterWin});
    ASSERT_EQ(third.runs.size(), 2u);
    EXPECT_TRUE(inOrder(third.runs[0].console, {"Successfully read both Careers and Options!\n"}, &missing))
        << third.runs[0].console;
    // The trophy case (still sliding in from the left): the Amateur Freestyle trophy's gold (node 738,
    // 32 x 40 at 100, 221) in its row, none in the row of the one above (node 737, Amateur Baja, not won,
    // at 100, 174).
    const Picture trophies(third.shots[0]);
    ASSERT_TRUE(trophies.ok());
    const auto gold = [&](const Picture& p, int x, int y) {
        return p.r(x, y) > 180 && p.g(x, y) > 140 && p.b(x, y) < 90;
    };
    EXPECT_GT(trophies.count(40, 160, 221, 40, gold, 0), 400);
    EXPECT_EQ(trophies.count(40, 160, 174, 40, gold, 0), 0);
    // The series choice before the win and after it, Freestyle's row (menu y 225, 16 high): Amateur's
    // blue won mark (node 368 at x 290) only after; Pro's red lock (node 365 at x 392) only before;
    // Hardcore's (node 366 at x 494) in both.
    const Picture before(first.shots[0]), after(third.shots[1]);
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(after.ok());
    const auto blue = [&](const Picture& p, int x, int y) {
        return p.b(x, y) > 150 && p.b(x, y) > p.r(x, y) + 80;
    };
    const auto red = [&](const Picture& p, int x, int y) {
        return p.r(x, y) > 90 && p.r(x, y) > p.g(x, y) + 40 && p.r(x, y) > p.b(x, y) + 40;
    };
    EXPECT_EQ(before.count(280, 36, 225, 16, blue), 0);
    EXPECT_GT(after.count(280, 36, 225, 16, blue), 150);
    EXPECT_GT(before.count(382, 36, 225, 16, red), 30);
    EXPECT_EQ(after.count(382, 36, 225, 16, red), 0);
    EXPECT_GT(before.count(484, 36, 225, 16, red), 30);
    EXPECT_GT(after.count(484, 36, 225, 16, red), 30);
    fs::remove_all(base);
}

} // namespace
