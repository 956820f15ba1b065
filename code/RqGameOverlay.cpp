// The race's overlays and tag icon: the full-screen pause view, the pause object, each player's race
// start, and in tag mode the icon at the middle of the world.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Models/HavokPickupObject.h"
#include "Common/DemoLoopManager.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Hud/Hud.h"
#include "Hud/HudModel.h"
#include "PauseMenu.h"
#include "PauseObj.h"
#include "Bases/VIEW/camera.h"
#include "gameend/GameEnd.h"
#include "gameend/GameEndObj.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "Views/WorldViewObject.h"
#include "base/x_printf.h"
#include "gamestart/GameStart.h"
#include "platform/physics/havok.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

// Builds what is laid over the race and the tag icon, and gives the frame code small null-tolerant
// calls into them. The common pattern is to append a model object to CModel's list, then hand its
// index to a view object inserted into a player's view. Those indexes tie the methods together:
// initEndGame reads pauseId and hudId[0], so initPause and initHud must have run before it. The
// pause menu and the end screen share pauseView and go into the last human player's view.
CGameEnd* CRqGame::gameEnd = nullptr;

namespace {

_Info iconTI = {0, 23, 1, 0, 0.0f, 0.0f, 0, 0, 0}; // the tag icon; collisions sound world sound 1

// The id is the object's place in the list, so a list of 7 returns 7, and removing or moving an
// earlier entry would break ids already handed out.
s32 addObject(CModelObject* o) {
    CModel* m = CModel::getModelPtr();
    m->objects.push_back(o);
    return static_cast<s32>(m->objects.size()) - 1;
}

// Height at (x, z) of the plane through the triangle's three corners; the first corner's without a plane.
f32 planeHeight(const rqVector3d* v, f32 x, f32 z) {
    const rqVector3d a = v[1] - v[0], b = v[2] - v[0];
    // The cross product of two edges gives the plane's normal. Corners (0,0,0), (0,0,10) and
    // (10,10,0) give (-100, 100, 0), so at x = 5 the height is 5.
    const f32 nx = a.y * b.z - a.z * b.y, ny = a.z * b.x - a.x * b.z, nz = a.x * b.y - a.y * b.x;
    if (ny == 0.0f) return v[0].y;
    return v[0].y - (nx * (x - v[0].x) + nz * (z - v[0].z)) / ny;
}

} // namespace

void CRqGame::setupPauseView(_kv_view* pv) { kvDisplayCreateView2D(pv, 0, 0, 640, 448, 0.001f, 1); }

int CRqGame::initPause() {
    pauseModel = new CPauseObj(hudId, numOfHumanRacers);
    pauseId = addObject(pauseModel);
    // updateGame renders the views in rising order, so the last human's view puts the menu after
    // the other player's picture. At least one human is needed for the index to be valid.
    view[numOfHumanRacers - 1]->insertObject(
        new CPauseMenu(pauseId, &pauseView, masterFileCommonObjects, 0, 0));
    return 1;
}

int CRqGame::initGameStart(unsigned int playerNum) {
    auto* start = new CGameStart(masterFileCommonObjects, trackList, playerNum);
    view[playerNum]->insertObject(start);
    // Only the first player's start is kept, and it times the computer riders and the race frame
    // count for everyone.
    if (playerNum == 0) gameStart = start;
    return 1;
}

int CRqGame::initHud(CCamera* camera, unsigned int playerNum) {
    // The map is loaded for the first player and reused for the second; -1 means not loaded yet.
    if (radarTexId == -1) {
        CFileManager& fm = *fileManager;
        void* file = masterFileWorld;
        if (fm.getSubfileCountForLabel(file, 2) > 2) {
            // The length is asked for by absolute subfile number, hence the label's first index
            // plus 2, while the load below takes the entry within the label.
            const s32 bytes = fm.getSubFileLength(file, fm.getLabelIndex(file, 2) + 2);
            if (bytes > 0)
                radarTexId = CResourceStorage<CTexture>::instance.add(new CTexture(
                    static_cast<_FS_BITMAP*>(fm.loadSubFileLabel(file, 2, 2)), static_cast<u32>(bytes)));
        }
        if (radarTexId == -1) x_printf("ERROR: %s has no track map\n", gameOptions->WorldFile);
    }
    hudId[playerNum] = addObject(new CHudModel(playerNum));
    auto* hud = new CHud(masterFileCommonObjects, trackList, hudId, radarTexId, view[playerNum],
                         static_cast<int>(playerNum));
    view[playerNum]->insertObject(hud);
    camera->hudPointer = hud;
    return 1;
}

int CRqGame::initEndGame() {
    gameEndModel = new CGameEndObj(pauseId);
    endGameId = addObject(gameEndModel);
    gameEnd = new CGameEnd(&pauseView, masterFileCommonObjects, trackList, endGameId, hudId[0]);
    view[numOfHumanRacers - 1]->insertObject(gameEnd);
    return 1;
}

int CRqGame::initTagIcon() {
    CFileManager& fm = *fileManager;
    void* pack = masterFileCommonObjects;
    const s32 hullBytes = fm.getSubFileLength(pack, 389), geoBytes = fm.getSubFileLength(pack, 388);
    // Both parts are checked before anything is created, so a pack lacking one leaves no
    // half-built icon. The result is still 1.
    if (hullBytes <= 0 || geoBytes <= 0) {
        x_printf("ERROR: the master pack has no tag icon\n");
        return 1;
    }
    const f32 c = static_cast<f32>(CWorldModel::worldWidth) / 2;
    auto* hull = new CHavokCollide(static_cast<u32*>(fm.loadSubFile(pack, 389)), static_cast<u32>(hullBytes));
    hull->createCollisionGeometry();
    const s32 hullId = CResourceStorage<CHavokCollide>::instance.add(hull);
    const s32 geoId = CResourceStorage<CGeometry>::instance.add(
        new CGeometry(fm.loadSubFile(pack, 388), static_cast<u32>(geoBytes)));
    auto* desc = new CObjectDescription;
    // One mesh fills all three geometry slots, so the icon looks the same at each.
    for (int l = 0; l < 3; ++l) desc->addGeometryId(geoId);
    desc->collisionIdList.push_back(hullId);
    desc->typeInfo = &iconTI;
    const s32 descId = CResourceStorage<CObjectDescription>::instance.add(desc);
    tagIcon = new CHavokPickupObject(descId);
    rqVector3d tri[3];
    // Without a world or a triangle under the middle, the icon is placed at height 0.
    const f32 h = world && world->getLocation(tri, static_cast<s32>(c), static_cast<s32>(c))
                      ? planeHeight(tri, c, c)
                      : 0.0f;
    tagIcon->position = rqVector3d(c, h, c);
    tagIcon->updateModelWorld();
    const s32 id = addObject(tagIcon);
    auto* v = new CWorldViewObject(id, descId);
    v->clipType = CLIP_TYPE_OBJECTCULL;
    // All players' views share this single view object.
    for (u32 i = 0; i < numOfHumanRacers; ++i) view[i]->insertObject(v);
    return 1;
}

bool CRqGame::gameEndInited() const { return gameEnd && gameEnd->getGameEndInited(); }

void CRqGame::initEndGameStats() {
    if (gameEnd) gameEnd->initEndGameStats();
}

void CRqGame::hudOff(u32 player) {
    CModel* m = CModel::modelPtr;
    const s32 id = hudId[player];
    // The cast relies on initHud having stored a CHudModel at this index; an id outside the list
    // is ignored.
    if (m && id >= 0 && static_cast<size_t>(id) < m->objects.size())
        static_cast<CHudModel*>(m->objects[id])->allHudOff();
}

void CRqGame::updateRacePositions() {
    // The sort reads no particular record; the first racer's serves, when a racer has been built.
    if (CStats* s = CStats::racePositions[0]) s->updateRacePosition();
}

// updateGame returns this value as its own while a demo runs, so the demo manager, not the pause
// menu, then decides when the race ends.
s32 CRqGame::demoLoopResult() {
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    return dl ? static_cast<s32>(dl->updateDemoLoopManager(view[0])) : 0;
}

void CRqGame::startDemoLoop(void* masterFile) {
    CDemoLoopManager* dl = CDemoLoopManager::DLManPtr;
    if (!dl || dl->getDemoLoopState() == DL_DISABLED) return;
    dl->setStartTimer();
    dl->initDemoArt(masterFile);
}
