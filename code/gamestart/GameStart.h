// The race start of one human player: countdown cards, launch window and the start signal. Player 0's is
// CRqGame::gameStart, whose gameStarted the race frame, the riders, the HUD and the bike sounds read.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"

struct kv_texture_handle;

struct _CGameStartData {
    s32 bikeIDs[8];                  // racers' bike model ids in racer order, -1 for none
    kv_texture_handle* startCardTex; // the card as last uploaded
    s32 cardFramesID[5];             // texture-registry ids of the five cards
    u32 gameStarted;                 // 1 once the start signal has been given
    f32 gameStartTime;               // globalTime base of the countdown, seconds
};

class CGameStart : public C3DViewObject {
  public:
    CGameStart() : gameStartData{} {}

    _CGameStartData gameStartData;
};
