// Stored sounds and the sound factory: ids in load order, the 48 leading zero bytes, samples that do not
// fit their sub-file, readers for ids, one-shots.
#include "Audio/SoundFactory.h"
#include "Audio/SoundReader.h"
#include "audio_fixture.h"
#include "support/mutation.h"
#include "support/print_capture.h"

namespace {

using namespace audiotest;

// Builds packed banks in memory, loads their sub-files through the sound factory, and checks the
// ids, stored sounds, readers and voices that result. Ids come from the registry's load order, so
// the expected numbers hold only because the fixture empties the registry before each test. A
// refused load returns -1 and registers nothing, while a stored sound can then be looked up by id,
// given a reader or triggered on a voice.
class Banks : public AudioTest {};

TEST_F(Banks, IdsFollowLoadOrderAndTheHeaderGrowsBy48) {
    mkdisc::PackedFile p;
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + 1);
    p.add(sampleSubFile(data));
    p.add(sampleSubFile(tone()));
    Bank bank(p);
    EXPECT_EQ(CSoundFactory::loadSound(bank.data(), 0, 0), 0);
    EXPECT_EQ(CSoundFactory::loadSound(bank.data(), 1, 0), 1);
    // Looked up again after loading: the sub-file was built with length 1000 and now reads 1048,
    // so loading rewrites the header inside the bank's own bytes.
    auto* header = static_cast<_SampleHeaderDisc*>(CFileManager::fileManagerPtr->loadSubFile(bank.data(), 0));
    EXPECT_EQ(header->length, 1048);
    auto* s = static_cast<CKivaSoundStorage*>(CSoundFactory::getSoundById(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nSamples, 1048u);
    EXPECT_EQ(s->soundFlags, 7u);
    // With 0 as the last argument of loadSound no main-memory copy is kept; the sound is reached
    // through its sample handle alone.
    EXPECT_EQ(s->pSound, nullptr);
    ASSERT_NE(s->sample, 0u);
    EXPECT_EQ(kvSoundGetSampleLength(s->sample), 1048);
}

// Passing 1 as the last argument keeps the sample in main memory: 48 zero bytes, then the 1000
// data bytes, 1048 in all.
TEST_F(Banks, MainMemorySampleKeeps48ZerosThenTheData) {
    mkdisc::PackedFile p;
    Bytes data(1000, 0x5A);
    p.add(sampleSubFile(data));
    Bank bank(p);
    ASSERT_EQ(CSoundFactory::loadSound(bank.data(), 0, 1), 0);
    auto* s = static_cast<CKivaSoundStorage*>(CSoundFactory::getSoundById(0));
    ASSERT_NE(s->pSound, nullptr);
    const u8* b = static_cast<const u8*>(s->pSound);
    for (int i = 0; i < 48; ++i) ASSERT_EQ(b[i], 0) << i;
    for (int i = 48; i < 1048; ++i) ASSERT_EQ(b[i], 0x5A) << i;
    EXPECT_EQ(s->kivaSndLoc, 1);
}

TEST_F(Banks, SampleThatDoesNotFitItsSubFileIsSilent) {
    // The lengths sit at the edges of the size check: 65 is one byte more than the 64 present, and
    // 0x7FFFFFF0 plus the 48 leading bytes would overflow an s32.
    struct Case {
        const char* what;
        s32 length;
        size_t dataBytes;
    } cases[] = {{"negative length", -5, 64}, {"past the sub-file", 65, 64}, {"far past", 0x7FFFFFF0, 64}};
    for (const Case& c : cases) {
        mkdisc::PackedFile p;
        p.add(sampleSubFile(Bytes(c.dataBytes, 1), 22050, 0, c.length));
        p.add(Bytes(10, 2)); // a sub-file shorter than a header
        Bank bank(p);
        PrintCapture cap;
        EXPECT_EQ(CSoundFactory::loadSound(bank.data(), 0, 0), -1) << c.what;
        EXPECT_EQ(CSoundFactory::loadSound(bank.data(), 1, 0), -1) << c.what;
        EXPECT_EQ(CSoundFactory::loadSound(bank.data(), 7, 0), -1) << c.what; // no such sub-file
        EXPECT_EQ(CSoundFactory::loadSound(nullptr, 0, 0), -1) << c.what;
        EXPECT_NE(cap.text.find("does not fit"), std::string::npos) << c.what;
        // None of the four refused loads may leave an entry behind, or later sounds would get
        // shifted ids.
        EXPECT_EQ(CResourceStorage<CSoundStorage>::instance.count(), 0u) << c.what;
        clear();
    }
}

TEST_F(Banks, ReadersOnlyForLoadedSamples) {
    mkdisc::PackedFile p;
    p.add(sampleSubFile(tone()));
    Bank bank(p);
    ASSERT_EQ(CSoundFactory::loadSound(bank.data(), 0, 0), 0);
    CSoundReader* r = CSoundFactory::getReader(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->soundId, 0);
    EXPECT_EQ(r->flags, 7u);
    delete r;
    EXPECT_EQ(CSoundFactory::getReader(-1), nullptr);
    EXPECT_EQ(CSoundFactory::getReader(1), nullptr); // the registry size
    EXPECT_EQ(CSoundFactory::getFlagsForSoundId(5), 0u);
    // The sound stays registered, but with its flags at zero it no longer yields a reader.
    CSoundFactory::getSoundById(0)->soundFlags = 0;
    EXPECT_EQ(CSoundFactory::getReader(0), nullptr);
    EXPECT_EQ(CSoundFactory::getDefaultEnvelopes(), nullptr);
}

TEST_F(Banks, StereoOneShotSkipsAMissingSide) {
    mkdisc::PackedFile p;
    p.add(sampleSubFile(tone()));
    Bank bank(p);
    ASSERT_EQ(CSoundFactory::loadSound(bank.data(), 0, 0), 0);
    CSoundFactory::triggerKivaSound(-1);
    EXPECT_EQ(voicesInUse(), 0);
    // The left side is -1 and the right is sound 0, so exactly one voice starts.
    CSoundFactory::triggerStereoKivaSound(-1, 0);
    ASSERT_EQ(voicesInUse(), 1);
    for (const auto& in : instances)
        if (in.status & VOICE_ALLOCATED) {
            EXPECT_EQ(in.currentPan.panLR, 1.0f); // the right side's placement
            EXPECT_EQ(in.currentSampleRate, 22050);
        }
    CSoundFactory::triggerKivaSound(0);
    // No frame is run in between, so the stereo call's voice is still allocated and the new one
    // makes two.
    EXPECT_EQ(voicesInUse(), 2);
}

// Damaged banks: whatever the copy, loading every sub-file reads nothing outside it (the heap's red
// zones and the sanitizer watch), and every refusal says so.
TEST_F(Banks, DamagedBanksAreReadInsideTheirBytes) {
    mkdisc::PackedFile p;
    for (int i = 0; i < 4; ++i) p.add(sampleSubFile(tone(300.0 + 100 * i, 28 * 4)));
    Bytes sample = p.bytes();
    std::vector<kvtest::Field> fields = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
    kvtest::Mutator m(sample, 24, fields);
    kvtest::MutationStats st =
        kvtest::runMutations("sound bank", m, kvtest::mutationCount(3000), [](u8* d, u32 size) {
            CFileManager fm;
            if (!fm.checkPackedFile(d, size, "bank")) return false;
            bool all = true;
            const u32 n = fm.getSubFileCount(d);
            // The load stands before "&& all" so that it still runs after an earlier refusal; the
            // other way round, the first failure would skip the remaining sub-files.
            for (u32 i = 0; i < n; ++i) all = CSoundFactory::loadSound(d, i, 0) >= 0 && all;
            // Emptied after each damaged copy, so sounds don't pile up over the thousands of runs.
            emptyRegistry<CSoundStorage>();
            return all;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
}

} // namespace
