#include "Hud/Hud.h"

CHud::CHud(void*, int*, int* hudId, int radarId, C3DView*, int playerNum)
    : _radarId(radarId), _playerNum(playerNum) {
    if (hudId) {
        _hudId[0] = hudId[0];
        _hudId[1] = hudId[1];
    }
}

void CHud::doArrowUpdate(rqVector3d, rqVector3d, rqVector3d, rqVector3d) {}
