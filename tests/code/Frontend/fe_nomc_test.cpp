// The boot memory-card screen over the card stand-in: what the entry probe and the frame probe make of
// each card, the texts and glyphs of a message, the way out of every state, and the load of a prepared
// save set (byte for byte, its volumes reaching the stream server) or of a damaged one (set right).
#include "Frontend/FEFrontend.h"
#include "code/Audio/stream_recorder.h"
#include "platform/gs/gs.h"
#include "support/display_png.h"
#include "support/frontend_fixture.h"
#include "util/font/font_control.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using iop::mc::Fault;

class NoMC : public FrontendTest {
  protected:
    fs::path folder() const { return card / "BESLES-99999DURQ"; }
    // A file filling the card up to `blocks` free 1 KiB blocks (sparse on the host).
    void leaveFree(int blocks) const {
        std::ofstream(card / "filler.bin").put(0);
        fs::resize_file(card / "filler.bin", static_cast<uintmax_t>(8135 - blocks) * 1024);
    }
    void writeCardFile(const char* name, const void* data, size_t size) const {
        fs::create_directories(folder());
        std::ofstream(folder() / name, std::ios::binary)
            .write(static_cast<const char*>(data), std::streamsize(size));
    }
    // Enters the screen from another one (the front end starts on 13, which has no procedure).
    void enter() {
        build(13);
        said += consoleOf([] { SM_ScreenLink(SCREEN_NO_MEMCARD); });
    }
    // One frame, its prints captured.
    void frame() {
        FontCapture c;
        frames(1);
        printed = FontCapture::prints;
    }
    void send(int msg) {
        said += consoleOf([&] { SM_SendMessage(SM_GetCurScreen(), msg, 3 << 16, 0, 0); });
    }
    bool printedText(const char* t) const {
        for (const FontPrint& p : printed)
            if (p.text == t) return true;
        return false;
    }
    std::vector<FontPrint> printed;
};

TEST_F(NoMC, TheEntryProbeSortsTheCard) {
    const struct {
        const char* card;
        int state;
        int screenAfter;
    } rows[] = {
        {"absent", 0, SCREEN_NO_MEMCARD},    {"unformatted", 1, SCREEN_NO_MEMCARD},
        {"64 blocks", 2, SCREEN_NO_MEMCARD}, {"65 blocks", 4, SCREEN_START},
        {"folder", 3, SCREEN_NO_MEMCARD},    {"folder, 64 blocks", 2, SCREEN_NO_MEMCARD},
    };
    for (const auto& r : rows) {
        const std::string c = r.card;
        if (c == "absent") iop::mc::inject(Fault::NoCard);
        if (c == "unformatted") iop::mc::inject(Fault::Unformatted);
        if (c.find("folder") != std::string::npos) fs::create_directories(folder());
        if (c.find("64") != std::string::npos) leaveFree(64);
        if (c.find("65") != std::string::npos) leaveFree(65);
        enter();
        EXPECT_EQ(fe_mcstatus, r.state) << c;
        EXPECT_EQ(SM_GetCurScreen(), r.screenAfter) << c;
        finish();
        iop::mc::clear(Fault::NoCard);
        iop::mc::clear(Fault::Unformatted);
        fs::remove_all(folder());
        fs::remove(card / "filler.bin");
    }
}

TEST_F(NoMC, AnUnformattedCardGoesOnToTheTitleOnTheFirstFrame) {
    iop::mc::inject(Fault::Unformatted);
    enter();
    frame();
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_START);
    EXPECT_TRUE(printed.empty());
}

TEST_F(NoMC, ARefusedStatusIsNoCardOnEntryAndChangesNothingLater) {
    build(13);
    kvMemCardMount(0); // the probe's own mount then reads no status; its status query is the refused one
    iop::mc::injectRefusal(iop::mc::kGetInfo);
    said += consoleOf([] { SM_ScreenLink(SCREEN_NO_MEMCARD); });
    EXPECT_EQ(fe_mcstatus, 0);
    finish();

    fs::create_directories(folder());
    enter();
    ASSERT_EQ(fe_mcstatus, 3);
    kvMemCardMount(0);
    iop::mc::injectRefusal(iop::mc::kGetInfo);
    frame();
    EXPECT_EQ(fe_mcstatus, 3);
    frame(); // the next probe sees the card again
    EXPECT_EQ(fe_mcstatus, 3);
}

TEST_F(NoMC, TheFrameProbeFollowsTheCard) {
    fs::create_directories(folder());
    enter();
    ASSERT_EQ(fe_mcstatus, 3);
    iop::mc::inject(Fault::NoCard); // pulled while the question shows
    frame();
    EXPECT_TRUE(printedText("Proceed with load?"));
    EXPECT_EQ(fe_mcstatus, 0);
    frame();
    EXPECT_TRUE(printedText("not found.  Insert a memory card"));
    iop::mc::clear(Fault::NoCard);
    frame();
    EXPECT_EQ(fe_mcstatus, 3);
    iop::mc::inject(Fault::NoCard);
    frame();
    send(SM_MSG_ACCEPT); // Cross on the no-card message: on without loading
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_START);
    EXPECT_EQ(CareerFile[0].used, 0);
}

TEST_F(NoMC, TheNoCardMessageIsCentredInEachLanguageWithItsCrossGlyph) {
    const struct {
        int language;
        const char* line;
        int y;
        int crossX, crossY;
    } rows[] = {
        {0, "Memory card (8MB) (for PlayStation^2)", 100, 297, 282},
        {1, "de memoria)1 .", 250, 254, 312},
        {2, "oppure ", 230, 258, 282},
        {3, "MEMORY CARD-Steckplatz 1 ein", 205, 274, 287},
        {4, "fente pour MEMORY CARD (carte me#moire) 1", 220, 297, 282},
    };
    for (const auto& r : rows) {
        options._language = r.language;
        iop::mc::inject(Fault::NoCard);
        enter();
        frame();
        const FontPrint* p = nullptr;
        for (const FontPrint& q : printed)
            if (q.text == r.line) p = &q;
        ASSERT_NE(p, nullptr) << r.language;
        EXPECT_EQ(p->y, r.y);
        EXPECT_EQ(p->hAlign, 1);
        EXPECT_EQ(p->font, f_fe);
        const FontPrint* cross = nullptr;
        for (const FontPrint& q : printed)
            if (q.font == b_fe && q.text == "3") cross = &q;
        ASSERT_NE(cross, nullptr) << r.language;
        EXPECT_EQ(cross->x, r.crossX) << r.language;
        EXPECT_EQ(cross->y, r.crossY) << r.language;
        EXPECT_EQ(f_fe->hAlign, 0); // set back after the screen's texts
        finish();
    }
    options._language = 7; // a language without texts prints nothing
    iop::mc::inject(Fault::NoCard);
    enter();
    frame();
    EXPECT_TRUE(printed.empty());
}

TEST_F(NoMC, EveryStateHasAWayOn) {
    // States 5 to 8 show nothing and go on to the title, as 1 does.
    iop::mc::inject(Fault::Unformatted);
    for (int state : {1, 5, 6, 7, 8}) {
        enter();
        ASSERT_EQ(fe_mcstatus, 1);
        fe_mcstatus = state;
        frame();
        EXPECT_EQ(SM_GetCurScreen(), SCREEN_START) << state;
        finish();
    }
    // Square on the unformatted card, then Circle back, Cross on to 6.
    enter();
    send(SM_MSG_SQUARE);
    EXPECT_EQ(fe_mcstatus, 5);
    send(SM_MSG_CIRCLE);
    EXPECT_EQ(fe_mcstatus, 1);
    fe_mcstatus = 7;
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(fe_mcstatus, 6);
}

// The displayed picture, as PNG; at(x, y) is the display pixel of frame pixel (x, y).
struct Shown {
    std::vector<uint32_t> px;
    int w = 0, h = 0, parity = 0;
    u32 at(int x, int y) const {
        const int row = static_cast<int>((y - 2 * parity) * 512.0 / 448.0) - parity;
        return px[size_t(row < 0 ? 0 : row) * w + x] & 0xFFFFFF;
    }
};
Shown shown(const char* name) {
    Shown s;
    const char* dir = getenv("KV_BUILD_DIR");
    s.px = displayThroughPng((std::string(dir ? dir : ".") + "/" + name).c_str(), s.w, s.h);
    s.parity = static_cast<int>((gs::readPrivileged(GS_DISPFB2) >> 43) & 0x7FF);
    return s;
}

TEST_F(NoMC, FrenchNoCardPictureHasItsLinesCentredAndTheCrossInItsGap) {
    options._language = 4;
    iop::mc::inject(Fault::NoCard);
    enter();
    frames(3);
    const Shown text = shown("nomc_french_nocard.png");
    ASSERT_EQ(text.px.size(), size_t(640 * 512));
    fe_mcstatus = 12; // a state that draws nothing over the screen's own panel
    frames(3);
    const Shown plain = shown("nomc_french_plain.png");
    ASSERT_EQ(plain.px.size(), size_t(640 * 512));
    auto extent = [&](int y0, int y1, int x0, int x1) {
        int first = 1 << 20, last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (text.at(x, y) != plain.at(x, y)) first = std::min(first, x), last = std::max(last, x);
        return std::pair<int, int>(first, last);
    };
    for (int y : {100, 130, 160, 190, 220}) {
        const auto [first, last] = extent(y + 8, y + 34, 0, 640);
        ASSERT_LT(first, last) << y;
        EXPECT_NEAR((first + last + 1) / 2.0, 320, 2) << y << ": " << first << ".." << last;
    }
    // The Cross glyph in the gap of "ou appuyez sur        pour continuer. ".
    // Its lower part reaches below the line's letters (the menu font draws 16 rows under its pen's y).
    const auto [first, last] = extent(302, 308, 0, 640);
    EXPECT_GE(first, 297);
    EXPECT_LE(last, 297 + 24);
}

// A save set as the save writes it: six slots and the options.
struct SaveSet {
    CareerData careers[6];
    OptionsData options;
    SaveSet() {
        for (int i = 0; i < 6; ++i) {
            careers[i].used = 1;
            std::snprintf(careers[i].savename, sizeof careers[i].savename, "RIDER%d", i);
            careers[i].currentseries = static_cast<s8>(i);
            careers[i].Jumping = static_cast<u8>(1 + i % 5);
            careers[i].ridernum = static_cast<s8>(i);
            careers[i].bikenum = static_cast<s8>(12 - i);
            careers[i].status[3] = 1;
            careers[i].currentrace[3] = 0;
            careers[i].player[2].points[3] = static_cast<u16>(37 + i);
        }
        options.soundVolume = 0.3f;
        options.musicVolume = 0.6f;
        options.engineVolume = 0.9f;
        options.audioType = 2;
        options.opt_playlist[4] = 1;
        options.preset[0] = 3;
        options.preset[1] = 7;
        options.vibrationEnabled[1] = 1;
        options.trackBonuses[24][4] = 5;
    }
};

TEST_F(NoMC, APreparedSetLoadsByteForByteAndReachesTheStreamServer) {
    static SaveSet set;
    writeCardFile("career.dat", set.careers, sizeof set.careers);
    writeCardFile("options.dat", &set.options, sizeof set.options);
    enter();
    ASSERT_EQ(fe_mcstatus, 3);
    SampleInstances[6] = SampleInstances[7] = 0;
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(fe_mcstatus, 9);
    EXPECT_NE(SampleInstances[6], 0u); // the accept cue
    EXPECT_NE(SampleInstances[7], 0u);
    frame();
    EXPECT_TRUE(printedText("Are you sure you want to load?"));
    audiotest::StreamRecorder rec;
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(fe_mcstatus, 11);
    EXPECT_EQ(std::memcmp(CareerFile, set.careers, sizeof set.careers), 0);
    EXPECT_EQ(std::memcmp(&OptionsFile, &set.options, sizeof set.options), 0);
    EXPECT_FLOAT_EQ(options.musicVolume, 0.6f);
    EXPECT_EQ(options.audioType, 2);
    EXPECT_EQ(options.presetHumanControls[1], 7);
    EXPECT_EQ(options.mplaylist[4], 1);
    EXPECT_EQ(options.mplaylist[0], 0);
    bool volumes = false, speaker = false;
    for (const auto& c : audiotest::streamCalls) {
        volumes |= c.function == 4 && c.real(0) == 0.6f && c.real(1) == 0.3f;
        speaker |= c.function == 8 && c.word(0) == 2 && c.word(1) == 1; // surround for mode 2
    }
    EXPECT_TRUE(volumes);
    EXPECT_TRUE(speaker);
    EXPECT_NE(said.find("Successfully read both Careers and Options!"), std::string::npos) << said;
    EXPECT_NE(said.find("LOAD START Music: 0.600000"), std::string::npos) << said;
    EXPECT_NE(said.find("Preset[0] = 3; Preset[1] = 7;"), std::string::npos) << said;
    frame();
    EXPECT_TRUE(printedText("Load Successful"));
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_START);
    for (CareerData& c : CareerFile) c = CareerData();
    OptionsFile = OptionsData();
}

TEST_F(NoMC, AShortOrDamagedSetLeavesTheRecordsSafe) {
    static SaveSet set;
    static CareerData before[6];
    std::memcpy(before, CareerFile, sizeof before);
    // Short career file: the load fails and keeps the records; Circle goes back to the question.
    writeCardFile("career.dat", set.careers, sizeof set.careers - 1);
    writeCardFile("options.dat", &set.options, sizeof set.options);
    enter();
    send(SM_MSG_ACCEPT);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(fe_mcstatus, 10);
    EXPECT_NE(said.find("Failed reading careerfile."), std::string::npos) << said;
    EXPECT_EQ(std::memcmp(CareerFile, before, sizeof before), 0);
    send(SM_MSG_CIRCLE);
    EXPECT_EQ(fe_mcstatus, 3);
    // Short options file: the careers are not taken either.
    writeCardFile("career.dat", set.careers, sizeof set.careers);
    writeCardFile("options.dat", &set.options, sizeof set.options - 8);
    send(SM_MSG_ACCEPT);
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(fe_mcstatus, 10);
    EXPECT_EQ(std::memcmp(CareerFile, before, sizeof before), 0);

    // Damaged values: those slots start anew, the others load; the options are set in range.
    static SaveSet bad;
    bad.careers[1].currentseries = 99;
    bad.careers[2].ridernum = 50;
    bad.careers[3].abilitypoints = 200;
    std::memset(bad.careers[4].savename, 'A', sizeof bad.careers[4].savename);
    std::memset(bad.careers[5].player[6].name, 'B', sizeof bad.careers[5].player[6].name);
    bad.options.musicVolume = 7.0f;
    bad.options.audioType = 9;
    bad.options.preset[1] = -3;
    writeCardFile("career.dat", bad.careers, sizeof bad.careers);
    writeCardFile("options.dat", &bad.options, sizeof bad.options);
    said.clear();
    send(SM_MSG_ACCEPT); // retry from the failed state
    EXPECT_EQ(fe_mcstatus, 11);
    EXPECT_EQ(std::memcmp(&CareerFile[0], &bad.careers[0], sizeof(CareerData)), 0);
    static const CareerData fresh; // as the program's own slots are built
    for (int i = 1; i < 6; ++i) EXPECT_EQ(std::memcmp(&CareerFile[i], &fresh, sizeof fresh), 0) << i;
    EXPECT_EQ(OptionsFile.musicVolume, 1.0f);
    EXPECT_EQ(OptionsFile.audioType, 0);
    EXPECT_EQ(OptionsFile.preset[1], 0);
    EXPECT_EQ(OptionsFile.preset[0], 3);
    EXPECT_EQ(options.musicVolume, 1.0f);
    EXPECT_NE(said.find("Saved career 2 is damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("speaker mode 9 out of range"), std::string::npos) << said;
    for (CareerData& c : CareerFile) c = CareerData();
    OptionsFile = OptionsData();
}

} // namespace
