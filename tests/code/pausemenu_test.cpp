// The pause menu view over a pause object, with the master pack's plates, bar and font: what each state
// prints where, and the highlight's pulse. Built against both programs' variant sources (the French
// controller-removed request differs).

// The fixture first: the front end's globals include a name (fn) its helpers take for a parameter.
#include "tests/support/hal_fixture.h"

#include "Frontend/FEFrontend.h"
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "PauseMenu.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "tests/support/shown_screen.h"
#include "tests/support/registries.h"
#include "unplugStrings.h"
#include "util/font/font_control.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class PauseMenuView : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr);
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        ASSERT_NE(pack, nullptr);
        CRqGame::gameOptions = &options;
        CRqGame::musicOn = false;
        model = CModel::getModelPtr();
        hud = new CHudModel(0);
        model->objects.push_back(hud);
        hudIds[0] = 0;
        pause = new CPauseObj(hudIds, 1);
        model->objects.push_back(pause);
        kvDisplayCreateView2D(&view, 0, 0, 640, 448, 0.001f, 1);
        consoleOf([&] { menu = new CPauseMenu(1, &view, pack, 0, 0); });
        CPauseObj::pauseSwitch = 1; // frozen since the last frame
        CPauseObj::pauseDraw = 1;
        pause->_playerNum = 0;
    }
    void TearDown() override {
        delete menu;
        delete model;
        CModel::modelPtr = nullptr;
        emptyRegistry<CTexture>();
        x_free(pack);
        CRqGame::gameOptions = nullptr;
        CRqGame::musicOn = false;
        CPauseObj::pauseSwitch = 0;
        HalTest::TearDown();
    }
    // The texts one drawn frame prints, in order.
    std::vector<FontPrint> draw() {
        FontCapture cap;
        kvEngineBeginFrame();
        kvDisplayActivateView(&view); // the player's view in a race
        menu->render(nullptr);
        kvEngineEndFrame();
        return FontCapture::prints;
    }
    static std::vector<std::string> texts(const std::vector<FontPrint>& p) {
        std::vector<std::string> out;
        for (const FontPrint& f : p) out.push_back(f.text);
        return out;
    }

    CGameOptions options;
    void* pack = nullptr;
    CModel* model = nullptr;
    CHudModel* hud = nullptr;
    int hudIds[2] = {0, -1};
    CPauseObj* pause = nullptr;
    CPauseMenu* menu = nullptr;
    _kv_view view = {};
};

// The menu headless through the GS and a PNG: the plate's light border and dark body over a black
// screen, and the highlight bar over row 0 (frame pixel = view position + (320, 224)). First in the file:
// after an earlier test's engine start in the same process the textures upload from address 0.
TEST_F(PauseMenuView, ThePlateAndTheBarCoverTheirQuadsOnScreen) {
    kvDisplaySetBackColor(0, 0, 0);
    for (int i = 0; i < 3; ++i) draw();
    kvEngineBeginFrame();
    kvEngineEndFrame();
    const ShownScreen shown("pause_menu.png");
    ASSERT_TRUE(shown.ok());
    const auto red = [&](int x, int y) { return shown.red(x, y); };
    const auto blue = [&](int x, int y) { return shown.blue(x, y); };
    // Frame rows sampled where the quads land: the view's 448 units come out slightly shorter on the frame.
    EXPECT_GT(red(-137, 0), 100); // the border, left
    EXPECT_GT(red(136, 0), 100);  // the border, right
    EXPECT_LT(red(-150, 0), 16);  // outside the plate
    EXPECT_LT(red(0, 95), 24);    // the dark body under the rows
    EXPECT_GT(blue(0, 95), red(0, 95) + 8);
    EXPECT_LT(red(0, 115) + blue(0, 115), 8); // below the plate
    EXPECT_GT(red(75, -74), 100);             // the bar on row 0
    EXPECT_LT(red(75, -62), 24);              // below it: the body again
}

TEST_F(PauseMenuView, TheMainMenuPrintsItsRowsCentredTwentyFiveApart) {
    const std::vector<FontPrint> p = draw();
    ASSERT_EQ(p.size(), 8u);
    const char* rows[7] = {"Resume Race",      "Restart Race",     "Exit Race",       "Display ALL",
                           "Music Volume  80", "Sound Volume  80", "Music Track NONE"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p[i].text, rows[i]);
        EXPECT_EQ(p[i].x, 0);
        EXPECT_EQ(p[i].y, T_Y_POS_TEXT + 25 * i);
        EXPECT_EQ(p[i].hAlign, 1);
        EXPECT_EQ(p[i].fontName, "uni18.fnt");
    }
    EXPECT_EQ(p[7].text, "No Tracks");
    EXPECT_EQ(p[7].y, T_Y_POS_TEXT + 25 * 7);
}

TEST_F(PauseMenuView, WithMusicTheLineUnderTheTrackNamesTheArtist) {
    CRqGame::musicOn = true;
    std::strcpy(audiocfg_playliststrx[3], "The Fourth Band");
    hud->_musicHudTrack = 3;
    const std::vector<FontPrint> p = draw();
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[6].text, "Music Track  4");
    EXPECT_EQ(p[7].text, "The Fourth Band");
}

TEST_F(PauseMenuView, ConfirmationsPrintTitleQuestionAndAnswers) {
    const struct {
        s32 language;
        u8 mode;
        std::vector<std::string> texts;
    } cases[] = {
        {0, 4, {"Restart", "Are You Sure?", "No", "Yes"}},
        {0, 3, {"Exit Race", "Are You Sure?", "No", "Yes"}},
        {1, 3, {"Salir Carrera", ">Esta#s seguro?", "No", "Si"}},
        {4, 4, {"Recommencer", "Etes-vous su<r(e) ?", "Non", "Oui"}},
        {9, 4, {"Non", "Oui"}}, // no title or question; the answers as the last language left them
    };
    for (const auto& c : cases) {
        options._language = c.language;
        setConfYes();
        setConfNo();
        pause->pauseObjData.pauseMenuMode = c.mode;
        pause->pauseObjData.maxSelections = 2;
        const std::vector<FontPrint> p = draw();
        EXPECT_EQ(texts(p), c.texts) << c.language;
        if (p.size() == 4) {
            EXPECT_EQ(p[0].y, T_Y_POS_TEXT + 25);
            EXPECT_EQ(p[1].y, T_Y_POS_TEXT + 50);
            EXPECT_EQ(p[2].y, T_Y_POS_TEXT + 100);
            EXPECT_EQ(p[3].y, T_Y_POS_TEXT + 125);
        }
    }
}

TEST_F(PauseMenuView, APadOutReplacesTheMenuByTheLanguagesEightLines) {
    pause->pauseObjData.pauseMenuMode = 3; // also a confirmation
    pause->_unplugged[1] = 1;
    for (s32 l = 0; l < 5; ++l) {
        options._language = l;
        const std::vector<FontPrint> p = draw();
        ASSERT_EQ(p.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(p[i].text, unplugStrings[l][i]);
            EXPECT_EQ(p[i].y, T_Y_POS_TEXT + 25 * i);
        }
    }
#if KV_TEST_GAME_ALT
    EXPECT_EQ(draw()[5].text, "Veuillez brancher");
    EXPECT_EQ(draw()[6].text, "une manette.");
#else
    EXPECT_EQ(draw()[5].text, "Veuillez brancher une manette.");
#endif
    pause->_unplugged[1] = 0;
    EXPECT_EQ(draw()[0].text, "Abandonner course"); // the confirmation again, as it was
}

TEST_F(PauseMenuView, TheTrickCameraShowsOnlyItsNotice) {
    pause->_matrixCam = 1;
    CPauseObj::pauseDraw = 0;
    const std::vector<FontPrint> p = draw();
    ASSERT_EQ(texts(p), (std::vector<std::string>{"Trick Cam Enabled", "Press R3 Button To Resume"}));
    EXPECT_EQ(p[0].y, 160);
    EXPECT_EQ(p[1].y, 180);
    EXPECT_EQ(menu->_pulseCounter, 0); // no bar drawn
}

TEST_F(PauseMenuView, TheHighlightPulsesWithEveryDrawnBar) {
    const s32 expected[] = {8, 16, 24, 32, 24, 16, 8, 0, -8, -16, -24, -32, -24, -16};
    for (s32 e : expected) {
        draw();
        EXPECT_EQ(menu->_pulseCounter, e);
    }
    CPauseObj::pauseSwitch = 0; // running: nothing drawn, the pulse stays
    draw();
    EXPECT_EQ(menu->_pulseCounter, -16);
}

TEST_F(PauseMenuView, ABarTextureOutsideTheRegistryIsSkipped) {
    menu->pauseMenuData.buttonHId = 4000;
    menu->pauseMenuData.blackPlateId = -3;
    EXPECT_EQ(draw().size(), 8u);
    EXPECT_EQ(menu->_pulseCounter, 0);
}

} // namespace
