// Sound readers: a sample's voice from start to end, placement and rate from the channel parameters,
// stereo pairs, and sequences in order, shuffled, stopped and cloned.
#include "Audio/SoundFactory.h"
#include "Audio/SoundParams.h"
#include "Audio/SoundReader.h"
#include "audio_fixture.h"
#include "support/print_capture.h"

#include <memory>

namespace {

using namespace audiotest;

// A sub-reader that logs each start; `lasting` ones play on until stopped, others end after one frame.
struct Seq : CSoundReader {
    int id;
    std::vector<int>* log;
    bool lasting;
    bool done = false, started = false;
    // The flags match the type the mixers use, and the sequence takes its own flags from its
    // sub-readers.
    Seq(int i, std::vector<int>* l, bool last = false) : id(i), log(l), lasting(last) { flags = 7; }
    void stop() override { done = true; }
    void reset() override { done = false, started = false; }
    bool finished() override { return done; }
    void preMaintenance(CSoundParams&) override {
        // Only the first frame after a reset is logged, so the log lists starts and not frames.
        if (!started) log->push_back(id);
        started = true;
        if (!lasting) done = true;
    }
    void postMaintenance() override {}
    // A clone adds 100 to its id but writes to the same log, so the entries show whether the
    // original or the copy played.
    CSoundReader* clone() override { return new Seq(id + 100, log, lasting); }
};

std::vector<int> play(CComplexSoundReader& r, int frames) {
    CSoundParams p;
    // A short sub-reader ends in the frame it starts, so each frame here adds one log entry. The
    // loop stops early once the whole sequence has finished, and the results are read from the
    // log.
    for (int i = 0; i < frames && !r.finished(); ++i) r.preMaintenance(p);
    return {};
}

TEST(ComplexReader, OrderedOnceOrLooping) {
    for (bool loop : {true, false}) {
        std::vector<int> log;
        CComplexSoundReader r;
        r.loop = loop;
        for (int i = 0; i < 3; ++i) r.addSound(new Seq(i, &log));
        // A null sound is ignored, so the count stays at 3.
        r.addSound(nullptr);
        EXPECT_EQ(r.sounds.size(), 3u);
        EXPECT_EQ(r.flags, 7u);
        play(r, 5);
        if (loop)
            EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 0, 1}));
        else {
            EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
            EXPECT_TRUE(r.finished());
        }
    }
}

TEST(ComplexReader, ShuffleNeverRepeatsTheLastAndFirstOrderHoldsAll) {
    std::vector<int> log;
    CComplexSoundReader r;
    r.loop = 1;
    for (int i = 0; i < 4; ++i) r.addSound(new Seq(i, &log));
    r.setRandomize(true);
    play(r, 1000);
    ASSERT_EQ(log.size(), 1000u);
    std::vector<int> first(log.begin(), log.begin() + 4);
    // Sorting hides the order and leaves only the claim that the first round plays each of the
    // four once. Later rounds are checked just for immediate repeats.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3}));
    for (size_t i = 1; i < log.size(); ++i) ASSERT_NE(log[i], log[i - 1]) << i;
}

TEST(ComplexReader, ShuffledOnceOrAlone) {
    std::vector<int> log;
    CComplexSoundReader once;
    for (int i = 0; i < 3; ++i) once.addSound(new Seq(i, &log));
    once.setRandomize(true);
    play(once, 5);
    EXPECT_EQ(log.size(), 1u); // a non-looping shuffled set plays one sound
    EXPECT_TRUE(once.finished());

    log.clear();
    // With a single looping sound the rule against repeats has to give way, or nothing could
    // follow the first play.
    CComplexSoundReader alone;
    alone.loop = 1;
    alone.addSound(new Seq(7, &log));
    alone.setRandomize(true);
    play(alone, 3);
    EXPECT_EQ(log, (std::vector<int>{7, 7, 7}));

    // A set without sounds must survive every call, and it does not count as finished.
    CComplexSoundReader empty;
    CSoundParams p;
    empty.preMaintenance(p);
    empty.postMaintenance();
    empty.reset();
    EXPECT_FALSE(empty.finished());
}

TEST(ComplexReader, StopThenPreMaintenanceMovesOn) {
    std::vector<int> log;
    CComplexSoundReader r;
    r.loop = 1;
    // Lasting sounds do not end by themselves, so the second frame stays on sound 0 and only the
    // stop can move the sequence on.
    for (int i = 0; i < 3; ++i) r.addSound(new Seq(i, &log, true));
    CSoundParams p;
    r.preMaintenance(p);
    r.preMaintenance(p);
    EXPECT_EQ(log, (std::vector<int>{0}));
    r.stop();
    // The stop ends the current sound, not the looping sequence, so the reader still has more to
    // play.
    EXPECT_FALSE(r.finished());
    r.preMaintenance(p);
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
}

TEST(ComplexReader, ShuffledSetRefusesATwentyFirst) {
    std::vector<int> log;
    CComplexSoundReader r;
    // The shuffle is switched on before sounds are added, so the limit of 20 applies as they
    // arrive.
    r.setRandomize(true);
    PrintCapture cap;
    for (int i = 0; i < 21; ++i) r.addSound(new Seq(i, &log));
    EXPECT_EQ(r.sounds.size(), 20u);
    EXPECT_NE(cap.text.find("at most 20"), std::string::npos);
}

TEST(ComplexReader, CloneCarriesSoundsPairsAndSettings) {
    std::vector<int> log;
    CComplexSoundReader r;
    r.loop = 1;
    r.priority = 40;
    r.group = 2;
    for (int i = 0; i < 3; ++i) r.addSound(new Seq(i, &log));
    // The pair holds pointers to the original's sounds. The clone has to translate them to its own
    // copies, or the ban would match nothing it plays.
    r.disabledCombos.push_back({r.sounds[0], r.sounds[1]});
    std::unique_ptr<CSoundReader> c(r.clone());
    auto* cc = static_cast<CComplexSoundReader*>(c.get());
    ASSERT_EQ(cc->sounds.size(), 3u);
    EXPECT_TRUE(cc->isComboDisabled(cc->sounds[0], cc->sounds[1]));
    EXPECT_EQ(cc->priority, 40);
    EXPECT_EQ(cc->group, 2);
    EXPECT_TRUE(cc->loop);
    play(*cc, 4); // 0 may not be followed by 1
    // From 100 the banned 101 is passed over for 102, and the end wraps back to 100, so 101 is
    // never reached.
    EXPECT_EQ(log, (std::vector<int>{100, 102, 100, 102}));
}

class SampleReaders : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        mkdisc::PackedFile p;
        // 1120 samples at 22050 Hz last about 51 ms, short enough for the one-shot test to hear
        // the end within a few frames.
        p.add(sampleSubFile(tone(440.0, 28 * 40), 22050));
        bank = std::make_unique<Bank>(p);
        ASSERT_EQ(CSoundFactory::loadSound(bank->data(), 0, 0), 0);
    }
    std::unique_ptr<Bank> bank;
};

TEST_F(SampleReaders, ChannelParametersSetPlacementAndRate) {
    struct Case {
        f32 pan, fbPan, volume, pitch;
        // Both pans are mapped from 0..1 to -1..1, so 0.5 becomes the centre 0 and 0 becomes -1.
        // The rate is the sample's own times the pitch: 22050 * 1.5 = 33075.
        f32 panLR, panFB, panVolume;
        s32 rate;
    } cases[] = {{0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 22050},
                 {0.5f, 0.5f, 1.0f, 1.5f, 0.0f, 0.0f, 1.0f, 33075},
                 {0.0f, 1.0f, 0.5f, 0.5f, -1.0f, 1.0f, 0.5f, 11025}};
    for (const Case& c : cases) {
        CKivaSoundReader r(0);
        CSoundParams p;
        p.pan = c.pan, p.fbPan = c.fbPan, p.volume = c.volume, p.volumeScale = 1.0f,
        p.pitchMultiplier = c.pitch;
        r.preMaintenance(p);
        ASSERT_NE(r.instance, 0u);
        EXPECT_TRUE(r.firstFrame);
        const _SampleInstance* v = voice(r.instance);
        EXPECT_EQ(v->currentSampleRate, c.rate);
        EXPECT_EQ(v->currentPan.panLR, c.panLR);
        EXPECT_EQ(v->currentPan.panFB, c.panFB);
        EXPECT_EQ(v->currentPan.panVolume, c.panVolume);
        // Stopping gives up the voice at once, so the instance number goes back to 0 and the
        // reader counts as finished.
        r.stop();
        EXPECT_TRUE(r.finished());
        EXPECT_EQ(r.instance, 0u);
    }
}

TEST_F(SampleReaders, OneShotPlaysOutAndResetStartsAgain) {
    CKivaSoundReader r(0);
    CSoundParams p;
    p.volume = 1.0f, p.pan = 0.5f, p.fbPan = 0.5f;
    r.preMaintenance(p);
    // The sound layer has to run between the two maintenance calls, because postMaintenance clears
    // the first-frame mark and notices when the voice has ended.
    frame();
    r.postMaintenance();
    EXPECT_FALSE(r.finished());
    EXPECT_FALSE(r.firstFrame);
    int frames = 1;
    for (; frames < 20 && !r.finished(); ++frames) {
        r.preMaintenance(p);
        frame();
        r.postMaintenance();
    }
    EXPECT_TRUE(r.finished());
    // The bound of 20 only guards against a voice that never ends; the sample needs far fewer
    // frames.
    EXPECT_LT(frames, 20);
    r.reset();
    EXPECT_FALSE(r.finished());
    // The reset by itself starts nothing. The next preMaintenance takes a new voice.
    r.preMaintenance(p);
    EXPECT_NE(r.instance, 0u);
}

TEST_F(SampleReaders, StorageWithoutASamplePlaysOutAtOnce) {
    auto* storage = static_cast<CKivaSoundStorage*>(CSoundFactory::getSoundById(0));
    const u32 kept = storage->sample;
    storage->sample = 0; // as when the sound layer had no free slot
    std::vector<int> log;
    CComplexSoundReader r;
    r.addSound(new CKivaSoundReader(0));
    r.addSound(new Seq(1, &log));
    CSoundParams p;
    r.preMaintenance(p);
    // The reader must report its end without taking a voice, or the sequence would wait on it
    // forever and never reach the next sound.
    EXPECT_TRUE(r.sounds[0]->finished());
    EXPECT_EQ(voicesInUse(), 0);
    r.preMaintenance(p);
    EXPECT_EQ(log, (std::vector<int>{1}));
    // The sample number is put back so that the teardown finds the storage as it was loaded.
    storage->sample = kept;
}

TEST_F(SampleReaders, StereoPairAndMissingSides) {
    CStereoSoundReader both(0, 0);
    // The pair has no sound id of its own. Its two sides hold the ids, and both may name the same
    // sound, which still takes two voices.
    EXPECT_EQ(both.soundId, -1);
    EXPECT_EQ(both.flags, 7u);
    CSoundParams p;
    p.volume = 1.0f, p.pan = 0.5f, p.fbPan = 0.5f;
    both.preMaintenance(p);
    EXPECT_EQ(voicesInUse(), 2);
    std::unique_ptr<CSoundReader> c(both.clone());
    EXPECT_NE(c, nullptr);
    // Without a left side the pair is finished from the start, has no flags to match a mixer, and
    // cannot be cloned.
    CStereoSoundReader noLeft(-1, 0);
    EXPECT_TRUE(noLeft.finished());
    EXPECT_EQ(noLeft.flags, 0u);
    EXPECT_EQ(noLeft.clone(), nullptr);
}

} // namespace
