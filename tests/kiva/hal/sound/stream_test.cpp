// The stream server as the console sound view drives it: init, playlist, pause, resume, volume,
// playlist control and shut-down, heard in the WAV of the mix.
#include "platform/ee/ee_memory.h"
#include "platform/host/audio_out.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/sdremote.h"
#include "platform/iop/sifrpc.h"
#include "sound_test_util.h"
#include "stm_writer.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>

using namespace soundtest;

namespace {

// Zero at program start, so a server of 0 means not yet bound; the binding then stays for the
// later tests.
sceSifClientData g_binding;
// The server reports here through the address each playlist record carries, so it needs static
// storage. The tests read word 0 as the number of songs, word 1 as the state (0 nothing open, 1
// playing, 2 paused) and word 2 as the current song, counted from 0.
alignas(16) uint32_t g_playlistInfo[4];
alignas(16) uint8_t g_args[64];

// Sends one request without a reply buffer. Arguments are first copied into the aligned static
// buffer, so size must not exceed its 64 bytes; the largest record here takes 24. A failed ASSERT
// returns from this helper only, and the calling test runs on.
void call(int function, const void* args = nullptr, int size = 0) {
    if (args) std::memcpy(g_args, args, size);
    ASSERT_EQ(
        sceSifCallRpc(&g_binding, function, 0, args ? g_args : nullptr, size, nullptr, 0, nullptr, nullptr),
        0);
}

// Binds once per program but sends the init call, function 0, every time, so each test starts from
// a freshly initialised server.
void bind() {
    if (!g_binding.server) sceSifBindRpc(&g_binding, 2, 0);
    ASSERT_NE(g_binding.server, 0u);
    uint32_t init[4] = {8, 0, 0x2000, 0};
    call(0, init, sizeof init);
}

// Builds a table of 64-byte names, copies it to IOP memory and passes its address with the count.
// Two names make 128 bytes, the second at offset 64. A name must stay under 64 characters, because
// strncpy adds no terminator to one that fills its slot.
void setPlaylist(std::initializer_list<const char*> names) {
    uint32_t n = static_cast<uint32_t>(names.size());
    void* block = sceSifAllocIopHeap(n * 64);
    ASSERT_NE(block, nullptr);
    std::vector<char> table(n * 64, 0);
    size_t i = 0;
    for (const char* name : names) std::strncpy(&table[64 * i++], name, 64);
    uint32_t iop = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    ASSERT_EQ(sceSdTransToIOP(table.data(), iop, n * 64, 1), 0);
    uint32_t rec[4] = {n, iop, 0, ee_addr(g_playlistInfo)};
    call(7, rec, sizeof rec);
}

void volume(float music, float sfx) {
    float rec[4] = {music, sfx, 0, 0};
    call(4, rec, sizeof rec);
}

// Command 0 skips by val songs and wraps at the end of the list; command 1 selects song val, and
// an index outside the playlist leaves the current song as it was.
void control(uint32_t cmd, uint32_t val) {
    uint32_t rec[6] = {cmd, val, 0, 0, 0, 0};
    call(8, rec, sizeof rec);
}

// Frames mixed since the capture began, which makes a mark usable directly as a frame index into
// the WAV.
size_t mark() { return static_cast<size_t>(host::audioOutFrames()); }

} // namespace

TEST(StreamServer, PlaysPausesResumesChangesVolumeAndAdvances) {
    bind();
    beginWav("stream");
    setPlaylist({"cdrom0:\\AUDIO\\TONE440.STM", "cdrom0:\\audio\\tone880.stm;1"});
    size_t t0 = mark(); // each mark is taken as the server handles the call before it
    EXPECT_EQ(g_playlistInfo[0], 2u);
    EXPECT_EQ(g_playlistInfo[1], 1u);
    EXPECT_EQ(g_playlistInfo[2], 0u);
    runFields(20);
    call(2); // pause
    size_t t1 = mark();
    EXPECT_EQ(g_playlistInfo[1], 2u);
    runFields(10);
    call(3); // resume
    size_t t2 = mark();
    runFields(10);
    volume(0.5f, 1.0f);
    size_t t3 = mark();
    runFields(10);
    size_t t4 = mark();
    EXPECT_EQ(g_playlistInfo[2], 0u);
    runFields(25); // the first song's second ends 0.2 s into this
    EXPECT_EQ(g_playlistInfo[2], 1u);
    EXPECT_EQ(g_playlistInfo[3], 2u);
    control(0, 1); // skip one: after the last, the first
    size_t t5 = mark();
    EXPECT_EQ(g_playlistInfo[2], 0u);
    testing::internal::CaptureStderr();
    control(1, 5); // no song 5: nothing changes
    EXPECT_NE(testing::internal::GetCapturedStderr().find("song 5 of a playlist of 2"), std::string::npos);
    EXPECT_EQ(g_playlistInfo[2], 0u);
    runFields(5);
    call(9); // shut down
    size_t t6 = mark();
    runFields(5);
    size_t t7 = mark();
    auto wav = endWav();
    ASSERT_GE(wav.size() / 2, t7 - 10);

    const size_t settle = 480; // 10 ms after each change
    EXPECT_NEAR(frequency(wav, 0, t0 + settle, t1), 440.0, 4.4);
    EXPECT_NEAR(peak(wav, 0, t0 + settle, t1), 8000, 80);
    EXPECT_NEAR(peak(wav, 1, t0 + settle, t1), 4000, 80); // the right channel is at half level
    EXPECT_EQ(peak(wav, 0, t1, t2), 0);                   // paused
    EXPECT_NEAR(frequency(wav, 0, t2 + settle, t3), 440.0, 4.4);
    EXPECT_NEAR(peak(wav, 0, t2 + settle, t3), 8000, 80);
    EXPECT_NEAR(peak(wav, 0, t3 + settle, t4), 4000, 80); // music volume 0.5
    size_t change = t4 + 48000 * 2 / 10;                  // 0.2 s of the song were left
    EXPECT_NEAR(frequency(wav, 0, t4 + settle, change - settle), 440.0, 4.4);
    EXPECT_NEAR(frequency(wav, 0, change + settle, t5), 880.0, 8.8); // 24 kHz mono, resampled
    EXPECT_NEAR(frequency(wav, 1, change + settle, t5), 880.0, 8.8);
    EXPECT_NEAR(peak(wav, 1, change + settle, t5), 4000, 120);
    EXPECT_NEAR(frequency(wav, 0, t5 + settle, t6), 440.0, 4.4);
    EXPECT_EQ(peak(wav, 0, t6, t7), 0); // shut down
}

TEST(StreamServer, MissingShortAndOutsideFilesAreSilent) {
    namespace fs = std::filesystem;
    fs::path disc = fs::temp_directory_path() / ("kvstream-" + std::to_string(getpid()));
    fs::create_directories(disc / "Audio");
    std::ofstream(disc / "Audio" / "short.stm", std::ios::binary) << "KSTM";
    std::vector<int16_t> pcm(4800, 3000);
    auto good = mkdisc::makeStm(pcm.data(), 4800, 1, 48000);
    auto bad = good;
    bad[4] = 9; // version 9
    std::ofstream(disc / "Audio" / "good.stm", std::ios::binary)
        .write(reinterpret_cast<char*>(good.data()), good.size());
    std::ofstream(disc / "Audio" / "bad.stm", std::ios::binary)
        .write(reinterpret_cast<char*>(bad.data()), bad.size());
    // The link's target is a valid stream, so only its place outside the disc folder can get it
    // refused. The path with dots likewise names a file that exists.
    fs::path outside = disc.string() + "-outside.stm";
    std::ofstream(outside, std::ios::binary).write(reinterpret_cast<char*>(good.data()), good.size());
    fs::create_symlink(outside, disc / "Audio" / "link.stm");
    std::string saved = iop::discFolder();
    iop::setDiscFolder(disc.string().c_str());
    bind();
    beginWav("bad-streams");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"cdrom0:\\AUDIO\\NONE.STM", "is not on the disc"},
        {"cdrom0:\\AUDIO\\SHORT.STM", "shorter than its header"},
        {"cdrom0:\\AUDIO\\BAD.STM", "not a version 1 stream file"},
        {"cdrom0:\\AUDIO\\..\\AUDIO\\GOOD.STM", "is not on the disc"},
        {"cdrom0:\\AUDIO", "is not on the disc"},
        {"cdrom0:\\AUDIO\\LINK.STM", "is not on the disc"}, // a link out of the disc folder
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        setPlaylist({c.name});
        runFields(2);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(g_playlistInfo[1], 0u) << c.name;
    }
    // Everything up to this mark belongs to the refused files and must be silent.
    size_t before = mark();
    setPlaylist({"cdrom0:\\AUDIO\\GOOD.STM;1"});
    EXPECT_EQ(g_playlistInfo[1], 1u);
    runFields(2);
    size_t after = mark();
    auto wav = endWav();
    iop::setDiscFolder(saved.c_str());
    call(9);
    fs::remove_all(disc);
    fs::remove(outside);
    EXPECT_EQ(peak(wav, 0, 0, before), 0);
    // The file is already at 48 kHz and holds a constant 3000, so the peak must match exactly. Two
    // fields use 1920 of its 4800 frames, so it is still playing at the second mark.
    EXPECT_EQ(peak(wav, 0, before + 10, after), 3000);
}

namespace {

// A disc folder of its own with the given ".STM" files in AUDIO; removed again by the destructor.
struct StreamDisc {
    std::filesystem::path dir;
    std::string saved;
    StreamDisc() {
        // The suffix keeps this folder apart from the one the test above makes in the same
        // process.
        dir = std::filesystem::temp_directory_path() / ("kvstream-" + std::to_string(getpid()) + "-own");
        std::filesystem::create_directories(dir / "AUDIO");
        // Must be read before the next line replaces it, or the destructor would restore the
        // temporary folder.
        saved = iop::discFolder();
        iop::setDiscFolder(dir.string().c_str());
    }
    // Also runs when a failed ASSERT leaves the test early. The error_code form of remove_all
    // reports failure without throwing, since an exception leaving a destructor would end the
    // program.
    ~StreamDisc() {
        iop::setDiscFolder(saved.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void put(const char* name, const std::vector<uint8_t>& b) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a playlist names it. Opening truncates, so a shorter copy under the same name keeps no
        // tail of the longer one.
        std::ofstream(dir / "AUDIO" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

} // namespace

// Neighbouring samples 40000 apart, resampled from 44.1 kHz: the interpolation stays between them (a
// 32-bit product of difference and fraction overflowed into full-scale clicks).
TEST(StreamServer, ResamplingFarApartNeighboursStaysBetweenThem) {
    // A fifth of a second, or ten fields, so the eight fields captured below end before the song
    // does.
    std::vector<int16_t> pcm(44100 / 5);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i & 1) ? 20000 : -20000;
    StreamDisc disc;
    disc.put("EDGE.STM", mkdisc::makeStm(pcm.data(), static_cast<uint32_t>(pcm.size()), 1, 44100));
    bind();
    beginWav("stream-edge");
    setPlaylist({"cdrom0:\\AUDIO\\EDGE.STM"});
    const size_t from = mark();
    runFields(8);
    const size_t to = mark();
    call(9);
    auto wav = endWav();
    ASSERT_GE(wav.size() / 2, to);
    EXPECT_LE(peak(wav, 0, from, to), 20000);
    EXPECT_LE(peak(wav, 1, from, to), 20000);
    // The step is 44100 / 48000 = 0.91875 input samples, so between -20000 and 20000 the second
    // output is near -20000 + 40000 * 0.91875 = 16750, well above this floor.
    EXPECT_GT(peak(wav, 0, from, to), 10000); // and it did play
}

// Damaged ".STM" files, each played for a few fields: refused with a message, or played for the frames it
// holds.
TEST(StreamServer, DamagedStreamsAreRefusedOrPlayedForWhatTheyHold) {
    std::vector<int16_t> pcm(2 * 2400);
    // Multiplying the index scatters the values over the 16-bit range while keeping them the same
    // on every run.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 2654435761u) >> 17);
    const auto sample = mkdisc::makeStm(pcm.data(), 2400, 2, 24000);
    StreamDisc disc;
    bind();
    const kvtest::MutationStats st = kvtest::runMutations(
        "stream (.STM)", kvtest::Mutator(sample, 21, {{4, 2}, {6, 2}, {8, 4}, {12, 4}, {16, 4}}),
        kvtest::mutationCount(1000), [&](u8* p, u32 size) {
            disc.put("M.STM", std::vector<uint8_t>(p, p + size));
            setPlaylist({"cdrom0:\\AUDIO\\M.STM"});
            // Read before the resume and pause calls below, which may change the state word.
            const bool opened = g_playlistInfo[1] != 0;
            call(3); // resume (the copy before was paused)
            runFields(2);
            // Pausing leaves the server quiet while the next copy overwrites the file.
            call(2);
            return opened;
        });
    call(9);
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    // With no refusal at all, the damage would never have reached the header checks.
    EXPECT_GT(st.refused, 0u);
}
