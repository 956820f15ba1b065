#include "PauseObj.h"

#include "RQGameController.h"
#include "RqGame.h"

u32 CPauseObj::pauseSwitch = 0;
u32 CPauseObj::wantToPause = 0;
CModelObject* CPauseObj::selfPauseObject = nullptr;
u32 CPauseObj::pauseDraw = 1;

CPauseObj::CPauseObj(int* hudIds, unsigned int)
    : pauseObjData{1, 0, 7, 0, 0}, _hudId(hudIds), _playerNum(-1) {
    _unplugged[0] = _unplugged[1] = 0;
    _matrixCam = 0;
    pauseSwitch = 0;
    selfPauseObject = this;
}

CPauseObj::~CPauseObj() {
    pauseSwitch = 0;
    wantToPause = 0;
    if (selfPauseObject == this) selfPauseObject = nullptr;
    pauseDraw = 1;
}

// The menu's rows come with the pause menu.
void CPauseObj::doAction(const CPacket&, float) {}

// The sound view's pause, volumes and playlist come with the pause menu.
void CPauseObj::setPauseSwitch(int matrixCam) {
    _matrixCam = matrixCam;
    if (wantToPause == 0) {
        wantToPause = 1;
        pauseDraw = 1;
        pauseObjData.pauseMenuMode = 1;
        pauseObjData.maxSelections = 7;
        pauseObjData.currentSelected = 0;
    } else {
        _matrixCam = 0;
        wantToPause = 0;
        pauseDraw = 0;
    }
}

void CPauseObj::setUnplugged(unsigned int port, int unplugged) {
    if (port > 1) return;
    _unplugged[port] = unplugged;
    const unsigned other = port ^ 1;
    if (_playerNum == static_cast<int>(port) && unplugged == 0 && _unplugged[other]) {
        CRQGameController* mine = CRqGame::controller[port];
        CRQGameController* theirs = CRqGame::controller[other];
        if (!mine || !theirs) return;
        mine->enablePause(0, 1);
        theirs->enablePause(1, 1);
    }
}
