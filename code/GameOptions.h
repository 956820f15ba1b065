// The hand-over record between the front end and the race. Exactly one lives in the entry (gameOptions);
// the front end fills the race choice, the demo loop a demo's, and the race reads it through
// CRqGame::gameOptions and writes its results back. A default-built record holds the values the first
// front end sees.
#pragma once
#include "base/x_types.h"

enum TrackType { TRACKTYPE_BAJA = 0, TRACKTYPE_INDOOR = 1, TRACKTYPE_OUTDOOR = 2, TRACKTYPE_FREESTYLE = 3 };

// The 25 world files in table order (worldStrings, the demo rotation table, the saved track-bonus rows).
enum Worlds_Enum {
    B01,
    B02,
    B03,
    B04,
    B05,
    F01,
    F02,
    F03,
    F04,
    I02,
    I03,
    I04,
    I05,
    I07,
    I08,
    I09,
    I10,
    O01,
    O03,
    O04,
    O05,
    O06,
    O07,
    O08,
    O09,
    END_WORLD_ENUMS
};
extern const char worldStrings[END_WORLD_ENUMS][30];

enum endGameState {
    GAME_END_RACE_FINISHED = 0,
    GAME_END_RACE_QUIT = 1,
    GAME_END_RACE_RESTART = 2,
    GAME_END_RACE_NEXT = 3
};

// Bits of _cheatList (bit n = cheat n), toggled by the cheat codes.
enum CheatName {
    CHEAT_UNLIMITED_NITROS = 0,
    CHEAT_MOON_GRAVITY = 1,
    CHEAT_EXTRA_TORQUE = 2,
    CHEAT_BOUNCY_BIKE = 3,
    CHEAT_INVINCIBLE = 4,
    CHEAT_EXTREME_ACCELERATION = 5,
    CHEAT_FREE_RIDE = 6,
    CHEAT_MAX_ATTRIBUTES = 7,
    CHEAT_TINY = 8,
    CHEAT_SLOW_AI = 9,
    CHEAT_HARDCORE_DRIVER = 10,
    CHEAT_UNLOCK_ALL = 11,
    CHEAT_BIGHEAD = 12,
    CHEAT_TAG_MODE = 13,
    CHEAT_NUM_CHEATS = 14,
    CHEAT_INVALID = 15 // no cheat
};

// One racer of a series: its place, its name (owned elsewhere) and 1 for a computer rider.
struct _SeriesInfo {
    s32 riderPos;
    char* name;
    s32 isHuman;
};

// Feature switches that setGameOptions sets at every race start (nothing clears them).
enum : s32 {
    GAMEOPT_WORLD_HULLS = 0x1,      // the world view builds the tiles' collision hulls
    GAMEOPT_TERRAIN = 0x100,        // the world view draws the terrain
    GAMEOPT_OBJECTS = 0x200,        // the world view draws the placed objects
    GAMEOPT_RACERS = 0x2000,        // bike and rider views draw
    GAMEOPT_PHYSICS_VIEW = 0x4000,  // the physics-object view draws
    GAMEOPT_SHADOWS = 0x8000,       // shadows are drawn
    GAMEOPT_PARTICLES = 0x10000,    // particles are emitted, updated and drawn
    GAMEOPT_CRASH_TYPE3 = 0x200000, // bike collisions can start crash type 3
    GAMEOPT_CRASH_TYPE2 = 0x400000, // bike collisions can start crash type 2
    GAMEOPT_RACE_START = 0x71FF01   // every bit setGameOptions sets
};

class CGameOptions {
  public:
    CGameOptions();

    // The index of name in worldStrings (exact, case-sensitive), or -1 for a name that is not there
    // (callers then read and write no saved track-bonus row).
    s32 getWorldIndex(const char* string) const;

    s32 rider[2] = {0, 1};           // per human player, 0..8
    s32 bike[2] = {0, 1};            // per human player, 0..12
    s32 presetHumanControls[2] = {}; // pad layout preset; the race passes the low byte on
    s32 duration = 3;                // laps in a lap race, seconds in a time race
    s32 difficulty = 0;              // computer riders' difficulty
    s32 numHumanPlayers = 1;         // 1, or 2 for split screen
    TrackType trackType = TRACKTYPE_BAJA;
    s32 cpuRiders = 0;       // computer riders in the race
    s32 catchUp = 0;         // not used
    s32 timeOrLap = 1;       // 1 lap race, 0 time race
    f32 soundVolume = 0.8f;  // effects, 0..1
    f32 musicVolume = 0.8f;  // 0..1; 0 plays the track's ambience instead of music
    f32 mainVolume = 0.0f;   // not used
    f32 engineVolume = 0.8f; // kept for the saved options
    s32 audioType = 1;       // speaker mode: 0, 1 or 2
    s32 isCareer = 0;        // 1 in a career race
    s8 mplaylist[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // 1: music track n is in the playlist
    u8 mplayliststr[12][24] = {};
    u32 careerRiderStats[5] = {};     // the career rider's skills (0..3 used)
    u32 vibrationEnabled[2] = {1, 1}; // per human player, 0 off
    f32 randSeed = 0.0f;              // not used
    u32 tagMode = 0;                  // 1 in a tag-mode race
    u32 _cheatList = 0;               // active cheats, bit n = CheatName n
    s32 bonusAwardDirtyBit = 0;       // 1: track bonuses are not awarded in this race
    u32 demoMode = 0;                 // 1 in a demo race
    char WorldFile[24] = "b01.bin";   // the race loads "WORLD\<name>"
    s32 gameOptions = 0;              // feature switches (GAMEOPT_*)
    _SeriesInfo sInfo[10] = {};       // entries 0..7 used
    s32 trackBonusAwardsFinished[5] = {};
    endGameState gameEndState = GAME_END_RACE_FINISHED;
    s32 _displaySettings[2] = {}; // HUD display set per player, 0..7
    s32 _twoPlayerWins[2] = {};   // over a run of restarted two-player races
    s32 _twoPlayerLoses[2] = {};
    s32 _twoPlayerStuntScores[2] = {};
    s32 _language = 0; // 0 English, 1 Spanish, 2 Italian, 3 German, 4 French
    char _freeStyleToFrontEndNames[8][20] = {};
    s32 _freeStyleToFrontEndScores[8] = {};
    s32 _freeStyleToFrontEndPlayerPos = 0;
    s32 FrontendRacerToRiderInitMap[8] = {};
};

// The race-start step: sets every feature switch and clears this race's track-bonus progress. Fields that
// index the race's tables (riders, bikes, players, track type, language, presets, an unterminated world
// name) and hold a value out of range are reported and set back to their start values; an unknown world
// name is reported and kept (getWorldIndex gives -1 for it).
void setGameOptions(CGameOptions* gOptions);
