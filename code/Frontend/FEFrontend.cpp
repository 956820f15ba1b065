/*
 * Runs the menus from start-up to the moment a race is handed over. The CFrontend constructor sets
 * up sound, display, fonts, textures and the menu library, then links the first screen; update
 * pumps input, draws one frame and reports through Frontend_done when the menus are finished.
 * Screen procedures leave their choices in shared globals such as trackx, riderx and fn, which the
 * destructor copies into the game options through setupGameOptions. The rest serves those screens:
 * career records, unlock tables, bonus texts, and probing and reading the memory-card save.
 */
#include "Frontend/FEFrontend.h"

#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/ps2/PS2SoundView.h"
#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "Common/PackTexture.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "Frontend/shiftjis.h"
#include "base/x_clock.h"
#include "hal/control.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/Hmemcard.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/ps2sound.h"
#include "util/font/font.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"
#include "util/viza/SM_Xlate.h"
#include "util/viza/psx2/PS2Input.h"

// ---- Records -------------------------------------------------------------------------------------------

const s8 kSeriesRaces[kNumSeries] = {3, 4, 5, 4, 6, 8, 5, 6, 7, 2, 3, 4};

// Builds a new career, which readSaveSet also uses in place of a damaged slot.
CareerData::CareerData() {
    // Cleared first, so that a slot made anew holds what a slot of the zeroed start-up storage holds (the
    // unset row 7 name empty, the padding zero).
    x_memset(static_cast<void*>(this), 0, sizeof *this);
    used = 0;
    currentseries = -1;
    Jumping = Cornering = Stability = Stunt = 1;
    abilitypoints = 0;
    ridernum = 0;
    bikenum = 0;
    TopSpeed = PowerBand = Suspension = Traction = 0;
    x_memset(savename, 0, sizeof savename);
    for (int i = 0; i < kNumSeries; ++i) {
        // Indexes 0, 3, 6 and 9 are the first difficulty of each track type and start open at 0;
        // the other eight start at -1. A won series holds 1.
        status[i] = i % 3 == 0 ? 0 : -1;
        currentrace[i] = 1;
        numraces[i] = kSeriesRaces[i];
    }
    // Stops at row 6, so row 7 keeps the empty name left by the clearing above.
    for (int i = 0; i < 7; ++i) x_strcpy(player[i].name, "NotInitialized");
    for (players& p : player) x_memset(p.points, 0, sizeof p.points);
    // The sorted table is copied only after names and points are set. Its row 0 then takes
    // savename, which is still empty here, instead of the placeholder.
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
// Holds a three-character track name such as "b01"; setupGameOptions appends ".bin" at offset 3,
// which makes 7 characters and the terminator.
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
// These three tables are indexed by durx, 0..3. Index 2 means 5 laps, 4 laps on Baja, or 180
// seconds in a timed race.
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
    nullptr,                // 0
    CreditsProc,            // 1
    CareerStandingsProc,    // 2
    CareerBikeChoiceProc,   // 3
    CareerRiderViewProc,    // 4
    CareerPreRaceProc,      // 5
    CareerSeriesChoiceProc, // 6
    CareerLaunchProc,       // 7
    CareerRiderChoiceProc,  // 8
    CareerFileInputProc,    // 9
    CareerFileChoiceProc,   // 10
    TrophyCaseProc,         // 11
    nullptr,                // 12
    nullptr,                // 13
    nullptr,                // 14
    AudioProc,              // 15
    ControlProc,            // 16
    OptionsProc,            // 17
    P2BikeChoiceProc,       // 18
    RiderProc2,             // 19
    nullptr,                // 20
    P1BikeChoiceProc,       // 21
    nullptr,                // 22
    RiderProc,              // 23
    FreeProc,               // 24
    BajaProc,               // 25
    OutdoorProc,            // 26
    IndoorProc,             // 27
    ModeSelectProc,         // 28
    MainmenuProc,           // 29
    StartScreenProc,        // 30
    NoMCProc,               // 31
    LanguageProc,           // 32
};

constexpr s16 kGadgetSelect = 435; // pad button gadgets of Select and Start
constexpr s16 kGadgetStart = 438;

DLState_Enum demoState() {
    return CDemoLoopManager::DLManPtr ? CDemoLoopManager::DLManPtr->getDemoLoopState() : DL_DISABLED;
}

// The racers' names of a single race, pointed at by the options' series info.
const char* const kRacerNames[8] = {"Human Player", "Wade Kessler",  "Rory Delacroix", "Abel Quint",
                                    "Luc Barbeau",  "Dale Whitcomb", "Ian Pruett",     "Kurt Mallory"};

// Until the menus run, a race of the start values: b01, three laps, seven computer riders.
void chooseStartRace() {
    // The name goes in without an extension because setupGameOptions adds it. With durx 1 on Baja,
    // bajaRemap gives the three laps.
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

// Null means either an id outside the table or a screen without a procedure; update treats both
// alike when it looks for a screen that cannot go on by itself.
SM_Handler VIZAScreenFinder(s32 ScreenID) {
    if (ScreenID < 0 || ScreenID >= static_cast<s32>(sizeof kScreens / sizeof kScreens[0])) return nullptr;
    return kScreens[ScreenID];
}

// ---- Owner object --------------------------------------------------------------------------------------

namespace {

// Recorded at the first construction; every front end sets its fonts back to them.
s32 fontSpacing[3];
// The fonts outlive a front end, so their spacing is read only at the first construction. Reading
// it again later would pick up whatever a screen had set in between.
bool fontsMade = false;
bool resourceTaken = false; // the menu library owns the resource image (it frees it)

// Needs the file manager and masterFileCO to be set already. A missing image or a failed creation
// is reported and gives null, which the constructor's spacing loop skips.
_font* packFont(const char* name, u32 label) {
    void* image = CFileManager::fileManagerPtr->loadSubFileLabel(masterFileCO, label, 0);
    _font* f = image ? kvFontCreateFromPointer(name, image, 0, 0) : nullptr;
    if (!f) x_printf("Frontend: font %s (label %u of the master pack) is missing\n", name, label);
    return f;
}

// The language slots of the resource for _language 0..4.
const s32 kLanguageSlot[5] = {0, 1, 4, 2, 3};

} // namespace

// The order matters. The globals are set first because screen procedures and helpers read them,
// the sound objects exist before applyGameOptions, which does nothing without them, and the first
// screen is linked last, when fonts, textures, sounds and the resource are in place.
CFrontend::CFrontend(CGameOptions* go, int ScreenID, unsigned char* expFile, void* masterFileCommonObjects)
    : gameOptions(go) {
    Doneflag = 0;
    Frontend_done = 0;
    GO = go;
    masterFileCO = masterFileCommonObjects;
    currentmusic = -1;
    mcpresent = mcswitched = mcformatted = mcfreebytes = -66;
    makeNewFiles = 0;
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;

    PS2AudioMM = new CPS2AudioMemoryManager;
    PS2MusicPlay = new CPS2SoundView(*PS2AudioMM);

    kvDisplayInit(640, 448);
    kvDisplayCreateView2D(&view2d, 0, 0, 640, 448, 1.0f, 16);
    kvSoundSetSpeakerConfig(1);
    kvSoundSetMasterVolume(1.0f);
    setupIconFile(&McIconSys);
    applyGameOptions(go);
    g_view2d = view2d;

    // The destructor does not release the fonts or bluebar, so the null tests let a later front
    // end reuse them. The two popup textures are deleted there and loaded again here.
    if (!f_fe) f_fe = packFont("uni18.fnt", 11);
    if (!fh_fe) fh_fe = packFont("highligh.fnt", 9);
    if (!b_fe) b_fe = packFont("button.fnt", 18);
    _font* fonts[3] = {f_fe, fh_fe, b_fe};
    for (int i = 0; i < 3; ++i) {
        if (!fonts[i]) continue;
        if (!fontsMade) fontSpacing[i] = kvFontGetSpacing(fonts[i]);
        kvFontSetSpacing(fonts[i], fontSpacing[i]);
    }
    fontsMade = true;

    if (!popupbox) popupbox = newPackTexture(masterFileCO, 249);
    if (!popupboxtrans) popupboxtrans = newPackTexture(masterFileCO, 391);
    if (!bluebar) bluebar = newPackTexture(masterFileCO, 200);

    CFileManager* files = CFileManager::fileManagerPtr;
    for (u32 i = 0; i < 12; ++i) {
        SampleHandles[i] = 0;
        SampleInstances[i] = 0;
        // Menu sounds 0..11 are sub-files 250..261 of the master pack. Each starts with a 64-byte
        // header followed by the sample data, so a sub-file of 1064 bytes gives 1000 bytes of
        // sound.
        auto* header = static_cast<_SampleHeaderDisc*>(files->loadSubFile(masterFileCO, 250 + i));
        const s32 length = header ? files->getSubFileLength(masterFileCO, 250 + i) : 0;
        // Checked before the subtraction below, since a length under 64 would turn negative and
        // become a huge unsigned size. A skipped sound keeps handle 0, which the destructor passes
        // over.
        if (!header || length < 64) {
            x_printf("Frontend: menu sound %u of the master pack is missing\n", 250 + i);
            continue;
        }
        SampleHandles[i] =
            kvSoundCreateSampleFromPointer(header, ee_addr(header) + 64, 0, 0, static_cast<u32>(length - 64));
    }

    SM_InitSystem(255, VIZAScreenFinder);
    SM_PrepSetResourcePreload(-1);
    SM_RegisterVIZACallback(VIZACallback);
    SM_RegisterEventTransCallback(fe_EventCallback);
    SM_SetJoystickThreshold(100);

    FrontendData = expFile;
    // Decides who frees expFile: the menu library when it accepts the image, otherwise the
    // destructor.
    resourceTaken = SM_InitResourcePtr(expFile, 0, nullptr) != 0;
    // The range test guards the index into kLanguageSlot, whose order differs from _language:
    // language 2, for example, uses slot 4.
    if (resourceTaken && go && go->_language >= 0 && go->_language <= 4)
        SM_SetLanguagePtr(kLanguageSlot[go->_language], expFile);

    kvDisplayActivateView(&view2d);
    kvDisplaySetBackColor(0, 0, 20);
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    kvEngineEndFrame();

    // Held for the whole life of the front end; the destructor's first call releases it.
    kvMemCardLock();
    SM_ScreenLink(ScreenID);
}

// Takes the front end down, copying the menu choices into the options on the way. Fonts, bluebar
// and the master pack stay for the next one.
CFrontend::~CFrontend() {
    kvMemCardUnlock();
    if (PS2MusicPlay) PS2MusicPlay->pauseMusic(true);
    for (int i = 0; i < 5; ++i) kvWaitForVSync();
    // Skipped while the demo loop is active, so the menu globals do not overwrite the options
    // then.
    if (demoState() == DL_DISABLED && gameOptions) setupGameOptions(gameOptions);
    kvReInitDrawEnv(0);
    kvEngineBeginFrame();
    kvEngineEndFrame();
    x_printf("Frontend done, sending WorldFile %s.\n", fn);
    SM_KillSystem();
    SM_KillResource();
    // A resource the library refused is not the library's to free.
    if (!resourceTaken && FrontendData) x_free(FrontendData);
    FrontendData = nullptr;
    resourceTaken = false;
    delete popupbox;
    delete popupboxtrans;
    popupbox = popupboxtrans = nullptr;
    // The sound view was constructed on a reference to the audio memory manager, so it has to go
    // first.
    delete PS2MusicPlay;
    delete PS2AudioMM;
    PS2MusicPlay = nullptr;
    PS2AudioMM = nullptr;
    for (u32& h : SampleHandles) {
        if (h) kvSoundDestroySample(h, 1);
        h = 0;
    }
    GO = nullptr;
}

// One frame of the menus: input, sync message, drawing, upkeep, then the done flag. Screens 16, 18
// and 19 accept every pad, while the others go through the filter that leaves control to pad 0.
void CFrontend::update() {
    const s32 S = SM_GetCurScreen();
    if (S == 16 || S == 18 || S == 19)
        ProcessEventsX();
    else
        ProcessEvents1Controller();
    kvDisplayActivateView(&view2d);
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    SM_SendMessage(S, SM_MSG_SYNC, 0, 0, 0);
    SM_Render();
    kvEngineEndFrame();
    kvSoundMaintenance();
    kvControlMaintenance();
    SM_InputCheckDevices();
    SM_ManageResource();

    // Until every screen has its procedure, a screen without one hands over a race of the start values
    // so that the program still reaches a race.
    if (demoState() == DL_DISABLED && !VIZAScreenFinder(SM_GetCurScreen()) && !Doneflag) {
        chooseStartRace();
        Doneflag = 1;
    }
    Frontend_done = static_cast<s8>(Doneflag);
    // With the demo loop active its own result replaces Doneflag, so a menu screen setting
    // Doneflag does not end the front end by itself.
    if (demoState() != DL_DISABLED)
        Frontend_done = static_cast<s8>(CDemoLoopManager::DLManPtr->updateDemoLoopManager(nullptr));
}

// Passes volumes and speaker mode to the sound view, and does nothing when either the options or
// the view is missing. Audio types 0, 1 and 2 become speaker settings 0, 1 and 3; any other type
// leaves the speaker setting alone but still applies the volumes.
void CFrontend::applyGameOptions(CGameOptions* O) {
    if (!O || !PS2MusicPlay) return;
    PS2MusicPlay->setVolume(O->musicVolume, O->soundVolume);
    static const int config[3] = {0, 1, 3};
    if (O->audioType >= 0 && O->audioType <= 2) PS2MusicPlay->setSpeakerConfig(config[O->audioType]);
}

// Copies record k out of a block of 100-byte texts. out is emptied first, so it is a valid string
// on each failure too.
bool trackBonusText(const void* data, s32 length, s32 k, char out[100]) {
    out[0] = 0;
    if (k < 0 || k >= kNumTrackBonuses) {
        x_printf("Bonus texts: there is no bonus %d\n", k);
        return false;
    }
    // The whole record has to be inside the data: bonus 2 occupies bytes 200..299 and so needs a
    // length of at least 300.
    if (!data || length < 100 * (k + 1)) {
        x_printf("Bonus texts: bonus %d is not in the %d bytes of its texts\n", k, data ? length : 0);
        return false;
    }
    x_strncpy(out, static_cast<const char*>(data) + 100 * k, 99);
    out[99] = 0; // an unterminated record is cut at 99 characters
    return true;
}

// Accepts sub-files 263..387, five languages of 25 each. The 0 that getTrackBonusTextOffset
// returns for a bad track type or language is therefore refused here.
bool getTrackBonusText(unsigned subFile, s32 k, char out[100]) {
    out[0] = 0;
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager* files = CFileManager::fileManagerPtr;
    if (!masterFileCO || subFile < 263 || subFile > 387) {
        x_printf("Bonus texts: no sub-file %u\n", subFile);
        return false;
    }
    const void* data = files->loadSubFile(masterFileCO, subFile);
    return trackBonusText(data, data ? files->getSubFileLength(masterFileCO, subFile) : 0, k, out);
}

// ---- Hooks and pumps -----------------------------------------------------------------------------------

s32 VIZACallback(s32, s32, s32, s32) { return 0; }

s32 fe_EventCallback(_input_event* ev) {
    if (ev && ev->GadgetType == INPUT_GADGET_BUTTON && ev->GadgetID == kGadgetStart && ev->Info == 1)
        SM_LogActiveResources();
    return 0;
}

// Translates events from all pads until the queue is empty (1) or a Select event has been
// translated (0). Events behind the Select are left for the next call.
int ProcessEventsX() {
    _input_event ev;
    while (SM_InputGetNextEvent(&ev)) {
        SM_TranslateEvent(&ev);
        if (ev.GadgetID == kGadgetSelect) return 0;
    }
    return 1;
}

// Works like ProcessEventsX but filters the other pads: their stick events are dropped before
// translation, and their button events go through with Info 0.
int ProcessEvents1Controller() {
    _input_event ev;
    while (SM_InputGetNextEvent(&ev)) {
        const bool otherPad = ev.DeviceNum != 0;
        const bool stick = ev.GadgetType >= INPUT_GADGET_LOCATOR1 && ev.GadgetType <= INPUT_GADGET_LOCATOR3;
        if (otherPad && stick) continue;
        if (otherPad && ev.GadgetType == INPUT_GADGET_BUTTON) ev.Info = 0; // only releases a held bit
        SM_TranslateEvent(&ev);
        if (ev.GadgetID == kGadgetSelect) return 0;
    }
    return 1;
}

// ---- Race hand-over ------------------------------------------------------------------------------------

void CFrontend::setupGameOptions(CGameOptions* O) {
    // Overwrites from the fourth character on, so fn must already hold a three-character name;
    // "b01" becomes "b01.bin". Running it twice gives the same result.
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
        // Career races have fixed sizes. Duration counts laps except in Freestyle, where it is 120
        // seconds and no computer riders take part.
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
        // The options only point at these static names; the cast fits the field's type, and
        // writing through it would be undefined.
        for (int i = 0; i < 8; ++i) O->sInfo[i].name = const_cast<char*>(kRacerNames[i]);
        // A duration index outside 0..3 falls back to the first entry, which keeps the three table
        // lookups below in bounds.
        const int d = durx >= 0 && durx < 4 ? durx : 0;
        if (timeOrLapx == 1)
            O->duration = O->trackType == TRACKTYPE_BAJA ? bajaRemap[d] : lapRemap[d];
        else
            O->duration = static_cast<s32>(timeRemap[d]);
    }
    // Goes by playerx even in a career, where numHumanPlayers is fixed at 1, so playerx has to be
    // at least 1 for the career rider and bike to be copied. The limit of 2 matches the size of
    // riderx and bikex.
    for (int i = 0; i < playerx && i < 2; ++i) {
        O->rider[i] = riderx[i];
        O->bike[i] = bikex[i];
    }
}

// ---- Unlocks -------------------------------------------------------------------------------------------

void setUpLockedTracks(s32 series, s32 level) {
    // The cheat opens all four rows at once, not just the one asked for.
    if (GO && (GO->_cheatList & (1u << CHEAT_UNLOCK_ALL))) {
        x_memset(unlockedTracks, 1, sizeof unlockedTracks);
        return;
    }
    // One row per track type, so series is 0..3 here and not a career index of 0..11. The columns
    // are levels 0 or less, 1, and 2 or more: row 1 at level 1 opens tracks 0..5 and locks 6 and
    // 7.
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

// Gives the sub-file that holds a track type's bonus texts in the current language, English when
// there are no options. Language 3 with track type 3 gives 313 + 5 = 318; values out of range give
// 0.
unsigned getTrackBonusTextOffset(s32 tracktype) {
    // English 263, French 288, German 313, Italian 338, Spanish 363; inside a block Baja 0, Freestyle 5,
    // Indoor 9, Outdoor 17.
    static const unsigned block[5] = {263, 363, 338, 313, 288}; // by _language
    static const unsigned first[4] = {0, 9, 17, 5};             // by track type
    const s32 lang = GO ? GO->_language : 0;
    if (tracktype < 0 || tracktype > 3 || lang < 0 || lang > 4) return 0;
    return block[lang] + first[tracktype];
}

// ---- Memory-card save set: the icon record, the boot probe, the read, the popup box ----------------------

char kSaveFolder[] = "/BESLES-99999DURQ";

namespace {

constexpr s32 kRoomBytes = 65536; // a new save needs more than this free

void fill4(f32 (*dst)[4], const f32 (*src)[4], int rows) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) dst[r][c] = src[r][c];
}

// The field is cleared in full before the copy so that no old bytes follow the name. The name may
// have at most 63 characters.
void copyName(u8* dst, const char* name) {
    x_memset(dst, 0, 64);
    x_strcpy(reinterpret_cast<char*>(dst), name);
}

} // namespace

// Fills the icon record that describes the save in the console's memory-card browser.
void setupIconFile(sceMcIconSys* iconsys) {
    static const s32 bg[4][4] = {{1, 2, 24, 0}, {8, 15, 35, 0}, {15, 27, 54, 0}, {20, 39, 60, 0}};
    static const f32 dir[3][4] = {{0.5f, 0.5f, 0.5f, 0}, {0, -0.4f, -0.1f, 0}, {-0.5f, -0.5f, 0.5f, 0}};
    static const f32 colour[3][4] = {
        {0.48f, 0.48f, 0.03f, 0}, {0.5f, 0.33f, 0.2f, 0}, {0.14f, 0.14f, 0.38f, 0}};
    static const f32 ambient[1][4] = {{0.5f, 0.5f, 0.5f, 0}};
    x_memset(&iconsys->Reserv1, 0, sizeof iconsys->Reserv1);
    x_memset(iconsys->TitleName, 0, sizeof iconsys->TitleName);
    x_memset(iconsys->Reserve3, 0, sizeof iconsys->Reserve3);
    iconsys->Head[0] = 'P';
    iconsys->Head[1] = 'S';
    iconsys->Head[2] = '2';
    iconsys->Head[3] = 'D';
    // The offset counts bytes, and each Shift-JIS character here takes two, so the line breaks
    // after the second letter.
    iconsys->OffsLF = 4; // "DU" over "RQ"
    iconsys->Reserv2 = 0;
    iconsys->TransRate = 0x60;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) iconsys->BgColor[r][c] = bg[r][c];
    fill4(iconsys->LightDir, dir, 3);
    fill4(iconsys->LightColor, colour, 3);
    fill4(&iconsys->Ambient, ambient, 1);
    const char title[] = "DURQ";
    for (int i = 0; i < 4; ++i) {
        const u16 code = Ascii2Sjis(static_cast<u8>(title[i]));
        // The high byte is stored first, as Shift-JIS text expects, whatever the byte order of the
        // machine.
        iconsys->TitleName[2 * i] = static_cast<u8>(code >> 8);
        iconsys->TitleName[2 * i + 1] = static_cast<u8>(code);
    }
    copyName(iconsys->FnameView, "lowicon.ico");
    copyName(iconsys->FnameCopy, "lowicon.ico");
    copyName(iconsys->FnameDel, "lowicon.ico");
}

// Probes the card and sets fe_mcstatus: 0 no card, 1 unformatted, 2 too little room, 3 save folder
// present, 4 room for a new save. Other results of the status call leave the old value in place.
void fe_churnmcbutter() {
    kvMemCardMount(0);
    const int r = kvMemCardGetStatus(&mcpresent, &mcswitched, &mcformatted, &mcfreebytes);
    if (r == MEMCARD_NO_CARD) {
        fe_mcstatus = 0;
    } else if (r == MEMCARD_OK) {
        // The folder is tried before the free space because an existing save counts as 3 even on a
        // full card. Exactly 65536 free bytes still counts as too little.
        if (!mcformatted)
            fe_mcstatus = 1;
        else if (kvMemCardChDir(kSaveFolder) == MEMCARD_OK)
            fe_mcstatus = 3;
        else
            fe_mcstatus = mcfreebytes > kRoomBytes ? 4 : 2;
    }
    kvMemCardUnmount();
}

namespace {

// One whole save file into buf; false (with the boot form's message) when it does not open, reads short
// or does not close.
bool readCardFile(const char* name, void* buf, int size, bool boot, const char* openFailed,
                  const char* readFailed, const char* closeFailed) {
    char path[32];
    x_strcpy(path, name);
    curfile = kvMemCardOpen(path, MEMCARD_MODE_READ);
    if (!curfile) {
        if (boot) x_printf("%s", openFailed);
        return false;
    }
    const int got = kvMemCardRead(curfile, buf, size);
    if (got != size) {
        if (boot) x_printf("%s", readFailed);
        // A short read must close the file as well, and curfile goes back to null on every way out
        // so that it never names a closed file.
        kvMemCardClose(curfile);
        curfile = nullptr;
        return false;
    }
    const int closed = kvMemCardClose(curfile);
    curfile = nullptr;
    if (closed != MEMCARD_OK) {
        if (boot) x_printf("%s", closeFailed);
        return false;
    }
    return true;
}

// Looks for a terminator within the first n bytes only. Names from the card are later handled as C
// strings, and one without a zero would be read past its field.
bool terminated(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (!s[i]) return true;
    return false;
}

// What a slot read from the card may hold; anything else makes it a new career.
bool careerIsSound(const CareerData& c) {
    if (c.currentseries < -1 || c.currentseries >= kNumSeries) return false;
    if (c.ridernum < 0 || c.ridernum > 8 || c.bikenum < 0 || c.bikenum > 12) return false;
    for (u8 skill : {c.Jumping, c.Cornering, c.Stability, c.Stunt})
        if (skill < 1 || skill > 5) return false;
    // Twelve series with one ability point for the first win of each allow no more than 12 unspent
    // points.
    if (c.abilitypoints > 12) return false;
    for (int s = 0; s < kNumSeries; ++s) {
        if (c.status[s] < -1 || c.status[s] > 1) return false;
        // The race count must match the table before it can serve as the upper limit for
        // currentrace below, where 0 marks a series that has ended.
        if (c.numraces[s] != kSeriesRaces[s]) return false;
        if (c.currentrace[s] < 0 || c.currentrace[s] > c.numraces[s]) return false;
    }
    if (!terminated(c.savename, sizeof c.savename)) return false;
    for (int r = 0; r < 8; ++r)
        if (!terminated(c.player[r].name, sizeof c.player[r].name) ||
            !terminated(c.playersorted[r].name, sizeof c.playersorted[r].name))
            return false;
    return true;
}

f32 clampVolume(f32 v, const char* which, bool& bad) {
    // Written as a test for being in range, so NaN, which fails every comparison, drops through to
    // the correction. A volume of 1.2 becomes 1 and -0.5 becomes 0.
    if (v >= 0.0f && v <= 1.0f) return v;
    x_printf("Saved options: %s volume out of range, set to %s\n", which, v > 1.0f ? "1" : "0");
    bad = true;
    return v > 1.0f ? 1.0f : 0.0f; // NaN reads as 0
}

// Sets the options read from the card back into range.
void checkOptions(OptionsData& o) {
    bool bad = false;
    o.soundVolume = clampVolume(o.soundVolume, "effects", bad);
    o.musicVolume = clampVolume(o.musicVolume, "music", bad);
    o.engineVolume = clampVolume(o.engineVolume, "engine", bad);
    // The mode indexes the three-entry speaker table in applyGameOptions, hence 0..2.
    if (o.audioType < 0 || o.audioType > 2) {
        x_printf("Saved options: speaker mode %d out of range, set to 0\n", o.audioType);
        o.audioType = 0;
    }
    for (int p = 0; p < 2; ++p)
        if (o.preset[p] < 0 || o.preset[p] > 7) {
            x_printf("Saved options: controller preset %d of player %d out of range, set to 0\n", o.preset[p],
                     p + 1);
            o.preset[p] = 0;
        }
    (void)bad;
}

} // namespace

// Loads careers and options into temporary buffers and commits them only when both files were read
// and closed without error; otherwise CareerFile, OptionsFile and GO stay unchanged. Only the boot
// form enters the save folder and prints the file messages, so other callers must have made that
// folder current.
bool readSaveSet(bool boot) {
    if (boot) kvMemCardChDir(kSaveFolder);
    auto* careers = static_cast<CareerData*>(x_fn_malloc(kCareerFileBytes, "", 0));
    auto* options = static_cast<OptionsData*>(x_fn_malloc(kOptionsFileBytes, "", 0));
    bool ok = careers && options;
    // Each step is chained on ok, so a failed allocation or a bad career file means the options
    // file is not opened at all.
    ok = ok &&
         readCardFile("./career.dat", careers, kCareerFileBytes, boot, "CareerFile could not be opened.\n",
                      "Failed reading careerfile.\n", "Failed attempting to close CareerFile.\n");
    if (ok && boot) x_printf("Successfully read in Careers.\n");
    ok = ok &&
         readCardFile("./options.dat", options, kOptionsFileBytes, boot, "OptionsFile could not be opened.\n",
                      "Failed reading Optionsfile.\n", "Failed attempting to close OptionsFile.\n");
    if (ok) {
        if (boot) x_printf("Successfully read both Careers and Options!\n");
        // Both files are taken together, each slot and the options checked first.
        for (int i = 0; i < kNumCareerSlots; ++i) {
            if (careerIsSound(careers[i])) {
                x_memcpy(&CareerFile[i], &careers[i], sizeof(CareerData));
            } else {
                x_printf("Saved career %d is damaged: it starts as a new career\n", i + 1);
                CareerFile[i] = CareerData();
            }
        }
        // Corrected in the buffer before the copy, so that OptionsFile and GO both receive values
        // in range.
        checkOptions(*options);
        x_memcpy(&OptionsFile, options, sizeof OptionsFile);
        if (GO) {
            GO->musicVolume = OptionsFile.musicVolume;
            GO->soundVolume = OptionsFile.soundVolume;
            GO->engineVolume = OptionsFile.engineVolume;
            GO->audioType = OptionsFile.audioType;
            x_memcpy(GO->mplaylist, OptionsFile.opt_playlist, sizeof GO->mplaylist);
            for (int p = 0; p < 2; ++p) {
                GO->presetHumanControls[p] = OptionsFile.preset[p];
                GO->vibrationEnabled[p] = OptionsFile.vibrationEnabled[p];
            }
            x_printf("%s Music: %f, Snd: %f, Eng: %f, Type: %i\n", boot ? "LOAD START" : "LOAD",
                     static_cast<double>(GO->musicVolume), static_cast<double>(GO->soundVolume),
                     static_cast<double>(GO->engineVolume), GO->audioType);
            x_printf("SetPlaylist\n");
            x_printf("Preset[0] = %i; Preset[1] = %i;\n", GO->presetHumanControls[0],
                     GO->presetHumanControls[1]);
        }
        // Outside boot, a successful load lasts until 1.5 seconds after optionsSaveTime, which the
        // caller has to set beforehand. If 0.4 s have passed by now, this waits about 1.1 s more.
        if (!boot)
            while (kvClockGetSeconds() - optionsSaveTime < 1.5f) kvWaitForVSync();
    }
    if (careers) x_free(careers);
    if (options) x_free(options);
    // After a failed load outside boot the current options are applied again; a failed boot read
    // leaves the sound settings as they are.
    if (ok || !boot) CFrontend::applyGameOptions(GO);
    return ok;
}
