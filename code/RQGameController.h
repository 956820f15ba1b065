// The race's pad controller, one per human player. Twice a race frame it turns the player's virtual pad
// into packets for whatever the player steers now: the bike (through the embedded bike controller), the
// pause object, the race-end object, or the bike again on the start line. It also pauses by holding the
// pause control, runs the trick camera (one-player races), switches the follow view by holding the
// camera control, drives the pad's motors and keeps the pause straight while pads are pulled and put
// back.
#pragma once
#include "Bases/CONTROLLER/controller.h"
#include "BikeController.h"
#include "base/x_types.h"

#include <vector>

enum controllerState {
    STATE_BIKE = 0,
    STATE_FREECAM = 1,
    STATE_DEMOLOOP = 2,
    STATE_PAUSED = 3,
    STATE_PREGAME = 4,
    STATE_ENDGAME = 5,
    STATE_CAPTURE = 6
};

enum endGameActions {
    ENDGAMEACTION_NOACTION = 0,
    ENDGAMEACTION_UP = 1,
    ENDGAMEACTION_DOWN = 2,
    ENDGAMEACTION_LEFT = 3,
    ENDGAMEACTION_RIGHT = 4,
    ENDGAMEACTION_CONFIRM = 5,
    ENDGAMEACTION_NUMSTATES = 6
};

class CRQGameController : public CController {
  public:
    CRQGameController(unsigned int padNumber, unsigned int preset);
    virtual ~CRQGameController();

    // One input step: nothing while locked.
    void PadActionToInputActions(unsigned int digital, int* analog, std::vector<CPacket>& packets) override;
    void setBikeId(int id) { bikeController.bikeID = id; }
    void setState(controllerState state);
    // Starts or ends this player's pause; unplugged 1 from the pad-removed handler, keepSwitch 1 for a
    // hand-over (the race stays frozen).
    void enablePause(int unplugged, int keepSwitch);
    void isPluggedIn(); // this pad is connected again
    void setActuators(unsigned int motor0, unsigned int motor1);
    void stopActuators();
    u32 isActuatorAlive() const { return motorsActive; }

    void processForBike(std::vector<CPacket>& packets);
    void processForCamera(std::vector<CPacket>&) {}
    void processForPause(std::vector<CPacket>& packets);
    void processForDemoLoop(std::vector<CPacket>& packets);
    void processForPreGame(std::vector<CPacket>& packets);
    void processForEndGame(std::vector<CPacket>& packets);

    CBikeController bikeController;
    u32 frameCounterForRand; // input steps taken while unlocked; reseeds the random generator
    s32 prevObjID;           // _activeObject saved while paused, -1 none
    s32 cameraId;
    s32 pauseId;
    s32 hudId;
    s32 endGameId;
    controllerState controlState;
    controllerState prevControlState; // state to return to after a pause
    u32 motorsActive;
    u32 controllerLastDir; // last stick direction taken in a menu: 0 up, 1 down, 2 left, 3 right, 4 none
    s32 lockedController;  // non-zero: all input is ignored
    u32 bikeState, bikeButtons;
    u32 pauseState, pauseButtons; // action set last sent, menu button bits
    u32 pauseSelect;              // virtual control of the menu confirm (the preset's Cross)
    u32 pauseWait;                // pause-hold counter
    s32 canBoost;                 // 1 once the pre-race fly-in was skipped
    u32 demoLoopState, demoLoopButtons, cameraState, cameraButtons;
    u32 preGameState, preGameButtons;
    u32 endGameState, endGameButtons;
    u32 sel4Frames;
    u32 sel2Frames; // camera-hold counter
    u8 pressed[10]; // the amounts that go into the packets

  private:
    void processMenu(u32& buttons, u32& state, bool confirmCounts, std::vector<CPacket>& packets);
};
