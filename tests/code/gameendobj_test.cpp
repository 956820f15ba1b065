// The race-end menu without a race: the highlight wraps, confirming asks the pause object to finish or
// restart the race, a single player's track bonuses go into the saved options, and the entries' texts.
#include "Bases/MODEL/model.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "Network/packet.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "gameend/GameEndObj.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Ties the menu to a real pause object in the shared model and to an options record of its own, so
// a test sends one packet and reads the outcome from the pause object's data and the global
// OptionsFile.
class GameEndObjTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The menu's constructor picks its texts through this static pointer, so it is set before
        // the menu is built.
        CRqGame::gameOptions = &options;
        std::strcpy(options.WorldFile, "o01.bin");
        // No test here stores 0x55 as a bonus, so a byte that still holds it was not written.
        std::memset(OptionsFile.trackBonuses, 0x55, sizeof OptionsFile.trackBonuses);
        model = CModel::getModelPtr();
        pause = new CPauseObj(hudIds, 1);
        model->objects.push_back(pause);
        // The size is read before the menu itself is pushed, so size - 1 is the index of the pause
        // object just added. Pushing the menu first, or anything between the two, would point it
        // at the wrong object.
        menu = new CGameEndObj(static_cast<int>(model->objects.size()) - 1);
        model->objects.push_back(menu);
    }
    void TearDown() override {
        delete model;
        // The static pointer would otherwise dangle into the next test's getModelPtr().
        CModel::modelPtr = nullptr;
        CRqGame::gameOptions = nullptr;
    }
    void send(s32 bits) {
        unsigned char parms[10] = {};
        menu->doAction(CPacket(1, PKT_ACTION, bits, parms), 0.0f);
    }
    const s8* savedRow(s32 world) const { return OptionsFile.trackBonuses[world]; }

    CGameOptions options;
    CModel* model = nullptr;
    int hudIds[2] = {-1, -1};
    CPauseObj* pause = nullptr;
    CGameEndObj* menu = nullptr;
    PrintCapture console;
};

// Each action is one bit of the packet's mask, so a move and a confirm can travel in one packet as
// RIGHT | CONFIRM.
constexpr s32 LEFT = 1 << ENDGAMEACTION_LEFT, RIGHT = 1 << ENDGAMEACTION_RIGHT,
              CONFIRM = 1 << ENDGAMEACTION_CONFIRM, UP = 1 << ENDGAMEACTION_UP;

TEST_F(GameEndObjTest, TheHighlightWrapsBothWays) {
    send(LEFT);
    EXPECT_EQ(menu->currentSelected, 1);
    send(RIGHT);
    EXPECT_EQ(menu->currentSelected, 0);
    send(RIGHT);
    EXPECT_EQ(menu->currentSelected, 1);
    send(UP); // not read by this menu
    EXPECT_EQ(menu->currentSelected, 1);
    EXPECT_EQ(pause->pauseObjData.exitGame + pause->pauseObjData.restartGame, 0);
}

TEST_F(GameEndObjTest, ConfirmingStoresTheLowBytesOfOnePlayersBonusesOnQuitAndOnRestart) {
    // Each s32 is narrowed to one signed byte when stored: 0x101 becomes 1, and 0x7F still fits.
    const s32 held[5] = {1, 0, 0x101, 0, 0x7F};
    std::memcpy(options.trackBonusAwardsFinished, held, sizeof held);
    // The move is applied before the confirm in the same packet: from entry 0, RIGHT | CONFIRM
    // restarts instead of quitting. Quitting is requested with the value 2, a restart with 1.
    const struct {
        s32 bits;
        u8 exitGame, restartGame;
    } cases[] = {{CONFIRM, 2, 0}, {RIGHT | CONFIRM, 0, 1}};
    for (const auto& c : cases) {
        // The second case must not pass on what the first one left, so the saved rows, both
        // requests and the highlight are reset.
        std::memset(OptionsFile.trackBonuses, 0x55, sizeof OptionsFile.trackBonuses);
        pause->pauseObjData.exitGame = pause->pauseObjData.restartGame = 0;
        menu->currentSelected = 0;
        send(c.bits);
        EXPECT_EQ(pause->pauseObjData.exitGame, c.exitGame);
        EXPECT_EQ(pause->pauseObjData.restartGame, c.restartGame);
        const s8 want[5] = {1, 0, 1, 0, 0x7F};
        EXPECT_EQ(std::memcmp(savedRow(O01), want, 5), 0);
        EXPECT_EQ(savedRow(B05)[4], 0x55); // the other worlds untouched
        EXPECT_EQ(savedRow(O03)[0], 0x55);
        EXPECT_EQ(savedRow(I10)[4], 0x55);
    }
}

TEST_F(GameEndObjTest, TwoPlayersOrAnUnknownWorldStoreNothing) {
    options.trackBonusAwardsFinished[0] = 1;
    options.numHumanPlayers = 2;
    send(CONFIRM);
    EXPECT_EQ(pause->pauseObjData.exitGame, 2);
    options.numHumanPlayers = 1;
    std::strcpy(options.WorldFile, "x99.bin");
    send(CONFIRM);
    // One sweep after both sends covers the two-player quit and the unknown world; a store by
    // either would have replaced some 0x55.
    for (const auto& row : OptionsFile.trackBonuses)
        for (s8 b : row) ASSERT_EQ(b, 0x55);
    EXPECT_NE(console.text.find("x99.bin is not a known world"), std::string::npos) << console.text;
}

TEST(GameEndTexts, EveryLanguageWithTheCareerForm) {
    CGameOptions options;
    CRqGame::gameOptions = &options;
    const char* quit[5] = {"Quit To Main", "Menu# Principal", "Torna al menu", "Hauptmenu*",
                           "Menu principal"};
    const char* cont[5] = {"Continue", "Continu#a", "Continua", "Weiter", "Continuer"};
    const char* restart[5] = {"Restart Race", "Reiniciar carrera", "Riavvia gara", "Rennen neu starten",
                              "Recommencer course"};
    // Constructing the menu fills the global EGMenuString for the current language;
    // setEGMenuQuit() then rewrites entry 0 after isCareer changes. The 3 is never looked up, as
    // no action is sent.
    for (s32 l = 0; l < 5; ++l) {
        options._language = l;
        options.isCareer = 0;
        const CGameEndObj menu(3);
        EXPECT_STREQ(EGMenuString[0], quit[l]);
        EXPECT_STREQ(EGMenuString[1], restart[l]);
        options.isCareer = 1;
        setEGMenuQuit();
        EXPECT_STREQ(EGMenuString[0], cont[l]);
    }
    // The last pass left "Continuer" in entry 0. With a language outside 0 to 4 it must still read
    // so, although isCareer is 0 again.
    options._language = -1;
    options.isCareer = 0;
    setEGMenuQuit();
    EXPECT_STREQ(EGMenuString[0], "Continuer");
    CRqGame::gameOptions = nullptr;
}

} // namespace
