// The thrown rider: the rider's own rigid body in the physics kit, one per racer. While the rider sits on
// the bike it only follows the bike; in a crash it is put just off the bike, released with the bike's
// speed, simulated with damped speeds, classified by posture for the rider view, the crash camera and the
// sounds, frozen at the bike's reset and put back on the bike when it rides again.
#pragma once
#include "Common/rqmath.h"
#include "Models/HavokRigidObject.h"
#include "Models/RiderCrashState.h"
#include "platform/physics/havok.h"

class CHavokCollide;
class HavokBike;

class CRiderModel : public HavokRigidObject {
  public:
    // A rider record without a kit body, for views and sounds that only read its fields.
    CRiderModel() {}
    // The body of the racer whose bike has model id bkid (already in the model's objects), from the
    // description's first hull.
    CRiderModel(int bkid, int descId);
    ~CRiderModel() override;
    void update(float) override;
    void doAction(const CPacket&, float) override {}
    void collisionHandler(CModelObject* other, const Havok::CollisionEvent& event) override;
    void updateHavokFromModelObject() override;
    void updateModelObjectFromHavok() override;
    void updateModelWorld() override;

    // Accepts a kit pose (kit units) into the model, or falls back to the last valid one.
    void validPositionOrientationCheck(Havok::Vector3 pos, Havok::Quaternion quat);
    void getBaseVectors();        // forwardDir (chest), rightDir, upDir (head) from the body
    void findDistancesToGround(); // the eight corners of the body's box against the terrain
    void dampenCrashVelocity();   // once a step while thrown
    void setRiderCrashState();    // the posture of the thrown body

    s32 bikeId = -1; // model id of its bike
    u8 crashing = 0; // released and simulated
    CHavokCollide* collide = nullptr;
    Havok::RigidBody* rider = nullptr; // owned
    f32 crashVelocityMag = 0;          // cap on the horizontal speed while thrown, kit units/s
    rqVector3d forwardDir{0, 0, 0}, rightDir{0, 0, 0}, upDir{0, 0, 0};
    RiderCrashState riderCrashState = ONGROUND_ROLLING_LOG;
    u32 riderCrashStateCounter = 0;
    u32 crashCount = 0;
    u8 lastRiderCrashOnGround = 0, lastRiderCrashRolling = 0;
    rqVector3d crashPos{0, 0, 0};
    rqVector3d lastValidCrashPos{0, 0, 0};
    rqQuaternion lastValidCrashOrient{};
    rqVector3d lastValidCrashLinearVel{0, 0, 0}, lastValidCrashAngularVel{0, 0, 0};
    rqVector3d waistOffset{0, 0, 0}; // centre of the ground-test box in body axes; from the rider view
    rqVector3d headOffset{0, 0, 0};
    rqVector3d LFootOffset{0, 0, 0};
    f32 riderFromBikeDist = 0; // world units
    rqVector3d lastValidPos{0, 0, 0};
    rqQuaternion lastValidRqOrient{};
    Havok::Quaternion lastValidHavokOrient;
    u32 riderState = 0; // 0 on the bike, 1 world-edge throw, 2 beside the bike, 3 release, 4 thrown, 5 frozen
    u32 worldEdgeCrashState = 0;
    s32 worldEdgeCrashStateCounter = 0;
    f32 crashDistToGround = 0; // lowest corner above the ground, world units (negative below)
    rqVector3d crashCornerNormal{0, -1, 0};
    rqVector3d crashCorner[8] = {};
    f32 crashCornerDistToGround[8] = {};
    f32 numBackDustParticles = 0;
    rqVector3d drawOffset{0, 0, 0};
    rqVector3d internalRiderPos{0, 0, 0};
    f32 heightAtCorner[8] = {};
    u8 crashOnGround = 0;
    u8 crashMoving = 0;
    u8 crashCornerOnGround[8] = {};
    u8 validCrashRestPos = 0;
    rqVector3d riderCenterOfMassPos{0, 0, 0}; // world units, read by the crash camera

  private:
    HavokBike* bike();
    void restartBody(); // pinned, deactivated, unpinned and activated again
    void keepValidSpeeds();
    void stepOnBike(HavokBike* b);
    void stepBesideBike(HavokBike* b);
    void stepRelease(HavokBike* b);
    void stepThrown(HavokBike* b);
    void stepFrozen(HavokBike* b);
    void stepWorldEdge(HavokBike* b);
};
