#include "Hud/HudModel.h"

#include "Audio/SoundView.h"
#include "GameOptions.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "particle/random.h"

#include <cmath>

namespace {

// An options volume 0..1 as whole tenths, truncated. The options come from the memory card: a value that
// is not finite (0) or lies outside 0..1 (the nearer end) is reported.
s32 tenths(f32 volume, const char* what) {
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) {
        x_printf("ERROR: the options' %s volume %f is damaged, clamped\n", what, static_cast<double>(volume));
        volume = std::isfinite(volume) && volume > 1.0f ? 1.0f : 0.0f;
    }
    return static_cast<s32>(volume * 10);
}

} // namespace

CHudModel::CHudModel(unsigned int playerNum) : _playerNum(playerNum) {
    CGameOptions* o = CRqGame::gameOptions;
    if (o && playerNum < 2) setDisplayHUD(o->_displaySettings[playerNum]);
    if (playerNum == 0 && o) {
        _musicCount = 0;
        for (s32 i = 0; i < 12; ++i)
            if (o->mplaylist[i] == 1) _myPlayList[_musicCount++] = i;
        _musicHudTrack =
            _musicCount >= 3 ? static_cast<s32>(GetRandomNumber(0.0f, static_cast<f32>(_musicCount - 1))) : 0;
        if (CRqGame::musicOn && CRqGame::sndView) CRqGame::sndView->playlistSetSong(_musicHudTrack);
    }
    if (o) {
        // The volumes come from the memory card: a damaged value is reported and clamped.
        _soundHudVolume = tenths(o->soundVolume, "effects");
        _musicHudVolume = tenths(o->musicVolume, "music");
    }
    for (auto& name : _stuntsToFreeStyleStringsNAME) {
        name[0] = ' ';
        name[1] = 0;
    }
}

void CHudModel::setDisplayHUD(int setting) {
    if (CGameOptions* o = CRqGame::gameOptions; o && _playerNum < 2)
        o->_displaySettings[_playerNum] = setting;
    setDisplayHudText(this);
}

void CHudModel::setSpeedHUD() { _speedHudON ^= 1; }
void CHudModel::setRadarHUD() { _radarHudON ^= 1; }
void CHudModel::setStatsHUD() { _statsHudON ^= 1; }

void CHudModel::setMusicHUD(int track) {
    _musicHudTrack = track;
    setMusicHudText(this);
}

void CHudModel::setSoundHUD(int volume) {
    _soundHudVolume = volume;
    setSoundHudText(this);
}

void CHudModel::setMusicVolHUD(int volume) {
    _musicHudVolume = volume;
    setMusicVolHudText(this);
}

void CHudModel::allHudOff() { _speedHudON = _radarHudON = _statsHudON = 0; }
