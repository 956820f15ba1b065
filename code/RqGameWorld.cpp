// The race's world and arena set-up: world model and view, track camera, terrain types, level-of-detail
// distances, heightfield, track bonuses, sky, arena, the world in the players' views, particles, ramps.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/ParticleView.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "Models/HavokComplexStaticRigidObject.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "Stats/TrackBonus.h"
#include "Views/3DViewObject.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "particle/particleSystem.h"
#include "platform/physics/havok.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <cstring>

namespace {

// The arena's type record: collisions sound world sound 1.
_Info arenaInfo = {0, 0, 1, 0, 0.0f, 0.0f, 0, 0, 0};

constexpr u32 kTerrainRunOffset = 114688; // run data after the look-up table, bytes
// The smallest record accepted: the full table plus one 4-byte word of run data, 114692 bytes.
constexpr u32 kTerrainMapBytes = kTerrainRunOffset + 4;

// The format must take exactly three integers, in the order total, free and largest block, all in
// units of 1024 bytes.
void memReport(const char* fmt) {
    x_printf(fmt, x_TotalMemory() / 1024, x_TotalMemoryFree() / 1024, x_LargestBlockFree() / 1024);
}

// Size of one entry under a label, or -1 when the label has no such entry. The count is checked
// first because the index is the label's first index plus the entry: with two entries starting at
// index 10, entry 2 would otherwise give 12, which lies outside the label. Needs
// CRqGame::fileManager to be set.
s32 subFileBytes(void* file, u32 label, u32 entry) {
    CFileManager& fm = *CRqGame::fileManager;
    if (entry >= fm.getSubfileCountForLabel(file, label)) return -1;
    return fm.getSubFileLength(file, fm.getLabelIndex(file, label) + entry);
}

// A geometry at levels 0, 1 and 2 in a new description.
CObjectDescription* threeLevels(s32 geoId) {
    auto* desc = new CObjectDescription;
    // The same id fills all three levels, so the object keeps its full detail at a distance.
    for (int l = 0; l < 3; ++l) desc->addGeometryId(geoId);
    return desc;
}

// An object's id is its index in the model's list, so taking out or reordering earlier objects
// would make stored ids point at the wrong ones.
s32 addObject(CModel* model, CModelObject* o) {
    model->objects.push_back(o);
    return static_cast<s32>(model->objects.size()) - 1;
}

} // namespace

// Each distance is the track type's base value times a split-screen factor times a fixed level
// factor, cut to a whole number. A first terrain base of 100 gives 120 on a full screen (100 *
// 1.2) and 60 on a split one that is not Baja (100 * 0.5 * 1.2).
void CRqGame::setLodDistances(TrackType type, s32 split) {
    static const f32 base[4][6] = {{100, 240, 700, 80, 160, 400},
                                   {100, 150, 400, 40, 80, 160},
                                   {100, 180, 450, 80, 150, 300},
                                   {100, 150, 500, 50, 150, 400}};
    f32 d[6] = {};
    // A type outside the four rows leaves all six distances at 0.
    if (type >= 0 && type < 4) std::memcpy(d, base[type], sizeof d);
    f32 f[6] = {1, 1, 1, 1, 1, 1}; // terrain 1, 2, far; object 1, 2, far
    if (split) {
        const f32 baja[3] = {0.8f, 0.8f, 0.8f}, other[3] = {0.5f, 0.7f, 0.9f}, obj[3] = {0.7f, 0.8f, 0.9f};
        for (int i = 0; i < 3; ++i) {
            // Terrain on Baja tracks shrinks evenly to 0.8; on other types the near levels are cut
            // hardest and the far clip least. The object factors are the same for all types.
            f[i] *= type == TRACKTYPE_BAJA ? baja[i] : other[i];
            f[3 + i] *= obj[i];
        }
    }
    const f32 level[3] = {1.2f, 1.4f, 2.0f};
    for (int i = 0; i < 3; ++i) f[i] *= level[i], f[3 + i] *= level[i];
    u32 v[6];
    for (int i = 0; i < 6; ++i) v[i] = static_cast<u32>(d[i] * f[i]);
    // Every depth is stored with its square, and the two must change together. The largest depth
    // the table can give is 1400, whose square of 1960000 fits easily in 32 bits.
    CWorldModel::terrainLod1Depth = v[0], CWorldModel::terrainLod1DepthSquared = v[0] * v[0];
    CWorldModel::terrainLod2Depth = v[1], CWorldModel::terrainLod2DepthSquared = v[1] * v[1];
    CWorldModel::terrainFarClipDepth = v[2], CWorldModel::terrainFarClipDepthSquared = v[2] * v[2];
    C3DViewObject::objectLod1Depth = v[3], C3DViewObject::objectLod1DepthSquared = v[3] * v[3];
    C3DViewObject::objectLod2Depth = v[4], C3DViewObject::objectLod2DepthSquared = v[4] * v[4];
    C3DViewObject::objectFarClipDepth = v[5], C3DViewObject::objectFarClipDepthSquared = v[5] * v[5];
}

// Comes before the other set-up steps: the sky and arena are placed by the world width computed
// here, and addWorld needs the world view. The file manager, the loaded world file and the model
// with its Havok toolkit must already exist.
int CRqGame::initWorld() {
    CModel* m = CModel::getModelPtr();
    void* file = masterFileWorld;
    CFileManager& fm = *fileManager;
    world = new CWorldModel;
    world->maxUpdates = 1;
    // The world joins the model first, because the view and the heightfield are both given its id.
    m->worldId = addObject(m, world);
    trackCam[0] = new CTrackCamera;
    trackCamID[0] = addObject(m, trackCam[0]);
    worldView = new CWorldView(file, m->worldId, -1);
    world->position = rqVector3d(0, 0, 0);
    world->qOrientation = rqQuaternion();

    CTerrainType* map = getTerrainTypePtr();
    // The minimum is cast to signed on purpose: a missing map gives -1, which in an unsigned
    // comparison would count as a huge size and pass.
    if (subFileBytes(file, 4, 0) >= static_cast<s32>(kTerrainMapBytes)) {
        map->lookTable = static_cast<u32*>(fm.loadSubFileLabel(file, 4, 0));
        // The run data lies in the same loaded block as the table, so rawData is not a separate
        // allocation and must not be freed by itself.
        map->rawData = reinterpret_cast<u8*>(map->lookTable) + kTerrainRunOffset;
    } else {
        x_printf("ERROR: %s has no terrain-type map\n", gameOptions->WorldFile);
        // Clearing both pointers keeps a map from an earlier world from staying in use.
        map->lookTable = nullptr;
        map->rawData = nullptr;
    }
    setLodDistances(gameOptions->trackType, splitScreen);

    // The tile counts must be known by now, since the heightfield size below and the centre of the
    // sky and arena derive from these two values.
    CWorldModel::worldWidth = 224 * CSubtileModel::gridSize * CWorldModel::worldWidthInTiles;
    CWorldModel::worldDepth = 224 * CSubtileModel::gridSize * CWorldModel::worldDepthInTiles;
    memReport("Before rqHeightfield: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
    // The depth comes from the world's depth, so a world that is not square has ground all over.
    const Havok::Vector3 size(static_cast<float>(CWorldModel::worldWidth) * 0.01f, 160,
                              static_cast<float>(CWorldModel::worldDepth) * 0.01f);
    rqHeightfield = new CRQHeightfield(m->worldId, size, 896, 896);
    memReport("After rqHeightfield: Used Mem= %dk   Free Mem = %dk   Largest Free = %dk\n");
    Havok::PrimitiveBlueprint bp;
    bp.m_type = Havok::HEIGHTFIELD_PRIMITIVE;
    bp.m_heightField = rqHeightfield;
    // The offset lowers the field by the same 160 that its size gives as height, so change both
    // numbers together.
    bp.m_offsetTransform = Havok::Transform(Havok::Vector3(0, -160, 0), Havok::Quaternion::identity());
    groundBody = new Havok::RigidBody;
    if (Havok::Primitive* p = groundBody->addPrimitive(bp)) p->m_collisionGroups = 1;
    // A fixed body takes part in collisions but is not moved by gravity or impacts; it is marked
    // so before it enters the simulation.
    groundBody->setFixed();
    m->havokToolkit->addRigidBody(groundBody, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());

    // The track's bonus awards in the player's language (0..4): entry 2 + language of label 0. A missing
    // or short record leaves the table empty, with the record's console line.
    const u32 entry = 2 + static_cast<u32>(gameOptions->_language);
    const s32 bonusBytes = subFileBytes(file, 0, entry);
    // The table is updated even when there is no record: the call then gets a null pointer with
    // the size of 0 or -1. Language 3, for example, reads entry 5.
    CTrackBonus::addTrackBonusRecord(bonusBytes > 0 ? fm.loadSubFileLabel(file, 0, entry) : nullptr,
                                     bonusBytes);
    return 1;
}

// Builds the sky from entry 1 of label 2. A world without one gets a console message and the race
// goes on, since the result is 1 either way. Needs view[0] and the world width from initWorld.
int CRqGame::initSky() {
    CFileManager& fm = *fileManager;
    const s32 bytes = subFileBytes(masterFileWorld, 2, 1);
    if (bytes <= 0) {
        x_printf("ERROR: %s has no sky\n", gameOptions->WorldFile);
        return 1;
    }
    auto* geo = new CGeometry(fm.loadSubFileLabel(masterFileWorld, 2, 1), static_cast<u32>(bytes));
    const s32 geoId = CResourceStorage<CGeometry>::instance.add(geo);
    const s32 descId = CResourceStorage<CObjectDescription>::instance.add(threeLevels(geoId));
    CModel* m = CModel::getModelPtr();
    auto* sky = new CModelObject(descId);
    const float c = static_cast<float>(CWorldModel::worldWidth) / 2;
    sky->position = rqVector3d(c, 0, c);
    const s32 skyId = addObject(m, sky);
    skyView = new C3DViewObject(skyId, descId);
    skyView->clipType = CLIP_TYPE_TRICLIP;
    view[0]->getRecycleBin()->insertObject(skyView);
    return 1;
}

// Label 7 holds the arena: entry 0 is the drawn geometry and the optional entry 1 the collision
// hull. A world with no entries simply has no arena, and no message is printed.
int CRqGame::initArena() {
    CFileManager& fm = *fileManager;
    void* file = masterFileWorld;
    const u32 entries = fm.getSubfileCountForLabel(file, 7);
    if (entries == 0) return 1;
    // Stays -1 when there is no hull, and is still added to the description's collision list
    // below.
    s32 collideId = -1;
    if (entries >= 2) {
        const s32 bytes = subFileBytes(file, 7, 1);
        if (bytes > 0) {
            auto* hull = new CHavokCollide(static_cast<u32*>(fm.loadSubFileLabel(file, 7, 1)),
                                           static_cast<u32>(bytes));
            // The collision geometry is made before the hull is stored, so it is ready when the
            // arena object is created from the description.
            hull->createCollisionGeometry();
            collideId = CResourceStorage<CHavokCollide>::instance.add(hull);
        }
    }
    const s32 bytes = subFileBytes(file, 7, 0);
    if (bytes <= 0) {
        x_printf("ERROR: %s has an empty arena\n", gameOptions->WorldFile);
        return 1;
    }
    auto* geo = new CGeometry(fm.loadSubFileLabel(file, 7, 0), static_cast<u32>(bytes));
    const s32 geoId = CResourceStorage<CGeometry>::instance.add(geo);
    CObjectDescription* desc = threeLevels(geoId);
    desc->collisionIdList.push_back(collideId);
    arenaInfo.hitSoundId = 1;
    // The description keeps only a pointer, so the record has to outlive it; a local variable
    // would not do here.
    desc->typeInfo = &arenaInfo;
    const s32 descId = CResourceStorage<CObjectDescription>::instance.add(desc);
    auto* arena = new CHavokComplexStaticRigidObject(descId);
    const float c = static_cast<float>(CWorldModel::worldWidth) / 2;
    // Only the exact name "f01.bin" is lowered by 750; strcmp compares case and extension too.
    const float y = std::strcmp(gameOptions->WorldFile, "f01.bin") == 0 ? -750.0f : 0.0f;
    arena->position = rqVector3d(c, y, c);
    // Must follow the position, or the update would work from the place the object had before.
    arena->updateModelWorld();
    const s32 arenaId = addObject(CModel::getModelPtr(), arena);
    arenaView = new C3DViewObject(arenaId, descId);
    arenaView->clipType = CLIP_TYPE_TRICLIP;
    view[0]->getRecycleBin()->insertObject(arenaView);
    return 1;
}

// All human players share the one world view, which is inserted into each of their views, while
// its objects are added just once. Needs initWorld and the players' views.
int CRqGame::addWorld() {
    for (u32 i = 0; i < numOfHumanRacers; ++i) view[i]->insertObject(worldView);
    worldView->addObjectsToWorld();
    return 1;
}

// One particle system and one particle view serve all human players. With two players, slots 0 and
// 1 get a camera id and a view pointer.
int CRqGame::initParticles() {
    particleSystem = CParticleSystem::getInstance();
    const s32 id = addObject(CModel::getModelPtr(), particleSystem);
    particleDisplay = new CParticleView(id, -1);
    for (u32 i = 0; i < numOfHumanRacers; ++i) {
        particleSystem->cameraId[i] = cameraId[i];
        // The system keeps the address of a member inside the view, so the view must stay alive
        // while the particles use it.
        particleSystem->viewPtr[i] = &view[i]->_view3d;
        view[i]->insertObject(particleDisplay);
    }
    return 1;
}

// Runs both preparation passes on the shared ramps object.
int CRqGame::initRamps() {
    CRamps* ramps = getRampsPtr();
    ramps->preProcessJumpRamps();
    ramps->preProcessCrashRamps();
    return 1;
}
