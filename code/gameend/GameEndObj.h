// The race-end menu object: the end screen's two entries (quit, restart) as a model object that the
// human players' controllers send their packets to once the race is over. It acts on nothing yet.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "base/x_types.h"

class CGameEndObj : public CDynamicObject {
  public:
    explicit CGameEndObj(int pauseObjectId);
    ~CGameEndObj() override {}

    void doAction(const CPacket&, float) override {}

    s32 endGameMode = 4;
    s32 endGameMaxSelections = 2;
    s32 currentSelected = 0; // 0 left, 1 right
    s32 pauseID;             // model id of the race's pause object
};
