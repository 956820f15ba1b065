/*
 * Checks the disc library on a small host folder that plays the part of the disc: finding files,
 * reading sectors, loading modules and rebooting the IOP. Most cases search for a name, take the
 * start sector and size it gives, and hand that sector to sceCdRead. That call just starts a read;
 * sceCdSync(0) waits for the result, while sceCdSync(1) polls as ee::pump moves the work on. Tests
 * that change the folder or add files call sceCdInit to have it read again. The final test leaves
 * the fixture and uses a disc folder named by the environment.
 */
#include "disc_fixture.h"

#include "platform/ee/ee_pump.h"
#include "platform/iop/libcdvd.h"
#include "platform/iop/sifboot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace disctest {
namespace {

using Libcdvd = DiscFolder;

// Clears the record first, so its fields have known values even when the search fails, and hands
// back the call's own result (1 found, 0 not) through found.
sceCdlFILE search(const char* name, int* found) {
    sceCdlFILE f;
    std::memset(&f, 0, sizeof f);
    *found = sceCdSearchFile(&f, name);
    return f;
}

TEST_F(Libcdvd, SearchIgnoresCaseSeparatorsAndVersion) {
    const char* names[] = {"\\FRONTEND/FE_GAME.EXP;1", "\\frontend\\fe_game.exp", "/FRONTEND/FE_game.EXP",
                           "FRONTEND\\\\FE_GAME.EXP;1", "frontend/./FE_GAME.EXP"};
    int found = 0;
    sceCdlFILE first = search(names[0], &found);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(first.size, 5000u);
    // Sectors 0 to 15 are the system area of an ISO 9660 disc, so no file can start before 16.
    EXPECT_GE(first.lsn, 16u);
    // The host file is FE_game.exp, but the record holds the disc form: upper case with a version
    // number.
    EXPECT_STREQ(first.name, "FE_GAME.EXP;1");
    // The year is two bytes, low byte first: 2024 is 0x07E8, stored as 0xE8 in date[6] and 0x07 in
    // date[7].
    EXPECT_GE(first.date[6] | first.date[7] << 8, 2000);
    for (const char* n : names) {
        sceCdlFILE f = search(n, &found);
        EXPECT_EQ(found, 1) << n;
        EXPECT_EQ(f.lsn, first.lsn) << n;
    }
    // A link that stays inside the folder is the file it names.
    sceCdlFILE in = search("LINKIN.BIN", &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(in.size, 100000u);
}

TEST_F(Libcdvd, NamesThatLeaveTheFolderAreNotFound) {
    std::string outside = (tmp / "outside.bin").string();
    // This path climbs out and comes back in, so on the host it would reach a real file of the
    // disc. It must be refused all the same.
    std::string viaDotDot = "\\..\\" + root.filename().string() + "\\A\\B.BIN";
    // Besides paths and links that lead outside, the list has "\\A\\..\\A\\B.BIN", which never
    // leaves but still contains "..", a folder in place of a file, and a semicolon with no version
    // after it.
    const char* names[] = {"..\\outside.bin",
                           "\\..\\outside.bin",
                           "/etc/passwd",
                           outside.c_str(),
                           "LINKOUT.BIN",
                           "DIROUT\\outside.bin",
                           "\\A\\..\\A\\B.BIN",
                           viaDotDot.c_str(),
                           "",
                           "\\",
                           "COMMON",
                           "A/B.BIN;"};
    for (const char* n : names) {
        int found = 0;
        search(n, &found);
        EXPECT_EQ(found, 0) << n;
    }
}

TEST_F(Libcdvd, SectorLayoutRunsOnIntoTheNextFile) {
    // Key order: A/B.BIN, COMMON/BIG.BIN, FRONTEND/FE_GAME.EXP, LINKIN.BIN, SYSTEM/IOPRP22.IMG,
    // SYSTEM/SIO2MAN.IRX.
    const char* order[] = {"A/B.BIN",    "COMMON/BIG.BIN",     "FRONTEND/FE_GAME.EXP",
                           "LINKIN.BIN", "SYSTEM/IOPRP22.IMG", "SYSTEM/SIO2MAN.IRX"};
    uint32_t next = 16;
    sceCdlFILE files[6];
    for (int i = 0; i < 6; ++i) {
        int found = 0;
        files[i] = search(order[i], &found);
        ASSERT_EQ(found, 1) << order[i];
        EXPECT_EQ(files[i].lsn, next) << order[i];
        // Sizes round up to whole sectors of 2048 bytes: 300 bytes take 1, 100000 take 49 and 5000
        // take 3. The files therefore start at 16, 17, 66, 69, 118 and 119; the link gets sectors
        // of its own.
        next += (files[i].size + 2047) / 2048;
    }
    static uint8_t buf[16 * 2048];
    // The 0xEE filler tells zeros written by the read from bytes it never touched.
    std::memset(buf, 0xEE, sizeof buf);
    // Sixteen sectors from the first file cover its single sector and the first 15 of BIG.BIN. The
    // rest of the first sector, from byte 300, must be zeros.
    ASSERT_EQ(sceCdRead(files[0].lsn, 16, buf, nullptr), 1);
    EXPECT_EQ(sceCdSync(0), 0);
    EXPECT_EQ(std::memcmp(buf, small.data(), small.size()), 0);
    for (size_t i = small.size(); i < 2048; ++i) ASSERT_EQ(buf[i], 0) << i;
    EXPECT_EQ(std::memcmp(buf + 2048, big.data(), 15 * 2048), 0);
    // The last file, then zeros to the end of the read.
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(sceCdRead(files[5].lsn, 16, buf, nullptr), 1);
    EXPECT_EQ(sceCdSync(0), 0);
    EXPECT_EQ(std::memcmp(buf, disctest::pattern(64, 5).data(), 64), 0);
    for (size_t i = 64; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0) << i;
}

TEST_F(Libcdvd, FileCutShortOnTheHostReadsAsZerosPastTheCut) {
    int found = 0;
    const sceCdlFILE f = search("COMMON\\BIG.BIN", &found);
    ASSERT_EQ(found, 1);
    // The file shrinks after the disc was indexed, so its sectors are still laid out for 100000
    // bytes and the shortage shows up during the read.
    fs::resize_file(root / "COMMON/BIG.BIN", 5000);
    static uint8_t buf[4 * 2048];
    std::memset(buf, 0xEE, sizeof buf);
    CaptureStdout();
    // Starting the read still succeeds; the failure is reported by sceCdSync. The 5000 bytes left
    // fill two sectors and 904 bytes of the third, and zeros follow up to 8192.
    ASSERT_EQ(sceCdRead(f.lsn, 4, buf, nullptr), 1);
    EXPECT_EQ(sceCdSync(0), SCECdErREAD);
    EXPECT_NE(GetCapturedStdout().find("read error in COMMON/BIG.BIN"), std::string::npos);
    EXPECT_EQ(std::memcmp(buf, big.data(), 5000), 0);
    for (size_t i = 5000; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0) << i;
}

TEST_F(Libcdvd, NamesDifferingOnlyInCaseAreOneFile) {
    // Needs a host file system that tells case apart. The sizes differ, 10 and 20, so the search
    // below shows which file was kept.
    writeFile(root / "dup.bin", pattern(10, 7));
    writeFile(root / "DUP.BIN", pattern(20, 8));
    CaptureStdout();
    sceCdInit(0);
    std::string printed = GetCapturedStdout();
    EXPECT_NE(printed.find("DUP.BIN hides "), std::string::npos) << printed;
    EXPECT_NE(printed.find("dup.bin (names differ only in case)\n"), std::string::npos) << printed;
    int found = 0;
    sceCdlFILE f = search("Dup.Bin", &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(f.size, 20u);
}

TEST_F(Libcdvd, ReadCompletesInThePump) {
    static uint8_t buf[2048];
    std::memset(buf, 0xEE, sizeof buf);
    int found = 0;
    sceCdlFILE f = search("A\\B.BIN", &found);
    ASSERT_EQ(sceCdRead(f.lsn, 1, buf, nullptr), 1);
    EXPECT_EQ(sceCdRead(f.lsn, 1, buf, nullptr), 0); // one read at a time
    EXPECT_EQ(sceCdSync(1), 1);
    // The filler is still there: no data arrives until the pump runs, so a caller must not use the
    // buffer straight after sceCdRead.
    EXPECT_EQ(buf[0], 0xEE);
    int pumps = 0;
    // The limit of 100 makes a read that never completes fail the test instead of hanging it.
    while (sceCdSync(1) == 1 && pumps < 100) {
        ee::pump();
        ++pumps;
    }
    EXPECT_EQ(sceCdSync(1), 0);
    EXPECT_GE(pumps, 1);
    EXPECT_EQ(std::memcmp(buf, small.data(), small.size()), 0);
    // The drive is idle again here, so the refusal comes from the null buffer and not from a read
    // in progress.
    EXPECT_EQ(sceCdRead(f.lsn, 1, nullptr, nullptr), 0);
}

TEST_F(Libcdvd, NoDiscFolder) {
    iop::setDiscFolder((tmp / "nothing").string().c_str());
    CaptureStdout();
    // Initialising returns 1 even with no disc; callers learn of the missing disc from the disk
    // type and ready calls.
    EXPECT_EQ(sceCdInit(0), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "libcdvd: no disc: cannot open the folder '" + (tmp / "nothing").string() + "'\n");
    EXPECT_EQ(sceCdGetDiskType(), SCECdNODISC);
    EXPECT_EQ(sceCdDiskReady(0), SCECdNotReady);
    // Starts at 1 so that the check passes only if the search really reports 0.
    int found = 1;
    search("A\\B.BIN", &found);
    EXPECT_EQ(found, 0);
    static uint8_t buf[2048];
    EXPECT_EQ(sceCdRead(16, 1, buf, nullptr), 0);
    // Back on the fixture disc.
    iop::setDiscFolder(root.string().c_str());
    sceCdInit(0);
    EXPECT_EQ(sceCdGetDiskType(), SCECdPS2DVD);
    EXPECT_EQ(sceCdDiskReady(0), SCECdComplete);
}

TEST_F(Libcdvd, ModulesLoadWhenTheirFileIsOnTheDisc) {
    struct Case {
        const char* path;
        bool loads;
    } cases[] = {
        {"cdrom0:\\SYSTEM\\SIO2MAN.IRX", true}, {"cdrom0:\\system\\sio2man.irx", true},
        {"cdrom0:\\SYSTEM\\PADMAN.IRX", false}, {"host0:\\SYSTEM\\SIO2MAN.IRX", false},
        {"cdrom0:\\..\\outside.bin", false},    {"\\SYSTEM\\SIO2MAN.IRX", false},
    };
    // Ids must be positive and rise with each load. The second path names the same module in lower
    // case and still gets a new, higher id.
    int lastId = 0;
    for (const Case& c : cases) {
        int id = sceSifLoadModule(c.path, 0, nullptr);
        if (c.loads) {
            EXPECT_GT(id, lastId) << c.path;
            lastId = id;
        } else {
            EXPECT_LT(id, 0) << c.path;
        }
    }
    EXPECT_LT(sceSifLoadModule(nullptr, 0, nullptr), 0);
    EXPECT_EQ(sceSifRebootIop("cdrom0:\\SYSTEM\\IOPRP22.IMG;1"), 1);
}

TEST_F(Libcdvd, BootWithoutTheIopImageGivesUp) {
    // The fixture has already booted with this file in place, so the second boot must notice that
    // it has gone.
    fs::remove(root / "SYSTEM/IOPRP22.IMG");
    CaptureStdout();
    PS2CD_Boot();
    EXPECT_EQ(GetCapturedStdout(), "PS2CD: cannot reboot the IOP with cdrom0:\\SYSTEM\\IOPRP22.IMG;1\n");
    // A failed reboot returns 0, unlike sceSifLoadModule, whose failures are negative.
    EXPECT_EQ(sceSifRebootIop("cdrom0:\\SYSTEM\\IOPRP22.IMG;1"), 0);
}

TEST(LibcdvdSampleDisc, BootModulesAreThere) {
    const char* disc = std::getenv("KV_TEST_DISC");
    // Comes before the folder is changed, so leaving the test here has nothing to restore.
    ASSERT_NE(disc, nullptr);
    // Kept as a std::string copy, since this test has no fixture to put the previous folder back.
    std::string saved = iop::discFolder();
    iop::setDiscFolder(disc);
    sceCdInit(0);
    EXPECT_EQ(sceSifRebootIop("cdrom0:\\SYSTEM\\IOPRP22.IMG;1"), 1);
    for (const char* m : {"SIO2MAN.IRX", "MTAPMAN.IRX", "PADMAN.IRX", "MCMAN.IRX", "MCSERV.IRX", "LIBSD.IRX",
                          "SDRDRV.IRX", "QRVN_AMM.IRX"})
        EXPECT_GE(sceSifLoadModule((std::string("cdrom0:\\SYSTEM\\") + m).c_str(), 0, nullptr), 0) << m;
    iop::setDiscFolder(saved.c_str());
}

} // namespace
} // namespace disctest
