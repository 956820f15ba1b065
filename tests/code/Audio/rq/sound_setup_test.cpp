// The race's sound set-up on banks and mixing settings in a file layer of its own, with the stream
// server's calls logged by a recording server on number 2.
#include "Audio/Mixer.h"
#include "Audio/ps2/PS2SoundView.h"
#include "GameOptions.h"
#include "Audio/rq/TriggeredSound.h"
#include "Audio/SoundReader.h"
#include "code/Audio/stream_recorder.h"
#include "rq_fixture.h"
#include "support/fake_files.h"
#include "support/mutation.h"
#include "world/WorldModel.h"

#include <memory>
#include <string>

namespace {

using namespace rqtest;

using Call = StreamCall;
// Runs the race's initSound on files held in memory and checks what it leaves behind: mixer
// limits, volumes, playlist, sound ids and crowd objects. The mixer, view and memory manager hang
// on static CRqGame pointers, so a test that sets up twice calls teardown in between. Stream calls
// gather in one shared log, from which of() picks those with a given function number; a test
// clears the log before a further set-up, so that its counts cover that run alone.
std::vector<Call>& calls = streamCalls;
std::vector<std::string>& playlist = streamPlaylist;

std::string packed(const mkdisc::PackedFile& p) {
    Bytes b = p.bytes();
    return std::string(b.begin(), b.end());
}

class SoundSetup : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        recorder = std::make_unique<StreamRecorder>();
        CRqGame::gameOptions = &options;
        CRqGame::fileManager = nullptr;
        // Static, and changed by the ambience test, so it is put back for each test.
        CWorldModel::worldType = WORLD_TYPE_NORMAL;
        game.cameraId[0] = 3;
    }
    void TearDown() override {
        teardown(false);
        CRqGame::gameOptions = nullptr;
        recorder.reset();
        AudioTest::TearDown();
    }
    // What the race's destructor does with the view, the mixer and (without a restart) the rest.
    void teardown(bool restart) {
        delete CRqGame::sndView;
        delete CRqGame::pcmMixer;
        // TearDown runs teardown again after tests that have called it themselves; with null
        // pointers the second round of deletes does nothing.
        CRqGame::sndView = nullptr;
        CRqGame::pcmMixer = nullptr;
        // A restart keeps the memory manager and the loaded ids, which the next set-up with a
        // restart argument of 1 relies on.
        if (!restart) {
            delete static_cast<CPS2AudioMemoryManager*>(CRqGame::pAmm); // the base has no virtual destructor
            CRqGame::pAmm = nullptr;
            clear();
            CRQSoundIDs::clearWorldSounds();
        }
    }
    // The pointers lead into the shared log, so they hold only until it is cleared or grows: fetch
    // them after the set-up under test.
    std::vector<const Call*> of(int function) const {
        std::vector<const Call*> r;
        for (const Call& c : calls)
            if (c.function == function) r.push_back(&c);
        return r;
    }
    void banks() {
        mkdisc::PackedFile master;
        for (int i = 0; i < 92; ++i) master.add(sampleSubFile(tone(300, 28 * 4)));
        // Follows the 92 samples at the place where the race fixture's bank has its volume
        // envelope; here it is just four zero bytes.
        master.add(Bytes(4, 0));
        files.disc["AUDIO\\rq02Audi.bin"] = packed(master);
        mkdisc::PackedFile world;
        // Three sub-files yield two sounds, since the last one is not taken as a sample.
        for (int i = 0; i < 3; ++i) world.add(sampleSubFile(tone(500, 28 * 4)));
        files.disc["AUDIO\\defobsnd.bin"] = packed(world);
    }
    std::unique_ptr<StreamRecorder> recorder;
    CGameOptions options;
    CRqGame game;
    FakeFiles files;
};

TEST_F(SoundSetup, MixingSettingsGiveTheVolumesAndGroupLimits) {
    // Ten levels, then the limits of groups 1 to 3. The checks below pick out the first level
    // (music), the third (engine) and the tenth (crowd frequency).
    files.disc["AUDIO\\sound.txt"] = "0.5 0.6 0.7 0.8 0.9 1.0 0.4 0.3 0.01 0.02\n 5 4 3\n";
    options.musicVolume = 0.8f;
    options.soundVolume = 0.7f;
    options.audioType = 2;
    EXPECT_TRUE(game.initSound(0));
    EXPECT_FLOAT_EQ(CRqGame::musicVol, 0.5f);
    EXPECT_FLOAT_EQ(CRqGame::engineVol, 0.7f);
    EXPECT_FLOAT_EQ(CRqGame::crowdFreq, 0.02f);
    EXPECT_EQ(CRqGame::pcmMixer->nChannels, 20);
    EXPECT_EQ(CRqGame::pcmMixer->soundGroupLimits[1], 5);
    EXPECT_EQ(CRqGame::pcmMixer->soundGroupLimits[2], 4);
    EXPECT_EQ(CRqGame::pcmMixer->soundGroupLimits[3], 3);
    EXPECT_EQ(CRqGame::sndView->_cameraID, 3);
    auto volumes = of(4);
    ASSERT_EQ(volumes.size(), 1u);
    // 0.5 from the file x 0.8 from the options = 0.4; the second value is the sound option, 0.7,
    // unchanged.
    EXPECT_FLOAT_EQ(volumes[0]->real(0), 0.4f); // music level x the music option
    EXPECT_FLOAT_EQ(volumes[0]->real(1), 0.7f);
    auto controls = of(8);
    ASSERT_EQ(controls.size(), 1u); // audioType 2: speaker configuration 3
    EXPECT_EQ(controls[0]->word(0), 2u);
    EXPECT_EQ(controls[0]->word(1), 1u);
    EXPECT_TRUE(CRqGame::musicOn);
    EXPECT_EQ(playlist.size(), 12u);
    // The disc holds no bank in this test: the set-up prints a message and still succeeds.
    EXPECT_NE(files.printed.find("no master sound bank"), std::string::npos);
}

TEST_F(SoundSetup, WithoutSettingsTheGroupsStillPlay) {
    // Cut off after two levels, so no group limit can be read. A limit left at 0 would keep its
    // group from playing.
    files.disc["AUDIO\\sound.txt"] = "0.5 0.6";
    options.audioType = 3; // leaves the speakers alone
    EXPECT_TRUE(game.initSound(0));
    for (int g = 1; g <= 3; ++g) EXPECT_GT(CRqGame::pcmMixer->soundGroupLimits[g], 0) << g;
    EXPECT_TRUE(of(8).empty());
    teardown(false);
    files.disc.erase("AUDIO\\sound.txt");
    // Without this, of(4) would also find the volume call of the first set-up.
    calls.clear();
    EXPECT_TRUE(game.initSound(0));
    auto volumes = of(4);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_FLOAT_EQ(volumes[0]->real(0), 0.2f);
    EXPECT_FLOAT_EQ(volumes[0]->real(1), 1.0f);
}

TEST_F(SoundSetup, NoMusicGivesTheTracksAmbience) {
    // The world's file name counts before its type: o03 and x99 agree in track and world type yet
    // get different streams, and o04 has night sounds in a normal world. For a name without an
    // entry of its own, such as x99, the world type decides.
    struct Case {
        const char* world;
        TrackType type;
        s32 worldType;
        const char* stream;
    } cases[] = {
        {"o03.bin", TRACKTYPE_OUTDOOR, WORLD_TYPE_NORMAL, "cdrom0:\\AUDIO\\FORREST1.STM"},
        {"f01.bin", TRACKTYPE_FREESTYLE, WORLD_TYPE_NORMAL, "cdrom0:\\AUDIO\\STADIUM.STM"},
        {"o04.bin", TRACKTYPE_OUTDOOR, WORLD_TYPE_NORMAL, "cdrom0:\\AUDIO\\NIGHT.STM"},
        {"x99.bin", TRACKTYPE_OUTDOOR, WORLD_TYPE_SUNSET, "cdrom0:\\AUDIO\\NIGHT.STM"},
        {"x99.bin", TRACKTYPE_OUTDOOR, WORLD_TYPE_DESERT, "cdrom0:\\AUDIO\\DESERT.STM"},
        {"x99.bin", TRACKTYPE_OUTDOOR, WORLD_TYPE_NORMAL, "cdrom0:\\AUDIO\\DAYTIME1.STM"},
    };
    files.disc["AUDIO\\sound.txt"] = "0.5 1 1 1 1 1 1 1 0 0 8 6 6";
    // Music turned down to 0 is what brings in the ambience in place of the playlist.
    options.musicVolume = 0;
    for (const Case& c : cases) {
        std::strcpy(options.WorldFile, c.world);
        options.trackType = c.type;
        CWorldModel::worldType = c.worldType;
        calls.clear();
        EXPECT_TRUE(game.initSound(0));
        ASSERT_EQ(playlist.size(), 1u) << c.world;
        EXPECT_EQ(playlist[0], c.stream) << c.world;
        EXPECT_FALSE(CRqGame::musicOn);
        auto volumes = of(4);
        // The second call is the one that makes the ambience audible: scaled by the music option
        // the level would be 0.5 x 0 = 0, so it is sent again as plain 0.5.
        ASSERT_EQ(volumes.size(), 2u);
        EXPECT_FLOAT_EQ(volumes[1]->real(0), 0.5f); // the music level, not scaled
        teardown(false);
    }
}

TEST_F(SoundSetup, APlaylistHoldsTheSwitchedOnTracksAndNoneSendsNothing) {
    // All twelve tracks are on by default, so they are switched off first.
    for (s8& s : options.mplaylist) s = 0;
    options.mplaylist[1] = options.mplaylist[11] = 1;
    EXPECT_TRUE(game.initSound(0));
    ASSERT_EQ(playlist.size(), 2u);
    // The file number is the index plus one: entry 1 is MUSIC02 and entry 11 is MUSIC12.
    EXPECT_EQ(playlist[0], "cdrom0:\\AUDIO\\MUSIC02.STM");
    EXPECT_EQ(playlist[1], "cdrom0:\\AUDIO\\MUSIC12.STM");
    EXPECT_TRUE(CRqGame::musicOn);
    teardown(false);
    options.mplaylist[1] = options.mplaylist[11] = 0;
    calls.clear();
    EXPECT_TRUE(game.initSound(0));
    // An empty playlist makes no function 7 call at all, rather than a call with an empty list.
    EXPECT_TRUE(of(7).empty());
    EXPECT_FALSE(CRqGame::musicOn);
}

TEST_F(SoundSetup, ARestartKeepsTheLoadedSoundsAndLoadsNoFile) {
    banks();
    EXPECT_TRUE(game.initSound(0));
    EXPECT_EQ(CRQSoundIDs::idle125_1Id, 0);
    // The 84 named master sounds take ids 0 to 83, and the world bank carries on from 84.
    EXPECT_EQ(CRQSoundIDs::selectRId, 83);
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(0), 84); // the default world bank
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(1), 85);
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(2), -1); // its last sub-file is not a sound
    EXPECT_EQ(CRqGame::masterFileAudio, nullptr);
    EXPECT_NE(files.printed.find("Init Sound\n"), std::string::npos);
    CAudioMemoryManager* amm = CRqGame::pAmm;
    teardown(true);
    files.printed.clear();
    EXPECT_TRUE(game.initSound(1));
    const std::string& out = files.printed;
    EXPECT_NE(out.find("RESTART: pAmm not newed! \n"), std::string::npos);
    EXPECT_NE(out.find("RESTART: masterFileAudio File loaded from previous game! \n"), std::string::npos);
    EXPECT_NE(out.find("RESTART: Cant init CSoundFactory or CRqSoundIDs, because masterFileAudio is not "
                       "loaded \n"),
              std::string::npos);
    EXPECT_NE(out.find("DInit Sound\n"), std::string::npos);
    // "Init Sound" is also the tail of "DInit Sound". A first match exactly one character into the
    // longer message proves that the plain one was not printed before it.
    EXPECT_EQ(out.find("Init Sound\n"), out.find("DInit Sound\n") + 1);
    EXPECT_EQ(out.find("filename"), std::string::npos);
    EXPECT_EQ(CRqGame::pAmm, amm);
    // The world table must survive as well, since the restart does not load the world bank again.
    EXPECT_EQ(CRQSoundIDs::getGlobalIdFromWorldId(1), 85);
}

TEST_F(SoundSetup, AnIndoorRaceHasACrowdAndAnAnnouncer) {
    banks();
    mkdisc::PackedFile indoor;
    // Enough sub-files for the whole indoor table, whose highest number is 19.
    for (int i = 0; i < 21; ++i) indoor.add(sampleSubFile(tone(700, 28 * 4)));
    files.disc["AUDIO\\indoor.bin"] = packed(indoor);
    files.disc["AUDIO\\sound.txt"] = "0.5 1 1 1 1 1 0.6 0.4 0.05 0.1 8 6 6";
    options.trackType = TRACKTYPE_INDOOR;
    EXPECT_TRUE(game.initSound(0));
    // 84 master and 2 world sounds come first, so the eleven indoor rows take ids 86 to 96.
    EXPECT_EQ(CRQSoundIDs::cheer_3LId, 86);
    EXPECT_EQ(CRQSoundIDs::announcer_8Id, 96);
    ASSERT_EQ(CRqGame::sndView->_objects.size(), 2u);
    // The casts are unchecked and rely on the order of insertion: announcer first, crowd second.
    auto* announcer = static_cast<CRandomSound*>(CRqGame::sndView->_objects[0]);
    auto* crowd = static_cast<CRandomSound*>(CRqGame::sndView->_objects[1]);
    // From the settings line: the ninth number is the announcer's odds, the tenth the crowd's, and
    // the seventh the announcer's volume.
    EXPECT_FLOAT_EQ(announcer->odds, 0.05f);
    EXPECT_FLOAT_EQ(announcer->volume, 0.6f);
    EXPECT_FLOAT_EQ(announcer->panVariation, 0.9f);
    EXPECT_EQ(announcer->group, 3);
    EXPECT_EQ(announcer->modelObjectId, -2);
    EXPECT_EQ(static_cast<CComplexSoundReader*>(announcer->snd)->sounds.size(), 3u);
    EXPECT_FLOAT_EQ(crowd->odds, 0.1f);
    EXPECT_FLOAT_EQ(crowd->volumeVariation, 0.3f);
    EXPECT_FLOAT_EQ(crowd->panVariation, 0.3f);
    EXPECT_EQ(static_cast<CComplexSoundReader*>(crowd->snd)->sounds.size(), 4u);
}

} // namespace

// Damaged mixing settings: cut short, bytes set to 0 or 0xFF, digits flipped into other characters. The
// set-up always goes ahead with a 20-channel mixer (a short file keeps the defaults for what it lacks).
TEST_F(SoundSetup, DamagedMixingSettingsNeverStopTheSetUp) {
    banks();
    const std::string text = "0.5 0.6 0.7 0.8 0.9 1.0 0.4 0.3 0.01 0.02\n 5 4 3\n";
    const kvtest::MutationStats st =
        kvtest::runMutations("sound.txt", kvtest::Mutator(Bytes(text.begin(), text.end()), 24),
                             kvtest::mutationCount(3000), [&](u8* p, u32 size) {
                                 // Built from pointer and length, because a damaged text may hold
                                 // zero bytes that would end a C string early.
                                 files.disc["AUDIO\\sound.txt"] =
                                     std::string(reinterpret_cast<const char*>(p), size);
                                 const bool took = game.initSound(0);
                                 EXPECT_EQ(CRqGame::pcmMixer->nChannels, 20);
                                 // Each pass creates a new mixer and view, so they are released
                                 // here, and the logs emptied, before the next input.
                                 teardown(false);
                                 calls.clear();
                                 playlist.clear();
                                 return took;
                             });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // Every damaged input must be taken: bad settings are no reason for initSound to fail.
    EXPECT_EQ(st.taken, st.inputs);
}
