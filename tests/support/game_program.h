// The game program itself (build/game or build/game-alt) run headless on the virtual clock, in a child
// process, with a pad script and a memory-card folder of its own. Each run has a folder under the test's
// temporary directory holding the script, the console (stdout and stderr together), the frame hashes
// (--frame-hashes: a line "FIELD HASH" per displayed frame) and, unless the run names another, the card.
// Tests built with kv_add_game_test have KV_GAME_BINARY and KV_GAME_ALT_BINARY.
#pragma once
#include "tests/support/sanitizer_notice.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace gameprogram {

namespace fs = std::filesystem;

struct Launch {
    std::string padScript;         // the script's text (platform/host/pad_script.h); empty: no script
    uint64_t frames = 1500;        // fields to run (50 a second)
    fs::path card;                 // memory-card folder; empty: "card" in the run's folder, made empty
    bool alt = false;              // game-alt instead of game
    std::vector<std::string> args; // more host or game options
};

struct GameRun {
    int exitCode = -1; // -1 when the program did not exit by itself (a signal)
    std::string console;
    std::vector<std::pair<uint64_t, uint64_t>> frames; // field, hash of the picture shown from it
    fs::path dir;
    fs::path card;

    // One hash over every displayed frame's field and hash, in order (64-bit FNV-1a).
    uint64_t framesHash() const {
        uint64_t x = 0xcbf29ce484222325ull;
        for (const auto& f : frames)
            for (uint64_t v : {f.first, f.second})
                for (int b = 0; b < 8; ++b) {
                    x ^= (v >> (8 * b)) & 0xFF;
                    x *= 0x100000001b3ull;
                }
        return x;
    }
};

namespace detail {

struct Started {
    pid_t pid = -1;
    GameRun run;
};

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Started start(const std::string& name, const Launch& s) {
    Started st;
    GameRun& r = st.run;
    r.dir = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    r.card = s.card.empty() ? r.dir / "card" : s.card;
    fs::create_directories(r.card);
    const fs::path script = r.dir / "pad.txt", hashes = r.dir / "frames.txt", out = r.dir / "console.txt";
    std::vector<std::string> argv = {s.alt ? KV_GAME_ALT_BINARY : KV_GAME_BINARY,
                                     "--headless",
                                     "--disc",
                                     std::getenv("KV_TEST_DISC"),
                                     "--memcard",
                                     r.card.string(),
                                     "--frames",
                                     std::to_string(s.frames),
                                     "--frame-hashes",
                                     hashes.string()};
    if (!s.padScript.empty()) {
        std::ofstream(script) << s.padScript;
        argv.push_back("--pad-script");
        argv.push_back(script.string());
    }
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&st.pid, cargv[0], &fa, nullptr, cargv.data(), environ) != 0) st.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return st;
}

inline GameRun finish(Started& st) {
    GameRun& r = st.run;
    int status = 0;
    if (st.pid > 0 && waitpid(st.pid, &status, 0) == st.pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    r.console = withoutSanitizerNotice(readAll(r.dir / "console.txt"));
    std::ifstream in(r.dir / "frames.txt");
    unsigned long long field = 0, hash = 0;
    std::string h;
    while (in >> field >> h) {
        hash = std::strtoull(h.c_str(), nullptr, 16);
        r.frames.emplace_back(field, hash);
    }
    return std::move(r);
}

} // namespace detail

// Runs the program once and waits for it. `name` names the run's folder (unique within the test).
inline GameRun runGame(const std::string& name, const Launch& s) {
    detail::Started st = detail::start(name, s);
    return detail::finish(st);
}

// Several runs side by side, each in its own process and folder; returns when all have ended, in order.
inline std::vector<GameRun> runGames(const std::vector<std::pair<std::string, Launch>>& runs) {
    std::vector<detail::Started> started;
    for (const auto& [name, s] : runs) started.push_back(detail::start(name, s));
    std::vector<GameRun> out;
    for (auto& st : started) out.push_back(detail::finish(st));
    return out;
}

// Where the console has each line in the given order (each found after the previous one); on the first
// one missing returns false and names it in `missing`.
inline bool inOrder(const std::string& console, std::initializer_list<const char*> lines,
                    std::string* missing = nullptr) {
    size_t at = 0;
    for (const char* line : lines) {
        const size_t next = console.find(line, at);
        if (next == std::string::npos) {
            if (missing) *missing = line;
            return false;
        }
        at = next + 1;
    }
    return true;
}

} // namespace gameprogram
