// A human player's HUD switches and the audio values the pause menu edits. One per human player, in the
// model's object table; its id is entry playerNum of the race's hudId.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

class CHudModel : public CModelObject {
  public:
    explicit CHudModel(unsigned int playerNum);
    ~CHudModel() override {}

    void allHudOff(); // speed meter, map and statistics panel off

    s32 _myPlayList[12] = {}; // songs switched on in the options' playlist, ascending (player 0)
    s32 _musicCount = 0;
    s32 _musicHudTrack = 0;  // position in _myPlayList of the song playing
    s32 _soundHudVolume = 0; // tenths, 0..10
    s32 _musicHudVolume = 0; // tenths, 0..10
    u32 _playerNum;          // also the index of the player's bike in CRqGame::bike
    s32 _speedHudON = 1;
    s32 _radarHudON = 1;
    s32 _statsHudON = 1;
    s32 _collisionsHudON = 1;
    s32 _instObjectsHudON = 0;
    s32 _objectsHudON = 1;
    s32 _crashesHudON = 0;
    u32 _hudState = 1;
};
