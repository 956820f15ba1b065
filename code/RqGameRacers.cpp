// The race's racer set-up: bike and rider descriptions, the players' cameras, each racer's bike, rider,
// views, ratings, stunt motions, computer-rider interface and sounds, the pad controllers and the stunt
// input tree.
#include "AI/AIInterface.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundReader.h"
#include "Audio/SoundView.h"
#include "Audio/rq/BikeSoundObject.h"
#include "Audio/rq/CollisionSound.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Audio/rq/TriggeredSound.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/RiderView.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "Views/HavokPhysicsView.h"
#include "Views/ShadowMotionView.h"
#include "base/x_vector.h"
#include "platform/physics/havok.h"
#include "stunts/StuntMgr.h"
#include "world/WorldView.h"

#include <cstring>

namespace {

// Sets up everything a racer needs before the first frame. initBikeResources and
// initRiderResources load shared meshes, textures and hulls into descriptions, one per bike or
// rider number, and initRacer picks from them to build a bike, rider, views, computer-rider
// interface and sounds. The methods pass ids through arrays indexed by racer, so order counts:
// descriptions and cameras come before initRacer, racer 0 before the rest, and initController
// after whatever supplies its ids. A human racer differs from a computer one in camera, choice of
// rider and sound mix.
_Info bikeInfo = {0, 0, 0, 255, 0.0f, 0.0f, 0, 0, 0}; // no collision sound, no ambient sound

// Rider and bike motion of each stunt, by stunt number; 65535 none.
constexpr u16 kStuntMotions[26][2] = {
    {53, 65535}, {41, 42},    {32, 65535}, {37, 38}, {27, 65535}, {29, 65535}, {31, 65535},
    {34, 65535}, {39, 40},    {36, 65535}, {55, 56}, {30, 65535}, {59, 60},    {61, 62},
    {33, 65535}, {35, 65535}, {57, 58},    {49, 50}, {28, 65535}, {65, 66},    {51, 52},
    {43, 44},    {47, 48},    {45, 46},    {67, 68}, {63, 64}};

// The human rider numbers of the race being set up, kept from racer to racer (-1 none yet).
s32 humanRider[2] = {-1, -1};

template <class T> s32 addResource(T* item) { return CResourceStorage<T>::instance.add(item); }

// Loads one entry of a label and returns its storage id, or -1 when the file is null, the entry is
// past the label's count or its length is not positive. addTexture drops a -1, so a missing
// picture leaves the list shorter.
s32 texture(void* file, u32 label, u32 entry) {
    CFileManager& fm = *CRqGame::fileManager;
    if (!file || entry >= fm.getSubfileCountForLabel(file, label)) return -1;
    const s32 bytes = fm.getSubFileLength(file, fm.getLabelIndex(file, label) + entry);
    if (bytes <= 0) return -1;
    return addResource(new CTexture(static_cast<_FS_BITMAP*>(fm.loadSubFileLabel(file, label, entry)),
                                    static_cast<u32>(bytes)));
}

// Works like texture() but takes an absolute subfile number in the common pack instead of a label
// and an entry.
s32 packTexture(u32 sub) {
    CFileManager& fm = *CRqGame::fileManager;
    void* pack = CRqGame::masterFileCommonObjects;
    const s32 bytes = fm.getSubFileLength(pack, sub);
    if (bytes <= 0) return -1;
    return addResource(
        new CTexture(static_cast<_FS_BITMAP*>(fm.loadSubFile(pack, sub)), static_cast<u32>(bytes)));
}

s32 geometry(u32 sub) {
    CFileManager& fm = *CRqGame::fileManager;
    void* pack = CRqGame::masterFileCommonObjects;
    const s32 bytes = fm.getSubFileLength(pack, sub);
    if (bytes <= 0) return -1;
    return addResource(new CGeometry(fm.loadSubFile(pack, sub), static_cast<u32>(bytes)));
}

s32 hull(u32 sub) {
    CFileManager& fm = *CRqGame::fileManager;
    void* pack = CRqGame::masterFileCommonObjects;
    const s32 bytes = fm.getSubFileLength(pack, sub);
    if (bytes <= 0) return -1;
    auto* h = new CHavokCollide(static_cast<u32*>(fm.loadSubFile(pack, sub)), static_cast<u32>(bytes));
    // The collision geometry is built before the hull is stored, so that descriptions sharing the
    // id get a finished shape.
    h->createCollisionGeometry();
    return addResource(h);
}

// Returns the object's index in the model's list, which serves as its id for the views, sounds and
// controllers made later.
s32 addObject(CModelObject* o) {
    CModel* m = CModel::getModelPtr();
    m->objects.push_back(o);
    return static_cast<s32>(m->objects.size()) - 1;
}

void addTexture(CObjectDescription* d, int level, s32 id) {
    if (id >= 0) d->textureIdList[level].push_back(id);
}

// A state sound of one reader id: fires on flag's rising edge.
CBikeStateSound* stateSound(s32 bikeId, s32 group, CSoundReader* reader, BikeFlags flag) {
    return new CBikeStateSound(bikeId, group, reader, flag, -1);
}

} // namespace

// Must run before initRacer and initController for the same player, since both read
// cameraId[index].
int CRqGame::initCamera(unsigned int index) {
    auto* cam = new CCamera;
    cam->SetMode(5);
    cam->maxUpdates = 1;
    cameraId[index] = addObject(cam);
    return cameraId[index];
}

// Makes 13 descriptions that share the same meshes and hulls and differ in their textures. The
// index is the bike number used by gameOptions->bike and by initRacer.
int CRqGame::initBikeResources() {
    s32 low[13], medium[13];
    for (u32 b = 0; b < 13; ++b) low[b] = texture(masterFileCommonObjects, 5, b);
    for (u32 b = 0; b < 13; ++b) medium[b] = texture(masterFileCommonObjects, 6, b);
    // In split screen the detailed texture is not loaded, and slot 0 below takes mesh 86, the one
    // slot 1 also uses, in place of 87.
    hiResBikeTexId = splitScreen ? -1 : texture(masterHiResBike, 0, 0);
    dustTexID = packTexture(147);
    mudTexID = packTexture(146);
    TrailTexID = packTexture(152);
    const s32 g85 = geometry(85), g86 = geometry(86);
    const s32 g0 = geometry(splitScreen ? 86 : 87);
    const s32 shadow = geometry(88);
    const s32 hulls[3] = {hull(77), hull(78), hull(79)};
    bikeInfo.hitSoundId = 0;
    bikeInfo.ambSoundId = 255;
    for (int b = 0; b < 13; ++b) {
        auto* d = new CObjectDescription;
        // The order of these calls matters: texture lists 0, 1 and 2 below go from the detailed
        // picture to the low one, and the geometry must be added in the matching order.
        d->addGeometryId(g0);
        d->addGeometryId(g86);
        d->addGeometryId(g85);
        d->shadowGeometryIdList.push_back(shadow);
        // Only the first player's own bike gets the detailed texture, and only with a single view.
        if (!splitScreen && b == gameOptions->bike[0]) addTexture(d, 0, hiResBikeTexId);
        addTexture(d, 1, medium[b]);
        addTexture(d, 2, low[b]);
        for (s32 h : hulls) d->collisionIdList.push_back(h);
        d->typeInfo = &bikeInfo;
        bikeDescriptionId[b] = addResource(d);
    }
    return 1;
}

// Makes nine rider descriptions in the same way as the bikes, except that the detailed and medium
// levels take two textures each and the low level one.
int CRqGame::initRiderResources() {
    hiResRiderTexId[0] = hiResRiderTexId[1] = -1;
    if (!splitScreen) {
        hiResRiderTexId[0] = texture(masterHiResRider, 0, 0);
        hiResRiderTexId[1] = texture(masterHiResRider, 0, 1);
    }
    s32 medium[18], low[9];
    for (u32 i = 0; i < 18; ++i) medium[i] = texture(masterFileCommonObjects, 3, i);
    for (u32 i = 0; i < 9; ++i) low[i] = texture(masterFileCommonObjects, 4, i);
    const s32 g0 = geometry(splitScreen ? 90 : 91);
    const s32 g90 = geometry(90), g89 = geometry(89), shadow = geometry(92);
    // The tiny cheat changes the collision hull for all riders; the meshes stay the same.
    const s32 h = hull((gameOptions->_cheatList & (1u << CHEAT_TINY)) ? 84 : 80);
    for (int r = 0; r < 9; ++r) {
        auto* d = new CObjectDescription;
        d->addGeometryId(g0);
        d->addGeometryId(g90);
        d->addGeometryId(g89);
        d->shadowGeometryIdList.push_back(shadow);
        if (!splitScreen && r == gameOptions->rider[0]) {
            addTexture(d, 0, hiResRiderTexId[0]);
            addTexture(d, 0, hiResRiderTexId[1]);
        }
        // Medium textures lie in pairs by rider number, so rider 4 takes entries 8 and 9.
        addTexture(d, 1, medium[2 * r]);
        addTexture(d, 1, medium[2 * r + 1]);
        addTexture(d, 2, low[r]);
        d->collisionIdList.push_back(h);
        riderDescriptionId[r] = addResource(d);
    }
    return 1;
}

// Builds one racer from front to back: choice of rider and bike, the physics bike, its
// computer-rider interface, the views, the ratings and last the sounds. Each stage uses ids stored
// by the one before. CPU is 0 for a human, and index is both the racer's slot and, for a human,
// the player number.
int CRqGame::initRacer(unsigned int index, unsigned int CPU) {
    CGameOptions& o = *gameOptions;
    const bool hardcore = (o._cheatList & (1u << CHEAT_HARDCORE_DRIVER)) != 0;
    s32 r = static_cast<s32>(index);
    if (o.isCareer) r = o.FrontendRacerToRiderInitMap[index];
    // Racer 0 opens a new race, so the riders remembered from the last one are forgotten here;
    // otherwise they could still displace computer riders.
    if (index == 0) humanRider[0] = humanRider[1] = -1;
    // The hardcore cheat hands every racer to the computer. CPU itself is left as it was, so a
    // human slot keeps its chosen rider, its camera and its sound mix.
    whoControls[index] = hardcore ? 1 : static_cast<s32>(CPU);
    s32 b;
    if (!CPU) {
        r = o.rider[index];
        b = o.bike[index];
        humanRider[index] = r;
    } else {
        if (!o.isCareer) {
            // Avoids a double of the human's rider. If a lone human picked rider 5, racer 5 rides
            // as rider 0, the number that slot 0 left free. This works only if the humans are set
            // up before the computer racers.
            if (r == humanRider[0])
                r = 0;
            else if (r == humanRider[1])
                r = 1;
        }
        // A computer racer rides the bike tied to its rider, so this comes after the swap above.
        b = static_cast<s32>(rqRiderAttributes[r].bike);
    }
    // The camera id -1 marks a bike that no player's camera belongs to.
    const s32 camera = CPU ? -1 : cameraId[index];

    CModel* m = CModel::getModelPtr();
    Havok::Toolkit* tk = m->havokToolkit;
    auto* bk = new HavokBike(bikeDescriptionId[b], camera, tk->getDefaultRigidCollection(),
                             hardcore ? 1 : CPU, index);
    bike[index] = bk;
    bk->isIK = static_cast<s32>(index) < o.numHumanPlayers ? 1 : 0;
    bk->setCurLap(0);
    const char* name = rqRiderAttributes[r].name;
    if (index == 0 && o.isCareer && o.sInfo[0].name) name = o.sInfo[0].name;
    // Career names come from elsewhere: copied bounded and always terminated.
    std::strncpy(bk->playerName, name, sizeof bk->playerName - 1);
    bk->playerName[sizeof bk->playerName - 1] = 0;

    getIntersectionPtr()->m_raycaster.addBodiesFromSubspace(tk->getDefaultSubspace(), true);
    auto* action = new Havok::HavokVehicleAction(bk->vehicle);
    tk->getDefaultRigidCollection()->addAction(action, 0);
    tk->getDefaultCleanup()->remember(action);
    // From here on the bike is known by this id; the interface, views, rider, shadow and sounds
    // below all take it, so none of them can be made earlier.
    bikeId[index] = addObject(bk);
    bk->bikeStats.bikeId = bikeId[index];

    CAIInterface* ai = control[index] = new CAIInterface;
    ai->setActiveObject(bikeId[index]);
    ai->startPos(startSplineTime, orthogDist);

    auto* bikeView = new CHavokPhysicsView(bikeId[index], bikeDescriptionId[b], static_cast<int>(index), 2, 0,
                                           masterFileCommonObjects);
    // Dust and dirt share one texture.
    bk->dustTexID = bk->dirtTexID = dustTexID;
    bk->mudTexID = mudTexID;
    bk->TrailTexID = TrailTexID;
    // The rider model needs the bike's id, and the shadow view further down needs both the bike
    // view and the rider view, which fixes the order of these objects.
    auto* riderModel = new CRiderModel(bikeId[index], riderDescriptionId[r]);
    riderId[index] = addObject(riderModel);
    bk->rider = riderModel;
    auto* riderView = new CRiderView(riderId[index], riderDescriptionId[r], static_cast<int>(index), 1, 0,
                                     masterFileCommonObjects);
    riderView->SetBlendMotion(1, 0, 0);
    riderView->SetBikeView(bikeView);
    auto* shadow = new CShadowMotionView(bikeId[index], bikeDescriptionId[b], bikeView, riderId[index],
                                         riderDescriptionId[r], riderView, static_cast<int>(index));
    _matrix4 light;
    M4_Identity(&light);
    // Turns the z axis into the shadow light's direction. Rotations do not commute, so changing
    // the order of the three calls would change the direction. The angles are constants, so all
    // racers' shadows get the same light.
    M4_RotateZOn(&light, -0.2244616f);
    M4_RotateYOn(&light, 0.4512848f);
    M4_RotateXOn(&light, -0.558269f);
    const _vector3d z = {0, 0, 1};
    rqVector3d dir;
    M4_TransformVerts(&light, &dir, &z, 1);
    shadow->addLightSource(dir);
    // The same three view objects go into each human's view, so every player sees this racer; no
    // copies are made per player.
    for (u32 i = 0; i < numOfHumanRacers; ++i) {
        view[i]->insertObject(bikeView);
        view[i]->insertObject(riderView);
        view[i]->insertObject(shadow);
    }

    // Racer 0 is the target for everyone, which is why its bikeId must already be stored when the
    // others are built.
    ai->setChaseTarget(bikeId[0]);
    const s32 levels[3] = {1, 2, 3};
    // Settings 0, 1 and 2 become levels 1, 2 and 3, and a value outside that range becomes 2. A
    // human slot under the hardcore cheat takes level 3 whatever the setting.
    ai->setDifficulty(!CPU && hardcore ? 3
                                       : (o.difficulty >= 0 && o.difficulty < 3 ? levels[o.difficulty] : 2));
    bikeIterator->addBike(bk);
    trackList[index] = bikeId[index];

    const rqBikeAttributeRecord& ba = rqBikeAttributes[b];
    bk->bikeAttributes.acceleration = ba.acceleration;
    bk->bikeAttributes.topSpeed = ba.topspeed;
    bk->bikeAttributes.traction = ba.traction;
    bk->bikeAttributes.suspension = ba.suspension;
    CRiderAttributes& ra = bk->riderAttributes;
    if (o.isCareer) {
        ra.jumping = static_cast<s32>(o.careerRiderStats[0]);
        ra.cornering = static_cast<s32>(o.careerRiderStats[1]);
        ra.stability = static_cast<s32>(o.careerRiderStats[2]);
        ra.stunt = static_cast<s32>(o.careerRiderStats[3]);
    } else {
        ra.jumping = rqRiderAttributes[r].jumping;
        ra.cornering = rqRiderAttributes[r].cornering;
        ra.stability = rqRiderAttributes[r].stability;
        ra.stunt = rqRiderAttributes[r].stunt;
    }
    // Both lists are cleared so that an entry's place equals its stunt number. Stunt 1 gets rider
    // motion 41 and bike motion 42; for stunt 0 the bike entry 65535 turns into -1 as an s16.
    ra.riderStuntList.clear();
    ra.bikeStuntList.clear();
    for (const auto& s : kStuntMotions) {
        ra.riderStuntList.push_back(static_cast<s16>(s[0]));
        ra.bikeStuntList.push_back(static_cast<s16>(s[1]));
    }
    // Comes last because addSounds reads the acceleration rating and both the bike and rider ids
    // set above.
    addSounds(index, CPU);
    return 1;
}

// Gives every racer the engine, landing, crash, collision and powerslide sounds, and a human the
// race cues as well. Without a sound view nothing is created.
void CRqGame::addSounds(unsigned int index, unsigned int CPU) {
    CSoundView* sv = sndView;
    if (!sv) return;
    using S = CRQSoundIDs;
    const s32 id = bikeId[index];
    // Taken from CPU and not from whoControls, so a human slot driven by the computer under the
    // hardcore cheat still sounds like the player's own.
    const bool human = CPU == 0;
    // Sets the volume for any racer, but applies the quiet and noFilter switches to a human alone;
    // a computer racer's sounds keep their default priority and filter.
    auto add = [&](CSoundObject* s, f32 volume, bool quiet, bool noFilter) {
        s->volume = volume;
        if (human) {
            if (quiet) s->priorityMult = 0;
            if (noFilter) s->filterEnabled = 0;
        }
        sv->insertObject(s);
        return s;
    };
    auto full = [&](CSoundObject* s, f32 volume) { // filter, envelopes and priority for a human
        add(s, volume, true, true);
        if (human) s->envelopesEnabled = 0;
    };
    auto envelopes = [&](CSoundObject* s, f32 volume) { // envelopes and priority for a human
        add(s, volume, true, false);
        if (human) s->envelopesEnabled = 0;
    };
    CBikeSoundObject* engine = nullptr;
    // The acceleration rating picks the engine: 1, 2 or 3 for the three classes. Any other rating
    // leaves the bike without an engine sound.
    switch (bike[index]->bikeAttributes.acceleration) {
    case 1: engine = new C125ccEngineSoundObject(id); break;
    case 2: engine = new C250ccEngineSoundObject(id); break;
    case 3: engine = new C400ccEngineSoundObject(id); break;
    default: break;
    }
    if (engine) {
        full(engine, engineVol);
        bike_snd = engine;
    }
    full(new CLandingSound(id, 2, CSoundFactory::getReader(S::landingId), BIKE_LAND, -1), landingVol);
    auto* grunts = new CComplexSoundReader;
    // The eight grunts share one randomized reader that does not loop, so a single state sound on
    // the crash flag covers them all.
    grunts->setRandomize(true);
    grunts->loop = 0;
    const s32 gruntIds[8] = {S::grunt_1Id, S::grunt_2Id, S::grunt_3Id, S::grunt_4Id,
                             S::grunt_5Id, S::grunt_6Id, S::grunt_7Id, S::grunt_8Id};
    for (s32 g : gruntIds) grunts->addSound(CSoundFactory::getReader(g));
    full(stateSound(id, 2, grunts, BIKE_CRASH), sfxVol);
    add(new CCollisionSound(id, 2), collisionVol, false, false);
    // A state sound watches one flag, so sliding left and sliding right need an object each,
    // though both use the same sample id.
    add(stateSound(id, 3, CSoundFactory::getReader(S::powerslideId), BIKE_POWERSLIDE_LEFT), sfxVol, true,
        false);
    add(stateSound(id, 3, CSoundFactory::getReader(S::powerslideId), BIKE_POWERSLIDE_RIGHT), sfxVol, true,
        false);
    add(stateSound(id, 2, CSoundFactory::getReader(S::bikefallId), BIKE_CRASH_ONGROUND), collisionVol, false,
        false);
    // The remaining sounds are cues for the player, such as gates, nitro and bonuses, so computer
    // racers stop here.
    if (!human) return;
    // Gate sounds are added on Baja tracks only.
    if (gameOptions->trackType == TRACKTYPE_BAJA)
        add(stateSound(id, 3, new CStereoSoundReader(S::checkpointLId, S::checkpointRId), BIKE_PASSED_GATE),
            checkpointVol, true, false);
    full(new CCollisionSound(id, 2), collisionVol);
    envelopes(new CBrakingSound(id, 3, CSoundFactory::getReader(S::brakeId), BIKE_BRAKING, -1), sfxVol);
    envelopes(stateSound(id, 3, new CStereoSoundReader(S::holeshotLId, S::holeshotRId), BIKE_HOLESHOT),
              sfxVol);
    envelopes(stateSound(id, 3, CSoundFactory::getReader(S::bonusId), BIKE_BONUS_PICKUP), sfxVol);
    envelopes(stateSound(id, 3, CSoundFactory::getReader(S::getNitroId), BIKE_NITRO_EARNED), sfxVol);
    envelopes(stateSound(id, 3, CSoundFactory::getReader(S::nitroId), BIKE_NITRO_BOOST), sfxVol);
    envelopes(
        stateSound(id, 3, new CStereoSoundReader(S::trophyLId, S::trophyRId), BIKE_TRACK_BONUS_RECIEVED),
        sfxVol);
    envelopes(
        stateSound(id, 3, new CStereoSoundReader(S::tbonusLId, S::tbonusRId), BIKE_ALL_TRACK_BONUS_RECIEVED),
        sfxVol);
    // Tied to the rider's id and not the bike's.
    add(new CRiderCollisionSound(riderId[index], 2, S::riderfallId, S::riderslideId), collisionVol, true,
        false);
}

// Stores the ids as they stand now, so the player's camera, racer and HUD, the pause object and
// the end screen must all have been made before; an id assigned later would not reach the
// controller.
int CRqGame::initController(unsigned int index, unsigned int preset) {
    auto* c = controller[index] = new CRQGameController(index, preset);
    c->setBikeId(bikeId[index]);
    c->pauseId = pauseId;
    c->cameraId = cameraId[index];
    c->_activeObject = bikeId[index];
    c->hudId = hudId[index];
    c->endGameId = endGameId;
    // Starts locked. updateGame unlocks it on frame 30, when the warm-up ends and the display is
    // turned on.
    c->lockedController = 1;
    return 1;
}

// Hands the stunt data and its length to the stunt manager. ids goes with numOfTotalRacers as its
// count, so it must hold an entry for every racer, computer riders included.
int CRqGame::initStunts(int* ids) {
    CFileManager& fm = *fileManager;
    void* pack = masterFileCommonObjects;
    const s32 bytes = fm.getSubFileLength(pack, 244);
    CStuntMgr::initialize(fm.loadSubFile(pack, 244), numOfTotalRacers, ids, bytes);
    return 1;
}
