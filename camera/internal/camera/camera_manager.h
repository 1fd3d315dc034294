// camera/camera_manager.h - the camera manager's records and globals, for
// the flat camera functions and the entry points other parts add to them.
#pragma once

#include "CsmCameraManager.h"
#include "TxCore.h"
#include "camera/components.h"

namespace csm {
class CaptureGate;
}

struct CsmCameraRecord {
    int32_t DeviceIndex;
    IBCommonObj* CapturerObject;
    ICapturer2* Capturer;
    wchar_t* Name;
    int32_t IsCapturing;
    int32_t Width;
    int32_t Height;
    float FrameRate;
    int32_t MirrorHorizontal;
    int32_t MirrorVertical;
    // Past the record's published fields: orders a frame fetch on a worker
    // thread against start and stop on the caller's thread.
    csm::CaptureGate* Gate;
};

// The camera parameter table: 10200 "MirrorHorizontal", 10201
// "MirrorVertical", 10301 "AutomaticSettings"; its data record is a camera.
extern const TxParameterDescriptor csmCameraParameters;

namespace csm {

// COM for the duration of one call on the calling thread.
class ComScope {
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

TxResultCode CameraCreate(int32_t deviceIndex, IMultipletCapabilities* capabilities, CsmCamera* pHCamera);
void CameraFree(CsmCamera hCamera);
TxResultCode GetAutomaticSettings(void* camera, void* value);
TxResultCode SetAutomaticSettings(void* camera, const void* value);

}  // namespace csm
