// The front end as the entry sees it: built over the options record on a menu screen, updated once a
// frame until Frontend_done, and destroyed before the race is built. Until the menus exist it has only
// the start screen's part in the demo loop: the start screen (30) starts the idle timer and the demo loop
// may end it; on any other screen no demo runs and a race of the start values is chosen at once.
#pragma once
#include "base/x_types.h"

class CGameOptions;

// Menu screens the entry opens.
enum : int {
    SCREEN_CAREER_STANDINGS = 2,
    SCREEN_MAIN_MENU = 29,
    SCREEN_START = 30,
    SCREEN_LANGUAGE = 32,
};

// The saved options: the track-bonus status, five bytes a world in world-table order (5 x world + award).
struct OptionsData {
    s8 trackBonuses[25 * 5];
};
extern OptionsData OptionsFile;

// Set by the career screens while a career race is being prepared.
extern s8 inCareer;

class CFrontend {
  public:
    // Takes the menu resource (freed when the front end goes); masterPack stays the caller's.
    CFrontend(CGameOptions* options, int startScreen, unsigned char* menuResource, void* masterPack);
    // Ends the music and, when no demo is chosen, hands the race choice over in the options record.
    ~CFrontend();
    CFrontend(const CFrontend&) = delete;
    CFrontend& operator=(const CFrontend&) = delete;

    void update(); // one front-end frame

    s8 Frontend_done = 0; // non-zero when a race is to start

  private:
    CGameOptions* _options;
    unsigned char* _menuResource;
    void* _masterPack;
};
