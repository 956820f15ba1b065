/*
 * Runs the memory card layer against a card that is a folder on the host, and checks both the
 * layer's codes and the files that end up in that folder. Each test gets a fresh card folder and a
 * restarted library; it mounts a card, works through the mounted pCard and reads failures from
 * return values or currentError. Faults and single library results are injected below the layer to
 * reach outcomes a healthy folder would not give. Content is compared by reading the host files
 * directly, so an error in the layer's own read path cannot hide one in its write path.
 */
#include "hal/hardware/Hmemcard.h"
#include "hal/hardware/hcontrol.h"
#include "platform/ee/ee_pump.h"
#include "platform/iop/folders.h"
#include "platform/iop/libmc.h"
#include "platform/iop/libmc_control.h"

#include "base/x_memory.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using iop::mc::Fault;

namespace {

// Byte i is (i * 31 + seed) mod 256, so seed 7 starts 7, 38, 69. Two seeds that differ mod 256
// give arrays that differ at every byte, which is how a test tells an old save from a new one.
std::vector<char> pattern(size_t n, int seed) {
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return v;
}

// Reads around the layer, straight from the host. A missing file gives an empty vector rather than
// an error, so compare with content that is not empty.
std::vector<char> hostFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The layer takes char* while the tests pass literals. Writing through the result would be
// undefined behaviour, so use it only for names that are read.
char* s(const char* text) { return const_cast<char*>(text); }

class MemCard : public ::testing::Test {
  protected:
    void SetUp() override {
        // Counts across the tests of one process, so no two of them share a card folder.
        static int n = 0;
        // Kept so that TearDown can put it back. Without that the next test would nest its card
        // folder inside this one.
        base_ = iop::memcardFolder();
        card_ = fs::path(base_) / ("card" + std::to_string(++n));
        iop::setMemcardFolder(card_.string().c_str());
        x_MemoryInit();
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        iop::mc::reset();
        kvControlDisableMultitap();
        // These two globals outlive a test. They are cleared so that kvMemCardInit runs as a first
        // start and returns 0; a repeated call returns 8.
        memCardInitialized = 0;
        pCard = nullptr;
        ASSERT_EQ(kvMemCardInit(), 0);
    }
    void TearDown() override {
        kvMemCardUnmount();
        iop::setMemcardFolder(base_.c_str());
    }
    // The card's folder holds nothing but the given names (no temporary files).
    static std::vector<std::string> names(const fs::path& dir) {
        // The order of directory_iterator is unspecified, hence the sort before any comparison.
        // Only one level is listed, and folders count as names too.
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // Leaves the card mounted with the new folder as current directory, so "./" names in the tests
    // land in it. The ASSERT macros return from this helper alone; the calling test goes on after
    // a failure here.
    void saveFolder() {
        ASSERT_EQ(kvMemCardMount(0), 0);
        ASSERT_EQ(kvMemCardMkDir(s("/BESLES-99999DURQ")), 0);
        ASSERT_EQ(kvMemCardChDir(s("/BESLES-99999DURQ")), 0);
    }
    std::string base_;
    fs::path card_;
};

TEST_F(MemCard, InitFindsTheFolderCardInSlotOneOnly) {
    EXPECT_TRUE(fs::is_directory(card_));
    const _MEMCARD_STATUS& c0 = memCards[0].status;
    EXPECT_EQ(c0.available, 1);
    EXPECT_EQ(c0.connected, 1);
    EXPECT_EQ(c0.switched, 1); // first sight of the card
    EXPECT_EQ(c0.formatted, 1);
    EXPECT_EQ(c0.freeBlocks, 8135);
    // Slot 4 can be asked about but holds no card. The others are not available at all, as SetUp
    // turned the multitap off.
    EXPECT_EQ(memCards[4].status.available, 1);
    EXPECT_EQ(memCards[4].status.connected, 0);
    for (int n : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(memCards[n].status.available, 0) << n;
    ASSERT_EQ(kvMemCardMount(0), 0);
    EXPECT_EQ(kvMemCardInit(), 8); // again: refreshes and drops the mount
    EXPECT_EQ(pCard, nullptr);
}

TEST_F(MemCard, MountDoubleMountAndPlaces) {
    EXPECT_EQ(kvMemCardMount(0), 0);
    // A second mount is refused and the first stays in force, so pCard still points to card 0.
    EXPECT_EQ(kvMemCardMount(4), 12);
    EXPECT_EQ(pCard, &memCards[0]);
    EXPECT_EQ(kvMemCardUnmount(), 0);
    // Card numbers run from 0 to 7, and 8 is the first one refused.
    EXPECT_EQ(kvMemCardMount(8), 11);
    EXPECT_EQ(pCard, nullptr);
    EXPECT_EQ(kvMemCardMkDir(s("/X")), 7);
    // Mounting does not ask for a card to be present: it succeeds for each of these numbers, and
    // the missing card is reported by the first operation that needs it.
    for (u32 n : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        ASSERT_EQ(kvMemCardMount(n), 0);
        EXPECT_EQ(kvMemCardMkDir(s("/X")), 5) << n; // not available, or no card there
        kvMemCardUnmount();
    }
    // Nothing is mounted by now, and unmounting again still counts as success. TearDown can
    // therefore unmount whatever state a test ends in.
    EXPECT_EQ(kvMemCardUnmount(), 0);
}

TEST_F(MemCard, StatusOfMountedMissingAndUnmountedCards) {
    // Starting from -1 shows that a failing call still writes its outputs: the sum becomes 0 only
    // if they were overwritten.
    int connected = -1, switched = -1, formatted = -1, freeBytes = -1;
    EXPECT_EQ(kvMemCardGetStatus(&connected, &switched, &formatted, &freeBytes), 7);
    EXPECT_EQ(connected + switched + formatted + freeBytes, 0);
    ASSERT_EQ(kvMemCardMount(0), 0);
    EXPECT_EQ(kvMemCardGetStatus(&connected, &switched, &formatted, &freeBytes), 0);
    EXPECT_EQ(connected, 1);
    // The refresh during initialisation already used up the first sight of this card, so it no
    // longer counts as switched.
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(formatted, 1);
    // Free space is kept in blocks of 1024 bytes and reported in bytes: 8135 * 1024 = 8330240.
    EXPECT_EQ(freeBytes, 8135 * 1024);
    // Each output is optional, and a null pointer skips it.
    EXPECT_EQ(kvMemCardGetStatus(nullptr, nullptr, nullptr, nullptr), 0);
    iop::mc::inject(Fault::NoCard);
    EXPECT_EQ(kvMemCardGetStatus(&connected, &switched, &formatted, &freeBytes), 5);
    EXPECT_EQ(connected + switched + formatted + freeBytes, 0);
    EXPECT_EQ(currentError, 5);
    iop::mc::clear(Fault::NoCard);
    EXPECT_EQ(kvMemCardGetStatus(&connected, &switched, nullptr, nullptr), 0);
    EXPECT_EQ(switched, 1); // put back, it is a new card
}

TEST_F(MemCard, SwappedCardUnmountsAtTheNextGuardedOperation) {
    ASSERT_EQ(kvMemCardMount(0), 0);
    iop::mc::inject(Fault::Swapped);
    // The swap is reported once, as 40, and drops the mount. The same call then gives 7, for no
    // mounted card, until the caller mounts again.
    EXPECT_EQ(kvMemCardMkDir(s("/X")), 40);
    EXPECT_EQ(pCard, nullptr);
    EXPECT_EQ(kvMemCardMkDir(s("/X")), 7);
    ASSERT_EQ(kvMemCardMount(0), 0);
    EXPECT_EQ(kvMemCardMkDir(s("/X")), 0);
    // Delete has no refresh: on a card just swapped it goes straight to the library.
    iop::mc::inject(Fault::Swapped);
    EXPECT_EQ(kvMemCardDelete(s("/X")), 0);
    EXPECT_FALSE(fs::exists(card_ / "X"));
}

TEST_F(MemCard, UnformattedCardIsFormatted) {
    // Injected before the mount so that the mount's own refresh is what meets the unformatted
    // card.
    iop::mc::inject(Fault::Unformatted);
    ASSERT_EQ(kvMemCardMount(0), 0);
    int formatted = -1, switched = -1;
    EXPECT_EQ(kvMemCardGetStatus(nullptr, &switched, &formatted, nullptr), 0);
    EXPECT_EQ(formatted, 0);
    EXPECT_EQ(switched, 0); // the mount's refresh saw the new card
    // Until the card is formatted, operations on it give 6. The format call also updates the
    // cached status, so no new mount is needed afterwards.
    EXPECT_EQ(kvMemCardMkDir(s("/X")), 6);
    EXPECT_EQ(kvMemCardFormat(), 0);
    EXPECT_EQ(pCard->status.formatted, 1);
    EXPECT_EQ(kvMemCardMkDir(s("/X")), 0);
    // Formatting erases the card.
    EXPECT_EQ(kvMemCardFormat(), 0);
    EXPECT_TRUE(names(card_).empty());
}

// Every library result of the tables, injected, gives the layer's code.
TEST_F(MemCard, LibraryResultsMapToTheLayersCodes) {
    using iop::mc::Call;
    struct Case {
        Call call;
        int result; // 1000: the request is refused
        int code;
    };
    const Case cases[] = {
        {Call::kOpen, -7, 27},    {Call::kOpen, -5, 2},       {Call::kOpen, -4, 26},
        {Call::kOpen, -3, 26},    {Call::kOpen, -2, 6},       {Call::kOpen, -9, 5},
        {Call::kOpen, 1000, 24},  {Call::kRead, -5, 34},      {Call::kRead, -4, 29},
        {Call::kRead, -3, 33},    {Call::kRead, -2, 6},       {Call::kRead, -1, 5},
        {Call::kRead, 1000, 30},  {Call::kWrite, -8, 31},     {Call::kWrite, -5, 32},
        {Call::kWrite, -4, 29},   {Call::kWrite, -3, 3},      {Call::kWrite, -2, 6},
        {Call::kWrite, -6, 5},    {Call::kWrite, 1000, 31},   {Call::kClose, -4, 29},
        {Call::kClose, -2, 6},    {Call::kClose, -3, 5},      {Call::kClose, 1000, 28},
        {Call::kChdir, -4, 1},    {Call::kChdir, -2, 6},      {Call::kChdir, -5, 5},
        {Call::kChdir, 1000, 22}, {Call::kMkdir, -4, 4},      {Call::kMkdir, -3, 3},
        {Call::kMkdir, -2, 6},    {Call::kMkdir, -5, 5},      {Call::kMkdir, 1000, 21},
        {Call::kDelete, -6, 37},  {Call::kDelete, -5, 2},     {Call::kDelete, -4, 26},
        {Call::kDelete, -2, 6},   {Call::kDelete, -3, 5},     {Call::kDelete, 1000, 36},
        {Call::kFormat, -2, 5},   {Call::kFormat, 1000, 14},  {Call::kGetDir, -5, 2},
        {Call::kGetDir, -4, 17},  {Call::kGetDir, -2, 6},     {Call::kGetDir, 0, 20},
        {Call::kGetDir, -1, 5},   {Call::kGetDir, 1000, 16},  {Call::kGetDir, 129, 19},
        {Call::kGetInfo, -3, 5},  {Call::kGetInfo, 1000, 10},
    };
    std::vector<char> data = pattern(64, 1);
    // The file has to exist beforehand, so that the code seen in each case comes from the injected
    // result and not from a missing file.
    ASSERT_EQ(kvMemCardMount(0), 0);
    ASSERT_EQ(kvMemCardWriteFile(s("/f.dat"), data.data(), 64, 1), 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << c.call << " result " << c.result);
        int* h = nullptr;
        // These calls need an open handle. It is opened before the injection, while the library
        // still answers normally.
        if (c.call == Call::kRead || c.call == Call::kWrite || c.call == Call::kClose) {
            h = kvMemCardOpen(s("/f.dat"), MEMCARD_MODE_READ);
            ASSERT_NE(h, nullptr);
        }
        // A refusal means the library does not accept the request at all; the other values are
        // results of an accepted request. The layer has separate codes for the two: a refused read
        // gives 30, one that ends with -5 gives 34.
        if (c.result == 1000)
            iop::mc::injectRefusal(c.call);
        else
            iop::mc::injectResult(c.call, c.result);
        // A call without a branch below would leave -1 here and fail the comparison.
        int code = -1;
        switch (c.call) {
        case Call::kOpen:
            // Open, read and write return a handle or a count, so failure shows as null or 0 and
            // the reason is in currentError. The remaining calls return the code itself.
            EXPECT_EQ(kvMemCardOpen(s("/f.dat"), MEMCARD_MODE_READ), nullptr);
            code = currentError;
            break;
        case Call::kRead:
            EXPECT_EQ(kvMemCardRead(h, data.data(), 64), 0);
            code = currentError;
            break;
        case Call::kWrite:
            EXPECT_EQ(kvMemCardWrite(h, data.data(), 64), 0);
            code = currentError;
            break;
        case Call::kClose:
            code = kvMemCardClose(h);
            h = nullptr;
            break;
        case Call::kChdir: code = kvMemCardChDir(s("/")); break;
        case Call::kMkdir: code = kvMemCardMkDir(s("/D")); break;
        case Call::kDelete: code = kvMemCardDelete(s("/D")); break;
        case Call::kFormat: code = kvMemCardFormat(); break;
        case Call::kGetDir:
            code = kvMemCardReadDir(pCard, s("/"));
            // A failed directory read must leave no cache behind, neither the entries nor their
            // size.
            EXPECT_EQ(pCard->directory, nullptr);
            EXPECT_EQ(directorySize, 0);
            break;
        case Call::kGetInfo: code = kvMemCardReadStatus(pCard, 1, 1, 0); break;
        default: break;
        }
        EXPECT_EQ(code, c.code);
        // The two calls that take pCard directly are held to their return value only.
        if (c.call != Call::kGetDir && c.call != Call::kGetInfo) { EXPECT_EQ(currentError, c.code); }
        if (h) { // left open by the failed step
            // A handle is the library's descriptor plus one, so descriptor 0 does not look like a
            // null handle. The library is called directly here, and the sync waits until the close
            // is done; otherwise descriptors would pile up from case to case.
            sceMcClose(static_cast<int>(reinterpret_cast<intptr_t>(h)) - 1);
            sceMcSync(0, nullptr, nullptr);
        }
        // A failure may have dropped the mount, and the next case needs one.
        if (!pCard) { ASSERT_EQ(kvMemCardMount(0), 0); }
    }
    // Successful outcomes need no injection.
    EXPECT_EQ(kvMemCardOpen(s("/f.dat"), 0), nullptr);
    // A mode of 0 asks for neither reading nor writing and is turned down with its own code.
    EXPECT_EQ(currentError, 25);
    EXPECT_EQ(kvMemCardWriteFile(nullptr, data.data(), 1, 1), 0);
    EXPECT_EQ(currentError, 41);
    EXPECT_EQ(kvMemCardWriteFile(s("/f.dat"), nullptr, 1, 1), 0);
    EXPECT_EQ(currentError, 42);
}

TEST_F(MemCard, WriteFileRetriesWithoutCreateOnlyWhenAllowed) {
    std::vector<char> data = pattern(100, 2);
    ASSERT_EQ(kvMemCardMount(0), 0);
    // An injected result applies to one call. With the last argument 0 there is no second attempt,
    // so this single failure ends the save and no file appears.
    iop::mc::injectResult(iop::mc::kOpen, -4);
    EXPECT_EQ(kvMemCardWriteFile(s("/a.dat"), data.data(), 100, 0), 0);
    EXPECT_EQ(currentError, 26);
    EXPECT_FALSE(fs::exists(card_ / "a.dat"));
    ASSERT_EQ(kvMemCardWriteFile(s("/a.dat"), data.data(), 100, 1), 100); // creates it
    // Here the first open fails and the last argument is 1, so the layer opens again and that
    // attempt goes through. The different seed proves that the content was really replaced.
    iop::mc::injectResult(iop::mc::kOpen, -3);
    std::vector<char> other = pattern(100, 3);
    EXPECT_EQ(kvMemCardWriteFile(s("/a.dat"), other.data(), 100, 1), 100); // reopened without create
    EXPECT_EQ(hostFile(card_ / "a.dat"), other);
}

// The save set's files, written and read back, with the folder chosen during an earlier mount.
TEST_F(MemCard, CareerFileRoundTripWithTheDirectoryKeptAcrossMounts) {
    std::vector<char> career = pattern(5772, 7);
    // The folder is chosen in this first mount only. The "./" names after the later mounts must
    // still resolve to it.
    saveFolder();
    EXPECT_EQ(kvMemCardUnmount(), 0);
    ASSERT_EQ(kvMemCardMount(0), 0);
    EXPECT_EQ(kvMemCardWriteFile(s("./career.dat"), career.data(), 5772, 1), 5772);
    EXPECT_EQ(currentError, 0);
    kvMemCardUnmount();
    EXPECT_EQ(hostFile(card_ / "BESLES-99999DURQ" / "career.dat"), career);

    ASSERT_EQ(kvMemCardMount(0), 0);
    int* h = kvMemCardOpen(s("./career.dat"), MEMCARD_MODE_READ);
    ASSERT_NE(h, nullptr);
    std::vector<char> back(6000, 0);
    // Asking for 6000 bytes of a 5772-byte file is not an error; the count returned is what the
    // file holds.
    EXPECT_EQ(kvMemCardRead(h, back.data(), 6000), 5772);
    EXPECT_EQ(kvMemCardClose(h), 0);
    back.resize(5772);
    EXPECT_EQ(back, career);

    // 1 cluster for the folder, 6 for the file.
    int freeBytes = 0;
    EXPECT_EQ(kvMemCardGetStatus(nullptr, nullptr, nullptr, &freeBytes), 0);
    // 5772 bytes fill five clusters of 1024 and part of a sixth. With the folder's one that makes
    // 7, leaving 8128 free.
    EXPECT_EQ(freeBytes, (8135 - 7) * 1024);

    // A shorter save replaces the file whole.
    std::vector<char> options = pattern(168, 9);
    EXPECT_EQ(kvMemCardWriteFile(s("./career.dat"), options.data(), 168, 1), 168);
    // Comparing the whole host file also checks its length: nothing of the longer save may remain
    // after byte 168.
    EXPECT_EQ(hostFile(card_ / "BESLES-99999DURQ" / "career.dat"), options);

    // The previous directory comes back in the layer's buffer.
    EXPECT_EQ(kvMemCardChDir(s("/")), 0);
    // A change of directory leaves the directory it came from in this buffer, not the new one.
    EXPECT_STREQ(currentWorkingDirectory, "/BESLES-99999DURQ");
}

// A save that fails anywhere leaves the file saved before byte for byte, and no stray files.
TEST_F(MemCard, FailedSaveLeavesTheEarlierFile) {
    std::vector<char> first = pattern(5772, 11), second = pattern(5772, 12);
    saveFolder();
    ASSERT_EQ(kvMemCardWriteFile(s("./career.dat"), first.data(), 5772, 1), 5772);
    const struct {
        Fault fault;
        int code;
    } cases[] = {{Fault::WriteError, 32}, {Fault::HostIoError, 29}, {Fault::CardFull, 3}};
    for (const auto& c : cases) {
        // Unlike a single injected result, a fault stays in force until it is cleared, so it must
        // be cleared before the next case.
        iop::mc::inject(c.fault);
        EXPECT_EQ(kvMemCardWriteFile(s("./career.dat"), second.data(), 5772, 1), 0);
        EXPECT_EQ(currentError, c.code);
        iop::mc::clear(c.fault);
        EXPECT_EQ(hostFile(card_ / "BESLES-99999DURQ" / "career.dat"), first);
        // The folder must list the old save alone; a leftover temporary file would show up here.
        EXPECT_EQ(names(card_ / "BESLES-99999DURQ"), std::vector<std::string>{"career.dat"});
    }
    // A write that reports fewer bytes than asked is not a save either, and keeps the file too.
    iop::mc::injectResult(iop::mc::kWrite, 100);
    EXPECT_EQ(kvMemCardWriteFile(s("./career.dat"), second.data(), 5772, 1), 0);
    EXPECT_EQ(currentError, MEMCARD_FULL);
    EXPECT_EQ(hostFile(card_ / "BESLES-99999DURQ" / "career.dat"), first);
    iop::mc::injectResult(iop::mc::kWrite, 100);
    // The same short write with a name that did not exist before: no partial file may appear under
    // it.
    EXPECT_EQ(kvMemCardWriteFile(s("./other.dat"), second.data(), 5772, 1), 0);
    EXPECT_EQ(names(card_ / "BESLES-99999DURQ"), std::vector<std::string>{"career.dat"});
    // Descriptors of failed saves were closed: a full set of files can still be opened.
    std::vector<int*> open;
    // Eight files can be open at once. Five saves have failed above; had each kept its descriptor,
    // only three of these opens would succeed.
    for (int i = 0; i < 8; ++i) {
        open.push_back(kvMemCardOpen(s("./career.dat"), MEMCARD_MODE_READ));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    EXPECT_EQ(kvMemCardOpen(s("./career.dat"), MEMCARD_MODE_READ), nullptr);
    EXPECT_EQ(currentError, 27);
    for (int* h : open) EXPECT_EQ(kvMemCardClose(h), 0);
}

// A process killed between the temporary file and the rename leaves the old file and a temporary one,
// which the next start removes.
TEST_F(MemCard, KilledSaveLeavesTheOldFile) {
    std::vector<char> first = pattern(300, 5);
    saveFolder();
    ASSERT_EQ(kvMemCardWriteFile(s("./career.dat"), first.data(), 300, 1), 300);
    kvMemCardUnmount();
    // Plants by hand what an interrupted save would leave. The stream is a temporary object, so
    // the file is written and closed by the end of this statement, before the restart below.
    std::ofstream(card_ / "BESLES-99999DURQ" / ".kvtmp.career.dat") << "half a sa";
    // Library and layer are both put back to their starting state, as in a new process; otherwise
    // kvMemCardInit would take its repeated-call path and return 8.
    iop::mc::reset();
    memCardInitialized = 0;
    ASSERT_EQ(kvMemCardInit(), 0);
    EXPECT_EQ(names(card_ / "BESLES-99999DURQ"), std::vector<std::string>{"career.dat"});
    EXPECT_EQ(hostFile(card_ / "BESLES-99999DURQ" / "career.dat"), first);
}

TEST_F(MemCard, NamesCannotLeaveTheCard) {
    // Lies beside the card folder, under the same base, and carries the card's name so that it is
    // not shared with other tests.
    fs::path outside = fs::path(base_) / ("outside-" + card_.filename().string());
    fs::create_directories(outside);
    std::ofstream(outside / "secret") << "x";
    fs::create_directory_symlink(outside, card_ / "link");
    std::vector<char> data = pattern(10, 1);
    ASSERT_EQ(kvMemCardMount(0), 0);
    // Covers climbing out with "..", directly and through a folder name, and passing through a
    // symbolic link, including the link itself as the target.
    for (const char* name :
         {"../escape", "/../escape", "/a/../../escape", "link/new", "/link/secret", "link"}) {
        EXPECT_EQ(kvMemCardWriteFile(s(name), data.data(), 10, 1), 0) << name;
        EXPECT_EQ(kvMemCardOpen(s(name), MEMCARD_MODE_READ), nullptr) << name;
        EXPECT_EQ(kvMemCardChDir(s(name)), 1) << name;
    }
    // The current directory is still the card's root here, so even a bare ".." would leave the
    // card.
    EXPECT_EQ(kvMemCardChDir(s("..")), 1);
    EXPECT_EQ(kvMemCardDelete(s("/link/secret")), 26);
    EXPECT_EQ(names(outside), std::vector<std::string>{"secret"});
    // This is where "../escape" would have landed, since the card folder sits directly under the
    // base.
    EXPECT_FALSE(fs::exists(fs::path(base_) / "escape"));
    // Inside the card ".." is fine.
    ASSERT_EQ(kvMemCardMkDir(s("/a")), 0);
    EXPECT_EQ(kvMemCardWriteFile(s("/a/../b.dat"), data.data(), 10, 1), 10);
    EXPECT_TRUE(fs::exists(card_ / "b.dat"));
}

TEST_F(MemCard, DirectoryReadFillsTheCache) {
    saveFolder();
    std::vector<char> data = pattern(1500, 4);
    ASSERT_EQ(kvMemCardWriteFile(s("./options.dat"), data.data(), 168, 1), 168);
    ASSERT_EQ(kvMemCardWriteFile(s("./career.dat"), data.data(), 1500, 1), 1500);
    ASSERT_EQ(kvMemCardReadDir(pCard, s("/BESLES-99999DURQ")), 0);
    ASSERT_EQ(pCard->numDirEntries, 2u);
    EXPECT_EQ(pCard->maxDirEntries, 2u);
    // career.dat was written second but is listed first: entries come in name order, not in order
    // of creation.
    const _MemCardDirectoryEntry& e = pCard->directory[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(e.name), "career.dat");
    EXPECT_EQ(e.size, 1500u);
    EXPECT_EQ(e.attributes,
              u32(MEMCARD_ATTR_READ | MEMCARD_ATTR_WRITE | MEMCARD_ATTR_EXECUTE | MEMCARD_ATTR_CLOSED));
    EXPECT_GE(e.modified.year, 2020);
    EXPECT_STREQ(reinterpret_cast<const char*>(pCard->directory[1].name), "options.dat");
    ASSERT_EQ(kvMemCardReadDir(pCard, s("/*")), 0);
    // The root holds just the save folder at this point, so a wildcard listing gives one entry and
    // it has the folder attribute.
    EXPECT_EQ(pCard->numDirEntries, 1u);
    EXPECT_EQ(pCard->directory[0].attributes & MEMCARD_ATTR_FOLDER, u32(MEMCARD_ATTR_FOLDER));
    ASSERT_EQ(kvMemCardMkDir(s("/empty")), 0);
    // An empty directory is an error of its own, 20, and differs from a missing one, 17. It also
    // drops the entries cached by the read before.
    EXPECT_EQ(kvMemCardReadDir(pCard, s("/empty")), 20);
    EXPECT_EQ(pCard->directory, nullptr);
    EXPECT_EQ(kvMemCardReadDir(pCard, s("/missing")), 17);
    EXPECT_EQ(kvMemCardFreeDir(nullptr), 7);
    // The failed reads above left no directory cached, so there is nothing to convert.
    EXPECT_EQ(kvMemCardConvertDir(pCard), 18);
}

// Damaged copies of a saved file put on the card behind the layer's back (cut short, bytes changed): the
// directory reports each at its own size, and a read into a buffer of the saved size returns what the
// file holds, byte for byte, and nothing past it.
TEST_F(MemCard, DamagedFilesOnTheCardReadAsTheyStand) {
    saveFolder();
    std::vector<char> career = pattern(1500, 7);
    ASSERT_EQ(kvMemCardWriteFile(s("./career.dat"), career.data(), 1500, 1), 1500);
    const fs::path file = card_ / "BESLES-99999DURQ" / "career.dat";
    // The 64 extra bytes give an overlong read somewhere to land where the test can see it.
    std::vector<char> back(1500 + 64);
    const kvtest::MutationStats st = kvtest::runMutations(
        "memory-card file", kvtest::Mutator(kvtest::Bytes(career.begin(), career.end()), 71),
        kvtest::mutationCount(1000), [&](u8* p, u32 size) {
            // The temporary stream closes at the end of this statement, so the whole copy is on
            // disk before the layer looks at it.
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(size));
            // The cache holds sizes as they were when read, so the directory is read again for
            // each copy.
            EXPECT_EQ(kvMemCardReadDir(pCard, s("/BESLES-99999DURQ")), 0);
            EXPECT_EQ(pCard->numDirEntries, 1u);
            // Entry 0 is touched only if the count says it exists; after a failed read the
            // directory pointer is null.
            if (pCard->numDirEntries == 1) { EXPECT_EQ(pCard->directory[0].size, size); }
            int* h = kvMemCardOpen(s("./career.dat"), MEMCARD_MODE_READ);
            if (!h) return false;
            // Refilled for each copy, so that bytes of an earlier read cannot pass for bytes of
            // this one.
            std::fill(back.begin(), back.end(), char(0x5A));
            const int got = kvMemCardRead(h, back.data(), 1500);
            kvMemCardClose(h);
            // A copy cut to 900 bytes must give 900; one longer than the request must stop at 1500
            // and leave the filler byte after it alone.
            EXPECT_EQ(got, static_cast<int>(std::min<u32>(size, 1500)));
            EXPECT_EQ(0, std::memcmp(back.data(), p, std::min<u32>(size, 1500)));
            EXPECT_EQ(back[1500], char(0x5A));
            return true;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
}

} // namespace
