// The race start of one human player: three countdown cards with a count sound each, a half-second
// launch window in which opening the throttle gives a boosted start, the start signal, and a final card
// that shrinks away (a brighter one after a good launch). Player 0's is CRqGame::gameStart, whose
// gameStarted the race frame, the riders, the HUD and the bike sounds read.
//
// Times are seconds of the race clock after gameStartTime, which follows globalTime + 0.25 while the
// pre-race camera flies in.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"
#include "hal/hardware/hprim.h"

class HavokBike;
struct kv_texture_handle;

struct _CGameStartData {
    s32 bikeIDs[8];                  // racers' bike model ids in racer order, -1 for none
    kv_texture_handle* startCardTex; // the card as last uploaded
    s32 cardFramesID[5];             // texture-registry ids of the five cards (sub-files 153-157)
    u32 gameStarted;                 // 1 once the start signal has been given
    f32 gameStartTime;               // globalTime base of the countdown, seconds
};

class CGameStart : public C3DViewObject {
  public:
    CGameStart() : gameStartData{} {}
    // The cards from the master pack, the racers' bike ids (numOfTotalRacers entries) and the player.
    CGameStart(void* masterFile, s32* trackingIDs, u32 playerNum);
    ~CGameStart() override {}

    void render(C3DView* view) override;
    void update(C3DView* view, f32 time) override;
    f32 getRelativeTime() const;

    _CGameStartData gameStartData;
    u32 _playerNum = 0;
    u32 _flags = 0;                // 0x2: a racer has been armed in this launch window
    s32 lastFrame = -1;            // card whose sound the last render played
    C3DView* pFirstView = nullptr; // only this view's render plays sounds
    s32 _countDownScaleVal = 0;    // shrink of the final card, 2 more each render

    static constexpr f32 BOOST_START_TIME = 1.0f; // the launch window opens, s

    // The card for t: 2, 1, 0 over (0, 1.5], then 3, or 4 after a good launch (canBoost 4).
    static s32 cardAt(f32 t, u32 playerCanBoost);

  private:
    HavokBike* bikeOf(u32 racer) const;
};
