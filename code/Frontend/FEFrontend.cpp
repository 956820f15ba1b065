#include "Frontend/FEFrontend.h"

#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"

OptionsData OptionsFile;
s8 inCareer = 0;

namespace {
DLState_Enum demoState() {
    return CDemoLoopManager::DLManPtr ? CDemoLoopManager::DLManPtr->getDemoLoopState() : DL_DISABLED;
}
} // namespace

CFrontend::CFrontend(CGameOptions* options, int startScreen, unsigned char* menuResource, void* masterPack)
    : _options(options), _menuResource(menuResource), _masterPack(masterPack) {
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    if (startScreen == SCREEN_START && dl) {
        dl->setDemoLoopState(DL_FRONT_END);
        dl->setStartTimer();
    } else if (startScreen == SCREEN_MAIN_MENU && dl) {
        dl->setDemoLoopState(DL_DISABLED);
    }
}

CFrontend::~CFrontend() {
    // The music's end and five vertical blanks before the race takes the display.
    for (int i = 0; i < 5; ++i) kvWaitForVSync();
    if (demoState() == DL_DISABLED && _options) {
        x_strcpy(_options->WorldFile, "b01.bin");
        _options->trackType = TRACKTYPE_BAJA;
        _options->numHumanPlayers = 1;
        _options->duration = 3;
        _options->timeOrLap = 1;
        _options->cpuRiders = 7;
        _options->isCareer = 0;
        _options->tagMode = 0;
        x_printf("Frontend done, sending WorldFile %s.\n", _options->WorldFile);
    }
    if (_menuResource) x_free(_menuResource);
}

void CFrontend::update() {
    if (demoState() == DL_DISABLED) {
        Frontend_done = 1;
        return;
    }
    kvEngineBeginFrame();
    Frontend_done = static_cast<s8>(CDemoLoopManager::DLManPtr->updateDemoLoopManager(nullptr));
    kvEngineEndFrame();
}
