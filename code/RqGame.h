// The race's class-wide data that the framework, the world and the views read.
#pragma once
#include "Bases/VIEW/LowFilter.h"
#include "Game.h"
#include "GameOptions.h"
#include "Network/packet.h"
#include "base/x_types.h"
#include "hal/display.h"

#include <vector>

namespace Havok {
class RigidBody;
}
class C3DView;
class C3DViewObject;
class CAIBikeIter;
class CAIInterface;
class CBikeSoundObject;
class CCamera;
class CGameEnd;
class CGameEndObj;
class CHavokPickupObject;
class CModel;
class CParticleSystem;
class CParticleView;
class CPauseObj;
class CRQHeightfield;
class CSplineManager;
class CWorldModel;
class CWorldView;
class CAudioMemoryManager;
class CFileManager;
class CGameOptions;
class CGameStart;
class CHavokPickupObject;
class CMixer;
class CRQGameController;
class CSoundView;
class CTrackCamera;
class HavokBike;

// Load levels of the last frames, CPU or DMA.
enum Performance {
    PERFORMANCE_VERY_FAST = 0,
    PERFORMANCE_FAST = 1,
    PERFORMANCE_NORMAL = 2,
    PERFORMANCE_SLOW = 3,
    PERFORMANCE_VERY_SLOW = 4
};

// The race's rating tables, copied into each racer's bike and rider attributes when it is built.
struct rqBikeAttributeRecord {
    u8 acceleration, topspeed, traction, suspension; // levels 1..3, 1..11, 1..3, 1..3
};
struct rqRiderAttributeRecord {
    u8 stability, cornering, jumping, stunt; // levels 3..5
    u32 stunts;                              // stunt bit set, not read by the set-up
    u32 bike;                                // the bike a computer rider takes
    char name[20];
};
extern const rqBikeAttributeRecord rqBikeAttributes[13];  // by bike number
extern const rqRiderAttributeRecord rqRiderAttributes[9]; // by rider number

// Game time, seconds: advances by 0.02 per physics sub-step; passed to CModel::update.
extern float globalTime;

// One race: the constructor builds the world, the racers and the overlays from the options and the
// loaded master pack, updateGame runs a frame, the destructor frees it all (on a restart the loaded
// files, the sound data and the track lines stay for the next race object of the same race).
class CRqGame : public CGame {
  public:
    // restart 1: the previous race object was this race, destroyed after a restart request.
    CRqGame(CGameOptions* options, void* masterFile, u32 restart);
    CRqGame() {} // the statics only, for the set-up steps on their own
    ~CRqGame();
    CRqGame(const CRqGame&) = delete;
    CRqGame& operator=(const CRqGame&) = delete;

    // One frame: 0 while the race goes on, 1 when it ends, 2 when it is to be restarted.
    s32 updateGame();
    void ProcessSomeAI();
    void setPerformance(float time);    // CPU seconds of the last frame
    void setDmaPerformance(float time); // DMA seconds of the last frame
    void checkGameOver();
    void nullAllIDs();

    // Set-up steps, in the constructor's order; each returns 1 (initCamera the camera's model id).
    int initCamera(unsigned int index);
    static void setupPauseView(_kv_view* pauseView);
    int initBikeResources();
    int initRiderResources();
    int initWorld();
    int initSky();
    int initArena();
    int addWorld();
    int initRacer(unsigned int index, unsigned int CPU);
    int initParticles();
    int initGameStart(unsigned int playerNum);
    int initPause();
    int initController(unsigned int index, unsigned int preset);
    static int initStunts(int* bikeId);
    static int initRamps();
    // The terrain and object level-of-detail and clip distances of a track type, shorter in split screen.
    static void setLodDistances(TrackType type, s32 split);
    int initHud(CCamera* camera, unsigned int playerNum);
    int initEndGame();
    int initTagIcon();

    static CGameOptions* gameOptions;
    static s32 splitScreen; // 1 while two players share the screen
    static u32 numOfHumanRacers;
    static u32 numOfTotalRacers;
    static Performance performance;
    static Performance dmaPerformance;
    static s32 viewDistanceObjectAdjustment;  // per mille, 1000 = unchanged
    static s32 viewDistanceTerrainAdjustment; // per mille
    static s32 whosIt;                        // tag mode: racer who is it, -1 nobody
    static CHavokPickupObject* tagIcon;       // tag mode: the icon that makes a racer it; null for none
    // The tag icon switched on again (drawn, its body back in the simulation); returns 1.
    static s32 resetTagIcon();
    static s32 restartGame;
    static C3DView** view;                   // one per human player; entry 0 is the first screen
    static HavokBike* bike[8];               // by racer index
    static CRQGameController* controller[2]; // by human player; null for none
    static CTrackCamera* trackCam[2];
    static CSoundView* sndView;
    static CMixer* pcmMixer;          // the sound view's one mixer (samples)
    static CAudioMemoryManager* pAmm; // kept across restarts
    static void* masterFileAudio;     // the master sound bank while it loads
    static CGameStart* gameStart;     // player 0's race start; its gameStarted lets the race run
    static CFileManager* fileManager;
    // Mixing settings of "AUDIO\sound.txt": levels 0..1 and per-frame firing odds 0..1.
    static f32 musicVol, sfxVol, engineVol, checkpointVol, collisionVol, landingVol;
    static f32 announcerVol, crowdVol, announcerFreq, crowdFreq;
    static bool musicOn; // a music playlist has been sent
    static void* masterFileCommonObjects;
    static void* masterFileWorld;
    static void* masterHiResBike;
    static void* masterHiResRider;

    // The race's audio: memory manager, sound view and mixer, the banks (not on a restart, which keeps
    // the loaded samples), the mixing settings, speakers, an indoor crowd and announcer, then music or
    // the track's ambience. Called before the world is loaded, so world sounds are ready for its objects.
    bool initSound(u32 restart);
    static bool initMusic();    // the options' playlist; musicOn false and nothing sent when it is empty
    static bool initAmbience(); // one ambience stream chosen by the world file's name and the world's type

    static s32 bikeId[8]; // model id of racer i's bike
    static s32 pauseId;   // model id of the pause object, -1 none
    static s32 frameStartTime;
    static f32 orthogDist;      // sideways grid offset of the racer being set up, world units
    static f32 startSplineTime; // way time of the start grid
    static CGameEnd* gameEnd;   // the race-end screens

    u32 freeMemBefore = 0, freeMemAfter = 0; // KB
    CModel* model = nullptr;
    CLowFilter dmaPerformanceFilter, cpuPerformanceFilter;
    CWorldModel* world = nullptr;
    CWorldView* worldView = nullptr;
    CRQHeightfield* rqHeightfield = nullptr;
    Havok::RigidBody* groundBody = nullptr; // the heightfield's fixed body, in the model's toolkit
    s32 trackList[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // racers' bike model ids
    s32 bikeDescriptionId[13] = {};
    s32 riderId[8] = {};
    s32 riderDescriptionId[9] = {};
    CAIInterface* control[8] = {};
    s32 whoControls[8] = {}; // 0 its pad, 1 the computer, 2 the computer with a pad standing by
    std::vector<CPacket> packets;
    CPauseObj* pauseModel = nullptr;
    _kv_view pauseView = {};
    s32 hudId[2] = {-1, -1};
    s32 radarTexId = -1;
    C3DViewObject* arenaView = nullptr;
    C3DViewObject* skyView = nullptr;
    s32 endGameId = -1;
    CGameEndObj* gameEndModel = nullptr;
    s32 cameraId[12] = {}; // model id of each player's race camera
    s32 trackCamID[2] = {-1, -1};
    CSplineManager* pGameSplines = nullptr;
    CAIBikeIter* bikeIterator = nullptr;
    CParticleSystem* particleSystem = nullptr;
    CParticleView* particleDisplay = nullptr;
    s32 dustTexID = -1, TrailTexID = -1, mudTexID = -1;
    CBikeSoundObject* bike_snd = nullptr;
    s32 frameStripe = 0;
    s32 lastPositionUpdate = 0;
    s32 stable30FpsFrames = 0;

  private:
    void addSounds(unsigned int index, unsigned int CPU); // the racer's sound objects
    void watchFromTrackCamera(u32 player);                // player's view and particles on the track camera
    bool gameEndInited() const;
    void initEndGameStats();
    void hudOff(u32 player);
    void updateRacePositions();
    s32 demoLoopResult(); // a demo race's frame result
    void startDemoLoop(void* masterFile);
    bool built = false;      // made by the race constructor (the destructor frees only such a race)
    bool loadFailed = false; // the world or a high-detail file is missing: only the model is built
    s32 hiResBikeTexId = -1, hiResRiderTexId[2] = {-1, -1};
};

void VSyncBegin(); // vertical blank: the frame's start cycles
void ProcessPadInserted();
void ProcessPadRemoved();

// The race clock.
class CGlobalTime {
  public:
    static void updateGlobalTime(); // 0.02 s on, unless the race is paused
};

// The race's frame counters; 0 while no race runs.
extern u32 frameCounter, raceStartFrameCounter, displayFrameCounter;
