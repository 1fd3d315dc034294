// The frame player: one camera loop on the caller's thread, steered through
// an atomic state by other threads.
//
// A paused loop sleeps on a condition until the state changes, so a pause
// costs no processor time however long it lasts. The loop keeps the camera it
// started with: a camera set during the run is used by the next run, and the
// capture the loop started is the one it stops.
#include "TxPlayer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "TxCheck.hpp"

struct TxPlayerRecord {
    std::atomic<CsmCamera> Camera{nullptr};
    std::atomic<int32_t> SourceKind{txpskNone};
    std::atomic<int32_t> State{txpsIdle};
    TxPlayerFrameProc FrameProc = nullptr;
    TxPlayerImageMaskProc ImageMaskProc = nullptr;
    TxPlayerNotifyProc SequenceStartProc = nullptr;
    TxPlayerNotifyProc SequenceEndProc = nullptr;
    TxPlayerNotifyProc StoppedProc = nullptr;
    TxPlayerNotifyProc PausedProc = nullptr;
    TxPlayerNotifyProc SourceChangedProc = nullptr;
    std::atomic<int32_t> LastError{0};
    void* UserData = nullptr;

    // Wakes a paused loop when the state changes.
    std::mutex stateMutex;
    std::condition_variable stateChanged;
};

namespace {

constexpr int32_t kLastErrorNotStarted = -4;
constexpr int32_t kLastErrorNoFrame = -3;

void setState(TxPlayer player, TxPlayerState state)
{
    {
        std::lock_guard<std::mutex> lock(player->stateMutex);
        player->State.store(state);
    }
    player->stateChanged.notify_all();
}

// Returns once the state is no longer paused; the new state.
int32_t waitWhilePaused(TxPlayer player)
{
    std::unique_lock<std::mutex> lock(player->stateMutex);
    player->stateChanged.wait(lock, [player] { return player->State.load() != txpsPaused; });
    return player->State.load();
}

// 1 for a camera source, 0 for none, or -5 for a kind not known.
TxResultCode checkSource(TxPlayer player)
{
    switch (player->SourceKind.load()) {
    case 0:
    case 1: return 0;
    case txpskCamera: return 1;
    default: return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    }
}

void changeSourceKind(TxPlayer player, TxPlayerSourceKind kind)
{
    setState(player, txpsStopped);
    if (player->SourceKind.exchange(kind) != kind && player->SourceChangedProc)
        player->SourceChangedProc(player->UserData);
}

TxResultCode runCamera(TxPlayer player)
{
    CsmCamera camera = player->Camera.load();
    int capturing = 0;
    TX_TRY(CsmCameraIsCapturing(camera, &capturing));
    if (capturing)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    const TxResultCode started = CsmCameraStartCapturing(camera);
    if (started < 0) {
        player->LastError = kLastErrorNotStarted;
        return tx::passUp(started);
    }
    for (int32_t state = player->State.load(); state != txpsStopped && state != txpsIdle;
         state = player->State.load()) {
        if (state != txpsRunning) {
            waitWhilePaused(player);
            continue;
        }
        TxImage* image = nullptr;
        const TxResultCode fetched = CsmCameraGetFrame(camera, &image);
        if (fetched < 0) {
            player->LastError = kLastErrorNoFrame;
            return tx::passUp(fetched);
        }
        if (image == nullptr)
            return tx::fail(TX_ERROR_NULL_ARGUMENT);
        // The frame is the procedure's; with none to take it, it ends here.
        if (player->FrameProc)
            player->FrameProc(image, player->UserData);
        else
            TxImageFree(image);
    }
    TX_TRY(CsmCameraStopCapturing(camera));
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxPlayerCreate(TxPlayerFrameProc frameProc, TxPlayerImageMaskProc imageMaskProc,
                                       TxPlayerNotifyProc sequenceStartProc, TxPlayerNotifyProc sequenceEndProc,
                                       TxPlayerNotifyProc stoppedProc, TxPlayerNotifyProc pausedProc,
                                       TxPlayerNotifyProc sourceChangedProc, void* pUserData, TxPlayer* pHPlayer)
{
    TX_ENTER();
    TX_CHECK_NULL(pHPlayer);
    void* block = nullptr;
    TX_TRY(TxAlloc(sizeof(TxPlayerRecord), &block));
    auto* player = new (block) TxPlayerRecord;
    player->FrameProc = frameProc;
    player->ImageMaskProc = imageMaskProc;
    player->SequenceStartProc = sequenceStartProc;
    player->SequenceEndProc = sequenceEndProc;
    player->StoppedProc = stoppedProc;
    player->PausedProc = pausedProc;
    player->SourceChangedProc = sourceChangedProc;
    player->UserData = pUserData;
    *pHPlayer = player;
    return TX_OK;
}

extern "C" void TxPlayerFree(TxPlayer hPlayer)
{
    if (hPlayer == nullptr)
        return;
    setState(hPlayer, txpsStopped);
    hPlayer->~TxPlayerRecord();
    TxFree(hPlayer);
}

extern "C" TxResultCode TxPlayerSetCamera(TxPlayer hPlayer, CsmCamera hCamera)
{
    TX_ENTER();
    TX_CHECK_NULL(hPlayer);
    hPlayer->Camera.store(hCamera);
    changeSourceKind(hPlayer, txpskCamera);
    return TX_OK;
}

extern "C" TxResultCode TxPlayerGetState(TxPlayer hPlayer, TxPlayerState* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hPlayer);
    TX_CHECK_NULL(pValue);
    *pValue = static_cast<TxPlayerState>(hPlayer->State.load());
    return TX_OK;
}

extern "C" TxResultCode TxPlayerGetLastError(TxPlayer hPlayer, int32_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hPlayer);
    TX_CHECK_NULL(pValue);
    *pValue = hPlayer->LastError.load();
    return TX_OK;
}

extern "C" TxResultCode TxPlayerStop(TxPlayer hPlayer)
{
    TX_ENTER();
    TX_CHECK_NULL(hPlayer);
    setState(hPlayer, txpsStopped);
    return TX_OK;
}

extern "C" TxResultCode TxPlayerPause(TxPlayer hPlayer)
{
    TX_ENTER();
    TX_CHECK_NULL(hPlayer);
    const TxResultCode source = checkSource(hPlayer);
    if (source < 0)
        return tx::passUp(source);
    if (source == 0)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    setState(hPlayer, txpsPaused);
    return TX_OK;
}

extern "C" TxResultCode TxPlayerRun(TxPlayer hPlayer)
{
    TX_ENTER();
    TX_CHECK_NULL(hPlayer);
    const TxResultCode source = checkSource(hPlayer);
    if (source < 0)
        return tx::passUp(source);
    if (source == 0)
        return TX_OK;
    {
        // A paused player's loop runs on another thread: wake it, start none.
        std::lock_guard<std::mutex> lock(hPlayer->stateMutex);
        const bool wasPaused = hPlayer->State.exchange(txpsRunning) == txpsPaused;
        if (wasPaused) {
            hPlayer->stateChanged.notify_all();
            return TX_OK;
        }
    }
    const TxResultCode result = runCamera(hPlayer);
    if (result < 0)
        return tx::passUp(result);
    setState(hPlayer, txpsStopped);
    return TX_OK;
}
