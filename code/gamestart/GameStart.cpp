/*
 * Runs one player's countdown from the race clock and draws its cards. While the pre-race camera
 * flies in, update keeps moving gameStartTime forward; after that the time since gameStartTime
 * decides everything. update first arms bikes through canBoost, then settles the launch results
 * and gives the start signal once. render works out the card from the same clock and the player's
 * canBoost, so the settled result picks the final card. Bikes are reached through their model ids
 * each time, not through kept pointers.
 */
#include "gamestart/GameStart.h"

#include "Audio/SoundFactory.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "Common/PackTexture.h"
#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "hal/display.h"
#include "hal/render.h"
#include "hal/texture.h"

namespace {
constexpr u32 kArmed = 0x2;
constexpr u32 kPreRaceCamera = 5;  // CCamera Mode while the camera flies in
constexpr f32 kCameraLead = 0.25f; // the count starts this long after the fly-in, s
constexpr f32 kIdleAfter = 15.0f;  // the object does nothing more after this, s
constexpr f32 kWindowEnd = 1.5f;   // the launch window closes and the start signal is given, s
constexpr f32 kLastCardEnd = 2.5f; // the final card is drawn until then, s

bool demoRace() {
    return CDemoLoopManager::DLManPtr && CDemoLoopManager::DLManPtr->getDemoLoopState() != DL_DISABLED;
}
} // namespace

CGameStart::CGameStart(void* masterFile, s32* trackingIDs, u32 playerNum) : gameStartData{} {
    gameStartData.gameStartTime = globalTime;
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CGameOptions* o = CRqGame::gameOptions;
    // A race with one human player resumes the bonus progress saved for its world.
    if (o && o->numHumanPlayers == 1) {
        // An unknown world has no saved row: its progress stays as the race start cleared it.
        const s32 w = o->getWorldIndex(o->WorldFile);
        if (w >= 0)
            for (int i = 0; i < 5; ++i) o->trackBonusAwardsFinished[i] = OptionsFile.trackBonuses[w][i];
    }
    for (u32 i = 0; i < 5; ++i) gameStartData.cardFramesID[i] = addPackTexture(masterFile, 153 + i);
    // trackingIDs is read only up to numOfTotalRacers; the other slots get -1, which bikeOf turns
    // into null.
    for (u32 i = 0; i < 8; ++i)
        gameStartData.bikeIDs[i] = trackingIDs && i < CRqGame::numOfTotalRacers ? trackingIDs[i] : -1;
    _playerNum = playerNum;
    _flags = 0;
}

// Negative while the camera flies in and for the first quarter second after it.
f32 CGameStart::getRelativeTime() const { return globalTime - gameStartData.gameStartTime; }

// Null for a racer number above 7, an empty slot, an id outside the model's objects, or an object
// that is not a HavokBike, so callers must test the result.
HavokBike* CGameStart::bikeOf(u32 racer) const {
    const s32 id = racer < 8 ? gameStartData.bikeIDs[racer] : -1;
    CModel* m = CModel::modelPtr;
    if (id < 0 || !m || static_cast<size_t>(id) >= m->objects.size()) return nullptr;
    return dynamic_cast<HavokBike*>(m->objects[static_cast<size_t>(id)]);
}

// Upper bounds are inclusive: t = 0.5 still gives card 2, t = 1.2 gives 0, and t = 2.0 gives 3, or
// 4 when canBoost is 4. The result also indexes cardFramesID, so it must stay within 0 to 4.
s32 CGameStart::cardAt(f32 t, u32 playerCanBoost) {
    if (t <= 0.5f) return 2;
    if (t <= 1.0f) return 1;
    if (t <= kWindowEnd) return 0;
    return playerCanBoost == 4 ? 4 : 3;
}

void CGameStart::update(C3DView* view, f32) {
    CModel* m = CModel::modelPtr;
    if (view && m && view->_cameraID >= 0 && static_cast<size_t>(view->_cameraID) < m->objects.size()) {
        auto* cam = dynamic_cast<CCamera*>(m->objects[static_cast<size_t>(view->_cameraID)]);
        if (cam && cam->Mode == kPreRaceCamera) {
            // Set again on each update of the fly-in, which holds the relative time at -0.25. The
            // count therefore starts a quarter second after the last such update, however long the
            // flight took.
            gameStartData.gameStartTime = globalTime + kCameraLead;
            return;
        }
    }
    const f32 t = globalTime - gameStartData.gameStartTime;
    if (t >= kIdleAfter) return;
    // Clearing the flag before the window lets the window begin with no racer armed.
    if (t < BOOST_START_TIME) _flags &= ~kArmed;
    if (t >= BOOST_START_TIME && t <= kWindowEnd) {
        // The first bike still at 0 is armed, then only the human players' bikes.
        for (u32 i = 0; i < 8; ++i) {
            HavokBike* b = bikeOf(i);
            if (!b) continue;
            // With two human racers and every bike at 0, bike 0 is armed because the flag is
            // clear, bike 1 because 1 < 2, and bike 2 is passed over. The canBoost test keeps a
            // bike that has already moved on from being set back to 1.
            if ((!(_flags & kArmed) || i < CRqGame::numOfHumanRacers) && b->canBoost == 0) {
                _flags |= kArmed;
                b->canBoost = 1;
            }
        }
    }
    // At exactly 1.5 s the arming block above runs too, and a bike armed there is disarmed here in
    // the same update. The loop repeats until the object goes idle, but results 4 and 5 match none
    // of its cases and so stay.
    if (t >= kWindowEnd) {
        for (u32 i = 0; i < 8; ++i) {
            HavokBike* b = bikeOf(i);
            if (!b) continue;
            if (b->canBoost == 2)
                b->canBoost = 4;
            else if (b->canBoost == 3)
                b->canBoost = 5;
            else if (b->canBoost == 1)
                b->canBoost = 0;
        }
        // gameStarted makes this happen once; without it the race and lap start times would move
        // forward on every update.
        if (!gameStartData.gameStarted) {
            for (u32 i = 0; i < 8; ++i)
                if (HavokBike* b = bikeOf(i)) b->startRace = 1;
            gameStartData.gameStarted = 1;
            // A demo race leaves the controller's state alone. The player number is checked before
            // it indexes the controllers.
            if (!demoRace() && _playerNum < 2 && CRqGame::controller[_playerNum])
                CRqGame::controller[_playerNum]->setState(STATE_BIKE);
            CStats::startTime = globalTime;
            if (HavokBike* own = bikeOf(_playerNum)) own->bikeStats._currentLapTimeStamp = globalTime;
        }
    }
}

void CGameStart::render(C3DView* view) {
    if (demoRace() || CPauseObj::pauseSwitch == 1) return;
    const f32 t = globalTime - gameStartData.gameStartTime;
    if (t <= 0.0f || t > kIdleAfter) return;
    HavokBike* own = bikeOf(_playerNum);
    const s32 card = cardAt(t, own ? own->canBoost : 0);
    if (!pFirstView) pFirstView = view;
    // The sound belongs to a change of card, not to a frame, and a second view drawing the same
    // object does not repeat it.
    if (view == pFirstView && card != lastFrame) {
        if (card <= 2) {
            CSoundFactory::triggerKivaSound(CRQSoundIDs::countLId);
            CSoundFactory::triggerKivaSound(CRQSoundIDs::countRId);
        } else {
            CSoundFactory::triggerKivaSound(CRQSoundIDs::goLId);
            CSoundFactory::triggerKivaSound(CRQSoundIDs::goRId);
        }
        lastFrame = card;
    }
    // This return comes after the sound code, so lastFrame stays current even when no card is
    // drawn.
    if (t >= kLastCardEnd || !view) return;
    kvDisplayActivateView(&view->_view2d);
    // A card that is not in the registry is drawn untextured (the upload needs a real texture).
    CTexture* tex = CResourceStorage<CTexture>::instance.get(gameStartData.cardFramesID[card]);
    gameStartData.startCardTex = tex ? kvTextureLoadTextureMem(&tex->fsBitmap) : nullptr;
    kvDisplaySetActiveTexture(gameStartData.startCardTex);
    f32 hw = 64, hh = 32;
    if (card >= 3) {
        // The shrink advances per render, not by time. The first render of the final card gives
        // half-sizes 94 and 31, the tenth 76 and 22.
        _countDownScaleVal += 2;
        hw = 96.0f - static_cast<f32>(_countDownScaleVal);
        hh = 32.0f - static_cast<f32>(_countDownScaleVal / 2);
    }
    _kv_quad q{};
    // The corners lie around the view's origin and run in the same order as the texture
    // coordinates below, so the card shrinks towards its centre.
    const f32 xy[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    for (int i = 0; i < 4; ++i)
        *v[i] = _kv_vertex{xy[i][0], xy[i][1], 0, 1.0f, st[i][0], st[i][1], 1.0f, 0, 128, 128, 128, 128};
    if (gameStartData.startCardTex) {
        kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    } else {
        // Texturing is switched off explicitly, since an earlier draw may have left it on.
        kvRenderContextDisable(KV_RENDER_TEXTURE);
        kvRenderContextEnable(KV_RENDER_ALPHA);
    }
    kvPrimDrawQuad(&q);
}
