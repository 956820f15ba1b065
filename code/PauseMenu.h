// The pause menu's drawing, a view object bound to the pause object. It draws nothing yet.
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"

struct _kv_view;

class CPauseMenu : public C3DViewObject {
  public:
    // pauseObjectId the pause object's model id; view the race's full-screen pause view.
    CPauseMenu(int pauseObjectId, _kv_view* view, void* packedFile, short posX, short posY);
    ~CPauseMenu() override {}

    void render(C3DView*) override {}
    void update(C3DView*, f32) override {}

    _kv_view* _view;
    s16 _posX, _posY;
    s32 _pulseCounter = 0;
    s32 _pulseIncer = 8;
};
