// The camera player: the frame player on a thread of its own, started once,
// stopped by state, joined when freed.
//
// The player thread never waits for the GUI thread, so the GUI thread may
// wait for it: Free joins the thread, which ends after the frame in hand and
// the current fetch. A run that fails stops capture and the frame player, so
// that the next request for input can start a fresh run.
#include "demo/camera_player.h"

#include "TxNarrowText.h"
#include "win32/sync.h"

namespace demo {

namespace {

constexpr win32::DWORD kFrameWaitMs = 1500;

void check(TxResultCode result)
{
    if (result < 0)
        throw int(result);
}

// Takes an event lock for a scope.
using Hold = win32::EventLockGuard;

}  // namespace

CCameraPlayer::CCameraPlayer()
{
    check(TxPlayerCreate(&PlayerFrameProc, nullptr, nullptr, nullptr, &PlayerEndProc, nullptr, nullptr, this,
                         &hPlayer));
}

CCameraPlayer::~CCameraPlayer()
{
    try {
        Free();
    } catch (int) {
        // The state of a live player can always be read; nothing to report.
    }
}

void CCameraPlayer::OpenCamera(CsmCamera hCamera)
{
    TxResultCode result = 0;
    {
        Hold control(controlLock);
        // The run ends: a request meanwhile starts the thread again.
        stopRequested_ = true;
        result = TxPlayerSetCamera(hPlayer, hCamera);
        if (result >= 0)
            camera = hCamera;
    }
    check(result);
}

TxPlayerState CCameraPlayer::GetState()
{
    TxPlayerState state = txpsIdle;
    TxResultCode result = 0;
    {
        Hold control(controlLock);
        result = TxPlayerGetState(hPlayer, &state);
    }
    check(result);
    return state;
}

void CCameraPlayer::Stop()
{
    controlLock.Take();
    if (hPlayer == nullptr || camera.load() == nullptr) {
        controlLock.Release();
        return;
    }
    stopRequested_ = true;
    restartRequested_ = false;
    const TxResultCode result = TxPlayerStop(hPlayer);
    controlLock.Release();
    // Lets a frame in progress finish, but never waits longer than the limit.
    if (frameLock.Take(kFrameWaitMs))
        frameLock.Release();
    check(result);
}

std::thread CCameraPlayer::endRun(bool closing)
{
    Hold control(controlLock);
    closing_ = closing_ || closing;
    stopRequested_ = true;
    restartRequested_ = false;
    TxPlayerStop(hPlayer);
    return std::move(thread_);
}

void CCameraPlayer::Free()
{
    if (hPlayer == nullptr)
        return;
    if (GetState() != txpsStopped)
        Stop();
    std::thread thread = endRun(true);
    if (thread.joinable())
        thread.join();
    // The thread has ended: both locks are free, waiting only confirms it.
    frameLock.WaitUntilFree();
    threadLock.WaitUntilFree();
    Hold control(controlLock);
    TxPlayerFree(hPlayer);
    hPlayer = nullptr;
}

void CCameraPlayer::ForgetCamera()
{
    if (hPlayer == nullptr)
        return;
    std::thread thread = endRun(false);
    if (thread.joinable())
        thread.join();
    TxResultCode result = 0;
    {
        Hold control(controlLock);
        result = TxPlayerSetCamera(hPlayer, nullptr);
    }
    camera = nullptr;
    check(result);
}

void CCameraPlayer::SetAutoSettings(int32_t value)
{
    pendingAutoSettings_ = value ? 1 : 0;
}

bool CCameraPlayer::StartThread()
{
    std::thread finished;
    {
        Hold control(controlLock);
        if (hPlayer == nullptr || closing_)
            return false;
        if (threadRunning_) {
            // A thread on its way out runs once more instead of ending.
            if (stopRequested_)
                restartRequested_ = true;
            return false;
        }
        threadRunning_ = true;
        stopRequested_ = false;
        finished = std::move(thread_);
        thread_ = std::thread(&PlayerThreadProc, this);
    }
    // The previous thread has left its bookkeeping: it is about to return.
    if (finished.joinable())
        finished.join();
    return true;
}

void CCameraPlayer::applyPendingSettings(CsmCamera running)
{
    int32_t value = pendingAutoSettings_.exchange(kNothingPending);
    if (value == kNothingPending || running == nullptr)
        return;
    const TxResultCode result = CsmCameraSetParameter(running, CSM_PARAMETER_AUTOMATIC_SETTINGS, &value);
    if (result < 0)
        OnError(result);
}

void CCameraPlayer::PlayerFrameProc(TxImage* hImage, void* user)
{
    auto* player = static_cast<CCameraPlayer*>(user);
    bool enabled = false, stopping = false;
    {
        Hold control(player->controlLock);
        enabled = player->callbacksEnabled != 0;
        stopping = player->stopRequested_;
        // A stop that came before the run set it running is made good here.
        if (stopping)
            TxPlayerStop(player->hPlayer);
    }
    if (!enabled || stopping) {
        TxImageFree(hImage);
        return;
    }
    try {
        // Capture runs now: the place where a setting reaches the device.
        player->applyPendingSettings(player->camera.load());
        player->OnFrame(hImage);
    } catch (...) {
        player->frameFailed_ = true;
        Hold control(player->controlLock);
        TxPlayerStop(player->hPlayer);
    }
}

void CCameraPlayer::PlayerEndProc(void* user)
{
    auto* player = static_cast<CCameraPlayer*>(user);
    bool enabled = false;
    {
        Hold control(player->controlLock);
        enabled = player->callbacksEnabled != 0;
    }
    // The player thread holds no frame here: nothing to release.
    if (enabled)
        player->OnEnd();
}

int CCameraPlayer::runOnce()
{
    {
        Hold control(controlLock);
        if (stopRequested_)
            return 0;
    }
    frameFailed_ = false;
    const CsmCamera running = camera.load();
    const TxResultCode result = TxPlayerRun(hPlayer);
    if (result >= 0 && !frameFailed_) {
        PlayerEndProc(this);
        return 0;
    }
    int32_t lastError = 0;
    TxPlayerGetLastError(hPlayer, &lastError);
    const int code = frameFailed_ ? TX_ERROR_NULL_REFERENCE : lastError != 0 ? lastError : result;
    // Capture stays on after a failed fetch and the frame player still says
    // running: end both, so that a new run can start.
    {
        Hold control(controlLock);
        TxPlayerStop(hPlayer);
    }
    if (running != nullptr)
        CsmCameraStopCapturing(running);
    return code;
}

void CCameraPlayer::PlayerThreadProc(CCameraPlayer* player)
{
    win32::CoInitialize(nullptr);
    player->threadLock.Take();
    for (;;) {
        const int code = player->runOnce();
        if (code < 0)
            player->OnError(code);
        Hold control(player->controlLock);
        if (player->restartRequested_ && !player->closing_) {
            player->restartRequested_ = false;
            player->stopRequested_ = false;
            continue;
        }
        player->threadRunning_ = false;
        break;
    }
    player->threadLock.Release();
    win32::CoUninitialize();
}

// ---------------------------------------------------------------- custom

CCustomPlayer::~CCustomPlayer()
{
    // The thread calls the overrides: end it while they still exist.
    try {
        Free();
    } catch (int) {
    }
}

void CCustomPlayer::OpenCamera(CsmCamera hCamera)
{
    if (cameraAutoSettings != nullptr) {
        // Outside capture this only checks the camera; the value itself
        // reaches the device once the player thread has started capture.
        check(CsmCameraSetParameter(hCamera, CSM_PARAMETER_AUTOMATIC_SETTINGS, cameraAutoSettings));
        SetAutoSettings(*cameraAutoSettings);
    }
    CCameraPlayer::OpenCamera(hCamera);
}

void CCustomPlayer::OnFrame(TxImage* hImage)
{
    // A page that holds a frame too long delays the next one by the limit
    // at most; the frame is handled with or without the lock.
    const bool taken = frameLock.Take(kFrameWaitMs);
    struct Done {
        TxImage* image;
        win32::EventLock& lock;
        bool taken;
        ~Done()
        {
            TxImageFree(image);
            if (taken)
                lock.Release();
        }
    } done{hImage, frameLock, taken};
    if (IFramePage* target = page.load())
        target->OnNewFrame(hImage);
}

void CCustomPlayer::OnError(int code)
{
    if (IFramePage* target = page.load())
        target->OnError(code);
}

void CCustomPlayer::RequestInput(IFramePage* newPage)
{
    page = newPage;
    if (newPage != nullptr)
        StartThread();
}

}  // namespace demo
