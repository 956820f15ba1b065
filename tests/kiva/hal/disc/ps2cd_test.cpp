#include "disc_fixture.h"

#include "hal/hardware/ps2cd.h"
#include "tests/support/mutation.h"
#include "platform/iop/libcdvd.h"
#include "platform/iop/libcdvd_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace disctest {
namespace {

alignas(64) uint8_t g_buf[65536 + 64];

class Ps2cd : public DiscFolder {
  protected:
    PS2CD_FILE* bigFile = nullptr;
    void SetUp() override {
        DiscFolder::SetUp();
        bigFile = open("COMMON\\BIG.BIN");
        ASSERT_NE(bigFile, nullptr);
        std::memset(g_buf, 0xEE, sizeof g_buf);
    }
    // Reads at `pos` and returns what the layer printed.
    std::string readAt(PS2CD_FILE* f, int32_t pos, void* dest, int32_t size, int32_t count, int32_t* items) {
        EXPECT_EQ(PS2CD_Seek(f, pos, 0), 0);
        CaptureStdout();
        *items = PS2CD_Read(dest, size, count, f);
        return GetCapturedStdout();
    }
    bool sameAsBig(const uint8_t* p, size_t at, size_t n) { return std::memcmp(p, big.data() + at, n) == 0; }
};

TEST_F(Ps2cd, NamesAreConvertedForTheDisc) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"frontend/FE_game.exp", "cdrom0:\\FRONTEND/FE_GAME.EXP;1"},
        {"a//b.bin", "cdrom0:\\A\\B.BIN;1"},
        {"\\common\\big.bin", "cdrom0:\\COMMON\\BIG.BIN;1"},
        {"/System/IOPRP22.img", "cdrom0:/SYSTEM/IOPRP22.IMG;1"},
    };
    for (const Case& c : cases) {
        PS2CD_FILE* f = open(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_STREQ(f->path, c.path);
        EXPECT_EQ(f->position, 0);
        EXPECT_EQ(f->inUse, 1u);
        PS2CD_Close(f);
    }
    std::string longName(300, 'X');
    CaptureStdout();
    EXPECT_EQ(open(longName.c_str()), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "PS2CD: name too long: " + longName + "\n");
}

TEST_F(Ps2cd, SecondSmallReadIsAFullCacheHit) {
    int32_t items = 0;
    EXPECT_EQ(readAt(bigFile, 0, g_buf, 100, 1, &items), "");
    EXPECT_EQ(items, 1);
    iop::CdReadStats s = iop::cdReadStats();
    EXPECT_EQ(s.reads, 1u);
    EXPECT_EQ(s.lastSectors, 16u);
    EXPECT_EQ(s.lastLsn, bigFile->fileInfo.lsn);
    EXPECT_EQ(readAt(bigFile, 100, g_buf + 100, 100, 1, &items), "PS2CD: Full cache hit\n");
    EXPECT_EQ(items, 1);
    EXPECT_EQ(iop::cdReadStats().reads, 1u);
    EXPECT_EQ(PS2CD_Tell(bigFile), 200);
    EXPECT_TRUE(sameAsBig(g_buf, 0, 200));
}

TEST_F(Ps2cd, LongReadGoesThroughBothBuffersAndBothStayCached) {
    int32_t items = 0;
    EXPECT_EQ(readAt(bigFile, 1000, g_buf, 40000, 1, &items), "");
    EXPECT_EQ(items, 1);
    EXPECT_TRUE(sameAsBig(g_buf, 1000, 40000));
    EXPECT_EQ(g_buf[40000], 0xEE);
    iop::CdReadStats s = iop::cdReadStats();
    EXPECT_EQ(s.reads, 2u);
    EXPECT_EQ(s.sectors, 32u);
    EXPECT_EQ(PS2CD_Tell(bigFile), 41000);
    // Buffer A holds the file's sectors 0-15, buffer B 16-31.
    EXPECT_EQ(readAt(bigFile, 0, g_buf, 1, 100, &items), "PS2CD: Full cache hit\n");
    EXPECT_EQ(items, 100);
    EXPECT_EQ(readAt(bigFile, 41000, g_buf + 100, 100, 1, &items), "PS2CD: Full cache hit\n");
    EXPECT_TRUE(sameAsBig(g_buf, 0, 100));
    EXPECT_TRUE(sameAsBig(g_buf + 100, 41000, 100));
    EXPECT_EQ(iop::cdReadStats().reads, 2u);
}

TEST_F(Ps2cd, ReadPastTheBufferIsAPartialHit) {
    struct Case {
        int32_t pos, bytes;
        const char* printed;
        uint32_t reads; // disc reads after the first one that filled buffer A with sectors 0-15
    } cases[] = {
        // 30000 lies in sector 14 at 1328: 2 sectors less 1328 bytes come from the cache.
        {30000, 10000, "PS2CD: Partial cache hit [2768 of 10000]\n", 1},
        {32000, 2000, "PS2CD: Partial cache hit [768 of 2000]\n", 1}, // ends in sector 16
        {32000, 768, "PS2CD: Full cache hit\n", 0},                   // ends on the buffer's last byte
    };
    for (const Case& c : cases) {
        PS2CD_Init();
        bigFile = open("COMMON\\BIG.BIN");
        int32_t items = 0;
        readAt(bigFile, 0, g_buf, 100, 1, &items);
        uint32_t before = iop::cdReadStats().reads;
        EXPECT_EQ(readAt(bigFile, c.pos, g_buf, c.bytes, 1, &items), c.printed) << c.pos;
        EXPECT_EQ(items, 1);
        EXPECT_TRUE(sameAsBig(g_buf, c.pos, c.bytes));
        EXPECT_EQ(iop::cdReadStats().reads - before, c.reads);
        if (c.reads) { EXPECT_EQ(iop::cdReadStats().lastLsn, bigFile->fileInfo.lsn + 16); }
        EXPECT_EQ(PS2CD_Tell(bigFile), c.pos + c.bytes);
    }
}

TEST_F(Ps2cd, AlignedWholeSectorsAreReadDirectly) {
    int32_t items = 0;
    EXPECT_EQ(readAt(bigFile, 4096, g_buf, 4096, 1, &items), " (pure aligned read)\n");
    EXPECT_EQ(items, 1);
    EXPECT_TRUE(sameAsBig(g_buf, 4096, 4096));
    iop::CdReadStats s = iop::cdReadStats();
    EXPECT_EQ(s.lastLsn, bigFile->fileInfo.lsn + 2);
    EXPECT_EQ(s.lastSectors, 2u);
    // The cache was not touched: the same bytes again into an unaligned buffer need a cached read.
    EXPECT_EQ(readAt(bigFile, 4096, g_buf + 1, 4096, 1, &items), "");
    EXPECT_TRUE(sameAsBig(g_buf + 1, 4096, 4096));
    EXPECT_EQ(iop::cdReadStats().reads, 2u);
    EXPECT_EQ(iop::cdReadStats().lastSectors, 16u);
}

TEST_F(Ps2cd, SeekTellAndEndOfFile) {
    const int32_t size = 100000;
    EXPECT_EQ(PS2CD_Seek(bigFile, 0, 2), 0);
    EXPECT_EQ(PS2CD_Tell(bigFile), size);
    EXPECT_EQ(PS2CD_EOF(bigFile), 1);
    EXPECT_EQ(PS2CD_Read(g_buf, 1, 1, bigFile), 0);
    EXPECT_EQ(PS2CD_Seek(bigFile, 5, 2), 0);
    EXPECT_EQ(PS2CD_Tell(bigFile), size - 5);
    EXPECT_EQ(PS2CD_EOF(bigFile), 0);
    EXPECT_EQ(PS2CD_Seek(bigFile, 10, 0), 0);
    EXPECT_EQ(PS2CD_Seek(bigFile, -4, 1), 0);
    EXPECT_EQ(PS2CD_Tell(bigFile), 6);
    // Before the start is refused and the position stays.
    CaptureStdout();
    EXPECT_EQ(PS2CD_Seek(bigFile, -7, 1), -1);
    EXPECT_EQ(PS2CD_Seek(bigFile, size + 1, 2), -1);
    EXPECT_EQ(GetCapturedStdout(), "PS2CD: seek to -1 outside cdrom0:\\COMMON\\BIG.BIN;1\n"
                                   "PS2CD: seek to -1 outside cdrom0:\\COMMON\\BIG.BIN;1\n");
    EXPECT_EQ(PS2CD_Tell(bigFile), 6);
    // Past the end reads nothing.
    EXPECT_EQ(PS2CD_Seek(bigFile, size + 10, 0), 0);
    EXPECT_EQ(PS2CD_Read(g_buf, 1, 1, bigFile), 0);
    EXPECT_EQ(PS2CD_Write(g_buf, 1, 1, bigFile), 0);
}

TEST_F(Ps2cd, ReadsAreCutAtTheEndOfTheFile) {
    PS2CD_FILE* feFile = open("frontend/FE_game.exp");
    ASSERT_NE(feFile, nullptr);
    struct Case {
        int32_t pos, size, count;
        int32_t items, bytes; // items returned, bytes delivered
    } cases[] = {
        {5000 - 5, 3, 10, 1, 5},        // 5 of 30 bytes: one whole item
        {5000 - 5, 100, 1, 0, 5},       // less than one item
        {0, 1, 10000, 5000, 5000},      // a short file
        {0, 0, 10, 0, 0},               // size 0
        {0, 10, -1, 0, 0},              // negative count
        {0, 0x10000, 0x10000, 0, 5000}, // size x count beyond 32 bits
    };
    for (const Case& c : cases) {
        std::memset(g_buf, 0xEE, sizeof g_buf);
        ASSERT_EQ(PS2CD_Seek(feFile, c.pos, 0), 0);
        CaptureStdout();
        EXPECT_EQ(PS2CD_Read(g_buf, c.size, c.count, feFile), c.items)
            << c.pos << " " << c.size << "x" << c.count;
        GetCapturedStdout();
        EXPECT_EQ(PS2CD_Tell(feFile), c.pos + c.bytes);
        EXPECT_EQ(std::memcmp(g_buf, fe.data() + c.pos, c.bytes), 0);
        EXPECT_EQ(g_buf[c.bytes], 0xEE);
    }
    EXPECT_EQ(PS2CD_EOF(feFile), 1);
}

TEST_F(Ps2cd, EightRecordsAndTheNinthFails) {
    PS2CD_FILE* files[8] = {bigFile};
    for (int i = 1; i < 8; ++i) files[i] = open(i % 2 ? "A\\B.BIN" : "COMMON\\BIG.BIN");
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(files[i], nullptr);
        EXPECT_EQ(files[i]->slot, static_cast<uint32_t>(i));
    }
    EXPECT_EQ(open("A\\B.BIN"), nullptr);
    PS2CD_Close(files[3]);
    EXPECT_EQ(files[3]->inUse, 0u);
    EXPECT_EQ(open("SYSTEM\\SIO2MAN.IRX"), files[3]);
    // A closed record is no longer readable.
    PS2CD_Close(files[5]);
    EXPECT_EQ(PS2CD_Read(g_buf, 1, 1, files[5]), 0);
    EXPECT_EQ(PS2CD_Tell(files[5]), -1);
}

TEST_F(Ps2cd, MissingFilesAreNotOpenedAndTakeNoRecord) {
    for (const char* name : {"NOPE.BIN", "COMMON", "..\\outside.bin", "LINKOUT.BIN", "DIROUT\\outside.bin"})
        EXPECT_EQ(open(name), nullptr) << name;
    EXPECT_EQ(PS2CD_Open(nullptr, nullptr), nullptr);
    for (int i = 1; i < 8; ++i) EXPECT_NE(open("A\\B.BIN"), nullptr);
}

TEST_F(Ps2cd, FileCutShortOnTheHostGivesAFailedRead) {
    fs::resize_file(root / "COMMON/BIG.BIN", 40000);
    int32_t items = -1;
    const std::string msg = "libcdvd: read error in COMMON/BIG.BIN (the host file changed since sceCdInit)\n";
    // The second block (file bytes 32768-65535) cannot be read: nothing is returned, the position stays.
    EXPECT_EQ(readAt(bigFile, 1000, g_buf, 40000, 1, &items), msg);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(PS2CD_Tell(bigFile), 1000);
    // The good first block stays cached; the failed one is never served from the cache.
    EXPECT_EQ(readAt(bigFile, 100, g_buf, 100, 1, &items), "PS2CD: Full cache hit\n");
    EXPECT_EQ(items, 1);
    EXPECT_TRUE(sameAsBig(g_buf, 100, 100));
    EXPECT_EQ(readAt(bigFile, 35000, g_buf, 100, 1, &items), msg);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(readAt(bigFile, 36864, g_buf, 4096, 1, &items), " (pure aligned read)\n" + msg);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(PS2CD_Tell(bigFile), 36864);
}

// A buffer whose read failed holds no good data: it must not answer for the sectors it held before.
TEST_F(Ps2cd, FailedReadsAreNotCached) {
    int32_t items = 0;
    const std::string msg = "libcdvd: read error in COMMON/BIG.BIN (the host file changed since sceCdInit)\n";
    // Buffer A gets sectors 0-15, B 16-31, then B 32-47 and A 48-63; A is the one filled last.
    readAt(bigFile, 100, g_buf, 40000, 1, &items);
    readAt(bigFile, 32 * 2048 + 100, g_buf, 34364, 1, &items);
    ASSERT_EQ(items, 1);
    fs::resize_file(root / "COMMON/BIG.BIN", 40000);
    // Sectors 1-16 into A succeed, 17-32 into B fail.
    EXPECT_EQ(readAt(bigFile, 2148, g_buf, 40000, 1, &items), msg);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(readAt(bigFile, 32 * 2048 + 100, g_buf, 100, 1, &items), msg);
    EXPECT_EQ(items, 0);
    // A single-buffer read that fails in the buffer that held sectors 0-15.
    PS2CD_Init();
    bigFile = open("COMMON\\BIG.BIN");
    readAt(bigFile, 0, g_buf, 100, 1, &items);
    EXPECT_EQ(readAt(bigFile, 35000, g_buf, 100, 1, &items), msg);
    EXPECT_EQ(readAt(bigFile, 100, g_buf, 100, 1, &items), "");
    EXPECT_EQ(items, 1);
    EXPECT_TRUE(sameAsBig(g_buf, 100, 100));
}

TEST_F(Ps2cd, MediaType) { EXPECT_EQ(PS2CD_GetMediaType(), SCECdPS2DVD); }

TEST(Ps2cdSampleDisc, ReadsTheIopImage) {
    const char* disc = std::getenv("KV_TEST_DISC");
    ASSERT_NE(disc, nullptr);
    std::string saved = iop::discFolder();
    iop::setDiscFolder(disc);
    PS2CD_Boot();
    PS2CD_Init();
    std::ifstream in(fs::path(disc) / "SYSTEM/IOPRP22.IMG", std::ios::binary);
    std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(want.empty());
    PS2CD_FILE* f = PS2CD_Open(const_cast<char*>("SYSTEM\\IOPRP22.IMG"), const_cast<char*>("rb"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(PS2CD_Seek(f, 0, 2), 0);
    int32_t size = PS2CD_Tell(f);
    ASSERT_EQ(size, static_cast<int32_t>(want.size()));
    PS2CD_Seek(f, 0, 0);
    std::vector<uint8_t> got(want.size());
    EXPECT_EQ(PS2CD_Read(got.data(), size, 1, f), 1);
    EXPECT_EQ(got, want);
    PS2CD_Close(f);
    iop::setDiscFolder(saved.c_str());
}

// Damaged names, as a name table from a damaged file would give them: each opens a file inside the disc
// (read as far as it goes) or is not opened (too long: with the layer's message); nothing outside the disc
// folder is reached.
TEST_F(Ps2cd, DamagedNamesOpenFilesOnTheDiscOrAreRefused) {
    const std::string name = "COMMON\\BIG.BIN";
    const kvtest::MutationStats st = kvtest::runMutations(
        "disc layer (names)", kvtest::Mutator(kvtest::Bytes(name.begin(), name.end() + 1), 61),
        kvtest::mutationCount(2000), [&](u8* p, u32 size) {
            std::string n(reinterpret_cast<const char*>(p), size);
            n = n.c_str(); // as far as its first zero
            PS2CD_FILE* f = open(n.c_str());
            if (!f) {
                // A name not on the disc is the caller's to report (the file layer's users do).
                std::printf("cannot open \"%s\"\n", n.c_str());
                return false;
            }
            EXPECT_EQ(std::string(f->path).find(".."), std::string::npos) << f->path;
            PS2CD_Seek(f, 0, 2);
            const s32 length = PS2CD_Tell(f);
            PS2CD_Seek(f, length > 100 ? length - 100 : 0, 0);
            PS2CD_Read(g_buf, 1, 200, f);
            PS2CD_Close(f);
            return true;
        });
    EXPECT_EQ(st.silent, 0u) << st.firstSilent;
    EXPECT_GT(st.refused, 0u);
}

} // namespace
} // namespace disctest
