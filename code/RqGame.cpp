#include "RqGame.h"

float globalTime = 0;

CGameOptions* CRqGame::gameOptions = nullptr;
s32 CRqGame::splitScreen = 0;
u32 CRqGame::numOfHumanRacers = 1;
u32 CRqGame::numOfTotalRacers = 0;
Performance CRqGame::performance = PERFORMANCE_VERY_FAST;
Performance CRqGame::dmaPerformance = PERFORMANCE_VERY_FAST;
s32 CRqGame::viewDistanceObjectAdjustment = 1000;
s32 CRqGame::viewDistanceTerrainAdjustment = 1000;
s32 CRqGame::whosIt = -1;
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
