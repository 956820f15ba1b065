// The program's entry in a child process on the virtual clock: the boot's legal waits, the first front
// end handing over the start values, a race restarted and then quit, and a disc without what the boot
// needs.
#include "Bases/MODEL/model.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_stdio.h"
#include "platform/ee/ee_pump.h"
#include "platform/iop/folders.h"
#include "platform/iop/libpad_control.h"
#include "platform/host/options.h"
#include "GameOptions.h"
#include "Frontend/FEMainmenuScreen.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int SystemMain(int argc, char** argv);

namespace {

namespace fs = std::filesystem;

struct EntryRun {
    int exitCode = -1;
    std::string console; // stdout and stderr, with "@<field>" lines every 50 fields
};

// The player at the boot screens, answering what each shows: Cross on the language choice (after the
// Down presses given), Start on the title, Cross on every menu after it (their first choices: one player,
// the first rider and bike, Baja, its first track). A press is held for 4 fields, then released for 4. Each
// screen that becomes current is printed as "@screen N" with the game language.
namespace bootpads {
int downs = 0; // Down presses on the language choice before its Cross
int lastScreen = -1, downsDone = 0;
uint64_t since = 0;
uint16_t held = 0;
void source(void*, uint64_t field, iop::pad::Input* ports) {
    ports[0].present = true;
    const int screen = Viza ? SM_GetCurScreen() : -1;
    if (screen != lastScreen) {
        std::printf("@screen %d at %llu language %d\n", screen, static_cast<unsigned long long>(field),
                    CRqGame::gameOptions ? CRqGame::gameOptions->_language : -1);
        lastScreen = screen;
        since = field;
    }
    if (held) { // release after 4 fields
        if (field - since >= 4) {
            held = 0;
            since = field;
        }
    } else if (field - since >= 4) {
        uint16_t b = 0;
        if (screen == 32)
            b = downsDone < downs ? iop::pad::kDown : iop::pad::kCross;
        else if (screen == 30)
            b = iop::pad::kStart;
        else if (screen > 0)
            b = iop::pad::kCross; // the menus' first choices
        if (b) {
            if (b == iop::pad::kDown) ++downsDone;
            held = b;
            since = field;
        }
    }
    ports[0].buttons = held;
}
// In place of the host's choice when the pad library starts.
void install() {
    iop::pad::setStartHook([] { iop::pad::setInputSource(source, nullptr); });
}
} // namespace bootpads

// Runs the entry in a child until fields vertical blanks have passed (or it returns), the boot screens'
// player at the pad; setup runs in the child first.
EntryRun runEntry(const std::string& disc, uint64_t fields, void (*setup)() = nullptr) {
    const std::string out = testing::TempDir() + "entry_console_" + std::to_string(getpid()) + ".txt";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        iop::setDiscFolder(disc.c_str());
        ee::setFieldLimit(fields);
        ee::addVblankObserver(
            [](void*, uint64_t field) {
                if (field % 50 == 0) std::printf("@%llu\n", static_cast<unsigned long long>(field));
            },
            nullptr);
        bootpads::install();
        if (setup) setup();
        char arg0[] = "game";
        char* argv[] = {arg0, nullptr};
        const int rc = SystemMain(1, argv);
        std::fflush(nullptr);
        _exit(rc & 0xFF);
    }
    EntryRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    r.console = s.str();
    if (!std::getenv("KV_KEEP_ENTRY_CONSOLE")) fs::remove(out);
    return r;
}

// The last "@<field>" mark before text, or -1 when text is not there.
long fieldBefore(const std::string& console, const std::string& text) {
    const size_t at = console.find(text);
    if (at == std::string::npos) return -1;
    const size_t mark = console.rfind("\n@", at);
    return mark == std::string::npos ? 0 : std::atol(console.c_str() + mark + 2);
}

// A disc folder with only the named files of the sample disc.
std::string partialDisc(const std::string& name, std::initializer_list<const char*> files) {
    const fs::path src = host::defaultDiscDir();
    const fs::path dst = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    fs::remove_all(dst);
    for (const char* f : files) {
        fs::create_directories((dst / f).parent_path());
        fs::copy(src / f, dst / f, fs::copy_options::recursive);
    }
    return dst.string();
}

TEST(Entry, TheBootWaitsOutTheLegalScreensThenRacesTheStartValues) {
    const EntryRun r = runEntry(host::defaultDiscDir(), 1000);
    EXPECT_EQ(r.exitCode, 0) << r.console;
    // Two waits of 300 fields each before the first front end.
    EXPECT_GE(fieldBefore(r.console, "Before Frontend Used Mem"), 550) << r.console;
    const char* order[] = {"filename COMMON\\rq02dat.bin",
                           "Before Frontend Used Mem",
                           "Frontend done, sending WorldFile b01.bin.",
                           "After Frontend Used Mem",
                           "Used Mem Game Start",
                           "Init Game"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t next = r.console.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << r.console;
        at = next;
    }
    EXPECT_EQ(r.console.find("SOAK TEST COUNT"), std::string::npos);
    EXPECT_EQ(r.console.find("sdrdrv:"), std::string::npos) << r.console;
}

// The boot as a player sees it, the memory card empty: the legal and logo screens (300 fields each), the
// language choice (Down, Down, Cross: Italian), the memory-card screen passing the empty card on, the
// title, Start, the main menu; from there today's race of the start values.
TEST(Entry, TheBootRunsFromTheLegalScreensThroughTheLanguageAndTheTitleToTheMenu) {
    bootpads::downs = 2;
    const EntryRun r = runEntry(host::defaultDiscDir(), 900);
    bootpads::downs = 0;
    EXPECT_EQ(r.exitCode, 0) << r.console;
    const char* order[] = {"filename COMMON\\rq02dat.bin",
                           "Before Frontend Used Mem",
                           "@screen 32 at ",
                           "FREE MEMCARD SIZE",
                           "@screen 30 at ",
                           "@screen 29 at ",
                           "Frontend done, sending WorldFile b01.bin.",
                           "Init Game"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t next = r.console.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << r.console;
        at = next;
    }
    const auto fieldOf = [&](const char* screen) {
        const size_t p = r.console.find(screen);
        return std::atol(r.console.c_str() + p + std::strlen(screen));
    };
    EXPECT_GE(fieldOf("@screen 32 at "), 600); // both legal screens' waits are over
    EXPECT_NE(r.console.find("@screen 30 at " + std::to_string(fieldOf("@screen 30 at ")) + " language 2"),
              std::string::npos)
        << r.console;
    EXPECT_LT(fieldOf("@screen 29 at "), fieldOf("@screen 30 at ") + 20);
    EXPECT_EQ(r.console.find("Legal:"), std::string::npos)
        << r.console; // the legal image and the logo are there
}

TEST(Entry, WhatTheBootNeedsIsNamedWhenMissing) {
    const struct {
        const char* disc;
        std::initializer_list<const char*> files;
        const char* message;
    } rows[] = {
        {"no_pack", {"SYSTEM", "frontend"}, "COMMON\\rq02dat.bin is missing"},
        {"no_menu",
         {"SYSTEM", "COMMON/rq02dat.bin", "frontend/uni18.fnt"},
         "frontend\\FE_game.exp is missing"},
    };
    for (const auto& row : rows) {
        const EntryRun r = runEntry(partialDisc(row.disc, row.files), 2000);
        EXPECT_EQ(r.exitCode, 1) << row.disc << "\n" << r.console;
        EXPECT_NE(r.console.find(row.message), std::string::npos) << r.console;
        EXPECT_EQ(r.console.find("Before Frontend"), std::string::npos) << r.console;
        fs::remove_all(fs::path(testing::TempDir()) /
                       (std::string(row.disc) + "_" + std::to_string(getpid())));
    }
}

// The race's pause flags set from the vertical blank while a race runs, as the pause menu would: first
// "Restart Race", then in the rebuilt race "Exit Race".
namespace restart {
bool raceBuilt = false;
int phase = 0; // 0 restart next, 1 exit next, 2 done
uint64_t builtAt = 0, lastField = 0;
void (*consolePrint)(const char*) = nullptr;
X_FILE* (*discOpen)(const char*, const char*) = nullptr;

void print(const char* text) {
    if (std::strstr(text, "Init RQ Game")) {
        raceBuilt = true;
        builtAt = lastField;
    }
    consolePrint(text);
}
X_FILE* open(const char* name, const char* mode) {
    std::printf("@open %s\n", name);
    return discOpen(name, mode);
}
void onField(void*, uint64_t field) {
    lastField = field;
    if (!raceBuilt || field - builtAt < 150 || phase >= 2) return;
    CModel* m = CModel::modelPtr;
    const s32 id = CRqGame::pauseId;
    if (!m || id < 0 || static_cast<size_t>(id) >= m->objects.size()) return;
    auto* p = dynamic_cast<CPauseObj*>(m->objects[static_cast<size_t>(id)]);
    if (!p) return;
    if (phase == 0) {
        p->pauseObjData.restartGame = 1;
        std::printf("@restart\n");
    } else {
        p->pauseObjData.exitGame = 1;
        std::printf("@exit\n");
    }
    ++phase;
    raceBuilt = false; // nothing is touched again until the next race is built
}
void install() {
    x_InitSTDIO();
    consolePrint = x_StdioHooks.FnPrint;
    discOpen = x_StdioHooks.FnOpen;
    x_StdioHooks.FnPrint = print;
    x_StdioHooks.FnOpen = open;
    ee::addVblankObserver(onField, nullptr);
}
} // namespace restart

TEST(Entry, ARestartedRaceThenAQuitGoBackToTheMenusOnce) {
    const EntryRun r = runEntry(host::defaultDiscDir(), 1400, restart::install);
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_GE(fieldBefore(r.console, "Before Frontend Used Mem"), 550) << r.console;
    const size_t restartAt = r.console.find("@restart"), exitAt = r.console.find("@exit");
    ASSERT_NE(restartAt, std::string::npos) << r.console;
    ASSERT_NE(exitAt, std::string::npos) << r.console;
    // The restart builds the race again without a front end or a soak count.
    const std::string restarted = r.console.substr(restartAt, exitAt - restartAt);
    EXPECT_NE(restarted.find("After Frontend Used Mem"), std::string::npos) << restarted;
    EXPECT_NE(restarted.find("Init RQ Game"), std::string::npos) << restarted;
    EXPECT_EQ(restarted.find("SOAK TEST COUNT"), std::string::npos) << restarted;
    EXPECT_EQ(restarted.find("Before Frontend"), std::string::npos) << restarted;
    EXPECT_EQ(r.console.find("SOAK TEST COUNT"), r.console.find("SOAK TEST COUNT = 1\n"));
    // The quit counts one race, loads the menu resource again and a player's race follows.
    const std::string after = r.console.substr(exitAt);
    const char* order[] = {"SOAK TEST COUNT = 1\n",       "Before Frontend Used Mem",
                           "@open frontend\\FE_game.exp", "Frontend done, sending WorldFile b01.bin.",
                           "Used Mem Game Start",         "Init Game"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t next = after.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << after;
        at = next;
    }
    EXPECT_EQ(after.find("SOAK TEST COUNT = 2"), std::string::npos);
}

// One player's Freestyle race chosen at the pad: the boot screens, then on the menus one player, the first
// rider and bike, Freestyle (three Downs on the event type) and its first track; in the race Start, the
// pause menu's "Exit Race" (two Downs) and yes. The menus open again on the main menu, the same item
// highlighted.
namespace singlerace {
int lastScreen = -1, downs = 0, raceStep = 0, menusSeen = 0;
uint64_t since = 0, raceFrom = 0;
uint16_t held = 0;
// The race's presses, 40 fields apart once the race has run 400 fields: Start (held), Down, Down, Cross
// (Exit Race), Down, Cross (yes).
constexpr uint16_t kRace[] = {iop::pad::kStart, iop::pad::kDown, iop::pad::kDown,
                              iop::pad::kCross, iop::pad::kDown, iop::pad::kCross};
void source(void*, uint64_t field, iop::pad::Input* ports) {
    ports[0].present = true;
    const int screen = Viza ? SM_GetCurScreen() : -1;
    if (screen != lastScreen) {
        std::printf("@screen %d at %llu\n", screen, static_cast<unsigned long long>(field));
        if (screen == 29 && ++menusSeen == 2) std::printf("@main menu item %d\n", modenum_mm);
        if (screen == -1 && lastScreen == 24) raceFrom = field;
        lastScreen = screen;
        since = field;
    }
    if (held) {
        // The race pauses on a held Start: five of its frames.
        if (field - since >= (held == iop::pad::kStart && screen == -1 ? 24u : 4u)) {
            held = 0;
            since = field;
        }
    } else if (screen == -1 && raceFrom) {
        if (raceStep < 6 && field >= raceFrom + 400 + 40u * static_cast<unsigned>(raceStep)) {
            held = kRace[raceStep++];
            since = field;
        }
    } else if (field - since >= 4 && menusSeen < 2) {
        uint16_t b = iop::pad::kCross;
        if (screen == 30) b = iop::pad::kStart;
        if (screen == 28 && downs < 3) {
            b = iop::pad::kDown;
            ++downs;
        }
        if (screen > 0) {
            held = b;
            since = field;
        }
    }
    ports[0].buttons = held;
}
void install() {
    iop::pad::setStartHook([] { iop::pad::setInputSource(source, nullptr); });
}
} // namespace singlerace

TEST(Entry, OnePlayersFreestyleRaceFromTheMenusAndBackToTheMainMenu) {
    const EntryRun r = runEntry(host::defaultDiscDir(), 3000, singlerace::install);
    EXPECT_EQ(r.exitCode, 0) << r.console;
    const char* order[] = {
        "@screen 29 at ", "@screen 23 at ",     "@screen 21 at ",
        "@screen 28 at ", "@screen 24 at ",     "Frontend done, sending WorldFile f01.bin.",
        "Init Game",      "@screen -1 at ",     "SOAK TEST COUNT = 1\n",
        "@screen 29 at ", "@main menu item 0\n"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t next = r.console.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << r.console;
        at = next;
    }
}

} // namespace
