#include "PauseObj.h"

u32 CPauseObj::pauseSwitch = 0;
CModelObject* CPauseObj::selfPauseObject = nullptr;
u32 CPauseObj::pauseDraw = 1;
