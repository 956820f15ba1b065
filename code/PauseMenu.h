// The pause menu's drawing, a view object bound to the pause object: the trick-camera notice, the
// controller-removed plate and message, and the menu with its pulsing highlight bar and its two
// confirmations, all in the race's full-screen pause view.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"

struct _font;
struct _kv_view;
struct kv_texture_handle;

struct _CPauseMenuData {
    s16 pauseMenuPosX, pauseMenuPosY; // offset of the highlight bar (the race passes 0, 0)
    kv_texture_handle* backPlateTexture;
    s32 blackPlateId;
    s32 blackPlateUnpluggedId;
    kv_texture_handle* backPlateUnpluggedTexture;
    s32 buttonHId; // the highlight bar
    _font* pauseFont;
};

// Layout of the menu (view units, y down; rows 25 apart).
enum : s32 {
    T_Y_POS_TEXT = -109, // text row 0
    T_OFFSET_TEXT = 25,
    T_X_BAR = 0,
    T_Y_BAR = -84, // bar centre on row 0
    T_OFFSET_BAR = 25,
    T_BAR_W = 144, // half-width
    T_BAR_H = 12,  // half-height
    TWO_LINE_OFFSET = 14
};

class CPauseMenu : public C3DViewObject {
  public:
    // pauseObjectId the pause object's model id; view the race's full-screen pause view; packedFile the
    // master pack (its plates, bar and font).
    CPauseMenu(int pauseObjectId, _kv_view* view, void* packedFile, short posX, short posY);
    // The textures stay in the registry (the race empties it) and the font record stays: a font made
    // from a pack image is shared by every user of its name.
    ~CPauseMenu() override {}

    void render(C3DView*) override;
    void update(C3DView*, f32) override {}
    // The pulsing highlight bar centred on (x, y) plus the menu offset; the handle argument is not used.
    void renderSprite(short x, short y, unsigned short halfWidth, unsigned short halfHeight,
                      kv_texture_handle*, int textureId);

    _CPauseMenuData pauseMenuData;
    _kv_view* _pauseView;
    s32 _pulseCounter = 0; // -32..32
    s32 _pulseIncer = 8;
};

// One quad of registry texture textureId with corners (x0, y0) top left to (x1, y1) bottom right,
// texture corners (0, 0) to (1, 1), colour rgb and alpha a at every corner, alpha blending and texturing
// on. A texture id outside the registry draws nothing; the loaded handle, or null.
kv_texture_handle* drawOverlayQuad(s32 textureId, f32 x0, f32 y0, f32 x1, f32 y1, u32 r, u32 g, u32 b, u32 a);
// The next value of a highlight pulse: counter + step, the step turning at 30 and -30.
s32 stepPulse(s32& counter, s32& step);
// A font from the first sub-file of label of the master pack under name, spacing 0; null without it.
_font* overlayFont(void* packedFile, u32 label, const char* name);
