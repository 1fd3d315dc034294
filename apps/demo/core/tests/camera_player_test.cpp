// The camera players over a synthetic camera with a stub page: stopping and
// freeing while a page holds a frame, concurrent requests, frames nobody
// asked for, a failed run and the next one, automatic settings during
// capture, and forgetting a camera. A watchdog ends a deadlocked test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "camera/camera_manager.h"
#include "demo/camera_player.h"
#include "v4l2/synthetic_cameras.h"
#include "test_support.h"
#include "win32/sync.h"

// Setting a camera parameter fails while this is set (linked with --wrap).
static std::atomic<bool> g_parameterRefused{false};

extern "C" TxResultCode __real_CsmCameraSetParameter(CsmCamera hCamera, int parameterId, const void* pValue);
extern "C" TxResultCode __wrap_CsmCameraSetParameter(CsmCamera hCamera, int parameterId, const void* pValue)
{
    if (g_parameterRefused)
        return TX_ERROR_GENERAL;
    return __real_CsmCameraSetParameter(hCamera, parameterId, pValue);
}

namespace {

using namespace std::chrono_literals;
using demo::CCustomPlayer;

constexpr const char* kCamera = "Cam A|rgb24:320x240@30";

class StubPage : public demo::IFramePage {
public:
    void OnNewFrame(TxImage* hImage) override
    {
        ASSERT_NE(hImage, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        int32_t value = -1;
        if (camera && csm::GetAutomaticSettings(camera, &value) == 0)  // on the player thread, during capture
            automatic = value;
        if (const int hold = holdMs.exchange(0)) {
            heldSince = Clock::now();
            inFrame = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(hold));
            heldUntil = Clock::now();
            inFrame = false;
        }
        comCount = win32::CoInitializeCount();
        ++frames;
    }
    void OnError(int code) override
    {
        lastError = code;
        ++errors;
    }
    size_t threadCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.size();
    }

    std::atomic<int> frames{0};
    std::atomic<int> errors{0};
    std::atomic<int> lastError{0};
    std::atomic<int> holdMs{0};  // the next frame is held this long
    std::atomic<bool> inFrame{false};
    // When the page began to hold that frame and when it let it go.
    std::atomic<Clock::time_point> heldSince{}, heldUntil{};
    std::atomic<int32_t> automatic{-1};
    std::atomic<int> comCount{0};  // the player thread's COM initialisations
    CsmCamera camera = nullptr;  // read back its automatic settings when set

private:
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

struct Fixture {
    explicit Fixture(const char* cameras = kCamera) : manager(cameras) {}
    // The thread ends before the page and the cameras go.
    ~Fixture() { player.Free(); }
    SyntheticManager manager;
    CCustomPlayer player;
    StubPage page;
};

TEST(CameraPlayer, StopWaitsAtMostTheLimitAndFreeWaitsForTheFrame)
{
    Watchdog watchdog("stop and free with a held frame", 20s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    f.player.OpenCamera(f.manager.camera());
    // The frame is held far longer than the stop's 1500 ms limit, and the
    // limit is checked from the moment the stop was asked, with room for a
    // busy machine: three times its length. The page stamps the times it
    // held the frame, so a late look at it changes nothing.
    f.page.holdMs = 6000;
    f.player.RequestInput(&f.page);
    ASSERT_TRUE(eventually([&] { return f.page.inFrame.load(); }));
    const auto asked = Clock::now();
    f.player.Stop();
    const auto stopReturned = Clock::now();
    const long long stopped = millisecondsSince(asked);
    EXPECT_GE(stopped, 1400);
    EXPECT_LT(stopped, 4500);
    f.player.Free();
    const auto freeReturned = Clock::now();
    EXPECT_FALSE(f.page.inFrame.load()) << "Free returned before the frame in hand ended";
    EXPECT_LT(stopReturned, f.page.heldUntil.load()) << "Stop waited for the frame in hand";
    EXPECT_GE(freeReturned, f.page.heldUntil.load());
    EXPECT_GE(freeReturned - f.page.heldSince.load(), 6000ms);
    EXPECT_EQ(f.player.hPlayer, nullptr);
    EXPECT_TRUE(f.player.frameLock.IsFree());
    EXPECT_TRUE(f.player.threadLock.IsFree());
}

TEST(CameraPlayer, FreeingAPlayerThatNeverRanReturnsAtOnce)
{
    Watchdog watchdog("free of an unused player", 10s);
    CCustomPlayer player;
    const auto start = Clock::now();
    player.Free();
    EXPECT_LT(millisecondsSince(start), 1000);
    EXPECT_TRUE(player.controlLock.IsFree());
    EXPECT_EQ(player.hPlayer, nullptr);
    player.Free();  // twice is harmless
}

TEST(CameraPlayer, ConcurrentRequestsStartOneThread)
{
    Watchdog watchdog("concurrent requests", 20s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    f.player.OpenCamera(f.manager.camera());
    f.player.page = &f.page;
    std::atomic<int> started{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> requests;
    for (int i = 0; i < 8; ++i)
        requests.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            if (f.player.StartThread())
                ++started;
            f.player.RequestInput(&f.page);
        });
    go = true;
    for (auto& r : requests)
        r.join();
    EXPECT_TRUE(eventually([&] { return f.page.frames >= 10; }));
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(f.page.threadCount(), 1u);
    f.player.Free();
}

TEST(CameraPlayer, FramesWithoutAPageOrCallbacksAreFreedUnseen)
{
    // The leak checker of the sanitizer build sees a frame left unfreed.
    Watchdog watchdog("frames without a page", 20s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    auto& control = v4l2::synthetic::ControlFor(L"Cam A");
    f.player.OpenCamera(f.manager.camera());
    f.player.RequestInput(nullptr);  // a page leaving starts nothing
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(f.player.GetState(), txpsStopped);
    EXPECT_TRUE(f.player.threadLock.IsFree());
    f.player.RequestInput(&f.page);
    ASSERT_TRUE(eventually([&] { return f.page.frames >= 2; }));
    EXPECT_EQ(f.page.comCount.load(), 1);
    f.player.RequestInput(nullptr);
    // A frame in hand when the page left ends before the count is read.
    ASSERT_TRUE(f.player.frameLock.Take(20000));
    f.player.frameLock.Release();
    const int seen = f.page.frames;
    uint64_t emitted = control.FramesEmitted();
    ASSERT_TRUE(eventually([&] { return control.FramesEmitted() >= emitted + 5; }));
    EXPECT_EQ(f.page.frames.load(), seen);

    {
        win32::EventLockGuard control(f.player.controlLock);
        f.player.callbacksEnabled = 0;
    }
    f.player.page = &f.page;
    emitted = control.FramesEmitted();
    ASSERT_TRUE(eventually([&] { return control.FramesEmitted() >= emitted + 5; }));
    EXPECT_EQ(f.page.frames.load(), seen);
    f.player.Free();
}

TEST(CameraPlayer, AfterARunFailedOnAStalledCameraTheNextRequestGetsFrames)
{
    Watchdog watchdog("failed run and the next one", 30s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    auto& control = v4l2::synthetic::ControlFor(L"Cam A");
    f.player.OpenCamera(f.manager.camera());
    f.player.RequestInput(&f.page);
    ASSERT_TRUE(eventually([&] { return f.page.frames >= 2; }));
    control.SetStalled(true);
    ASSERT_TRUE(eventually([&] { return f.page.errors >= 1; }, 10000ms));
    EXPECT_EQ(f.page.lastError.load(), TX_ERROR_NULL_REFERENCE);  // a frame was not fetched
    ASSERT_TRUE(f.player.threadLock.WaitUntilFree(5000));
    EXPECT_EQ(f.player.GetState(), txpsStopped);
    int capturing = 1;
    CsmCameraIsCapturing(f.manager.camera(), &capturing);
    EXPECT_EQ(capturing, 0);

    control.SetStalled(false);
    const int before = f.page.frames;
    f.player.RequestInput(&f.page);
    EXPECT_TRUE(eventually([&] { return f.page.frames >= before + 3; }));
    EXPECT_EQ(f.player.GetState(), txpsRunning);
    f.player.Free();
}

TEST(CameraPlayer, AutomaticSettingsReachTheCameraDuringCapture)
{
    Watchdog watchdog("automatic settings", 20s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    // The choice made before the camera opens reaches the device too.
    const int32_t manual = 0;
    f.player.cameraAutoSettings = &manual;
    f.page.camera = f.manager.camera();
    f.player.OpenCamera(f.manager.camera());
    f.player.RequestInput(&f.page);
    EXPECT_TRUE(eventually([&] { return f.page.automatic == 0; }));

    for (int32_t value : {1, 0, 1}) {
        SCOPED_TRACE(value);
        f.player.SetAutoSettings(value);
        EXPECT_TRUE(eventually([&] { return f.page.automatic == value; }));
        EXPECT_EQ(f.player.GetState(), txpsRunning);
    }
    const int before = f.page.frames;
    EXPECT_TRUE(eventually([&] { return f.page.frames >= before + 3; }));
    EXPECT_EQ(f.page.threadCount(), 1u) << "the player thread left its loop";
    EXPECT_EQ(f.page.errors.load(), 0);
    f.player.Free();
}

TEST(CameraPlayer, ASettingTheCameraRefusesIsReportedAndTheRunGoesOn)
{
    Watchdog watchdog("refused automatic settings", 20s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    f.player.OpenCamera(f.manager.camera());
    f.player.RequestInput(&f.page);
    ASSERT_TRUE(eventually([&] { return f.page.frames >= 2; }));
    g_parameterRefused = true;
    f.player.SetAutoSettings(0);
    EXPECT_TRUE(eventually([&] { return f.page.errors >= 1; }));
    g_parameterRefused = false;
    EXPECT_EQ(f.page.lastError.load(), TX_ERROR_GENERAL);
    const int before = f.page.frames;
    EXPECT_TRUE(eventually([&] { return f.page.frames >= before + 3; }));
    EXPECT_EQ(f.player.GetState(), txpsRunning);
    EXPECT_EQ(f.page.threadCount(), 1u);
}

TEST(CameraPlayer, FreeWhileAPageIsInItsFrameEnds)
{
    Watchdog watchdog("free during a frame", 20s);
    Fixture f;
    ASSERT_TRUE(f.manager.ok());
    f.player.OpenCamera(f.manager.camera());
    f.page.holdMs = 400;
    f.player.RequestInput(&f.page);
    ASSERT_TRUE(eventually([&] { return f.page.inFrame.load(); }));
    f.player.Free();
    EXPECT_FALSE(f.page.inFrame.load());
    int capturing = 1;
    CsmCameraIsCapturing(f.manager.camera(), &capturing);
    EXPECT_EQ(capturing, 0);
    f.player.RequestInput(&f.page);  // a freed player starts nothing
    EXPECT_TRUE(f.player.threadLock.IsFree());
}

TEST(CameraPlayer, StartsStopsAndFreesInQuickSuccessionNeverHang)
{
    // A stop may come before the new run has set itself running; the run
    // must still end.
    Watchdog watchdog("quick start, stop and free", 60s);
    SyntheticManager manager(kCamera);
    ASSERT_TRUE(manager.ok());
    StubPage page;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        CCustomPlayer player;
        player.OpenCamera(manager.camera());
        player.RequestInput(&page);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 10));
        if (round % 2) {
            player.Stop();
            player.RequestInput(&page);
        }
        player.Free();
        EXPECT_TRUE(player.threadLock.IsFree());
        int capturing = 1;
        CsmCameraIsCapturing(manager.camera(), &capturing);
        EXPECT_EQ(capturing, 0);
    }
}

TEST(CameraPlayer, AForgottenCameraMakesWayForANewManager)
{
    Watchdog watchdog("camera manager re-initialised", 20s);
    CCustomPlayer player;
    StubPage page;
    {
        SyntheticManager first(kCamera);
        ASSERT_TRUE(first.ok());
        player.OpenCamera(first.camera());
        player.RequestInput(&page);
        ASSERT_TRUE(eventually([&] { return page.frames >= 2; }));
        player.ForgetCamera();
        EXPECT_EQ(player.camera.load(), nullptr);
        EXPECT_TRUE(player.threadLock.IsFree());
    }
    SyntheticManager second(kCamera);
    ASSERT_TRUE(second.ok());
    player.OpenCamera(second.camera());
    const int before = page.frames;
    player.RequestInput(&page);
    EXPECT_TRUE(eventually([&] { return page.frames >= before + 3; }));
    player.Free();
}

TEST(CameraPlayer, ARequestWhileTheRunEndsRunsAgain)
{
    // Opening a camera ends the run; a page asking at that moment still gets
    // frames from the new one.
    Watchdog watchdog("request during a camera change", 20s);
    Fixture f("Cam A|rgb24:320x240@30;Cam B|rgb24:320x240@30");
    ASSERT_TRUE(f.manager.ok());
    f.player.OpenCamera(f.manager.camera(0));
    f.player.RequestInput(&f.page);
    ASSERT_TRUE(eventually([&] { return f.page.frames >= 2; }));
    f.player.OpenCamera(f.manager.camera(1));
    f.player.RequestInput(&f.page);
    const int before = f.page.frames;
    EXPECT_TRUE(eventually([&] { return f.page.frames >= before + 3; }));
    int capturing = 0;
    CsmCameraIsCapturing(f.manager.camera(1), &capturing);
    EXPECT_EQ(capturing, 1);
    f.player.Free();
}

}  // namespace
