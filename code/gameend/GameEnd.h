// The race-end screens. They draw nothing yet; the race's end check starts them once.
#pragma once
#include "base/x_types.h"

struct _kv_view;

class CGameEnd {
  public:
    // view the race's pause view, packedFile the master pack, bikeIds not used, endObjectId the end menu
    // object's model id, hudId player 0's HUD model id.
    CGameEnd(_kv_view* view, void* packedFile, int* bikeIds, int endObjectId, int hudId);
    ~CGameEnd() {}

    u32 getGameEndInited() const { return gameEndOnOff; }
    void initEndGameStats(); // starts the screens once
    // Hands the human players' controllers to the end menu (keeping the object they steered before),
    // records each racer's place and kind in the options' series entries and unlocks the pads.
    void setGameEndInited(unsigned int on);

    _kv_view* _view;
    s32 _endObjectId;
    s32 _hudId;
    u32 gameEndOnOff = 0;
    s32 oldActiveObj = -1; // the object a controller steered before the end screen
};
