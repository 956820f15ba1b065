// The save set's write side on the real card layer over a card folder of its own per test: the icon
// model, the career and options probes, the write with its failures at every step.
#include "Frontend/FEFrontend.h"

#include "GameOptions.h"
#include "base/x_clock.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "hal/hardware/Hmemcard.h"
#include "hal/hardware/hcontrol.h"
#include "platform/ee/ee_pump.h"
#include "platform/ee/pump.h"
#include "platform/iop/folders.h"
#include "platform/iop/libmc.h"
#include "platform/iop/libmc_control.h"
#include "tests/support/print_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using iop::mc::Fault;

namespace {

std::vector<u8> hostFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<u8> bytesOf(const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    return std::vector<u8>(b, b + n);
}

u32 word(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

class SaveSet : public ::testing::Test {
  protected:
    void SetUp() override {
        static int n = 0;
        base_ = iop::memcardFolder();
        card_ = fs::path(base_) / ("saveset" + std::to_string(++n));
        fs::remove_all(card_);
        iop::setMemcardFolder(card_.string().c_str());
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        // The engine's vertical blanks keep the clock the save's hold reads.
        ::testing::internal::CaptureStdout();
        kvEngineInit(0, nullptr);
        ::testing::internal::GetCapturedStdout();
        iop::mc::reset();
        kvControlDisableMultitap();
        memCardInitialized = 0;
        pCard = nullptr;
        ASSERT_EQ(kvMemCardInit(), 0);
        options_ = CGameOptions();
        GO = &options_;
        for (CareerData& c : CareerFile) {
            c.~CareerData();
            new (&c) CareerData();
        }
        OptionsFile = OptionsData();
        setupIconFile(&McIconSys);
        makeNewFiles = 0;
        careersavepopup = optionspopup = 0;
        modenum_optionsmenu = 0;
    }
    void TearDown() override {
        kvMemCardUnmount();
        iop::setMemcardFolder(base_.c_str());
        fs::remove_all(card_);
        GO = nullptr;
    }
    fs::path save(const char* name) const { return card_ / "BESLES-99999DURQ" / name; }
    // Leaves exactly `blocks` free 1 KiB clusters with a sparse file in the card's root.
    void fillCard(int blocks) {
        const int used = 8135 - iop::mc::freeClusters();
        std::ofstream(card_ / "filler").close();
        fs::resize_file(card_ / "filler", static_cast<uintmax_t>(8135 - used - blocks) * 1024);
        ASSERT_EQ(iop::mc::freeClusters(), blocks);
    }
    // The career "Ride" in slot 0 and some options in the game options.
    void someCareer(int version) {
        CareerData& c = CareerFile[0];
        c.used = 1;
        std::strcpy(c.savename, "Ride");
        c.ridernum = 1;
        c.bikenum = 9;
        c.abilitypoints = static_cast<u8>(version);
        options_.musicVolume = 0.25f + 0.25f * version;
        options_.soundVolume = 0.5f;
        options_.engineVolume = 0.75f;
        options_.audioType = 2;
        options_.presetHumanControls[0] = 3;
        options_.presetHumanControls[1] = 0x105; // only the low byte is kept
        options_.vibrationEnabled[1] = 0;
        options_.mplaylist[4] = 0;
    }
    // The whole save set as a first save writes it (the card mounted, as the popups do).
    bool newSave(s8* state) {
        kvMemCardMount(0);
        makeNewFiles = 1;
        const bool ok = writeSaveSet(state, 10, 9, kvClockGetSeconds() - 2.0f);
        kvMemCardUnmount();
        return ok;
    }

    std::string base_;
    fs::path card_;
    CGameOptions options_;
};

TEST_F(SaveSet, IconModelIsAWholeModelOf48236Bytes) {
    ASSERT_EQ(sizeof mcIcon, 48236u);
    const u8* p = mcIcon;
    EXPECT_EQ(word(p), 0x10000u);
    EXPECT_EQ(word(p + 4), 1u);
    EXPECT_EQ(word(p + 8), 15u);
    f32 one;
    std::memcpy(&one, p + 12, 4);
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(word(p + 16), 1164u);
    // Walk it as a reader of the format would: vertices, the animation and its frames, the texture.
    size_t at = 20 + 1164 * 24;
    EXPECT_EQ(word(p + at), 1u); // animation header
    const u32 frames = word(p + at + 16);
    at += 20;
    for (u32 f = 0; f < frames; ++f) at += 16 + 8 * word(p + at + 4);
    const u32 size = word(p + at);
    at += 4;
    ASSERT_EQ(at + size, 48236u);
    u32 texels = 0;
    for (size_t q = at; q < at + size;) {
        const u32 code = p[q] | p[q + 1] << 8;
        q += 2;
        if (code & 0x8000) {
            const u32 n = 0x10000 - code;
            texels += n;
            q += 2 * n;
        } else {
            texels += code;
            q += 2;
        }
        ASSERT_LE(q, at + size);
    }
    EXPECT_EQ(texels, 128u * 128u);
}

TEST_F(SaveSet, NewSaveWritesTheFolderIconsAndRecords) {
    someCareer(1);
    PrintCapture print;
    s8 state = 0;
    ASSERT_TRUE(newSave(&state));
    EXPECT_EQ(state, 9);
    EXPECT_EQ(makeNewFiles, 0);
    EXPECT_NE(print.text.find("SAVING Music: 0.500000, Snd: 0.500000, Eng: 0.750000, Type: 2\n"),
              std::string::npos);

    const std::vector<u8> icon = hostFile(save("icon.sys"));
    ASSERT_EQ(icon.size(), 964u);
    const u8 head[8] = {0x50, 0x53, 0x32, 0x44, 0x00, 0x00, 0x04, 0x00};
    EXPECT_EQ(std::memcmp(icon.data(), head, 8), 0);
    const u8 title[8] = {0x82, 0x63, 0x82, 0x74, 0x82, 0x71, 0x82, 0x70};
    EXPECT_EQ(std::memcmp(icon.data() + 192, title, 8), 0);
    EXPECT_EQ(icon, bytesOf(&McIconSys, 964));
    EXPECT_EQ(hostFile(save("lowicon.ico")), bytesOf(mcIcon, 48236));
    EXPECT_EQ(hostFile(save("BESLES-99999DURQ")), std::vector<u8>(1024, 0));
    EXPECT_EQ(hostFile(save("career.dat")), bytesOf(CareerFile, 5772));

    const std::vector<u8> opt = hostFile(save("options.dat"));
    ASSERT_EQ(opt.size(), 168u);
    f32 v[3];
    std::memcpy(v, opt.data() + 4, 12);
    EXPECT_EQ(v[0], 0.5f);  // sound
    EXPECT_EQ(v[1], 0.5f);  // music
    EXPECT_EQ(v[2], 0.75f); // engine
    EXPECT_EQ(word(opt.data() + 16), 2u);
    EXPECT_EQ(opt[20 + 4], 0);
    EXPECT_EQ(opt[20 + 5], 1);
    EXPECT_EQ(word(opt.data() + 32), 1u);
    EXPECT_EQ(word(opt.data() + 36), 0u);
    EXPECT_EQ(opt[40], 3);
    EXPECT_EQ(opt[41], 5);
}

// The three probes over every card condition.
TEST_F(SaveSet, ProbesReportEachCardCondition) {
    enum Card { Absent, Unformatted, NoFolder64, NoFolder65, Folder, Refused };
    struct Row {
        Card card;
        s8 boot, career, load, save; // -1: unchanged
        u8 newFiles;                 // of the save probe, where it says
    };
    const Row rows[] = {
        {Absent, 0, 1, 1, 1, 9},      {Unformatted, 1, 2, 2, 3, 9}, {NoFolder64, 2, 6, 2, 11, 9},
        {NoFolder65, 4, 7, 2, 12, 1}, {Folder, 3, 7, 7, 12, 0},     {Refused, -1, -1, -1, -1, 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.card));
        TearDown();
        SetUp();
        if (r.card == Folder) {
            s8 state = 0;
            ASSERT_TRUE(newSave(&state));
        }
        if (r.card == NoFolder64) fillCard(64);
        if (r.card == NoFolder65) fillCard(65);
        const s8 before = 99;
        const auto setUpCard = [&] {
            iop::mc::reset();
            memCardInitialized = 0;
            pCard = nullptr;
            ASSERT_EQ(kvMemCardInit(), 0);
            if (r.card == Absent) iop::mc::inject(Fault::NoCard);
            if (r.card == Unformatted) iop::mc::inject(Fault::Unformatted);
            if (r.card == Refused) {
                // A request still outstanding: the card library refuses the status queries.
                static int type, free, format;
                ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
            }
        };
        setUpCard();
        fe_mcstatus = before;
        fe_churnmcbutter();
        EXPECT_EQ(fe_mcstatus, r.boot < 0 ? before : r.boot);

        setUpCard();
        careersavepopup = before;
        savec_churnmcbutter();
        EXPECT_EQ(careersavepopup, r.career < 0 ? before : r.career);

        setUpCard();
        optionspopup = before;
        modenum_optionsmenu = 2;
        mc_churnmcbutter();
        EXPECT_EQ(optionspopup, r.load < 0 ? before : r.load);

        setUpCard();
        optionspopup = before;
        modenum_optionsmenu = 3;
        makeNewFiles = 9;
        mc_churnmcbutter();
        EXPECT_EQ(optionspopup, r.save < 0 ? before : r.save);
        EXPECT_EQ(makeNewFiles, r.newFiles);
    }
}

TEST_F(SaveSet, SecondProbeConfirmsAndStampsTheTime) {
    while (kvClockGetSeconds() < 3.0f) ee::pump();
    careersavepopup = 7;
    savec_churnmcbutter();
    EXPECT_EQ(careersavepopup, 8);
    EXPECT_NEAR(SaveCSaveTime, kvClockGetSeconds(), 0.1f);
    optionspopup = 12;
    modenum_optionsmenu = 3;
    mc_churnmcbutter();
    EXPECT_EQ(optionspopup, 13);
    optionspopup = 3; // the format question on an unformatted card: format now
    iop::mc::inject(Fault::Unformatted);
    mc_churnmcbutter();
    EXPECT_EQ(optionspopup, 5);
}

// A new save that fails at each of its five file writes in turn (the card too full for that file): the
// icon files' failures take the folder and everything in it away; later ones leave the records unwritten.
TEST_F(SaveSet, NewSaveFailingAtEachWriteLeavesNoPartOfIt) {
    const int clusters[] = {1, 1, 48, 1, 6, 1}; // folder, icon.sys, lowicon.ico, marker, career, options
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        SetUp();
        someCareer(1);
        int room = 0;
        for (int i = 0; i < k; ++i) room += clusters[i];
        fillCard(room + clusters[k] - 1);
        const f32 start = kvClockGetSeconds();
        s8 state = 0;
        EXPECT_FALSE(newSave(&state));
        EXPECT_EQ(state, 10);
        if (k <= 3) {
            EXPECT_FALSE(fs::exists(card_ / "BESLES-99999DURQ"));
            EXPECT_EQ(makeNewFiles, 1);
            EXPECT_LT(kvClockGetSeconds() - start, 0.5f); // no hold after a failed folder creation
        } else {
            EXPECT_EQ(fs::file_size(save("lowicon.ico")), 48236u);
            EXPECT_EQ(makeNewFiles, 0);
            if (k == 4) {
                EXPECT_FALSE(fs::exists(save("career.dat")));
            } else {
                EXPECT_EQ(hostFile(save("career.dat")), bytesOf(CareerFile, 5772));
            }
            EXPECT_FALSE(fs::exists(save("options.dat")));
        }
    }
}

// Over an existing save, a save cut at either record's write (a host failure at the close, a write
// error, a full card, a count short of the length) leaves each file old or new and whole, and the state
// at the error value.
TEST_F(SaveSet, FailedOverwriteLeavesEachFileOldOrNewAndWhole) {
    someCareer(1);
    s8 state = 0;
    ASSERT_TRUE(newSave(&state));
    const std::vector<u8> oldCareer = hostFile(save("career.dat"));
    const std::vector<u8> oldOptions = hostFile(save("options.dat"));
    someCareer(2);
    const std::vector<u8> newCareer = bytesOf(CareerFile, 5772);
    ASSERT_NE(oldCareer, newCareer);

    struct Cut {
        const char* what;
        void (*inject)(int write); // write 0 career.dat, 1 options.dat
        int writes;                // the writes it can cut
    };
    const Cut cuts[] = {
        {"host failure", [](int) { iop::mc::inject(Fault::HostIoError); }, 1}, // the next close that writes
        {"write error", [](int w) { iop::mc::injectResult(iop::mc::kWrite, -5, w); }, 2},
        {"card full", [](int w) { iop::mc::injectResult(iop::mc::kWrite, -3, w); }, 2},
        {"one byte short", [](int w) { iop::mc::injectResult(iop::mc::kWrite, w ? 167 : 5771, w); }, 2},
        {"nothing written", [](int w) { iop::mc::injectResult(iop::mc::kWrite, 0, w); }, 2},
    };
    for (const Cut& c : cuts) {
        for (int w = 0; w < c.writes; ++w) {
            SCOPED_TRACE(testing::Message() << c.what << " at write " << w);
            // Back to the old save first.
            std::ofstream(save("career.dat"), std::ios::binary)
                .write(reinterpret_cast<const char*>(oldCareer.data()), 5772);
            kvMemCardMount(0);
            ASSERT_EQ(kvMemCardChDir(const_cast<char*>("/BESLES-99999DURQ")), 0);
            makeNewFiles = 0;
            c.inject(w);
            EXPECT_FALSE(writeSaveSet(&state, 15, 14, 0.0f));
            kvMemCardUnmount();
            EXPECT_EQ(state, 15);
            EXPECT_EQ(hostFile(save("career.dat")), w == 0 ? oldCareer : newCareer);
            EXPECT_EQ(hostFile(save("options.dat")), oldOptions);
            EXPECT_EQ(std::distance(fs::directory_iterator(save("")), fs::directory_iterator()), 5);
        }
    }
}

// A new save cut short at each of its five writes in turn: an icon file's failure takes the folder and
// everything in it away; a record's leaves the icon files and no part of that record.
TEST_F(SaveSet, NewSaveWithAShortWriteAtEachFileKeepsNoPartOfThatFile) {
    const char* files[] = {"icon.sys", "lowicon.ico", "BESLES-99999DURQ", "career.dat", "options.dat"};
    const int lengths[] = {964, 48236, 1024, 5772, 168};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(files[k]);
        TearDown();
        SetUp();
        someCareer(1);
        iop::mc::injectResult(iop::mc::kWrite, lengths[k] / 2, k);
        s8 state = 0;
        EXPECT_FALSE(newSave(&state));
        EXPECT_EQ(state, 10);
        if (k < 3) {
            EXPECT_FALSE(fs::exists(card_ / "BESLES-99999DURQ"));
            continue;
        }
        for (int i = 0; i < 5; ++i) {
            if (i == k || i == 4) {
                EXPECT_FALSE(fs::exists(save(files[i]))) << files[i];
            } else {
                EXPECT_EQ(fs::file_size(save(files[i])), static_cast<uintmax_t>(lengths[i])) << files[i];
            }
        }
    }
}

// A stale "make the folder" over an existing save: the folder creation fails and nothing of the save that
// is there is deleted.
TEST_F(SaveSet, FailedFolderCreationDeletesNothingItDidNotMake) {
    someCareer(1);
    s8 state = 0;
    ASSERT_TRUE(newSave(&state));
    const std::vector<u8> before = hostFile(save("lowicon.ico"));
    kvMemCardMount(0);
    ASSERT_EQ(kvMemCardChDir(const_cast<char*>("/BESLES-99999DURQ")), 0);
    makeNewFiles = 1;
    EXPECT_FALSE(writeSaveSet(&state, 10, 9, 0.0f));
    kvMemCardUnmount();
    EXPECT_EQ(state, 10);
    EXPECT_EQ(hostFile(save("lowicon.ico")), before);
    EXPECT_TRUE(fs::exists(save("icon.sys")));
    EXPECT_TRUE(fs::exists(save("career.dat")));
}

TEST_F(SaveSet, WriteHoldsTheWaitTextUntilOneAndAHalfSecondsAfterTheConfirmation) {
    someCareer(1);
    s8 state = 0;
    ASSERT_TRUE(newSave(&state));
    kvMemCardMount(0);
    const f32 confirmed = kvClockGetSeconds();
    EXPECT_TRUE(writeSaveSet(&state, 15, 14, confirmed));
    kvMemCardUnmount();
    EXPECT_EQ(state, 14);
    EXPECT_GE(kvClockGetSeconds() - confirmed, 1.5f);
    EXPECT_LT(kvClockGetSeconds() - confirmed, 1.6f);
}

} // namespace
