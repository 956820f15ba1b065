// A human player's in-race display, a view object in the player's view: the statistics panel, the speed
// meter, the track map, the lap-time delta lines, the off-track countdown, the timed messages (stunt
// panel, hole shot, pickups and awards, freestyle standings) and the 3D direction arrow.
//
// 2D coordinates are those of the view's 2D view: origin at its centre, x right, y down, 640 x 448 on a
// full screen and 640 x 224 in split screen. Texture ids are indices into the texture registry; a draw
// whose texture is not there (or cannot be uploaded) is skipped. The HUD never keeps a pointer to its
// model: every operation looks it up again by id.
#pragma once
#include "Common/rqmath.h"
#include "Views/3DViewObject.h"
#include "base/x_types.h"
#include "hal/hardware/hprim.h"

class CGeometry;
class CHudModel;
class CModelObject;
class CObjectDescription;
class HavokBike;
struct _font;
struct kv_texture_handle;

struct _CHudData {
    kv_texture_handle* speedMeterTex;
    kv_texture_handle* speedNeedleTex; // not used
    s32 speedMeterId;
    s32 speedNeedleId;     // not used
    _font* speedMeterFont; // "uni18.fnt": statistics, delta lines, hole shot, awards
    _kv_quad gtquadSpeedMeter;
    _kv_quad gtquadSpeedNeedle; // not used
    _kv_quad gtquadPreLoadLight;
    _kv_quad gtquadStuntBonusLight;
    _font* digFont; // monospaced digits of the speed meter
    kv_texture_handle* stuntBonusTex;
    s32 stuntBonusId[8];
    kv_texture_handle* nitroLightTex;
    s32 nitroLightId[5];
    _kv_quad gtquadNitroLight;
    s32 radarTrackIDs[10];     // racers' bike model ids in racer order, -1 none
    _kv_line playerBikeMapDot; // not used
    kv_texture_handle* radarMapTex;
    s32 radarId; // the world's map image
    _kv_quad gtquadMap;
    _kv_quad gtquadMapCover; // never drawn
    kv_texture_handle* radarMapTexA;
    s32 radarAId; // map bracket
    _kv_quad gtquadMapBracket;
    kv_texture_handle* blipTex;
    s32 blipID[20];
    _kv_quad gtquadBlit;
    kv_texture_handle* preLoadTex;
    s32 preLoadLightId[3];
    kv_texture_handle* statsTex;
    s32 statsId;
    _kv_quad gtquadStatBox;
    kv_texture_handle* flagBoxTex; // not used
    s32 flagBoxId;                 // not used
    kv_texture_handle* arrowTex;
    s32 arrowId;
    _kv_quad gtquadArrowA; // white
    _kv_quad gtquadArrowB; // red
    CGeometry* arrow3dGeom;
    CObjectDescription* arrow3dDesc;
    CModelObject* arrow3dModel;
    C3DViewObject* arrow3dView; // only on Baja tracks and in tag mode
    s32 arrow3dGeomId;
    s32 arrow3dDescId;
    s32 arrow3dId;
    rqVector3d arrow3dPos;
    s32 wrongWayID;
    s32 offTrackID;
    s32 hudId[2]; // both players' HUD model ids
    s32 playerNum;
    _font* radarMapFont;
    _font* statsFont;   // not used
    u32 frame;          // blip frame, 0..19
    u32 preLoadState;   // the bike's preload report, 0..2
    f32 stuntDelayTime; // race time the bike's current stunt score became positive; 0 none
    u32 holeShotActivated;
    char holeShotPlayerName[20];
    f32 holeShotTimeStamp;
    u32 trackBonusActivated;
    char trackBonusFlavorString[100];
    f32 trackBonusTimeStamp;
    _font* trackBonusFont; // "uni25.fnt": pickups message
    u32 stuntsToHudActivated;
    char stuntsToHudStrings[30][50];
    s32 stuntsToHudStringCounter;
    s32 stuntsToHudMultiCount;
    s32 stuntsToHudMoveCounter; // right edge of the panel text: 500 in, 300 held, 600 out
    s32 stuntsToHudMoveDelay;
    _font* stuntsToHudFont;     // "unism.fnt"
    _font* stuntsToHudFontBlue; // "smblue.fnt": titles and the player's row
    kv_texture_handle* offTrackCountDownTex;
    s32 CoundDownFramesID[5];
    s32 offTrackActive;
    f32 offTrackTimeStamp;
    s32 missedCheckPointActive;
    f32 missedCheckPointTimeStamp;
    s32 wrongWayActive;
    f32 wrongWayTimeStamp;
};

class CHud : public C3DViewObject {
  public:
    // masterFile the master pack, trackingIDs the racers' ten bike ids, hudId the race's two HUD model
    // ids (read once), radarId the world map's texture id, view the player's view, playerNum 0 or 1.
    CHud(void* masterFile, int* trackingIDs, int* hudId, int radarId, C3DView* view, int playerNum);
    ~CHud() override {}

    void render(C3DView* view) override;
    void update(C3DView* view, f32 dt) override;

    // Messages.
    void initFreeStyleStuntData();
    void checkForPosChangeInStuntList(float time);
    void checkHoleShot(float time);
    void checkStuntsToHud(float time);
    void checkForTrackBonusPickups(float time);
    void checkTrackBonus(float time);

    // Gauges, map, countdown and arrow.
    void renderStats(int x, int y);
    void renderSpeedMeter();
    void renderStatBox();
    void renderMap();
    void trackToHud(int, int, float time, C3DView* view); // the two integers are not used
    void renderCountDown(C3DView* view, int f, int label);
    // The camera's eye and basis (view, up and side axes) at each camera set-up.
    void doArrowUpdate(rqVector3d pos, rqVector3d viewAxis, rqVector3d upAxis, rqVector3d sideAxis);

    // "MM.SS.hh" of t seconds: minutes 99 when not below 100 (or negative), seconds 99.99 above 99.99.
    static void formatTime(char* out, u32 size, f32 t);
    // The speed meter's number for a speedometer in world units per second.
    static s32 speedShown(f32 speedometer);

    _CHudData hudData;
    u32 _lastLap = 0;
    f32 _showElapseTimeTimeStamp = 0;
    u32 _showElapseTime = 0;
    s32 _freeStyleChangeActivated = 0;
    s32 _freeStyleStringCounter = 0;
    s32 _freeStyleStringDelay = 0;
    s32 _trackBonusPickupActivated = 0;
    f32 _trackBonusPickupTimeStamp = 0;
    char _trackBonusPickupString[100] = {};
    s32 _trackBonusPickupsRemaining = 999;
    s32 _trackBonusLineCounter = 0;
    s32 _initFreeStyle = 0;
    f32 _countDownScaleVal = 0;
    s32 _countDownActive = 0;
    s32 _countDownOldFrame = -1;

  private:
    CHudModel* model() const; // the model of hudId[playerNum], or null
    HavokBike* bikeOf(const CHudModel* m) const;
    // The texture of registry id `id` uploaded, kept in *keep and made active; null (nothing active
    // changed) when the id names no texture or the upload fails.
    kv_texture_handle* useTexture(s32 id, kv_texture_handle** keep);
    // quad with the texture of `id` and blending and texturing on; nothing without the texture.
    void drawTextured(_kv_quad* quad, s32 id, kv_texture_handle** keep);
    void drawDeltaLines(HavokBike* bike);
    void orientArrow(HavokBike* bike);
    void stuntPanelStep(); // one counter step of the stunt panel, before each line
};
