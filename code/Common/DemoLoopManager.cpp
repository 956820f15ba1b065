/*
 * Alternates between the front end and demo races by a clock: 30 seconds idle, one call for the
 * loading box, up to 90 seconds of race, then the front end again. updateDemoLoopManager advances
 * the state and returns 1 on the calls that enter or leave the race. setDLGameOptions chooses the
 * next world and writes it into the shared game options. The states share startTime, so each phase
 * depends on when it was last restarted. initDemoArt must run before displayDemoArt, as it sets
 * the logo id and the quad.
 */
#include "Common/DemoLoopManager.h"

#include "Bases/VIEW/3DView.h"
#include "Common/PackTexture.h"
#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "RqGame.h"
#include "main.h"
#include "base/x_clock.h"
#include "base/x_string.h"
#include "hal/display.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

CDemoLoopManager* CDemoLoopManager::DLManPtr = nullptr;

// Indexed by Worlds_Enum, so the rows must keep the enum's order. Each track type is one unbroken
// run, and setDLGameOptions relies on F01 and O01 as the ends of the Baja and indoor runs.
const _worldInfo CDemoLoopManager::wInfo[END_WORLD_ENUMS] = {
    {"b01.bin", TRACKTYPE_BAJA},      {"b02.bin", TRACKTYPE_BAJA},      {"b03.bin", TRACKTYPE_BAJA},
    {"b04.bin", TRACKTYPE_BAJA},      {"b05.bin", TRACKTYPE_BAJA},      {"f01.bin", TRACKTYPE_FREESTYLE},
    {"f02.bin", TRACKTYPE_FREESTYLE}, {"f03.bin", TRACKTYPE_FREESTYLE}, {"f04.bin", TRACKTYPE_FREESTYLE},
    {"i02.bin", TRACKTYPE_INDOOR},    {"i03.bin", TRACKTYPE_INDOOR},    {"i04.bin", TRACKTYPE_INDOOR},
    {"i05.bin", TRACKTYPE_INDOOR},    {"i07.bin", TRACKTYPE_INDOOR},    {"i08.bin", TRACKTYPE_INDOOR},
    {"i09.bin", TRACKTYPE_INDOOR},    {"i10.bin", TRACKTYPE_INDOOR},    {"o01.bin", TRACKTYPE_OUTDOOR},
    {"o03.bin", TRACKTYPE_OUTDOOR},   {"o04.bin", TRACKTYPE_OUTDOOR},   {"o05.bin", TRACKTYPE_OUTDOOR},
    {"o06.bin", TRACKTYPE_OUTDOOR},   {"o07.bin", TRACKTYPE_OUTDOOR},   {"o08.bin", TRACKTYPE_OUTDOOR},
    {"o09.bin", TRACKTYPE_OUTDOOR}};

// By state: the notice lines' positions; rows 0 and 3 are never drawn.
const _text_pos CDemoLoopManager::demo_mode_text[4] = {
    {420, 380, 370, 400, 0}, {100, 180, 52, 200, 0}, {420, 380, 370, 400, 0}, {0, 0, 0, 0, 0}};

namespace {
constexpr f32 kIdleSeconds = 30.0f; // on the start screen before a demo starts
constexpr f32 kDemoSeconds = 90.0f; // of a demo race, from the end of its construction
} // namespace

// The first demos are B05, O01 and I02; Baja then wraps round to B01.
CDemoLoopManager::CDemoLoopManager()
    : forceDemoBreak(0), demoLoopState(DL_FRONT_END), trackType(TRACKTYPE_BAJA), lastIndoor(I02),
      lastBaja(B05), lastOutDoor(O01), lastFreeStyle(F01), creditsDone(0), loopCount(0),
      startTime(x_GetTime()), currentTime(startTime), displayTime(0), fnt(nullptr),
      demoLoopArtTex(nullptr), gtquadDemoArt{}, demoLogoId(-1) {
    DLManPtr = this;
    fnt = kvFontCreateFromFile("frontend\\uni18.fnt", 0);
}

CDemoLoopManager::~CDemoLoopManager() {
    // A manager made later may have taken over the pointer, and it must then keep it.
    if (DLManPtr == this) DLManPtr = nullptr;
}

char* CDemoLoopManager::getWorldString(Worlds_Enum worldEnum) {
    return const_cast<char*>(wInfo[worldEnum].worldString);
}

TrackType CDemoLoopManager::getWorldType(Worlds_Enum worldEnum) { return wInfo[worldEnum].tType; }

void CDemoLoopManager::setDemoLoopState(DLState_Enum state) {
    demoLoopState = state;
    // Clearing demoMode here keeps the options from still marking a race as a demo once the loop
    // is off.
    if (state == DL_DISABLED && CRqGame::gameOptions) CRqGame::gameOptions->demoMode = 0;
}

void CDemoLoopManager::setStartTimer() { startTime = x_GetTime(); }

void CDemoLoopManager::setDLGameOptions() {
    u32 w;
    // The types take turns: outdoor, indoor, Baja, outdoor. No case picks a freestyle world. Each
    // case takes its stored world before stepping it, so w is the world due now and the member the
    // one for that type's next turn.
    switch (trackType) {
    case TRACKTYPE_OUTDOOR:
        w = lastOutDoor;
        lastOutDoor = lastOutDoor + 1 >= END_WORLD_ENUMS ? u32(O01) : lastOutDoor + 1;
        trackType = TRACKTYPE_INDOOR;
        break;
    case TRACKTYPE_INDOOR:
        w = lastIndoor;
        lastIndoor = lastIndoor + 1 >= O01 ? u32(I02) : lastIndoor + 1;
        trackType = TRACKTYPE_BAJA;
        break;
    default:
        w = lastBaja;
        lastBaja = lastBaja + 1 >= F01 ? u32(B01) : lastBaja + 1;
        trackType = TRACKTYPE_OUTDOOR;
        break;
    }
    CGameOptions* o = CRqGame::gameOptions;
    // The rotation has already moved on by here, even when there are no options to fill.
    if (!o) return;
    x_strcpy(o->WorldFile, wInfo[w].worldString);
    o->trackType = wInfo[w].tType;
    o->difficulty = 2;
    // A race has at most 8 racers: after a two-player race the demo takes one computer rider fewer.
    o->cpuRiders = o->numHumanPlayers == 2 ? 6 : 7;
    o->demoMode = 1;
}

u32 CDemoLoopManager::updateDemoLoopManager(C3DView* view) {
    if (demoLoopState == DL_DISABLED) return 0;
    currentTime = x_GetTime();
    const f32 t = currentTime - startTime;
    setDisplayTime(t);
    switch (demoLoopState) {
    case DL_FRONT_END:
        if (t >= kIdleSeconds) {
            // The options are filled one call before the 1 is returned, so the caller finds the
            // world chosen when it acts on that result.
            setDLGameOptions();
            demoLoopState = DL_SHOW_LOADING_BOX;
            // DL_IN_GAME does not restart the clock itself, so loading time counts towards the 90
            // seconds unless setStartTimer is called once the race is built.
            setStartTimer();
            forceDemoBreak = 0;
        }
        displaySoakInfo(0);
        return 0;
    case DL_SHOW_LOADING_BOX:
        if (progressbar) {
            progressbar->x = 221;
            progressbar->y = 387;
        }
        // The loading box state lasts a single call, whether or not a progress bar exists.
        demoLoopState = DL_IN_GAME;
        return 1;
    case DL_IN_GAME:
        if (t < kDemoSeconds && !forceDemoBreak) {
            if (view) displayDemoArt(&view->_view2d);
            displaySoakInfo(0);
            return 0;
        }
        ++loopCount;
        demoLoopState = DL_FRONT_END;
        // A forced break ends just this race; left set, it would also cut the next one short. The
        // clock is not restarted here, so the front end's 30 seconds need a setStartTimer call to
        // begin anew.
        forceDemoBreak = 0;
        return 1;
    default: return 0;
    }
}

void CDemoLoopManager::displaySoakInfo(u32 isLoading) {
    if (demoLoopState == DL_SHOW_LOADING_BOX) return;
    // Loading is treated as state 0, which the next test rejects, so the notice is skipped and
    // only displayVersionNum is called.
    const s32 s = isLoading == 1 ? 0 : static_cast<s32>(demoLoopState);
    if (s > 0 && s < 4 && fnt) {
        kvFontPrintfXY(fnt, demo_mode_text[s].xpos1, demo_mode_text[s].ypos1, "DEMO LOOP");
        kvFontPrintfXY(fnt, demo_mode_text[s].xpos2, demo_mode_text[s].ypos2, "Press START button");
    }
    displayVersionNum(static_cast<DLState_Enum>(s));
}

void CDemoLoopManager::initDemoArt(void* mFile) {
    demoLogoId = addPackTexture(mFile, 248);
    CTexture* logo = CResourceStorage<CTexture>::instance.get(demoLogoId);
    demoLoopArtTex = logo ? kvTextureLoadTextureMem(&logo->fsBitmap) : nullptr;
    if (demoLoopArtTex) kvDisplaySetActiveTexture(demoLoopArtTex);
    // The corners run round the rectangle, 255 wide and 128 high, and st lists the texture corners
    // in the same order. Changing the order of one alone would twist the picture.
    const f32 xy[4][2] = {{-305, -225}, {-50, -225}, {-50, -97}, {-305, -97}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    _kv_vertex* v[4] = {&gtquadDemoArt.v1, &gtquadDemoArt.v2, &gtquadDemoArt.v3, &gtquadDemoArt.v4};
    // w 1 as every 2D quad has: the primitive program's perspective step takes it as the divisor.
    for (int i = 0; i < 4; ++i)
        *v[i] = _kv_vertex{xy[i][0], xy[i][1], 0, 1, st[i][0], st[i][1], 1.0f, 0, 128, 128, 128, 128};
}

void CDemoLoopManager::displayDemoArt(_kv_view* view) {
    // A logo that is not in the registry is not drawn (the upload needs a real texture).
    CTexture* logo = CResourceStorage<CTexture>::instance.get(demoLogoId);
    if (!logo) return;
    // The view, texture and render flags are all set before the draw call, which is handed nothing
    // but the quad.
    kvDisplayActivateView(view);
    demoLoopArtTex = kvTextureLoadTextureMem(&logo->fsBitmap);
    kvDisplaySetActiveTexture(demoLoopArtTex);
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    kvPrimDrawQuad(&gtquadDemoArt);
}
