// A race as the entry builds it, for the race-frame benchmarks: the engine, the sound layer and the master
// pack set up once for the program, then CRqGame on one world of the sample disc run up to its start
// signal and a second past it (the computer riders under way). The suite's smoke run (KV_BENCH_SMOKE)
// stops as soon as the race is shown.
#pragma once
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "hal/hardware/ps2sound.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"

#include "bench_engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern u32 frameCounter, raceStartFrameCounter;

// The master pack, loaded once for the program as the entry keeps it (the races' fonts stay registered
// over it); null when the sample disc has none.
inline void* benchRacePack() {
    iop::setDiscFolder(host::defaultDiscDir().c_str());
    benchStartEngine();
    static bool soundUp = false;
    if (!soundUp) {
        kvSoundSetMaxSamples(120);
        kvSoundInit();
        soundUp = true;
    }
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    static void* pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin");
    return pack;
}

inline bool benchSmokeRun() { return std::getenv("KV_BENCH_SMOKE") != nullptr; }

// The race on `world` ("b01.bin", ...) for `players` humans and 8 - players computer riders, run past its
// start; null (the benchmark skipped with the reason) when it cannot get there.
inline std::unique_ptr<CRqGame> benchStartRace(benchmark::State& state, CGameOptions& options, int players,
                                               const char* world) {
    void* pack = benchRacePack();
    if (!pack) {
        state.SkipWithError("the sample disc's master pack is missing");
        return nullptr;
    }
    std::strncpy(options.WorldFile, world, sizeof options.WorldFile - 1);
    options.trackType = world[0] == 'f'   ? TRACKTYPE_FREESTYLE
                        : world[0] == 'i' ? TRACKTYPE_INDOOR
                        : world[0] == 'o' ? TRACKTYPE_OUTDOOR
                                          : TRACKTYPE_BAJA;
    options.numHumanPlayers = players;
    options.cpuRiders = 8 - players;
    CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
    auto game = std::make_unique<CRqGame>(&options, pack, 0);
    const bool smoke = benchSmokeRun();
    s32 result = 0;
    for (int f = 0; f < 600 && result == 0; ++f) {
        result = game->updateGame();
        if (smoke ? frameCounter >= 31 : raceStartFrameCounter >= 25) break;
    }
    if (result != 0 || (!smoke && raceStartFrameCounter < 25)) {
        state.SkipWithError("the race did not reach its start");
        game.reset();
        CRqGame::gameOptions = nullptr;
    }
    return game;
}

inline void benchEndRace(std::unique_ptr<CRqGame>& game) {
    game.reset();
    CRqGame::gameOptions = nullptr;
    std::fflush(stdout);
}
