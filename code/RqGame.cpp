#include "RqGame.h"

#include "GameOptions.h"
#include "Models/HavokPickupObject.h"
#include "hal/engine.h"
#include "platform/physics/havok.h"

float globalTime = 0;

const rqBikeAttributeRecord rqBikeAttributes[13] = {
    {1, 2, 2, 3}, {1, 5, 1, 2}, {1, 1, 2, 3}, {2, 5, 2, 1},  {2, 3, 1, 2},  {2, 6, 2, 2}, {3, 7, 3, 1},
    {3, 8, 2, 2}, {3, 6, 3, 1}, {2, 9, 2, 2}, {2, 10, 3, 1}, {3, 11, 2, 1}, {1, 9, 1, 3}};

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
void* CRqGame::masterFileCommonObjects = nullptr;
void* CRqGame::masterFileWorld = nullptr;
void* CRqGame::masterHiResBike = nullptr;
void* CRqGame::masterHiResRider = nullptr;

// The race's skeleton: the options taken, and empty frames until the race is built here.
CRqGame::CRqGame(CGameOptions* options, void*, u32) {
    gameOptions = options;
    setGameOptions(options);
}

CRqGame::~CRqGame() {}

u32 CRqGame::updateGame() {
    kvEngineBeginFrame();
    kvEngineEndFrame();
    return 0;
}

s32 CRqGame::resetTagIcon() {
    if (tagIcon) {
        tagIcon->objectOn = 1;
        if (Havok::RigidBody* body = tagIcon->getRigidBody(0)) body->setActive(true, true);
    }
    return 1;
}
