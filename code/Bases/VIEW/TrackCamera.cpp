/*
 * While enabled, picks the stand that shows the bike and then lets CCamera run the resulting Mode.
 * findNextCamera compares stands with the bike's point on the way-point line and may move one
 * stand on; selectTrackCam turns a change of index into a cut, or into an orbit when an interlude
 * is due or the bike itself is too far away. update compares _prevMode with Mode to set an orbit
 * up once, as it begins. The stand list is not owned here and must outlive the cameras sharing it.
 */
#include "Bases/VIEW/TrackCamera.h"

#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "particle/random.h"
#include "world/SplineManager.h"

#include <cmath>

CTrackCamera::CTrackCamera()
    : _numCameras(0), _cameraInfo(nullptr), _currentIndex(0), _prevIndex(-1), _enabled(0), _switchCount(0),
      _prevMode(8), _inFollow(0), _switchToFollow(0), _firstTime(1), _leftRightChoice(2), _upDownChoice(0) {
    viewPlaneDist = 1400.0f;
}

CTrackCamera::CTrackCamera(CTrackCamera& trackCam) : CTrackCamera() {
    _numCameras = trackCam._numCameras;
    _cameraInfo = trackCam._cameraInfo;
}

CTrackCamera::~CTrackCamera() {}

void CTrackCamera::doAction(const CPacket&, float) {}

namespace {
f32 distance(const _vector3d& a, const _vector3d& b) {
    f32 d2;
    rqMathVectorDistanceSquared(&d2, &a, &b);
    return std::sqrt(d2);
}
} // namespace

void CTrackCamera::update(float time) {
    if (_enabled == 0) return;
    viewPlaneDist = 1400.0f; // the stands; the orbit's update sets 512 again
    if (_numCameras == 0) {
        panCam(2, 30);
        CCamera::update(time);
        return;
    }
    HavokBike* bike = targetBike();
    if (!bike || !bike->initialized) return;
    // The test comes before the count: after 600 counted updates the next one sets the flag and
    // counts itself as 1. The flag then waits for a change of stand.
    if (_switchCount == 600) {
        _switchToFollow = 1;
        _switchCount = 0;
    }
    if (_inFollow == 0) ++_switchCount;
    selectTrackCam(bike);
    if (Mode == 7) {
        if (_prevMode != 7) { // the orbit began in this selection
            const s32 radius = static_cast<s32>(GetRandomNumber(500, 800));
            const s32 azimuth = static_cast<s32>(GetRandomNumber(0, 360));
            const s32 elevation = static_cast<s32>(GetRandomNumber(30, 100));
            positionPanCam(static_cast<f32>(radius), static_cast<f32>(elevation), static_cast<f32>(azimuth));
            // The directions are fixed for the whole orbit: an elevation of 40 and an azimuth of
            // 200 give 1 and 3.
            _upDownChoice = elevation < 65 ? 1 : 0;
            _leftRightChoice = azimuth < 180 ? 2 : 3;
            panFreeze = 1;
            toPanCam = prevPanCam = 1.0f;
            _prevMode = 7;
        }
        panCam(_upDownChoice, 25);
        panCam(_leftRightChoice, 40);
    }
    CCamera::update(time);
}

void CTrackCamera::selectTrackCam(HavokBike* havokBike) {
    if (!havokBike) return;
    findNextCamera(havokBike);
    // findNextCamera clears _inFollow when it moves on, so an interlude lasts until the next stand
    // is due, and that same call goes on to the cut below.
    if (_inFollow == 1) return;
    const CAM_INFO& stand = _cameraInfo[_currentIndex];
    if (distance(havokBike->position, stand.camPos) > 12000.0f) { // out of range: orbit
        subMode = 0;
        SetMode(7);
        return;
    }
    // The first selection gets past this test because _prevIndex is still -1. An orbit begun for
    // distance stays in Mode 7 here after the bike is back in range, until the stand changes.
    if (_prevIndex == _currentIndex) return;
    if (_switchToFollow == 1) { // this cut becomes an orbit interlude
        SetMode(7);
        _switchToFollow = 0;
        _inFollow = 1;
        return;
    }
    switch (stand.camType) {
    case 1:
        SetMode(4);
        position = rqVector3d(stand.camPos.x, stand.camPos.y, stand.camPos.z);
        tryLookPos = position + rqVector3d(stand.camDir.x, stand.camDir.y, stand.camDir.z) * 10.0f;
        break;
    case 2:
        SetMode(3);
        position = rqVector3d(stand.camPos.x, stand.camPos.y, stand.camPos.z);
        break;
    default: // the track camera ends; the view keeps its last picture
        _enabled = 0;
        cameraTargetId = -1;
        SetMode(8);
        break;
    }
    teleport = 1;
    filterUL.reset(0), filterRL.reset(0), filterFL.reset(0);
}

void CTrackCamera::findNextCamera(HavokBike* havokBike) {
    _prevMode = Mode;
    if (_firstTime == 0) _prevIndex = _currentIndex;
    _firstTime = 0;
    // Only whether the answer differs matters, not which stand it names: with five stands and 4 in
    // use, an answer of 1 still moves to 0, and 1 is tried at the next selection.
    if (selectTrackCamBySpline(havokBike) != _currentIndex) {
        _currentIndex = (_currentIndex + 1) % static_cast<s32>(_numCameras);
        _inFollow = 0;
    }
}

s32 CTrackCamera::selectTrackCamBySpline(HavokBike* havokBike) {
    if (_numCameras == 0) return _currentIndex;
    rqVector3d p, v;
    if (!CSplineManager::getSplineManager()->getPoint(havokBike->curWayTime, WayPoint, p, v))
        return _currentIndex; // no point on the line: keep the stand
    const s32 n = static_cast<s32>(_numCameras);
    const s32 next = (_currentIndex + 1) % n;
    const f32 d0 = distance(p, _cameraInfo[_currentIndex].camPos);
    if (distance(p, _cameraInfo[next].camPos) < d0) return next;
    if (_currentIndex == n - 1) {
        const s32 second = (_currentIndex + 2) % n;
        if (distance(p, _cameraInfo[second].camPos) < d0) return second;
    }
    return _currentIndex;
}

void* CTrackCamera::loadAndAdvance(void* memPtr) {
    _cameraInfo = static_cast<CAM_INFO*>(memPtr);
    _numCameras = 0;
    while (_cameraInfo[_numCameras].camType != 0) ++_numCameras;
    // The closing record is skipped too: three stands advance the address by 4 * 48 = 192 bytes.
    return static_cast<u8*>(memPtr) + sizeof(CAM_INFO) * (_numCameras + 1);
}

s32 CTrackCamera::checkCameraList(const void* memPtr, u32 bytes) {
    const u8* p = static_cast<const u8*>(memPtr);
    // Only whole records count, so 100 bytes hold two and the last 4 are ignored. A null list has
    // none and ends in -1.
    const u32 records = p ? bytes / sizeof(CAM_INFO) : 0;
    for (u32 i = 0; i < records; ++i) {
        s32 type;
        // camType lies at offset 32, after two vectors of 12 bytes and their 4-byte pads. Copying
        // it out means memPtr needs no alignment.
        x_memcpy(&type, p + i * sizeof(CAM_INFO) + 32, 4);
        if (type == 0) return static_cast<s32>(i);
    }
    x_printf("TrackCamera: ERROR: the camera list has no closing record inside its sub-file (%u bytes)\n",
             bytes);
    return -1;
}
