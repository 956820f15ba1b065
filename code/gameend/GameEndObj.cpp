#include "gameend/GameEndObj.h"

CGameEndObj::CGameEndObj(int pauseObjectId) : pauseID(pauseObjectId) {}
