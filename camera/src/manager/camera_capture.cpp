// Starting and stopping a camera, and taking its frames.
//
// A start or stop that fails closes the capturer, so the device is free
// again and the next start opens it afresh. Fetching a frame waits only
// while no frame has arrived, and for about one second in all: a stalled
// camera cannot hold the capture thread longer.
// A fetch may run on a worker thread while the caller's thread stops the
// camera: the camera's gate (capture_gate.h) keeps the two apart. The fetch
// holds the gate while it takes, copies and releases a frame, never while it
// waits for one, and a stop wakes that wait: a stop waits at most for the
// frame being copied.
#include <cstring>

#include "TxCheck.hpp"
#include "TxCore.hpp"
#include "TxImages.hpp"
#include "../capturer2.h"
#include "camera/camera_manager.h"
#include "capture_gate.h"
#include "win32/sync.h"

namespace {

constexpr int64_t kWaitBudgetNs = 1000000000;  // one second
constexpr int64_t kNsPerMs = 1000000;
constexpr win32::DWORD kFailurePauseMs = 10;

int64_t nowNs()
{
    int64_t t = 0;
    win32::QueryPerformanceCounter(&t);
    return t;
}

// The camera's capturer is always a Capturer2 (created by that class name),
// whose pull in two halves the fetch uses.
Capturer2* capturerOf(CsmCamera camera)
{
    return static_cast<Capturer2*>(camera->Capturer);
}

bool takeFailed(Capturer2* capturer)
{
    try {
        return capturer->TakeFrames();
    } catch (...) {
        return true;
    }
}

void mirrorHorizontally(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride)
{
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        for (uint32_t j = 0; j < width / 2; ++j) {
            uint8_t* a = row + size_t(j) * 3;
            uint8_t* b = row + size_t(width - 1 - j) * 3;
            for (int k = 0; k < 3; ++k)
                std::swap(a[k], b[k]);
        }
    }
}

TxResultCode mirrorVertically(uint8_t* pixels, uint32_t height, uint32_t stride)
{
    if (height < 2)
        return 0;
    void* block = nullptr;
    TX_TRY(TxAlloc(stride, &block));
    tx::BlockPtr<uint8_t> row(static_cast<uint8_t*>(block));
    for (uint32_t i = 0; i < height / 2; ++i) {
        uint8_t* a = pixels + size_t(i) * stride;
        uint8_t* b = pixels + size_t(height - 1 - i) * stride;
        std::memcpy(row.get(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.get(), stride);
    }
    return 0;
}

}  // namespace

TxResultCode CsmCameraStartCapturing(CsmCamera hCamera)
{
    TX_ENTER();
    csm::ComScope com;
    TX_CHECK_NULL(hCamera);
    TX_CHECK(!hCamera->IsCapturing, TX_ERROR_INVALID_OPERATION, nullptr);
    ICapturer2* capturer = hCamera->Capturer;
    const int device = hCamera->DeviceIndex;
    const auto gate = hCamera->Gate->enter();
    try {
        capturer->OpenSameSize(1, &device, hCamera->FrameRate, hCamera->Width, hCamera->Height);
    } catch (...) {
        return tx::fail(TX_ERROR_GENERAL);
    }
    bool failed;
    try {
        failed = capturer->Start();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        capturer->Close();
        return tx::fail(TX_ERROR_GENERAL);
    }
    hCamera->IsCapturing = 1;
    return 0;
}

TxResultCode CsmCameraStopCapturing(CsmCamera hCamera)
{
    TX_ENTER();
    csm::ComScope com;
    TX_CHECK_NULL(hCamera);
    if (!hCamera->IsCapturing)
        return 0;
    hCamera->IsCapturing = 0;
    Capturer2* capturer = capturerOf(hCamera);
    csm::CaptureGate& gate = *hCamera->Gate;
    bool failed;
    gate.announceStop();
    {
        // Waits only for a fetch that is copying a frame; one that waits for
        // a frame is woken (after its search, so the wake is not lost) and
        // gives up.
        auto held = gate.enter();
        capturer->WakeFrameWaiters();
        try {
            failed = capturer->Stop();
        } catch (...) {
            failed = true;
        }
        capturer->Close();
        gate.endStop(held);
    }
    return failed ? tx::fail(TX_ERROR_GENERAL) : 0;
}

TxResultCode CsmCameraGetFrame(CsmCamera hCamera, TxImage** pHImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hCamera);
    TX_CHECK_NULL(pHImage);
    Capturer2* capturer = capturerOf(hCamera);
    csm::CaptureGate& gate = *hCamera->Gate;
    const int64_t start = nowNs();
    TxImage* clone = nullptr;
    TxResultCode cloned = TX_ERROR_GENERAL;
    {
        uint64_t stops = 0;
        auto held = gate.beginFetch(stops);
        while (takeFailed(capturer)) {
            const int error = capturer->GetLastError();
            held.unlock();
            if (error != BERR_NO_FRAMES) {
                win32::Sleep(kFailurePauseMs);
                return tx::fail(TX_ERROR_GENERAL);
            }
            const int64_t left = kWaitBudgetNs - (nowNs() - start);
            if (left <= 0)
                return tx::fail(TX_ERROR_GENERAL);
            capturer->WaitForFrame(win32::DWORD(left / kNsPerMs + 1));
            if (!gate.continueFetch(held, stops))
                return tx::fail(TX_ERROR_GENERAL);
        }
        if (!capturer->GetPlane(0, 0)) {
            capturer->ReleaseFrames();
            return tx::fail(TX_ERROR_GENERAL);
        }
        TxImage* image = capturer->GetImage(0, 0);
        cloned = image ? TxImageClone(image, &clone) : TX_ERROR_GENERAL;
        capturer->ReleaseFrames();
    }
    if (cloned < 0)
        return cloned == TX_ERROR_GENERAL ? tx::fail(cloned) : tx::passUp(cloned);
    *pHImage = clone;

    if (!hCamera->MirrorHorizontal && !hCamera->MirrorVertical)
        return 0;
    uint32_t width = 0, height = 0, stride = 0;
    void* pixels = nullptr;
    TX_TRY(TxImageGetWidth(clone, &width));
    TX_TRY(TxImageGetHeight(clone, &height));
    TX_TRY(TxImageGetStride(clone, &stride));
    TX_TRY(TxImageGetPixels(clone, &pixels));
    if (hCamera->MirrorHorizontal)
        mirrorHorizontally(static_cast<uint8_t*>(pixels), width, height, stride);
    if (hCamera->MirrorVertical)
        TX_TRY(mirrorVertically(static_cast<uint8_t*>(pixels), height, stride));
    return 0;
}
