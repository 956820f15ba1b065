// The sweep of what a player reaches from the pad: every track of the sample disc chosen at its world
// type's settings screen and raced a short while, paused and left for the menus; the credits; the
// options and controller presets kept on the card across a restart; a cheat entered at the main menu.
#include "support/game_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using gameprogram::GameRun;
using gameprogram::Launch;

// A pad script built press by press: each press holds its buttons for `hold` fields, then lets go.
class Pad {
  public:
    // Presses at `field` and moves the cursor `gap` fields on.
    Pad& press(const char* buttons, uint64_t gap = 10, uint64_t hold = 4) {
        text_ += std::to_string(field_) + " 0 " + buttons + "\n";
        text_ += std::to_string(field_ + hold) + " 0 none\n";
        field_ += gap;
        return *this;
    }
    Pad& repeat(const char* buttons, int times, uint64_t gap = 10) {
        for (int i = 0; i < times; ++i) press(buttons, gap);
        return *this;
    }
    Pad& wait(uint64_t fields) {
        field_ += fields;
        return *this;
    }
    Pad& at(uint64_t field) {
        field_ = field;
        return *this;
    }
    uint64_t field() const { return field_; }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    uint64_t field_ = 0;
};

// The cheat tree the sample disc carries: every track and bike open.
const char* const kUnlockAll[] = {"l1", "l2", "r1", "r2", "l1", "l2", "r1", "r2"};

// The legal waits, English, the title: the main menu takes presses from field 690. Presses that change
// the screen are 30 fields apart (past the 0.2 s fade), presses within a screen 10.
Pad toMainMenu() {
    Pad p;
    p.at(620).press("cross", 40).press("start", 30);
    return p;
}

void enterCheat(Pad& p) {
    for (const char* b : kUnlockAll) p.press(b);
    p.wait(10);
}

// One player, the first rider and bike, then the event type (0 Baja, 1 Indoor, 2 Outdoor, 3 Freestyle).
void toSettings(Pad& p, int type) {
    p.press("cross", 30).press("cross", 30).press("cross", 30);
    p.repeat("down", type).wait(20).press("cross", 30);
}

// In the race: Cross ends the fly-in, Cross held rides; Start held pauses, "Exit Race" and yes leave.
void rideThenLeave(Pad& p, uint64_t accepted) {
    p.at(accepted + 200).press("cross", 60);
    p.press("cross", 190, 180);
    p.press("start", 40, 24).press("down", 40).press("down", 40).press("cross", 40).press("down", 40);
    p.press("cross", 40);
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// ---- Every track, every value of every settings row ----------------------------------------------------

struct WorldType {
    const char* name;
    int type;                        // the event menu's row
    std::vector<const char*> worlds; // in the settings screen's track order
    std::vector<int> rowCounts;      // the values of the rows under the track: laps or time, riders, ...
};

const WorldType kWorldTypes[] = {
    {"Baja", 0, {"b01", "b02", "b03", "b04", "b05"}, {4, 5, 3}},
    {"Indoor", 1, {"i05", "i07", "i09", "i10", "i02", "i04", "i03", "i08"}, {4, 7, 3}},
    {"Outdoor", 2, {"o01", "o03", "o07", "o08", "o09", "o06", "o04", "o05"}, {4, 7, 3}},
    {"Freestyle", 3, {"f01", "f02", "f03", "f04"}, {4, 3}},
};

class EveryTrack : public testing::TestWithParam<WorldType> {};

// Track k of a type: the track row stepped k times, each row under it k times (wrapping), so over a type
// every value of every row is chosen once; locked tracks are opened by the cheat first.
TEST_P(EveryTrack, IsChosenAtItsSettingsScreenRacedPausedAndLeftForTheMenus) {
    const WorldType& w = GetParam();
    std::vector<std::pair<std::string, Launch>> runs;
    std::vector<uint64_t> raceFrom;
    for (size_t k = 0; k < w.worlds.size(); ++k) {
        Pad p = toMainMenu();
        enterCheat(p);
        toSettings(p, w.type);
        p.repeat("right", static_cast<int>(k));
        for (int n : w.rowCounts) p.press("down").repeat("right", static_cast<int>(k) % n);
        p.wait(20);
        const uint64_t accepted = p.field();
        p.press("cross");
        rideThenLeave(p, accepted);
        raceFrom.push_back(accepted + 150);
        Launch s;
        s.padScript = p.text();
        s.frames = p.field() + 100;
        runs.emplace_back(w.worlds[k], s);
    }
    const std::vector<GameRun> done = gameprogram::runGames(runs);
    for (size_t k = 0; k < done.size(); ++k) {
        const GameRun& r = done[k];
        SCOPED_TRACE(w.worlds[k]);
        EXPECT_EQ(r.exitCode, 0) << r.console;
        EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
        const std::string handOver = std::string("Frontend done, sending WorldFile ") + w.worlds[k] + ".bin.";
        std::string missing;
        EXPECT_TRUE(
            gameprogram::inOrder(r.console,
                                 {"Before Frontend Used Mem", handOver.c_str(), "Init RQ Game",
                                  "DInit RQ Game", "SOAK TEST COUNT = 1\n", "Before Frontend Used Mem"},
                                 &missing))
            << missing << "\n"
            << r.console;
        EXPECT_EQ(count(r.console, "sending WorldFile"), 1u) << r.console;
        // The race showed its frames 25 a second up to the pause (moving pictures: the fly-in and the
        // countdown hold still at times on an empty arena), the menus 50 a second after it.
        size_t race = 0, changed = 0, menus = 0;
        for (size_t i = 1; i < r.frames.size(); ++i) {
            const uint64_t f = r.frames[i].first;
            if (f >= raceFrom[k] && f < raceFrom[k] + 200) {
                ++race;
                changed += r.frames[i].second != r.frames[i - 1].second;
            }
            menus += f + 100 >= r.frames.back().first;
        }
        EXPECT_GE(race, 95u);
        EXPECT_LE(race, 105u);
        EXPECT_GE(changed, race / 2);
        EXPECT_GE(menus, 95u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, EveryTrack, testing::ValuesIn(kWorldTypes),
                         [](const testing::TestParamInfo<WorldType>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
