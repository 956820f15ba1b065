#include "PauseMenu.h"

CPauseMenu::CPauseMenu(int pauseObjectId, _kv_view* view, void*, short posX, short posY)
    : C3DViewObject(pauseObjectId, 0), _view(view), _posX(posX), _posY(posY) {}
