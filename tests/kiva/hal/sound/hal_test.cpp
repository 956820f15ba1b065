// The sound layer and its voice layer: allocator, conversions, speaker configurations, batches, voice
// life cycle, ramps, pause and resume.
#include "adpcm_encoder.h"
#include "sound_fixture.h"
#include "tests/support/mutation.h"

using namespace soundtest;

namespace {

// A 1000 Hz cycle is 48 samples long and an ADPCM block holds 28, so 1344 samples are 28 whole
// cycles in 48 whole blocks, and the loop joins without a jump.
std::vector<uint8_t> loopedTone() {
    auto pcm = mkdisc::sineTone(1000.0, 48000, 336 * 4, 12000.0); // whole cycles in whole blocks
    return mkdisc::encodeAdpcm(pcm.data(), pcm.size(), true, 0);
}

std::vector<uint8_t> shortOneShot() {
    auto pcm = mkdisc::sineTone(1000.0, 48000, 28 * 40, 12000.0); // 23 ms
    return mkdisc::encodeAdpcm(pcm.data(), pcm.size(), false);
}

// A looped sound-memory sample at `rate`, one voice started on it and one frame run. Returns the voice.
u32 playLooped(s32 rate, u32* sample) {
    // Flags 0 below put the sample into sound memory at creation, so the data is there before the
    // voice starts.
    _SampleHeaderDisc* h = SoundLayer::makeSample(0, loopedTone(), true, rate);
    *sample = kvSoundCreateSampleFromPointer(h, SoundLayer::dataOf(h), 0, 0, SoundLayer::kSlotBytes);
    // The -1 arguments and the null pointer leave the voice with the sample's own settings, so it
    // plays at the rate given here.
    u32 v = kvSoundCreateSampleInstance(*sample, -1, static_cast<u32>(-1), nullptr);
    kvSoundStartSampleInstance(v);
    // The maintenance call comes before the field is run, so that the hardware has the voice's
    // settings when it advances.
    kvSoundMaintenance();
    runFields(1);
    return v;
}

// A copy of one allocator record; status is 0 for a free run and 1 for one in use.
struct Run {
    u32 address, size;
    s32 status;
};
std::vector<Run> runs() {
    std::vector<Run> r;
    // Follows the list from usedMCB in address order. next is a stored address rather than a
    // pointer, and 0 ends the list. The values are copied, so a result stays valid when later
    // calls change the records.
    for (_SoundMCB* m = usedMCB; m; m = m->next ? host_ptr_as<_SoundMCB>(m->next) : nullptr)
        r.push_back({m->address, m->size, m->status});
    return r;
}

} // namespace

TEST_F(SoundLayer, AllocatorFirstFitSplitsAndMerges) {
    // Both ends belong to the area, hence the + 1: 2056160 bytes, the figure the memory dump
    // prints further down.
    const u32 area = 0x1FFFFF - 0xA020 + 1;
    u32 a = kvSoundAllocMem(0x1000), b = kvSoundAllocMem(0x2000), c = kvSoundAllocMem(0x1000);
    EXPECT_EQ(a, 0xA020u);
    EXPECT_EQ(b, 0xB020u);
    EXPECT_EQ(c, 0xD020u);
    // Freeing b first leaves a to merge with the free run behind it: 0x1000 + 0x2000 = 0x3000.
    // Freeing c later has free runs on both sides and joins all three into one.
    EXPECT_EQ(kvSoundFreeMem(b), 0);
    EXPECT_EQ(kvSoundFreeMem(a), 0);
    auto r = runs();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].address, 0xA020u);
    EXPECT_EQ(r[0].size, 0x3000u);
    EXPECT_EQ(r[0].status, 0);
    EXPECT_EQ(r[1].address, 0xD020u);
    EXPECT_EQ(r[1].status, 1);
    EXPECT_EQ(r[2].address, 0xE020u);
    EXPECT_EQ(r[2].size, area - 0x4000);
    EXPECT_EQ(r[2].status, 0);
    EXPECT_EQ(kvSoundFreeMem(c), 0);
    r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].size, area);
    EXPECT_EQ(r[0].status, 0);

    EXPECT_EQ(kvSoundFreeMem(c), -1);      // already free
    EXPECT_EQ(kvSoundFreeMem(0xA021), -1); // no run starts there
    EXPECT_EQ(kvSoundAllocMem(0), 0u);
    EXPECT_EQ(kvSoundAllocMem(area + 1), 0u);
    // Every spare record used: the next split fails, an exact fit still works.
    u32 last = 0;
    // The free area itself holds one record and each allocation splits off another, so numMCBS - 1
    // allocations use them all. The next one fails for want of a record, not of memory.
    for (s32 i = 0; i < numMCBS - 1; ++i) ASSERT_NE(last = kvSoundAllocMem(16), 0u) << i;
    EXPECT_EQ(kvSoundAllocMem(16), 0u);
    EXPECT_EQ(kvSoundFreeMem(last), 0);
    EXPECT_EQ(kvSoundAllocMem(16), last);
}

TEST_F(SoundLayer, RateBecomesPitchOnBothCores) {
    struct {
        s32 rate;
        u16 pitch;
    } cases[] = {{48000, 4096}, {22050, 1881}, {44100, 3763}, {24000, 2048}, {11025, 940}, {0, 0}};
    // The pitch is rate * 4096 / 48000 with the fraction dropped: 22050 gives 1881.6 and so 1881.
    // A channel below 24 writes the same voice on both cores.
    for (auto& c : cases) {
        EXPECT_EQ(kvSoundHardwareSetChannelRate(7, c.rate), 0);
        EXPECT_EQ(hw(0, 7).pitch, c.pitch) << c.rate;
        EXPECT_EQ(hw(1, 7).pitch, c.pitch) << c.rate;
    }
    // Channel 24 + v is voice v of core 1 only; past 47 nothing.
    kvSoundHardwareSetChannelRate(7, 48000);
    EXPECT_EQ(kvSoundHardwareSetChannelRate(24 + 7, 24000), 0);
    EXPECT_EQ(hw(0, 7).pitch, 4096);
    EXPECT_EQ(hw(1, 7).pitch, 2048);
    EXPECT_EQ(kvSoundHardwareSetChannelRate(48, 24000), -1);
}

// Core 0 carries the front pair and core 1 the rear pair. The rear right value in the surround
// cases is the 15-bit complement of the volume, so 0x3FFF becomes 0x4000 and a silent 0 becomes
// 0x7FFF. At full master volume a centred pan gives each side half of 0x3FFF, 8191, before
// shaping.
TEST_F(SoundLayer, PanAndVolumeForEachSpeakerConfiguration) {
    struct Case {
        s32 config;
        f32 master;
        _Pan5Dot1 pan;
        u16 frontL, frontR, rearL, rearR;
    } cases[] = {
        {1, 1.0f, {0, 0, 1, 0, 0}, 12287, 12287, 0, 0},       // centred: 8191 shaped
        {1, 1.0f, {-1, 0, 1, 0, 0}, 0x3FFF, 0, 0, 0},         // hard left
        {1, 1.0f, {-3, 0, 1, 0, 0}, 0x3FFF, 0, 0, 0},         // limited to -1
        {1, 0.5f, {0, 0, 1, 0, 0}, 7167, 7167, 0, 0},         // 4095 shaped
        {0, 1.0f, {-1, 0, 1, 0, 0}, 12287, 12287, 0, 0},      // mono
        {3, 1.0f, {0, 1, 1, 0, 0}, 0, 0, 0x3FFF, 0x4000},     // all to the rear, opposite phase
        {3, 1.0f, {0, -1, 1, 0, 0}, 12287, 12287, 0, 0x7FFF}, // all to the front
        {3, 1.0f, {0, 0, 0, 1, 0}, 12287, 12287, 0, 0x7FFF},  // centre: no rear
        {3, 1.0f, {1, 0, 0, 0, 1}, 12287, 12287, 0, 0x7FFF},  // low frequency: centred, no rear
        {3, 1.0f, {0, 0, 0, 0, 0}, 0, 0, 0, 0x7FFF},          // silent: no rear either
        {2, 1.0f, {0, 1, 1, 0, 0}, 12287, 12287, 0, 0x7FFF},  // rear bit without configuration 3
    };
    for (const Case& c : cases) {
        // Configuration and master volume are set before the pan, because the pan call is what
        // writes the volumes checked below.
        kvSoundSetSpeakerConfig(c.config);
        kvSoundSetMasterVolume(c.master);
        // The call takes a pointer to a non-const pan, so it gets a copy of the constant table
        // entry.
        _Pan5Dot1 pan = c.pan;
        EXPECT_EQ(kvSoundHardwareSetChannelPan(4, &pan), 0);
        EXPECT_EQ(hw(0, 4).vol[0], c.frontL) << "config " << c.config << " panLR " << pan.panLR;
        EXPECT_EQ(hw(0, 4).vol[1], c.frontR) << "config " << c.config << " panLR " << pan.panLR;
        EXPECT_EQ(hw(1, 4).vol[0], c.rearL) << "config " << c.config << " panFB " << pan.panFB;
        EXPECT_EQ(hw(1, 4).vol[1], c.rearR) << "config " << c.config << " panFB " << pan.panFB;
    }
    // 0x13 is stored as 3: bit 4 is dropped.
    kvSoundSetSpeakerConfig(0x13);
    EXPECT_EQ(speakerConfig, 3);
}

TEST_F(SoundLayer, BatchModeMergesWritesToOneRegister) {
    // From here on, writes collect in Batch and do not reach the hardware until the batch is sent.
    kvSoundHardwareSetImmediateMode(0);
    kvSoundHardwareSetChannelRate(3, 11025);
    kvSoundHardwareSetChannelRate(3, 22050);
    kvSoundHardwareSetChannelRate(3, 44100);
    kvSoundHardwareStartChannel(2);
    kvSoundHardwareStartChannel(5);
    int pitch[2] = {0, 0}, keyOn[2] = {0, 0};
    for (u32 i = 0; i < Batch.count; ++i) {
        const _BatchCommand& r = Batch.commands[i];
        // The lowest bit of entry selects the core, so voice 3's pitch is entry 0x206 on core 0
        // and 0x207 on core 1. Of the three rates written, the last one, 44100, must remain, as
        // pitch 3763.
        if (r.func == 1 && (r.entry == 0x0200 + 3 * 2 || r.entry == 0x0200 + 3 * 2 + 1)) {
            ++pitch[r.entry & 1];
            EXPECT_EQ(r.value, 3763u);
        }
        if (r.func == 2 && (r.entry == 0x1500 || r.entry == 0x1501)) {
            ++keyOn[r.entry & 1];
            // Key-on is a mask with one bit per voice: voices 2 and 5 merge into 0x04 | 0x20 =
            // 0x24.
            EXPECT_EQ(r.value, 0x24u);
        }
    }
    // Two pitch records and two key-on records, one of each per core, from three rate calls and
    // two starts.
    EXPECT_EQ(Batch.count, 4u);
    EXPECT_EQ(pitch[0], 1);
    EXPECT_EQ(pitch[1], 1);
    EXPECT_EQ(keyOn[0], 1);
    EXPECT_EQ(keyOn[1], 1);
    EXPECT_EQ(kvSoundHardwareAddToBatch(1, 1, 0, 0), -1); // only batch 0 exists
    EXPECT_EQ(kvSoundHardwareSendBatch(), 0);
    EXPECT_EQ(Batch.count, 0u);
    // Sending empties the batch at once, but the done word and the new pitch are there only after
    // a field has run.
    runFields(1);
    EXPECT_EQ(kvbf.finished, 1u); // the driver's done word
    EXPECT_EQ(hw(0, 3).pitch, 3763);
}

TEST_F(SoundLayer, BatchKeepsKeyOnAndKeyOffInOrder) {
    auto tone = loopedTone();
    // The second block lies above the first, which lets the checks below tell from a voice's
    // address which sample it plays.
    u32 a = kvSoundAllocMem(static_cast<u32>(tone.size())),
        b = kvSoundAllocMem(static_cast<u32>(tone.size()));
    ASSERT_TRUE(iop::spu2().write(a, tone.data(), static_cast<u32>(tone.size())));
    ASSERT_TRUE(iop::spu2().write(b, tone.data(), static_cast<u32>(tone.size())));
    // Done before batch mode is turned on, so that the four voices are set up and voice 0 is
    // already sounding when the batch begins.
    for (s32 ch : {0, 1, 2, 4}) {
        kvSoundHardwareSetChannelEnvelope(ch, 0);
        kvSoundHardwareSetChannelRate(ch, 48000);
        kvSoundHardwareSetChannelAddress(ch, a);
    }
    kvSoundHardwareStartChannel(0);
    runFields(1);
    ASSERT_NE(hw(0, 0).phase, iop::ENV_OFF);

    kvSoundHardwareSetImmediateMode(0);
    // Merging may only go as far as the order allows. If voice 0's restart joined this first
    // key-on record, it would come ahead of its own stop and the voice would end up silent.
    kvSoundHardwareStartChannel(1);         // a key-on record exists first
    kvSoundHardwareStopChannel(0);          // voice 0 stopped...
    kvSoundHardwareSetChannelAddress(0, b); // ...and restarted on another sample
    kvSoundHardwareStartChannel(0);
    kvSoundHardwareStartChannel(2); // voice 2 started, then stopped in the same frame
    kvSoundHardwareStopChannel(2);
    kvSoundHardwareSetChannelAddress(4, b); // voice 4's key-on merges into the earlier record,
    kvSoundHardwareStartChannel(4);         // ahead of its own start address
    kvSoundHardwareSendBatch();
    runFields(1);
    for (int core = 0; core < 2; ++core) {
        EXPECT_EQ(hw(core, 0).phase == iop::ENV_OFF || hw(core, 0).phase == iop::ENV_RELEASE, false) << core;
        // nax is at or above b only if the voice took the new start address. A key-on handled
        // before the address would have played from a.
        EXPECT_GE(hw(core, 0).nax, b) << core;
        EXPECT_NE(hw(core, 1).phase, iop::ENV_OFF) << core;
        EXPECT_EQ(hw(core, 2).phase == iop::ENV_OFF || hw(core, 2).phase == iop::ENV_RELEASE, true) << core;
        EXPECT_GE(hw(core, 4).nax, b) << core;
        EXPECT_NE(hw(core, 4).phase, iop::ENV_OFF) << core;
    }
}

TEST_F(SoundLayer, OneShotSampleEndsAndItsVoicesAreReleased) {
    _SampleHeaderDisc* h = makeSample(0, shortOneShot(), false, 48000);
    // Flags 1 keep the sample in main memory; soundRam stays 0 until a voice starts and the data
    // is copied in.
    u32 s = kvSoundCreateSampleFromPointer(h, dataOf(h), 1, 0, kSlotBytes);
    ASSERT_NE(s, 0u);
    _Sample* sample = host_ptr_as<_Sample>(s);
    u32 v1 = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr);
    u32 v2 = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr);
    ASSERT_NE(v1, 0u);
    ASSERT_NE(v2, 0u);
    EXPECT_EQ(sample->useCount, 2u);
    kvSoundStartSampleInstance(v1);
    u32 copy = sample->soundRam;
    EXPECT_NE(copy, 0u);
    EXPECT_TRUE(sample->status & SAMPLE_LOADED);
    kvSoundStartSampleInstance(v2);
    EXPECT_EQ(sample->soundRam, copy); // one copy for both voices
    frame();
    _SampleInstance* i1 = host_ptr_as<_SampleInstance>(v1);
    _SampleInstance* i2 = host_ptr_as<_SampleInstance>(v2);
    EXPECT_EQ(i1->status, VOICE_ALLOCATED | VOICE_PLAYING);
    EXPECT_EQ(i2->status, VOICE_ALLOCATED | VOICE_PLAYING);
    // Together with the frame above this is five frames, well past the 23 ms of the sample, so
    // both voices have reached its end.
    for (int f = 0; f < 4; ++f) frame();
    EXPECT_EQ(i1->status, 0);
    EXPECT_EQ(i2->status, 0);
    // The channel number stays in the record after the voice is freed; status 0 is what marks it
    // free.
    EXPECT_EQ(i1->channel, 0);
    EXPECT_EQ(i2->channel, 1);
    EXPECT_EQ(sample->useCount, 0u);
    // The copy belongs to the sample and is shared, so it is given back once useCount has fallen
    // to 0.
    EXPECT_EQ(sample->soundRam, 0u); // the next start downloads it again
    EXPECT_EQ(hw(0, 0).phase, iop::ENV_OFF);
    EXPECT_TRUE(iop::spu2().endFlags(0) & 1);
    // Its sound memory is free again: the whole area is one run.
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(SoundLayer, StoppedLoopReleasesAndTheVoiceIsFreed) {
    _SampleHeaderDisc* h = makeSample(0, loopedTone(), true, 48000);
    u32 s = kvSoundCreateSampleFromPointer(h, dataOf(h), 0, 0, kSlotBytes);
    ASSERT_NE(s, 0u);
    u32 v = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr);
    kvSoundStartSampleInstance(v);
    for (int f = 0; f < 10; ++f) frame(); // longer than the sample: a loop never ends
    _SampleInstance* in = host_ptr_as<_SampleInstance>(v);
    EXPECT_EQ(in->status, VOICE_ALLOCATED | VOICE_PLAYING);
    EXPECT_NE(hw(0, 0).phase, iop::ENV_OFF);
    kvSoundStopSampleInstance(v);
    // The stop acts at once, with no frame in between: the voice is marked as ended and the
    // envelope goes into release. Status is cleared by the frame that follows, when the release is
    // over.
    EXPECT_TRUE(in->status & VOICE_ENDED);
    EXPECT_EQ(hw(0, 0).phase, iop::ENV_RELEASE);
    frame();
    EXPECT_EQ(in->status, 0);
    EXPECT_EQ(hw(0, 0).phase, iop::ENV_OFF);          // release of envelope 0 takes about 11 ms
    EXPECT_NE(host_ptr_as<_Sample>(s)->soundRam, 0u); // a sound-memory sample keeps its block
}

TEST_F(SoundLayer, RateRampOverFourFrames) {
    u32 s;
    u32 v = playLooped(22050, &s);
    _SampleInstance* in = host_ptr_as<_SampleInstance>(v);
    ASSERT_TRUE(in->status & VOICE_PLAYING);
    kvSoundSetSampleInstanceRate(v, 44100, 4);
    // The step is (44100 - 22050) / 4 = 5512 in whole numbers, so three steps reach 38586. A
    // fourth would give 44098; the ramp ends on the exact target instead.
    for (s32 want : {27562, 33074, 38586, 44100}) {
        kvSoundMaintenance();
        EXPECT_EQ(in->currentSampleRate, want);
        EXPECT_EQ(hw(0, 0).pitch, want * 4096 / 48000);
        runFields(1);
    }
    // One more call after the last step shows that the finished ramp does not go on.
    kvSoundMaintenance();
    EXPECT_EQ(in->currentSampleRate, 44100);
}

TEST_F(SoundLayer, PauseAndResumeHoldAndRestorePitch) {
    u32 s;
    u32 v = playLooped(24000, &s);
    u32 idle = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr); // not started
    _SampleInstance* in = host_ptr_as<_SampleInstance>(v);
    _SampleInstance* quiet = host_ptr_as<_SampleInstance>(idle);
    s32 idleStatus = quiet->status;
    // Pausing only marks the voice. The next maintenance call carries it out by setting the pitch
    // to 0, which holds the voice at its place in the sample.
    kvSoundPauseAllSampleInstances();
    EXPECT_EQ(quiet->status, idleStatus); // never started: no effect
    EXPECT_TRUE(in->status & VOICE_PAUSE_ASKED);
    kvSoundMaintenance();
    EXPECT_TRUE(in->status & VOICE_PAUSED);
    EXPECT_EQ(hw(0, 0).pitch, 0);
    runFields(1);
    frame();
    EXPECT_EQ(hw(0, 0).pitch, 0);
    kvSoundUnpauseAllSampleInstances();
    EXPECT_FALSE(in->status & VOICE_PAUSED);
    EXPECT_EQ(hw(0, 0).pitch, 0); // the saved rate comes back one frame later
    // 24000 * 4096 / 48000 = 2048. The rate was kept while the pitch was 0, so nothing has to be
    // set again by the caller.
    kvSoundMaintenance();
    EXPECT_EQ(hw(0, 0).pitch, 2048);
    EXPECT_EQ(in->currentSampleRate, 24000);
}

TEST_F(SoundLayer, VoiceWithTheSamplesOwnValuesWritesOnlyWhenStarted) {
    _SampleHeaderDisc* h = makeSample(0, loopedTone(), true, 22050, 1);
    h->pan = _Pan5Dot1{-1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    u32 s = kvSoundCreateSampleFromPointer(h, dataOf(h), 0, 0, kSlotBytes);
    // Turned on only after the sample exists, so the batch shows just what creating the voice
    // writes.
    kvSoundHardwareSetImmediateMode(0);
    u32 v = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr);
    ASSERT_NE(v, 0u);
    for (u32 i = 0; i < Batch.count; ++i)
        EXPECT_EQ(Batch.commands[i].func, 2) << "only the stop of a reused voice";
    // Pitch, envelope and volumes are written by the start, with the values from the sample's
    // header: 22050 gives 1881, envelope 1 the two ADSR words, and the hard left pan 0x3FFF and 0.
    kvSoundStartSampleInstance(v);
    kvSoundHardwareSendBatch();
    runFields(1);
    EXPECT_EQ(hw(0, 0).pitch, 1881);
    EXPECT_EQ(hw(0, 0).adsr1, 0x0001);
    EXPECT_EQ(hw(0, 0).adsr2, 0x0040);
    EXPECT_EQ(hw(0, 0).vol[0], 0x3FFF);
    EXPECT_EQ(hw(0, 0).vol[1], 0);
    EXPECT_EQ(kvSoundHardwareSetChannelEnvelope(0, 2), -1); // only envelopes 0 and 1
}

TEST_F(SoundLayer, FailuresGiveZeroHandles) {
    EXPECT_EQ(kvSoundCreateSampleInstance(0, -1, static_cast<u32>(-1), nullptr), 0u);
    // Nothing is compared for these two calls: they have to return without touching a record when
    // the handle is 0.
    kvSoundStartSampleInstance(0);
    kvSoundDestroySample(0, 1);
    _SampleHeaderDisc* h = makeSample(0, loopedTone(), true, 48000);
    // 0x200000 is 2097152 bytes, which exceeds both the 65536 bytes of data passed first and the
    // 2056160 bytes of the area. The first call fails on the data size, the second on the
    // allocation.
    h->length = 0x200000; // more than the sound-memory area
    testing::internal::CaptureStdout();
    EXPECT_EQ(kvSoundCreateSampleFromPointer(h, dataOf(h), 0, 0, kSlotBytes), 0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("a sample of 2097152 bytes in 65536 bytes of data"),
              std::string::npos);
    // Said to hold that much (it is never read: there is no room for it).
    testing::internal::CaptureStdout();
    EXPECT_EQ(kvSoundCreateSampleFromPointer(h, dataOf(h), 0, 0, 0x200000), 0u);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("--- Dumping Sound Memory..."), std::string::npos);
    testing::internal::CaptureStdout();
    kvSoundDumpSoundRam(); // nothing in use: the whole area, bottom to top inclusive
    report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Sound Memory Available:       2056160 bytes"), std::string::npos) << report;
    // A main-memory sample too large to be copied in when started: the voice is freed.
    u32 s = kvSoundCreateSampleFromPointer(h, dataOf(h), 1, 0, 0x200000);
    // Creation succeeds because a main-memory sample needs no sound memory yet; the shortage shows
    // when a voice starts.
    ASSERT_NE(s, 0u);
    u32 v = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr);
    testing::internal::CaptureStdout();
    kvSoundStartSampleInstance(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No sound RAM available to play sample\n");
    EXPECT_EQ(host_ptr_as<_SampleInstance>(v)->status, 0);
    // Table full.
    h->length = 16;
    testing::internal::CaptureStdout();
    // Starts at 1 because the sample s still holds a place in the table, while the refused
    // creations above hold none.
    for (s32 i = 1; i < maxSamples; ++i)
        ASSERT_NE(kvSoundCreateSampleFromPointer(h, dataOf(h), 1, 0, kSlotBytes), 0u);
    EXPECT_EQ(kvSoundCreateSampleFromPointer(h, dataOf(h), 1, 0, kSlotBytes), 0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Failed to allocate sample.  Please increase Max Samples\n"),
              std::string::npos);
}

namespace {

// Damaged sample files (the 64-byte header, then ADPCM data from the disc builder's encoder), loaded into
// sound memory and main memory and played on voices for a few frames: refused with a message, or played
// without reading past the file.
TEST_F(SoundLayer, DamagedSamplesAreRefusedOrPlayed) {
    std::vector<uint8_t> file(64);
    _SampleHeaderDisc h{};
    const std::vector<uint8_t> adpcm = loopedTone();
    h.length = static_cast<s32>(adpcm.size());
    h.looped = 1;
    h.sampleRate = 24000;
    h.pan = _Pan5Dot1{0.3f, -1.0f, 1.0f, 0.5f, 0.2f};
    // Offset 64 is where the ADPCM data begins, the same split that the callback uses with p + 64
    // and size - 64.
    std::memcpy(file.data(), &h, 64);
    file.insert(file.end(), adpcm.begin(), adpcm.end());
    for (u32 flags : {0u, 1u}) {
        const kvtest::MutationStats st = kvtest::runMutations(
            flags ? "sound sample (main memory) and voice" : "sound sample (sound memory) and voice",
            kvtest::Mutator(file, 81 + flags, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {24, 4}}),
            kvtest::mutationCount(1000), [&](u8* p, u32 size) {
                // Checked before the header is read, and before size - 64, which would wrap to a
                // huge length. It prints a message because a refusal without one counts as silent,
                // and silent has to be 0.
                if (size < 64) {
                    std::printf("sample file of %u bytes: shorter than its header\n", size);
                    return false;
                }
                auto* hd = reinterpret_cast<_SampleHeaderDisc*>(p);
                const u32 s = kvSoundCreateSampleFromPointer(hd, ee_addr(p + 64), flags, 0, size - 64);
                if (!s) return false;
                const u32 v = kvSoundCreateSampleInstance(s, -1, static_cast<u32>(-1), nullptr);
                kvSoundStartSampleInstance(v);
                for (int i = 0; i < 3; ++i) frame();
                // Changes the rate while the voice plays, so the ramp too runs on whatever values
                // the damaged header gave.
                kvSoundSetSampleInstanceRate(v, 96000, 2);
                frame();
                kvSoundStopSampleInstance(v);
                frame();
                // The voice is stopped and given a frame before its sample is destroyed, and a
                // further frame runs with the sample gone.
                kvSoundDestroySample(s, 1);
                frame();
                return true;
            });
        EXPECT_EQ(st.silent, 0u) << st.firstSilent;
        // At least one damaged file must be refused, or the run would not have exercised the
        // checks.
        EXPECT_GT(st.refused, 0u);
    }
}

} // namespace
