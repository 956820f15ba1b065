#include "Bases/VIEW/TrackCamera.h"

#include "base/x_printf.h"
#include "base/x_string.h"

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

void* CTrackCamera::loadAndAdvance(void* memPtr) {
    _cameraInfo = static_cast<CAM_INFO*>(memPtr);
    _numCameras = 0;
    while (_cameraInfo[_numCameras].camType != 0) ++_numCameras;
    return static_cast<u8*>(memPtr) + sizeof(CAM_INFO) * (_numCameras + 1);
}

s32 CTrackCamera::checkCameraList(const void* memPtr, u32 bytes) {
    const u8* p = static_cast<const u8*>(memPtr);
    const u32 records = p ? bytes / sizeof(CAM_INFO) : 0;
    for (u32 i = 0; i < records; ++i) {
        s32 type;
        x_memcpy(&type, p + i * sizeof(CAM_INFO) + 32, 4);
        if (type == 0) return static_cast<s32>(i);
    }
    x_printf("TrackCamera: ERROR: the camera list has no closing record inside its sub-file (%u bytes)\n",
             bytes);
    return -1;
}
