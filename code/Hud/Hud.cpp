/*
 * Draws one player's overlay during the race: gauges, race figures, radar map, countdowns and
 * messages, and aims the 3D direction arrow. The constructor loads textures and fonts from the
 * master pack and lays out the fixed quads. After that, update advances the timers and render
 * draws, both reaching their data through model() and bikeOf(). The messages are small state
 * machines built from an active flag, a time stamp or step counters, and a stamp of 0 means not
 * started. Fonts and render state are shared, so the order of the drawing steps matters.
 */
#include "Hud/Hud.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/PackTexture.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "Models/HavokBike.h"
#include "Models/HavokPickupObject.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"
#include "gameend/GameEnd.h"
#include "gamestart/GameStart.h"
#include "hal/display.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "particle/random.h"
#include "util/font/font.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr u32 kBlend = KV_RENDER_ALPHA | KV_RENDER_TEXTURE; // render-context flags 6
constexpr f32 kNoLapYet = 100000000.0f;                     // fastestLapTime before the first lap

// Language index 0..4 of the options (English when there are none or the value is out of range).
s32 language() {
    const CGameOptions* o = CRqGame::gameOptions;
    return o && o->_language >= 0 && o->_language < 5 ? o->_language : 0;
}

// No loop manager, or one in the disabled state, counts as a normal race. The message methods use
// this to stay silent during demos.
bool demoRace() {
    return CDemoLoopManager::DLManPtr && CDemoLoopManager::DLManPtr->getDemoLoopState() != DL_DISABLED;
}
bool gameEndBegun() { return CRqGame::gameEnd && CRqGame::gameEnd->getGameEndInited() == 1; }
bool paused() { return CPauseObj::pauseSwitch == 1; }
// Without a start-sequence object the race counts as started, so the standings panel is not held
// on screen waiting for it.
bool raceStarted() { return !CRqGame::gameStart || CRqGame::gameStart->gameStartData.gameStarted; }
bool splitScreen() { return CRqGame::splitScreen == 1; }
TrackType trackType() { return CRqGame::gameOptions ? CRqGame::gameOptions->trackType : TRACKTYPE_BAJA; }
bool tagMode() { return CRqGame::gameOptions && CRqGame::gameOptions->tagMode == 1; }

// Turns an id into an object of the model. No model, a negative id (-1 marks an unset one here) or
// an id past the end gives null, so callers can pass unset ids and test just the result.
CModelObject* objectOf(s32 id) {
    CModel* m = CModel::modelPtr;
    if (!m || id < 0 || static_cast<size_t>(id) >= m->objects.size()) return nullptr;
    return m->objects[static_cast<size_t>(id)];
}

// The id is the object's position in the list: pushed onto a list of 12 it gets id 12. An id kept
// by the HUD therefore stays right only while the objects before it keep their places.
s32 addObject(CModelObject* o) {
    CModel* m = CModel::getModelPtr();
    m->objects.push_back(o);
    return static_cast<s32>(m->objects.size()) - 1;
}

// Bounded copy that always terminates (the sources may come from files or other records).
void copyText(char* dst, u32 size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

// Corners run v1 (x0, y0), v2 (x1, y0), v3 (x1, y1), v4 (x0, y1). With uv false the s, t and q of
// the vertices are left untouched, so the caller must fill them before a textured draw, as
// renderMap does for the map quad.
void setQuad(_kv_quad* q, f32 x0, f32 y0, f32 x1, f32 y1, bool uv, u32 r, u32 g, u32 b, u32 a) {
    _kv_vertex* v[4] = {&q->v1, &q->v2, &q->v3, &q->v4};
    const f32 xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i]->x = xy[i][0];
        v[i]->y = xy[i][1];
        v[i]->w = 1.0f; // the 2D transform divides by it
        if (uv) {
            v[i]->s = st[i][0];
            v[i]->t = st[i][1];
            v[i]->q = 1.0f;
        }
        v[i]->r = r, v[i]->g = g, v[i]->b = b, v[i]->a = a;
    }
}

// Four corners, texture coordinates (0, 0), (1, 0), (1, 1), (0, 1), q 1 and one colour.
void setCorners(_kv_quad* q, const f32 (&xy)[4][2], u32 r, u32 g, u32 b, u32 a) {
    // The empty rectangle is there for w, the texture coordinates and the colour. It also writes x
    // and y, so the real corners must be stored after this call.
    setQuad(q, 0, 0, 0, 0, true, r, g, b, a);
    _kv_vertex* v[4] = {&q->v1, &q->v2, &q->v3, &q->v4};
    for (int i = 0; i < 4; ++i) v[i]->x = xy[i][0], v[i]->y = xy[i][1];
}

_font* packFont(void* pack, u32 label, const char* name) {
    CFileManager* fm = CFileManager::fileManagerPtr;
    // The file manager is used only when there is a pack, and it must exist by then; the
    // constructor creates one before it loads the first font.
    void* data = pack ? fm->loadSubFileLabel(pack, label, 0) : nullptr;
    _font* f = data ? kvFontCreateFromPointer(name, data, 0, 0) : nullptr;
    if (!f) {
        x_printf("ERROR: HUD font \"%s\" (label %u of the master pack) is missing\n", name, label);
        return nullptr;
    }
    kvFontSetSpacing(f, 0);
    return f;
}

void setAlign(_font* f, s32 a) {
    if (f) kvFontSetHorizontalAlignment(f, a);
}

// Minutes and seconds of a clock: minutes 99 outside 0..99, seconds at most 99.99.
void splitTime(f32 t, s32& m, f32& s) {
    const f32 whole = x_floor(t / 60.0f);
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined. 83.5 gives 1 minute and 23.5 seconds; 6030 gives whole 100, so the minutes
    // show 99 while the seconds are still 30.
    m = whole >= 0.0f && whole < 100.0f ? static_cast<s32>(whole) : 99;
    s = t - 60.0f * whole;
    if (s > 99.99f) s = 99.99f;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction, lookups, frame update and drawing.

CHud::CHud(void* masterFile, int* trackingIDs, int* hudId, int radarId, C3DView* view, int playerNum)
    : hudData{} {
    _CHudData& d = hudData;
    d.arrow3dPos = rqVector3d(0, 0, 0);
    // With -1 in both slots model() finds no object, so update and render return early when no HUD
    // ids are passed in.
    d.hudId[0] = d.hudId[1] = -1;
    // 600 is the resting place of the stunt panel: stuntPanelStep moves it no further out, and
    // checkStuntsToHud takes 600 as the sign that a panel has finished.
    d.stuntsToHudMoveCounter = 600;
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;

    d.speedMeterId = addPackTexture(masterFile, 196);
    d.radarId = radarId;
    d.playerNum = playerNum;
    if (hudId) d.hudId[0] = hudId[0], d.hudId[1] = hudId[1];
    d.radarAId = addPackTexture(masterFile, 193);
    if (trackType() == TRACKTYPE_FREESTYLE) {
        // This calls model(), so playerNum and hudId must already be stored, and the HUD model
        // object must already be in the model. Otherwise the standings stay unfilled.
        initFreeStyleStuntData();
        d.statsId = addPackTexture(masterFile, 241);
    } else {
        d.statsId = addPackTexture(masterFile, splitScreen() ? 194 : 197);
    }
    d.arrowId = addPackTexture(masterFile, 201);
    for (u32 i = 0; i < 3; ++i) d.preLoadLightId[i] = addPackTexture(masterFile, 190 + i);
    for (u32 i = 0; i < 8; ++i) d.stuntBonusId[i] = addPackTexture(masterFile, 228 + i);
    for (u32 i = 0; i < 5; ++i) d.nitroLightId[i] = addPackTexture(masterFile, 236 + i);
    // Twenty consecutive sub-files, 202 to 221, are the animation frames of the current gate's
    // blip; update counts hudData.frame through 0..19 to select one.
    for (u32 i = 0; i < 20; ++i) d.blipID[i] = addPackTexture(masterFile, 202 + i);

    d.speedMeterFont = packFont(masterFile, 11, "uni18.fnt");
    d.trackBonusFont = packFont(masterFile, 12, "uni25.fnt");
    d.stuntsToHudFont = packFont(masterFile, 13, "unism.fnt");
    d.stuntsToHudFontBlue = packFont(masterFile, 16, "smblue.fnt");
    d.digFont =
        splitScreen() ? packFont(masterFile, 17, "digsm.fnt") : packFont(masterFile, 10, "digital.fnt");
    if (d.digFont) kvFontSetMonoSpacing(d.digFont);
    d.radarMapFont = packFont(masterFile, 11, "uni18.fnt");

    // A tracking array that is passed in must hold ten ids. Entry 0 is the object the radar map
    // centres on, and renderMap skips racers whose entry is -1.
    for (u32 i = 0; i < 10; ++i) d.radarTrackIDs[i] = trackingIDs ? trackingIDs[i] : -1;
    for (u32 i = 0; i < 5; ++i) d.CoundDownFramesID[i] = addPackTexture(masterFile, 153 + i);
    d.wrongWayID = addPackTexture(masterFile, 242);
    d.offTrackID = addPackTexture(masterFile, 243);

    // The 3D direction arrow: always in the model, drawn only on Baja tracks and in tag mode.
    CFileManager* fm = CFileManager::fileManagerPtr;
    // A length of 0 stands for both a missing pack and a missing sub-file, so one test covers the
    // two cases and the HUD carries on without an arrow.
    const s32 geoBytes = masterFile ? fm->getSubFileLength(masterFile, 223) : 0;
    d.arrow3dGeomId = d.arrow3dDescId = d.arrow3dId = -1;
    if (geoBytes > 0) {
        // Each step needs the id made by the one before: the geometry's storage id goes into the
        // description, the description's id into the model object, and that object's id into the
        // view object.
        d.arrow3dGeom = new CGeometry(fm->loadSubFile(masterFile, 223), static_cast<u32>(geoBytes));
        d.arrow3dGeomId = CResourceStorage<CGeometry>::instance.add(d.arrow3dGeom);
        d.arrow3dDesc = new CObjectDescription;
        d.arrow3dDesc->addGeometryId(d.arrow3dGeomId);
        d.arrow3dDescId = CResourceStorage<CObjectDescription>::instance.add(d.arrow3dDesc);
        d.arrow3dModel = new CBoundingModelObject(d.arrow3dDescId);
        d.arrow3dModel->position = rqVector3d(0, 0, 0);
        Q_Identity(&d.arrow3dModel->qOrientation);
        d.arrow3dId = addObject(d.arrow3dModel);
        if (view && (trackType() == TRACKTYPE_BAJA || tagMode())) {
            d.arrow3dView = new C3DViewObject(d.arrow3dId, d.arrow3dDescId);
            view->insertObject(d.arrow3dView);
        }
    } else {
        x_printf("ERROR: the master pack has no direction arrow (sub-file 223)\n");
    }

    useTexture(d.speedMeterId, &d.speedMeterTex);
    useTexture(d.preLoadLightId[0], &d.preLoadTex);
    useTexture(d.statsId, &d.statsTex);
    useTexture(d.radarAId, &d.radarMapTexA);
    useTexture(d.radarId, &d.radarMapTex);

    const bool split = splitScreen();
    const f32 gaugeY1 = split ? 109.5f : 240.0f;
    const f32 gx0 = split ? 186.0f : 162.0f, gx1 = split ? 290.0f : 300.0f, gy0 = split ? 0.0f : 90.0f;
    // The gauge layers share one rectangle, so the dial, pre-load light, nitro lights and stunt
    // lights line up when drawn over each other. It is 138 by 150 on a full screen and 104 by
    // 109.5 on a split one.
    for (_kv_quad* q :
         {&d.gtquadSpeedMeter, &d.gtquadPreLoadLight, &d.gtquadStuntBonusLight, &d.gtquadNitroLight})
        setQuad(q, gx0, gy0, gx1, gaugeY1, true, 128, 128, 128, 128);
    if (split)
        setQuad(&d.gtquadStatBox, -290, -109.5f, -128, 25, true, 128, 128, 128, 128);
    else
        setQuad(&d.gtquadStatBox, -290, -219, -138, -85, true, 128, 128, 128, 128);
    setQuad(&d.gtquadMapBracket, 151, -228, 301, -82, true, 128, 128, 128, 128);
    // The map window is 128 by 128, centred on (226, -155), the point that renderMap uses as the
    // centre for its markers. Its texture coordinates follow the player, so they are left out here
    // and set on each draw.
    setQuad(&d.gtquadMap, 162, -219, 290, -91, false, 128, 128, 128, 128);
    setQuad(&d.gtquadMapCover, 0, 0, 0, 0, true, 0, 0, 0, 255);
    // This quad and the two arrow quads have no area yet. renderMap gives them corners just before
    // drawing them, and the w, texture coordinates and colours set here are what a new quad would
    // lack.
    setQuad(&d.gtquadBlit, 0, 0, 0, 0, true, 128, 128, 128, 128);
    setQuad(&d.gtquadArrowA, 0, 0, 0, 0, true, 128, 128, 128, 128);
    setQuad(&d.gtquadArrowB, 0, 0, 0, 0, true, 128, 0, 0, 128);
}

// The object is looked up again on each call instead of being cached. A player number other than 0
// or 1, an unset id or an object of another type gives null.
CHudModel* CHud::model() const {
    const s32 p = hudData.playerNum;
    if (p < 0 || p > 1) return nullptr;
    return dynamic_cast<CHudModel*>(objectOf(hudData.hudId[p]));
}

// A null model gives a null bike, so callers that have tested the bike may use the model without a
// second test. Several methods here rely on that.
HavokBike* CHud::bikeOf(const CHudModel* m) const {
    return m && m->_playerNum < 8 ? CRqGame::bike[m->_playerNum] : nullptr;
}

kv_texture_handle* CHud::useTexture(s32 id, kv_texture_handle** keep) {
    CTexture* t = CResourceStorage<CTexture>::instance.get(id);
    kv_texture_handle* h = t ? kvTextureLoadTextureMem(&t->fsBitmap) : nullptr;
    // A failed load stores null in the kept handle too, so the handle also tells whether the last
    // load worked; renderMap tests statsTex that way. The active texture is left as it was in that
    // case.
    if (keep) *keep = h;
    if (h) kvDisplaySetActiveTexture(h);
    return h;
}

void CHud::drawTextured(_kv_quad* quad, s32 id, kv_texture_handle** keep) {
    // A missing texture skips the whole draw; otherwise the quad would appear with whatever
    // texture was active before.
    if (!useTexture(id, keep)) return;
    kvRenderContextEnable(kBlend);
    kvPrimDrawQuad(quad);
}

void CHud::update(C3DView*, f32) {
    CHudModel* m = model();
    HavokBike* bike = bikeOf(m);
    if (!bike) return;
    const f32 now = globalTime;
    CStats& st = bike->bikeStats;
    // The stamp is taken once, when a score first appears, and 0 means no score is being timed. A
    // score first seen at 12.0 is cleared by the first update at 13.0 or later.
    if (st.currentStuntScore > 0 && hudData.stuntDelayTime == 0.0f) hudData.stuntDelayTime = now;
    // There are three pre-load lights, 0 to 2, so any higher report uses the last one.
    hudData.preLoadState = bike->preLoadReportState > 2 ? 2 : bike->preLoadReportState;
    if (now >= 0.01f) {
        if (++hudData.frame >= 20) hudData.frame = 0;
        if (now - hudData.stuntDelayTime >= 1.0f) {
            hudData.stuntDelayTime = 0;
            st.currentStuntScore = 0;
        }
    }
    // renderStats raises the flag and this gives it its start time. An update must come between
    // that render and the next: with the stamp still 0, render would measure from 0 and, once the
    // clock is past 5, drop the lines unseen.
    if (_showElapseTime && _showElapseTimeTimeStamp == 0.0f) _showElapseTimeTimeStamp = now;
}

void CHud::render(C3DView* view) {
    CHudModel* m = model();
    HavokBike* bike = bikeOf(m);
    if (!bike || !view) return;
    const f32 now = globalTime;
    // Wrap mode 0 holds for the gauges and the map, whose texture coordinates run past 1.
    // renderMap sets both modes back to 1 at its end, so the text and countdown after it are drawn
    // with mode 1.
    kvRenderSetWrapS(0);
    kvRenderSetWrapT(0);
    if (splitScreen() && m->_radarHudON == 1) m->setRadarHUD();
    // The 2D view must be active before the drawing below. orientArrow draws nothing; it just
    // turns the arrow object that belongs to the 3D view.
    kvDisplayActivateView(&view->_view2d);
    orientArrow(bike);

    if (_showElapseTime && now - _showElapseTimeTimeStamp <= 5.0f) {
        drawDeltaLines(bike);
    } else {
        // Clearing the stamp with the flag lets the next finished lap start a new five-second
        // display.
        _showElapseTime = 0;
        _showElapseTimeTimeStamp = 0;
    }
    renderSpeedMeter();
    // The box goes before the map and the figures because later draws lie on top; the same
    // _statsHudON switch controls both the box and the figures.
    renderStatBox();
    renderMap();
    if (m->_statsHudON) {
        if (splitScreen())
            renderStats(-280, -117);
        else
            renderStats(-285, -226);
    }
    // The messages come after renderStats, which in freestyle writes the player's current score
    // into the standings that checkForPosChangeInStuntList then ranks.
    trackToHud(0, 0, now, view);
    checkHoleShot(now);
    const CGameOptions* o = CRqGame::gameOptions;
    if (!splitScreen() && o && o->bonusAwardDirtyBit == 0) checkTrackBonus(now);
    if (!splitScreen()) checkForTrackBonusPickups(now);
    checkStuntsToHud(now);
    if (trackType() == TRACKTYPE_FREESTYLE && o && o->numHumanPlayers != 2) checkForPosChangeInStuntList(now);
    kvRenderSetWrapS(1);
    kvRenderSetWrapT(1);
}

void CHud::drawDeltaLines(HavokBike* bike) {
    _font* f = hudData.speedMeterFont;
    const CStats& st = bike->bikeStats;
    const bool show = !paused() && !gameEndBegun();
    setAlign(f, 1);
    s32 m;
    f32 s;
    // The comparison needs two finished laps, so nothing is shown after the first one. _lastLap
    // was set by renderStats when the lap count changed.
    if (_lastLap >= 2 && show) {
        const f32 e = st._elapseTime;
        // The value is split without its sign, and the sign picks the character before the
        // minutes. Seconds below 10 need the extra 0 in the format because %2.2f does not pad:
        // 65.25 becomes 1.05.25.
        splitTime(e < 0 ? -e : e, m, s);
        if (e < 0)
            kvFontPrintfXY(f, 0, 0, s < 10 ? "Last Lap %%%i.0%2.2f" : "Last Lap %%%i.%2.2f", m, s);
        else
            kvFontPrintfXY(f, 0, 0, s < 10 ? "Last Lap -%i.0%2.2f" : "Last Lap -%i.%2.2f", m, s);
    }
    // Taking over the lap count here means that a lap finished while these lines are showing does
    // not restart them, since renderStats then sees no change.
    _lastLap = static_cast<u32>(st.currentLapCount);
    if (st.timeOffLeader != 0.0f && show) {
        static const char* const forms[5][2] = {
            {"Time Off Leader %i.0%2.2f", "Time Off Leader %i.%2.2f"},
            {"Li#der Time Off %i.0%2.2f", "Li#der Time Off %i.%2.2f"},
            {"Distacco dal primo %i.0%2.2f", "Distacco dal primo %i.%2.2f"},
            {"Ru*ckstand zum Fu*hrenden %i.0%2.2f", "R*ckstand zum Fu*hrenden %i.%2.2f"},
            {"Leader en temps libre %i.0%2.2f", "Leader en temps libre %i.%2.2f"},
        };
        splitTime(st.timeOffLeader, m, s);
        char text[64];
        std::snprintf(text, sizeof text, forms[language()][s < 10 ? 0 : 1], m, s);
        kvFontPrintfXY(f, 0, 20, "%s", text);
    }
    // renderStats prints with the same font at fixed columns, so the alignment must be back to 0
    // before it runs.
    setAlign(f, 0);
}

// The 3D arrow points from the player's camera at the next gate, or in tag mode at whoever is it.
void CHud::orientArrow(HavokBike* bike) {
    CModelObject* arrow = hudData.arrow3dModel;
    const CModelObject* targetObject = nullptr;
    if (tagMode()) {
        const s32 it = CRqGame::whosIt;
        // -1 means nobody is it yet, so the arrow leads to the tag icon. Any other value must be a
        // real racer's index before it is used on the bike table.
        if (it == -1)
            targetObject = CRqGame::tagIcon;
        else if (it >= 0 && static_cast<u32>(it) < CRqGame::numOfTotalRacers && it < 8)
            targetObject = CRqGame::bike[it];
    } else {
        CModel* md = CModel::modelPtr;
        auto* world = md ? dynamic_cast<CWorldModel*>(objectOf(md->worldId)) : nullptr;
        if (!world || world->gateSize <= 0) return;
        // At most 25 gates are considered, as in renderMap. A checkpoint number outside that range
        // falls back to gate 0, so the arrow still has a target.
        const s32 gates = world->gateSize < 25 ? world->gateSize : 25;
        const u32 g = bike->currentCheckPoint < static_cast<u32>(gates) ? bike->currentCheckPoint : 0;
        targetObject = &world->gateObjects[g];
    }
    const CModelObject* camera = objectOf(bike->cameraId);
    if (!arrow || !targetObject || !camera) return;
    rqVector3d dir = targetObject->position - camera->position;
    rqMathVectorNormalize(&dir);
    const _vector3d up = {0, -1, 0};
    // This is the cross product of dir and up: dir (0, 0, 1) gives side (1, 0, 0). Its length is
    // just the horizontal share of dir, so the quaternion built from these axes has to be
    // normalised at the end.
    const _vector3d side = {dir.y * up.z - dir.z * up.y, dir.z * up.x - dir.x * up.z,
                            dir.x * up.y - dir.y * up.x};
    _matrix4 mx;
    M4_Identity(&mx);
    // The matrix gets side, dir and up as its first, second and third row, and is then turned half
    // a circle about the Y axis.
    const _vector3d rows[3] = {side, dir, up};
    for (int r = 0; r < 3; ++r) mx.M[r][0] = rows[r].x, mx.M[r][1] = rows[r].y, mx.M[r][2] = rows[r].z;
    M4_RotateYOn(&mx, 3.14159265f);
    const auto& e = mx.M;
    // The matrix becomes a quaternion by way of its largest component. sq holds the squares of S,
    // x, y and z; they add up to 1, so the largest is at least 0.25 and the division by its root
    // below stays well away from zero.
    const f32 w2 = (1 + e[0][0] + e[1][1] + e[2][2]) / 4;
    const f32 sq[4] = {w2, w2 - (e[1][1] + e[2][2]) / 2, w2 - (e[2][2] + e[0][0]) / 2,
                       w2 - (e[0][0] + e[1][1]) / 2};
    int big = 0;
    for (int i = 1; i < 4; ++i)
        if (sq[i] >= sq[big]) big = i;
    const f32 root = x_sqrt(sq[big]);
    // The other three components come from sums or differences of mirrored matrix elements, scaled
    // by a quarter of 1 / root. For the identity matrix root is 1 and a, b and c are 0, which
    // gives the quaternion (1, 0, 0, 0).
    const f32 k = root != 0.0f ? 0.25f / root : 0.0f;
    const f32 a = k * (e[1][2] - e[2][1]), b = k * (e[2][0] - e[0][2]), c = k * (e[0][1] - e[1][0]);
    const f32 p = k * (e[0][1] + e[1][0]), q = k * (e[2][0] + e[0][2]), r = k * (e[1][2] + e[2][1]);
    // One row per choice of largest component, with columns in the order S, x, y, z. The root
    // stands on the diagonal because it is the component that was chosen.
    const f32 table[4][4] = {{root, a, b, c}, {a, root, p, q}, {b, p, root, r}, {c, q, r, root}};
    _quaternion quat;
    quat.S = table[big][0], quat.Axis.x = table[big][1], quat.Axis.y = table[big][2],
    quat.Axis.z = table[big][3];
    // A quaternion and its negative describe the same rotation; flipping the sign keeps S from
    // being negative without turning the arrow.
    if (quat.S < 0) Q_Negate(&quat, &quat);
    Q_Normalize(&quat);
    if (tagMode() || trackType() == TRACKTYPE_BAJA) kvMathQuaternionCopy(&arrow->qOrientation, &quat);
}

// ---------------------------------------------------------------------------------------------------
// Gauges, map, off-track countdown and the tag arrow's place.

void CHud::formatTime(char* out, u32 size, f32 t) {
    // splitTime does the rounding down and the form supplies the leading zeros: 83.5 comes out as
    // 01.23.50 and 65.25 as 01.05.25.
    s32 m;
    f32 s;
    splitTime(t, m, s);
    const char* form =
        m >= 10 ? (s >= 10 ? "%i.%2.2f" : "%i.0%2.2f") : (s >= 10 ? "0%i.%2.2f" : "0%i.0%2.2f");
    std::snprintf(out, size, form, m, static_cast<double>(s));
}

s32 CHud::speedShown(f32 speedometer) {
    // In double: 0.036f x 5000 comes out just under 180 in float.
    const double v = 0.036 * speedometer;
    // Some of the speed is taken off, growing with it up to 6. A speedometer of 1010 gives v 36.36
    // and k 2, so 34 is shown; 5010 gives v 180.36 and k 10, cut to 6, so 174 is shown.
    s32 k = static_cast<s32>(0.06 * v);
    if (k >= 7) k = 6;
    return static_cast<s32>(v) - k;
}

void CHud::renderStats(int x, int y) {
    CHudModel* m = model();
    HavokBike* bike = bikeOf(m);
    const CGameOptions* o = CRqGame::gameOptions;
    if (!bike || !o) return;
    _font* f = hudData.speedMeterFont;
    const CStats& st = bike->bikeStats;
    const s32 col = x + 47;
    // Until the bike has started, the clock reads 0 whatever raceTime holds.
    const f32 e = bike->startRace ? st.raceTime : 0.0f;
    char text[32];
    if (o->trackType == TRACKTYPE_FREESTYLE) {
        // Freestyle shows the time left: duration is in seconds, so 180 with 60 seconds raced
        // prints 02.00.00.
        formatTime(text, sizeof text, static_cast<f32>(o->duration) - e);
        kvFontPrintfXY(f, col, y + 2, "%s", text);
        s32 score = st.stuntScore;
        if (o->tagMode == 1) {
            // In tag mode being it earns 100 points a second, and the stretch still running counts
            // at once. A stunt score of 500 with 12 seconds banked and 3 running shows 2000.
            const f32 running = st.index == CRqGame::whosIt ? globalTime - st.startTimeIt : 0.0f;
            score = static_cast<s32>(static_cast<f32>(st.stuntScore) + 100.0f * (st.totalTimeIt + running));
        }
        kvFontPrintfXY(f, col, y + 25, "%i", score);
        // The score is stored at the player's present place in the standings.
        // checkForPosChangeInStuntList compares it with the neighbour above to decide whether the
        // player moves up.
        if (m->_freeStylePlayerPos >= 0 && m->_freeStylePlayerPos < 10)
            m->_freeStyleRankScores[m->_freeStylePlayerPos] = score;
        return;
    }
    // A change in the lap count raises the flag for the lap comparison; update stamps it and
    // render then calls drawDeltaLines for five seconds.
    if (static_cast<u32>(st.currentLapCount) != _lastLap) {
        _lastLap = static_cast<u32>(st.currentLapCount);
        _showElapseTime = 1;
    }
    formatTime(text, sizeof text, e);
    kvFontPrintfXY(f, col, y, "%s", text);
    // The place is found by looking for this bike's stats record in the ranking, among 8 entries
    // at most. If it is not there, 1 is shown.
    s32 place = 1;
    const s32 n = CStats::racerCount < 8 ? CStats::racerCount : 8;
    for (s32 i = 0; i < n; ++i)
        if (CStats::racePositions[i] == &st) place = i + 1;
    kvFontPrintfXY(f, col, y + 19, "%i/%i", place, CRqGame::numOfTotalRacers);
    // currentLapCount counts finished laps, so 0 in a three-lap race prints as 1/3.
    kvFontPrintfXY(f, col, splitScreen() ? y + 38 : y + 76, "%i/%i", st.currentLapCount + 1, o->duration);
    // A split screen has no room in its layout for the lap time, best lap and stunt score, so the
    // split display ends here.
    if (splitScreen()) return;
    // During the first lap the lap time equals the race time; _currentLapTime is used once a lap
    // has been finished.
    formatTime(text, sizeof text, !bike->startRace ? 0.0f : st.currentLapCount > 0 ? st._currentLapTime : e);
    kvFontPrintfXY(f, col, y + 38, "%s", text);
    if (st.fastestLapTime == kNoLapYet) {
        kvFontPrintfXY(f, col, y + 57, "N/A");
    } else {
        formatTime(text, sizeof text, st.fastestLapTime);
        kvFontPrintfXY(f, col, y + 57, "%s", text);
    }
    kvFontPrintfXY(f, col, y + 95, "%i", st.stuntScore);
}

void CHud::renderSpeedMeter() {
    CHudModel* m = model();
    HavokBike* bike = bikeOf(m);
    if (!bike || !m->_speedHudON) return;
    _CHudData& d = hudData;
    drawTextured(&d.gtquadSpeedMeter, d.speedMeterId, &d.speedMeterTex);
    setAlign(d.digFont, 2);
    if (splitScreen())
        kvFontPrintfXY(d.digFont, 254, 39, "%d", speedShown(bike->speedometer));
    else
        kvFontPrintfXY(d.digFont, 245, 147, "%d", speedShown(bike->speedometer));
    drawTextured(&d.gtquadPreLoadLight, d.preLoadLightId[d.preLoadState > 2 ? 2 : d.preLoadState],
                 &d.preLoadTex);
    kvRenderContextEnable(kBlend);
    // Five light textures exist, so the count is capped at 5. Each lies over the same rectangle
    // and adds one light: 3 nitros draw lights 0, 1 and 2.
    const s32 nitros = bike->nitrosAvailable > 5 ? 5 : bike->nitrosAvailable;
    for (s32 i = 0; i < nitros; ++i) drawTextured(&d.gtquadNitroLight, d.nitroLightId[i], &d.nitroLightTex);
    const s32 p = bike->bikeStats.getPercentOfNextStuntAdvantage();
    if (p != 0) {
        // Each 12.5 percent lights one of eight lamps: 50 gives 4 and 100 gives 8. Beyond that the
        // count starts again, so 113 gives 9 and then 1, which keeps the index inside
        // stuntBonusId.
        s32 n = static_cast<s32>(static_cast<f32>(p) / 12.5f);
        while (n >= 9) n -= 8;
        for (s32 i = 0; i < n; ++i)
            drawTextured(&d.gtquadStuntBonusLight, d.stuntBonusId[i], &d.stuntBonusTex);
    }
}

void CHud::renderStatBox() {
    const CHudModel* m = model();
    if (m && m->_statsHudON) drawTextured(&hudData.gtquadStatBox, hudData.statsId, &hudData.statsTex);
}

void CHud::renderMap() {
    CHudModel* m = model();
    HavokBike* bike = bikeOf(m);
    CModel* md = CModel::modelPtr;
    _CHudData& d = hudData;
    const f32 W = static_cast<f32>(CWorldModel::worldWidth);
    const CModelObject* centre = objectOf(d.radarTrackIDs[0]);
    // The width is a divisor for everything below, so a world without one draws no map. The same
    // width scales both x and z.
    if (bike && m->_radarHudON && W > 0 && centre) {
        drawTextured(&d.gtquadMapBracket, d.radarAId, &d.radarMapTexA);
        f32 u = centre->position.x / W, v = centre->position.z / W;
        // The whole world is 256 pixels wide at map scale. These offsets are taken before the wrap
        // below, so that they match the unwrapped positions of gates and racers: with W 1600, a
        // gate 100 units right of the centre lands at 226 + 16 = 242.
        const f32 Px = 256 * u, Pz = 256 * v;
        if (u < 0) u += 1.0f;
        if (v < 0) v += 1.0f;
        // The window spans half the texture, from 0.25 before the player's position to 0.25 after
        // it. Adding 1 keeps the coordinates positive, and v runs the other way because world z
        // and texture t point in opposite directions.
        const f32 st[4][2] = {
            {0.75f + u, 0.75f - v}, {1.25f + u, 0.75f - v}, {1.25f + u, 1.25f - v}, {0.75f + u, 1.25f - v}};
        _kv_vertex* mv[4] = {&d.gtquadMap.v1, &d.gtquadMap.v2, &d.gtquadMap.v3, &d.gtquadMap.v4};
        for (int i = 0; i < 4; ++i) mv[i]->s = st[i][0], mv[i]->t = st[i][1], mv[i]->q = 1.0f;
        if (useTexture(d.radarId, &d.radarMapTex)) {
            kvRenderContextEnable(kBlend);
            // Limits the drawing to the part of the window the world covers, so the repeated
            // texture does not show beyond its edge. With u 0.1 the world starts at 200.4, so the
            // left limit moves from 482 to 520; with u 0.5 the full 482 to 610 stays.
            const f32 a = std::max(226 - 256 * u, 162.0f), b = std::max(155 - 256 * v, 91.0f);
            const f32 c = std::min(482 - 256 * u, 290.0f), e = std::min(411 - 256 * v, 219.0f);
            kvRenderSetScissor(static_cast<u32>(482 + (a - 162)), static_cast<u32>(22 - (e - 219)),
                               static_cast<u32>(610 + (c - 290)), static_cast<u32>(145 - (b - 91)));
            kvPrimDrawQuad(&d.gtquadMap);
            // Opens the full 640 by 448 screen again; the markers and the rest of the HUD would
            // otherwise be cut to the map area.
            kvRenderSetScissor(0, 0, 639, 447);
        }
        auto* world = md ? dynamic_cast<CWorldModel*>(objectOf(md->worldId)) : nullptr;
        const s32 gates = world ? (world->gateSize < 25 ? world->gateSize : 25) : 0;
        for (s32 i = 0; i < gates; ++i) {
            // The small gate squares are textured quads, and the blip or arrow of the current gate
            // changes the active texture, so this one is selected anew for each gate.
            useTexture(d.statsId, &d.statsTex);
            f32 gx = 226 + 256 * world->gateObjects[i].position.x / W - Px;
            f32 gy = 155 + 256 * world->gateObjects[i].position.z / W - Pz;
            // Tested before gx and gy are pulled to the border below. A gate close to the border,
            // such as gx 163, therefore gets both its blip and an edge arrow.
            const bool inside = gx > 161 && gx < 289 && gy > 90 && gy < 218;
            if (static_cast<u32>(i) == bike->currentCheckPoint) {
                if (inside) {
                    setCorners(
                        &d.gtquadBlit,
                        {{gx - 6, -(gy + 6)}, {gx + 6, -(gy + 6)}, {gx + 6, -(gy - 6)}, {gx - 6, -(gy - 6)}},
                        128, 128, 128, 128);
                    drawTextured(&d.gtquadBlit, d.blipID[d.frame % 20], &d.blipTex);
                }
                f32 angle = 0;
                bool edge = false;
                // Near or past a border the arrow stays at the edge of the window. In a corner
                // both coordinates are limited but the last matching test sets the angle: gx 300,
                // gy 250 gives the place (284, 219) and the angle 5.497787.
                if (gx < 166) angle = 3.926991f, gx = 166, edge = true;
                if (gy < 94) angle = 2.3561945f, gy = 94, edge = true;
                if (gx > 284) angle = 0.7853982f, gx = 284, edge = true;
                if (gy > 219) angle = 5.497787f, gy = 219, edge = true;
                if (edge) {
                    const f32 sn = x_sin(angle), cs = x_cos(angle);
                    // Each corner is the one before it turned by 90 degrees, 10 pixels from the
                    // middle. At 0.7853982 both sn and cs are about 0.707, so the square stands
                    // upright with sides of about 14 pixels.
                    setCorners(&d.gtquadArrowA,
                               {{gx + 10 * sn, -(gy + 10 * cs)},
                                {gx + 10 * cs, -(gy - 10 * sn)},
                                {gx - 10 * sn, -(gy - 10 * cs)},
                                {gx - 10 * cs, -(gy + 10 * sn)}},
                               128, 128, 128, 128);
                    drawTextured(&d.gtquadArrowA, d.arrowId, &d.arrowTex);
                }
            } else if (inside && d.statsTex) {
                setCorners(
                    &d.gtquadArrowB,
                    {{gx - 2, -(gy + 2)}, {gx + 2, -(gy + 2)}, {gx + 2, -(gy - 2)}, {gx - 2, -(gy - 2)}}, 128,
                    0, 0, 128);
                kvRenderContextEnable(kBlend);
                kvPrimDrawQuad(&d.gtquadArrowB);
            }
        }
        const u32 racers = CRqGame::numOfTotalRacers < 10 ? CRqGame::numOfTotalRacers : 10;
        for (u32 i = 0; i < racers; ++i) {
            if (d.radarTrackIDs[i] == -1) continue;
            // Racer 0 is the map's centre, so its marker stays at (226, 155) and just turns with
            // the bike's heading. The marker is built from sine and cosine like the edge arrow.
            if (i == 0) {
                const HavokBike* first = CRqGame::bike[0];
                if (!first || !useTexture(d.arrowId, &d.arrowTex)) continue;
                const f32 h = x_atan2(first->forwardDir.x, first->forwardDir.z) + 5.6f;
                const f32 sn = x_sin(h), cs = x_cos(h);
                setCorners(&d.gtquadArrowA,
                           {{226 + 10 * sn, -(155 + 10 * cs)},
                            {226 + 10 * cs, -(155 - 10 * sn)},
                            {226 - 10 * sn, -(155 - 10 * cs)},
                            {226 - 10 * cs, -(155 + 10 * sn)}},
                           128, 128, 128, 128);
                kvRenderContextEnable(kBlend);
                kvPrimDrawQuad(&d.gtquadArrowA);
                continue;
            }
            const CModelObject* o = objectOf(d.radarTrackIDs[i]);
            if (!o) continue;
            const f32 rx = 226 + 256 * o->position.x / W - Px, ry = 155 + 256 * o->position.z / W - Pz;
            // Racers outside the window are left out, unlike the current gate, which is kept at
            // the border.
            if (rx < 166 || rx > 284 || ry < 94 || ry > 219) continue;
            _kv_quad dot{};
            setCorners(&dot,
                       {{rx + 2.5f, -(ry + 2.5f)},
                        {rx + 2.5f, -(ry - 2.5f)},
                        {rx - 2.5f, -(ry - 2.5f)},
                        {rx - 2.5f, -(ry + 2.5f)}},
                       128, 128, 0, 128);
            // The dots are plain colour, so texturing is switched off for this one draw and
            // switched on again after it for the textured quads that follow.
            kvRenderContextDisable(KV_RENDER_TEXTURE);
            kvRenderContextEnable(KV_RENDER_ALPHA);
            kvPrimDrawQuad(&dot);
            kvRenderContextEnable(kBlend);
        }
    }
    kvRenderSetWrapS(1);
    kvRenderSetWrapT(1);
}

void CHud::trackToHud(int, int, float time, C3DView* view) {
    HavokBike* bike = bikeOf(model());
    CSplineManager* splines = CSplineManager::getSplineManager();
    rqVector3d point, tangent;
    // point and tangent are not used further; the call serves as a test that the bike's way time
    // has a place on the way-point spline.
    if (!bike || !splines || !splines->getPoint(bike->curWayTime, WayPoint, point, tangent)) return;
    if (gameEndBegun() || demoRace()) return;
    _CHudData& d = hudData;
    // f is the countdown image to show, and -1 means none.
    s32 f = -1;
    struct Timer {
        s32* active;
        f32* stamp;
    };
    const Timer timers[3] = {{&d.offTrackActive, &d.offTrackTimeStamp},
                             {&d.missedCheckPointActive, &d.missedCheckPointTimeStamp},
                             {&d.wrongWayActive, &d.wrongWayTimeStamp}};
    for (const Timer& t : timers) {
        if (!*t.active) continue;
        f32 e = time - *t.stamp;
        // After four seconds all three timers stop together and the bike is put back on the track.
        // The flags get values that follow() below reads as off, and the reset position must be
        // worked out before setStartPos uses it.
        if (e >= 4.0f) {
            for (const Timer& c : timers) *c.active = 0, *c.stamp = 0;
            bike->trackToHudMissedCheckPoint = 8;
            bike->flashWrong = false;
            bike->trackToHudWrongWay = 4;
            bike->findSplineCrashResetPos();
            bike->setStartPos(bike->crashResetPos, bike->crashResetDir);
            // The clock itself is at least 4 here, and once it is past 4 none of the ranges below
            // matches, so the finished timer selects no image.
            e = time;
        }
        // The first second shows nothing, then images 2, 1 and 0 follow, one per second. With
        // several timers the lowest image wins: 3.5 seconds off track and 1.5 seconds the wrong
        // way give image 0.
        if (e > 3 && e <= 4)
            f = 0;
        else if (e > 2 && e <= 3) {
            if (f != 0) f = 1;
        } else if (e > 1 && e <= 2) {
            if (f == -1) f = 2;
        }
    }
    // During a pause no countdown is drawn and its animation state is left alone. Wrong way takes
    // precedence when the label is chosen.
    if (!paused()) {
        if (d.wrongWayActive)
            renderCountDown(view, f, 0);
        else if (d.offTrackActive || d.missedCheckPointActive)
            renderCountDown(view, f, 1);
        else
            renderCountDown(view, -1, 0);
    }
    // Keeps a timer in step with its condition: the stamp is taken on the first frame it holds and
    // dropped as soon as it ends, so leaving the track again starts a full four seconds. It runs
    // after the drawing, so a new timer shows its effect from the next frame.
    auto follow = [time](bool on, s32& active, f32& stamp) {
        if (!on) {
            active = 0;
            stamp = 0;
            return;
        }
        active = 1;
        if (stamp == 0.0f) stamp = time;
    };
    follow(bike->trackToHudOffTrack == 2, d.offTrackActive, d.offTrackTimeStamp);
    follow(bike->trackToHudMissedCheckPoint == 10, d.missedCheckPointActive, d.missedCheckPointTimeStamp);
    // The wrong-way timer is started on indoor and outdoor tracks alone; on the other types it is
    // not touched here.
    const TrackType type = trackType();
    if (type == TRACKTYPE_INDOOR || type == TRACKTYPE_OUTDOOR)
        follow(bike->trackToHudWrongWay == 1, d.wrongWayActive, d.wrongWayTimeStamp);
}

void CHud::renderCountDown(C3DView* view, int f, int label) {
    // A negative image ends the countdown and resets its state, so the next one starts at full
    // width.
    if (f < 0) {
        _countDownScaleVal = 0;
        _countDownActive = 0;
        return;
    }
    if (!_countDownActive) {
        _countDownOldFrame = f;
        _countDownActive = 1;
    }
    // The picture loses 2.2 of its half-width of 64 on each call and starts again when the image
    // changes. After 29 calls 0.2 is left; from the 30th on the value is negative, which swaps
    // left and right, so the picture seems to turn about its upright axis.
    if (f != _countDownOldFrame) {
        _countDownScaleVal = 0;
        _countDownOldFrame = f;
    } else {
        _countDownScaleVal += 2.2f;
    }
    // CoundDownFramesID has five entries, so 4 is the highest image. The scale above moves on even
    // when nothing is drawn.
    if (!view || f > 4) return;
    kvDisplayActivateView(&view->_view2d);
    const f32 k = _countDownScaleVal;
    _kv_quad q{};
    setCorners(&q, {{-(64 - k), -32}, {64 - k, -32}, {64 - k, 32}, {-(64 - k), 32}}, 128, 128, 128, 128);
    drawTextured(&q, hudData.CoundDownFramesID[f], &hudData.offTrackCountDownTex);
    // The label lies directly below the number, 128 by 32, and keeps its full width while the
    // number turns.
    setCorners(&q, {{-64, 32}, {64, 32}, {64, 64}, {-64, 64}}, 128, 128, 128, 128);
    drawTextured(&q, label == 1 ? hudData.offTrackID : hudData.wrongWayID, nullptr);
}

void CHud::doArrowUpdate(rqVector3d pos, rqVector3d viewAxis, rqVector3d upAxis, rqVector3d sideAxis) {
    HavokBike* bike = bikeOf(model());
    rqVector3d& p = hudData.arrow3dPos;
    const bool humans2 = CRqGame::numOfHumanRacers >= 2;
    if (tagMode()) {
        // The arrow is hidden by moving it 32000 units along the up axis, far out of view. That
        // happens when the race is ending or when this player is it and has nobody to chase.
        if (gameEndBegun() || (bike && static_cast<s32>(bike->bikeIndex) == CRqGame::whosIt))
            p = pos + viewAxis * 120 + upAxis * 32000 - sideAxis * 200;
        else if (humans2)
            p = pos + viewAxis * 120 + upAxis * 15 - sideAxis * 60;
    } else if (gameEndBegun()) {
        p = pos + viewAxis * 140 + upAxis * 32000 - sideAxis * 200;
    } else if (!humans2) {
        // With one human player the arrow sits 140 units ahead and 50 against the up axis; with
        // two it moves 15 along it and 60 to the side, to suit the split view.
        p = pos + viewAxis * 140 - upAxis * 50;
    } else {
        p = pos + viewAxis * 140 + upAxis * 15 - sideAxis * 60;
    }
    if (hudData.arrow3dModel) hudData.arrow3dModel->position = p;
}

// ---------------------------------------------------------------------------------------------------
// Messages: freestyle standings, hole shot, stunt panel, pickups and awards.

void CHud::initFreeStyleStuntData() {
    _freeStyleChangeActivated = 0;
    CHudModel* m = model();
    const CGameOptions* o = CRqGame::gameOptions;
    if (!m || !o) return;
    const s32 minutes = o->duration / 60;
    // Minutes outside 0..99 are replaced by 99 before they scale the rival scores.
    const f32 mins = minutes >= 0 && minutes <= 99 ? static_cast<f32>(minutes) : 99.0f;
    const bool career = o->isCareer != 0;
    const HavokBike* bike = bikeOf(m);
    m->_freeStyleRankScores[0] = 0;
    copyText(m->_freeStyleRankNames[0], 20, career ? o->sInfo[0].name : bike ? bike->playerName : "");
    f32 A = 8000, B = 4000, R = 800;
    if (o->difficulty == 2)
        A = 10000, B = 5000, R = 1000;
    else if (o->difficulty == 1)
        A = 9500, B = 4750, R = 950;
    u32 cursor = 0;
    for (s32 i = 1; i < 8; ++i) {
        // Rival scores grow with the race length. At difficulty 0, three minutes give an upper
        // limit near 24000 and a lower one near 12000, each shifted by up to 800, and the score is
        // drawn between the two.
        const s32 hi = static_cast<s32>(mins * A + GetRandomNumber(-R, R));
        const s32 lo = static_cast<s32>(mins * B + GetRandomNumber(-R, R));
        m->_freeStyleRankScores[i] =
            static_cast<s32>(GetRandomNumber(static_cast<f32>(lo), static_cast<f32>(hi)));
        if (career) {
            copyText(m->_freeStyleRankNames[i], 20, o->sInfo[i].name);
            continue;
        }
        // Rivals take the names in table order and pass over the player's own. The limit of eight
        // tries ends the search even if the whole table matched. With distinct names the seven
        // rivals do not repeat one.
        for (int tries = 0;
             tries < 8 && std::strncmp(rqRiderAttributes[cursor].name, m->_freeStyleRankNames[0], 20) == 0;
             ++tries)
            cursor = (cursor + 1) % 8;
        copyText(m->_freeStyleRankNames[i], 20, rqRiderAttributes[cursor].name);
        cursor = (cursor + 1) % 8;
    }
    // Bubble sort, highest score first. Eight passes over seven neighbouring pairs are enough for
    // eight entries, and the name must move with its score because the two arrays are linked by
    // index alone.
    for (int pass = 0; pass < 8; ++pass)
        for (int r = 0; r < 7; ++r) {
            if (m->_freeStyleRankScores[r] >= m->_freeStyleRankScores[r + 1]) continue;
            std::swap(m->_freeStyleRankScores[r], m->_freeStyleRankScores[r + 1]);
            char t[20];
            std::memcpy(t, m->_freeStyleRankNames[r], 20);
            std::memcpy(m->_freeStyleRankNames[r], m->_freeStyleRankNames[r + 1], 20);
            std::memcpy(m->_freeStyleRankNames[r + 1], t, 20);
        }
    // The player begins with 0, which sorts below positive rival scores into the last place.
    m->_freeStylePlayerPos = 7;
}

void CHud::checkForPosChangeInStuntList(float) {
    if (demoRace() || gameEndBegun() || paused()) return;
    CHudModel* m = model();
    if (!m) return;
    s32 pos = m->_freeStylePlayerPos < 0 ? 0 : m->_freeStylePlayerPos > 7 ? 7 : m->_freeStylePlayerPos;
    // The panel is drawn at -counter, so 500 starts it far to the left; counting down to 300
    // slides it in.
    auto activate = [this] {
        _freeStyleChangeActivated = 1;
        _freeStyleStringCounter = 500;
        _freeStyleStringDelay = 0;
    };
    const bool started = raceStarted();
    if (!started && !_freeStyleChangeActivated) activate();
    s32* score = m->_freeStyleRankScores;
    // A gain in rank waits while a panel is still running. The player then climbs past each lower
    // score in one go, and the panel shows the new order.
    if (!_freeStyleChangeActivated && pos > 0 && score[pos - 1] < score[pos]) {
        while (pos > 0 && score[pos - 1] < score[pos]) {
            std::swap(score[pos - 1], score[pos]);
            char t[20];
            std::memcpy(t, m->_freeStyleRankNames[pos - 1], 20);
            std::memcpy(m->_freeStyleRankNames[pos - 1], m->_freeStyleRankNames[pos], 20);
            std::memcpy(m->_freeStyleRankNames[pos], t, 20);
            --pos;
        }
        activate();
    }
    m->_freeStylePlayerPos = pos;
    if (!_freeStyleChangeActivated) return;
    // Before the start the delay is held at 0 at the top of each call, so the panel slides in and
    // stays until the race begins.
    if (!started) _freeStyleStringDelay = 0;
    _CHudData& d = hudData;
    setAlign(d.stuntsToHudFont, 0);
    s32 maxLen = 0;
    for (s32 i = 0; i < 8; ++i)
        maxLen = std::max(maxLen, static_cast<s32>(strnlen(m->_freeStyleRankNames[i], 20)));
    static const char* const titles[5] = {"Standings", "Standings", "Posizioni", "Rangliste", "Classements"};
    for (s32 i = 0; i < 8; ++i) {
        s32& counter = _freeStyleStringCounter;
        s32& delay = _freeStyleStringDelay;
        // This step runs once per row, so eight times a frame. Sliding from 500 to 300 takes 40
        // steps or 5 frames, the wait of 1000 steps lasts 125 frames, and the way out ends by
        // switching the panel off.
        if (counter >= 301 && delay == 0)
            counter -= 5;
        else if (delay < 1000)
            ++delay;
        else if (counter < 500)
            counter += 5;
        else
            counter = 500, _freeStyleChangeActivated = 0;
        if (i == 0) kvFontPrintfXY(d.stuntsToHudFontBlue, -counter, -105, "%s", titles[language()]);
        _font* f = i == pos ? d.stuntsToHudFontBlue : d.stuntsToHudFont;
        const s32 y = -90 + 15 * i;
        kvFontPrintfXY(f, -counter, y, "%.19s", m->_freeStyleRankNames[i]);
        // The score column starts 150 past the longest name's length in characters, so it is the
        // same for all rows.
        kvFontPrintfXY(f, maxLen + 150 - counter, y, "%d", score[i]);
    }
}

void CHud::checkHoleShot(float time) {
    if (demoRace()) return;
    _CHudData& d = hudData;
    if (d.holeShotActivated) {
        // The text is still drawn on the frame that ends it. The stamp is kept, and the test
        // further down uses it to allow one hole-shot message per HUD.
        if (time - d.holeShotTimeStamp >= 2.0f) d.holeShotActivated = 0;
        static const char* const prefixes[5] = {"HOLESHOT ", "PRIMERO EN CURVA ", "PARTENZA MIGLIORE ",
                                                "HOLESHOT ", "HOLESHOT "};
        char text[64];
        std::snprintf(text, sizeof text, "%s%.19s", prefixes[language()], d.holeShotPlayerName);
        setAlign(d.speedMeterFont, 1);
        kvFontPrintfXY(d.speedMeterFont, 0, 0, "%s", text);
        setAlign(d.speedMeterFont, 0);
        return;
    }
    if (d.holeShotTimeStamp > 0.0f) return;
    static const char* const players[5][2] = {{"PLAYER 1", "PLAYER 2"},
                                              {"JUGADOR 1", "JUGADOR 2"},
                                              {"GIOCATORE 1", "GIOCATORE 2"},
                                              {"SPIELER 1", "SPIELER 2"},
                                              {"JOUEUR 1", "JOUEUR 2"}};
    const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
    for (u32 i = 0; i < racers; ++i) {
        const HavokBike* b = CRqGame::bike[i];
        if (!b || b->bikeStats.holeShot != 1) continue;
        // Computer riders appear under their own name, human ones as player 1 or 2 by their index.
        // The copy is cut to fit the 20-byte field.
        copyText(d.holeShotPlayerName, 20, b->isCPU ? b->playerName : players[language()][i == 0 ? 0 : 1]);
        d.holeShotActivated = 1;
        d.holeShotTimeStamp = globalTime;
    }
}

void CHud::stuntPanelStep() {
    // The panel comes in by 5 a step until 300, waits, and goes back out to 600. The wait is 200
    // steps for each multiplier step plus 400: a multiplier of 3 gives 1000. The caller steps once
    // per line, so a panel with more lines passes through all this in fewer frames.
    _CHudData& d = hudData;
    if (d.stuntsToHudMoveCounter >= 301 && d.stuntsToHudMoveDelay == 0)
        d.stuntsToHudMoveCounter -= 5;
    else if (d.stuntsToHudMoveDelay < 200 * (d.stuntsToHudMultiCount + 2))
        ++d.stuntsToHudMoveDelay;
    else if (d.stuntsToHudMoveCounter < 600)
        d.stuntsToHudMoveCounter += 5;
}

void CHud::checkStuntsToHud(float) {
    if (demoRace() || gameEndBegun() || paused()) return;
    HavokBike* bike = bikeOf(model());
    if (!bike || bike->isCPU) return;
    _CHudData& d = hudData;
    CStats& st = bike->bikeStats;
    auto panelOff = [&d] {
        d.stuntsToHudActivated = 0;
        d.stuntsToHudMoveDelay = 0;
        d.stuntsToHudStringCounter = 0;
        d.stuntsToHudMultiCount = 0;
        d.stuntsToHudMoveCounter = 600;
    };
    // Empties the bike's record of the jump, including its active flag, so the same jump is not
    // picked up again on the next frame.
    auto clearHandOver = [&st] {
        for (auto& s : st._stuntsToHudStuntStrings) s[0] = 0;
        for (s32& s : st._stuntsToHudStuntScores) s = 0;
        for (s32& s : st._stuntsToHudStuntRepeatScores) s = 0;
        st._stuntsToHudStuntMultiplier = 0;
        st._isStuntsToHudActive = 0;
        st._stuntsToHudTotalScoreThisJump = 0;
    };
    if (d.stuntsToHudActivated) {
        // Once the panel is back at 600 its line count becomes 0, so the loop below draws nothing
        // on that frame.
        if (d.stuntsToHudMoveCounter >= 600) {
            panelOff();
            clearHandOver();
        }
        setAlign(d.stuntsToHudFont, 2);
        const s32 lines = d.stuntsToHudStringCounter < 30 ? d.stuntsToHudStringCounter : 30;
        for (s32 i = 0; i < lines; ++i) {
            stuntPanelStep();
            kvFontPrintfXY(d.stuntsToHudFont, d.stuntsToHudMoveCounter, -90 + 15 * i, "%s",
                           d.stuntsToHudStrings[i]);
        }
        setAlign(d.stuntsToHudFont, 0);
    }
    // A new jump replaces a panel that is still showing. The old one has been drawn for this frame
    // by now, and the new lines appear from the next call.
    if (!st._isStuntsToHudActive) return;
    d.stuntsToHudActivated = 1;
    d.stuntsToHudMoveDelay = 0;
    d.stuntsToHudStringCounter = 0;
    d.stuntsToHudMultiCount = 0;
    // The count is held to 0..8, the number of stunts the hand-over is read for. With the five
    // summary lines that makes 13 at most, well within the 30 that are drawn.
    const s32 n = st.numStuntsThisJump < 0 ? 0 : st.numStuntsThisJump > 8 ? 8 : st.numStuntsThisJump;
    s32 lines = 0;
    s32 D = 0;
    for (s32 s = 0; s < n; ++s) {
        std::snprintf(d.stuntsToHudStrings[lines++], 50, "%.29s %d", st._stuntsToHudStuntStrings[s],
                      st._stuntsToHudStuntScores[s]);
        const s32 r = st._stuntsToHudStuntRepeatScores[s];
        // Adds up the loss for repeated stunts. With a point value of 500, a repeat score of 200
        // counts 200, while one of 500 or more counts 400, leaving 100 of the stunt.
        if (r > 0) D += r < st.stuntPointValue[s] ? r : st.stuntPointValue[s] - 100;
    }
    const s32 M = st._stuntsToHudStuntMultiplier, T = st._stuntsToHudTotalScoreThisJump;
    static const char* const texts[5][4] = {
        {"Repeat -", "Score ", "Multiplier x", "Total "},
        {"Repeat -", "Score ", "Multiplica x", "Total "},
        {"Ripeti -", "Punteggio ", "Moltiplicatore x", "Totale "},
        {"Wiederholen -", "Punkte ", "Multiplikator x", "Gesamt "},
        {"Repeat -", "Score ", "Multiplicateur x", "Total "},
    };
    const char* const* t = texts[language()];
    if (M >= 2 || D > 0) {
        if (D > 0) std::snprintf(d.stuntsToHudStrings[lines++], 50, "%s%d", t[0], D);
        // T already includes the multiplier, so dividing gives the score before it: T 1500 with M
        // 3 prints 500, x3 and a total of 1500. An M of 0 skips the division.
        std::snprintf(d.stuntsToHudStrings[lines++], 50, "%s%d", t[1], M > 0 ? T / M : T);
        if (M >= 2) {
            std::snprintf(d.stuntsToHudStrings[lines++], 50, "%s%d", t[2], M);
            d.stuntsToHudMultiCount = M;
        }
    }
    std::snprintf(d.stuntsToHudStrings[lines++], 50, "----------");
    std::snprintf(d.stuntsToHudStrings[lines++], 50, "%s%d", t[3], T);
    d.stuntsToHudStringCounter = lines;
    // Starts at 500, inside the resting place of 600; at 600 the next call would take the new
    // panel for a finished one and close it.
    d.stuntsToHudMoveCounter = 500;
    d.stuntsToHudMoveDelay = 0;
    if (trackType() == TRACKTYPE_FREESTYLE && splitScreen()) {
        // In split-screen freestyle both players' HUDs write to the first player's model, so it
        // holds the best single jump of the race. Just a higher total replaces it, and the panel
        // itself is then switched off.
        if (CHudModel* first = dynamic_cast<CHudModel*>(objectOf(d.hudId[0]));
            first && first->_stuntsToFreeStyleCurrentHighStunt < T) {
            for (s32 s = 0; s < n; ++s) {
                // The record's names hold 14 characters: a longer stunt name is cut.
                std::snprintf(first->_stuntsToFreeStyleStringsNAME[s], 15, "%.14s",
                              st._stuntsToHudStuntStrings[s]);
                first->_stuntsToFreeStyleSCORE[s] = st._stuntsToHudStuntScores[s];
                first->_stuntsToFreeStyleREP[s] = st._stuntsToHudStuntRepeatScores[s];
                first->_stuntsToFreeStyleTOTAL[s] =
                    st._stuntsToHudStuntScores[s] - st._stuntsToHudStuntRepeatScores[s];
            }
            first->_stuntsToFreeStyleStuntMULTI = M;
            first->_stuntsToFreeStyleCurrentHighStunt = T;
            first->_stuntsToFreeStyleStuntCount = n;
        }
        panelOff();
    }
    // Long lists get no panel: more than five stunts with one human player, more than one with
    // two. The hand-over is cleared last, because the record above still reads from it.
    if ((CRqGame::numOfHumanRacers == 1 && n > 5) || (CRqGame::numOfHumanRacers == 2 && n > 1)) panelOff();
    clearHandOver();
}

void CHud::checkForTrackBonusPickups(float time) {
    if (demoRace() || gameEndBegun() || paused()) return;
    HavokBike* bike = bikeOf(model());
    if (!bike) return;
    const s32 left = CStats::pickupsCount - bike->bikeStats.pickupsFound;
    // 999 means no count has been taken yet; the first call adopts the current number without a
    // message.
    if (_trackBonusPickupsRemaining == 999) _trackBonusPickupsRemaining = left;
    if (_trackBonusPickupActivated) {
        if (time - _trackBonusPickupTimeStamp >= 3.0f) {
            _trackBonusPickupActivated = 0;
            _trackBonusPickupTimeStamp = 0;
            --_trackBonusLineCounter;
        }
        // Two bonus messages can show at once. The pickup line then moves to 170, since
        // checkTrackBonus prints its own at 190.
        kvFontPrintfXY(hudData.trackBonusFont, -290, _trackBonusLineCounter >= 2 ? 170 : 190, "%s",
                       _trackBonusPickupString);
        return;
    }
    // Nothing is announced while the count is unchanged or once no pickups are left.
    if (_trackBonusPickupTimeStamp > 0.0f || left == _trackBonusPickupsRemaining || left == 0) return;
    static const char* const forms[5] = {"Pickups %i of %i Remaining!", "Recogidos %i y %i Por Recoger",
                                         "%i oggetti su %i rimasti!", "Pickups %i von %i !",
                                         "Encore %i sur %i a# re#cupe#rer!"};
    _trackBonusPickupActivated = 1;
    _trackBonusPickupTimeStamp = globalTime;
    std::snprintf(_trackBonusPickupString, sizeof _trackBonusPickupString, forms[language()], left,
                  CStats::pickupsCount);
    x_printf("%s\n", _trackBonusPickupString);
    _trackBonusPickupsRemaining = left;
    ++_trackBonusLineCounter;
}

void CHud::checkTrackBonus(float time) {
    if (demoRace() || gameEndBegun() || paused()) return;
    _CHudData& d = hudData;
    if (d.trackBonusActivated) {
        if (time - d.trackBonusTimeStamp >= 3.0f) {
            // Setting the stamp back to 0 opens the way for the next bonus, as the test below
            // refuses new ones while it is above 0.
            d.trackBonusActivated = 0;
            d.trackBonusTimeStamp = 0;
            --_trackBonusLineCounter;
        }
        kvFontPrintfXY(d.speedMeterFont, -290, 190, "%s", d.trackBonusFlavorString);
        return;
    }
    if (d.trackBonusTimeStamp > 0.0f) return;
    const u32 humans = CRqGame::numOfHumanRacers < 8 ? CRqGame::numOfHumanRacers : 8;
    for (u32 i = 0; i < humans; ++i) {
        HavokBike* b = CRqGame::bike[i];
        if (!b || b->isCPU || b->trackBonus.currentBonusAwarded < 0) continue;
        const s32 award = b->trackBonus.currentBonusAwarded;
        // The award is taken off the bike before it is checked, so it is announced or reported
        // once and not again on the next frame.
        b->trackBonus.currentBonusAwarded = -1;
        // The index must lie inside both the loaded count and the limit of five before the table
        // is read.
        if (award >= CTrackBonus::numTrackBonuses || award >= 5) {
            x_printf("ERROR: track bonus %d is not in the table\n", award);
            continue;
        }
        std::snprintf(d.trackBonusFlavorString, sizeof d.trackBonusFlavorString, "%.99s",
                      CTrackBonus::trackBonusAwards[award].bonusFlavorRecText);
        d.trackBonusActivated = 1;
        d.trackBonusTimeStamp = globalTime;
        ++_trackBonusLineCounter;
    }
}
