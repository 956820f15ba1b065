// The front end's owner object and everything the screens share: the menu library, the 2D view, the music
// view and the twelve menu sounds live while a CFrontend lives; the fonts, the blue bar, the career and
// options records and the selection globals live for the whole process. The entry builds a CFrontend over
// the options record on a first screen, updates it until Frontend_done and destroys it before the race.
#pragma once
#include "base/x_types.h"
#include "hal/display.h"
#include "util/viza/SM_SMngr.h"

class CGameOptions;
class CTexture;
class CPS2AudioMemoryManager;
class CPS2SoundView;
struct _font;

// Screen numbers of the menu resource the entry and the screens link to.
enum : int {
    SCREEN_CREDITS = 1,
    SCREEN_CAREER_STANDINGS = 2,
    SCREEN_MAIN_MENU = 29,
    SCREEN_START = 30,
    SCREEN_NO_MEMCARD = 31,
    SCREEN_LANGUAGE = 32,
};

// ---- Career and options records (also the images of "career.dat" and "options.dat") ----------------

// Series index = track type x 3 + difficulty (Baja 0-2, Indoor 3-5, Outdoor 6-8, Freestyle 9-11).
constexpr int kNumSeries = 12;
constexpr int kNumCareerSlots = 6;
constexpr int kNumWorlds = 25;
constexpr int kNumTrackBonuses = 5;

class CareerData {
  public:
    // One row of a career's standings (56 bytes).
    struct players {
        char name[32]; // zero-terminated
        u16 points[kNumSeries];
    };

    CareerData();
    ~CareerData() = default;

    // Order list[lo..hi] (inclusive) in place by the points, or the names, of series currentseries.
    void QuickSortPlayersByName(unsigned short lo, unsigned short hi, players* list);
    void QuickSortPlayersByPoints(unsigned short lo, unsigned short hi, players* list);

    s8 used;           // 1 once the career's rider is chosen
    char savename[16]; // zero-terminated
    s8 currentseries;  // -1 none chosen yet
    u8 Jumping;        // rider skills 1..5
    u8 Cornering;
    u8 Stability;
    u8 Stunt;
    u8 abilitypoints; // skill points not yet spent, 0..12
    s8 ridernum;      // 0..8
    s8 bikenum;       // 0..12
    u8 TopSpeed;      // bike attribute levels, carried unchanged
    u8 PowerBand;
    u8 Suspension;
    u8 Traction;
    s8 status[kNumSeries];      // -1 locked, 0 open, 1 won
    s8 numraces[kNumSeries];    // races in each series
    s8 currentrace[kNumSeries]; // race reached, from 1; 0 once the series has ended
    u8 pad65;
    players player[8]; // row 0 the human rider
    players playersorted[8];
};
static_assert(sizeof(CareerData::players) == 56);
static_assert(sizeof(CareerData) == 962);
static_assert(__builtin_offsetof(CareerData, status) == 29 && __builtin_offsetof(CareerData, player) == 66 &&
              __builtin_offsetof(CareerData, playersorted) == 514);

// The races of each series, as a fresh slot holds them.
extern const s8 kSeriesRaces[kNumSeries];

class OptionsData {
  public:
    OptionsData() {}
    ~OptionsData() = default;

    s8 used = 0;
    u8 pad1[3] = {};
    f32 soundVolume = 0.0f; // 0..1
    f32 musicVolume = 0.0f;
    f32 engineVolume = 0.0f;
    s32 audioType = 0; // speaker mode 0..2
    s8 opt_playlist[12] = {};
    u32 vibrationEnabled[2] = {};
    s8 preset[2] = {};                                  // controller preset 0..7 per player
    s8 trackBonuses[kNumWorlds][kNumTrackBonuses] = {}; // [world in Worlds_Enum order][bonus]
    u8 pad167 = 0;
};
static_assert(sizeof(OptionsData) == 168);
static_assert(__builtin_offsetof(OptionsData, trackBonuses) == 42 &&
              __builtin_offsetof(OptionsData, opt_playlist) == 20);

extern CareerData CareerFile[kNumCareerSlots];
extern OptionsData OptionsFile;
// The save set's folder on the card, from the card's root (the card calls take it writable).
extern char kSaveFolder[];

// The twelve music tracks' names as the audio settings show them (the playlist's order).
extern char audiocfg_playliststrx[12][24];

// ---- The owner object ----------------------------------------------------------------------------------

class CFrontend {
  public:
    // go stays the caller's; expFile (the menu resource image) is freed when the front end goes;
    // masterFileCommonObjects (the master pack) stays the caller's and must outlive every front end.
    CFrontend(CGameOptions* go, int ScreenID, unsigned char* expFile, void* masterFileCommonObjects);
    ~CFrontend();
    CFrontend(const CFrontend&) = delete;
    CFrontend& operator=(const CFrontend&) = delete;

    void update(); // one front-end frame

    // Writes the chosen race into O; the destructor calls it when a player (not the demo loop) chose.
    static void setupGameOptions(CGameOptions* O);
    // Volumes and speaker mode of O to the music view.
    static void applyGameOptions(CGameOptions* O);

    s8 Frontend_done = 0; // non-zero when a race is to start
    _kv_view view2d;      // 640 x 448
    CGameOptions* gameOptions;
};

// ---- Shared globals ------------------------------------------------------------------------------------

extern CGameOptions* GO;            // the options of the running front end
extern unsigned char* FrontendData; // the menu resource image
extern void* masterFileCO;          // the master pack
extern _kv_view g_view2d;           // the screens draw through it
extern _font* f_fe;                 // "uni18.fnt"
extern _font* fh_fe;                // "highligh.fnt"
extern _font* b_fe;                 // "button.fnt": "1" Circle, "2" Square, "3" Cross, "4" Triangle
extern CTexture* popupbox;
extern CTexture* popupboxtrans;
extern CTexture* bluebar;
// The menu sounds in pairs started together: 0-1 moved, 2-3 value changed, 4-5 game started, 6-7
// accepted, 8-9 back or refused, 10-11 the career screens' cue.
extern u32 SampleHandles[12];
extern u32 SampleInstances[12]; // the voices last started for them
extern CPS2AudioMemoryManager* PS2AudioMM;
extern CPS2SoundView* PS2MusicPlay;
extern s32 Doneflag;    // 1 from the screen that launches a race
extern char fn[13];     // the world file name: the event screens write the track code into 0..2
extern s8 currentmusic; // 0 menu tune, 1 title, 2 credits; -1 none yet

// The chosen race.
extern s8 bikex[2], riderx[2]; // per human player
extern s8 trackx;              // track type 0..3
extern s8 diffx;
extern s8 durx;        // duration index 0..3
extern s8 playerx;     // human players 1..2
extern s8 cpux;        // computer riders
extern s32 timeOrLapx; // 1 laps, 0 time
extern s32 tagx;       // tag mode on
extern s8 inCareer;    // the race belongs to a career
extern s8 cfc;         // career slot in use, 0..5
extern u32 careerRiderStats[4];
extern s32 FrontendRacerMap[8]; // -66 until the career series choice fills it

// Unlocks: 1 = open.
extern u8 unlockedTracks[4][8]; // [track type][track]
extern u8 unlockedBikes[13];
extern u8 lapRemap[4];   // duration index to laps: 3, 4, 5, 10
extern u8 bajaRemap[4];  // on Baja tracks: 2, 3, 4, 5
extern u32 timeRemap[4]; // to seconds: 60, 120, 180, 300

void setUpLockedTracks(s32 series, s32 level); // series = track type, level = progress 0..2
void setUpLockedBikes();

// First master-pack sub-file of a track type's bonus texts in the current language; 0 for a track type
// above 3 or a language above 4.
unsigned getTrackBonusTextOffset(s32 tracktype);

// Bonus k (0..4) of a track's bonus-text sub-file (five records of 100 bytes) into out: at most 99
// characters and a terminator. A record the data do not hold whole, or a k outside 0..4, gives an empty
// text, false and a console message. The second form reads sub-file subFile of the master pack.
bool trackBonusText(const void* data, s32 length, s32 k, char out[100]);
bool getTrackBonusText(unsigned subFile, s32 k, char out[100]);

// ---- Screen finder, hooks and pumps --------------------------------------------------------------------

SM_Handler VIZAScreenFinder(s32 ScreenID);
s32 VIZACallback(s32 Msg, s32 Param1, s32 Param2, s32 Param3);
struct _input_event;
s32 fe_EventCallback(_input_event* ev);
int ProcessEventsX();
int ProcessEvents1Controller();

// The screen procedures, each defined in its screen's own file.
s32 CreditsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerStandingsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerBikeChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerRiderViewProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerPreRaceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerSeriesChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerLaunchProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerRiderChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerFileInputProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 CareerFileChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 TrophyCaseProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 AudioProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 ControlProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 OptionsProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 P2BikeChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 RiderProc2(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 P1BikeChoiceProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 RiderProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 FreeProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 BajaProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 OutdoorProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 IndoorProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 ModeSelectProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 MainmenuProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 StartScreenProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 NoMCProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 LanguageProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);

// ---- Memory-card save set ------------------------------------------------------------------------------

// The card's icon description (964 bytes, the console's layout).
struct sceMcIconSys {
    u8 Head[4]; // "PS2D"
    u16 Reserv1;
    u16 OffsLF; // byte offset of the title's second line
    u32 Reserv2;
    u32 TransRate;
    s32 BgColor[4][4];
    f32 LightDir[3][4];
    f32 LightColor[3][4];
    f32 Ambient[4];
    u8 TitleName[68]; // Shift-JIS
    u8 FnameView[64];
    u8 FnameCopy[64];
    u8 FnameDel[64];
    u8 Reserve3[512];
};
static_assert(sizeof(sceMcIconSys) == 964);

constexpr int kCareerFileBytes = sizeof(CareerData) * kNumCareerSlots; // 5772
constexpr int kOptionsFileBytes = sizeof(OptionsData);                 // 168
constexpr int kMemCardIconBytes = 48236;

// Outputs of the last kvMemCardGetStatus; -66 at each front end's construction.
extern s32 mcpresent, mcswitched, mcformatted, mcfreebytes;
extern u8 makeNewFiles; // 1: the next save creates the folder and its icon files first
extern s32 fe_mcstatus; // the boot memory-card screen's state
extern s8 careersavepopup;
extern s8 optionspopup;
extern s8 modenum_optionsmenu; // the options menu item: 2 load, 3 save
extern f32 SaveCSaveTime;      // clock seconds of a confirmed career save
extern f32 optionsSaveTime;    // of a confirmed options save or load
extern int* curfile;           // the card file during a load
extern sceMcIconSys McIconSys;
extern const u8 (&mcIcon)[kMemCardIconBytes]; // the icon model, built with the save-set write
extern char DirFile[1024];

void setupIconFile(sceMcIconSys* iconsys);
void fe_churnmcbutter();    // the boot screen's probe: sets fe_mcstatus
void savec_churnmcbutter(); // the career save popup's probe
void mc_churnmcbutter();    // the options popup's probe
void fe_popup(CTexture* t); // the popup box over the screen

// The save-set read, the card mounted by the caller. boot: the boot screen's form (changes into the save
// folder first and prints each step). Both files are read into temporaries and taken together, then
// checked: a bad slot becomes a new career, bad options are set back in range, each with a message. On
// success the options reach the game options and the music view. Returns true on success.
bool readSaveSet(bool boot);

// The save-set write, the card mounted by the caller and, unless makeNewFiles asks for the folder to be
// made first, its current directory the save folder. *state becomes errorValue, and successValue once
// both records are written whole; a failed folder creation removes what it made and returns at once,
// otherwise the wait text is held until 1.5 s after confirmTime (clock seconds). True on success.
bool writeSaveSet(s8* state, s8 errorValue, s8 successValue, f32 confirmTime);
