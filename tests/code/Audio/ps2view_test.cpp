// The console sound view's stream-server calls, as a recording server on number 2 receives them, and its
// frame around the mixers.
#include "Audio/Mixer.h"
#include "Audio/SoundReader.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/ps2/PS2SoundView.h"
#include "audio_fixture.h"
#include "stream_recorder.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/iopheap_control.h"
#include "platform/iop/sifrpc_control.h"
#include "platform/iop/stream_server.h"
#include "support/print_capture.h"

#include <memory>
#include <string>

namespace {

using namespace audiotest;

using Call = StreamCall;
// The log is shared with the recording server, so clearing it here drops what the server has noted
// so far.
std::vector<Call>& calls = streamCalls;

class StreamCalls : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        // The recorder is set up after the base fixture and removed before it, so it sees the
        // calls a test makes and none from the base teardown.
        recorder = std::make_unique<StreamRecorder>();
    }
    void TearDown() override {
        recorder.reset();
        AudioTest::TearDown();
    }
    std::unique_ptr<StreamRecorder> recorder;
    // The order of function numbers is compared as a whole, so an extra or missing call fails a
    // test just as a wrong one does.
    std::vector<int> functions() const {
        std::vector<int> f;
        for (const Call& c : calls) f.push_back(c.function);
        return f;
    }
    CPS2AudioMemoryManager amm;
};

TEST_F(StreamCalls, FirstViewInitialisesAndLastShutsDown) {
    auto* a = new CPS2SoundView(amm);
    auto* b = new CPS2SoundView(amm);
    EXPECT_EQ(CPS2SoundView::initCount, 2);
    // The second view adds no call. Only the count going from 0 to 1 sends function 0, and only
    // its return to 0 sends function 9.
    ASSERT_EQ(functions(), (std::vector<int>{0}));
    EXPECT_EQ(calls[0].data.size(), 16u);
    EXPECT_EQ(calls[0].word(0), 8u);
    EXPECT_EQ(calls[0].word(2), 0x2000u);
    delete a;
    EXPECT_EQ(functions(), (std::vector<int>{0}));
    b->_objects.clear();
    delete b;
    EXPECT_EQ(functions(), (std::vector<int>{0, 9}));
    EXPECT_EQ(CPS2SoundView::initCount, 0);
}

TEST_F(StreamCalls, ControlsVolumesAndPause) {
    CPS2SoundView v(amm);
    // This drops the initialisation call, so index 0 below is the first control call.
    calls.clear();
    v.setSpeakerConfig(3);
    v.setSpeakerConfig(2);
    v.playlistSkip(2);
    v.playlistSetSong(5);
    v.pauseMusic(true);
    v.pauseMusic(false);
    v.stopSFX(false);
    v.setVolume(0.25f, 0.75f);
    // Speaker setting, skip and song choice share function 8 and differ in word 0: 2, 0 and 1.
    // Word 1 carries the value, where speaker configuration 3 is sent as 1 and 2 as 0. Pausing and
    // resuming are separate functions, 2 and 3.
    ASSERT_EQ(functions(), (std::vector<int>{8, 8, 8, 8, 2, 3, 5, 4}));
    EXPECT_EQ(calls[0].data.size(), 24u);
    EXPECT_EQ(calls[0].word(0), 2u);
    EXPECT_EQ(calls[0].word(1), 1u);
    EXPECT_EQ(calls[1].word(1), 0u);
    EXPECT_EQ(calls[2].word(0), 0u);
    EXPECT_EQ(calls[2].word(1), 2u);
    EXPECT_EQ(calls[3].word(0), 1u);
    EXPECT_EQ(calls[3].word(1), 5u);
    f32 music, sfx;
    // The volumes travel as raw float bits, music first, so they are copied out of the bytes and
    // not read as integers.
    std::memcpy(&music, calls[7].data.data(), 4);
    std::memcpy(&sfx, calls[7].data.data() + 4, 4);
    EXPECT_EQ(music, 0.25f);
    EXPECT_EQ(sfx, 0.75f);
    // The view keeps the music volume itself, while the effects volume goes to the global that
    // scales voices on this side.
    EXPECT_EQ(v.musicVol, 0.25f);
    EXPECT_EQ(masterVolume, 0.75f);
    // The current song is read from word 2 of this block, whose address setPlaylist hands to the
    // server, so no call is needed to ask for it.
    CPS2SoundView::playlistInfo[2] = 4;
    EXPECT_EQ(v.playlistGetSong(), 4);
}

TEST_F(StreamCalls, PlaylistOfTwelvePathsAndLongPathsCut) {
    CPS2SoundView v(amm);
    calls.clear();
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) paths.push_back("cdrom0:\\AUDIO\\MUSIC" + std::to_string(10 + i) + ".STM");
    // This path has 14 + 70 + 4 = 88 characters, too long for a 64-byte slot, and sits last so
    // that a spill would run past the table.
    paths[11] = std::string("cdrom0:\\AUDIO\\") + std::string(70, 'X') + ".STM";
    std::vector<char*> ptrs;
    for (std::string& p : paths) ptrs.push_back(p.data());
    PrintCapture cap;
    v.setPlaylist(12, ptrs.data());
    EXPECT_NE(cap.text.find("cut"), std::string::npos);
    ASSERT_EQ(functions(), (std::vector<int>{7}));
    EXPECT_EQ(calls[0].word(0), 12u);
    // The four words are the number of songs, the block with the names, 0, and the address of the
    // status block.
    EXPECT_EQ(calls[0].word(2), 0u);
    EXPECT_EQ(calls[0].word(3), ee_addr(CPS2SoundView::playlistInfo));
    const u32 block = calls[0].word(1);
    EXPECT_EQ(block, CPS2SoundView::playlistBlock);
    // The 768-byte name table in IOP memory: 64-byte zero-terminated slots.
    const char* table = reinterpret_cast<const char*>(iop::iopPtr(block, 768));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::string(table), paths[0]);
    // 63 characters and the closing zero fill the slot exactly.
    EXPECT_EQ(std::string(table + 64 * 11).size(), 63u);
    // A second playlist frees the first one's block.
    v.setPlaylist(1, ptrs.data());
    EXPECT_NE(CPS2SoundView::playlistBlock, block);
    // Freeing the old block again must fail, which proves it was already released. The check
    // before it makes sure this call cannot hit the block now in use.
    EXPECT_EQ(sceSifFreeIopHeap(reinterpret_cast<void*>(static_cast<uintptr_t>(block))), -1);
}

TEST_F(StreamCalls, FrameRunsTheMixersAroundTheService) {
    struct Fake : CSoundReader {
        int pre = 0, post = 0;
        Fake() { flags = 7; }
        void stop() override {}
        void reset() override {}
        bool finished() override { return false; }
        void preMaintenance(CSoundParams&) override { ++pre; }
        void postMaintenance() override { ++post; }
        CSoundReader* clone() override { return nullptr; }
    } r;
    CPS2SoundView v(amm);
    CMixer m(20, 7);
    // The reader keeps the default group 0, which needs a limit before the mixer gives it a
    // channel.
    m.soundGroupLimits[0] = 1;
    v.mixers.push_back(&m);
    CSoundParams p;
    ASSERT_EQ(v.allocateChannel(&r, p), 0);
    // update runs the half before the service and render the half after it. Render also empties
    // the channels, so a reader has to ask for one again every frame.
    v.update(0.0f);
    EXPECT_EQ(r.pre, 1);
    EXPECT_EQ(r.post, 0);
    v.render();
    EXPECT_EQ(r.post, 1);
    EXPECT_EQ(m.channels[0], nullptr);
}

} // namespace
