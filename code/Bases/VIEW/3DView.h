// The drawing view of one screen: a 3D display view and a 2D overlay view over the player's strip of the
// 640 x 448 frame, looking through the camera object _cameraID. All 3D views share one recycle bin: the
// first view made creates it, the first view destroyed deletes it with every 3D view object.
#pragma once
#include "Bases/VIEW/view.h"
#include "base/x_types.h"
#include "hal/display.h"

class C3DView : public CView<C3DView> {
  public:
    // numPlayers 1: one full-height view; 2: strips of 224 rows at y 0 and 224 (playerNum 0 or 1).
    C3DView(u32 playerNum, u32 numPlayers);

    void render() override;          // the camera first, then each object of this view
    void update(f32 _time) override; // every 3D view object of every screen, through the shared bin
    CRecycleBin<C3DView>* getRecycleBin() override;
    virtual ~C3DView();
    // Loads the camera object _cameraID into this view (CCamera::setupCamera).
    virtual void setupCamera();

    void setNearPlane(f32 clipPlane);
    void setFarPlane(f32 clipPlane);

    _kv_view _view3d;
    _kv_view _view2d;
    s32 viewNum; // player the view was made for

    static CRecycleBin<C3DView>* _recycleBin;
};
