// The attract-mode demo loop: after 30 idle seconds on the start screen it picks the next world of a fixed
// rotation, fills the options for a computer-only demo race and ends the front end; after 90 seconds, or
// when a button breaks the demo, it ends the race. Its state tells every part whether a race is a demo.
// One manager exists, reached through DLManPtr.
#pragma once
#include "GameOptions.h"
#include "base/x_types.h"
#include "hal/hardware/hprim.h"

class C3DView;
struct _font;
struct _kv_view;
struct kv_texture_handle;

enum DLState_Enum {
    DL_FRONT_END = 0, // waiting on the start screen
    DL_IN_GAME = 1,   // a demo race runs
    DL_CREDITS = 2,
    DL_SHOW_LOADING_BOX = 3, // a demo race has been chosen and is about to load
    DL_DISABLED = 4,         // menus and races of a player
    DL_END_ENUM = 5
};

struct _worldInfo {
    const char* worldString;
    TrackType tType;
};

struct _text_pos {
    s32 xpos1, ypos1, xpos2, ypos2, yoffset;
};

class CDemoLoopManager {
  public:
    // Makes DLManPtr point here, starts the timer and loads the notices' font.
    CDemoLoopManager();
    ~CDemoLoopManager();
    CDemoLoopManager(const CDemoLoopManager&) = delete;
    CDemoLoopManager& operator=(const CDemoLoopManager&) = delete;

    char* getWorldString(Worlds_Enum worldEnum);
    TrackType getWorldType(Worlds_Enum worldEnum);
    DLState_Enum getDemoLoopState() const { return demoLoopState; }
    // DL_DISABLED also clears the options' demoMode.
    void setDemoLoopState(DLState_Enum state);
    // The next demo race of the rotation (Baja, outdoor, indoor) into the options record.
    void setDLGameOptions();
    void setCreditsDone() { creditsDone = 1; }
    void forceDemoLoopBreak() { forceDemoBreak = 1; } // the demo race ends at the next update
    // One step of the state machine a frame; 1 when the front end or the demo race is to end.
    u32 updateDemoLoopManager(C3DView* view);
    void setStartTimer();
    void setDisplayTime(f32 tvalue) { displayTime = tvalue; }
    void displaySoakInfo(u32 isLoading);
    void displayVersionNum(DLState_Enum) {}
    // The demo logo (sub-file 248 of the master pack) into the texture registry and its quad.
    void initDemoArt(void* mFile);
    void displayDemoArt(_kv_view* view);

    u32 forceDemoBreak;
    DLState_Enum demoLoopState;
    TrackType trackType; // type of the next demo race
    u32 lastIndoor;      // world index of the next indoor demo, 9..16
    u32 lastBaja;        // 0..4
    u32 lastOutDoor;     // 17..24
    u32 lastFreeStyle;   // kept; the rotation never picks freestyle
    u32 creditsDone;
    u32 loopCount;   // demo races finished
    f32 startTime;   // program clock (x_GetTime) at the start of the current state, seconds
    f32 currentTime; // clock at the last update
    f32 displayTime; // seconds since startTime at the last update
    _font* fnt;      // "frontend\uni18.fnt"
    kv_texture_handle* demoLoopArtTex;
    _kv_quad gtquadDemoArt;
    s32 demoLogoId; // texture-registry id of the logo, -1 before initDemoArt

    static CDemoLoopManager* DLManPtr;
    static const _worldInfo wInfo[END_WORLD_ENUMS];
    static const _text_pos demo_mode_text[4];
};
