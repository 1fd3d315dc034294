// One camera of the manager: its record, name, default format and formats.
#include <algorithm>
#include <cwchar>
#include <new>
#include <vector>

#include "TxCheck.hpp"
#include "TxCore.hpp"
#include "camera/camera_manager.h"
#include "capture_gate.h"

namespace csm {
namespace {

// Counts the decimal digits of d: 7 gives 1, 10 gives 2, 123 gives 3, and any d of 0 or below
// gives 1.
int digitsOf(int32_t d)
{
    int digits = 1;
    for (int32_t v = d; v >= 10; v /= 10)
        ++digits;
    return d <= 0 ? 1 : digits;
}

// The default: the 640 x 480 format with the highest rate when the device
// offers that size; otherwise the largest format, the highest rate among
// equally large ones (size and rate of one listed format), the earliest
// listed on full ties.
bool chooseDefaultFormat(IMultipletCapabilities* c, CsmCamera camera)
{
    // These -1 values stay in the record, with found false, when no format can be read.
    int32_t width = -1, height = -1;
    float rate = -1.0f;
    bool found = false;
    const int count = c->GetFormatCount(0);
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        float r = 0;
        if (c->GetFormatSize(0, i, &w, &h) != 0 || c->GetFormatRate(0, i, &r) != 0)
            continue;
        // haveVga is taken before the current entry is looked at. Once a 640 x 480 entry is kept,
        // only a later 640 x 480 entry with a higher rate changes the choice; for example, rates
        // 15 then 30 keep 30.
        const bool haveVga = width == 640 && height == 480;
        if (w == 640 && h == 480) {
            // The first 640 x 480 entry replaces any larger format kept so far, whatever its rate.
            if (!haveVga || r > rate)
                rate = r;
            width = 640;
            height = 480;
            found = true;
        } else if (!haveVga) {
            const int32_t area = int32_t(uint32_t(w) * uint32_t(h));
            const int32_t currentArea = int32_t(uint32_t(width) * uint32_t(height));
            // Strictly greater, so on a full tie the earlier entry stays.
            if (area > currentArea) {
                width = w, height = h, rate = r;
                found = true;
            } else if (area == currentArea && r > rate) {
                // The whole format: its own size may differ (320 x 240 and 240 x 320).
                width = w, height = h, rate = r;
                found = true;
            }
        }
    }
    // Written even when found is false.
    camera->Width = width;
    camera->Height = height;
    camera->FrameRate = rate;
    return found;
}

TxResultCode buildName(IMultipletCapabilities* c, CsmCamera camera)
{
    // A call with a null buffer returns the required length.
    const int length = c->GetChannelNameW(0, nullptr);  // counts the terminator
    if (length < 1)
        return TX_ERROR_GENERAL;
    void* block = nullptr;
    // One zeroed character beyond the reported length, so the copied name always ends in a
    // terminator.
    TX_TRY(TxAllocZeroed(uint32_t(length + 1) * sizeof(wchar_t), &block));
    tx::BlockPtr<wchar_t> deviceName(static_cast<wchar_t*>(block));
    c->GetChannelNameW(0, deviceName.get());
    // For example, index 3 and a length of 7 (six characters plus terminator) give 1 + 7 + 5 = 13,
    // while "[3] " plus six characters plus a terminator needs 11.
    const size_t size = size_t(digitsOf(camera->DeviceIndex) + length + 5);
    TX_TRY(TxAllocZeroed(uint32_t(size * sizeof(wchar_t)), &block));
    // Stored before formatting, so a failed swprintf still leaves the block for CameraFree to
    // release.
    camera->Name = static_cast<wchar_t*>(block);
    // Wide text needs %ls: glibc's wide %s expects narrow text.
    if (std::swprintf(camera->Name, size, L"[%d] %ls", camera->DeviceIndex, deviceName.get()) < 0)
        return TX_ERROR_GENERAL;
    return 0;
}

}  // namespace

TxResultCode CameraCreate(int32_t deviceIndex, IMultipletCapabilities* capabilities, CsmCamera* pHCamera)
{
    *pHCamera = nullptr;
    void* block = nullptr;
    TX_TRY(TxAllocZeroed(sizeof(CsmCameraRecord), &block));
    auto* camera = static_cast<CsmCamera>(block);
    // If this fails, only the zeroed record is owned, so it is freed directly.
    camera->Gate = new (std::nothrow) CaptureGate();
    if (!camera->Gate) {
        TxFree(camera);
        return TX_ERROR_OUT_OF_MEMORY;
    }
    // Capturer stays null when creation or the interface query fails, and the camera is then
    // refused with a general error.
    camera->CapturerObject = BCreateObject("Capturer2");
    if (camera->CapturerObject)
        camera->Capturer = static_cast<ICapturer2*>(camera->CapturerObject->QueryInterface("ICapturer2"));
    camera->DeviceIndex = deviceIndex;
    camera->IsCapturing = 0;
    // The default format is chosen only after the name has been built.
    TxResultCode result = camera->Capturer ? buildName(capabilities, camera) : TX_ERROR_GENERAL;
    if (result == 0 && !chooseDefaultFormat(capabilities, camera))
        result = TX_ERROR_GENERAL;
    if (result != 0) {
        // Releases whatever was made so far; IsCapturing is 0, so no stop runs.
        CameraFree(camera);
        return result;
    }
    camera->MirrorHorizontal = 0;
    camera->MirrorVertical = 0;
    *pHCamera = camera;
    return 0;
}

// A null handle is ignored. A capturing camera is stopped and closed before its capturer object is
// released and its gate deleted.
void CameraFree(CsmCamera hCamera)
{
    if (!hCamera)
        return;
    if (hCamera->IsCapturing)
        CsmCameraStopCapturing(hCamera);
    if (hCamera->CapturerObject)
        hCamera->CapturerObject->Release();
    delete hCamera->Gate;
    TxFree(hCamera->Name);
    TxFree(hCamera);
}

}  // namespace csm

TxResultCode CsmCameraGetName(CsmCamera hCamera, wchar_t* value)
{
    TX_ENTER();
    TX_CHECK_NULL(hCamera);
    return TxStringCopyW(hCamera->Name, value);
}

TxResultCode CsmCameraGetFormats(CsmCamera hCamera, int* pCount, CsmCameraFormat** pArFormats)
{
    TX_ENTER();
    csm::ComScope com;
    TX_CHECK_NULL(hCamera);
    TX_CHECK_NULL(pCount);
    TX_CHECK_NULL(pArFormats);
    *pCount = 0;
    IMultipletCapabilities* c = nullptr;
    try {
        // Capabilities are fetched afresh from the capturer on each call; an exception counts like
        // a null result.
        c = hCamera->Capturer->GetDeviceCapabilities(hCamera->DeviceIndex);
    } catch (...) {
        c = nullptr;
    }
    if (!c)
        return tx::fail(TX_ERROR_GENERAL);
    // A negative count is taken as zero.
    const int listed = std::max(0, c->GetFormatCount(0));
    void* block = nullptr;
    // At least one element is allocated, so an empty list still returns a block the caller owns.
    const TxResultCode allocated = TxAlloc(uint32_t(std::max(listed, 1)) * sizeof(CsmCameraFormat), &block);
    if (allocated < 0) {
        c->Release();
        return tx::passUp(allocated);
    }
    auto* formats = static_cast<CsmCameraFormat*>(block);
    int count = 0;
    // Unreadable formats are skipped, and repeats of the same width, height and rate are dropped,
    // keeping listing order, so count can be below listed.
    for (int i = 0; i < listed; ++i) {
        int w = 0, h = 0;
        float r = 0;
        if (c->GetFormatSize(0, i, &w, &h) != 0 || c->GetFormatRate(0, i, &r) != 0)
            continue;
        bool seen = false;
        for (int j = 0; j < count && !seen; ++j)
            seen = formats[j].Width == w && formats[j].Height == h && formats[j].FrameRate == r;
        if (!seen)
            formats[count++] = {w, h, r};
    }
    // Capabilities are released on both the success path and the allocation-failure path.
    c->Release();
    *pCount = count;
    *pArFormats = formats;
    return 0;
}

// Returns the stored format: the default from CameraCreate or whatever CsmCameraSetFormat stored,
// without asking the device.
TxResultCode CsmCameraGetFormat(CsmCamera hCamera, CsmCameraFormat* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hCamera);
    TX_CHECK_NULL(pValue);
    *pValue = {hCamera->Width, hCamera->Height, hCamera->FrameRate};
    return 0;
}

TxResultCode CsmCameraSetFormat(CsmCamera hCamera, const CsmCameraFormat* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hCamera);
    TX_CHECK_NULL(pValue);
    // Refused while capturing. The values are not checked against the device's formats; the next
    // start opens with them.
    TX_CHECK(!hCamera->IsCapturing, TX_ERROR_INVALID_OPERATION, nullptr);
    hCamera->Width = pValue->Width;
    hCamera->Height = pValue->Height;
    hCamera->FrameRate = pValue->FrameRate;
    return 0;
}

TxResultCode CsmCameraIsCapturing(CsmCamera hCamera, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hCamera);
    TX_CHECK_NULL(pValue);
    *pValue = hCamera->IsCapturing;
    return 0;
}
