/*
 * Connects a player's strip of the frame to the camera that looks into it and to the shared bin of
 * 3D view objects. The camera is looked up by id in the model's list at each render, so a removed
 * camera stops the drawing instead of leaving a stale pointer. Once a destructor has deleted the
 * bin, update does nothing until a new view makes another.
 */
#include "Bases/VIEW/3DView.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"

#include "Common/rqnew.h"
#include "base/x_printf.h"
#include "hal/engine.h"

CRecycleBin<C3DView>* C3DView::_recycleBin = nullptr;

namespace {
// The camera object _cameraID names, or null (with one message) when it names nothing of that class.
CCamera* viewCamera(s32 id) {
    // Reading modelPtr directly, not through getModelPtr, keeps a render from creating a model.
    CModel* model = CModel::modelPtr;
    CCamera* cam = nullptr;
    if (model && id >= 0 && static_cast<size_t>(id) < model->objects.size())
        cam = dynamic_cast<CCamera*>(model->objects[id]);
    if (!cam) x_printf("C3DView: camera %d is not a camera object; nothing drawn\n", id);
    return cam;
}
} // namespace

C3DView::C3DView(u32 playerNum, u32 numPlayers) {
    if (numPlayers == 0) {
        x_printf("C3DView: no players; one full view\n");
        numPlayers = 1;
    }
    // Integer division drops the remainder: three players would get 149 rows each, starting at 0,
    // 149 and 298, with row 447 left to none.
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
    if (!viewCamera(_cameraID)) return; // nothing drawn without a camera
    setupCamera();
    CView<C3DView>::render();
}

void C3DView::update(f32 _time) {
    if (_recycleBin) _recycleBin->update(this, _time);
}

CRecycleBin<C3DView>* C3DView::getRecycleBin() { return _recycleBin; }

void C3DView::setupCamera() {
    if (CCamera* cam = viewCamera(_cameraID)) cam->setupCamera(this);
}

void C3DView::setNearPlane(f32 clipPlane) {
    kvEngineSetNearPlane(clipPlane);
    _view3d.nearPlane = clipPlane;
}

void C3DView::setFarPlane(f32 clipPlane) {
    kvEngineSetFarPlane(clipPlane);
    _view3d.farPlane = clipPlane;
}
