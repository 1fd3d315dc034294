// The camera manager's globals: the reference count, the camera list and the
// probe grabber that keeps the device list built while the manager lives.
#include <cwchar>

#include "TxCheck.hpp"
#include "camera/camera_manager.h"
#include "win32/sync.h"

namespace {

// Counts CsmInitialize calls not yet matched by CsmUninitialize. Only the first call builds the
// globals, and only the matching last uninitialize frees them.
int32_t csmReferenceCount = 0;
TxList csmCameras = {};
// Owns the probe's reference. csmProbeGrabber is an interface taken from it, so releaseProbe
// releases only this object and then clears both.
IBCommonObj* csmProbeGrabberObject = nullptr;
IVideoGrabber2* csmProbeGrabber = nullptr;

constexpr int32_t kInitialCapacity = 16;

// Can run when nothing was made. Both pointers end null, so a second call does nothing.
void releaseProbe()
{
    if (csmProbeGrabberObject)
        csmProbeGrabberObject->Release();
    csmProbeGrabberObject = nullptr;
    csmProbeGrabber = nullptr;
}

// Frees each camera, then the item array, and leaves the list with no count and no capacity. If
// the build stopped early, only the cameras already added are freed.
void freeCameras()
{
    for (int32_t i = 0; i < csmCameras.Count; ++i)
        csm::CameraFree(static_cast<CsmCamera>(csmCameras.Items[i]));
    csmCameras.Capacity = 0;
    csmCameras.Count = 0;
    TxFree(csmCameras.Items);
    csmCameras.Items = nullptr;
}

TxResultCode buildCameraList()
{
    csmCameras.MaxCapacity = 0x7FFFFFFF;
    csmCameras.GrowthDelta = -1;
    csmCameras.Capacity = kInitialCapacity;
    csmCameras.Count = 0;
    void* items = nullptr;
    const TxResultCode allocated = TxAlloc(uint32_t(kInitialCapacity * sizeof(void*)), &items);
    // Capacity is reset so the list never claims room it has no array for.
    if (allocated < 0) {
        csmCameras.Capacity = 0;
        return tx::passUp(allocated);
    }
    csmCameras.Items = static_cast<void**>(items);
    auto* capabilities = static_cast<IVideoGrabber2Capabilities*>(
        csmProbeGrabberObject->QueryInterface("IVideoGrabber2Capabilities"));
    // A grabber without the capabilities interface gives an empty list and success.
    if (!capabilities)
        return 0;
    const int count = capabilities->GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        IMultipletCapabilities* record = capabilities->GetDeviceCapabilities(i);
        if (!record)
            continue;
        TxResultCode result = 0;
        CsmCamera camera = nullptr;
        // Devices with no channel, or whose camera cannot be created, are skipped. A camera the
        // list refuses is freed here.
        if (record->GetChannelCount() >= 1 && csm::CameraCreate(i, record, &camera) == 0) {
            result = TX_LIST_ADD(csmCameras, camera);
            if (result < 0)
                csm::CameraFree(camera);
        }
        record->Release();
        // The record is released before any early return. A failed add stops the build, and
        // CsmInitialize then frees what was added.
        if (result < 0)
            return result;
    }
    return 0;
}

}  // namespace

namespace csm {

ComScope::ComScope()
{
    win32::CoInitialize(nullptr);
}

ComScope::~ComScope()
{
    win32::CoUninitialize();
}

}  // namespace csm

TxResultCode CsmInitialize(void)
{
    TX_ENTER();
    // Later calls only count up and share the list built by the first.
    if (csmReferenceCount != 0) {
        ++csmReferenceCount;
        return 0;
    }
    // A factory that throws is treated like one that returns null.
    try {
        csmProbeGrabberObject = BCreateObject("VideoGrabber2");
    } catch (...) {
        csmProbeGrabberObject = nullptr;
    }
    if (csmProbeGrabberObject)
        csmProbeGrabber = static_cast<IVideoGrabber2*>(csmProbeGrabberObject->QueryInterface("IVideoGrabber2"));
    if (!csmProbeGrabberObject || !csmProbeGrabber) {
        // No grabber: initialised, with no cameras.
        releaseProbe();
        ++csmReferenceCount;
        return 0;
    }
    // On failure the partial list and the probe are undone and the count stays zero, so a later
    // call builds again from the start.
    const TxResultCode result = tx::guard([] { return buildCameraList(); });
    if (result < 0) {
        freeCameras();
        releaseProbe();
        return result;
    }
    ++csmReferenceCount;
    return 0;
}

void CsmUninitialize(void)
{
    TX_ENTER();
    // Surplus calls are ignored, so the count never goes below zero.
    if (csmReferenceCount == 0)
        return;
    if (--csmReferenceCount != 0)
        return;
    freeCameras();
    // Only a probe that was made is released.
    releaseProbe();
}

TxResultCode CsmGetCameraCount(int* pValue)
{
    TX_ENTER();
    // Before initialization both queries fail with TX_ERROR_INVALID_OPERATION, before their
    // arguments are looked at.
    TX_CHECK(csmReferenceCount != 0, TX_ERROR_INVALID_OPERATION, nullptr);
    TX_CHECK_NULL(pValue);
    *pValue = csmCameras.Count;
    return 0;
}

TxResultCode CsmGetCamera(int index, CsmCamera* pHCamera)
{
    TX_ENTER();
    TX_CHECK(csmReferenceCount != 0, TX_ERROR_INVALID_OPERATION, nullptr);
    TX_CHECK_NULL(pHCamera);
    TX_CHECK(index >= 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"index is less than zero");
    TX_CHECK(index < csmCameras.Count, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
             L"index is greater than or equal to TxList.Count");
    *pHCamera = static_cast<CsmCamera>(csmCameras.Items[index]);
    return 0;
}
