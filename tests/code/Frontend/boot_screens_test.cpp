// The language choice, the start screen and the credits roll, driven frame by frame through the front
// end's update with pad events on the virtual clock over the sample disc: the language and its menu
// strings, the title music and the start cue, the roll's lines and their fades, the end of the roll and
// the ways out in the player's and the attract loop's credits.
#include "Common/CreditMgr.h"
#include "Common/DemoLoopManager.h"
#include "Frontend/FECredits.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FELanguage.h"
#include "Frontend/FEStartScreen.h"
#include "code/Audio/stream_recorder.h"
#include "support/frontend_fixture.h"

#include "base/x_memmap.h"
#include "util/font/font_control.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum { BIT_CANCEL = 4, BIT_ACCEPT = 6, BIT_START = 11, BIT_UP = 12, BIT_DOWN = 14 };

// The finder with the language choice in it.
SM_Handler bootFinder(s32 s) { return s == SCREEN_LANGUAGE ? LanguageProc : VIZAScreenFinder(s); }

class BootScreens : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        streams = std::make_unique<audiotest::StreamRecorder>();
        said += consoleOf([&] { demo = std::make_unique<CDemoLoopManager>(); });
        demo->setDemoLoopState(DL_DISABLED);
        currentLanguage = 0;
    }
    void TearDown() override {
        FrontendTest::TearDown();
        demo.reset();
        delete CCreditMgr::theCreditMgr;
        streams.reset();
    }
    // A front end showing screen n (through the finder with the language choice). The language choice is
    // not yet the front end's own: the demo loop waits meanwhile, so that the front end does not hand over
    // a race for a screen without a procedure of its own.
    void open(int n) {
        if (n == SCREEN_LANGUAGE) demo->setDemoLoopState(DL_FRONT_END);
        build(12); // a screen without a procedure of its own
        Viza->ScreenFinder = bootFinder;
        said += consoleOf([&] { SM_ScreenLink(n); });
    }
    // A press and its release, then a frame each.
    void tap(int bit) {
        press(0, bit, true);
        frames(1);
        press(0, bit, false);
        frames(1);
    }
    static u8 alpha(int id) {
        _smdlhdr* n = SM_FindControlByID(id);
        return n ? n->Alpha : 0;
    }
    static _smdlhdr* screenNode() { return reinterpret_cast<_smdlhdr*>(SM_GetScreen(SM_GetCurScreen())); }
    static int playlistCalls() {
        int n = 0;
        for (const audiotest::StreamCall& c : audiotest::streamCalls) n += c.function == 7;
        return n;
    }
    // The cue pairs started since the last call, by their first sample.
    static std::string cues() {
        std::string out;
        for (int i = 0; i < 12; i += 2)
            if (SampleInstances[i]) out += std::to_string(i) + " ";
        for (u32& v : SampleInstances) v = 0;
        return out;
    }

    std::unique_ptr<audiotest::StreamRecorder> streams;
    std::unique_ptr<CDemoLoopManager> demo;
};

TEST_F(BootScreens, TheLanguageChoiceSetsTheGameLanguageAndItsMenuStrings) {
    struct Row {
        std::vector<int> moves;
        s32 language, slot;
    } const rows[] = {
        {{BIT_DOWN, BIT_DOWN}, 2, 4},                                         // Italian
        {{BIT_UP}, 0, 0},                                                     // nothing above English
        {{BIT_DOWN, BIT_DOWN, BIT_DOWN, BIT_DOWN, BIT_DOWN, BIT_DOWN}, 4, 3}, // nothing below French
        {{BIT_DOWN, BIT_DOWN, BIT_DOWN, BIT_UP}, 2, 4},
        {{BIT_DOWN}, 1, 1},
        {{BIT_DOWN, BIT_DOWN, BIT_DOWN}, 3, 2},
    };
    for (const Row& r : rows) {
        currentLanguage = 0;
        options._language = -1;
        open(SCREEN_LANGUAGE);
        frames(1);
        for (int b : r.moves) tap(b);
        EXPECT_EQ(currentLanguage, r.language);
        EXPECT_EQ(SM_GetCurScreen(), SCREEN_LANGUAGE);
        EXPECT_EQ(options._language, -1); // not before Accept
        tap(BIT_ACCEPT);
        EXPECT_EQ(langx, r.language);
        EXPECT_EQ(options._language, r.language);
        EXPECT_EQ(Resource.CurrentLanguage, r.slot) << r.language;
        // On to the memory-card screen, which passes an empty card straight on to the start screen.
        EXPECT_EQ(SM_GetCurScreen(), SCREEN_START);
        finish();
    }
}

TEST_F(BootScreens, TheLanguageNamesAndThePulsingBar) {
    open(SCREEN_LANGUAGE);
    FontCapture fc;
    frames(1);
    const char* names[] = {"English", "Spanish", "Italian", "German", "French"};
    for (int i = 0; i < 5; ++i) {
        const FontPrint* p = FontCapture::find(names[i]);
        ASSERT_NE(p, nullptr) << names[i];
        EXPECT_EQ(p->x, 280);
        EXPECT_EQ(p->y, 140 + 30 * i);
        EXPECT_EQ(p->font, f_fe);
    }
    // Up over 2/3 s, down over 2/3 s: at a quarter of the way in, at the top, and on the way down.
    frames(8);
    EXPECT_EQ(direction, 1);
    EXPECT_NEAR(bluebarAlpha, 128 * 1.5 * 0.18, 12);
    frames(30);
    EXPECT_EQ(direction, -1);
    frames(20);
    EXPECT_EQ(direction, -1);
    EXPECT_LT(bluebarAlpha, 100);
    EXPECT_GE(bluebarAlpha, 0);
}

TEST_F(BootScreens, TheStartScreenPlaysTheTitleArmsTheAttractLoopAndStartLeadsToTheMenuTune) {
    open(SCREEN_START);
    ASSERT_EQ(SM_GetCurScreen(), SCREEN_START);
    ASSERT_FALSE(audiotest::streamPlaylist.empty());
    EXPECT_EQ(audiotest::streamPlaylist, std::vector<std::string>{"cdrom0:\\AUDIO\\TITLE.STM"});
    EXPECT_EQ(currentmusic, 1);
    EXPECT_EQ(demo->getDemoLoopState(), DL_FRONT_END);
    EXPECT_EQ(alpha(2107), 0);
    EXPECT_EQ(screenNode()->Alpha, 0);
    frames(25);
    EXPECT_NEAR(screenNode()->Alpha, 127, 8); // a one-second fade-in
    frames(30);
    EXPECT_EQ(screenNode()->Alpha, 255);
    cues();
    // Cross and Triangle do nothing.
    tap(BIT_ACCEPT);
    tap(BIT_CANCEL);
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_START);
    EXPECT_EQ(cues(), "");
    // Coming back while the title plays does not start it again.
    const int calls = playlistCalls();
    said += consoleOf([] {
        SM_ScreenLink(12);
        SM_ScreenLink(SCREEN_START);
    });
    EXPECT_EQ(playlistCalls(), calls);
    frames(1);
    // The attract loop about to load a race: the loading box shows (a render pass on its own, since the
    // demo loop then ends the front end).
    demo->setDemoLoopState(DL_SHOW_LOADING_BOX);
    SM_SendMessage(SCREEN_START, SM_MSG_RENDER, 1, 0, 0);
    EXPECT_EQ(alpha(2107), 255);
    demo->setDemoLoopState(DL_FRONT_END);
    cues();
    press(0, BIT_START, true);
    frames(1);
    for (int i : {4, 5}) {
        ASSERT_NE(SampleInstances[i], 0u) << i;
        EXPECT_EQ(host_ptr_as<_SampleInstance>(SampleInstances[i])->currentSampleRate, 22050);
    }
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_MAIN_MENU);
    // The main menu takes over with the menu tune.
    ASSERT_FALSE(audiotest::streamPlaylist.empty());
    EXPECT_EQ(audiotest::streamPlaylist.back(), "cdrom0:\\AUDIO\\MENUTUNE.STM");
    EXPECT_EQ(currentmusic, 0);
}

// Three lines: header, title, name.
std::vector<u8> threeCredits() {
    std::vector<u8> d(16 + 3 * 80, 0);
    d[0] = 3;
    const char* texts[] = {"Head", "Title", "Name"};
    for (int i = 0; i < 3; ++i) {
        u8* r = d.data() + 16 + 80 * i;
        std::memcpy(r + 8, texts[i], std::strlen(texts[i]));
        const s32 words[] = {i, 0, 0, i < 2 ? i + 1 : -1, i};
        std::memcpy(r + 60, words, sizeof words);
    }
    return d;
}

TEST_F(BootScreens, TheRollEntersLinesThirtyPixelsApartFadesThemAndRestsTheLastAt224) {
    std::vector<u8> data = threeCredits();
    said += consoleOf([&] { CCreditMgr::initialize(data.data(), static_cast<s32>(data.size())); });
    CCreditMgr& m = *CCreditMgr::theCreditMgr;
    open(SCREEN_CREDITS);
    EXPECT_EQ(audiotest::streamPlaylist, std::vector<std::string>{"cdrom0:\\AUDIO\\CREDIT.STM"});
    EXPECT_EQ(alpha(42), 255); // the player's credits show the way back
    EXPECT_EQ(m[0]->_posY, 320);
    EXPECT_EQ(m[1]->_posY, 0);
    EXPECT_EQ(m[2]->_posX, 320);
    EXPECT_EQ(creditsCount, 3u);
    // Nothing rolls before the 0.2 s fade-in is done.
    frames(5);
    EXPECT_EQ(m[0]->_posY, 320);
    int f = 0, moves = 0, stalls = 0;
    bool entered1 = false, entered2 = false;
    FontCapture fc;
    while (!demo->creditsDone && f < 400) {
        FontCapture::prints.clear();
        const s32 y0 = m[0]->_posY;
        frames(1);
        ++f;
        // A pixel a frame at 50 frames a second, once the fade-in is over.
        const s32 moved = y0 - m[0]->_posY;
        EXPECT_TRUE(moved == 0 || moved == 1) << f;
        moves += moved;
        stalls += screenNode()->Alpha == 255 && moved == 0;
        // Each line is drawn centred at its y, the header in the highlight font, faded by its height.
        for (const FontPrint& p : FontCapture::prints) {
            if (p.text != "Head" && p.text != "Title" && p.text != "Name") continue; // the screen's own texts
            const s32 y = p.y;
            const s32 a = y >= 280 ? 127 * (320 - y) / 40 : y < 141 ? 127 * (y - 100) / 40 : 127;
            EXPECT_NEAR(s32(p.rgba >> 24), a, 1) << p.text << " at " << y;
            EXPECT_EQ(p.hAlign, 1);
            EXPECT_EQ(p.x, 320);
            EXPECT_EQ(p.font, p.text == "Head" ? fh_fe : f_fe) << p.text << " " << p.fontName;
        }
        if (!entered1 && currentendcredit == 1) {
            entered1 = true;
            EXPECT_EQ(m[1]->_posY, 320);
            EXPECT_LE(m[0]->_posY, 290);
            EXPECT_GE(m[0]->_posY, 289);
        }
        if (!entered2 && currentendcredit == 2) {
            entered2 = true;
            EXPECT_EQ(m[2]->_posY, 320);
        }
    }
    ASSERT_TRUE(demo->creditsDone) << "the roll did not end";
    EXPECT_TRUE(entered1 && entered2);
    EXPECT_EQ(m[2]->_posY, 224);
    // The last line rose 96 pixels, 60 after the first: the header is still on the screen.
    EXPECT_EQ(currentcredit, 0);
    EXPECT_EQ(m[0]->_posY, 164);
    EXPECT_EQ(m[1]->_posY, 194);
    EXPECT_EQ(moves, 96 + 60);
    EXPECT_EQ(stalls, 1); // the frame that tells the demo loop
    frames(50);
    EXPECT_EQ(m[2]->_posY, 224); // it stays
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_CREDITS);
    // Re-entering starts again from the first line.
    said += consoleOf([] {
        SM_ScreenLink(SCREEN_START);
        SM_ScreenLink(SCREEN_CREDITS);
    });
    EXPECT_EQ(m[0]->_posY, 320);
    EXPECT_EQ(m[2]->_posY, 0);
    EXPECT_EQ(currentendcredit, 0);
}

TEST_F(BootScreens, TheDiscsListRollsToItsEndDroppingLinesAtTheTop) {
    CFileManager& fm = *CFileManager::fileManagerPtr;
    said +=
        consoleOf([&] { CCreditMgr::initialize(fm.loadSubFile(pack, 246), fm.getSubFileLength(pack, 246)); });
    CCreditMgr& m = *CCreditMgr::theCreditMgr;
    ASSERT_GT(m.count(), 8u);
    open(SCREEN_CREDITS);
    int f = 0;
    FontCapture fc;
    while (!demo->creditsDone && f < 2000) {
        FontCapture::prints.clear();
        frames(1);
        ++f;
        ASSERT_LE(currentendcredit - currentcredit, 8) << f; // at most eight lines on the screen
        for (u32 i = 0; i < currentcredit; ++i) ASSERT_EQ(m[i]->_posY, 0) << i; // dropped at y 100
        ASSERT_GT(m[currentcredit]->_posY, 100) << f;
        // The lines drawn this frame, top to bottom, keep eight clear rows between their glyphs (two names
        // keep about 11).
        std::vector<FontPrint> lines;
        for (const FontPrint& p : FontCapture::prints)
            if ((p.font == f_fe || p.font == fh_fe) && p.box.x0 < p.box.x1) lines.push_back(p);
        std::sort(lines.begin(), lines.end(),
                  [](const FontPrint& a, const FontPrint& b) { return a.box.y0 < b.box.y0; });
        for (size_t i = 1; i < lines.size(); ++i)
            ASSERT_LE(lines[i - 1].box.y1 + 8, lines[i].box.y0)
                << "\"" << lines[i - 1].text << "\" runs into \"" << lines[i].text << "\" in frame " << f;
    }
    ASSERT_TRUE(demo->creditsDone);
    EXPECT_EQ(currentendcredit, m.count() - 1);
    EXPECT_EQ(m[m.count() - 1]->_posY, 224);
    EXPECT_GT(currentcredit, 0);
}

TEST_F(BootScreens, TheWaysOutOfThePlayersAndTheAttractLoopsCredits) {
    std::vector<u8> data = threeCredits();
    said += consoleOf([&] { CCreditMgr::initialize(data.data(), static_cast<s32>(data.size())); });
    struct Row {
        DLState_Enum state;
        int bit;
        int screen; // where it leads
        const char* cue;
    } const rows[] = {
        {DL_DISABLED, BIT_ACCEPT, 17, "6 "}, {DL_DISABLED, BIT_CANCEL, 17, "8 "},
        {DL_DISABLED, BIT_START, 1, ""},     {DL_CREDITS, BIT_ACCEPT, 30, "6 "},
        {DL_CREDITS, BIT_CANCEL, 30, ""},    {DL_CREDITS, BIT_START, 30, ""},
    };
    for (const Row& r : rows) {
        demo->setDemoLoopState(r.state);
        audiotest::streamPlaylist.clear();
        open(SCREEN_CREDITS);
        // The attract loop's credits play the title and hide the way back.
        EXPECT_EQ(alpha(42), r.state == DL_DISABLED ? 255 : 0);
        EXPECT_EQ(audiotest::streamPlaylist.back(),
                  r.state == DL_DISABLED ? "cdrom0:\\AUDIO\\CREDIT.STM" : "cdrom0:\\AUDIO\\TITLE.STM");
        frames(12);
        cues();
        press(0, r.bit, true);
        frames(1);
        EXPECT_EQ(cues(), r.cue) << r.state << " " << r.bit;
        EXPECT_EQ(SM_GetCurScreen(), r.screen) << r.state << " " << r.bit;
        if (r.state != DL_DISABLED) { EXPECT_EQ(demo->getDemoLoopState(), DL_FRONT_END); }
        press(0, r.bit, false);
        finish();
    }
}

TEST_F(BootScreens, AnEmptyOrCyclingListEndsTheRollSafely) {
    // A cycle 0 -> 1 -> 0 in the chain; then no list at all.
    std::vector<u8> cycle = threeCredits();
    const s32 back = 0;
    std::memcpy(cycle.data() + 16 + 80 + 72, &back, 4);
    said += consoleOf([&] { CCreditMgr::initialize(cycle.data(), static_cast<s32>(cycle.size())); });
    open(SCREEN_CREDITS);
    frames(400);
    EXPECT_TRUE(demo->creditsDone);
    finish();

    std::vector<u8> empty(16, 0);
    demo->creditsDone = 0;
    said += consoleOf([&] { CCreditMgr::initialize(empty.data(), static_cast<s32>(empty.size())); });
    open(SCREEN_CREDITS);
    frames(12); // the fade-in, then the roll's first frame
    EXPECT_TRUE(demo->creditsDone);
    EXPECT_NE(said.find("the credits list is empty"), std::string::npos) << said;
}

} // namespace
