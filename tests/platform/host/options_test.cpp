/*
 * Checks how a command line is divided between the host's options and the game's own words, and
 * which options and values are refused. The in-process tests pass word lists through one helper,
 * then read its result, the global host options the parser fills and, for refusals, the text on
 * stderr. Because those options are shared by the whole program, a fixture puts them back after
 * each such test. The last test runs the built game through the shell instead and looks at its
 * exit code and stderr.
 */
#include "platform/host/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// What the parser leaves behind: count is its return value, -1 on refusal, and rest holds copies
// of the words still in argv, program name first. After a refusal rest stays empty.
struct Parsed {
    int count;
    std::vector<std::string> rest;
};

// The list is taken by value because argv needs writable characters that live through the call.
Parsed parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    // The program name goes in before any pointer is taken, since an insertion moves the strings
    // and would leave earlier pointers dangling.
    words.insert(words.begin(), "game");
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Parsed p{host::parseOptions(static_cast<int>(words.size()), argv.data()), {}};
    // The kept words are read from the front of the same argv, so this relies on the parser
    // closing the gaps in place. They are copied because the pointers die with words.
    for (int i = 0; p.count > 0 && i < p.count; ++i) p.rest.push_back(argv[i]);
    return p;
}

class Options : public ::testing::Test {
  protected:
    void SetUp() override { saved = host::options(); }
    void TearDown() override { host::options() = saved; }
    host::Options saved;
};

TEST_F(Options, HostOptionsAreTakenOutAndTheRestPassesThrough) {
    Parsed p = parse({"--disc",
                      "/d",
                      "-lang",
                      "--memcard",
                      "/m",
                      "--headless",
                      "--frames",
                      "500",
                      "--screenshot",
                      "s.png",
                      "--dump-frames",
                      "f",
                      "--pad-script",
                      "p.txt",
                      "--audio-out",
                      "a.wav",
                      "--arena-mib",
                      "64",
                      "-demo",
                      "x",
                      "--frame-hashes",
                      "h.txt",
                      "--screenshot-at",
                      "1200"});
    const host::Options& o = host::options();
    // Of 25 words, ten options with a value and --headless take 21, leaving 4. An assertion, as
    // the checks below mean nothing after a refusal.
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.rest, (std::vector<std::string>{"game", "-lang", "-demo", "x"}));
    EXPECT_EQ(o.disc, "/d");
    EXPECT_EQ(o.memcard, "/m");
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.realClock); // headless defaults to the virtual clock
    EXPECT_EQ(o.frames, 500u);
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.screenshotAt, 1200u);
    EXPECT_EQ(o.dumpFrames, "f");
    EXPECT_EQ(o.frameHashes, "h.txt");
    EXPECT_EQ(o.padScript, "p.txt");
    EXPECT_EQ(o.audioOut, "a.wav");
    EXPECT_EQ(o.arenaMiB, 64u);
}

TEST_F(Options, ClockFollowsTheWindowUnlessGiven) {
    parse({});
    EXPECT_TRUE(host::options().realClock);
    parse({"--clock", "virtual"});
    EXPECT_FALSE(host::options().realClock);
    // An explicit clock wins over the virtual one that --headless alone would choose.
    parse({"--headless", "--clock", "real"});
    EXPECT_TRUE(host::options().realClock);
}

TEST_F(Options, BadValuesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},         {"--frames", "-3"},     {"--frames", "ten"}, {"--clock", "fast"},
        {"--arena-mib", "3"}, {"--arena-mib", "129"}, {"--disc"},          {"--audio-out"},
    };
    for (const auto& b : bad) EXPECT_EQ(parse(b).count, -1) << b[0] << (b.size() > 1 ? " " + b[1] : "");
}

TEST_F(Options, NumbersAreWholeAndInRange) {
    struct Case {
        const char* option;
        const char* value;
        bool ok;
        uint64_t frames;
    };
    // Both ends of each range are tried with their neighbours outside. 18446744073709551616 is
    // 2^64 and 18446744073709551680 is 2^64 + 64: cut to 64 bits they would become 0 and 64, both
    // in range, so overflow has to be noticed during conversion.
    const Case cases[] = {
        {"--frames", "0", true, 0},
        {"--frames", "4294967295", true, 4294967295u},
        {"--frames", "4294967296", false, 0},
        {"--frames", "99999999999999999999999", false, 0},
        {"--frames", "18446744073709551616", false, 0},
        {"--frames", "+5", false, 0},
        {"--frames", " 5", false, 0},
        {"--frames", "5x", false, 0},
        {"--frames", "", false, 0},
        {"--screenshot-at", "1", true, 0},
        {"--screenshot-at", "4294967295", true, 0},
        {"--screenshot-at", "0", false, 0},
        {"--screenshot-at", "4294967296", false, 0},
        {"--arena-mib", "4", true, 0},
        {"--arena-mib", "128", true, 0},
        {"--arena-mib", "+64", false, 0},
        {"--arena-mib", "18446744073709551680", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
        testing::internal::CaptureStderr();
        const int n = parse({c.option, c.value}).count;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(n, c.ok ? 1 : -1);
        // A zero in frames means there is nothing to compare, as in the rows for other options.
        if (c.ok && c.frames) { EXPECT_EQ(host::options().frames, c.frames); }
        if (!c.ok) {
            EXPECT_NE(said.find(std::string(c.option) + " takes a whole number from"), std::string::npos)
                << said;
        }
    }
}

TEST_F(Options, UnknownDoubleDashOptionsAreRefused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse({"--frmes", "100"}).count, -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown option '--frmes'"), std::string::npos);
    EXPECT_EQ(parse({"-lang", "fr"}).count, 3); // single-dash and plain words are the game's
}

// The real program: a misspelt option, a missing value and numbers out of range stop it with code 2 and
// the list of options.
TEST(GameOptions, BadOptionsStopTheGameWithCode2AndTheList) {
    const char* buildDir = std::getenv("KV_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    const std::string game = std::string(buildDir) + "/game";
    ASSERT_TRUE(std::filesystem::exists(game)) << "no game program in " << buildDir;
    // The memcard option serves here as a writable directory for the game's stderr.
    const std::string out = host::options().memcard + "/options.out";
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--frmes 100", "unknown option '--frmes'"},
        {"--frames", "--frames takes a whole number"},
        {"--frames 99999999999999999999999", "--frames takes a whole number from 0 to 4294967295"},
        {"--frames +5", "--frames takes a whole number from 0 to 4294967295, not '+5'"},
        {"--arena-mib 200", "--arena-mib takes a whole number from 4 to 128, not '200'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The shell consumes the redirections, so a bare --frames really is the last argument.
        // Each run truncates the file, leaving only its own messages to search.
        const std::string cmd = game + " --headless " + c.args + " >/dev/null 2>" + out;
        const int status = std::system(cmd.c_str());
        // The exit code is meaningful only if the process ended normally, not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("usage: "), std::string::npos) << text;
        EXPECT_NE(text.find("--arena-mib N"), std::string::npos) << text;
    }
}

} // namespace
