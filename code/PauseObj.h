// The pause object: one per race. It holds the pause flags that the race frame, the model and the views
// read, who owns the pause, which pads are out, the menu state (mode, highlighted row), the exit and
// restart requests, and applies the menu's audio settings to the race's sound view. The controllers
// start and end the pause and, while it lasts, send it their menu packets. The free text setters fill
// the menu's rows in the options' language.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

class CHudModel;

// Actions of the pause object's packets (bit n = action n).
enum pauseActions {
    PAUSEACTION_NOACTION = 0,
    PAUSEACTION_UP = 1,
    PAUSEACTION_DOWN = 2,
    PAUSEACTION_LEFT = 3,
    PAUSEACTION_RIGHT = 4,
    PAUSEACTION_CONFIRM = 5,
    PAUSEACTION_NUMSTATES = 6
};

struct _CPauseObjData {
    u8 pauseMenuMode; // 1 main menu, 3 exit confirmation, 4 restart confirmation
    s8 currentSelected;
    u8 maxSelections; // 7 in the main menu, 2 in a confirmation
    u8 exitGame;      // 1 once "Exit Race" was confirmed, 2 from the race-end menu
    u8 restartGame;   // 1 once "Restart Race" was confirmed
};

class CPauseObj : public CDynamicObject {
  public:
    // hudIds: the race's two-entry array of HUD model ids; humanPlayers is not used.
    CPauseObj(int* hudIds, unsigned int humanPlayers);
    ~CPauseObj() override;

    // While the menu is up: the music plays on the music rows (4 and 6) and is held on the others.
    void update(float time) override;
    // Menu input of the owning controller: UP/DOWN, then LEFT/RIGHT, then CONFIRM, in that order.
    void doAction(const CPacket& pkt, float currentTime) override;
    // Starts a pause while none is wanted, else ends it; matrixCam 1 for the trick camera.
    void setPauseSwitch(int matrixCam);
    // Records pad port's plug state (0 in, non-zero out). When the owner's pad is back while the other
    // port's is still out, the pause moves to the other player without being lifted.
    void setUnplugged(unsigned int port, int unplugged);
    // LEFT/RIGHT on the highlighted row: direction 1 raises, any other value lowers.
    void cycleSelected(int direction);
    void doSelectedAction(); // CONFIRM on the highlighted row
    void setVolumes();       // the menu's volumes and music state onto the race's sound view
    // The four variable rows (display, music volume, effects volume, track) rewritten.
    void updateHudString() const;

    _CPauseObjData pauseObjData;
    int* _hudId;
    int _playerNum;              // port owning the pause, -1 nobody
    int _unplugged[2];           // by port
    int _matrixCam;              // non-zero while the pause belongs to the trick camera
    int _pauseObjectSideMusicOn; // music was on when the race began; else the music-volume row is locked

    static u32 pauseSwitch;               // 1 while the race is frozen this frame (wantToPause a frame late)
    static u32 wantToPause;               // a pause is wanted
    static CModelObject* selfPauseObject; // the only object updated while paused
    static u32 pauseDraw;                 // 1 at start; 0 while paused keeps the first camera moving

  private:
    CHudModel* hudOf(int player) const; // HUD model of entry player of _hudId, null for none
};

// The menu's rows, NUL-terminated: main-menu rows 0..6, and the confirmation's no (0) and yes (1).
extern char alString[7][50];
extern char confString[2][50];

// Text setters in the options' language; a language outside 0..4 leaves the row as it was.
void setConfYes();
void setConfNo();
void setPauseMenuResume();
void setPauseMenuRestart();
void setPauseMenuExit();
// Row 3 and the HUD model's speed, map and statistics switches from its player's display setting
// (split screen keeps only settings 0 and 1). Nothing for a null model or a setting outside 0..7.
void setDisplayHudText(CHudModel* hud);
void setMusicVolHudText(CHudModel* hud); // row 4
void setSoundHudText(CHudModel* hud);    // row 5
void setMusicHudText(CHudModel* hud);    // row 6

// A volume of the options or the sound view (0..1) as tenths 0..10; a value that is not finite or lies
// outside 0..1 (a damaged memory card) is reported and clamped (not finite gives 0).
s32 volumeTenths(f32 volume, const char* what);
