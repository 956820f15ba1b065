#include "platform/host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    int count;
    std::vector<std::string> rest;
};

Parsed parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    words.insert(words.begin(), "game");
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Parsed p{host::parseOptions(static_cast<int>(words.size()), argv.data()), {}};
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
    Parsed p = parse({"--disc",        "/d",          "-lang",        "--memcard",    "/m",
                      "--headless",    "--frames",    "500",          "--screenshot", "s.png",
                      "--dump-frames", "f",           "--pad-script", "p.txt",        "--audio-out",
                      "a.wav",         "--arena-mib", "64",           "--demo",       "x"});
    const host::Options& o = host::options();
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.rest, (std::vector<std::string>{"game", "-lang", "--demo", "x"}));
    EXPECT_EQ(o.disc, "/d");
    EXPECT_EQ(o.memcard, "/m");
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.realClock); // headless defaults to the virtual clock
    EXPECT_EQ(o.frames, 500u);
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.dumpFrames, "f");
    EXPECT_EQ(o.padScript, "p.txt");
    EXPECT_EQ(o.audioOut, "a.wav");
    EXPECT_EQ(o.arenaMiB, 64u);
}

TEST_F(Options, ClockFollowsTheWindowUnlessGiven) {
    parse({});
    EXPECT_TRUE(host::options().realClock);
    parse({"--clock", "virtual"});
    EXPECT_FALSE(host::options().realClock);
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

} // namespace
