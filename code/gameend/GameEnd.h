// The race-end screens: laid over the race's last picture once the race is over, until a player picks
// an entry of the end menu. By track type and players: the race results (places, times, best laps,
// retired riders), the freestyle ranking, the tag-mode or two-player freestyle scores, the end menu,
// one player's track bonuses with their turning trophies and the "perfect" picture, and two players'
// running wins and losses. Starting the screens hands the controllers to the end menu.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"
#include "hal/hardware/hprim.h"

struct _font;
struct _kv_view;
struct kv_texture_handle;

struct _CGameEndData {
    kv_texture_handle* resultScreenBarTex;
    s32 resultScreenBarID;
    _kv_quad resultScreenBarPrim;
    kv_texture_handle* resultScreenFrameTex;
    s32 resultScreenFrameID;
    _kv_quad resultScreenFramePrim;
    s32 placeIconID, placeIconID2; // player 1's and player 2's place icons
    s32 bonusIDS[6];               // the trophy's six frames
    u32 gameEndOnOff;              // the screens are on
    _font* statFont18;             // rows
    _font* statFont25;             // titles
    _font* font18Yellow;           // headings
    s32 oldActiveObj;              // the object a controller steered before the end screen
    s32 menuPosX, menuPosY;        // added to every sprite (0, 0)
    s32 perfectID;
    s32 buttonHId; // the menu's highlight bar
};

// The "perfect" picture: centre and half-size.
enum : s32 { P_TEMP_X = -100, P_TEMP_Y = 105, P_TEMP_W = 100, P_TEMP_H = 64 };

class CGameEnd : public C3DViewObject {
  public:
    // view the race's pause view, packedFile the master pack, bikeIds not used, endObjectId the end menu
    // object's model id (this view object's), hudId player 0's HUD model id.
    CGameEnd(_kv_view* view, void* packedFile, int* bikeIds, int endObjectId, int hudId);
    ~CGameEnd() override {} // the fonts are shared records of their names; they stay

    void render(C3DView*) override;
    void update(C3DView*, f32) override {}

    u32 getGameEndInited() const { return gameEndData.gameEndOnOff; }
    void initEndGameStats(); // starts the screens once
    // Hands the human players' controllers to the end menu (keeping the object they steered before),
    // records each racer's place and kind in the options' series entries and unlocks the pads.
    void setGameEndInited(unsigned int on);
    // A sprite centred on (x, y) plus the menu offset; pulse non-zero for the pulsing alpha. The pulse
    // steps on every call. The handle argument is not used.
    void renderSprite(short x, short y, unsigned short halfWidth, unsigned short halfHeight,
                      kv_texture_handle*, int textureId, int pulse);
    // Slot's trophy (turning while earned, faint when not) and its text; the type is not used.
    void drawCurrentBonusPic(int earned, int bonusType, int slot);

    _CGameEndData gameEndData;
    _kv_view* _gameEndView;
    s32 hud_id;
    s32 _trophyDelayCounter[5]; // frames since the last frame change, 0..3
    s32 _trophyFrame[5];        // 0..5
    s32 _trophyRotDelay[5];     // frames to rest before the next turn
    s32 _twoPlayerInited;
    s32 _perfectCountBit;
    s32 _pulseCounter; // -32..32
    s32 _pulseIncer;

  private:
    void raceResults();
    void freestyleRanking();
    void twoPlayerScores(bool tag);
    void endMenu();
    void trackBonuses();
    void twoPlayerTable();
};

// t seconds as minutes and seconds with two decimals ("01.05.50"), minutes capped at 99 and seconds at
// 99.99; prefix comes first ("/" for a best lap).
void formatRaceTime(char* out, u32 size, f32 t, const char* prefix);
