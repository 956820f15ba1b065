// The race camera: a dynamic model object that follows one racer's bike and, when its 3D view is drawn,
// hands the view its camera matrix (setupCamera). World y points down: above means a smaller y.
//
// Modes (Mode): 0 Free, 1 Follow, 2 Crash, 3 trackside panning, 4 trackside static, 5 Pregame, 7 Pan,
// 8 idle (the constructor's); 6 and 9 up do nothing.
#pragma once
#include "Bases/MODEL/ModelObject.h"
#include "Bases/VIEW/LowFilter.h"
#include "Common/rqmath.h"
#include "base/x_types.h"

class C3DView;
class CHud;
class CRiderModel;
class HavokBike;

class CCamera : public CDynamicObject {
  public:
    CCamera();
    ~CCamera() override;

    // Once a frame (maxUpdates 1): the tension limits for the mode, the projection-plane distance, then
    // the mode's routine. time is not used.
    void update(float time) override;
    void doAction(const CPacket& pkt, float currentTime) override;

    // A change from Crash to Follow or Pan jumps behind the bike; every call clears bikeFocus and
    // freeCamButtons.
    void SetMode(int mode);
    void NextCameraSubMode(); // 0, 1, 2, 0, ...
    // One stick reading of the pan camera: direction 0 raises the eye, 1 lowers it, 2 and 3 turn it
    // around the vertical; amount 0..255 (deflection). Enters Pan from where the eye is; needs the
    // target bike to enter.
    void panCam(unsigned int direction, unsigned int amount);
    // Sets the pan radius and angles (degrees; phi clamped into 45..135, theta wrapped into 0..360);
    // entering Pan this way starts fully faded in.
    void positionPanCam(float tRho, float tPhi, float tTheta);
    // Ends the pre-race fly-in at once (with an initialised target bike).
    void skipPregame();
    // In Follow or Pan with a target bike: jumps the eye and the look point to where they want to be.
    void teleportIfFollowing();
    // Rebuilds the basis from the eye and the look point (not in Free), loads the world-to-camera matrix
    // and the projection-plane distance into the view's 3D display view, and sets qOrientation to the
    // rotation of that matrix.
    void setupCamera(C3DView* view);

    // The modes' routines; the bike-based ones do nothing without a target bike.
    void UpdateModeFree();
    void UpdateModeFollow();
    void UpdateModeCrash();
    void UpdateModeTrackCamPan();
    void UpdateModeTrackCamStatic();
    void UpdateModePregame();
    void UpdateModePan();

    // Follow: reads the bike, moves the eye and the look point toward their targets (or jumps them when
    // the target is more than 15000 away).
    void FollowHavokBike(HavokBike* bike);
    void SetupBikeParams(HavokBike* bike);
    bool FigureTargetPos(); // true when TargetPos is more than 15000 from the eye
    void FigureTargetGroundPos(rqVector3d& targ);
    void FigureLookGroundPos(rqVector3d& lookTarg, float forwardExtent, float lookPercent);
    void FigureLookAirPos(rqVector3d& lookTarg);
    void FigureLookPos();
    void MoveCam();  // one tension step of the eye, then the clearance above terrain and bike
    void lazyLook(); // one tension step of the look point from lastLookPos
    // One axis of tension: the correction along inVec for the offset dotprod against limit.
    rqVector3d ApplyTens(rqVector3d inVec, float limit, CLowFilter& Filter, float dotprod);
    void TeleportCam();
    void instantLook();

    // Crash: the focus (bike, rider or their midpoint) into hbPos; returns their separation across the
    // view, at most 1200.
    float SetupCrashParams(HavokBike* bike, CRiderModel* rider);
    void FigureCrashLookPos(rqVector3d& targ, float dist);
    void FigureCrashTargetPos(rqVector3d& targ, float dist);
    // Pregame: plans the fly-in arc from 1500 ahead, 800 right and 700 above the bike to the follow
    // target.
    void SetupPregameParams(HavokBike* havokBike);

    // Terrain height (y) under x, z through the world model; 0 where there is no terrain.
    static float terrainHeight(float x, float z);
    // The target bike, or null when cameraTargetId names no bike.
    HavokBike* targetBike() const;

    u32 Mode;
    u32 subMode;        // follow variant 0, 1, 2
    s32 cameraTargetId; // model id of the target bike, -1 for none
    s32 riderTargetId;  // that bike's rider (Crash mode)
    CHud* hudPointer;   // tag-mode arrow, or null
    s32 teleport;       // 1: the next look jumps instead of gliding
    f32 viewPlaneDist;  // projection-plane distance handed to the view (512; track cameras 1400)
    u16 freeCamButtons; // free-camera button bits
    f32 rotationMultXY, rotationMultXZ;      // free-camera turn angles per update
    f32 translationMult;                     // free-camera move distance per update
    f32 toAirCam;                            // 0..1 blend toward the airborne look
    f32 targetSpeed;                         // bike speed x 100, kept while near the ground
    f32 targetAir;                           // bike height above the ground
    CLowFilter filterUM, filterRM, filterFM; // eye corrections: up, right, forward
    rqVector3d TargetPos;                    // where the eye wants to be
    f32 camRLLimit, camFBLimit, camUDLimit;  // eye tension limits
    CLowFilter filterUL, filterRL, filterFL; // look corrections
    rqVector3d tryLookPos;                   // the wanted look point
    rqVector3d lookPos;                      // the look point
    rqVector3d lastLookPos;                  // the look point accepted at the last drawing
    f32 lookRLLimit, lookFBLimit, lookUDLimit;
    rqVector3d flatYForward, flatYRight; // the bike's camera-forward flattened to the ground, its right
    rqVector3d hbPos;                    // reference point on the bike
    rqVector3d hbLookV;                  // the bike's camera-forward as read
    rqVector3d forwardVec, rightVec, upVec;
    s32 bikeFocus;                                           // crash focus: -1 undecided, 0 rider, 1 bike
    f32 offsetTheta, totalTheta, startMag, endMag, timeStep; // pre-race fly-in
    rqVector3d startVec, endVec;
    s32 panFreeze; // 1 keeps Pan from fading out
    s32 hitGround; // 1 when the pan eye was stopped by the ground
    s32 matrixCam; // 1 lifts the pan eye's limit relative to the bike
    rqVector3d panVec;
    f32 phi, theta, rho; // pan angles (degrees) and radius
    f32 toPanCam, prevPanCam;
};
