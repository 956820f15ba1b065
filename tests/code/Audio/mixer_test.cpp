// The mixer's channel choice: group limits, displacement of the least important reader of the group,
// unsigned priorities; prepare and mix around the frame.
#include "Audio/Mixer.h"
#include "Audio/SoundParams.h"
#include "Audio/SoundReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A reader that only records what the mixer does to it.
struct Fake : CSoundReader {
    int stops = 0, pre = 0, post = 0;
    bool done = false;
    f32 lastVolume = -1;
    Fake(s32 prio, s32 grp) {
        flags = 7;
        priority = prio;
        group = grp;
    }
    void stop() override { ++stops; }
    void reset() override {}
    bool finished() override { return done; }
    void preMaintenance(CSoundParams& p) override {
        ++pre;
        lastVolume = p.volume;
    }
    void postMaintenance() override { ++post; }
    CSoundReader* clone() override { return nullptr; }
};

TEST(Mixer, GroupLimitAndDisplacement) {
    struct Case {
        const char* what;
        s32 limit;
        std::vector<s32> priorities;
        std::vector<s32> channels; // expected answers in request order
        int stoppedIndex;          // which earlier reader was stopped, -1 none
    } cases[] = {
        {"third displaces the least important", 2, {100, 300, 200}, {0, 1, 1}, 1},
        {"equal priorities refuse the third", 2, {300, 300, 300}, {0, 1, -1}, -1},
        {"negative priority displaces nobody", 2, {100, 300, -5}, {0, 1, -1}, -1},
        {"anyone displaces a negative priority", 2, {-5, 300, 900}, {0, 1, 0}, 0},
        {"no limit entry: never a channel", -1, {100}, {-1}, -1},
    };
    for (const Case& c : cases) {
        CMixer m(20, 0x17);
        EXPECT_EQ(m.soundType, 7u);
        if (c.limit >= 0) m.soundGroupLimits[1] = c.limit;
        std::vector<std::unique_ptr<Fake>> readers;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            readers.push_back(std::make_unique<Fake>(c.priorities[i], 1));
            EXPECT_EQ(m.allocateChannel(readers.back().get()), c.channels[i]) << c.what << " reader " << i;
        }
        for (size_t i = 0; i < readers.size(); ++i)
            EXPECT_EQ(readers[i]->stops, static_cast<int>(i) == c.stoppedIndex ? 1 : 0)
                << c.what << " reader " << i;
    }
}

TEST(Mixer, SameReaderTwiceGetsItsChannelAndOtherGroupsAreUntouched) {
    CMixer m(20, 7);
    m.soundGroupLimits[1] = 1;
    m.soundGroupLimits[2] = 3;
    Fake a(500, 1), b(100, 1), other(900, 2);
    EXPECT_EQ(m.allocateChannel(&other), 0);
    EXPECT_EQ(m.allocateChannel(&a), 1);
    EXPECT_EQ(m.allocateChannel(&a), 1);
    // Group 1 is full: b may only take a's channel, never the other group's, though 18 are free.
    EXPECT_EQ(m.allocateChannel(&b), 1);
    EXPECT_EQ(a.stops, 1);
    EXPECT_EQ(other.stops, 0);
    // A group below its limit takes the first free channel even when it could displace.
    Fake c(50, 2);
    EXPECT_EQ(m.allocateChannel(&c), 2);
    EXPECT_EQ(other.stops, 0);
}

TEST(Mixer, PrepareAndMixDriveUnfinishedReadersThenFreeEveryChannel) {
    CMixer m(4, 7);
    m.soundGroupLimits[0] = 4;
    Fake a(0, 0), b(0, 0);
    b.done = true;
    ASSERT_EQ(m.allocateChannel(&a), 0);
    ASSERT_EQ(m.allocateChannel(&b), 1);
    m.getChannelParams(0).volume = 0.25f;
    m.prepare();
    EXPECT_TRUE(m.locked);
    m.mix();
    EXPECT_FALSE(m.locked);
    EXPECT_EQ(a.pre, 1);
    EXPECT_EQ(a.post, 1);
    EXPECT_EQ(a.lastVolume, 0.25f);
    EXPECT_EQ(b.pre + b.post, 0);
    for (CSoundReader* r : m.channels) EXPECT_EQ(r, nullptr);
}

TEST(SoundParams, DefaultRecord) {
    CSoundParams p;
    EXPECT_EQ(p.volume, 0.0f);
    EXPECT_EQ(p.pan, 0.0f);
    EXPECT_EQ(p.pitchMultiplier, 1.0f);
    EXPECT_EQ(p.hiCutoff, 0.0f);
    EXPECT_EQ(p.loCutoff, 22000.0f);
    EXPECT_TRUE(p.useFilters);
    EXPECT_EQ(p.timestamp, 0.0f);
}

} // namespace
