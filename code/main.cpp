// The program's entry (the host calls it as SystemMain): boot, legal screens while the master pack
// loads, then for ever the front end and the race, one after the other, handing over the options record.
#include "Cheats/CheatMgr.h"
#include "Common/CreditMgr.h"
#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "Common/PackTexture.h"
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "Frontend/legal.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "main.h"
#include "base/x_boot.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"
#include "base/x_string.h"
#include "hal/engine.h"
#include "hal/hardware/Hmemcard.h"
#include "hal/hardware/hcontrol.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/ps2sound.h"
#include "particle/random.h"
#include "util/viza/SM_SMngr.h"

#include "platform/iop/iopheap.h"
#include "platform/iop/sdremote.h"

enum GameState { GAMESTATE_FRONTEND = 0, GAMESTATE_GAME = 1, GAMESTATE_DONE = 2 };

GameState gameState = GAMESTATE_FRONTEND;
CGameOptions gameOptions;
CTexture pPBar;                      // the loading bar's image record; its pixels stay in the master pack
_progressBar* progressbar = nullptr; // null while no bar exists

namespace {

const char kMasterPack[] = "COMMON\\rq02dat.bin";
const char kMenuResource[] = "frontend\\FE_game.exp";
constexpr u32 kLegalFields = 300; // 6 seconds at 50 fields a second, each of the two legal waits

// The one demo-loop manager, built where the boot's static construction runs (after the engine).
CDemoLoopManager& demoLoopManager() {
    static CDemoLoopManager DLManager;
    return DLManager;
}

void memoryReport(const char* format) {
    x_printf(format, x_TotalMemory() / 1024, x_TotalMemoryFree() / 1024, x_LargestBlockFree() / 1024);
}

void separator(const char* piece, int count) {
    for (int i = 0; i < count; ++i) x_printf("%s", piece);
    x_printf("\n");
}

void waitFieldsSince(u32 mark, u32 fields) {
    while (kvDisplayVSyncCounter - mark < fields) kvWaitForVSync();
}

void createProgressBar() {
    while (!progressbar) progressbar = SM_InitProgressBar(nullptr, nullptr, 378, 401, 299, 30, 0, 100, 1);
    progressbar->pProgressBar = &pPBar.fsBitmap;
}

// The sound processor's start-up and master volumes; false when the driver or the heap refuses.
bool prepareSoundProcessor() {
    if (sceSdRemoteInit() == -1) return false;
    if (sceSdRemote(1, 0x8000, 0) == -1) return false;
    if (sceSifInitIopHeap() < 0) return false;
    static const int volumes[] = {0x0980, 0x0A80, 0x0981, 0x0A81}; // master left and right of cores 0, 1
    for (int p : volumes)
        if (sceSdRemote(1, 0x8010, p, 0x3FFF) == -1) return false;
    return true;
}

// A sub-file the boot needs, or null with a line naming it.
void* bootSubFile(void* pack, u32 id, s32* length) {
    CFileManager* fm = CFileManager::fileManagerPtr;
    void* p = fm->loadSubFile(pack, id);
    *length = p ? fm->getSubFileLength(pack, id) : 0;
    if (!p || *length <= 0) {
        x_printf("Boot: sub-file %u of %s is missing\n", id, kMasterPack);
        return nullptr;
    }
    return p;
}

// The menu resource; the program stops when it is not on the disc (the retry could never succeed).
unsigned char* loadMenuResource() {
    auto* menu = static_cast<unsigned char*>(x_LoadFile(kMenuResource));
    if (!menu) x_printf("Boot: %s is missing\n", kMenuResource);
    return menu;
}

} // namespace

void step_ProgressBar(_progressBar* pb, u32 value, u32 NoView) {
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    if (NoView != 1 && dl && dl->getDemoLoopState() != DL_DISABLED) dl->displaySoakInfo(1);
    for (u32 i = 0; i < value; ++i) SM_StepProgressBar(pb, 1);
}

extern "C" int SystemMain(int argc, char** argv) {
    x_BuildHostPrefix(argc, argv);
    x_HardwareBootSystem();

    // Entry defaults; the options constructor sets the rest.
    gameOptions.numHumanPlayers = 1;
    gameOptions.duration = 3;
    gameOptions.rider[0] = 0;
    gameOptions.rider[1] = 1;
    gameOptions.bike[0] = 0;
    gameOptions.bike[1] = 1;
    gameOptions.difficulty = 0;
    gameOptions.timeOrLap = 1;
    gameOptions.soundVolume = gameOptions.musicVolume = 0.8f;

    kvEngineSetDMACountLimit(15000);
    kvEngineSetNonBonedViewMatrixLimit(200);
    kvEngineSetBonedViewMatrixLimit(320);
    kvEngineSetInstancedObjectLimit(300);
    kvEngineSetPrimBufferLimit(0x80000);
    kvControlDisableMultitap();
    kvEngineInit(argc, argv);
    kvSoundSetMaxSamples(120);
    kvSoundSetSpeakerConfig(3);
    kvSoundInit();
    x_HardwareLoadModule("QRVN_AMM.IRX");
    if (kvMemCardInit() != 0) x_printf(" ***\nKiva memcard init failure.\n ***\n");

    CDemoLoopManager& DLManager = demoLoopManager();
    CRqGame::gameOptions = &gameOptions; // the manager writes a demo's choice through it
    DLManager.setDemoLoopState(DL_DISABLED);

    const u32 firstMark = kvDisplayVSyncCounter;
    auto* legal = new CLegal;
    legal->updateLegal();

    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    void* masterPack = CFileManager::fileManagerPtr->loadFile(kMasterPack);
    if (!masterPack) {
        x_printf("Boot: %s is missing\n", kMasterPack);
        return 1;
    }
    waitFieldsSince(firstMark, kLegalFields);
    const u32 secondMark = kvDisplayVSyncCounter;

    s32 cheatLength = 0, creditsLength = 0, barLength = 0;
    void* cheats = bootSubFile(masterPack, 245, &cheatLength);
    void* credits = bootSubFile(masterPack, 246, &creditsLength);
    void* bar = bootSubFile(masterPack, 262, &barLength);
    if (!cheats || !credits || !bar) return 1;
    CCheatMgr::initialize(cheats, cheatLength);
    CCreditMgr::initialize(credits, creditsLength);
    {
        CTexture* t = newPackTexture(masterPack, 262);
        if (!t) return 1;
        pPBar = *t;
        delete t;
    }
    legal->updateQuorvaneLogo(masterPack);

    progressbar = nullptr;
    createProgressBar();
    unsigned char* menuResource = loadMenuResource();
    if (!menuResource) return 1;
    waitFieldsSince(secondMark, kLegalFields);
    delete legal;

    x_strcpy(gameOptions.WorldFile, DLManager.getWorldString(B01));
    gameOptions.trackType = DLManager.getWorldType(B01);

    int nextScreen = SCREEN_LANGUAGE;
    u32 restart = 0;
    u32 soakCount = 1;
    for (;;) {
        if (gameState == GAMESTATE_FRONTEND) {
            if (!prepareSoundProcessor()) return -1;
            separator("<>", 39);
            memoryReport("Before Frontend Used Mem = %dk   Free Mem = %dk   Largest Free = %dk\n");
            separator("<>", 39);
            if (!progressbar) createProgressBar();
            if (!menuResource && !(menuResource = loadMenuResource())) return 1;
            {
                CFrontend frontend(&gameOptions, nextScreen, menuResource, masterPack);
                menuResource = nullptr; // the front end frees it
                while (!frontend.Frontend_done) frontend.update();
                gameState = GAMESTATE_GAME;
                UpdateRandom(0);
            }
        } else if (gameState == GAMESTATE_GAME) {
            memoryReport("Used Mem Game Start= %dk   Free Mem = %dk   Largest Free = %dk\n");
            CRqGame game(&gameOptions, masterPack, restart);
            u32 result = 0;
            while (!(result = game.updateGame())) {}
            if (result == 2) {
                restart = 1;
            } else {
                gameState = GAMESTATE_FRONTEND;
                restart = 0;
                menuResource = nullptr;
                if (inCareer)
                    nextScreen = SCREEN_CAREER_STANDINGS;
                else if (DLManager.getDemoLoopState() == DL_DISABLED)
                    nextScreen = SCREEN_MAIN_MENU;
                else
                    nextScreen = SCREEN_START;
            }
        }
        if (gameState == GAMESTATE_GAME)
            memoryReport("After Frontend Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
        if (gameState == GAMESTATE_FRONTEND) {
            separator("*", 65);
            x_printf("SOAK TEST COUNT = %d\n", soakCount++);
            separator("*", 65);
        }
    }
}
