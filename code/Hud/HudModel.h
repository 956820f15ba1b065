// A human player's HUD switches, the audio values the pause menu edits, the freestyle standings and the
// best jump of a two-player freestyle event. One per human player, in the model's object table; its id
// is entry playerNum of the race's hudId.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

class CHudModel : public CModelObject {
  public:
    explicit CHudModel(unsigned int playerNum);
    ~CHudModel() override {}

    // The display set 0..7 stored for the player in the options, then applied to the switches.
    void setDisplayHUD(int setting);
    void setSpeedHUD(); // each flips its switch
    void setRadarHUD();
    void setStatsHUD();
    void setMusicHUD(int track);     // position in _myPlayList
    void setSoundHUD(int volume);    // tenths
    void setMusicVolHUD(int volume); // tenths
    void allHudOff();                // speed meter, map and statistics panel off

    s32 _myPlayList[12] = {}; // songs switched on in the options' playlist, ascending (player 0)
    s32 _musicCount = 0;
    s32 _musicHudTrack = 0;                // position in _myPlayList of the song playing
    s32 _soundHudVolume = 0;               // tenths, 0..10
    s32 _musicHudVolume = 0;               // tenths, 0..10
    char _freeStyleRankNames[10][20] = {}; // rows 0..7, the leader first
    s32 _freeStyleRankScores[10] = {};     // descending
    s32 _freeStylePlayerPos = 0;           // row of the human player
    u32 _playerNum;                        // also the index of the player's bike in CRqGame::bike
    u32 _totalRaceTime[3] = {};            // not used
    u32 _currentLapTime[3] = {};           // not used
    u32 _currentLap = 1;                   // not used
    u32 _currentPosition = 1;              // not used
    u32 _totalRiders = 1;                  // not used
    u32 _bikeHeight = 0, _bikeMaxHeight = 0, _bikeLength = 0, _bikeMaxLength = 0; // not used
    s32 _speedHudON = 1;
    s32 _radarHudON = 1;
    s32 _statsHudON = 1;
    s32 _collisionsHudON = 1;
    s32 _instObjectsHudON = 0;
    s32 _objectsHudON = 1;
    s32 _crashesHudON = 0;
    u32 _hudState = 1;
    // The best jump of a two-player freestyle event (player 0's model keeps it).
    char _stuntsToFreeStyleStringsNAME[30][15] = {};
    s32 _stuntsToFreeStyleSCORE[30] = {};
    s32 _stuntsToFreeStyleREP[30] = {};
    s32 _stuntsToFreeStyleTOTAL[30] = {};
    s32 _stuntsToFreeStyleStuntMULTI = 0;
    s32 _stuntsToFreeStyleCurrentHighStunt = 0; // the score a later jump must beat
    s32 _stuntsToFreeStyleStuntCount = 0;
};
