// Trackside cameras: a race camera that shows a bike from the camera stands listed in the world file,
// cutting from stand to stand as the bike moves along the track, either fixed (Mode 4) or turning to
// follow it (Mode 3), with orbit interludes (Mode 7). The race uses it for demonstration races and for a
// player who has finished.
#pragma once
#include "Bases/VIEW/camera.h"
#include "base/x_types.h"
#include "base/x_vector.h"

// One camera stand as stored in the world file (48 bytes, world units, used as stored). The list ends
// with a whole record whose camType is 0.
struct CAM_INFO {
    _vector3d camPos;
    f32 camPosPad;    // copied with the position, not used
    _vector3d camDir; // view direction of a fixed stand
    f32 camDirPad;
    s32 camType; // 1 fixed view, 2 turning view, 0 end of the list
    u8 pad[12];
};
static_assert(sizeof(CAM_INFO) == 48);

class CTrackCamera : public CCamera {
  public:
    CTrackCamera();
    // A new camera with the defaults (not a copy of trackCam's state) sharing trackCam's stands: the
    // second player's.
    CTrackCamera(CTrackCamera& trackCam);
    ~CTrackCamera() override;
    // While enabled: chooses the stand for the bike's place on the track (a cut, an orbit interlude
    // every 600 counted updates, an orbit while the bike is more than 12000 from the stand), then runs
    // the camera's mode. Without stands: an endless slow orbit.
    void update(float time) override;
    void doAction(const CPacket& pkt, float currentTime) override; // ignores packets

    void selectTrackCam(HavokBike* havokBike);
    // Moves on to the next stand (one step) when the bike's place on the track is nearer to it.
    void findNextCamera(HavokBike* havokBike);
    // The stand nearest the bike's point on the way-point line of the current one, the next one and (on
    // the last record) the second one after it; the current one when the line gives no point.
    s32 selectTrackCamBySpline(HavokBike* havokBike);

    // Takes the list at memPtr (left in place, not owned) and returns the address after its closing
    // record, where the spline block starts. The list is trusted: checkCameraList first.
    void* loadAndAdvance(void* memPtr);
    // Number of stands before the closing record of the list at memPtr, which may use the `bytes` that
    // follow it; -1 (and an "ERROR" line) when no closing record lies inside them.
    static s32 checkCameraList(const void* memPtr, u32 bytes);

    u32 _numCameras;       // stands before the closing record
    CAM_INFO* _cameraInfo; // the first stand, in the world data
    s32 _currentIndex;     // stand in use
    s32 _prevIndex;        // stand of the previous selection, -1 none
    s32 _enabled;          // 0: update does nothing
    u32 _switchCount;      // counted updates since the last orbit interlude
    u32 _prevMode;         // Mode at the start of the latest selection
    s32 _inFollow;         // 1 while an orbit interlude replaces a stand
    s32 _switchToFollow;   // 1: the next cut becomes an orbit interlude
    s32 _firstTime;        // 1 until the first selection
    u32 _leftRightChoice;  // orbit direction around the vertical: 2 or 3
    u32 _upDownChoice;     // orbit direction up (0) or down (1)
};
