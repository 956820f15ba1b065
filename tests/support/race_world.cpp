/*
 * Prepares a loaded world for racing: terrain map and world size first, then a heightfield carried
 * by a fixed ground body, with ramp pairing as a separate step. The model, its worldId and its
 * toolkit must exist beforehand.
 */
#include "tests/support/race_world.h"

#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Models/RQHeightfield.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

void RaceWorld::initWorld(void* worldFile) {
    CTerrainType* map = getTerrainTypePtr();
    CFileManager fm;
    map->lookTable = static_cast<u32*>(fm.loadSubFileLabel(worldFile, 4, 0));
    // The raw data starts 0x1C000 bytes into the same block, hence the byte cast before adding.
    map->rawData = map->lookTable ? reinterpret_cast<u8*>(map->lookTable) + 0x1C000 : nullptr;
    CWorldModel::worldWidth = CWorldModel::worldWidthInTiles * CSubtileModel::tileSize;
    CWorldModel::worldDepth = CWorldModel::worldDepthInTiles * CSubtileModel::tileSize;

    CModel* model = CModel::getModelPtr();
    // Model units to kit units; the one width serves for both sides, so the field is square.
    const float w = static_cast<float>(CWorldModel::worldWidth) * 0.01f;
    heightfield = new CRQHeightfield(model->worldId, Havok::Vector3(w, 160, w), 896, 896);
    ground = new Havok::RigidBody;
    Havok::PrimitiveBlueprint bp;
    bp.m_type = Havok::HEIGHTFIELD_PRIMITIVE;
    bp.m_heightField = heightfield;
    bp.m_offsetTransform = Havok::Transform(Havok::Vector3(0, -160, 0), Havok::Quaternion::identity());
    if (Havok::Primitive* p = ground->addPrimitive(bp)) p->m_collisionGroups = 1;
    ground->setFixed();
    model->havokToolkit->addRigidBody(ground, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());
}

void RaceWorld::initRamps() {
    CRamps* ramps = getRampsPtr();
    ramps->preProcessJumpRamps();
    ramps->preProcessCrashRamps();
}

// Without a model the toolkit has already taken the ground with it, so only the heightfield
// reference held here remains to be released.
RaceWorld::~RaceWorld() {
    if (ground && CModel::modelPtr) {
        CModel::modelPtr->havokToolkit->removeRigidBody(ground);
        delete ground;
    }
    if (heightfield) heightfield->removeReference();
    delete CRamps::instance;
}
