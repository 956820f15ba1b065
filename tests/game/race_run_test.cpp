// A single race on one track of each world type, played by the game program from boot to the menus and
// back: the language, the title, one player with the first rider and bike, the event type, the shortest
// track its settings screen opens (i07, o09, b03, f01) with the fewest laps (three; two on Baja; the
// shortest time, 60 s, on Freestyle) and the most computer riders it offers (6, 6, 4, none), the race
// ridden to its own end by a pad script, the results, "Quit To Main", the menus again.
//
// Each race runs three times side by side: twice to the menus (the same console byte for byte and the
// same displayed frames) and once stopped while the results show, whose last picture is checked and
// whose frames are the first of the full runs'.
//
// The riding scripts (tests/game/scripts/*.pad) are open loop: the game is deterministic on the virtual
// clock, so the same pad gives the same race. They were written by a closed-loop run of the entry in
// process steering along the way-point line; a change to the physics or the menus that makes a script
// miss its end needs them written again.
#include "support/game_program.h"
#include "support/display_png.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gameprogram::GameRun;
using gameprogram::Launch;

struct RaceCase {
    const char* name;  // the script's name and the runs' folders
    const char* world; // the track's world file
    uint64_t frames;   // fields to the menus after the race, with a margin
    uint64_t results;  // a field while the results show, after the end and before "Quit To Main"
    int resultRows;    // racers listed in the results (the player and the computer riders)
};

std::string readScript(const char* name) {
    return gameprogram::detail::readAll(fs::path(KV_GAME_SCRIPTS) / (std::string(name) + ".pad"));
}

// The screenshot, sampled in display pixels (640 x 512, R in the low byte). The end screen is found by
// what it draws, not by where the display places the race's frame.
struct Picture {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    explicit Picture(const fs::path& png) { px = readPng(png.c_str(), w, h); }
    bool ok() const { return w == 640 && h == 512 && px.size() == size_t(640 * 512); }
    int r(int x, int y) const { return int(px[size_t(y) * 640 + size_t(x)] & 0xFF); }
    int g(int x, int y) const { return int(px[size_t(y) * 640 + size_t(x)] >> 8 & 0xFF); }
    int b(int x, int y) const { return int(px[size_t(y) * 640 + size_t(x)] >> 16 & 0xFF); }
    // The separator bars' pale blue, the rows' white and the headings' and highlight's yellow.
    bool bar(int x, int y) const { return b(x, y) > 150 && r(x, y) > 100 && b(x, y) > r(x, y) + 20; }
    bool white(int x, int y) const { return std::min({r(x, y), g(x, y), b(x, y)}) > 170; }
    bool yellow(int x, int y) const { return r(x, y) > 120 && g(x, y) > 90 && b(x, y) < r(x, y) - 60; }
    // Runs of display rows y0..y1 in which some pixel of columns x0..x1 passes the test.
    template <class F> std::vector<std::pair<int, int>> bands(int x0, int x1, int y0, int y1, F test) const {
        std::vector<std::pair<int, int>> out;
        for (int y = y0; y < y1; ++y) {
            bool hit = false;
            for (int x = x0; x < x1 && !hit; ++x) hit = test(x, y);
            if (!hit) continue;
            if (!out.empty() && out.back().second == y - 1)
                out.back().second = y;
            else
                out.emplace_back(y, y);
        }
        return out;
    }
    template <class F> int count(int x0, int x1, int y0, int y1, F test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(x, y);
        return n;
    }
};

// The console without the host's own screenshot line, which names each run's file.
std::string gameConsole(const std::string& console) {
    std::string out;
    size_t at = 0;
    while (at < console.size()) {
        size_t end = console.find('\n', at);
        end = end == std::string::npos ? console.size() : end + 1;
        if (!std::string_view(console).substr(at).starts_with("host: screenshot written to "))
            out.append(console, at, end - at);
        at = end;
    }
    return out;
}

void runRace(const RaceCase& c, uint64_t* framesHash) {
    const std::string name = std::string("race_") + c.name;
    // Named by process too: suites of several checkouts may share the temporary folder.
    const std::string own = name + "_" + std::to_string(getpid());
    const fs::path results = fs::path(testing::TempDir()) / (own + "_results.png"),
                   menus = fs::path(testing::TempDir()) / (own + "_menus.png");
    Launch la;
    la.padScript = readScript(c.name);
    ASSERT_FALSE(la.padScript.empty()) << c.name;
    la.frames = c.frames;
    Launch lb = la;
    la.args = {"--screenshot", results.string(), "--screenshot-at", std::to_string(c.results)};
    lb.args = {"--screenshot", menus.string()};
    const std::vector<GameRun> runs = gameprogram::runGames({{name + "_a", la}, {name + "_b", lb}});
    ASSERT_EQ(runs.size(), 2u);
    const GameRun &a = runs[0], &b = runs[1];
    ASSERT_EQ(a.exitCode, 0) << a.console;
    ASSERT_EQ(b.exitCode, 0) << b.console;

    // Boot, the hand-over of the chosen world, the race built, finished and taken down, the menus again.
    const std::string chosen = std::string("Frontend done, sending WorldFile ") + c.world + ".";
    const std::string loaded = std::string("filename WORLD\\") + c.world;
    std::string missing;
    EXPECT_TRUE(gameprogram::inOrder(a.console,
                                     {"Before Frontend Used Mem", chosen.c_str(), "After Frontend Used Mem",
                                      "Init Game", loaded.c_str(), "Init RQ Game", "Used Mem Leaving Game",
                                      "DInit RQ Game", "SOAK TEST COUNT = 1\n", "Before Frontend Used Mem"},
                                     &missing))
        << "missing " << missing << "\n"
        << a.console;
    EXPECT_EQ(a.console.find("ERROR"), std::string::npos) << a.console;
    EXPECT_EQ(a.console.find("WARNING"), std::string::npos) << a.console;
    // One race only: no second hand-over, no restart.
    EXPECT_EQ(a.console.find("sending WorldFile", a.console.find("SOAK TEST COUNT = 1\n")),
              std::string::npos);
    EXPECT_EQ(a.console.find("RESTART"), std::string::npos) << a.console;

    // Determinism: the same console and pictures twice.
    EXPECT_EQ(gameConsole(a.console), gameConsole(b.console));
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.framesHash(), b.framesHash());
    *framesHash = a.framesHash();

    // The results over the race's last picture: the two separator bars across the screen, one row of
    // white text per racer between them (the headings are yellow), and below them the track bonuses and
    // the end menu.
    const Picture p(results);
    ASSERT_TRUE(p.ok());
    // A bar's rows are pale blue over nearly the whole width.
    const auto barAt = [&](int x, int y) { return p.bar(x, y); };
    const auto bars =
        p.bands(0, 1, 0, 512, [&](int, int y) { return p.count(40, 600, y, y + 1, barAt) > 400; });
    ASSERT_EQ(bars.size(), 2u);
    for (const auto& [top, bottom] : bars) EXPECT_LT(bottom - top, 20) << top;
    const int between0 = bars[0].second + 1, between1 = bars[1].first;
    const auto rows = p.bands(180, 460, between0, between1, [&](int x, int y) { return p.white(x, y); });
    EXPECT_EQ(static_cast<int>(rows.size()), c.resultRows);
    // The highlight under "Quit To Main" is a wide yellow bar below the second one (a trophy is narrow,
    // the race's picture below the frame spans both halves); none under "Restart Race". Its pulse never
    // takes it below a quarter.
    const auto tint = [&](int x, int y) { return p.r(x, y) > p.b(x, y) + 20; };
    int underLeft = 0, underRight = 0, highlightTop = 512;
    for (int y = bars[1].second + 1; y < 512; ++y) {
        const int l = p.count(86, 300, y, y + 1, tint), r = p.count(340, 554, y, y + 1, tint);
        underLeft += l > 150 && r < 20;
        underRight += r > 150 && l < 20;
        if (l > 150 && r < 20 && y < highlightTop) highlightTop = y;
    }
    EXPECT_GE(underLeft, 5);
    EXPECT_EQ(underRight, 0);
    // Between the second bar and the menu (whose texts begin a few rows above the highlight) the track's
    // five bonuses, one line each.
    const auto bonuses =
        p.bands(130, 560, bars[1].second + 1, highlightTop - 17, [&](int x, int y) { return p.white(x, y); });
    EXPECT_EQ(bonuses.size(), 5u);

    // The main menu again, "1 Player Race" highlighted: the yellow title and its line, and five buttons
    // down the left of their column, the first one bright.
    const Picture m(menus);
    ASSERT_TRUE(m.ok());
    EXPECT_GT(m.count(0, 640, 0, 100, [&](int x, int y) { return m.yellow(x, y); }), 1000);
    const auto buttons = m.bands(190, 200, 100, 512,
                                 [&](int x, int y) { return m.b(x, y) >= 90 && m.b(x, y) > m.r(x, y) + 50; });
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_GT(m.b(195, (buttons[0].first + buttons[0].second) / 2), 150);
    for (size_t i = 1; i < buttons.size(); ++i)
        EXPECT_LT(m.b(195, (buttons[i].first + buttons[i].second) / 2), 130) << i;
}

// The kept hash of the Indoor race's displayed frames (run a's framesHash()). It changes whenever the
// game's pictures or timing change anywhere from boot to the menus; when that change is meant (and the
// race still ends where the script expects it), take the new value from the failure message and put
// it here.
constexpr uint64_t kIndoorFramesHash = 0xb660b0e472aac0b4ull;

TEST(RaceRun, IndoorI07ThreeLapsSixComputerRiders) {
    uint64_t h = 0;
    runRace({"indoor", "i07.bin", 3650, 3330, 7}, &h);
    EXPECT_EQ(h, kIndoorFramesHash) << std::hex << "frames hash 0x" << h;
}

TEST(RaceRun, OutdoorO09ThreeLapsSixComputerRiders) {
    uint64_t h = 0;
    runRace({"outdoor", "o09.bin", 4868, 4500, 7}, &h);
}

TEST(RaceRun, BajaB03TwoLapsFourComputerRiders) {
    uint64_t h = 0;
    runRace({"baja", "b03.bin", 4900, 4532, 5}, &h);
}

TEST(RaceRun, FreestyleF01SixtySeconds) {
    uint64_t h = 0;
    runRace({"freestyle", "f01.bin", 4620, 4260, 8}, &h);
}

} // namespace
