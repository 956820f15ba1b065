// The trophy case over the sample disc's menu resource and cheat tree: which trophies show for the
// records, the reward popups, and codes that the cheat manager takes.
#include "Cheats/CheatMgr.h"
#include "Common/FileManager.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/FETrophyCaseScreen.h"
#include "GameOptions.h"
#include "support/frontend_fixture.h"
#include "util/font/font_control.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class TrophyCase : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        for (CareerData& c : CareerFile) c = CareerData();
        OptionsFile = OptionsData();
        CFileManager& fm = *CFileManager::fileManagerPtr;
        CCheatMgr::initialize(fm.loadSubFile(pack, 245), fm.getSubFileLength(pack, 245));
    }
    void TearDown() override {
        delete CCheatMgr::theCheatMgr;
        CCheatMgr::theCheatMgr = nullptr;
        FrontendTest::TearDown();
    }
    void open() {
        build(SCREEN_MAIN_MENU);
        said += consoleOf([&] { SM_ScreenLink(11); });
        frames(12);
    }
    void send(int msg) {
        said += consoleOf([&] { SM_SendMessage(SM_GetCurScreen(), msg, 3 << 16, 1, 0); });
    }
    static u8 alpha(int id) {
        _smdlhdr* n = SM_FindControlByID(id);
        return n ? n->Alpha : 0;
    }
    static void allWon(int slot) {
        for (s8& s : CareerFile[slot].status) s = 1;
    }
    static void allBonuses() { std::memset(OptionsFile.trackBonuses, 1, sizeof OptionsFile.trackBonuses); }
};

TEST_F(TrophyCase, RecordsGiveTheTrophies) {
    struct Case {
        bool allSeries, bonuses;
        u8 champ, bonusTrophy, uber;
    };
    const Case cases[] = {
        {false, false, 0, 0, 0},
        {true, false, 255, 0, 0},
        {false, true, 0, 255, 0},
        {true, true, 255, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allSeries * 2 + c.bonuses);
        for (CareerData& slot : CareerFile) slot = CareerData();
        OptionsFile = OptionsData();
        CareerFile[4].status[9] = 1; // an unused slot's Freestyle Amateur win
        if (c.allSeries) allWon(5);
        if (c.bonuses) allBonuses();
        if (!c.bonuses) {
            allBonuses();
            OptionsFile.trackBonuses[24][4] = 0; // one missing award
        }
        open();
        EXPECT_EQ(alpha(738), 255);
        EXPECT_EQ(alpha(737), c.allSeries ? 255 : 0); // Indoor Amateur
        EXPECT_EQ(alpha(756), c.champ);
        EXPECT_EQ(alpha(757), c.bonusTrophy);
        EXPECT_EQ(uberFlag, c.uber);
        EXPECT_EQ(popUpState, c.uber);
        finish();
    }
}

TEST_F(TrophyCase, AllTrophiesPopupOpensOnceThenTheChampionPopupAlone) {
    allWon(0);
    allBonuses();
    open();
    {
        FontCapture capture;
        frames(1);
        EXPECT_NE(FontCapture::find("UBER!"), nullptr);
    }
    send(SM_MSG_ACCEPT);
    EXPECT_EQ(popUpState, 0);
    EXPECT_EQ(uberFlag, 0);
    send(SM_MSG_RIGHT);
    send(SM_MSG_RIGHT);
    send(SM_MSG_RIGHT); // from the last column of row 0: the champion trophy
    EXPECT_EQ(sideBar, 1);
    EXPECT_EQ(popUpState, 1);
    FontCapture capture;
    frames(1);
    EXPECT_NE(FontCapture::find("FANTASTIC!"), nullptr);
    EXPECT_EQ(FontCapture::find("UBER!"), nullptr);
    char code[40];
    ASSERT_TRUE(TrophyCase_CodeGlyphs(CHEAT_UNLIMITED_NITROS, code, sizeof code));
    EXPECT_NE(FontCapture::find(code), nullptr);
}

// The bonus popup (all the track bonuses, not every series) and the all-trophies popup draw their texts
// and their two codes in the button font, each code at its line.
TEST_F(TrophyCase, BonusAndAllTrophiesPopupsDrawTheirTextsAndCodes) {
    struct Case {
        bool allSeries;
        const char* title;
        const char* body;
        const char* names[2];
        CheatName codes[2];
        s32 codeX[2];
    };
    const Case cases[] = {
        {false,
         "INCREDIBLE!",
         "You got all the Track Bonuses!",
         {"                             - Tiny Mode", "                                - Bighead Mode"},
         {CHEAT_TINY, CHEAT_BIGHEAD},
         {132, 147}},
        {true,
         "UBER!",
         "And you are the Dirtdome Champion",
         {"                             - Bouncy Bike", "                             - Tag Mode"},
         {CHEAT_BOUNCY_BIKE, CHEAT_TAG_MODE},
         {132, 172}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (CareerData& slot : CareerFile) slot = CareerData();
        allBonuses();
        if (c.allSeries) allWon(1);
        open();
        if (!c.allSeries) {
            // Down the side column to the bonus trophy: its popup opens on the way.
            send(SM_MSG_RIGHT);
            send(SM_MSG_RIGHT);
            send(SM_MSG_RIGHT);
            send(SM_MSG_DOWN);
            ASSERT_EQ(sideBar, 2);
        }
        ASSERT_EQ(popUpState, 1);
        FontCapture capture;
        frames(1);
        EXPECT_NE(FontCapture::find(c.title), nullptr);
        EXPECT_NE(FontCapture::find(c.body), nullptr);
        EXPECT_NE(FontCapture::find("Try these codes at the"), nullptr);
        EXPECT_NE(FontCapture::find("Press        to continue"), nullptr);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(FontCapture::find(c.names[i]), nullptr) << i;
            char code[40];
            ASSERT_TRUE(TrophyCase_CodeGlyphs(c.codes[i], code, sizeof code));
            const FontPrint* drawn = FontCapture::find(code);
            ASSERT_NE(drawn, nullptr) << code;
            EXPECT_EQ(drawn->fontName, "button.fnt");
            EXPECT_EQ(drawn->x, c.codeX[i]);
            EXPECT_EQ(drawn->y, 222 + 30 * i);
        }
        const std::vector<FontPrint> cross = FontCapture::withText("3");
        ASSERT_FALSE(cross.empty());
        EXPECT_EQ(cross.back().x, 272);
        EXPECT_EQ(cross.back().y, 287);
        finish();
    }
}

// Each code a popup shows, typed button by button at the cheat manager, switches its cheat.
TEST_F(TrophyCase, EveryPopupCodeTogglesItsCheat) {
    const CheatName shown[] = {CHEAT_UNLIMITED_NITROS, CHEAT_MOON_GRAVITY, CHEAT_TINY,
                               CHEAT_BIGHEAD,          CHEAT_BOUNCY_BIKE,  CHEAT_TAG_MODE};
    CCheatMgr& m = *CCheatMgr::theCheatMgr;
    for (CheatName cheat : shown) {
        SCOPED_TRACE(cheat);
        char code[40];
        ASSERT_TRUE(TrophyCase_CodeGlyphs(cheat, code, sizeof code));
        m.reset();
        CheatName got = CHEAT_INVALID;
        for (const char* p = code; *p; ++p) {
            if (*p == ' ') continue;
            const char* at = static_cast<const char*>(std::memchr(kCheatButtonGlyph, *p, NUM_CHEAT_BTN));
            ASSERT_NE(at, nullptr) << *p;
            got = m.addButtonPress(static_cast<CheatButton>(at - kCheatButtonGlyph));
        }
        EXPECT_EQ(got, cheat);
        EXPECT_NE(m._cheatList & (1u << cheat), 0u);
    }
    // The glyphs are the digits 0..9 and two signs, never an accent mark or a sign the fonts redraw.
    for (char g : kCheatButtonGlyph) EXPECT_EQ(std::strchr("#*\\<_~^$@>3", g), nullptr) << g;
}

} // namespace
