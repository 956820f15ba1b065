// The race-end menu object: the end screen's two entries side by side (left "Quit To Main", or
// "Continue" in a career race; right "Restart Race") as a model object that the human players'
// controllers send their packets to once the race is over. Confirming stores a single player's track
// bonuses in the saved options and asks the race, through the pause object, to finish or restart.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

class CGameEndObj : public CDynamicObject {
  public:
    // pauseObjectId: model id of the race's pause object. Fills both entries' texts.
    explicit CGameEndObj(int pauseObjectId);
    ~CGameEndObj() override {}

    void update(float) override {}
    // LEFT/RIGHT move the highlight (wrapping), then CONFIRM carries the entry out.
    void doAction(const CPacket& pkt, float currentTime) override;
    void doSelectedAction();

    s32 endGameMode = 4;
    s32 endGameMaxSelections = 2;
    s32 currentSelected = 0; // 0 left, 1 right
    s32 pauseID;             // model id of the race's pause object
};

// The end menu's entries, NUL-terminated: row 0 left, row 1 right.
extern char EGMenuString[2][30];
// Row 0 in the options' language (the career form while isCareer); another language leaves it.
void setEGMenuQuit();
void setEGMenuRestart(); // row 1
