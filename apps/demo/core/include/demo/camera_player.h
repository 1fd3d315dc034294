// demo/camera_player.h - the player thread: a frame player run on a thread of
// its own that hands each camera frame to the page that asked for input.
//
// Locks: frameLock marks a frame in progress and is taken before a page's own
// locks; threadLock is held by the player thread for its whole life;
// controlLock guards the calls into the frame player and the thread's
// bookkeeping and is never held while another lock is taken or a page is
// called. The player thread never waits for the GUI thread: pages post what
// they need from it.
//
// Unlike the first design, where a failed run was told to nobody and no run followed (the wizard waited in silence),
// a failed run is told to the page that asked for frames (OnError), and a later request for frames starts a new run.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "TxPlayer.h"
#include "win32/event_lock.h"

namespace demo {

// The side of a wizard page that the player thread sees.
class IFramePage {
public:
    // One frame, on the player thread; the player frees it afterwards.
    virtual void OnNewFrame(TxImage* hImage) = 0;
    // A run failed or a setting could not reach the camera, on the player
    // thread: the page posts it to the GUI thread.
    virtual void OnError(int code) = 0;

protected:
    ~IFramePage() = default;
};

// Failed calls of the GUI-thread operations are thrown as their int code.
class CCameraPlayer {
public:
    CCameraPlayer();
    virtual ~CCameraPlayer();
    CCameraPlayer(const CCameraPlayer&) = delete;
    CCameraPlayer& operator=(const CCameraPlayer&) = delete;

    // Makes the camera the player's source; a running player stops.
    virtual void OpenCamera(CsmCamera hCamera);
    // One new frame on the player thread; the receiver frees it.
    virtual void OnFrame(TxImage* hImage) = 0;
    // A run ended normally.
    virtual void OnEnd() = 0;
    // A run failed, or the automatic settings could not be applied.
    virtual void OnError(int code) = 0;

    TxPlayerState GetState();
    // Ends the run; waits at most 1500 ms for a frame in progress.
    void Stop();
    // Ends the run and the thread and frees the frame player. Returns once
    // the frame in hand and the current fetch have ended.
    void Free();
    // The value reaches the camera on the player thread between two frames
    // while capture runs; the run goes on undisturbed.
    void SetAutoSettings(int32_t value);
    // Stops and ends the player thread and drops the camera, before the
    // camera manager frees its cameras.
    void ForgetCamera();
    // Starts the player thread unless one runs or the player was freed;
    // true when it started one.
    bool StartThread();

    TxPlayer hPlayer = nullptr;
    std::atomic<CsmCamera> camera{nullptr};
    win32::EventLock frameLock;
    win32::EventLock threadLock;
    win32::EventLock controlLock;
    int32_t callbacksEnabled = 1;  // under controlLock

    // The procedures the frame player calls; user data: the player.
    static void PlayerFrameProc(TxImage* hImage, void* player);
    static void PlayerEndProc(void* player);
    static void PlayerThreadProc(CCameraPlayer* player);

protected:
    // Stops the frame player and takes the thread out under controlLock;
    // the caller joins it.
    std::thread endRun(bool closing);

private:
    // Runs the frame player once; the code of a failed run, else 0.
    int runOnce();
    // Applies a pending automatic-settings value to the running camera.
    void applyPendingSettings(CsmCamera running);

    static constexpr int32_t kNothingPending = -1;
    std::atomic<int32_t> pendingAutoSettings_{kNothingPending};

    // Under controlLock.
    std::thread thread_;
    bool threadRunning_ = false;
    bool stopRequested_ = false;
    bool restartRequested_ = false;
    bool closing_ = false;
    bool frameFailed_ = false;  // player thread only
};

// The application's player: applies the automatic-settings choice to each
// camera it opens and hands every frame to the page that asked for input.
class CCustomPlayer : public CCameraPlayer {
public:
    ~CCustomPlayer() override;

    void OpenCamera(CsmCamera hCamera) override;
    void OnFrame(TxImage* hImage) override;
    void OnEnd() override {}
    void OnError(int code) override;

    // A page asks for frames (null: none wants them). A page starts the
    // player thread when none runs.
    void RequestInput(IFramePage* newPage);

    std::atomic<IFramePage*> page{nullptr};
    // The settings' automatic-settings choice; null before the application
    // sets it.
    const int32_t* cameraAutoSettings = nullptr;
};

}  // namespace demo
