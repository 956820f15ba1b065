// The hand-over record between the front end and the race (the fields the framework reads).
#pragma once
#include "base/x_types.h"

enum TrackType { TRACKTYPE_BAJA = 0, TRACKTYPE_INDOOR = 1, TRACKTYPE_OUTDOOR = 2, TRACKTYPE_FREESTYLE = 3 };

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

class CGameOptions {
  public:
    s32 numHumanPlayers = 1; // 1, or 2 for split screen
    TrackType trackType = TRACKTYPE_BAJA;
    s32 _language = 0; // 0-4
    // Feature bits: 0x1 collision hulls, 0x2 world collision boxes, 0x40 riders' bodies, 0x100 terrain,
    // 0x200 subtile object lists, 0x2000 riders, 0x4000 bikes, 0x8000 shadows, 0x10000 particles,
    // 0x1000000 far subtiles kept at detail 2.
    s32 gameOptions = 0;
    u32 _cheatList = 0;
    char WorldFile[24] = "b01.bin"; // world file name; the race loads "WORLD\\<name>"
    f32 soundVolume = 0.8f;         // effects, 0..1
    f32 musicVolume = 0.8f;         // 0..1; 0 plays the track's ambience instead of music
    s32 audioType = 1;              // speaker mode: 0, 1 or 2
    s8 mplaylist[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // 1: music track n is in the playlist
    u32 demoMode = 0;                 // non-zero while the attract-mode demo loop drives the race
    u32 tagMode = 0;                  // non-zero in the two-player tag mode
    s32 cpuRiders = 0;                // computer riders in the race
    s32 duration = 3;                 // race length in laps
    u32 vibrationEnabled[2] = {1, 1}; // per human player, 0 off
};
