/*
 * Sets up one race from the game options and the loaded master pack, and takes it down again. The
 * constructor counts the racers, hooks up the pads, makes a view and camera per human, starts the
 * sound, loads the files, then builds the world, the racers and finally each player's overlays and
 * controller, since later steps use ids that earlier ones stored. Much of the state is class-wide,
 * so one race can exist at a time and it must be destroyed before the next is built. When the
 * pause object asks for a restart, the destructor leaves the loaded files in those statics and the
 * next constructor picks them up.
 */
#include "RqGame.h"

#include "AI/AIInterface.h"
#include "Audio/Envelope.h"
#include "Audio/Mixer.h"
#include "Audio/SoundObject.h"
#include "Audio/SoundStorage.h"
#include "Audio/SoundView.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "Common/timer.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/HavokPickupObject.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "PauseObj.h"
#include "Physics/TerrainType.h"
#include "RQGameController.h"
#include "Stats/Stats.h"
#include "base/x_memory.h"
#include "gameend/GameEnd.h"
#include "main.h"
#include "util/viza/SM_SMngr.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "hal/control.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hcontrol.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/ps2sound.h"
#include "platform/physics/havok.h"
#include "stunts/StuntMgr.h"
#include "util/font/font.h"
#include "world/SplineManager.h"
#include "world/WorldView.h"

float globalTime = 0;

// Indexed from 0 by bike number, with the columns in the record's order. Bike 3, {2, 5, 2, 1}, has
// acceleration 2, top speed 5, traction 2 and suspension 1.
const rqBikeAttributeRecord rqBikeAttributes[13] = {
    {1, 2, 2, 3}, {1, 5, 1, 2}, {1, 1, 2, 3}, {2, 5, 2, 1},  {2, 3, 1, 2},  {2, 6, 2, 2}, {3, 7, 3, 1},
    {3, 8, 2, 2}, {3, 6, 3, 1}, {2, 9, 2, 2}, {2, 10, 3, 1}, {3, 11, 2, 1}, {1, 9, 1, 3}};

// Indexed from 0 by rider number. The sixth column is an index into rqBikeAttributes and so must
// stay within 0..12; rider 7, for instance, takes bike 0.
const rqRiderAttributeRecord rqRiderAttributes[9] = {
    {4, 4, 4, 4, 0x807f, 4, "Kessler"},  {3, 5, 3, 5, 0x807f, 9, "Delacroix"},
    {4, 4, 5, 3, 0x807f, 2, "Quint"},    {5, 3, 4, 4, 0x807f, 10, "Barbeau"},
    {4, 5, 4, 3, 0x807f, 6, "Whitcomb"}, {5, 5, 3, 3, 0x807f, 1, "Pruett"},
    {3, 5, 5, 3, 0x807f, 12, "Mallory"}, {4, 3, 5, 4, 0x807f, 0, "Okabe"},
    {4, 5, 3, 4, 0x807f, 8, "Dunmore"}};

CGameOptions* CRqGame::gameOptions = nullptr;
s32 CRqGame::splitScreen = 0;
u32 CRqGame::numOfHumanRacers = 1;
u32 CRqGame::numOfTotalRacers = 0;
Performance CRqGame::performance = PERFORMANCE_VERY_FAST;
Performance CRqGame::dmaPerformance = PERFORMANCE_VERY_FAST;
s32 CRqGame::viewDistanceObjectAdjustment = 1000;
s32 CRqGame::viewDistanceTerrainAdjustment = 1000;
s32 CRqGame::whosIt = -1;
CHavokPickupObject* CRqGame::tagIcon = nullptr;
s32 CRqGame::restartGame = 0;
C3DView** CRqGame::view = nullptr;
HavokBike* CRqGame::bike[8] = {};
CRQGameController* CRqGame::controller[2] = {};
CTrackCamera* CRqGame::trackCam[2] = {};
CSoundView* CRqGame::sndView = nullptr;
CMixer* CRqGame::pcmMixer = nullptr;
CAudioMemoryManager* CRqGame::pAmm = nullptr;
void* CRqGame::masterFileAudio = nullptr;
CGameStart* CRqGame::gameStart = nullptr;
CFileManager* CRqGame::fileManager = nullptr;
f32 CRqGame::musicVol = 0, CRqGame::sfxVol = 0, CRqGame::engineVol = 0, CRqGame::checkpointVol = 0;
f32 CRqGame::collisionVol = 0, CRqGame::landingVol = 0, CRqGame::announcerVol = 0, CRqGame::crowdVol = 0;
f32 CRqGame::announcerFreq = 0, CRqGame::crowdFreq = 0;
bool CRqGame::musicOn = false;
// These pointers outlive the race object, which is how a restarted race finds its data. The common
// pack belongs to the caller and is not freed here; the other buffers are freed and nulled by the
// destructor unless a restart was requested.
void* CRqGame::masterFileCommonObjects = nullptr;
void* CRqGame::masterFileWorld = nullptr;
void* CRqGame::masterHiResBike = nullptr;
void* CRqGame::masterHiResRider = nullptr;

s32 CRqGame::bikeId[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
s32 CRqGame::pauseId = -1;
s32 CRqGame::frameStartTime = 0;
f32 CRqGame::orthogDist = 0;
f32 CRqGame::startSplineTime = 0.1f;

extern u32 prevControlMask;

namespace {

s32 framesDropped = 0; // nothing counts dropped frames; printed at the end

CResourceStorage<CGeometry>* geometryResource = nullptr;
CResourceStorage<CTexture>* textureResource = nullptr;
CResourceStorage<CObjectDescription>* descriptionResource = nullptr;
CResourceStorage<CHavokCollide>* havokCollideResource = nullptr;

// The index starts at 0 but the file names count from 01, so bike 0 loads hiBike01.bin. The order
// must match rqBikeAttributes.
const char* const hiResBikeFileName[13] = {
    "COMMON\\hiBike01.bin", "COMMON\\hiBike02.bin", "COMMON\\hiBike03.bin", "COMMON\\hiBike04.bin",
    "COMMON\\hiBike05.bin", "COMMON\\hiBike06.bin", "COMMON\\hiBike07.bin", "COMMON\\hiBike08.bin",
    "COMMON\\hiBike09.bin", "COMMON\\hiBike10.bin", "COMMON\\hiBike11.bin", "COMMON\\hiBike12.bin",
    "COMMON\\hiBike13.bin"};
const char* const hiResRiderFileName[9] = {
    "COMMON\\hiRidr01.bin", "COMMON\\hiRidr02.bin", "COMMON\\hiRidr03.bin",
    "COMMON\\hiRidr04.bin", "COMMON\\hiRidr05.bin", "COMMON\\hiRidr06.bin",
    "COMMON\\hiRidr07.bin", "COMMON\\hiRidr08.bin", "COMMON\\hiRidr09.bin"};

// The format must hold exactly three integer conversions, filled in the order total, free and
// largest free block, each in KB.
void memReport(const char* fmt) {
    x_printf(fmt, x_TotalMemory() / 1024, x_TotalMemoryFree() / 1024, x_LargestBlockFree() / 1024);
}

// The registry owns its items. The list is cleared after the deletes because the instance is
// static and would otherwise hand dangling pointers to the next race.
template <class T> void emptyRegistry() {
    auto& r = CResourceStorage<T>::instance;
    for (T* item : r.data) delete item;
    r.data.clear();
}

void asterisks(int n) {
    for (int i = 0; i < n; ++i) x_printf("*");
    x_printf("\n");
}

} // namespace

// Has two early exits for a failed load, both with loadFailed set. At either point the views,
// cameras and sound have been set up but no racer, overlay or controller exists, so code that runs
// afterwards must allow for null pointers and ids of -1.
CRqGame::CRqGame(CGameOptions* options, void* masterFile, u32 restart) {
    kvDisplaySetVSyncBeginCallback(VSyncBegin);
    // Has to come before the set-up steps: bike and bikeId are static and still hold the previous
    // race's values, and the steps below fill the ids in.
    nullAllIDs();
    framesDropped = 0;
    restartGame = static_cast<s32>(restart);
    asterisks(62);
    x_printf("Version Number %s\n", "QTRLB047");
    asterisks(62);
    frameStripe = 0;
    freeMemBefore = static_cast<u32>(x_TotalMemoryFree() / 1024);
    whosIt = -1;
    viewDistanceObjectAdjustment = viewDistanceTerrainAdjustment = 1000;
    ITimerBank::getInstance();
    gameOptions = options;
    if (progressbar) step_ProgressBar(progressbar, 5, 1);
    masterFileCommonObjects = masterFile;
    setGameOptions(gameOptions);
    numOfHumanRacers = static_cast<u32>(gameOptions->numHumanPlayers);
    // A negative rider count is treated as 0 before the cast; cast directly, -1 would become a
    // huge unsigned number.
    u32 cpu = gameOptions->cpuRiders > 0 ? static_cast<u32>(gameOptions->cpuRiders) : 0;
    // The per-racer arrays have 8 entries. Humans keep their places and the computer riders are
    // cut: 2 humans with 7 computer riders make 9, so cpu becomes 6.
    if (numOfHumanRacers + cpu > 8) {
        x_printf("ERROR: %u players and %u computer riders: only 8 racers race\n", numOfHumanRacers, cpu);
        cpu = 8 - numOfHumanRacers;
    }
    numOfTotalRacers = numOfHumanRacers + cpu;

    // The connection mask is saved before the refresh, so prevControlMask holds the older state
    // while pads holds the current one. Both callbacks are enabled only after their masks and
    // handlers are registered.
    prevControlMask = kvControlGetPhysicalPadConnectionBits();
    kvControlUpdatePhysicalConnectionBits();
    const u32 pads = kvControlGetPhysicalPadConnectionBits();
    kvControlRegisterNewPadMask(pads, ProcessPadInserted);
    kvControlRegisterRequiredPadMask(pads, ProcessPadRemoved);
    kvControlEnableNewPadCallback();
    kvControlEnableRequiredPadCallback();

    // An existing model is taken over instead of being replaced. Either way this race deletes it
    // in its destructor.
    if (!CModel::modelPtr) CModel::modelPtr = CModel::newModelPtr();
    model = CModel::modelPtr;
    view = new C3DView*[numOfHumanRacers];
    splitScreen = numOfHumanRacers >= 2 ? 1 : 0;
    for (u32 i = 0; i < numOfHumanRacers; ++i) {
        view[i] = new C3DView(i, numOfHumanRacers);
        view[i]->setNearPlane(1.0f);
        view[i]->setFarPlane(300000.0f);
        // Must run before the next line, because cameraId[i] is still -1 from nullAllIDs until the
        // camera has been made.
        initCamera(i);
        view[i]->_cameraID = cameraId[i];
    }
    setupPauseView(&pauseView);
    globalTime = 0;
    // Created on first use and shared from then on; the destructor leaves it alone.
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    fileManager = CFileManager::fileManagerPtr;
    // Set once the model and views exist but before any file is loaded, so that a race whose load
    // fails is still freed by the destructor.
    built = true;
    initSound(restart);
    if (progressbar) step_ProgressBar(progressbar, 5, 0);

    if (restart) {
        x_printf("RESTART: HighResBikeAndRider File loaded from previous game! \n");
    } else if (!splitScreen) {
        // Only player 0's rider and bike have high-detail files, and split screen loads neither.
        // On a restart the buffers kept by the previous race are used.
        masterHiResRider = fileManager->loadFile(hiResRiderFileName[gameOptions->rider[0]]);
        masterHiResBike = fileManager->loadFile(hiResBikeFileName[gameOptions->bike[0]]);
    }
    if (restart) {
        x_printf("RESTART: World File loaded from previous game! \n");
    } else {
        memReport("Used Mem Load World= %dk   Free Mem = %dk   Largest Free = %dk\n");
        // With the 6 characters of the prefix and the terminator, a world file name of up to 57
        // characters fits.
        char name[64];
        x_sprintf(name, "WORLD\\%s", gameOptions->WorldFile);
        masterFileWorld = fileManager->loadFile(name);
    }
    // Also covers a restart, where the pointers come from the previous race. Split screen needs
    // the world file alone.
    if (!masterFileWorld || (!splitScreen && (!masterHiResBike || !masterHiResRider))) {
        x_printf("ERROR: the race cannot start: %s\n",
                 !masterFileWorld ? "its world file is missing or damaged" : "a high-detail file is missing");
        loadFailed = true;
        return;
    }

    if (progressbar) step_ProgressBar(progressbar, 60, 0);
    geometryResource = &CResourceStorage<CGeometry>::instance;
    textureResource = &CResourceStorage<CTexture>::instance;
    descriptionResource = &CResourceStorage<CObjectDescription>::instance;
    havokCollideResource = &CResourceStorage<CHavokCollide>::instance;
    // The debug font is optional: when the pack has no such sub-file, the race goes on without it.
    if (fileManager->getSubFileLength(masterFile, 158) > 0) {
        f = kvFontCreateFromPointer("debug.fnt", fileManager->loadSubFile(masterFile, 158), 0, 0);
        if (f) kvFontSetMonoSpacing(f);
    }

    initBikeResources();
    initRiderResources();
    initWorld();
    // The file was loaded but initWorld could not use it, so the set-up stops before anything is
    // placed in the world.
    if (!worldView->wlb) {
        x_printf("ERROR: the race cannot start: WORLD\\%s was refused\n", gameOptions->WorldFile);
        loadFailed = true;
        return;
    }
    // The second player's track camera is a copy of the first, which must exist by now. Its model
    // id is its position in the object list: if the list holds 12 objects after the push, the id
    // is 11.
    if (numOfHumanRacers == 2) {
        trackCam[1] = new CTrackCamera(*trackCam[0]);
        model->objects.push_back(trackCam[1]);
        trackCamID[1] = static_cast<s32>(model->objects.size()) - 1;
    }
    initSky();
    initArena();
    addWorld();
    pGameSplines = CSplineManager::getSplineManager();
    bikeIterator = CAIBikeIter::getInstance();

    for (s32& t : trackList) t = -1;
    // The grid offset and start time are static, so they are set again for each race.
    orthogDist = 0.0f;
    startSplineTime = 0.1f;
    // Humans take the lowest racer indices and computer riders follow. The offset is changed after
    // each racer to spread the grid to both sides of the line: racers 0 to 7 get 0, 300, -300,
    // -600, 600, 900, -900 and -1200.
    for (u32 i = 0; i < numOfTotalRacers; ++i) {
        initRacer(i, i < numOfHumanRacers ? 0 : 1);
        if (i & 1)
            orthogDist = -orthogDist;
        else
            orthogDist += orthogDist >= 0 ? 300.0f : -300.0f;
    }
    CStats::numLaps = gameOptions->duration;
    if (gameOptions->tagMode) initTagIcon();
    initParticles();

    pauseModel = nullptr;
    radarTexId = -1;
    // Runs after the racer loop because the cameras need the bike and rider ids. The pause and
    // race-end objects are made once, with player 0, and before the first controller.
    for (u32 i = 0; i < numOfHumanRacers; ++i) {
        auto* cam = static_cast<CCamera*>(model->objects[cameraId[i]]);
        cam->cameraTargetId = bikeId[i];
        cam->riderTargetId = riderId[i];
        initGameStart(i);
        initHud(cam, i);
        if (i == 0) {
            initPause();
            initEndGame();
        }
        // Only the low byte of the preset counts, and it is sign-extended: 0x102 gives 2, while
        // 0xFF gives -1, passed on as 0xFFFFFFFF.
        initController(i, static_cast<u32>(
                              static_cast<s32>(static_cast<s8>(gameOptions->presetHumanControls[i] & 0xFF))));
    }
    initStunts(bikeId);
    initRamps();
    if (sndView) sndView->pauseMusic(false);
    stable30FpsFrames = 0;
    lastPositionUpdate = 0;
    kvDisplayDisableDisplay();
    cpuPerformanceFilter.setUp(5);
    dmaPerformanceFilter.setUp(5);

    // In a demo race the computer rides the humans' bikes while their pads stand by. Only player
    // 0's view moves to the track camera, and only if there is one.
    if (gameOptions->demoMode == 1) {
        hudOff(0);
        for (u32 i = 0; i < numOfHumanRacers; ++i) {
            whoControls[i] = 2;
            if (controller[i]) controller[i]->setState(STATE_DEMOLOOP);
        }
        if (trackCamID[0] != -1) watchFromTrackCamera(0);
    }
    if (progressbar) {
        step_ProgressBar(progressbar, 40, 0);
        SM_DestroyProgressBar(progressbar);
        progressbar = nullptr;
    }
    x_printf("geometry Resource contains        %d objects of %d\n",
             static_cast<s32>(geometryResource->data.size()), 160);
    x_printf("texture Resource contains         %d objects of %d\n",
             static_cast<s32>(textureResource->data.size()), 234);
    x_printf("description Resource contains     %d objects of %d\n",
             static_cast<s32>(descriptionResource->data.size()), 146);
    x_printf("havokCollide Resource contains    %d objects of %d\n",
             static_cast<s32>(havokCollideResource->data.size()), 118);
    x_printf("envelopMap Resource contains      %d objects\n",
             static_cast<s32>(CResourceStorage<CEnvelopeMap>::instance.data.size()));
    x_printf("soundStorage Resource contains    %d objects\n",
             static_cast<s32>(CResourceStorage<CSoundStorage>::instance.data.size()));
    x_printf("Init RQ Game\n");
    startDemoLoop(masterFile);
}

// Forgets ids and pointers without deleting anything, so it may be called only while this object
// owns none of them.
void CRqGame::nullAllIDs() {
    for (int i = 0; i < 8; ++i) {
        bike[i] = nullptr;
        bikeId[i] = -1;
        riderId[i] = -1;
    }
    for (s32& d : riderDescriptionId) d = -1;
    for (s32& d : bikeDescriptionId) d = -1;
    pauseId = -1;
    hudId[0] = hudId[1] = -1;
    radarTexId = endGameId = dustTexID = TrailTexID = mudTexID = -1;
    for (s32& c : cameraId) c = -1;
    arenaView = skyView = nullptr;
}

CRqGame::~CRqGame() {
    // An object made with the default constructor owns no race, so the shared statics must be left
    // untouched.
    if (!built) return;
    // Read before anything is deleted, since it decides what stays: the audio memory manager,
    // world sounds, splines, sound storage, envelope maps and loaded files. These match what the
    // constructor skips, so the next race must then be built with restart 1.
    const bool keep = pauseModel && pauseModel->pauseObjData.restartGame;
    CTimer* timer = CTimer::getTimerPtr();
    x_printf("Total frames dropped= %d\n", framesDropped);
    kvEngineBeginFrame();
    kvEngineEndFrame();
    delete timer;
    delete getRampsPtr();
    CHavokPickupObject::clearRemovedList();
    // The body lives in the model's toolkit, so it has to be taken out while the model still
    // exists.
    if (groundBody && model) {
        model->havokToolkit->removeRigidBody(groundBody);
        delete groundBody;
    }
    delete model;
    model = nullptr;
    if (worldView) worldView->clearStvList();
    for (u32 i = 0; i < numOfHumanRacers; ++i) delete view[i];
    delete[] view;
    view = nullptr;
    if (!keep) {
        delete static_cast<CPS2AudioMemoryManager*>(pAmm);
        pAmm = nullptr;
        CRQSoundIDs::clearWorldSounds();
    }
    delete pcmMixer;
    pcmMixer = nullptr;
    CSoundObject::parmCache.clear();
    kvSoundUnpauseAllSampleInstances();
    kvSoundStopAllSampleInstances();
    // Writes the volumes back to the options so that they outlast the race. Music is stored
    // relative to the mixing level: a view volume of 0.4 with a musicVol of 0.8 is saved as 0.5.
    // The sound volume is stored as it is.
    if (sndView) {
        // A music level of 0 (no mixing file read) leaves the saved music volume as it was.
        if (!musicOn)
            gameOptions->musicVolume = 0.0f;
        else if (musicVol != 0.0f)
            gameOptions->musicVolume = sndView->musicVol / musicVol;
        gameOptions->soundVolume = sndView->sfxVol;
        delete sndView;
        sndView = nullptr;
    }
    memReport("Free Sound: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
    // The heightfield is reference-counted, so the race gives up its reference instead of deleting
    // it.
    if (rqHeightfield) rqHeightfield->removeReference();
    if (!keep) CSplineManager::cleanUp();
    // Unused control slots are null, and deleting null does nothing. There are only two controller
    // slots, hence the extra test on i.
    for (u32 i = 0; i < 8; ++i) {
        delete control[i];
        control[i] = nullptr;
        if (i < 2 && i < numOfHumanRacers) {
            delete controller[i];
            controller[i] = nullptr;
        }
    }
    delete bikeIterator;
    gameEnd = nullptr; // deleted with the last player's view
    gameStart = nullptr;
    delete getTerrainTypePtr();
    delete CStuntMgr::theStuntMgr;
    CStuntMgr::theStuntMgr = nullptr;
    delete getIntersectionPtr();
    // Emptied on a restart too, after the model and views are gone; the next race builds these
    // objects again from the files that stayed in memory.
    emptyRegistry<CGeometry>();
    emptyRegistry<CTexture>();
    emptyRegistry<CObjectDescription>();
    emptyRegistry<CHavokCollide>();
    if (!keep) {
        emptyRegistry<CSoundStorage>();
        emptyRegistry<CEnvelopeMap>();
        memReport("Free MasterFile Before: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
        if (masterFileWorld) x_free(masterFileWorld);
        masterFileWorld = nullptr;
        memReport("Free MasterFile After: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
        // Split-screen races never load these two buffers, so there is nothing to free for them.
        if (numOfHumanRacers == 1) {
            if (masterHiResBike) x_free(masterHiResBike);
            masterHiResBike = nullptr;
            memReport("Free masterHiResBike: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
            if (masterHiResRider) x_free(masterHiResRider);
            masterHiResRider = nullptr;
            memReport("Free masterHiResRider: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
        }
    }
    kvControlDisableNewPadCallback();
    kvControlDisableRequiredPadCallback();
    kvControlUnlockPads();
    freeMemAfter = static_cast<u32>(x_TotalMemoryFree() / 1024);
    frameCounter = raceStartFrameCounter = displayFrameCounter = 0;
    kvEngineSetMaxFPS(0);
    kvReInitDrawEnv(1);
    asterisks(65);
    memReport("Used Mem Leaving Game = %dk   Free Mem = %dk   Largest Free = %dk\n");
    // The difference is cast to signed so that a gain prints as a negative number: 1000 before and
    // 1010 after gives -10. Files loaded by this race and kept for a restart count as lost here.
    x_printf("Free Mem Before %dk, Free Mem After %dk, Free Mem Lost %dk\n", freeMemBefore, freeMemAfter,
             static_cast<s32>(freeMemBefore - freeMemAfter));
    asterisks(65);
    x_printf("DInit RQ Game\n");
    packets.clear();
    packets.shrink_to_fit();
}

// Returns 1 even when there is no icon. An icon without a rigid body is still switched on for
// drawing.
s32 CRqGame::resetTagIcon() {
    if (tagIcon) {
        tagIcon->objectOn = 1;
        if (Havok::RigidBody* body = tagIcon->getRigidBody(0)) body->setActive(true, true);
    }
    return 1;
}
