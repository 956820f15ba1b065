/*
 * Fills the hand-over record with its defaults, finds a world's table index from its file name and
 * prepares the record for a race. The constructor sets part of the fields; the others rely on the
 * initialisers in the class. setGameOptions works in place on a record that already holds the race
 * choice: it turns the feature switches on, then checks the values that later serve as table
 * indexes.
 */
#include "GameOptions.h"

#include "base/x_printf.h"
#include "base/x_string.h"

#include <cstring>

const char worldStrings[END_WORLD_ENUMS][30] = {
    "b01.bin", "b02.bin", "b03.bin", "b04.bin", "b05.bin", "f01.bin", "f02.bin", "f03.bin", "f04.bin",
    "i02.bin", "i03.bin", "i04.bin", "i05.bin", "i07.bin", "i08.bin", "i09.bin", "i10.bin", "o01.bin",
    "o03.bin", "o04.bin", "o05.bin", "o06.bin", "o07.bin", "o08.bin", "o09.bin"};

CGameOptions::CGameOptions() {
    for (int i = 0; i < 2; ++i) {
        _twoPlayerWins[i] = 0;
        _twoPlayerLoses[i] = 0;
        _twoPlayerStuntScores[i] = 0;
        _displaySettings[i] = 0;
    }
    _freeStyleToFrontEndPlayerPos = 0;
    for (int i = 0; i < 8; ++i) {
        // Each name slot starts as one blank, not as an empty string, with a score of 0 beside it.
        x_strcpy(_freeStyleToFrontEndNames[i], " ");
        _freeStyleToFrontEndScores[i] = 0;
    }
    _language = 0;
    bonusAwardDirtyBit = 0;
    gameOptions = 0;
    demoMode = 0;
    soundVolume = musicVolume = engineVolume = 0.8f;
    audioType = 1;
    for (s8& on : mplaylist) on = 1;
    presetHumanControls[0] = presetHumanControls[1] = 0;
    vibrationEnabled[0] = vibrationEnabled[1] = 1;
    gameEndState = GAME_END_RACE_FINISHED;
    cpuRiders = 0;
    _cheatList = 0;
}

s32 CGameOptions::getWorldIndex(const char* string) const {
    if (!string) return -1;
    for (s32 i = 0; i < END_WORLD_ENUMS; ++i)
        if (!x_strcmp(string, worldStrings[i])) return i;
    return -1;
}

namespace {
// A field outside lo..hi is reported and set to its start value.
void keepInRange(s32& field, s32 lo, s32 hi, s32 start, const char* name) {
    // Both limits are allowed values: with 0..8, an 8 is kept and a 9 is replaced.
    if (field >= lo && field <= hi) return;
    x_printf("Game options: %s %d is outside %d..%d, using %d\n", name, field, lo, hi, start);
    field = start;
}
} // namespace

void setGameOptions(CGameOptions* gOptions) {
    static const s32 bits[] = {0x100,  0x800,  0x200,   0x400,    0x1,      0x1000,  0x2000,
                               0x4000, 0x8000, 0x10000, 0x100000, 0x200000, 0x400000};
    for (s32 b : bits) gOptions->gameOptions |= b;
    for (s32& a : gOptions->trackBonusAwardsFinished) a = 0;

    for (int i = 0; i < 2; ++i) {
        // The fallback is the player's own index, so bad values give the first player rider 0 and
        // bike 0, the second rider 1 and bike 1.
        keepInRange(gOptions->rider[i], 0, 8, i, "rider");
        keepInRange(gOptions->bike[i], 0, 12, i, "bike");
        keepInRange(gOptions->presetHumanControls[i], 0, 7, 0, "presetHumanControls"); // pad layouts
    }
    keepInRange(gOptions->numHumanPlayers, 1, 2, 1, "numHumanPlayers");
    keepInRange(gOptions->_language, 0, 4, 0, "_language");
    s32 type; // the stored word, which may hold no value of the enumeration
    std::memcpy(&type, &gOptions->trackType, sizeof type);
    keepInRange(type, TRACKTYPE_BAJA, TRACKTYPE_FREESTYLE, TRACKTYPE_BAJA, "trackType");
    gOptions->trackType = static_cast<TrackType>(type);
    bool terminated = false;
    // Look for a terminator before any string call: without one, getWorldIndex and the %s below
    // would read past the array.
    for (char c : gOptions->WorldFile) terminated = terminated || c == 0;
    if (!terminated) {
        x_printf("Game options: WorldFile is not terminated, using %s\n", worldStrings[B01]);
        x_strcpy(gOptions->WorldFile, worldStrings[B01]);
    } else if (gOptions->getWorldIndex(gOptions->WorldFile) < 0) {
        x_printf("Game options: WorldFile %s is not a known world; no saved track bonuses are used\n",
                 gOptions->WorldFile);
    }
}
