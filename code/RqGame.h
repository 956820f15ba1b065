// The race's class-wide data that the framework, the world and the views read.
#pragma once
#include "Game.h"
#include "base/x_types.h"

class C3DView;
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

class CRqGame : public CGame {
  public:
    // A race from the options over the loaded master pack; restart 1 rebuilds the previous race.
    CRqGame(CGameOptions* options, void* masterFile, u32 restart);
    CRqGame() {} // the statics only, for the set-up steps on their own
    ~CRqGame();
    CRqGame(const CRqGame&) = delete;
    CRqGame& operator=(const CRqGame&) = delete;
    // One race frame: 0 while the race goes on, 1 when it ends, 2 when it is to be restarted.
    u32 updateGame();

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
    bool initMusic();    // the options' playlist; musicOn false and nothing sent when it is empty
    bool initAmbience(); // one ambience stream chosen by the world file's name and the world's type

    s32 cameraId[12] = {}; // model id of each player's race camera
};
