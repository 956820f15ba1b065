// The physical bike as the framework, the cameras and the views see it.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "Common/rqmath.h"
#include "Stats/RiderAttributes.h"
#include "Stats/Stats.h"
#include "base/x_types.h"
#include "platform/physics/havok.h"

class CBikeSuspension;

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

enum NitroState { NO_NITRO = 0, RAMP_UP_NITRO = 1, MID_NITRO = 2, RAMP_DOWN_NITRO = 3 };

class HavokBike : public CDynamicObject {
  public:
    HavokBike();
    // Takes _action as the current action set (the previous one moves to lastBikePacket).
    void doAction(const CPacket& pkt, float currentTime) override;
    // Once-per-frame work in the model's last sub-step.
    void update(float) override {}

    // Non-zero when action a (0..18) is set in the current / previous action bits; 0 out of range.
    unsigned checkMessage(bikeActions a) const;
    unsigned checkLastMessage(bikeActions a) const;
    rqVector3d getRiderDisplacement() const { return riderDelta; }
    // Seconds until landing: the stored estimate while airborne, else 0.
    float getTimeToLand() const;
    // forwardDir, remembered with the other axes while on the ground; while airborne or crashing the
    // remembered one, so the chase camera does not tumble with the bike.
    rqVector3d getCameraForward();
    // 0 while either wheel touches the ground, else the last measured height above it.
    float getDistToGround() const;

    rqVector3d forwardDir, upDir, rightDir; // the bike's own unit axes
    u32 bikeIndex;                          // racer index
    u8 isCPU;
    f32 linearVelocityMag; // speed; the cameras scale it by 100
    u32 crashState;        // 0 not crashing, 1 first stage, non-zero while the rider is off
    u8 crashing;
    f32 curWayTime; // time along the way-point line
    u8 initialized; // ready to ride
    s32 invulnerabilityCounter;
    NitroState nitroState;
    u8 lockSuspension;
    CBikeSuspension* m_suspension;
    Havok::WheelInfo wheelInfo[2]; // 0 front, 1 rear
    u32 distanceToCameraSquaredInMeters;
    u32 staticCollisionGroup; // group word of static objects only this bike hits
    u32 flags, lastFlags;     // BikeFlags bits
    u32 viewFlags;            // flags | lastFlags, rebuilt every step; what the sounds read
    f32 bikeRoll, bikePitch;  // degrees
    f32 inAirWhipPercent;     // signed by whip side
    u32 framesInAir;
    f32 landingImpactScale;        // strength of the last landing, 0 for none
    f32 crashSpeed;                // speed of the last collision
    CModelObject* collisionObject; // object last collided with, null for none
    s32 stoppedCounter;
    u8 frontWheelTurnLeft, frontWheelTurnRight;
    u8 postCrashHitGround;
    u32 startRace;
    u32 currentCheckPoint;
    u8 isIK;
    s32 pressed[19], lastPressed[19]; // action amounts; [17] stunt number, negative when mirrored
    CRiderAttributes riderAttributes;
    u8 inStunt;
    u8 stuntCrashFlag;
    CStats bikeStats;
    rqVector3d cameraLookAtPos;
    rqVector3d bikeCenterOfMassPos;
    u32 crashType; // 4: thrown off the world's edge
    rqVector3d worldEdgeThrowDir;
    s32 cameraId; // model id of the race camera following the bike
    u8 drivingOnObject;
    f32 bikeRelativePitch; // degrees
    bool bonusPickupFlag;  // a stunt pickup was taken: BIKE_BONUS_PICKUP on the next update

    s32 bikePacket, lastBikePacket; // action bits of the current and previous packet
    rqVector3d riderDelta;          // rider's sway: x sideways, y up, z forward
    f32 timeToLand;
    f32 distToGround;
    rqVector3d lastForwardDir, lastUpDir, lastRightDir;
};
