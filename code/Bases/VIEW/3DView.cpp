#include "Bases/VIEW/3DView.h"

#include "Common/rqnew.h"
#include "base/x_printf.h"
#include "hal/engine.h"

CRecycleBin<C3DView>* C3DView::_recycleBin = nullptr;

C3DView::C3DView(u32 playerNum, u32 numPlayers) {
    if (numPlayers == 0) {
        x_printf("C3DView: no players; one full view\n");
        numPlayers = 1;
    }
    const u16 height = static_cast<u16>(448 / numPlayers);
    const u16 startY = static_cast<u16>(playerNum * height);
    kvDisplayCreateView3D(&_view3d, 0, startY, 640, height, 1.0f, 131072.0f, 1);
    kvDisplayCreateView2D(&_view2d, 0, startY, 640, height, 0.001f, 1);
    viewNum = static_cast<s32>(playerNum);
    kvDisplaySetActiveView(&_view3d);
    if (!_recycleBin) {
        _recycleBin = new CRecycleBin<C3DView>;
        setFileAndLine(_recycleBin, __FILE__, __LINE__);
    }
}

C3DView::~C3DView() {
    x_printf("C3DView Destructor\n");
    delete _recycleBin;
    _recycleBin = nullptr;
}

void C3DView::render() {
    setupCamera();
    CView<C3DView>::render();
}

void C3DView::update(f32 _time) {
    if (_recycleBin) _recycleBin->update(this, _time);
}

CRecycleBin<C3DView>* C3DView::getRecycleBin() { return _recycleBin; }

void C3DView::setupCamera() {}

void C3DView::setNearPlane(f32 clipPlane) {
    kvEngineSetNearPlane(clipPlane);
    _view3d.nearPlane = clipPlane;
}

void C3DView::setFarPlane(f32 clipPlane) {
    kvEngineSetFarPlane(clipPlane);
    _view3d.farPlane = clipPlane;
}
