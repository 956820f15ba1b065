// One racer's physical bike: a raycast vehicle of the physics kit whose components are the game's own,
// four rigid bodies (chassis, two wheels, crash body), a roll constraint with its solver, and the whole
// riding, jumping, crashing and track-progress state. Cameras, views, sounds, the display and the
// computer riders read the public members between steps.
//
// Units: positions in world units (y down, up = (0, -1, 0)); the kit works in kit units, 1 kit unit =
// 100 world units. Velocities and forces on kit bodies stay in kit units; display speed = kit speed x
// 2.16. Counters count physics steps (50 a second). Per-wheel arrays: 0 front, 1 back.
#pragma once
#include "Common/rqmath.h"
#include "Models/HavokVehicleObject.h"
#include "Stats/BikeAttributes.h"
#include "Stats/RiderAttributes.h"
#include "Stats/Stats.h"
#include "Stats/TrackBonus.h"
#include "base/x_types.h"
#include "platform/physics/havok.h"

class CPowerBands;
class CSpeedBands;
class CRiderModel;
struct RampPair;
namespace Havok {
class AngularConstraint1D;
class CBikeSuspension;
class CBikeSteering;
class CBikeEngine;
class CBikeTransmission;
class CBikeBrake;
class CBikeAerodynamics;
class CBikeDriverInput;
} // namespace Havok

// Actions of the bike's packets (bit n = action n).
enum bikeActions {
    BIKEACTION_NOACTION = 0,
    BIKEACTION_ACCEL = 1,
    BIKEACTION_BRAKE = 2,
    BIKEACTION_FORWARD = 3,
    BIKEACTION_BACK = 4,
    BIKEACTION_LEFT_TURN = 5,
    BIKEACTION_RIGHT_TURN = 6,
    BIKEACTION_LEFT_POWERSLIDE_ACCEL = 7,
    BIKEACTION_RIGHT_POWERSLIDE_ACCEL = 8,
    BIKEACTION_LEFT_POWERSLIDE_BRAKE = 9,
    BIKEACTION_RIGHT_POWERSLIDE_BRAKE = 10,
    BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE = 11,
    BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE = 12,
    BIKEACTION_WHEELIE = 13,
    BIKEACTION_STOPPIE = 14,
    BIKEACTION_PRELOAD = 15,
    BIKEACTION_WHIP = 16,
    BIKEACTION_STUNT = 17,
    BIKEACTION_NITRO = 18,
    BIKEACTION_NUM_STATES = 19
};

// Bit numbers of flags, lastFlags and viewFlags.
enum BikeFlags {
    BIKE_ACCEL = 0,
    BIKE_DECEL = 1,
    BIKE_THROTTLE_UP = 2,
    BIKE_BRAKING = 3,
    BIKE_LAND = 4,
    BIKE_INAIR = 5,
    BIKE_TAKEOFF = 6,
    BIKE_COLLIDE = 7,
    BIKE_PASSED_GATE = 8,
    BIKE_ON_GROUND = 9,
    BIKE_OFF_GROUND = 10,
    BIKE_LEFT_TURN = 11,
    BIKE_RIGHT_TURN = 12,
    BIKE_POWERSLIDE_LEFT = 13,
    BIKE_POWERSLIDE_RIGHT = 14,
    BIKE_WHEELIE = 15,
    BIKE_STOPPIE = 16,
    BIKE_PRELOAD = 17,
    BIKE_CRASH = 18,
    BIKE_HOLESHOT = 19,
    BIKE_BONUS_PICKUP = 20,
    BIKE_RECOVER = 21,
    BIKE_NITRO_BOOST = 22,
    BIKE_NITRO_EARNED = 23,
    BIKE_TRACK_BONUS_RECIEVED = 24,
    BIKE_ALL_TRACK_BONUS_RECIEVED = 25,
    BIKE_CRASH_ONGROUND = 26,
    BIKE_ACCEL_PRESSED = 27,
    BIKE_LEFT_INAIR = 28,
    BIKE_RIGHT_INAIR = 29
};

enum NitroState { NO_NITRO = 0, RAMP_UP_NITRO = 1, MID_NITRO = 2, RAMP_DOWN_NITRO = 3, NUM_NITRO_STATES = 4 };

enum PreLoadState {
    PRELOAD_NO_ATTEMPT_PENDING = 0,
    PRELOAD_PRE_WINDOW = 1,
    PRELOAD_DURING_WINDOW = 2,
    PRELOAD_POST_WINDOW = 3
};

// Collision groups by racer index (group g is bit g - 1 of a primitive's group word).
extern const u32 bikeCollisionGroups[8];   // 7, 9, .. 21
extern const u32 riderCollisionGroups[8];  // 8, 10, .. 22
extern const u32 staticCollisionGroups[8]; // 24 .. 31

// First-order smoothing of one float. One step with input x: lo0 += loCoefficient x lo1, then
// lo1 = x - lo0; the output lo0 follows the input one step late. The step is written where it is used.
class CFilter {
  public:
    CFilter(); // loCoefficient x_sin(pi/20) = 0.1558125, lo0 = lo1 = 0

    f32 loCoefficient; // step factor, 0..1
    f32 fs;            // never set or read
    f32 lo0;           // the output
    f32 lo1;           // the last error
};

// The rider's ratings turned into physical values (setAttributes). Speeds in display units.
struct Attributes {
    f32 maximumSpeed;
    f32 baseMaximumSpeed;
    f32 cpuMaximumSpeed;
    f32 cpuMaximumSpeedInAir;
    f32 nitroMaximumSpeed;
    f32 corneringPercent;
    f32 corneringPercentAdd1, corneringPercentAdd1Time;
    f32 corneringPercentAdd2, corneringPercentAdd2Time;
    f32 landingSpeedRecoveryJumps;
    f32 landingSpeedRecoveryWhoops;
    f32 jumpSpeedTolerance;
    s32 jumpSpeedPercent;
    s32 traction; // traction row offset 0..2
    f32 stability;
    f32 stabilityChangeInVel;
    f32 objectDeltaSpeedTolerance;
    f32 otherBikeDeltaSpeedTolerance;
    f32 stuntAdvantageScale;
    f32 stabilityScale, invStabilityScale;
};

// Grip rows of the surface in force (0..1 factors).
struct TurnFriction {
    f32 normal, ang, force;
};
struct DriveFriction {
    f32 accel, coast, brake, torque;
};
struct TerrainFriction {
    TurnFriction turn, fromStop, slide, ps, psb, pse;
    DriveFriction drive;
};

// Surface class 0..7 of a terrain type (hardpack, cement, loam, clay, sand, grass, gravel, oil).
unsigned int getTerrainFrictionType(unsigned int terrainType);
unsigned int getTerrainParticleType(unsigned int terrainType);

// The three-point piecewise-linear curve through (min, minPercent), (opt, optPercent), (max,
// maxPercent), flat outside its end points.
float getSlopePoint(float min, float minPercent, float opt, float optPercent, float max, float maxPercent,
                    float current);

// Cheat effects in force on this bike.
struct Cheats {
    u8 moonGravity, unlimitedNitros, invincible, flubberTires, maxAttributes, extraTorque,
        extremeAcceleration;
};

// The working values of one riding-control call: the state handler fills them, the application step
// hands them to the vehicle. Derived values are computed once per call after the state is known.
struct BikeControlValues {
    f32 pressedPercent;      // 0..1
    f32 slideAngVel;         // target yaw rate about the ground normal
    f32 turnDirSign;         // +1 left states, -1 right states
    f32 maxLeanRot;          // degrees at leanPercent 1
    f32 steeringPercent;     // steering input = turnStep x steeringPercent
    f32 downForceMag;        // size of the down force on the ground
    f32 throttleStep;        // per step; 0 throttle off
    f32 brakeStep;           // per step; 0 no braking
    f32 friction[2];         // target tyre friction, front and back
    f32 turnAnglePercent[2]; // steering-angle share of the front and back wheel
    u8 eligibleBoostState;   // a power-slide exit boost may fire
    f32 pitchDampening;      // factor on the pitch rate on the ground
    // Derived.
    f32 velocityPercent, invVelocityPercent, turnPercent, normalTurnPercent, acceleration;
    rqVector3d terrainUpVector, terrainForwardVector, terrainRightVector;
    rqVector3d angVel; // chassis angular velocity, kit
    f32 projAngVelUp, projAngVelForward, projAngVelRight;
    u8 onGround, onGroundPowerSlide;
};

class HavokBike : public HavokVehicleObject {
  public:
    // A bike without kit objects: only its published members, which the views, sounds and their tests
    // set; update does nothing for it.
    HavokBike();
    // descId the bike's object description, camId the model id of the racer's camera (-1 none), _rc the
    // collection the roll-constraint solver joins, CPU non-zero for a computer racer, index 0..7.
    HavokBike(int descId, int camId, Havok::RigidCollection* _rc, unsigned CPU, unsigned index);
    ~HavokBike() override;
    HavokBike(const HavokBike&) = delete;
    HavokBike& operator=(const HavokBike&) = delete;

    // Frame update (HavokBikeUpdate.cpp).
    void update(float _time) override;
    void updateHavokFromModelObject() override;
    void updateModelObjectFromHavok() override;
    void validPositionOrientationCheck(Havok::Vector3 pos, Havok::Quaternion quat);
    void updateModelWorld();
    void collisionGroupUpdate();
    void speedometerUpdate();
    void tagModeUpdate();

    // Services of the object (HavokBike.cpp).
    void setCrashBikeCollision(bool on);
    void setBikeCollision(bool on);
    void pinBike();
    void unpinBike();
    void setCenterOfMass(rqVector3d com); // kit units, chassis frame
    float getFrontWheelSuspensionCompression();
    float getBackWheelSuspensionCompression();
    // 0 while either wheel touches the ground, else the back wheel's height above it.
    float getDistToGround() const;

    // Rider input and attributes (HavokBikeInput.cpp).
    void doAction(const CPacket& pkt, float time) override;
    bool checkMessage(bikeActions action) const; // false outside 0..18
    bool checkLastMessage(bikeActions action) const;
    void setAttributes();
    void getBaseVectors();
    rqVector3d getCameraForward();

    // Speed limit, nitro and wheelie condition (HavokBikeSpeed.cpp).
    void limitMaximumSpeed();
    void nitroBoost();
    void getWheelieCondition();
    void zeroVelocity();
    void forceZeroVelocity();

    // Jumps, preload and landing (HavokBikeJump.cpp).
    void jumpSpeed();
    void landSpeed();
    void preLoad();
    void inAirAdjust();
    void cancelJumpConsistency();
    void cancelPreLoad();
    float getTimeToLand() const; // seconds

    // Terrain friction, object riding, damping and rider sway (HavokBikeFriction.cpp).
    void getTerrainType();
    void drivingOnObjects();
    void dampenAngularVelocity();
    void riderDisplacement();
    rqVector3d getRiderDisplacement() const { return riderDelta; }

    // Riding control: states and step order (HavokBikeStates.cpp), turns (HavokBikeTurn.cpp), power
    // slides (HavokBikeSlide.cpp), the air (HavokBikeAir.cpp), applying the control (HavokBikeControl.cpp).
    void control();
    void chooseBikeState(BikeControlValues& cv);    // bikeState and pressedPercent of the step
    void controlSimpleState(BikeControlValues& cv); // states 0, 1, 2, 11, 12, 13, 16
    void controlTurn(BikeControlValues& cv);        // states 3, 4
    void controlPowerSlide(BikeControlValues& cv);  // states 5 to 8
    void controlInAir(BikeControlValues& cv);       // state 10
    void powerSlideCounters(BikeControlValues& cv); // turn counters and slide exit boosts, every state
    void applyControl(BikeControlValues& cv);

    // Ground sensing (HavokBikeGround.cpp).
    void findDistancesToGround();
    void bikeTerrainInfo();
    void crashFindDistancesToGround();
    void crashResetPoints();

    // Reset pose and placement (HavokBikeReset.cpp).
    void findSplineCrashResetPos();
    void findNonSplineCrashResetPos();
    void getLastValidPosOrient(rqVector3d pos, rqVector3d dir);
    void setStartPos(rqVector3d pos, rqVector3d dir);
    void resetVars();

    // Crashes and progress (HavokBikeProgress.cpp).
    void emitParticleTrail();
    void emitDust(rqVector3d startPos, float* numParticles, float distScale);
    void dualShockUpdate(float _time);
    void cheatInit();
    void checkForAbruptVelocityChange();
    void alwaysCrash();
    void groundCrash();
    void inAirCrash();
    void checkForWorldEdgeCrash();
    void worldEdgeThrow(); // the steps of the throw while crashState is 1
    void collisionHandler(CModelObject* collidedWith, const Havok::CollisionEvent& ce) override;
    void phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) override;
    void collide();
    void startCrash(unsigned type);
    void crash();
    void dampenCrashVelocity(Havok::RigidBody* rb);
    bool nearObjects(rqVector3d pos);
    void recover();
    void crashUpdate();
    void crashHitUpdate();
    void checkPoint();
    void checkTerrainPoint();
    void checkCurrentGate();
    void setCurLap(int lapNum);
    void maybeFlashWrongWay(const rqVector3d& rightWay, const rqVector3d& rightPos);

    // Identity and ownership.
    u8 inStunt;
    char playerName[20];
    u8 isCPU;
    u8 isIK;
    u32 bikeIndex;
    s32 cameraId; // model id of the race camera following the bike, -1 for none
    Havok::RigidCollection* rc;
    CRiderModel* rider;
    u8 initialized; // the centre-of-mass offset has been measured

    // Kit objects. The vehicle owns the nine components, the engine the two bands; the bike the rest.
    Havok::DefaultWheels* m_wheels;
    Havok::DefaultChassis* m_chassis;
    Havok::CBikeSteering* m_steering;
    Havok::CBikeEngine* m_engine;
    Havok::CBikeTransmission* m_transmission;
    Havok::CBikeBrake* m_brakes;
    Havok::CBikeSuspension* m_suspension;
    Havok::CBikeAerodynamics* m_aerodynamics;
    Havok::CBikeDriverInput* m_input;
    Havok::RigidBody *frontWheel, *backWheel, *chassis, *crashBike;
    Havok::AngularConstraint1D* constraint;
    Havok::FastConstraintSolver* csolver;
    CPowerBands* bikePowerBand;
    CSpeedBands* bikeSpeedBand;

    // Pose, motion and their histories.
    rqVector3d forwardDir, upDir, rightDir, lastForwardDir, lastUpDir, lastRightDir;
    rqVector3d fForwardDir, fUpDir, fRightDir, lastFForwardDir, lastFUpDir, lastFRightDir;
    rqVector3d crashUpDir, crashForwardDir, crashRightDir;
    f32 linearVelocityMag;  // kit units per second
    f32 forwardVelocityMag; // along forwardDir; 0 below 0.9259259 in magnitude
    rqVector3d lastLinearVelocity;
    f32 lastLinearVelocityMag;
    f32 inAirLinearVelocityMag;
    rqVector3d bikePos;
    rqVector3d wheelPos[2];
    rqVector3d lastPos;
    rqVector3d centerOfMass; // sum of the setCenterOfMass shifts, kit units
    rqVector3d bikeCenterOfMassPos, comPosOff;
    rqVector3d cameraLookAtPos;
    rqVector3d lastAngVelocity[30], lastVelocity[30]; // entry 0 newest
    f32 lastVelocityMag[30];
    s32 lastVelocityMagIndex;
    Havok::WheelInfo wheelInfo[2], lastWheelInfo[2];
    f32 wheelBase, bikeLength; // world units, measured on the first update
    u8 movingForward;
    s32 stoppedCounter;
    f32 speedometer; // world units per second, smoothed
    s32 speedometerFrameCounter;
    f32 speedScale;
    f32 gravity;
    rqVector3d preCrashVelocity;

    // Validity and reset.
    rqVector3d lastValidCrashPos;
    rqQuaternion lastValidCrashRqOrient;
    Havok::Quaternion lastValidCrashHavokOrient;
    rqVector3d lastValidCrashDir, lastValidCrashLinearVel, lastValidCrashAngularVel;
    rqVector3d lastValidPos;
    rqQuaternion lastValidRqOrient;
    Havok::Quaternion lastValidHavokOrient;
    rqVector3d lastValidDir;
    rqVector3d safeDir[30], safePos[30]; // entry 0 newest
    rqVector3d crashResetPos, crashResetDir;
    u8 silentCount;
    f32 silentCountFrames;
    u8 isOffTrack;

    // Ground and attitude (degrees, world units).
    f32 jumpRange;
    u8 jumpRangePassed;
    f32 distToGround[2], distToGroundLevel[2];
    f32 minDistToGround, minDistToGroundLevel, maxDistToGroundLevel;
    u8 levelGround, levelPitch, levelRoll;
    u8 crashCornerOnGround[8];
    rqVector3d crashCorner[8];
    f32 crashCornerDistToGround[8];
    u8 crashOnGround;
    s32 crashOnGroundCounter;
    u8 crashMoving;
    rqVector3d wheelNormVec[2];
    f32 heightAtWheel[2];
    f32 terrainPitchAvg, terrainPitch[2], terrainRoll;
    f32 bikePitch, bikeRoll, bikeRelativePitch, bikeRelativeRoll;
    f32 lastBikePitch[5], lastBikeRoll[5], lastBikeRelativePitch[5], lastBikeRelativeRoll[5];
    s32 lastBikePitchRollIndex;
    f32 lastSuspensionForces[5][2];
    u32 terrainType, lastTerrainType, lastValidTerrainType, crashTerrainType;
    TerrainFriction tFriction;
    f32 terrainMaxSpeedPenalty, terrainMaxSpeedPenaltyTarget;

    // Air, jumps and landings.
    u8 inAir;
    u8 crashLand;
    u32 framesInAir, lastFramesInAir, crashFramesInAir;
    rqVector3d takeOffPos;
    RampPair *rampPair, *crashRampPair;
    s32 jumpConsistencyPendingCounter;
    u8 jumpConsistencyPending, jumpConsistencyAssist;
    f32 jumpConsistencyExtraGravity;
    u8 jumpConsistencyOverHalf;
    s32 jumpConsistencyAngleCounter;
    f32 jumpConsistencyAngleDelta, jumpConsistencyTargetAngle;
    s32 jumpConsistencyAngleDeltaCounter;
    rqVector3d jumpConsistencyDir;
    f32 crashExtraGravity, preLoadExtraGravity;
    f32 timeToLand;         // seconds
    f32 landingImpactScale; // strength of the last landing, 0 for none
    f32 objectCollisionImpactScale;
    s32 landingSpeedCounter;
    f32 landingSpeedMag, landingSpeedScale;
    f32 jumpSpeedTarget; // kit speed
    s32 jumpSpeedCounter;
    u8 jumpAssist;
    s32 jumpAssistType; // 0 preload ramp, 1 jump-skill ramp
    u8 jumpAssistFailed;
    f32 jumpSpeedRightWay; // cosine between forwardDir and the track direction
    u8 jumpSpeedConsistencyChance;
    s32 bikeLandCounter, onGroundCounter;
    f32 inAirWhipPercent; // signed by whip side
    rqVector3d preLoadSplineTangent;
    f32 targetRampAngle;
    s32 preLoadPressedCounter, preLoadWaitDelay;
    PreLoadState preLoadJumpState;
    u8 preLoadJump;
    s32 preLoadJumpCounter;
    u8 preLoadJumpPending;
    u32 preLoadReportState; // 0 nothing, 1 good preload, 2 failed preload
    s32 preLoadForceCounter;

    // Riding control and input.
    f32 leanRot; // roll angle handed to the roll constraint, degrees
    u8 leanTargetEnabled;
    f32 leanTarget;
    s32 leanTargetSteps;
    f32 leanPercent;
    s32 pressed[19], lastPressed[19]; // action amounts; [17] stunt number, negative when reversed
    f32 throttle;
    f32 turnStep; // signed steering command, about -1..1
    s32 turnCounter;
    u8 powerSlideEnd;
    s32 powerSlideBrakeTurnCounter, powerSlideAccelTurnCounter;
    f32 turnPressedPercent;
    u32 lastFrameBikeState, bikeState, lastBikeState;
    s32 bikeStateCounter[17];
    u8 bikeStateSuspended[17];
    s32 bikeStateCounter2, bikeStateCounter3, lastBikeStateCounter;
    f32 brakingScale;
    u32 comShiftState, lastComShiftState; // 0 none, 1 forward, 2 back
    rqVector3d eventStartVelocity;
    f32 eventStartVelocityMag;
    rqVector3d eventStartFRightDir;
    u8 powerSlideLeftGround;
    u8 powerSlideAccelBoostEligible, powerSlideBrakeBoostEligible;
    s32 powerSlideLeftAccelAddCounter, powerSlideRightAccelAddCounter;
    s32 powerSlideLeftBrakeAddCounter, powerSlideRightBrakeAddCounter;
    f32 powerSlideAccelBoostVelocityMag, powerSlideBrakeBoostVelocityMag;
    f32 eventStartAngle, eventDeltaAngle, eventFromStartAngle; // degrees
    f32 throttleZero, lastThrottleZero;                        // throttle fraction, 1 for a human
    s32 changeInVelCounter;
    s32 wheelieCounter;
    u32 bikePacket, lastBikePacket, suspendedBikePacket; // action bits
    u8 suspendBikePacket;
    s32 suspendedPressed[19];
    u8 throttleWheelie;
    u32 throttleWheelieCounter;
    s32 throttleWheelieOffCounter;
    f32 throttleUp; // 0..1, grows by 1/120 a step of throttle
    u8 throttleUpActive;
    u32 leftTurnType, rightTurnType;
    s32 sharpTurnCounter;
    s32 lastLeftTurnPressed, lastRightTurnPressed;
    s32 sharpRightTurnPressedCounter, sharpLeftTurnPressedCounter;
    s32 leftTurnBrakeCounter, rightTurnBrakeCounter;
    u8 wheelieCondition, wheelieRequested;
    NitroState nitroState;
    s32 nitrosAvailable, nitroCounter;
    u8 frontWheelTurnLeft, frontWheelTurnRight;
    u8 powerSlideBreakAway;
    s32 brakeAppliedCounter;
    u8 drivingOnObject, drivingOnObjectMaybe;
    s32 drivingOnObjectCounter;
    f32 drivingOnObjectVelMag;
    f32 filteredMaxSpeed; // display units
    f32 motorSaveTime, motorUseTime, motorHoldTime;
    f32 downSpeedAdd; // 0..20 display units
    s32 notAbleToMove;
    u8 notAbleToMoveEnabled;
    u8 accelPressed;

    // Rider sway, bike frame (x right, y up, z forward).
    rqVector3d riderRestPos, riderLastPos, riderCurrentPos, riderDelta, riderLastVelocity, riderVelocity,
        riderPos;

    // Crash and collision.
    u8 collided;
    u32 collidedCounter; // steps since the last collision
    u8 crashing, recovering, riderCrashing;
    rqVector3d crashPos, crashDir;
    f32 crashSpeed;
    u32 crashState; // 0 riding, 1 world-edge throw, 2 requested, 3 crashing, 4 reset, 5 recovering
    u32 crashType, collisionType;
    s32 crashStartCounter;
    u8 willCrashFlag;
    u8 lockSuspension; // the suspension travel reports are frozen
    u8 stuntCrashFlag;
    s32 crashCounter;
    u32 postCrashCounter; // steps since the last reset
    u8 crashEnabled;
    s32 invulnerabilityCounter; // steps left without bike-bike collision
    u8 worldEdgeCrashEnable, worldEdgeCrash;
    u32 worldEdgeCrashState;
    s32 worldEdgeCrashCounter;
    rqVector3d worldEdgeThrowDir;
    f32 cpuCrashScale;
    u8 bikeRiderCollisionOn;
    u8 validCrashRestPos;
    f32 crashDistToGround;
    s32 abruptVelocityChangeCounter, sideOfSteepHillCounter, frontOfSteepHillCounter;
    s32 collideCounterNoVelocity, suspensionPatchCounter;
    u8 resetCrashNow;
    s32 resetCrashNowCounter;
    u8 riderPenetrating, crashBikeHit, crashRiderHit;
    s32 crashShockCounter, undergroundCounter;
    s32 recoverCounter;
    u8 postCrashHitGround, tagModeCollide;
    f32 flubberTireSinceLastBounceCounter;
    CModelObject* collisionObject; // object last hit, null for none
    rqVector3d collisionObjectPos;
    s32 collisionObjectCounter;
    rqVector3d collisionNormal;
    f32 collisionStartTime;
    u32 bikeCollisionGroup, riderCollisionGroup, staticCollisionGroup;

    // Track progress and the start.
    f32 curWayTime; // along the way-point spline
    s32 curLap;
    u32 currentCheckPoint;
    u32 canBoost;  // start-boost state shared with the race start
    u32 startRace; // 0 until the start signal
    s32 startBoostCounter;
    u8 flashWrong, checkPointAdvance;
    f32 wayPointTimeLap, lastWayTime;
    s32 sameWayTimeCounter;
    s32 frameCountForMessage;
    s32 trackToHudWrongWay;         // 1: wrong-way message
    s32 trackToHudOffTrack;         // 2: off-track message, 8 none
    s32 trackToHudMissedCheckPoint; // 10: missed-checkpoint message

    // Dust and trails.
    s32 dustCloudCounter;
    f32 numExhaustParticles, numTrailParticles, numMudParticles, numFrontDustParticles, numBackDustParticles,
        numDirtParticles;
    s32 dustTexID, mudTexID, TrailTexID, dirtTexID;
    s32 dustParticleBlockID, dirtParticleBlockID, dirt2ParticleBlockID, mudParticleBlockID,
        trailParticleBlockID;

    // Records.
    CTrackBonus trackBonus;
    CStats bikeStats;
    CBikeAttributes bikeAttributes;
    CRiderAttributes riderAttributes;
    Attributes attributes;
    Cheats cheats;

    // Filters.
    CFilter filterSAV, leanFilter, frictionFilter[2], speedometerFilter, jumpConsistencyExtraGravityFilter,
        maxSpeedFilter, particalFilterR, particalFilterG, particalFilterB;

    // Events and views.
    u32 flags, lastFlags;                // BikeFlags bits
    u32 viewFlags;                       // lastFlags | flags, what the views and sounds read
    u8 bonusPickupFlag;                  // a bonus pickup was taken: BIKE_BONUS_PICKUP on the next update
    u32 distanceToCameraSquaredInMeters; // written by the bike view
};
