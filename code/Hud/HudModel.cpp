#include "Hud/HudModel.h"

#include "GameOptions.h"
#include "RqGame.h"

CHudModel::CHudModel(unsigned int playerNum) : _playerNum(playerNum) {
    const CGameOptions* o = CRqGame::gameOptions;
    if (playerNum == 0 && o)
        for (s32 i = 0; i < 12; ++i)
            if (o->mplaylist[i] == 1) _myPlayList[_musicCount++] = i;
    if (o) {
        _soundHudVolume = static_cast<s32>(o->soundVolume * 10);
        _musicHudVolume = static_cast<s32>(o->musicVolume * 10);
    }
}

void CHudModel::allHudOff() { _speedHudON = _radarHudON = _statsHudON = 0; }
