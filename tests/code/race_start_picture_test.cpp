// The start of a race as the program shows it. The entry first runs in a child of this test with a pad
// that answers each menu screen (Cross, Start on the start screen) up to the first event and track, then
// in the race presses Cross once (the fly-in ends) and holds it from after "GO"; the child notes where the
// racers project when "GO" is first drawn, and writes its pad as a pad script. The program then runs
// headless for 1500 fields with that script and --dump-frames, twice: the same console and the same
// pictures, which are the child's. The "GO" frame shows the card inside its quad at the screen centre,
// terrain up to the horizon, and the bikes' and riders' colours (which no terrain uses) where racer 0
// and the other racers in view project.
#include "Bases/VIEW/3DView.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_vector.h"
#include "gamestart/GameStart.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/options.h"
#include "platform/iop/libpad_control.h"
#include "util/viza/SM_SMngr.h"
#include "tests/support/display_png.h"
#include "tests/support/sanitizer_notice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int SystemMain(int argc, char** argv);

namespace {

namespace fs = std::filesystem;

constexpr int kFields = 1500;
constexpr int W = 640, H = 448; // the race's frame, shown stretched to the display's 512 rows

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the child notes when "GO" is first drawn: the view's world-to-camera matrix, each racer's bike
// position, and the fields of the race's 30th frame and of "GO".
struct GoState {
    _matrix4 toCamera;
    rqVector3d bike[8];
    u32 racers;
    uint64_t field30, fieldGo;
};
GoState noted{};
bool notedGo = false;
const char* notedPath = nullptr;

void noteGo(void*, uint64_t field) {
    if (!noted.field30 && frameCounter >= 30) noted.field30 = field;
    if (notedGo || !CRqGame::gameStart || CRqGame::gameStart->lastFrame != 3 || !CRqGame::view) return;
    notedGo = true;
    noted.fieldGo = field;
    noted.toCamera = CRqGame::view[0]->_view3d.cameraMatrix;
    noted.racers = CRqGame::numOfTotalRacers;
    for (u32 i = 0; i < noted.racers && i < 8; ++i)
        if (CRqGame::bike[i]) noted.bike[i] = CRqGame::bike[i]->position;
    if (FILE* f = std::fopen(notedPath, "wb")) {
        std::fwrite(&noted, sizeof noted, 1, f);
        std::fclose(f);
    }
}

// The child's pad, and the script of its changes.
struct ChildPad {
    int lastScreen = -2;
    uint64_t since = 0, skipFrom = 0;
    uint16_t held = 0, written = 0;
    bool menusDone = false;
    std::string script = "# the menus answered, the fly-in skipped, riding after GO\n";
};
ChildPad childPad;

void padSource(void*, uint64_t field, iop::pad::Input* ports) {
    ports[0].present = true;
    const bool racing = CRqGame::gameStart != nullptr;
    const int screen = !racing && Viza ? SM_GetCurScreen() : -1;
    if (screen != childPad.lastScreen) childPad.lastScreen = screen, childPad.since = field;
    uint16_t b = 0;
    if (racing) {
        childPad.menusDone = true;
        if (!childPad.skipFrom && frameCounter >= 35) childPad.skipFrom = field;
        if (childPad.skipFrom && field < childPad.skipFrom + 4) b = iop::pad::kCross;
        if (notedGo && field >= noted.fieldGo + 40) b = iop::pad::kCross;
    } else if (!childPad.menusDone && screen > 0 && (field - childPad.since) % 8 >= 4) {
        b = screen == 30 ? iop::pad::kStart : iop::pad::kCross; // press 4 fields, let go 4, until it moves on
    }
    if (b != childPad.written) {
        childPad.script += std::to_string(field) + " 0 " +
                           (b == iop::pad::kCross   ? "cross"
                            : b == iop::pad::kStart ? "start"
                                                    : "none") +
                           "\n";
        childPad.written = b;
    }
    ports[0].buttons = b;
}

struct GameRun {
    fs::path dir;
    std::string console;
    std::vector<std::string> frames; // the dumps' bytes in order
};

fs::path scratch(const std::string& name) {
    const fs::path p = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

GameRun collect(const fs::path& dir) {
    GameRun r;
    r.dir = dir;
    r.console = withoutSanitizerNotice(readAll(r.dir / "console.txt"));
    std::vector<fs::path> pngs;
    for (const auto& e : fs::directory_iterator(r.dir / "frames")) pngs.push_back(e.path());
    std::sort(pngs.begin(), pngs.end());
    for (const fs::path& p : pngs) r.frames.push_back(readAll(p));
    return r;
}

// The program itself, its console in dir/console.txt and its dumps in dir/frames.
pid_t startProgram(const fs::path& dir, const fs::path& script) {
    fs::create_directories(dir / "card");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        const std::string frames = std::to_string(kFields), disc = host::defaultDiscDir(),
                          card = (dir / "card").string(), dump = (dir / "frames").string(),
                          pad = script.string();
        execl(KV_GAME_PROGRAM, "game", "--headless", "--frames", frames.c_str(), "--pad-script", pad.c_str(),
              "--dump-frames", dump.c_str(), "--disc", disc.c_str(), "--memcard", card.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The same entry in a child of this test, with the presentation and the pads set up as the program's
// options do it, noting the "GO" state in dir/go.bin.
pid_t startChild(const fs::path& dir) {
    fs::create_directories(dir / "frames");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        host::Options& o = host::options();
        o.dumpFrames = (dir / "frames").string();
        static std::string noteFile = (dir / "go.bin").string(), scriptFile = (dir / "go.pad").string();
        notedPath = noteFile.c_str();
        ee::setFieldLimit(kFields);
        ee::addVblankObserver(noteGo, nullptr);
        iop::pad::setStartHook([] { iop::pad::setInputSource(padSource, nullptr); });
        ee::addExitHook([](void*) { std::ofstream(scriptFile) << childPad.script; }, nullptr);
        char arg0[] = "game";
        char* argv[] = {arg0, nullptr};
        const int rc = SystemMain(1, argv);
        std::fflush(nullptr);
        _exit(rc & 0xFF);
    }
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool goInk(uint32_t p) { // the plain "GO" card's green (r in the low byte)
    const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
    return g > 120 && g > r + 80 && g > b + 60;
}
bool racerColour(uint32_t p) { // the bike's magenta, the rider's cyan or his helmet's orange
    const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
    return (r > 2 * g + 20 && b > 2 * g + 20) || (g > 2 * r + 20 && b > 2 * r + 20) ||
           (r > 2 * b + 20 && r > g && g > b);
}
// The dump's pixel showing (x, y) of the race's frame.
uint32_t at(const std::vector<uint32_t>& img, int x, int y) { return img[(y * 512 / H) * 640 + x]; }

bool dark(uint32_t p) { return (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF) < 24; }

std::vector<uint32_t> decode(const std::string& png, const fs::path& tmp) {
    { std::ofstream(tmp, std::ios::binary) << png; }
    int w = 0, h = 0;
    std::vector<uint32_t> px = readPng(tmp.c_str(), w, h);
    if (w != 640 || h != 512) px.clear();
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return px;
}

TEST(RaceStartPicture, TheGoFrameOfTwoRunsShowsCardTerrainAndRacers) {
    const fs::path root = scratch("race_start_picture");
    ASSERT_EQ(finish(startChild(root / "child")), 0) << readAll(root / "child" / "console.txt");
    const fs::path script = root / "child" / "go.pad";
    const pid_t a = startProgram(root / "a", script), b = startProgram(root / "b", script);
    ASSERT_EQ(finish(a), 0) << readAll(root / "a" / "console.txt");
    ASSERT_EQ(finish(b), 0);
    const GameRun runA = collect(root / "a"), runB = collect(root / "b"), runC = collect(root / "child");

    // Two runs of the program: the same console and the same pictures, frame for frame.
    EXPECT_EQ(runA.console, runB.console);
    ASSERT_EQ(runA.frames.size(), runB.frames.size());
    ASSERT_GT(runA.frames.size(), 300u);
    for (size_t i = 0; i < runA.frames.size(); ++i)
        ASSERT_EQ(runA.frames[i], runB.frames[i]) << "frame " << i;

    GoState go{};
    {
        std::ifstream in(root / "child" / "go.bin", std::ios::binary);
        in.read(reinterpret_cast<char*>(&go), sizeof go);
        ASSERT_TRUE(in) << "the child never drew GO";
    }
    // The press at the race's 35th frame ended the fly-in: the count (0.25 + 1.5 s, 88 fields) began at
    // once.
    EXPECT_LT(go.fieldGo, go.field30 + 10 + 100) << readAll(script);

    // The "GO" frame: the first dump with the green card at the centre.
    size_t goAt = runA.frames.size();
    std::vector<uint32_t> img;
    for (size_t i = 0; i < runA.frames.size() && goAt == runA.frames.size(); ++i) {
        std::vector<uint32_t> px = decode(runA.frames[i], root / "frame.png");
        int ink = 0;
        for (int y = 200; y < 248; ++y)
            for (int x = 260; x < 380; ++x) ink += goInk(at(px, x, y));
        if (ink > 200) goAt = i, img = std::move(px);
    }
    ASSERT_LT(goAt, runA.frames.size()) << "no frame shows GO";
    // The child ran the same race: its pictures are the program's.
    ASSERT_EQ(runC.frames.size(), runA.frames.size());
    EXPECT_EQ(runC.frames[goAt], runA.frames[goAt]);

    // The card: its ink inside the 188 x 60 quad round the centre, none in a band round it.
    int inside = 0, around = 0;
    for (int y = 224 - 50; y < 224 + 50; ++y)
        for (int x = 320 - 120; x < 320 + 120; ++x) {
            const bool in = x >= 320 - 94 && x < 320 + 94 && y >= 224 - 30 && y < 224 + 30;
            (in ? inside : around) += goInk(at(img, x, y));
        }
    EXPECT_GT(inside, 1500);
    EXPECT_EQ(around, 0);

    // The horizon: where the camera's forward direction, laid flat, meets the screen. Below it every row
    // is terrain (nothing left dark); above it the night sky.
    const _matrix4& m = go.toCamera;
    const _vector3d ahead = {m.M[0][2], 0, m.M[2][2]}; // the camera's z axis in the world, flattened
    _vector3d c;
    {
        _matrix4 r = m;
        r.M[3][0] = r.M[3][1] = r.M[3][2] = 0;
        M4_TransformVerts(&r, &c, &ahead, 1);
    }
    ASSERT_GT(c.z, 0.0f);
    const int horizon = static_cast<int>(224.0f + 512.0f * 0.9f * c.y / c.z);
    ASSERT_GT(horizon, 20);
    ASSERT_LT(horizon, H - 40);
    for (int y = horizon + 6; y < H - 4; y += 4) { // the display's last four rows stay black
        int lit = 0;
        for (int x = 0; x < W; ++x) lit += !dark(at(img, x, y));
        EXPECT_GT(lit, W * 97 / 100) << "row " << y << ", horizon " << horizon;
    }

    // The racers: each bike's frame 40 above its position and its rider's chest 120 above (world y
    // points down), wherever they fall on the screen.
    int racer0 = 0;
    for (u32 i = 0; i < go.racers; ++i)
        for (const f32 up : {40.0f, 120.0f}) {
            const _vector3d p = {go.bike[i].x, go.bike[i].y - up, go.bike[i].z};
            M4_TransformVerts(&go.toCamera, &c, &p, 1);
            if (c.z < 50.0f) continue;
            const f32 sx = 320.0f + 512.0f * c.x / c.z, sy = 224.0f + 512.0f * 0.9f * c.y / c.z;
            if (sx < 0 || sx >= W || sy < 0 || sy >= H) continue;
            const int r = std::max(3, static_cast<int>(512.0f * 60.0f / c.z));
            bool seen = false;
            for (int y = std::max(0, int(sy) - r); y <= std::min(H - 1, int(sy) + r) && !seen; ++y)
                for (int x = std::max(0, int(sx) - r); x <= std::min(W - 1, int(sx) + r) && !seen; ++x)
                    seen = racerColour(at(img, x, y));
            EXPECT_TRUE(seen) << "racer " << i << " " << up << " up at (" << sx << ", " << sy << ")";
            racer0 += i == 0;
        }
    EXPECT_EQ(racer0, 2);
    if (!std::getenv("KV_KEEP_RACE_START")) fs::remove_all(root);
}

} // namespace
