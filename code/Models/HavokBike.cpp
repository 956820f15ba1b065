/*
 * Builds, owns and tears down the physics-kit side of a racer's bike, and offers small services on
 * it. The full constructor creates the bodies and gives them hulls, builds the vehicle components,
 * joins them into a raycast vehicle, adds the roll constraint, seeds the state and filters, and
 * finally sets which collision groups meet. That order matters, since later steps read bodies,
 * groups and the CPU flag set by earlier ones. The services pin the chassis, switch collision,
 * shift the centre of mass and report suspension and ground distance; they test for missing kit
 * objects where they would touch them, because the default constructor creates none.
 */
#include "Models/HavokBike.h"

#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Intersection.h"
#include "Models/AngularConstraint1D.h"
#include "Models/BikeAerodynamics.h"
#include "Models/BikeBrake.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/BikeSuspension.h"
#include "Models/BikeTransmission.h"
#include "Models/PowerBands.h"
#include "Models/SpeedBands.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "base/x_printf.h"

#include <cstddef>
#include <cstring>

// The three tables share no number, so a racer's bike, rider and static groups can be switched
// separately. Groups 1 to 6 and 23 lie outside them and are used alike by every racer.
const u32 bikeCollisionGroups[8] = {7, 9, 11, 13, 15, 17, 19, 21};
const u32 riderCollisionGroups[8] = {8, 10, 12, 14, 16, 18, 20, 22};
const u32 staticCollisionGroups[8] = {24, 25, 26, 27, 28, 29, 30, 31};

CFilter::CFilter() : loCoefficient(x_sin(0.1570796f)), fs(0), lo0(0), lo1(0) {}

namespace {

// Every plain member (from inStunt up to the records, then the rating values and the cheat flags) is
// zeroed before construction sets any, so a bike starts from the same bytes in every run.
void zeroPlainMembers(HavokBike* b) {
    // The range depends on declaration order in the class: a member is cleared only if it is
    // declared after inStunt and before trackBonus. The kit pointers lie inside it and become
    // null. The event flags and filters lie outside, so the constructors' initialiser lists and
    // CFilter set them. A member that owns memory must not be placed in this range, because its
    // bytes are overwritten after it has been constructed.
    char* from = reinterpret_cast<char*>(&b->inStunt);
    char* to = reinterpret_cast<char*>(&b->trackBonus);
    std::memset(from, 0, static_cast<size_t>(to - from));
    b->attributes = Attributes{};
    b->cheats = Cheats{};
}

void setAxes(HavokBike* b) {
    // Up is negative y because world y points down. The last axes are set equal to the current
    // ones, so the first comparison between them shows no turn.
    b->forwardDir = rqVector3d(0, 0, 1), b->upDir = rqVector3d(0, -1, 0), b->rightDir = rqVector3d(1, 0, 0);
    b->lastForwardDir = b->forwardDir, b->lastUpDir = b->upDir, b->lastRightDir = b->rightDir;
}

// Hull `id` of the collision registry; a hull id that names nothing is reported and gives none.
CHavokCollide* hull(s32 id, const char* what) {
    // A negative id marks a missing entry and gives null without a message; only an id that was
    // supplied but cannot be found is reported.
    if (id < 0) return nullptr;
    CHavokCollide* h = CResourceStorage<CHavokCollide>::instance.get(id);
    if (!h) x_printf("HavokBike: WARNING: %s hull %d does not exist!\n", what, id);
    return h;
}

void setGroupWord(Havok::RigidBody* body, u32 word) {
    // The whole word is replaced on each primitive, so any groups set earlier are lost. It must
    // run after the hulls have been added, since a body without primitives is left unchanged.
    for (Havok::Primitive* p : body->getCollidableList()) p->m_collisionGroups = word;
}

void setPhantom(Havok::RigidBody* body, bool phantom) {
    if (!body) return;
    for (Havok::Primitive* p : body->getCollidableList()) p->m_isPhantom = phantom;
}

} // namespace

// The kit pointers stay null here, and the destructor and the services in this file rely on that
// to return early.
HavokBike::HavokBike()
    : flags(0), lastFlags(0), viewFlags(0), bonusPickupFlag(0), distanceToCameraSquaredInMeters(0) {
    zeroPlainMembers(this);
    cameraId = -1;
    setAxes(this);
    cpuCrashScale = 1.0f;
    gravity = 15.1074f;
    postCrashHitGround = 1;
    collidedCounter = 40;
}

HavokBike::HavokBike(int descId, int camId, Havok::RigidCollection* _rc, unsigned CPU, unsigned index)
    : HavokVehicleObject(descId), flags(0), lastFlags(0), viewFlags(0), bonusPickupFlag(0),
      distanceToCameraSquaredInMeters(0) {
    zeroPlainMembers(this);
    setAxes(this);
    const CGameOptions* options = CRqGame::gameOptions;
    const u32 cheatList = options ? options->_cheatList : 0;

    // Hull ids: 0 chassis, 1 wheel, 2 crash body; a missing entry is -1.
    s32 hullIds[3] = {-1, -1, -1};
    // With no description the ids stay -1, so the bodies get no primitives from hulls, but
    // construction still runs to its end.
    const CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!desc) {
        x_printf("HavokBike: WARNING: object description %d does not exist!\n", descriptionId);
    } else {
        if (desc->collisionIdList.size() < 3)
            x_printf("HavokBike: WARNING: description %d has %d of 3 collision hulls\n", descriptionId,
                     static_cast<int>(desc->collisionIdList.size()));
        for (size_t i = 0; i < 3 && i < desc->collisionIdList.size(); ++i)
            hullIds[i] = desc->collisionIdList[i];
    }

    rc = _rc;
    // The conditional binds more loosely than ||, so the result is 1 when demo mode is 1 or when
    // CPU is non-zero. It has to be set before setCrashBikeCollision and the group switches below,
    // which read it.
    isCPU = (options && options->demoMode == 1) || CPU ? 1 : 0;
    isOffTrack = 0;
    index &= 7; // the group tables have eight entries
    bikeIndex = index;
    // Index 2, for example, gives bike group 11, rider group 12 and static group 26.
    bikeCollisionGroup = bikeCollisionGroups[index];
    riderCollisionGroup = riderCollisionGroups[index];
    staticCollisionGroup = staticCollisionGroups[index];
    collisionObject = nullptr;
    collidedCounter = 40;
    cameraId = camId;

    chassis = new Havok::RigidBody;
    frontWheel = new Havok::RigidBody;
    backWheel = new Havok::RigidBody;
    crashBike = new Havok::RigidBody;
    // All four bodies point back to this bike, so code holding any of them can find its owner.
    chassis->m_userInfo = frontWheel->m_userInfo = backWheel->m_userInfo = crashBike->m_userInfo = this;

    if (CHavokCollide* h = hull(hullIds[2], "crash")) h->addCollisionToRigidBody(crashBike, 100, 0.25f, 1.0f);
    if (CHavokCollide* h = hull(hullIds[1], "wheel")) {
        h->addCollisionToRigidBody(frontWheel, 100, 0.25f, 1.0f);
        h->addCollisionToRigidBody(backWheel, 100, 0.25f, 1.0f);
    }
    if (CHavokCollide* h = hull(hullIds[0], "chassis")) h->addCollisionToRigidBody(chassis, 100, 0.25f, 1.0f);

    const bool tiny = (cheatList >> CHEAT_TINY) & 1u;
    chassis->setLocalToDisplayTranslation(Havok::Vector3(0, 0.7f, tiny ? 0.83f : 0.6f));
    chassis->m_friction = 0;
    chassis->m_restitution = 0;

    // The wheel bodies are pinned, so the solver does not move them; the raycast vehicle finds the
    // ground with rays instead.
    for (Havok::RigidBody* w : {frontWheel, backWheel}) {
        w->setPinned(true);
        w->m_friction = 0;
        w->m_restitution = 0;
        w->setMass(10);
    }

    crashBike->setPinned(true);
    crashBike->setActive(false, true);
    // This makes the crash body a phantom for a computer racer only; for a human the call changes
    // nothing.
    setCrashBikeCollision(false);
    crashBike->setMass(1500);
    crashBike->m_volume = 20000;
    crashBike->m_restitution = 0;

    // Group g is bit g - 1, so bike group 7 gives 1 << 6 = 0x40. The chassis and the crash body
    // share this word, and therefore every group rule set for the bike further down.
    const u32 bikeWord = 1u << (bikeCollisionGroup - 1);
    setGroupWord(chassis, bikeWord);
    // 0x20 is bit 5, which is group 6. The list is tested first because a missing wheel hull
    // leaves it empty.
    for (Havok::RigidBody* w : {frontWheel, backWheel})
        if (!w->getCollidableList().empty()) w->getCollidableList()[0]->m_collisionGroups = 0x20;
    setGroupWord(crashBike, bikeWord);

    Havok::hkDefaultWheelsBP wbp;
    wbp.m_numWheels = 2;
    wbp.m_wheelsAxle[0] = 0, wbp.m_wheelsAxle[1] = 1;
    wbp.m_wheelsRadius[0] = wbp.m_wheelsRadius[1] = 0.36f;
    wbp.m_wheelsWidth[0] = wbp.m_wheelsWidth[1] = 0.2f;
    wbp.m_wheelsFriction[0] = wbp.m_wheelsFriction[1] = 8.1f;
    wbp.m_wheelsViscosityFriction[0] = wbp.m_wheelsViscosityFriction[1] = 0;
    wbp.m_wheelsRigidBody[0] = frontWheel, wbp.m_wheelsRigidBody[1] = backWheel;
    m_wheels = new Havok::DefaultWheels(wbp);

    Havok::hkChassisComponentBP cbp;
    // The chassis frame has x right and z up, so y runs along the bike. This is why the hard
    // points below differ in the sign of y and the suspension direction is (0, 0, -1).
    cbp.m_coordinateSystem = Havok::CCS_Z_UP_X_RIGHT;
    cbp.m_mass = 1500;
    m_chassis = new Havok::DefaultChassis(cbp);

    Havok::hkDefaultSteeringBP sbp;
    sbp.m_numWheels = 2;
    // 0.5235988 radians is 30 degrees. Only wheel 0, the front one, steers.
    sbp.m_maxSteeringAngle = 0.5235988f;
    sbp.m_maxSpeedFullSteeringAngle = 20000;
    sbp.m_wheelsDoesSteer[0] = true, sbp.m_wheelsDoesSteer[1] = false;
    m_steering = new Havok::CBikeSteering(sbp);

    bikePowerBand = new CPowerBands;
    bikePowerBand->setTorque(0, 0);
    bikePowerBand->setTorque(1000, 3000);
    bikePowerBand->setTorque(9000, 3000);
    bikePowerBand->setTorque(10000, 0);
    bikeSpeedBand = new CSpeedBands;
    static const f32 boosts[14] = {3.0f, 1.8f, 1.6f, 1.4f, 1.2f, 1.0f, 0.8f, 0.5f, 0.2f, 0, 0, 0, 0, 0};
    // Entries are ten apart: key 0 gets 3.0, key 50 gets 1.0, and keys 90 to 130 get 0.
    for (u32 i = 0; i < 14; ++i) bikeSpeedBand->setBoost(i * 10, boosts[i]);

    Havok::hkDefaultEngineBP ebp;
    ebp.m_minRPM = 1000, ebp.m_optRPM = 6500, ebp.m_maxRPM = 8000;
    ebp.m_torque = 1500;
    ebp.m_torqueFactorAtMinRPM = 1, ebp.m_torqueFactorAtMaxRPM = 1;
    ebp.m_resistanceFactorAtMinRPM = 0.2f, ebp.m_resistanceFactorAtOptRPM = 0.45f;
    ebp.m_resistanceFactorAtMaxRPM = 0.65f;
    m_engine = new Havok::CBikeEngine(ebp, bikePowerBand, bikeSpeedBand);

    Havok::hkDefaultTransmissionBP tbp;
    tbp.m_numWheels = 2;
    tbp.m_numGears = 4;
    tbp.m_downshiftRPM = 3500, tbp.m_upshiftRPM = 6550;
    tbp.m_primaryTransmissionRatio = 2.4f;
    tbp.m_clutchDelayTime = 0;
    tbp.m_reverseGearRatio = 3.5f;
    tbp.m_gearsRatio[0] = 2, tbp.m_gearsRatio[1] = 1.5f, tbp.m_gearsRatio[2] = 1, tbp.m_gearsRatio[3] = 0.75f;
    // The front wheel gets no engine torque; the drive goes through the back wheel alone.
    tbp.m_wheelsTorqueRatio[0] = 0, tbp.m_wheelsTorqueRatio[1] = 0.5f;
    m_transmission = new Havok::CBikeTransmission(tbp);

    Havok::hkDefaultBrakeBP bbp;
    bbp.m_numWheels = 2;
    bbp.m_wheelsMaxBrakingTorque[0] = bbp.m_wheelsMaxBrakingTorque[1] = 8000;
    bbp.m_wheelsMinTimeToBlock[0] = bbp.m_wheelsMinTimeToBlock[1] = 10.5f;
    bbp.m_wheelsMinPedalInputToBlock[0] = bbp.m_wheelsMinPedalInputToBlock[1] = 0.9f;
    bbp.m_wheelsIsConnectedToHandbrake[0] = true, bbp.m_wheelsIsConnectedToHandbrake[1] = false;
    m_brakes = new Havok::CBikeBrake(bbp);

    // The suspension hard points are relative to the shifted centre of mass.
    chassis->shiftCentreOfMass(Havok::Vector3(0, 0.05f, -0.5f));

    Havok::hkDefaultSuspensionBP subp;
    subp.m_numWheels = 2;
    subp.m_wheelsHardpointCS[0] = Havok::Vector3(0, 0.84f, 0.14f);
    subp.m_wheelsHardpointCS[1] = Havok::Vector3(0, -0.84f, 0.14f);
    subp.m_wheelsDirectionCS[0] = subp.m_wheelsDirectionCS[1] = Havok::Vector3(0, 0, -1);
    for (int i = 0; i < 2; ++i) {
        subp.m_wheelsLength[i] = 0.4f;
        subp.m_wheelsStrength[i] = SUSP_STRENGTH;
        subp.m_wheelsDampingCompression[i] = SUSP_DAMPEN_COMP;
        subp.m_wheelsDampingRelaxation[i] = SUSP_DAMPEN_RELAX;
    }
    m_suspension = new Havok::CBikeSuspension(subp);

    Havok::hkDefaultAerodynamicsBP abp;
    abp.m_airDensity = 0.15f, abp.m_frontalArea = 4, abp.m_dragCoefficient = 0.55f, abp.m_liftCoefficient = 0;
    abp.m_extraGravity = Havok::Vector3(0, 0, 0);
    m_aerodynamics = new Havok::CBikeAerodynamics(abp);

    Havok::hkDriverInputComponentBP dbp;
    m_input = new Havok::CBikeDriverInput(dbp);

    // The vehicle takes pointers to all nine components and the chassis body, so each must exist
    // by now. It owns the components afterwards, and they must not be deleted separately.
    Havok::hkRaycastVehicleBP vbp;
    vbp.m_chassis = m_chassis, vbp.m_wheels = m_wheels, vbp.m_driverInput = m_input;
    vbp.m_steering = m_steering, vbp.m_engine = m_engine, vbp.m_transmission = m_transmission;
    vbp.m_brake = m_brakes, vbp.m_suspension = m_suspension, vbp.m_aerodynamics = m_aerodynamics;
    vbp.m_numExternalControllers = 0;
    vbp.m_chassisRigidBody = chassis;
    vbp.m_intersectionSolver = &getIntersectionPtr()->m_raycaster;
    vbp.m_frictionEqualizer = 0.5f;
    vbp.m_torqueRollFactor = 1, vbp.m_torquePitchFactor = 1, vbp.m_torqueYawFactor = 1;
    vbp.m_extraTorqueFactor = 0, vbp.m_extraAngularImpulseFactor = 0;
    vbp.m_chassisUnitInertiaYaw = 0.5f, vbp.m_chassisUnitInertiaRoll = 0.5f,
    vbp.m_chassisUnitInertiaPitch = 0.5f;
    vehicle = new Havok::RaycastVehicle(vbp);

    // The constraint acts on the chassis alone and is added to the solver while m_tau is 0.075.
    constraint = new Havok::AngularConstraint1D(chassis);
    constraint->m_tau = 0.075f;
    constraint->setAxis(Havok::Vector3(0, -1, 0), Havok::Vector3(0, 1, 0), Havok::Vector3(1, 0, 0));
    csolver = new Havok::FastConstraintSolver;
    csolver->addConstraint(constraint);
    if (rc) rc->addAction(csolver, 0);
    csolver->setDeactivationThreshold(0);
    constraint->m_tau = 0.5f; // read again only if the constraint is rebuilt
    constraint->setAngle(0);
    constraint->m_strength = 1;

    // The sum starts at zero after the fixed shift made above, so centerOfMass counts only later
    // setCenterOfMass calls.
    centerOfMass = rqVector3d(0, 0, 0);

    m_transmission->setMinRPM(2000);
    m_transmission->setMaxRPM(8000);
    m_transmission->setWheelRPMScale(40);

    gravity = 15.1074f;
    getBaseVectors();
    lastForwardDir = forwardDir, lastUpDir = upDir, lastRightDir = rightDir;
    const Havok::Vector3& c = chassis->m_position;
    // Kit units become world units by the factor 100.
    cameraLookAtPos = rqVector3d(c.x * 100.0f, c.y * 100.0f, c.z * 100.0f);

    forceZeroVelocity();
    // The pair leaves the chassis unpinned, active and no longer a phantom, whatever its state was
    // before.
    pinBike();
    unpinBike();

    const f32 pi = 3.141593f;
    // A larger coefficient follows its input faster. The speedometer's is sin(pi/6) = 0.5: with a
    // constant input of 10 from rest, successive steps give 0, 5 and 7.5. A computer racer's speed
    // limit uses about 0.156 where a human's uses about 0.309, so it changes more slowly.
    const f32 tenth = x_sin(pi / 10);
    filterSAV.loCoefficient = leanFilter.loCoefficient = tenth;
    frictionFilter[0].loCoefficient = frictionFilter[1].loCoefficient = tenth;
    speedometerFilter.loCoefficient = x_sin(pi / 6);
    jumpConsistencyExtraGravityFilter.loCoefficient = x_sin(pi / 16);
    maxSpeedFilter.loCoefficient = isCPU ? x_sin(pi / 20) : tenth;
    particalFilterR.loCoefficient = particalFilterG.loCoefficient = particalFilterB.loCoefficient = tenth;

    // The assignments below run after resetVars, so their values stand whatever it sets.
    resetVars();

    position = rqVector3d(0, 0, 0);
    // The whole history is filled, so a reader of any entry finds a position and a direction even
    // before the bike has moved.
    for (int i = 0; i < 30; ++i) safePos[i] = position, safeDir[i] = forwardDir;
    lastPos = position;
    postCrashHitGround = 1;
    cpuCrashScale = 1.0f;

    const Havok::Vector3 zero(0, 0, 0);
    crashBike->m_linearVelocity = crashBike->m_angularVelocity = zero;
    chassis->m_linearVelocity = chassis->m_angularVelocity = zero;

    Havok::CollisionDetector* cd = CModel::getModelPtr()->havokToolkit->getDefaultCollisionDetector();
    const int B = static_cast<int>(bikeCollisionGroup), R = static_cast<int>(riderCollisionGroup);
    const int S = static_cast<int>(staticCollisionGroup);
    // Groups 2 and 4 collide with a human's bike but not with a computer racer's. Both kinds
    // collide with their own static group, and neither kind's rider collides with groups 2 or 4.
    if (isCPU) {
        cd->disableCollisionGroups(2, B), cd->enableCollisionGroups(S, B), cd->disableCollisionGroups(2, R);
        cd->disableCollisionGroups(4, B), cd->disableCollisionGroups(4, R);
    } else {
        cd->enableCollisionGroups(2, B), cd->enableCollisionGroups(S, B), cd->disableCollisionGroups(2, R);
        cd->enableCollisionGroups(4, B), cd->disableCollisionGroups(4, R);
    }
    cd->enableCollisionGroups(3, B), cd->disableCollisionGroups(3, R), cd->enableCollisionGroups(1, B);
    cd->enableCollisionGroups(1, R), cd->enableCollisionGroups(5, B), cd->disableCollisionGroups(5, R);
    const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
    // Only higher indices are visited, so each bike pair is set once, by the lower index. With
    // four racers, bike 2 enables 11 against 13, while its pairs with bikes 0 and 1 are left to
    // them. Riders do not collide with each other.
    for (u32 i = bikeIndex + 1; i < racers; ++i) {
        cd->enableCollisionGroups(B, static_cast<int>(bikeCollisionGroups[i]));
        cd->disableCollisionGroups(R, static_cast<int>(riderCollisionGroups[i]));
    }
    for (u32 i = 0; i < racers; ++i) {
        // A bike's pair with its own rider is skipped here and disabled separately below.
        if (i == bikeIndex) continue;
        cd->disableCollisionGroups(B, static_cast<int>(riderCollisionGroups[i]));
        cd->disableCollisionGroups(R, static_cast<int>(bikeCollisionGroups[i]));
    }
    // Group 6 is the one given to the wheel bodies, so they do not collide with this bike or its
    // rider.
    cd->disableCollisionGroups(6, B), cd->disableCollisionGroups(6, R), cd->disableCollisionGroups(B, R);
    cd->enableCollisionGroups(B, 23), cd->enableCollisionGroups(R, 23);

    setAttributes();
    // The event bits are cleared last, so nothing raised during construction appears as an event
    // on the first update.
    flags = lastFlags = viewFlags = 0;
}

HavokBike::~HavokBike() {
    if (!vehicle && !chassis && !csolver) return; // a bike without kit objects
    Havok::Toolkit* tk = CModel::getModelPtr()->havokToolkit;
    for (Havok::RigidBody* b : {chassis, frontWheel, backWheel, crashBike}) {
        if (!b) continue;
        // Each body leaves the toolkit before it is deleted, so the toolkit keeps no pointer to
        // freed memory.
        tk->removeRigidBody(b);
        delete b;
    }
    if (constraint) {
        if (csolver) csolver->removeConstraint(constraint);
        delete constraint;
    }
    if (csolver) {
        tk->getDefaultRigidCollection()->removeAction(csolver);
        delete csolver;
    }
    delete vehicle; // its nine components, and the engine its two bands
    // The pointer is inherited, and the base destructor runs after this one, so it must not find
    // the deleted vehicle.
    vehicle = nullptr;
}

void HavokBike::setCrashBikeCollision(bool on) {
    // Only computer racers' crash bodies are switched; for a human, neither value has any effect.
    if (isCPU) setPhantom(crashBike, !on);
}

void HavokBike::setBikeCollision(bool on) { setPhantom(chassis, !on); }

void HavokBike::pinBike() {
    if (!chassis) return;
    // Pinning alone would leave the chassis solid, so it is also deactivated and made a phantom.
    // unpinBike undoes all three together, and the two should stay mirror images.
    chassis->setPinned(true);
    chassis->setActive(false, true);
    setPhantom(chassis, true);
}

void HavokBike::unpinBike() {
    if (!chassis) return;
    chassis->setPinned(false);
    chassis->setActive(true, true);
    setPhantom(chassis, false);
}

void HavokBike::setCenterOfMass(rqVector3d com) {
    if (!chassis || !m_suspension) return;
    const Havok::Vector3 v(com.x, com.y, com.z);
    // The argument is a shift from the present centre, not a new position, so repeated calls add
    // up. The hard points are measured from that centre and move the opposite way to keep their
    // place on the body: a y shift of 0.1 right after construction turns 0.84 into 0.74 and -0.84
    // into -0.94.
    chassis->shiftCentreOfMass(v);
    centerOfMass = centerOfMass + com;
    for (int i = 0; i < 2; ++i)
        m_suspension->m_wheelsHardpointCS[i] = m_suspension->m_wheelsHardpointCS[i] - v;
}

float HavokBike::getFrontWheelSuspensionCompression() {
    // A locked or missing suspension reports a fixed 8, so the displayed travel does not move.
    if (lockSuspension || !m_suspension) return 8.0f;
    // Travel is rest length minus current length, scaled to world units and by 1.2, then offset by
    // -20. A travel of 0.2 kit units gives -20 + 24 = 4, and none gives -20.
    return -20.0f +
           1.2f * 100.0f * (m_suspension->suspensionRestLength[0] - m_suspension->suspensionCurrentLength[0]);
}

float HavokBike::getBackWheelSuspensionCompression() {
    if (lockSuspension || !m_suspension) return 8.0f;
    // The back wheel's factor is 1.75, so the same travel of 0.2 gives -20 + 35 = 15.
    return -20.0f + 1.75f * 100.0f *
                        (m_suspension->suspensionRestLength[1] - m_suspension->suspensionCurrentLength[1]);
}

float HavokBike::getDistToGround() const {
    // One touching wheel is enough for 0, so a bike on its back wheel alone counts as grounded.
    if (wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact) return 0.0f;
    return distToGroundLevel[1];
}
