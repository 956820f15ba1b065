// Two players in split screen, from the menus: a second pad plugged in at the title, both riders and bikes
// chosen, a Freestyle race started, player 2's pad pulled during the race and plugged in again. The
// removed-pad message is checked in the displayed picture, in English and in French for game and game-alt;
// each run goes twice, side by side, with the same console and the same displayed frames.
#include "support/game_program.h"
#include "tests/support/display_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace {

using gameprogram::GameRun;
using gameprogram::Launch;

// A pad script written as presses: each press holds its buttons for 4 fields, then lets go. Lines are
// written in field order whatever order they were added in.
class Pads {
  public:
    Pads& press(uint64_t field, int port, const char* words, uint64_t hold = 4) {
        set(field, port, words);
        return set(field + hold, port, "none");
    }
    Pads& set(uint64_t field, int port, const char* words) {
        lines_.emplace_back(field, lines_.size(),
                            std::to_string(field) + " " + std::to_string(port) + " " + words);
        return *this;
    }
    std::string text() const {
        std::vector<std::tuple<uint64_t, size_t, std::string>> l = lines_;
        std::sort(l.begin(), l.end());
        std::string out;
        for (const auto& [f, n, line] : l) out += line + "\n";
        return out;
    }

  private:
    std::vector<std::tuple<uint64_t, size_t, std::string>> lines_;
};

enum class Language { English, French };

// The language (French is the fifth of the list) and the title, with player 2's pad plugged in while the
// title shows. Presses on the menus are 30 fields apart, past each screen's 0.2 s fade.
void bootToMainMenu(Pads& p, Language language, bool secondPad) {
    if (language == Language::French)
        for (uint64_t f : {606, 614, 622, 630}) p.press(f, 0, "down");
    p.press(640, 0, "cross");
    if (secondPad) p.set(670, 1, "insert");
    p.press(680, 0, "start");
}

// From the main menu at field `at`: two players, the first rider and bike for each (player 2 answers with
// its own pad), Freestyle, its first track (f01); with `tag` the settings' tag row (the last, one Up from
// the first) switched on. Returns the field of the last press, which starts the race.
uint64_t twoPlayerFreestyle(Pads& p, uint64_t at = 710, bool tag = false) {
    p.press(at, 0, "down"); // "2 Player Race": offered while both pads are in
    p.press(at + 30, 0, "cross");
    p.press(at + 60, 0, "cross");
    p.press(at + 90, 0, "cross");
    p.press(at + 120, 1, "cross");
    p.press(at + 150, 1, "cross");
    for (uint64_t f : {180, 190, 200}) p.press(at + f, 0, "down"); // Baja, Indoor, Outdoor, Freestyle
    p.press(at + 230, 0, "cross");
    if (tag) {
        p.press(at + 260, 0, "up");
        p.press(at + 270, 0, "right");
        at += 40;
    }
    p.press(at + 260, 0, "cross");
    return at + 260;
}

// The race shows GO at about field 1340. Player 2's pad is pulled once the hole-shot notice has gone.
constexpr uint64_t kPull = 1500, kPaused = 1540, kPlugIn = 1570, kResume = 1600, kRaceOn = 1700;

std::string splitScript(Language language) {
    Pads p;
    bootToMainMenu(p, language, true);
    twoPlayerFreestyle(p);
    p.set(kPull, 1, "remove");
    p.set(kPlugIn, 1, "insert");
    p.press(kResume, 1, "cross"); // "Resume", on the menu of the player whose pad was out
    return p.text();
}

struct Picture {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool ok() const { return w == 640 && h == 512 && px.size() == size_t(w) * h; }
    int r(int x, int y) const { return int(px[size_t(y) * w + x] & 0xFF); }
    int g(int x, int y) const { return int(px[size_t(y) * w + x] >> 8 & 0xFF); }
    int b(int x, int y) const { return int(px[size_t(y) * w + x] >> 16 & 0xFF); }
    // The message's white glyphs; the HUD boxes' light edges, which show through the plate, are bluer.
    bool bright(int x, int y) const {
        return r(x, y) > 160 && g(x, y) > 160 && b(x, y) > 160 && b(x, y) - r(x, y) < 12;
    }
    bool plateRed(int x, int y) const { return r(x, y) > 200 && g(x, y) < 70 && b(x, y) < 70; }
};

// Pixels of the tag arrow's yellow in the display rows [y0, y1), left third of the screen, where the
// arrow stands in front of each player's camera.
int arrowYellow(const Picture& p, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 213; ++x) n += p.r(x, y) > 200 && p.g(x, y) > 200 && p.b(x, y) < 60;
    return n;
}

Picture load(const std::string& path) {
    Picture p;
    p.px = readPng(path.c_str(), p.w, p.h);
    return p;
}

// The controller-removed plate spans pause-view y -120..120 (view x -138..138 about the screen's middle
// column 320); its red border gives the display rows of the view. Text row i of the message is printed at
// view y -109 + 25 i, its glyphs lying 13 to 28 units below that y.
struct Plate {
    int top = -1, bottom = -1; // display rows of the border's outer edges

    explicit Plate(const Picture& p) {
        for (int y = 60; y < 450 && top < 0; ++y)
            if (p.plateRed(200, y)) top = y;
        for (int y = 450; y > 60 && bottom < 0; --y)
            if (p.plateRed(200, y)) bottom = y;
    }
    bool found() const { return top > 0 && bottom > top + 200; }
    int row(double viewY) const { return int(top + (viewY + 120) * (bottom + 1 - top) / 240.0 + 0.5); }
    int lineTop(int i) const { return row(-109 + 25 * i + 8); }
    int lineBottom(int i) const { return row(-109 + 25 * i + 33); } // exclusive
};

// The ink of one text row: the columns (display x - 320) within +-limit holding a bright pixel, leaving
// out columns bright on every row of the band (a vertical edge, not a glyph).
struct Ink {
    int columns = 0, left = 0, right = -1;
};

// Half the width of the plate's inside, in display columns: outside it the ground shows bright.
constexpr int kInside = 132;

Ink inkOf(const Picture& p, const Plate& plate, int line, int limit) {
    Ink ink;
    const int y0 = plate.lineTop(line), y1 = plate.lineBottom(line);
    for (int x = -limit; x <= limit; ++x) {
        int lit = 0;
        for (int y = y0; y < y1; ++y) lit += p.bright(320 + x, y);
        if (lit == 0 || lit == y1 - y0) continue;
        if (ink.columns++ == 0) ink.left = x;
        ink.right = x;
    }
    return ink;
}

// Whether two pictures are the same over the display rows [y0, y1).
bool sameRows(const Picture& a, const Picture& b, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x)
            if (a.px[size_t(y) * 640 + x] != b.px[size_t(y) * 640 + x]) return false;
    return true;
}

Launch launch(const std::string& script, uint64_t frames, bool alt, const std::string& shot) {
    Launch s;
    s.padScript = script;
    s.frames = frames;
    s.alt = alt;
    s.args = {"--screenshot", shot};
    return s;
}

std::string shotPath(const std::string& run) {
    return (std::filesystem::path(testing::TempDir()) / (run + "_" + std::to_string(getpid())) / "shot.png")
        .string();
}

// The console but for the host's line naming the screenshot's file, which differs from run to run.
std::string withoutShotLine(const std::string& console) {
    const size_t at = console.find("host: screenshot written to ");
    if (at == std::string::npos) return console;
    const size_t end = console.find('\n', at);
    return console.substr(0, at) + (end == std::string::npos ? "" : console.substr(end + 1));
}

bool noErrorLine(const std::string& console) { return console.find("ERROR") == std::string::npos; }

// The runs side by side; each must end by itself with no error line, having handed f01 over to the race
// and built it.
std::vector<GameRun> runRaces(const std::vector<std::pair<std::string, Launch>>& plan) {
    std::vector<GameRun> runs = gameprogram::runGames(plan);
    for (size_t i = 0; i < runs.size() && i < plan.size(); ++i) {
        const GameRun& r = runs[i];
        SCOPED_TRACE(plan[i].first);
        EXPECT_EQ(r.exitCode, 0) << r.console;
        EXPECT_TRUE(gameprogram::inOrder(r.console, {"Before Frontend Used Mem",
                                                     "Frontend done, sending WorldFile f01.bin.",
                                                     "After Frontend Used Mem", "Init RQ Game"}))
            << r.console;
        EXPECT_TRUE(noErrorLine(r.console)) << r.console;
    }
    return runs;
}

// The run's frames: from field `from` to field `to` (exclusive), every displayed frame the same.
bool standsStill(const GameRun& r, uint64_t from, uint64_t to) {
    uint64_t first = 0;
    bool any = false;
    for (const auto& [field, hash] : r.frames) {
        if (field < from || field >= to) continue;
        if (!any) first = hash;
        if (hash != first) return false;
        any = true;
    }
    return any;
}

// From `from` on, no two displayed frames in a row the same (the race moves every frame).
bool keepsMoving(const GameRun& r, uint64_t from) {
    uint64_t prev = 0;
    int seen = 0;
    for (const auto& [field, hash] : r.frames) {
        if (field < from) continue;
        if (seen++ > 0 && hash == prev) return false;
        prev = hash;
    }
    return seen > 10;
}

TEST(SplitScreenRun, APulledPadPausesTheRaceWithItsMessageUntilItIsBack) {
    const std::string en = splitScript(Language::English), fr = splitScript(Language::French);
    // Runs ending in the pause (the picture shows the message) and one going on after the pad is back.
    const std::vector<std::pair<std::string, Launch>> plan = {
        {"en_a", launch(en, kPaused, false, shotPath("en_a"))},
        {"en_b", launch(en, kPaused, false, shotPath("en_b"))},
        {"fr_a", launch(fr, kPaused, false, shotPath("fr_a"))},
        {"fr_b", launch(fr, kPaused, false, shotPath("fr_b"))},
        {"fr_alt_a", launch(fr, kPaused, true, shotPath("fr_alt_a"))},
        {"fr_alt_b", launch(fr, kPaused, true, shotPath("fr_alt_b"))},
        {"en_on_a", launch(en, kRaceOn, false, shotPath("en_on_a"))},
        {"en_on_b", launch(en, kRaceOn, false, shotPath("en_on_b"))},
    };
    const std::vector<GameRun> runs = runRaces(plan);
    ASSERT_EQ(runs.size(), plan.size());
    // Twice the same, run by run.
    for (size_t i = 0; i < runs.size(); i += 2) {
        EXPECT_EQ(withoutShotLine(runs[i].console), withoutShotLine(runs[i + 1].console)) << plan[i].first;
        EXPECT_EQ(runs[i].framesHash(), runs[i + 1].framesHash()) << plan[i].first;
    }
    // The run that goes on shows first what the one ending in the pause showed.
    const GameRun &enPaused = runs[0], &enOn = runs[6];
    ASSERT_LE(enPaused.frames.size(), enOn.frames.size());
    EXPECT_TRUE(std::equal(enPaused.frames.begin(), enPaused.frames.end(), enOn.frames.begin()));

    // The race stands from the pull until the pad is back (the picture does not change), then shows the
    // pause menu; after Resume it moves again.
    EXPECT_TRUE(standsStill(enOn, kPull + 10, kPlugIn)) << "the race went on with the pad out";
    EXPECT_TRUE(keepsMoving(enOn, kResume + 20)) << "the race did not go on after Resume";

    const Picture shotEn = load(shotPath("en_a")), shotFr = load(shotPath("fr_a")),
                  shotAlt = load(shotPath("fr_alt_a")), shotOn = load(shotPath("en_on_a"));
    ASSERT_TRUE(shotEn.ok() && shotFr.ok() && shotAlt.ok() && shotOn.ok());
    const Plate plate(shotEn);
    ASSERT_TRUE(plate.found()) << "no controller-removed plate at the pause";
    for (const Picture* p : {&shotFr, &shotAlt}) {
        const Plate other(*p);
        EXPECT_EQ(other.top, plate.top);
        EXPECT_EQ(other.bottom, plate.bottom);
    }
    EXPECT_FALSE(Plate(shotOn).found()) << "the plate still shows after Resume";
    // Its red border left and right of the middle, its dark body inside.
    const int mid = plate.row(0);
    EXPECT_TRUE(shotEn.plateRed(320 - 137, mid) && shotEn.plateRed(320 + 136, mid));
    EXPECT_FALSE(shotEn.plateRed(320 - 150, mid));
    EXPECT_LT(shotEn.r(320 + 100, mid) + shotEn.g(320 + 100, mid), 80);

    // Which of the eight text rows carry ink, per program and language; the lines are centred on the
    // screen's middle.
    const struct {
        const char* name;
        const Picture* shot;
        bool inked[8];
    } texts[] = {
        {"English", &shotEn, {false, false, true, true, false, true, true, false}},
        {"French, game", &shotFr, {false, false, true, true, false, true, false, false}},
        {"French, game-alt", &shotAlt, {false, false, true, true, false, true, true, false}},
    };
    for (const auto& t : texts)
        for (int i = 0; i < 8; ++i) {
            const Ink ink = inkOf(*t.shot, plate, i, kInside);
            EXPECT_EQ(ink.columns > 0, t.inked[i]) << t.name << " line " << i;
            if (ink.columns > 0) { EXPECT_LE(std::abs(ink.left + ink.right), 8) << t.name << " line " << i; }
        }
    // game's French request is one line wider than the plate; game-alt splits it over two that fit.
    const Ink frWide = inkOf(shotFr, plate, 5, kInside), altFirst = inkOf(shotAlt, plate, 5, kInside),
              altSecond = inkOf(shotAlt, plate, 6, kInside), enFirst = inkOf(shotEn, plate, 5, kInside);
    EXPECT_LE(frWide.left, -kInside + 2);
    EXPECT_GE(frWide.right, kInside - 2);
    EXPECT_GT(altFirst.left, -100);
    EXPECT_GT(altSecond.left, altFirst.left);
    EXPECT_NE(altFirst.left, enFirst.left);
    // game and game-alt show the same picture but for those two lines; English and French differ in
    // the lines of the message.
    EXPECT_TRUE(sameRows(shotFr, shotAlt, 0, plate.lineTop(5)));
    EXPECT_FALSE(sameRows(shotFr, shotAlt, plate.lineTop(5), plate.lineBottom(6)));
    EXPECT_TRUE(sameRows(shotFr, shotAlt, plate.lineBottom(6), 512));
    for (int i : {2, 3, 5, 6})
        EXPECT_FALSE(sameRows(shotEn, shotFr, plate.lineTop(i), plate.lineBottom(i))) << "line " << i;
    // Without the tag mode no arrow stands in front of the cameras.
    EXPECT_EQ(arrowYellow(shotOn, 0, 256), 0);
    EXPECT_EQ(arrowYellow(shotOn, 256, 512), 0);
    if (!HasFailure())
        for (const GameRun& r : runs) std::filesystem::remove_all(r.dir);
}

// One player, Freestyle, the time row set to 1:00 (`minute`) or left at 2:00: started at field 920, the
// race shows GO at about 1290. `leave`: paused at 1420 (Start held), "Exit Race" and yes.
std::string timeRaceScript(bool minute, bool leave) {
    Pads p;
    bootToMainMenu(p, Language::English, false);
    for (uint64_t f : {710, 740, 770}) p.press(f, 0, "cross"); // one player, the first rider and bike
    for (uint64_t f : {800, 810, 820}) p.press(f, 0, "down");
    p.press(850, 0, "cross");
    p.press(880, 0, "down"); // the time row
    if (minute) p.press(890, 0, "left");
    p.press(920, 0, "cross");
    if (leave) {
        p.press(1420, 0, "start", 24); // the pause takes a held Start
        p.press(1460, 0, "down");
        p.press(1500, 0, "down");
        p.press(1540, 0, "cross"); // "Exit Race"
        p.press(1580, 0, "down");
        p.press(1620, 0, "cross"); // yes
    }
    return p.text();
}

// Two players with the tag cheat typed at the main menu (its code in the disc's cheat tree: L2, Right,
// Up, L1; Up on the first item moves nothing) and the tag row on. The race starts at field 1070 and shows
// GO at about 1440. `leave`: player 1 pauses at 1560 and leaves as above.
std::string tagRaceScript(bool leave) {
    Pads p;
    bootToMainMenu(p, Language::English, true);
    const char* code[] = {"l2", "right", "up", "l1"};
    for (int i = 0; i < 4; ++i) p.press(710 + 10 * i, 0, code[i]);
    twoPlayerFreestyle(p, 770, true);
    if (leave) {
        p.press(1560, 0, "start", 24);
        p.press(1600, 0, "down");
        p.press(1640, 0, "down");
        p.press(1680, 0, "cross");
        p.press(1720, 0, "down");
        p.press(1760, 0, "cross");
    }
    return p.text();
}

struct Rect {
    int x0, y0, x1, y1; // display pixels, [x0, x1) x [y0, y1)
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Whether the two pictures differ only inside the rectangles, and inside each somewhere.
bool differOnlyWithin(const Picture& a, const Picture& b, std::initializer_list<Rect> rects) {
    std::vector<bool> seen(rects.size());
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 640; ++x) {
            if (a.px[size_t(y) * 640 + x] == b.px[size_t(y) * 640 + x]) continue;
            size_t i = 0;
            for (const Rect& r : rects) {
                if (r.holds(x, y)) break;
                ++i;
            }
            if (i == rects.size()) return false;
            seen[i] = true;
        }
    return std::find(seen.begin(), seen.end(), false) == seen.end();
}

TEST(FreestyleModesRun, ATimeRaceAndATagRaceRunFromTheMenusAndAreLeft) {
    const std::vector<std::pair<std::string, Launch>> plan = {
        {"minute", launch(timeRaceScript(true, false), 1400, false, shotPath("minute"))},
        {"two_minutes", launch(timeRaceScript(false, false), 1400, false, shotPath("two_minutes"))},
        {"minute_left_a", launch(timeRaceScript(true, true), 1760, false, shotPath("minute_left_a"))},
        {"minute_left_b", launch(timeRaceScript(true, true), 1760, false, shotPath("minute_left_b"))},
        {"tag", launch(tagRaceScript(false), 1540, false, shotPath("tag"))},
        {"tag_left_a", launch(tagRaceScript(true), 1900, false, shotPath("tag_left_a"))},
        {"tag_left_b", launch(tagRaceScript(true), 1900, false, shotPath("tag_left_b"))},
    };
    const std::vector<GameRun> runs = runRaces(plan);
    ASSERT_EQ(runs.size(), plan.size());
    // The runs that leave the race come back to the menus, and go the same way twice.
    for (size_t i : {2u, 5u}) {
        EXPECT_TRUE(gameprogram::inOrder(runs[i].console, {"Init RQ Game", "Before Frontend Used Mem"}))
            << plan[i].first << "\n"
            << runs[i].console;
        EXPECT_EQ(withoutShotLine(runs[i].console), withoutShotLine(runs[i + 1].console)) << plan[i].first;
        EXPECT_EQ(runs[i].framesHash(), runs[i + 1].framesHash()) << plan[i].first;
    }
    // The runs ending in the race show what the leaving ones showed up to then; the race moved every
    // frame from GO to the pause.
    for (const auto& [shortRun, longRun] : {std::pair<size_t, size_t>{0, 2}, {4, 5}}) {
        const GameRun &a = runs[shortRun], &b = runs[longRun];
        ASSERT_LE(a.frames.size(), b.frames.size());
        EXPECT_TRUE(std::equal(a.frames.begin(), a.frames.end(), b.frames.begin())) << plan[shortRun].first;
        EXPECT_TRUE(keepsMoving(a, a.frames.back().first - 80)) << plan[shortRun].first;
    }

    const Picture minute = load(shotPath("minute")), twoMinutes = load(shotPath("two_minutes")),
                  tag = load(shotPath("tag"));
    ASSERT_TRUE(minute.ok() && twoMinutes.ok() && tag.ok());
    // The same race but for its length: 1:00 and 2:00 differ only in the minutes the HUD's clock shows
    // (top left, one glyph wide) and in the standings under it, whose rivals' scores follow the minutes.
    EXPECT_TRUE(differOnlyWithin(minute, twoMinutes, {{88, 30, 112, 56}, {16, 155, 230, 290}}));
    // In tag mode each player's camera has the arrow in front of it.
    EXPECT_GT(arrowYellow(tag, 0, 256), 500);
    EXPECT_GT(arrowYellow(tag, 256, 512), 500);
    EXPECT_EQ(arrowYellow(minute, 0, 512), 0);
    if (!HasFailure())
        for (const GameRun& r : runs) std::filesystem::remove_all(r.dir);
}

} // namespace
