// The pause object: one per race. It holds the pause flags that the race frame, the model and the views
// read, who owns the pause, which pads are out, and hands a pause over when its owner's pad comes back
// while the other is still out. The controllers start and end the pause and, while it lasts, send it
// their menu packets.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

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
    u8 exitGame;      // 1 once "Exit Race" was confirmed
    u8 restartGame;   // 1 once "Restart Race" was confirmed
};

class CPauseObj : public CDynamicObject {
  public:
    // hudIds: the race's two-entry array of HUD model ids; humanPlayers is not used.
    CPauseObj(int* hudIds, unsigned int humanPlayers);
    ~CPauseObj() override;

    // Menu input of the owning controller.
    void doAction(const CPacket& pkt, float currentTime) override;
    // Starts a pause while none is wanted, else ends it; matrixCam 1 for the trick camera.
    void setPauseSwitch(int matrixCam);
    // Records pad port's plug state (0 in, non-zero out). When the owner's pad is back while the other
    // port's is still out, the pause moves to the other player without being lifted.
    void setUnplugged(unsigned int port, int unplugged);

    _CPauseObjData pauseObjData;
    int* _hudId;
    int _playerNum;    // port owning the pause, -1 nobody
    int _unplugged[2]; // by port
    int _matrixCam;    // non-zero while the pause belongs to the trick camera

    static u32 pauseSwitch;               // 1 while the race is frozen this frame (wantToPause a frame late)
    static u32 wantToPause;               // a pause is wanted
    static CModelObject* selfPauseObject; // the only object updated while paused
    static u32 pauseDraw;                 // 1 at start; 0 while paused keeps the first camera moving
};
