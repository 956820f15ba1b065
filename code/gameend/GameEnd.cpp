#include "gameend/GameEnd.h"

#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "hal/control.h"

CGameEnd::CGameEnd(_kv_view* view, void*, int*, int endObjectId, int hudId)
    : _view(view), _endObjectId(endObjectId), _hudId(hudId) {}

void CGameEnd::initEndGameStats() {
    if (!getGameEndInited()) setGameEndInited(1);
}

void CGameEnd::setGameEndInited(unsigned int on) {
    if (!on) return;
    gameEndOnOff = 1;
    for (u32 i = 0; i < CRqGame::numOfHumanRacers && i < 2; ++i) {
        CRQGameController* c = CRqGame::controller[i];
        if (!c) continue;
        c->setState(STATE_ENDGAME);
        oldActiveObj = c->_activeObject;
        c->_activeObject = _endObjectId;
    }
    if (CGameOptions* o = CRqGame::gameOptions)
        for (u32 i = 0; i < CRqGame::numOfTotalRacers && i < 8; ++i)
            if (HavokBike* b = CRqGame::bike[i]) {
                o->sInfo[i].riderPos = b->bikeStats.getRacePosition();
                o->sInfo[i].isHuman = b->isCPU;
            }
    kvControlUnlockPads();
}
