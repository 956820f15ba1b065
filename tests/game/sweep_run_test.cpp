// The sweep of what a player reaches from the pad: every track of the sample disc chosen at its world
// type's settings screen and raced a short while, paused and left for the menus; the credits; the
// options and controller presets kept on the card across a restart; a cheat entered at the main menu.
#include "support/game_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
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

void PrintTo(const WorldType& w, std::ostream* os) { *os << w.name; }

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

// ---- Credits, the options and the controller presets kept on the card -----------------------------------

// The frame shown at `field` (the last one displayed at or before it); 0 when none.
uint64_t shownAt(const GameRun& r, uint64_t field) {
    uint64_t h = 0;
    for (const auto& f : r.frames)
        if (f.first <= field) h = f.second;
    return h;
}

size_t distinctBetween(const GameRun& r, uint64_t from, uint64_t to) {
    std::vector<uint64_t> seen;
    for (const auto& f : r.frames)
        if (f.first >= from && f.first < to && std::find(seen.begin(), seen.end(), f.second) == seen.end())
            seen.push_back(f.second);
    return seen.size();
}

// Where the second run looks at its settings: the controller screen (player 1 on the vibration row) and
// the audio screen (on the speakers row), each once its fade is over.
struct SettingsLook {
    uint64_t controls = 0, audio = 0;
};

// From the main menu: Options, then player 1's preset three on (the fourth), vibration off; in the audio
// settings effects three steps down, music two, the speakers changed, the first music track left out; then
// saved to the card. Before that the credits roll from the options menu and Triangle leaves them.
Pad changeAndSave(SettingsLook& look, uint64_t& creditsFrom) {
    Pad p = toMainMenu();
    p.repeat("down", 4).wait(10).press("cross", 40); // Options
    p.repeat("down", 4).wait(10).press("cross", 40); // Credits
    creditsFrom = p.field();
    p.wait(560).press("triangle", 40);
    p.repeat("up", 4).wait(10).press("cross", 40); // Controller
    p.repeat("right", 3).press("down").press("right").wait(30);
    look.controls = p.field();
    p.press("cross", 40);
    p.press("down").press("cross", 40); // Audio
    p.repeat("left", 3).press("down").repeat("left", 2).press("down").press("right");
    p.press("down").press("cross").press("up").wait(30);
    look.audio = p.field();
    p.press("cross", 40);
    p.repeat("down", 2).press("cross", 40); // Save: a new save set
    p.press("cross", 80).press("cross", 40);
    p.press("triangle", 40);
    return p;
}

// The program started again: English; over a save set the card screen's Load, its confirmation and "Load
// Successful" (Cross each), on an empty card the same wait; the title; Options, the controller screen (Down
// to the vibration row), the audio screen (Down twice).
Pad lookAgain(SettingsLook& look, bool saved) {
    Pad p;
    p.at(620).press("cross", 40);
    if (saved)
        p.repeat("cross", 3, 40);
    else
        p.wait(120);
    p.press("start", 30);
    p.repeat("down", 4).wait(10).press("cross", 40);
    p.press("cross", 40).press("down").wait(30);
    look.controls = p.field();
    p.press("cross", 40);
    p.press("down").press("cross", 40).repeat("down", 2).wait(30);
    look.audio = p.field();
    return p;
}

TEST(Sweep, CreditsRollAndTheOptionsAndControllerPresetsAreKeptOnTheCardAcrossARestart) {
    SettingsLook changed, again, fresh;
    uint64_t creditsFrom = 0;
    const Pad saving = changeAndSave(changed, creditsFrom);
    Launch a;
    a.padScript = saving.text();
    a.frames = saving.field() + 50;
    const GameRun first = gameprogram::runGame("settings_saved", a);
    ASSERT_EQ(first.exitCode, 0) << first.console;
    EXPECT_EQ(first.console.find("ERROR"), std::string::npos) << first.console;
    // The credits rolled (a new picture as each line moved), then came to rest on the last line.
    EXPECT_GE(distinctBetween(first, creditsFrom + 20, creditsFrom + 300), 100u);
    EXPECT_LE(distinctBetween(first, creditsFrom + 520, creditsFrom + 560), 2u);
    EXPECT_NE(first.console.find("SAVING Music: 0.600000, Snd: 0.500000"), std::string::npos)
        << first.console;
    const gameprogram::fs::path saved = first.card / "BESLES-99999DURQ";
    EXPECT_TRUE(gameprogram::fs::exists(saved / "options.dat")) << first.console;

    // The same card, and an empty one for the default look.
    Launch b, c;
    b.padScript = lookAgain(again, true).text();
    b.frames = again.audio + 20;
    b.card = first.card;
    c.padScript = lookAgain(fresh, false).text();
    c.frames = fresh.audio + 20;
    const std::vector<GameRun> runs = gameprogram::runGames({{"settings_found", b}, {"settings_default", c}});
    const GameRun& found = runs[0];
    const GameRun& none = runs[1];
    ASSERT_EQ(found.exitCode, 0) << found.console;
    EXPECT_EQ(found.console.find("ERROR"), std::string::npos) << found.console;
    EXPECT_TRUE(gameprogram::inOrder(found.console, {"Successfully read both Careers and Options!",
                                                     "LOAD START Music: 0.600000, Snd: 0.500000",
                                                     "Preset[0] = 3; Preset[1] = 0;"}))
        << found.console;
    // Both settings screens show what the first run left on them; an empty card shows the defaults.
    EXPECT_EQ(shownAt(found, again.controls), shownAt(first, changed.controls));
    EXPECT_EQ(shownAt(found, again.audio), shownAt(first, changed.audio));
    EXPECT_NE(shownAt(none, fresh.controls), shownAt(first, changed.controls));
    EXPECT_NE(shownAt(none, fresh.audio), shownAt(first, changed.audio));
}

// ---- A cheat at the main menu ----------------------------------------------------------------------------

// The main menu is left at this field whatever was entered on it, past the last code's message.
constexpr uint64_t kLeaveMainMenu = 1010;

// Baja's last track, b05, is locked until a career opens it. With the code entered `codes` times at the
// main menu: Cross on b05, then four Lefts to b01 and Cross (taken only when b05 was refused).
Pad bajaLastThenFirst(int codes, uint64_t& codeDone) {
    Pad p = toMainMenu();
    for (int i = 0; i < codes; ++i) enterCheat(p);
    codeDone = p.field();
    p.at(kLeaveMainMenu);
    toSettings(p, 0);
    p.repeat("right", 4).wait(20).press("cross", 60);
    p.repeat("left", 4).wait(20).press("cross", 60);
    return p;
}

TEST(Sweep, TheUnlockCodeAtTheMainMenuOpensTheLockedTracksAndEnteredAgainLocksThem) {
    uint64_t done[3] = {};
    std::vector<std::pair<std::string, Launch>> runs;
    for (int codes = 0; codes < 3; ++codes) {
        const Pad p = bajaLastThenFirst(codes, done[codes]);
        Launch s;
        s.padScript = p.text();
        s.frames = p.field();
        runs.emplace_back("cheat_" + std::to_string(codes), s);
    }
    const std::vector<GameRun> r = gameprogram::runGames(runs);
    for (const GameRun& g : r) {
        EXPECT_EQ(g.exitCode, 0) << g.console;
        EXPECT_EQ(g.console.find("ERROR"), std::string::npos) << g.console;
        EXPECT_EQ(count(g.console, "sending WorldFile"), 1u) << g.console;
    }
    EXPECT_NE(r[0].console.find("sending WorldFile b01.bin."), std::string::npos) << r[0].console;
    EXPECT_NE(r[1].console.find("sending WorldFile b05.bin."), std::string::npos) << r[1].console;
    EXPECT_NE(r[2].console.find("sending WorldFile b01.bin."), std::string::npos) << r[2].console;
    // The main menu says so at the bottom for about two seconds after each code, and is the same picture
    // again after that.
    EXPECT_NE(shownAt(r[1], done[1]), shownAt(r[0], done[1]));
    EXPECT_NE(shownAt(r[2], done[2]), shownAt(r[0], done[2]));
    EXPECT_EQ(shownAt(r[1], kLeaveMainMenu - 10), shownAt(r[0], kLeaveMainMenu - 10));
    EXPECT_EQ(shownAt(r[2], kLeaveMainMenu - 10), shownAt(r[0], kLeaveMainMenu - 10));
}

} // namespace
