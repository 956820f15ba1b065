/*
 * Sets up a race for tests and steps it. RaceTrack fills the race statics, loads a world file and
 * creates a Racers, which adds bikes, their vehicle actions and computer-rider interfaces to the
 * shared model. A run calls initRacer for a racer, then placeOnSpline, then frame repeatedly;
 * followLine can supply the inputs, while onTrack and hash read the outcome. Both types work
 * through the same model and resource registries, so teardown goes from users to owners: racers
 * first, then the model, then the registries.
 */
#include "tests/support/racers.h"

#include "AI/AIInterface.h"

#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Intersection.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/TrackCamera.h"
#include "GameOptions.h"
#include "Physics/TerrainType.h"
#include "Common/rqGeometry.h"
#include "gamestart/GameStart.h"
#include "particle/random.h"
#include "tests/support/race_world.h"
#include "tests/support/registries.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "base/x_string.h"
#include "platform/physics/havok.h"
#include "tests/support/physics_scene.h"
#include "world/SplineManager.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// FNV-1a style step, xor and then multiply, so the order of the bytes matters as well as their
// values. The running h is passed on from call to call, which makes a chain of calls hash like one
// stream. Floats go in by bit pattern: 0.0 and -0.0 give different hashes.
void hashBytes(uint64_t& h, const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
}

} // namespace

// The description is registered even when the pack fails to load. It then lists no hulls, and
// hullIds keep their -1, which the destructor takes as nothing to delete.
Racers::Racers() {
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager& fm = *CFileManager::fileManagerPtr;
    pack = fm.loadFile("COMMON\\rq02dat.bin");
    auto* desc = new CObjectDescription;
    for (int i = 0; i < 3 && pack; ++i) {
        const u32 sub = 77 + static_cast<u32>(i);
        auto* h = new CHavokCollide(static_cast<u32*>(fm.loadSubFile(pack, sub)),
                                    static_cast<u32>(fm.getSubFileLength(pack, sub)));
        h->createCollisionGeometry();
        hullIds[i] = CResourceStorage<CHavokCollide>::instance.add(h);
        desc->collisionIdList.push_back(hullIds[i]);
    }
    descId = CResourceStorage<CObjectDescription>::instance.add(desc);
}

// Hulls and the description are deleted in place and their slots set to null instead of erased,
// because ids are indexes into these arrays and erasing would shift the ids of other items.
Racers::~Racers() {
    // Without a model the bikes went with it (a model deletes the objects still registered).
    CModel* model = CModel::modelPtr;
    for (CAIInterface*& a : ai) delete a, a = nullptr;
    delete CAIBikeIter::theBikeIter;
    for (unsigned i = 0; i < 8; ++i) {
        if (!bike[i]) continue;
        // The global slot is cleared only while it still points at this bike, so a bike put there
        // by someone else stays.
        if (CRqGame::bike[i] == bike[i]) CRqGame::bike[i] = nullptr;
        if (!model) continue;
        // The bike has to leave the model before it is deleted, otherwise the model would later
        // delete it a second time.
        model->removeObject(bike[i]);
        delete bike[i];
    }
    auto& hulls = CResourceStorage<CHavokCollide>::instance.data;
    // The size check matters when the registry was emptied before the racers went: the ids are
    // then past its end.
    for (s32 id : hullIds)
        if (id >= 0 && static_cast<size_t>(id) < hulls.size()) delete hulls[id], hulls[id] = nullptr;
    auto& descs = CResourceStorage<CObjectDescription>::instance.data;
    if (descId >= 0 && static_cast<size_t>(descId) < descs.size())
        delete descs[descId], descs[descId] = nullptr;
    if (pack) x_free(pack);
}

// The index must be below 8 and the model's toolkit must exist; neither is checked. The returned
// bike stays owned by this object or the model, so callers must not delete it.
HavokBike* Racers::initRacer(unsigned index, unsigned CPU, unsigned bikeNum, unsigned riderNum) {
    CModel* model = CModel::getModelPtr();
    Havok::Toolkit* tk = model->havokToolkit;
    auto* b = new HavokBike(descId, -1, tk->getDefaultRigidCollection(), CPU, index);
    bike[index] = b;
    CRqGame::bike[index] = b;
    // The modulo wraps numbers past the table: bike number 14 reads record 1, and rider number 9
    // below reads record 0.
    const rqBikeAttributeRecord& ba = rqBikeAttributes[bikeNum % 13];
    b->bikeAttributes.acceleration = ba.acceleration;
    b->bikeAttributes.topSpeed = ba.topspeed;
    b->bikeAttributes.traction = ba.traction;
    b->bikeAttributes.suspension = ba.suspension;
    const rqRiderAttributeRecord& ra = rqRiderAttributes[riderNum % 9];
    b->riderAttributes.jumping = ra.jumping;
    b->riderAttributes.cornering = ra.cornering;
    b->riderAttributes.stability = ra.stability;
    b->riderAttributes.stunt = ra.stunt;
    std::strncpy(b->playerName, ra.name, sizeof b->playerName - 1);
    // This goes by index and not by CPU: with RaceTrack's one human racer, only racer 0 gets 1.
    b->isIK = index < CRqGame::numOfHumanRacers ? 1 : 0;
    b->setCurLap(0);
    // Filled after the bike is constructed, so that bodies the bike has put into the default
    // subspace are there to be picked up.
    getIntersectionPtr()->m_raycaster.addBodiesFromSubspace(tk->getDefaultSubspace(), true);
    action[index] = new Havok::HavokVehicleAction(b->vehicle);
    tk->getDefaultRigidCollection()->addAction(action[index], 0);
    // The clean-up keeps the action from here on, which is why the destructor leaves action[]
    // alone.
    tk->getDefaultCleanup()->remember(action[index]);
    // The id is the index the bike is about to take, so it must be read before the push_back: with
    // 5 objects in the model the bike becomes object 5.
    bikeId[index] = static_cast<s32>(model->objects.size());
    b->bikeStats.bikeId = bikeId[index];
    model->objects.push_back(b);
    // The highest index used plus one, not the number of bikes. Gaps are possible, so loops up to
    // count test for null.
    if (index >= count) count = index + 1;
    // The interface as the racer set-up makes it (the start position is placeOnSpline's).
    CAIInterface* rider = ai[index] = new CAIInterface;
    rider->setActiveObject(bikeId[index]);
    // bikeId[0] is still -1 until racer 0 has been set up, hence the index order. Racer 0 is given
    // itself as target.
    rider->setChaseTarget(bikeId[0]);
    const CGameOptions* o = CRqGame::gameOptions;
    // Option difficulties 0 to 2 become 1 to 3; missing options or a value outside that range give
    // 2.
    rider->setDifficulty(o && o->difficulty >= 0 && o->difficulty < 3 ? static_cast<int>(o->difficulty) + 1
                                                                      : 2);
    CAIBikeIter::getInstance()->addBike(b);
    return b;
}

// The racer must have been set up, as its bike is used unchecked. When the line has no point for
// t, nothing is changed.
void Racers::placeOnSpline(unsigned index, float t, float side) {
    rqVector3d p, d;
    if (!CSplineManager::getSplineManager()->getPoint(t, WayPoint, p, d)) return;
    // Flattened before normalizing, so the heading is level and `side` stays a full horizontal
    // distance on a slope.
    d.y = 0;
    rqMathVectorNormalize(&d);
    // A heading of (0, 0, 1) gives right (-1, 0, 0), so side 50 starts the bike 50 units toward
    // negative x.
    const rqVector3d right(-d.z, 0, d.x); // world y is down: right of the heading
    bike[index]->curWayTime = t;
    bike[index]->setStartPos(p + right * side, d);
    if (ai[index]) ai[index]->bLapped = CSplineManager::getSplineManager()->bStartLapped;
}

// Each call moves globalTime on by 0.04 in two steps. Racers beyond the end of inputs simply get
// no packet.
void Racers::frame(const std::vector<Input>& inputs) {
    CModel* model = CModel::getModelPtr();
    model->updatesPerFrame = 2;
    model->updateCount = 0;
    for (int step = 0; step < 2; ++step) {
        std::vector<CPacket> packets;
        for (unsigned i = 0; i < count && i < inputs.size(); ++i) {
            // With one human and three computer racers the first step sends four packets and the
            // second only one.
            if (!bike[i] || (step == 1 && bike[i]->isCPU)) continue;
            Input in = inputs[i];
            packets.emplace_back(bikeId[i], PKT_ACTION, in.action, in.parms);
        }
        model->processPackets(packets, globalTime);
        model->update(globalTime);
        globalTime += 0.02f;
    }
    // Runs after both steps, so way times follow from the positions at the end of the frame.
    trackWayTimes();
}

// Amounts sit in parms by use: 2 left, 3 right, 4 throttle, 5 brake. Without a bike or a point
// ahead the result is plain throttle with no steering.
Racers::Input Racers::followLine(unsigned i, u8 accel, float ahead) const {
    Input in;
    in.action = 1 << BIKEACTION_ACCEL;
    in.parms[4] = accel;
    const HavokBike* b = bike[i];
    rqVector3d p, d;
    if (!b || !CSplineManager::getSplineManager()->getPoint(b->curWayTime + ahead, WayPoint, p, d)) return in;
    const rqVector3d to = p - b->bikePos;
    const float side = to * b->rightDir, along = to * b->forwardDir;
    // The floor of 1 on along keeps the angle below 90 degrees even for a point behind the bike:
    // side 10 and along -50 give atan2(10, 1), about 1.47. The sign of side picks the direction
    // further down.
    const float angle = std::atan2(std::fabs(side), std::fmax(along, 1.0f)); // radians off the heading
    // The lean already carries the bike round: turning on until the heading meets the point sets the bike
    // weaving across the line (+-40 degrees of roll out of a bend at 35 kit units a second), so the turn
    // eases off by 1.5 per radian already leant toward the point.
    const float toward = (side < 0 ? b->bikeRoll : -b->bikeRoll) / 57.29578f; // radians, positive toward it
    // Angle 0.2 with a lean of 0.1 toward the point gives 0.8 - 0.15 = 0.65, a turn of 165 out of
    // 255. A lean away from the point is negative and adds to the turn.
    const float amount = std::fmax(0.0f, std::fmin(angle * 4.0f - toward * 1.5f, 1.0f)) * 255.0f;
    // 40 display units are about 18.5 in linearVelocityMag.
    if (angle > 0.5f && b->linearVelocityMag > 40 / 2.16f) {
        // Too fast for the bend: off the throttle and on the brake.
        in.action = 1 << BIKEACTION_BRAKE;
        in.parms[4] = 0;
        in.parms[5] = 255;
    }
    // Dead zone: with no lean, angles under about 0.008 radians send no turn bit at all.
    if (amount < 8) return in;
    const bool left = side < 0;
    in.action |= 1 << (left ? BIKEACTION_LEFT_TURN : BIKEACTION_RIGHT_TURN);
    in.parms[left ? 2 : 3] = static_cast<u8>(amount);
    return in;
}

bool Racers::onTrack(unsigned i) const {
    const HavokBike* b = bike[i];
    if (!b || !std::isfinite(b->bikePos.x) || !std::isfinite(b->bikePos.y) || !std::isfinite(b->bikePos.z))
        return false;
    rqVector3d p, d;
    // With no line point to measure from, a bike at a finite position counts as on the track.
    if (!CSplineManager::getSplineManager()->getPoint(b->curWayTime, WayPoint, p, d)) return true;
    f32 d2 = 0;
    rqMathVectorDistanceSquared(&d2, &p, &b->bikePos);
    // 4000 squared, which saves the square root.
    return d2 < 16000000.0f;
}

// With four racers, frame 0 advances racers 0 and 2 and frame 1 racers 1 and 3. The count moves on
// here, so an extra call outside frame swaps the parity.
void Racers::trackWayTimes() {
    for (unsigned i = frameCount & 1; i < count; i += 2)
        if (ai[i] && bike[i]) ai[i]->advanceWayPos(*bike[i]);
    ++frameCount;
}

// Meant for comparing runs: racers go in by index order, and missing bikes or bodies are skipped
// without a mark.
uint64_t Racers::hash() const {
    uint64_t h = 1469598103934665603ull;
    for (unsigned i = 0; i < count; ++i) {
        const HavokBike* b = bike[i];
        if (!b) continue;
        for (const Havok::RigidBody* body : {b->chassis, b->frontWheel, b->backWheel, b->crashBike})
            if (body) h = scene::hashBody(h, body);
        // Members are copied into arrays of a single type so that no padding bytes of the bike
        // reach the hash.
        const f32 floats[] = {b->position.x,
                              b->position.y,
                              b->position.z,
                              b->qOrientation.S,
                              b->qOrientation.Axis.x,
                              b->qOrientation.Axis.y,
                              b->qOrientation.Axis.z,
                              b->linearVelocityMag,
                              b->forwardVelocityMag,
                              b->bikePitch,
                              b->bikeRoll,
                              b->speedometer,
                              b->curWayTime,
                              b->landingImpactScale,
                              b->crashSpeed,
                              b->inAirWhipPercent,
                              b->leanRot,
                              b->filteredMaxSpeed};
        hashBytes(h, floats, sizeof floats);
        const rqVector3d* vecs[] = {&b->forwardDir,          &b->upDir,           &b->rightDir,
                                    &b->fForwardDir,         &b->fRightDir,       &b->fUpDir,
                                    &b->bikeCenterOfMassPos, &b->cameraLookAtPos, &b->wheelPos[0],
                                    &b->wheelPos[1],         &b->riderDelta,      &b->linearVelocity};
        // Hashes three floats from x onward, which relies on x, y and z being adjacent and leaves
        // out anything after them.
        for (const rqVector3d* v : vecs) hashBytes(h, &v->x, 3 * sizeof(f32));
        const u32 words[] = {b->flags,
                             b->lastFlags,
                             b->viewFlags,
                             b->crashState,
                             b->bikeState,
                             b->framesInAir,
                             b->currentCheckPoint,
                             static_cast<u32>(b->curLap),
                             b->canBoost,
                             b->startRace,
                             static_cast<u32>(b->nitrosAvailable),
                             static_cast<u32>(b->nitroState)};
        hashBytes(h, words, sizeof words);
        const u8 bytes[] = {b->crashing,       b->inAir,  b->frontWheelTurnLeft, b->frontWheelTurnRight,
                            b->lockSuspension, b->inStunt};
        hashBytes(h, bytes, sizeof bytes);
    }
    return h;
}

// Bikes are not made here; callers add them through racers once ok() holds.
RaceTrack::RaceTrack(const char* name, unsigned count) {
    options = new CGameOptions;
    // Only the first letter counts: "o01.bin" is outdoor, and so is any name not starting with b,
    // f or i.
    options->trackType = name[0] == 'b'   ? TRACKTYPE_BAJA
                         : name[0] == 'f' ? TRACKTYPE_FREESTYLE
                         : name[0] == 'i' ? TRACKTYPE_INDOOR
                                          : TRACKTYPE_OUTDOOR;
    options->gameOptions = 1; // object hulls
    std::strncpy(options->WorldFile, name, sizeof options->WorldFile - 1);
    CRqGame::gameOptions = options;
    CRqGame::numOfHumanRacers = 1;
    CRqGame::numOfTotalRacers = count;
    CRqGame::splitScreen = 0;
    CRqGame::whosIt = -1;
    CRqGame::performance = PERFORMANCE_VERY_FAST;
    globalTime = 0.02f; // the first model step already steps the kit
    CStats::startTime = 0;
    // The shared random sequence from its start, as in a fresh program.
    ri0 = ri1 = ri2 = ri3 = ri4 = 0;
    Randomizer = RandomNumber = 0;
    view = new C3DView(0, 1);
    views[0] = view;
    CRqGame::view = views;
    start = new CGameStart;
    start->gameStartData.gameStarted = 1;
    CRqGame::gameStart = start;

    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    file = CFileManager::fileManagerPtr->loadFile((std::string("WORLD\\") + name).c_str());
    // The remaining pointers stay null after a failed load, which the destructor's deletes accept.
    if (!file) return;
    CModel* model = CModel::getModelPtr();
    cam = new CTrackCamera;
    CRqGame::trackCam[0] = cam;
    world = new CWorldModel;
    // Taken before the push_back, so it is the index of the world itself.
    model->worldId = static_cast<s32>(model->objects.size());
    model->objects.push_back(world);
    worldView = new CWorldView(file, model->worldId, -1);
    worldView->addObjectsToWorld();
    race = new RaceWorld;
    race->initWorld(file);
    RaceWorld::initRamps();
    racers = new Racers;
}

// The racers need a live model to take their bikes out of. The model then deletes the world, which
// is why world has no delete here, and the file is freed only after the view built from it.
RaceTrack::~RaceTrack() {
    delete racers;
    delete race;
    delete worldView;
    delete CModel::modelPtr;
    delete cam;
    CRqGame::trackCam[0] = nullptr;
    delete CIntersection::intersectionPtr;
    delete CTerrainType::terrainTypeInstance;
    CSplineManager::cleanUp();
    // Slots the racers have already cleared are null and pass harmlessly through delete.
    emptyRegistry<CHavokCollide>();
    emptyRegistry<CObjectDescription>();
    emptyRegistry<CGeometry>();
    if (file) x_free(file);
    delete view;
    CRqGame::view = nullptr;
    delete start;
    CRqGame::gameStart = nullptr;
    CRqGame::gameOptions = nullptr;
    CRqGame::numOfTotalRacers = 0;
    delete options;
}
