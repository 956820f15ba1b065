#include "Common/DemoLoopManager.h"

CDemoLoopManager* CDemoLoopManager::DLManPtr = nullptr;

CDemoLoopManager::CDemoLoopManager() : forceDemoBreak(0), demoLoopState(DL_FRONT_END) { DLManPtr = this; }

CDemoLoopManager::~CDemoLoopManager() {
    if (DLManPtr == this) DLManPtr = nullptr;
}
