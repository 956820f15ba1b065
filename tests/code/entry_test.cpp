// The program's entry in a child process on the virtual clock: the boot's legal waits, the first front
// end handing over the start values, a race, and a disc without what the boot needs.
#include "platform/ee/ee_pump.h"
#include "platform/iop/folders.h"
#include "platform/host/options.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// Runs the entry in a child until fields vertical blanks have passed (or it returns).
EntryRun runEntry(const std::string& disc, uint64_t fields) {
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
    fs::remove(out);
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
    const EntryRun r = runEntry(host::defaultDiscDir(), 700);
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

} // namespace
