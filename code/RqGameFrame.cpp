// The race frame: two physics steps, the drawing of every player's view, the end test, the way
// positions and the result; the race clock, the computer riders' spread over frames, the load levels
// and view distances, and the pad hot-plug handlers.
#include "AI/AIInterface.h"
#include "Audio/SoundView.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "Views/3DViewObject.h"
#include "base/x_clock.h"
#include "gamestart/GameStart.h"
#include "hal/control.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hcontrol.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hprim.h"
#include "hal/texture.h"
#include "particle/particleSystem.h"
#include "world/WorldModel.h"

#include <algorithm>

// Runs the race one displayed frame at a time. updateGame gathers input packets, steps the model,
// advances the clock and steps again, then draws the views, tests for the end and returns 0 to go
// on, 1 to end or 2 to restart. Engine timings set the performance levels, which in turn thin out
// the computer riders' thinking and the position sort and move the view distances. The pad
// handlers work apart from this and share prevControlMask to tell which pad has just come or gone.
void kvSoundMaintenance(); // the sound layer's per-frame service

// frameCounter counts updateGame calls of a built race and gates the warm-up, while
// raceStartFrameCounter moves only on unpaused frames once the start has been given.
u32 frameCounter = 0, raceStartFrameCounter = 0, displayFrameCounter = 0;
u32 prevControlMask = 0;

namespace {

// The bounds are strict, so an average of 0.036 is SLOW and exactly 0.033 still FAST. Callers
// compare levels with < and >=, so the enum must run from fastest to slowest.
Performance levelOf(f32 a) {
    if (a > 0.038f) return PERFORMANCE_VERY_SLOW;
    if (a > 0.035f) return PERFORMANCE_SLOW;
    if (a > 0.033f) return PERFORMANCE_NORMAL;
    if (a > 0.027f) return PERFORMANCE_FAST;
    return PERFORMANCE_VERY_FAST;
}

DLState_Enum demoState() {
    return CDemoLoopManager::DLManPtr ? CDemoLoopManager::DLManPtr->getDemoLoopState() : DL_DISABLED;
}

CPauseObj* pauseObject() {
    CModel* m = CModel::modelPtr;
    if (!m || CRqGame::pauseId < 0 || static_cast<size_t>(CRqGame::pauseId) >= m->objects.size())
        return nullptr;
    // The cast rests on pauseId being the index under which initPause stored the CPauseObj.
    return static_cast<CPauseObj*>(m->objects[CRqGame::pauseId]);
}

// Re-registers both pad handlers for the pads now in (the pads unlocked around it); returns them.
u32 reRegister(bool inserted) {
    kvControlUpdatePhysicalConnectionBits();
    const u32 m = kvControlGetPhysicalPadConnectionBits();
    kvControlUnlockPads();
    // Turns off the callback now being handled; the calling handler turns it on again as its last
    // step, after prevControlMask is up to date.
    if (inserted)
        kvControlDisableNewPadCallback();
    else
        kvControlDisableRequiredPadCallback();
    kvControlRegisterNewPadMask(m, ProcessPadInserted);
    kvControlRegisterRequiredPadMask(m, ProcessPadRemoved);
    kvControlLockPads();
    return m;
}

} // namespace

// updateGame calls this after each of its two model steps, so an unpaused frame adds 0.04 and the
// second step sees a time 0.02 later than the first.
void CGlobalTime::updateGlobalTime() {
    if (CPauseObj::pauseSwitch != 1) globalTime += 0.02f;
}

void VSyncBegin() { CRqGame::frameStartTime = kvClockGetFrameCycles(); }

// Bit 0x1 is the first player's pad and 0x10 the second's. isPluggedIn runs on a rising bit only:
// with the old mask 0x1 and the new 0x11, just controller 1 is told.
void ProcessPadInserted() {
    const u32 m = reRegister(true);
    CRQGameController** c = CRqGame::controller;
    const bool two = CRqGame::numOfHumanRacers >= 2;
    if ((m & 0x1) && !(prevControlMask & 0x1) && c[0]) c[0]->isPluggedIn();
    if (two && (m & 0x10) && !(prevControlMask & 0x10) && c[1]) c[1]->isPluggedIn();
    if (!two && (m & 0x1) && c[0]) c[0]->lockedController = 0;
    // With two players nothing is unlocked until both pads are in, and then just the controller of
    // the player number held by the pause object. Without a valid number both stay locked.
    if (two && (m & 0x1) && (m & 0x10)) {
        const CPauseObj* p = pauseObject();
        const int owner = p ? p->_playerNum : -1;
        if (owner >= 0 && owner < 2 && c[owner]) c[owner]->lockedController = 0;
    }
    // Saved after the tests above, which would otherwise compare the new mask with itself and find
    // no change.
    prevControlMask = m;
    kvControlEnableNewPadCallback();
}

void ProcessPadRemoved() {
    const u32 m = reRegister(false);
    CRQGameController** c = CRqGame::controller;
    const bool two = CRqGame::numOfHumanRacers >= 2;
    if (!(m & 0x1) && (prevControlMask & 0x1) && c[0]) c[0]->enablePause(1, 0);
    if (two) {
        if (!(m & 0x10) && (prevControlMask & 0x10) && c[1]) c[1]->enablePause(1, 0);
        // Losing either pad locks both players; ProcessPadInserted undoes this once both pads are
        // back.
        for (int i = 0; i < 2; ++i)
            if (c[i]) c[i]->lockedController = 1;
    }
    prevControlMask = m;
    kvControlEnableRequiredPadCallback();
}

s32 CRqGame::updateGame() {
    if (!built || loadFailed) return 1; // a race whose world could not be loaded ends at once
    ++frameCounter;
    kvSoundMaintenance();
    kvEngineSetFrustumXY(320.0f, 260.0f);
    kvEngineSetBoundingFrustumXY(320.0f, 260.0f);
    kvEngineSetMaxFPS(1);
    model->updatesPerFrame = 2;
    model->updateCount = 0;
    // Counting from zero, the first 29 frames step the model without input, computer riders or
    // sound and draw no player's view.
    const bool live = frameCounter >= 30;
    const bool paused = CPauseObj::pauseSwitch == 1;

    packets.clear();
    if (live) {
        for (u32 i = 0; i < numOfHumanRacers; ++i)
            if ((whoControls[i] == 0 || whoControls[i] == 2) && controller[i])
                controller[i]->ProcessInput(packets);
        ProcessSomeAI();
        model->processPackets(packets, 0.0f);
    }
    model->update(globalTime);
    if (live && sndView) {
        sndView->render();
        if (!paused && !CPauseObj::wantToPause) sndView->update(globalTime);
    }
    CGlobalTime::updateGlobalTime();

    if (live) {
        // Without this the first step's packets would be applied a second time.
        packets.clear();
        for (u32 i = 0; i < numOfHumanRacers; ++i)
            if (whoControls[i] == 0 && controller[i]) controller[i]->ProcessInput(packets);
        model->processPackets(packets, 0.0f);
    }
    model->update(globalTime);

    kvEngineBeginFrame();
    if (!live) {
        kvDisplayActivateView(&view[0]->_view3d);
    } else {
        if (gameStart && gameStart->gameStartData.gameStarted && !paused) ++raceStartFrameCounter;
        if (raceStartFrameCounter >= 91 && !paused) {
            // At a fast level the positions are sorted every frame. Otherwise lastPositionUpdate
            // climbs from 0 to 31 first, so the sort comes once in 32 frames.
            if (performance < PERFORMANCE_SLOW) {
                updateRacePositions();
                lastPositionUpdate = 0;
            } else if (lastPositionUpdate >= 31) {
                updateRacePositions();
                lastPositionUpdate = 0;
            } else {
                ++lastPositionUpdate;
            }
        }
        if (frameCounter == 30) {
            if (demoState() == DL_DISABLED) kvControlLockPads();
            if (controller[0]) controller[0]->lockedController = 0;
            if (numOfHumanRacers == 2 && controller[1]) controller[1]->lockedController = 0;
            kvReInitDrawEnv(1);
            kvDisplayEnableDisplay();
        }
        if (raceStartFrameCounter == 300 && world) world->aiCollisions = 1;
        // Before the start a zero sample is fed in, so the load of the opening frames does not
        // lower the level.
        setPerformance(raceStartFrameCounter ? kvEngineGetCpuTime() : 0.0f);
        setDmaPerformance(kvEngineGetDmaTime());
        view[0]->update(0.0f);
        for (u32 i = 0; i < numOfHumanRacers; ++i) view[i]->setupCamera();
        for (C3DViewObject* o : {skyView, arenaView})
            if (o)
                for (u32 i = 0; i < numOfHumanRacers; ++i) o->render(view[i]);
        // The sky and arena are drawn with the 320 by 260 frustum set at the top of the frame; the
        // views get this wide one.
        kvEngineSetFrustumXY(2047.0f, 2047.0f);
        for (u32 i = 0; i < numOfHumanRacers; ++i) {
            if (i) {
                kvPrimSendBuffers();
                kvTextureFlush();
            }
            view[i]->render();
        }
    }
    kvEngineEndFrame();
    checkGameOver();
    // Half the racers move on each frame: 1, 3, 5 on odd counts and 0, 2, 4 on even ones.
    for (u32 i = frameCounter & 1; i < numOfTotalRacers; i += 2)
        if (control[i] && bike[i]) control[i]->advanceWayPos(*bike[i]);
    frameStartTime = kvClockGetFrameCycles();
    CGlobalTime::updateGlobalTime();
    // A pause request takes effect here, at the frame's end, so both model steps of a frame run
    // under the same pause state.
    CPauseObj::pauseSwitch = CPauseObj::wantToPause ? 1 : 0;
    if (CPauseObj::pauseSwitch)
        for (u32 i = 0; i < numOfHumanRacers; ++i)
            if (controller[i] && controller[i]->isActuatorAlive()) controller[i]->stopActuators();

    if (demoState() != DL_DISABLED) return demoLoopResult();
    const CPauseObj* p = pauseModel;
    // Leaving by the pause menu clears the two-player tallies; a restart skips this block and
    // keeps them.
    if (p && (p->pauseObjData.exitGame == 1 || p->pauseObjData.exitGame == 2)) {
        for (int i = 0; i < 2; ++i) {
            gameOptions->_twoPlayerWins[i] = 0;
            gameOptions->_twoPlayerLoses[i] = 0;
            gameOptions->_twoPlayerStuntScores[i] = 0;
            gameOptions->_displaySettings[i] = 0;
        }
        gameOptions->gameEndState =
            p->pauseObjData.exitGame == 1 ? GAME_END_RACE_QUIT : GAME_END_RACE_FINISHED;
        return 1;
    }
    return p && p->pauseObjData.restartGame ? 2 : 0;
}

// Spreads the computer riders over s frames by matching remainders: with s at 4 and frameStripe at
// 6, racers 2 and 6 think. s is passed on to processAI.
void CRqGame::ProcessSomeAI() {
    ++frameStripe;
    if (!gameStart) return;
    const f32 t = gameStart->getRelativeTime();
    const s32 s = performance <= PERFORMANCE_FAST ? 1 : performance <= PERFORMANCE_SLOW ? 2 : 4;
    for (u32 i = 0; i < numOfTotalRacers; ++i) {
        if (whoControls[i] != 1 && whoControls[i] != 2) continue;
        // Staggers the start by 0.2 per racer: racer 1 waits 0.25 past BOOST_START_TIME, racer 3
        // waits 0.65.
        const f32 wait = CGameStart::BOOST_START_TIME + 0.25f + 0.2f * (static_cast<f32>(i) - 1.0f);
        if (t > wait && frameStripe % s == static_cast<s32>(i) % s && control[i])
            control[i]->processAI(packets, s);
    }
}

void CRqGame::setPerformance(float time) {
    // A sample over 0.038 counts three times, so the level drops faster than it recovers.
    const int n = time > 0.038f ? 3 : 1;
    for (int k = 0; k < n; ++k) cpuPerformanceFilter.addSample(time);
    performance = levelOf(cpuPerformanceFilter.runningAvg);
}

// Must follow setPerformance, whose fresh level decides here whether the object distance may grow.
void CRqGame::setDmaPerformance(float time) {
    if (time > 0.038f) dmaPerformanceFilter.reset(time);
    dmaPerformanceFilter.addSample(time);
    const f32 a = dmaPerformanceFilter.runningAvg;
    s32& terrain = viewDistanceTerrainAdjustment;
    s32& object = viewDistanceObjectAdjustment;
    if (a > 0.038f) {
        dmaPerformanceFilter.reset(time);
        // The upper limit of 900 makes the first overloaded frame bite: 1000 less 20 is 980, which
        // is clamped straight to 900.
        terrain = std::clamp(terrain - 20, 500, 900);
        object = std::clamp(object - 20, 500, 900);
    } else if (a > 0.035f) {
        terrain = std::clamp(terrain - 1, 500, 1000);
        // Between 0.033 and 0.035 neither branch changes a distance, which keeps the values from
        // swinging up and down around one limit.
        object = std::clamp(object - 1, 500, 1000);
    } else if (a > 0.033f) {
    } else {
        terrain = std::min(terrain + 1, 1000);
        if (performance < PERFORMANCE_SLOW) object = std::min(object + 1, 1000);
    }
    if (performance >= PERFORMANCE_SLOW && object > 900) --object;
    dmaPerformance = levelOf(a);
}

void CRqGame::checkGameOver() {
    if (gameEndInited()) return;
    const CGameOptions& o = *gameOptions;
    for (u32 i = 0; i < numOfHumanRacers; ++i) {
        HavokBike* b = bike[i];
        if (!b) continue;
        const bool lapRace = o.timeOrLap != 0;
        const bool done =
            lapRace ? b->curLap >= o.duration : b->bikeStats.raceTime >= static_cast<f32>(o.duration);
        if (!done) continue;
        // A two-player lap race ends when both bikes have their laps; in other races the first
        // human to finish brings up the end statistics.
        bool all = true;
        if (lapRace && numOfHumanRacers == 2)
            for (u32 k = 0; k < 2; ++k) all = all && bike[k] && bike[k]->curLap >= o.duration;
        if (all) initEndGameStats();
        whoControls[i] = 2;
        b->isCPU = 1;
        if (controller[i] && controller[i]->isActuatorAlive()) controller[i]->stopActuators();
        hudOff(i);
        CTrackCamera* tc = trackCam[i];
        // This runs every frame until the end screen starts, so in a lap race a track camera
        // already enabled is left alone rather than sent back to its first index.
        if (trackCamID[i] != -1 && tc && !(lapRace && tc->_enabled)) watchFromTrackCamera(i);
    }
}

void CRqGame::watchFromTrackCamera(u32 i) {
    CTrackCamera* tc = trackCam[i];
    tc->cameraTargetId = bikeId[i];
    tc->_firstTime = 1;
    tc->_inFollow = 0;
    tc->_switchToFollow = 0;
    tc->_currentIndex = 0;
    tc->_prevIndex = -1;
    tc->_enabled = 1;
    view[i]->_cameraID = trackCamID[i];
    CParticleSystem* ps = CParticleSystem::getInstance();
    // The particle system keeps its own camera and view for each player, so it has to be switched
    // along with the view.
    ps->cameraId[i] = trackCamID[i];
    ps->viewPtr[i] = &view[i]->_view3d;
}
