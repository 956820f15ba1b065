// The generator's 16-tile outdoor track o06 (the largest world) loaded as a race loads it: the world
// view and model with its lines fitted and bound, one player's view, outdoor options. For the
// benchmarks of the world's physics and lines.
#pragma once
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "hal/engine.h"
#include "tests/support/loaded_world.h"
#include "track_generator.h"
#include "world/WorldView.h"

#include <cstring>

struct O06Track {
    CGameOptions options;
    C3DView* view = nullptr;
    C3DView* views[1] = {};
    u8* file = nullptr;
    CWorldView* wv = nullptr;

    O06Track() {
        kvEngineInit(0, nullptr);
        options.gameOptions = 0;
        options.trackType = TRACKTYPE_OUTDOOR;
        CRqGame::gameOptions = &options;
        CRqGame::numOfHumanRacers = 1;
        view = new C3DView(0, 1);
        views[0] = view;
        CRqGame::view = views;
        const auto descs = mkdisc::parseTrackDescs(
            "o06.bin FOREST 16 45 0.36 0.31 4 0.04 0.6 1600 0.07 200 jump:preload3 jump:jump_skill4\n");
        const mkdisc::Bytes bytes = mkdisc::buildTrackWorld(descs.at(0)).file;
        file = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes.size()), "", 0));
        std::memcpy(file, bytes.data(), bytes.size());
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        CFileManager::fileManagerPtr->checkPackedFile(file, static_cast<u32>(bytes.size()), "world");
        wv = loadWorld(file, false).view;
    }
    ~O06Track() {
        releaseWorld(wv);
        x_free(file);
        delete view;
        CRqGame::view = nullptr;
        CRqGame::gameOptions = nullptr;
    }
    O06Track(const O06Track&) = delete;
    O06Track& operator=(const O06Track&) = delete;
};
