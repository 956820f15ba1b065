// The sample disc's sound banks read back by the game's own loaders: every named master-bank sub-file is
// a sample, the idles loop, sub-file 92 is the envelope map, the indoor and world banks hold what the
// race and the worlds name, and the mixing settings carry 13 numbers.
#include "Audio/Envelope.h"
#include "Audio/SoundFactory.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/rq/RQSoundIDs.h"
#include "audio_fixture.h"
#include "sound_banks.h"
#include "platform/iop/spu2.h"
#include "support/print_capture.h"

#include <cstdio>
#include <vector>

namespace {

using namespace audiotest;

class DiscBanks : public AudioTest {};

TEST_F(DiscBanks, MasterBankGivesEveryNamedIdInOrder) {
    Bank bank(mkdisc::buildMasterBank());
    CFileManager fm;
    ASSERT_TRUE(fm.checkPackedFile(bank.data(), bank.size(), "rq02Audi.bin"));
    EXPECT_EQ(fm.getSubFileCount(bank.data()), mkdisc::kMasterSubFiles);
    for (s32 i = 0; i < 84; ++i) {
        const u32 sub = CRQSoundIDs::masterBank[i].subFile;
        const bool idle = sub == 8 || sub == 28 || sub == 44 || sub == 45;
        auto* h = static_cast<_SampleHeaderDisc*>(fm.loadSubFile(bank.data(), sub));
        EXPECT_EQ(h->looped, idle ? 1 : 0) << sub;
        EXPECT_EQ(h->sampleRate, 22050) << sub;
        EXPECT_GT(h->length, 16 * 10) << sub;
        ASSERT_EQ(CSoundFactory::loadSound(bank.data(), sub, 0), i) << sub;
    }
    CSoundFactory::initDefaultEnvelopes(bank.data());
    CEnvelopeMap* map = CSoundFactory::getDefaultEnvelopes();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getEnvelope(0, 1)->evaluate(0), 1.0f);
    EXPECT_EQ(map->getEnvelope(0, 1)->evaluate(150), 0.0f);
    EXPECT_EQ(map->getEnvelope(1, 2)->evaluate(-10), 0.0f);
    EXPECT_EQ(map->getEnvelope(1, 2)->evaluate(10), 1.0f);
    EXPECT_EQ(map->getEnvelope(2, 4)->evaluate(10), 0.0f);
    EXPECT_EQ(map->getEnvelope(3, 1)->evaluate(10), 1.0f);
    EXPECT_EQ(map->data.size(), 4u);
}

TEST_F(DiscBanks, IndoorAndWorldBanks) {
    Bank indoor(mkdisc::buildIndoorBank());
    for (u32 sub : {8u, 10u, 16u, 18u, 9u, 11u, 17u, 19u, 2u, 6u, 7u})
        EXPECT_GE(CSoundFactory::loadSound(indoor.data(), sub, 0), 0);
    Bank world(mkdisc::buildWorldBank(3));
    CFileManager fm;
    ASSERT_TRUE(fm.checkPackedFile(world.data(), world.size(), "snd_b01.bin"));
    EXPECT_EQ(fm.getSubFileCount(world.data()), mkdisc::kWorldSamples + 1);
    auto* amb = static_cast<_SampleHeaderDisc*>(fm.loadSubFile(world.data(), mkdisc::kWorldAmbientIndex));
    EXPECT_EQ(amb->looped, 1);
    for (u32 i = 0; i + 1 < fm.getSubFileCount(world.data()); ++i)
        EXPECT_GE(CSoundFactory::loadSound(world.data(), i, 0), 0) << i;
}

// A looped tone must wrap without a seam: padding after the last period (the encoder fills the last
// 28-sample block) is heard once per loop and adds a false cycle, which made the idle read 2.4 % sharp.
// Every period of the decoded loop, the one across the wrap included, is as long as the others.
TEST_F(DiscBanks, LoopedTonesWrapOnAWholePeriod) {
    Bank master(mkdisc::buildMasterBank());
    Bank world(mkdisc::buildWorldBank(3));
    const struct {
        const Bank* bank;
        u32 sub;
    } loops[] = {
        {&master, 8}, {&master, 28}, {&master, 44}, {&master, 45}, {&world, mkdisc::kWorldAmbientIndex}};
    CFileManager fm;
    for (const auto& l : loops) {
        auto* h = static_cast<_SampleHeaderDisc*>(fm.loadSubFile(l.bank->data(), l.sub));
        ASSERT_EQ(h->looped, 1) << l.sub;
        const u8* adpcm = reinterpret_cast<const u8*>(h) + 64;
        std::vector<s16> pcm;
        s32 p1 = 0, p2 = 0;
        for (s32 b = 0; b < h->length / 16; ++b) {
            s16 d[28];
            ASSERT_TRUE(iop::adpcmDecodeBlock(adpcm + 16 * b, d, p1, p2));
            pcm.insert(pcm.end(), d, d + 28);
        }
        // Rising zero crossings around the loop, wrapping from the last sample to the first.
        std::vector<size_t> up;
        const size_t n = pcm.size();
        for (size_t i = 0; i < n; ++i)
            if (pcm[(i + n - 1) % n] < 0 && pcm[i] >= 0) up.push_back(i);
        ASSERT_GE(up.size(), 10u) << l.sub;
        const double period = double(n) / double(up.size());
        for (size_t k = 0; k < up.size(); ++k) {
            const double gap = double((up[(k + 1) % up.size()] + n - up[k]) % n);
            EXPECT_NEAR(gap, period, 2.0) << "sub-file " << l.sub << ", period " << k << " of " << up.size();
        }
    }
}

TEST_F(DiscBanks, LoadersFillTheNamedIdsInTableOrder) {
    Bank bank(mkdisc::buildMasterBank());
    CPS2AudioMemoryManager amm;
    CRQSoundIDs::loadSounds(bank.data(), amm);
    EXPECT_EQ(CRQSoundIDs::idle125_1Id, 0);
    EXPECT_EQ(CRQSoundIDs::rev125_1Id, 1);
    EXPECT_EQ(CRQSoundIDs::selectRId, 83);
    EXPECT_EQ(CRQSoundIDs::decel250_4Id, -1);
    Bank indoor(mkdisc::buildIndoorBank());
    CRQSoundIDs::loadIndoorSounds(indoor.data(), amm);
    EXPECT_EQ(CRQSoundIDs::cheer_3LId, 84);
    EXPECT_EQ(CRQSoundIDs::announcer_8Id, 94);
    PrintCapture cap;
    CRQSoundIDs::loadSounds(nullptr, amm);
    EXPECT_NE(cap.text.find("no master sound bank"), std::string::npos);
}

TEST_F(DiscBanks, WorldBankCountsAreBounded) {
    CPS2AudioMemoryManager amm;
    struct Case {
        u32 subFiles;
        s32 loaded;
        bool message;
    } cases[] = {{7, 6, false}, {1, 0, false}, {31, 30, false}, {40, 30, true}, {0, 0, true}};
    for (const Case& c : cases) {
        clear();
        Bytes file;
        if (c.subFiles == 0) {
            file.assign(32, 0); // a count of 0 and nothing else
        } else {
            mkdisc::PackedFile p;
            for (u32 i = 0; i < c.subFiles; ++i) p.add(sampleSubFile(tone(200.0, 28 * 2)));
            file = p.bytes();
        }
        Bank bank(file);
        PrintCapture cap;
        CRQSoundIDs::loadWorldSounds(bank.data(), amm);
        s32 loaded = 0;
        for (s32 i = 0; i < CRQSoundIDs::kWorldSounds; ++i)
            loaded += CRQSoundIDs::getGlobalIdFromWorldId(i) >= 0;
        EXPECT_EQ(loaded, c.loaded) << c.subFiles;
        EXPECT_EQ(!cap.text.empty(), c.message) << c.subFiles << ": " << cap.text;
        if (c.loaded) { EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(0), 0) << c.subFiles; }
    }
    CRQSoundIDs::clearWorldSounds();
}

TEST(DiscSettings, ThirteenNumbersWithLimitsForTwentyChannels) {
    const std::string s = mkdisc::mixingSettings();
    float v[10];
    int g[3];
    ASSERT_EQ(std::sscanf(s.c_str(), "%f %f %f %f %f %f %f %f %f %f %d %d %d", &v[0], &v[1], &v[2], &v[3],
                          &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &g[0], &g[1], &g[2]),
              13);
    EXPECT_LE(g[0] + g[1] + g[2], 20);
    for (int l : g) EXPECT_GT(l, 0);
}

} // namespace
