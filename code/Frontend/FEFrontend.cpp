#include "Frontend/FEFrontend.h"

#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"

// ---- Records -------------------------------------------------------------------------------------------

const s8 kSeriesRaces[kNumSeries] = {3, 4, 5, 4, 6, 8, 5, 6, 7, 2, 3, 4};

CareerData::CareerData() {
    used = 0;
    currentseries = -1;
    Jumping = Cornering = Stability = Stunt = 1;
    abilitypoints = 0;
    ridernum = 0;
    bikenum = 0;
    TopSpeed = PowerBand = Suspension = Traction = 0;
    x_memset(savename, 0, sizeof savename);
    for (int i = 0; i < kNumSeries; ++i) {
        status[i] = i % 3 == 0 ? 0 : -1;
        currentrace[i] = 1;
        numraces[i] = kSeriesRaces[i];
    }
    // Row 7's name is left as the zeroed storage has it (empty).
    for (int i = 0; i < 7; ++i) x_strcpy(player[i].name, "NotInitialized");
    for (players& p : player) x_memset(p.points, 0, sizeof p.points);
    x_memcpy(playersorted, player, sizeof player);
    x_strcpy(playersorted[0].name, savename);
}

CareerData CareerFile[kNumCareerSlots];
OptionsData OptionsFile;

char audiocfg_playliststrx[12][24] = {"Dust Devil", "Holeshot",  "Berm Burner",   "Whoops",
                                      "Triple",     "Roost",     "Scrub",         "Pinned",
                                      "Moto One",   "Table Top", "Braking Bumps", "Last Lap"};

// ---- Shared globals ------------------------------------------------------------------------------------

CGameOptions* GO = nullptr;
unsigned char* FrontendData = nullptr;
void* masterFileCO = nullptr;
_kv_view g_view2d;
_font* f_fe = nullptr;
_font* fh_fe = nullptr;
_font* b_fe = nullptr;
CTexture* popupbox = nullptr;
CTexture* popupboxtrans = nullptr;
CTexture* bluebar = nullptr;
u32 SampleHandles[12] = {};
u32 SampleInstances[12] = {};
CPS2AudioMemoryManager* PS2AudioMM = nullptr;
CPS2SoundView* PS2MusicPlay = nullptr;
s32 Doneflag = 0;
char fn[13] = {};
s8 currentmusic = -1;

s8 bikex[2] = {};
s8 riderx[2] = {};
s8 trackx = 0;
s8 diffx = 0;
s8 durx = 0;
s8 playerx = 0;
s8 cpux = 0;
s32 timeOrLapx = 0;
s32 tagx = 0;
s8 inCareer = 0;
s8 cfc = 0;
u32 careerRiderStats[4] = {};
s32 FrontendRacerMap[8] = {-66, -66, -66, -66, -66, -66, -66, -66};

u8 unlockedTracks[4][8] = {};
u8 unlockedBikes[13] = {};
u8 lapRemap[4] = {3, 4, 5, 10};
u8 bajaRemap[4] = {2, 3, 4, 5};
u32 timeRemap[4] = {60, 120, 180, 300};

s32 mcpresent = -66, mcswitched = -66, mcformatted = -66, mcfreebytes = -66;
u8 makeNewFiles = 0;
s32 fe_mcstatus = 0;
s8 careersavepopup = 0;
s8 optionspopup = 0;
s8 modenum_optionsmenu = 0;
f32 SaveCSaveTime = 0.0f;
f32 optionsSaveTime = 0.0f;
int* curfile = nullptr;
sceMcIconSys McIconSys;
char DirFile[1024] = {};

// ---- Screen finder -------------------------------------------------------------------------------------

namespace {

// One row per screen; a screen without a procedure shows but handles nothing.
const SM_Handler kScreens[33] = {
    nullptr, // 0
    nullptr, // 1 CreditsProc
    nullptr, // 2 CareerStandingsProc
    nullptr, // 3 CareerBikeChoiceProc
    nullptr, // 4 CareerRiderViewProc
    nullptr, // 5 CareerPreRaceProc
    nullptr, // 6 CareerSeriesChoiceProc
    nullptr, // 7 CareerLaunchProc
    nullptr, // 8 CareerRiderChoiceProc
    nullptr, // 9 CareerFileInputProc
    nullptr, // 10 CareerFileChoiceProc
    nullptr, // 11 TrophyCaseProc
    nullptr, // 12
    nullptr, // 13
    nullptr, // 14
    nullptr, // 15 AudioProc
    nullptr, // 16 ControlProc
    nullptr, // 17 OptionsProc
    nullptr, // 18 P2BikeChoiceProc
    nullptr, // 19 RiderProc2
    nullptr, // 20
    nullptr, // 21 P1BikeChoiceProc
    nullptr, // 22
    nullptr, // 23 RiderProc
    nullptr, // 24 FreeProc
    nullptr, // 25 BajaProc
    nullptr, // 26 OutdoorProc
    nullptr, // 27 IndoorProc
    nullptr, // 28 ModeSelectProc
    nullptr, // 29 MainmenuProc
    nullptr, // 30 StartScreenProc
    nullptr, // 31 NoMCProc
    nullptr, // 32 LanguageProc
};

DLState_Enum demoState() {
    return CDemoLoopManager::DLManPtr ? CDemoLoopManager::DLManPtr->getDemoLoopState() : DL_DISABLED;
}

// The racers' names of a single race, pointed at by the options' series info.
const char* const kRacerNames[8] = {"Human Player", "Wade Kessler",  "Rory Delacroix", "Abel Quint",
                                    "Luc Barbeau",  "Dale Whitcomb", "Ian Pruett",     "Kurt Mallory"};

// Until the menus run, a race of the start values: b01, three laps, seven computer riders.
void chooseStartRace() {
    x_strcpy(fn, "b01");
    trackx = TRACKTYPE_BAJA;
    diffx = 0;
    durx = 1;
    timeOrLapx = 1;
    playerx = 1;
    cpux = 7;
    tagx = 0;
    inCareer = 0;
    riderx[0] = 0;
    bikex[0] = 0;
}

} // namespace

SM_Handler VIZAScreenFinder(s32 ScreenID) {
    if (ScreenID < 0 || ScreenID >= static_cast<s32>(sizeof kScreens / sizeof kScreens[0])) return nullptr;
    return kScreens[ScreenID];
}

// ---- Owner object --------------------------------------------------------------------------------------

CFrontend::CFrontend(CGameOptions* go, int ScreenID, unsigned char* expFile, void* masterFileCommonObjects)
    : gameOptions(go) {
    Doneflag = 0;
    GO = go;
    masterFileCO = masterFileCommonObjects;
    FrontendData = expFile;
    currentmusic = -1;
    mcpresent = mcswitched = mcformatted = mcfreebytes = -66;
    makeNewFiles = 0;
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    if (ScreenID == SCREEN_START && dl) {
        dl->setDemoLoopState(DL_FRONT_END);
        dl->setStartTimer();
    } else if (ScreenID == SCREEN_MAIN_MENU && dl) {
        dl->setDemoLoopState(DL_DISABLED);
    }
}

CFrontend::~CFrontend() {
    for (int i = 0; i < 5; ++i) kvWaitForVSync();
    if (demoState() == DL_DISABLED && gameOptions) setupGameOptions(gameOptions);
    x_printf("Frontend done, sending WorldFile %s.\n", fn);
    if (FrontendData) x_free(FrontendData);
    FrontendData = nullptr;
}

void CFrontend::update() {
    if (demoState() == DL_DISABLED) {
        chooseStartRace();
        Doneflag = 1;
        Frontend_done = 1;
        return;
    }
    kvEngineBeginFrame();
    Frontend_done = static_cast<s8>(CDemoLoopManager::DLManPtr->updateDemoLoopManager(nullptr));
    kvEngineEndFrame();
}

// ---- Race hand-over ------------------------------------------------------------------------------------

void CFrontend::setupGameOptions(CGameOptions* O) {
    x_strcpy(fn + 3, ".bin");
    x_strcpy(O->WorldFile, fn);
    O->difficulty = diffx;
    O->trackType = static_cast<TrackType>(trackx);
    O->timeOrLap = timeOrLapx;
    O->isCareer = inCareer;
    O->tagMode = static_cast<u32>(tagx);
    x_memcpy(O->mplayliststr, audiocfg_playliststrx, sizeof O->mplayliststr);
    if (O->isCareer) {
        // The race reads entry 0 as jumping, 1 cornering, 2 stability, 3 stunt.
        const CareerData& c = CareerFile[cfc >= 0 && cfc < kNumCareerSlots ? cfc : 0];
        O->careerRiderStats[0] = c.Jumping;
        O->careerRiderStats[1] = c.Cornering;
        O->careerRiderStats[2] = c.Stability;
        O->careerRiderStats[3] = c.Stunt;
        for (int i = 0; i < 4; ++i) careerRiderStats[i] = O->careerRiderStats[i];
        O->numHumanPlayers = 1;
        for (int i = 0; i < 8; ++i) O->FrontendRacerToRiderInitMap[i] = FrontendRacerMap[i];
        switch (O->trackType) {
        case TRACKTYPE_INDOOR:
        case TRACKTYPE_OUTDOOR:
            O->cpuRiders = 6;
            O->duration = 3;
            break;
        case TRACKTYPE_FREESTYLE:
            O->cpuRiders = 0;
            O->duration = 120;
            break;
        case TRACKTYPE_BAJA:
            O->cpuRiders = 4;
            O->duration = 2;
            break;
        }
    } else {
        O->numHumanPlayers = playerx;
        O->cpuRiders = cpux;
        for (int i = 0; i < 8; ++i) O->sInfo[i].name = const_cast<char*>(kRacerNames[i]);
        const int d = durx >= 0 && durx < 4 ? durx : 0;
        if (timeOrLapx == 1)
            O->duration = O->trackType == TRACKTYPE_BAJA ? bajaRemap[d] : lapRemap[d];
        else
            O->duration = static_cast<s32>(timeRemap[d]);
    }
    for (int i = 0; i < playerx && i < 2; ++i) {
        O->rider[i] = riderx[i];
        O->bike[i] = bikex[i];
    }
}

// ---- Unlocks -------------------------------------------------------------------------------------------

void setUpLockedTracks(s32 series, s32 level) {
    if (GO && (GO->_cheatList & (1u << CHEAT_UNLOCK_ALL))) {
        x_memset(unlockedTracks, 1, sizeof unlockedTracks);
        return;
    }
    static const u8 open[4][3] = {{3, 4, 8}, {4, 6, 8}, {5, 6, 8}, {2, 3, 8}};
    if (series < 0 || series > 3) return;
    const int n = open[series][level <= 0 ? 0 : level == 1 ? 1 : 2];
    for (int i = 0; i < 8; ++i) unlockedTracks[series][i] = i < n ? 1 : 0;
}

void setUpLockedBikes() {
    x_memset(unlockedBikes, 1, sizeof unlockedBikes);
    if (GO && (GO->_cheatList & (1u << CHEAT_UNLOCK_ALL))) return;
    // Bikes 9..12 open with a won Hardcore series in any slot.
    static const struct { int bike, series; } prizes[4] = {{11, 2}, {9, 5}, {10, 8}, {12, 11}};
    for (const auto& p : prizes) {
        unlockedBikes[p.bike] = 0;
        for (const CareerData& c : CareerFile)
            if (c.status[p.series] == 1) unlockedBikes[p.bike] = 1;
    }
}

unsigned getTrackBonusTextOffset(s32 tracktype) {
    // English 263, French 288, German 313, Italian 338, Spanish 363; inside a block Baja 0, Freestyle 5,
    // Indoor 9, Outdoor 17.
    static const unsigned block[5] = {263, 363, 338, 313, 288}; // by _language
    static const unsigned first[4] = {0, 9, 17, 5};             // by track type
    const s32 lang = GO ? GO->_language : 0;
    if (tracktype < 0 || tracktype > 3 || lang < 0 || lang > 4) return 0;
    return block[lang] + first[tracktype];
}

// The options popup's probe; it comes with the save-set write.
void mc_churnmcbutter() {}
