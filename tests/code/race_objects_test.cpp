// The race's overlay objects as the race set-up makes them: the HUD model's switches and audio values,
// the race end started once, the end menu's start values.
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "RqGame.h"
#include "gameend/GameEnd.h"
#include "gameend/GameEndObj.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceObjects, TheHudModelTakesThePlaylistAndVolumesAndGoesOff) {
    CGameOptions options;
    options.mplaylist[0] = options.mplaylist[5] = 0;
    options.soundVolume = 0.55f;
    options.musicVolume = 0.3f;
    CRqGame::gameOptions = &options;
    CHudModel hud0(0), hud1(1);
    CRqGame::gameOptions = nullptr;
    EXPECT_EQ(hud0._musicCount, 10);
    EXPECT_EQ(hud0._myPlayList[0], 1);
    EXPECT_EQ(hud0._myPlayList[4], 6);
    EXPECT_EQ(hud1._musicCount, 0); // player 1 keeps no playlist
    EXPECT_EQ(hud0._soundHudVolume, 5);
    EXPECT_EQ(hud0._musicHudVolume, 3);
    EXPECT_EQ(hud0._speedHudON + hud0._radarHudON + hud0._statsHudON, 3);
    hud0.allHudOff();
    EXPECT_EQ(hud0._speedHudON + hud0._radarHudON + hud0._statsHudON, 0);
    EXPECT_EQ(hud1._playerNum, 1u);
}

TEST(RaceObjects, TheRaceEndStartsOnce) {
    CGameEnd end(nullptr, nullptr, nullptr, 7, 3);
    EXPECT_EQ(end.getGameEndInited(), 0u);
    end.initEndGameStats();
    EXPECT_EQ(end.getGameEndInited(), 1u);
    end.initEndGameStats();
    EXPECT_EQ(end.getGameEndInited(), 1u);

    const CGameEndObj menu(12);
    EXPECT_EQ(menu.endGameMode, 4);
    EXPECT_EQ(menu.endGameMaxSelections, 2);
    EXPECT_EQ(menu.currentSelected, 0);
    EXPECT_EQ(menu.pauseID, 12);
}

} // namespace
