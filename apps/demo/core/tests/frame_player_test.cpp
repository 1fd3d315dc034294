// The frame player over a synthetic camera: runs, stops and pauses from
// other threads, a second run, a failing fetch, source changes, and frames
// that no procedure takes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "TxPlayer.h"
#include "v4l2/synthetic_cameras.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Atomic because the test thread reads these while a run on another thread may be bumping them.
struct Counts {
    std::atomic<int> frames{0};
    std::atomic<int> sourceChanges{0};
};

// The frame procedure frees each image it is given, so every frame handed to it is released here
// and not left to the player.
void countFrame(TxImage* image, void* user)
{
    ++static_cast<Counts*>(user)->frames;
    TxImageFree(image);
}

// Counted once for each real change of source, as the same-camera case checks.
void countSourceChange(void* user)
{
    ++static_cast<Counts*>(user)->sourceChanges;
}

// Both procedures report into the same Counts, which must outlive the Player. A failed create only
// marks the test failed and leaves handle null, so later calls get TX_ERROR_NULL_ARGUMENT.
class Player {
public:
    explicit Player(Counts& counts, TxPlayerFrameProc frameProc = &countFrame)
    {
        EXPECT_EQ(TxPlayerCreate(frameProc, nullptr, nullptr, nullptr, nullptr, nullptr, &countSourceChange, &counts,
                                 &handle),
                  0);
    }
    ~Player() { TxPlayerFree(handle); }
    TxPlayerState state() const
    {
        // Starts from -1 and, in lastError, from 1, so a getter that writes nothing leaves a value
        // none of the checks expect.
        TxPlayerState s = TxPlayerState(-1);
        EXPECT_EQ(TxPlayerGetState(handle, &s), 0);
        return s;
    }
    int32_t lastError() const
    {
        int32_t e = 1;
        EXPECT_EQ(TxPlayerGetLastError(handle, &e), 0);
        return e;
    }
    TxPlayer handle = nullptr;
};

// TxPlayerRun on a thread of its own; result holds what it returned once
// joined.
class BackgroundRun {
public:
    // result is declared before thread_, so it is built before the thread that writes it starts.
    // The destructor joins, so the player handed in must outlive this object.
    explicit BackgroundRun(TxPlayer player) : thread_([this, player] { result = TxPlayerRun(player); }) {}
    ~BackgroundRun() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

    // Starts at 1 so a run that never returned is not read as success (0).
    std::atomic<TxResultCode> result{1};

private:
    std::thread thread_;
};

// Each case gets a fresh SyntheticManager built from its own camera list and is handed that
// manager's camera. The watchdog bounds the whole table at 60 seconds.
TEST(FramePlayer, EdgeCases)
{
    Watchdog watchdog("frame player cases", 60s);
    struct Case {
        const char* name;
        const char* cameras;
        void (*run)(CsmCamera camera);
    } cases[] = {
        {"run without a camera returns at once and stays idle", "Cam A|rgb24:320x240@30",
         [](CsmCamera) {
             Counts counts;
             Player p(counts);
             // No camera set: the run returns 0 at once and never leaves txpsIdle.
             EXPECT_EQ(TxPlayerRun(p.handle), 0);
             EXPECT_EQ(p.state(), txpsIdle);
         }},
        {"pause without a camera is refused", "Cam A|rgb24:320x240@30",
         [](CsmCamera) {
             Counts counts;
             Player p(counts);
             EXPECT_EQ(TxPlayerPause(p.handle), TX_ERROR_INVALID_OPERATION);
             EXPECT_EQ(p.state(), txpsIdle);
         }},
        {"stop from another thread ends the run with 0 and capture off", "Cam A|rgb24:320x240@30",
         [](CsmCamera camera) {
             Counts counts;
             Player p(counts);
             ASSERT_EQ(TxPlayerSetCamera(p.handle, camera), 0);
             BackgroundRun run(p.handle);
             // Waiting for three frames makes the stop land during a live run, not before it
             // starts.
             EXPECT_TRUE(eventually([&] { return counts.frames >= 3; }));
             EXPECT_EQ(TxPlayerStop(p.handle), 0);
             // Join first so the run has returned before its result, state and capture are
             // checked.
             run.join();
             EXPECT_EQ(run.result.load(), 0);
             EXPECT_EQ(p.state(), txpsStopped);
             // Starts at 1 so a call that writes nothing cannot pass as capture off.
             int capturing = 1;
             CsmCameraIsCapturing(camera, &capturing);
             EXPECT_EQ(capturing, 0);
         }},
        {"run on a paused player returns at once and the loop fetches again", "Cam A|rgb24:320x240@30",
         [](CsmCamera camera) {
             Counts counts;
             Player p(counts);
             ASSERT_EQ(TxPlayerSetCamera(p.handle, camera), 0);
             BackgroundRun run(p.handle);
             EXPECT_TRUE(eventually([&] { return counts.frames >= 2; }));
             ASSERT_EQ(TxPlayerPause(p.handle), 0);
             // A frame in hand may still arrive, late on a busy machine: wait
             // until none has come for 100 ms.
             int paused = counts.frames;
             for (int wait = 0; wait < 20; ++wait) {
                 std::this_thread::sleep_for(100ms);
                 if (counts.frames.load() == paused)
                     break;
                 paused = counts.frames;
             }
             // After the quiet spell, a further 200 ms with no new frame shows the loop is not
             // fetching.
             std::this_thread::sleep_for(200ms);
             EXPECT_EQ(counts.frames.load(), paused) << "a paused loop fetches nothing";
             EXPECT_EQ(TxPlayerRun(p.handle), 0);  // returns at once
             EXPECT_EQ(p.state(), txpsRunning);
             // The background run's loop resumes; three frames beyond the paused count prove it
             // fetches again.
             EXPECT_TRUE(eventually([&] { return counts.frames >= paused + 3; }));
             TxPlayerStop(p.handle);
             run.join();
             EXPECT_EQ(run.result.load(), 0);
         }},
        {"a second run while capture is on is refused and the state stays running", "Cam A|rgb24:320x240@30",
         [](CsmCamera camera) {
             Counts counts;
             // Two players share one camera; the first runs on its own thread and keeps capture
             // on.
             Player first(counts), second(counts);
             ASSERT_EQ(TxPlayerSetCamera(first.handle, camera), 0);
             ASSERT_EQ(TxPlayerSetCamera(second.handle, camera), 0);
             std::thread runner([&] { TxPlayerRun(first.handle); });
             EXPECT_TRUE(eventually([&] { return counts.frames >= 1; }));
             // The refusal leaves the second player reporting txpsRunning and its last error at 0.
             EXPECT_EQ(TxPlayerRun(second.handle), TX_ERROR_INVALID_OPERATION);
             EXPECT_EQ(second.state(), txpsRunning);
             EXPECT_EQ(second.lastError(), 0);
             TxPlayerStop(first.handle);
             runner.join();
         }},
        {"a failing fetch returns the camera's code, last error -3, state running", "Cam A|rgb24:320x240@30|fail-after=3",
         [](CsmCamera camera) {
             Counts counts;
             Player p(counts);
             ASSERT_EQ(TxPlayerSetCamera(p.handle, camera), 0);
             // fail-after=3 makes the synthetic camera fail after its third frame; this run is on
             // the test thread and returns TX_ERROR_GENERAL with TX_ERROR_NULL_REFERENCE as the
             // last error.
             EXPECT_EQ(TxPlayerRun(p.handle), TX_ERROR_GENERAL);
             EXPECT_EQ(p.lastError(), TX_ERROR_NULL_REFERENCE);
             EXPECT_EQ(p.state(), txpsRunning);
             EXPECT_LE(counts.frames.load(), 3);
             // The failed run leaves the state running, so the case stops the capture itself.
             CsmCameraStopCapturing(camera);
         }},
        {"setting the same camera twice changes the source once and stops both times", "Cam A|rgb24:320x240@30",
         [](CsmCamera camera) {
             Counts counts;
             Player p(counts);
             ASSERT_EQ(TxPlayerSetCamera(p.handle, camera), 0);
             // Setting a camera moves the player to txpsStopped; pausing and setting the same
             // camera again returns it to txpsStopped, but the source-change count stays at 1.
             EXPECT_EQ(p.state(), txpsStopped);
             ASSERT_EQ(TxPlayerPause(p.handle), 0);
             ASSERT_EQ(TxPlayerSetCamera(p.handle, camera), 0);
             EXPECT_EQ(p.state(), txpsStopped);
             EXPECT_EQ(counts.sourceChanges.load(), 1);
         }},
        {"free of a null player does nothing", "Cam A|rgb24:320x240@30", [](CsmCamera) { TxPlayerFree(nullptr); }},
    };
    // SCOPED_TRACE tags every failure with the case's name; a new manager per case keeps one
    // case's camera out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticManager manager(c.cameras);
        ASSERT_TRUE(manager.ok());
        c.run(manager.camera());
    }
}

// Every entry refuses a null handle; the getters also refuse a null out pointer on a valid player.
TEST(FramePlayer, NullArgumentsAreRefused)
{
    TxPlayerState state;
    int32_t error;
    EXPECT_EQ(TxPlayerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerSetCamera(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerGetState(nullptr, &state), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerGetLastError(nullptr, &error), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerStop(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerPause(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerRun(nullptr), TX_ERROR_NULL_ARGUMENT);
    Counts counts;
    Player p(counts);
    EXPECT_EQ(TxPlayerGetState(p.handle, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPlayerGetLastError(p.handle, nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(FramePlayer, FramesWithoutAProcedureAreFreed)
{
    // The leak checker of the sanitizer build sees a frame left unfreed.
    Watchdog watchdog("run without a frame procedure", 20s);
    // No procedures are given, so frames are counted through the synthetic camera's control, not
    // through a callback.
    SyntheticManager manager("Cam A|rgb24:320x240@30");
    ASSERT_TRUE(manager.ok());
    auto& control = v4l2::synthetic::ControlFor(L"Cam A");
    TxPlayer player = nullptr;
    ASSERT_EQ(TxPlayerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &player), 0);
    ASSERT_EQ(TxPlayerSetCamera(player, manager.camera()), 0);
    // Read after the camera is set; five more emitted frames show the loop ran and each frame
    // passed through it.
    const uint64_t before = control.FramesEmitted();
    std::thread runner([&] { EXPECT_EQ(TxPlayerRun(player), 0); });
    EXPECT_TRUE(eventually([&] { return control.FramesEmitted() >= before + 5; }));
    TxPlayerStop(player);
    runner.join();
    TxPlayerFree(player);
}

TEST(FramePlayer, APausedLoopWaitsInsteadOfSpinning)
{
    Watchdog watchdog("paused loop", 20s);
    SyntheticManager manager("Cam A|rgb24:320x240@30");
    ASSERT_TRUE(manager.ok());
    Counts counts;
    Player p(counts);
    ASSERT_EQ(TxPlayerSetCamera(p.handle, manager.camera()), 0);
    std::thread runner([&] { TxPlayerRun(p.handle); });
    ASSERT_TRUE(eventually([&] { return counts.frames >= 1; }));
    ASSERT_EQ(TxPlayerPause(p.handle), 0);
    // Lets the loop settle into the pause before processor time is measured.
    std::this_thread::sleep_for(100ms);
    // The whole process's processor time over a paused half second: a
    // spinning loop would use all of it.
    const std::clock_t start = std::clock();
    std::this_thread::sleep_for(500ms);
    // Half of the 0.5 s wait; a loop that spins would use close to all of it.
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 0.25);
    TxPlayerStop(p.handle);
    runner.join();
    EXPECT_EQ(p.state(), txpsStopped);
}

TEST(FramePlayer, TheRunStopsTheCaptureItStarted)
{
    // A camera set during a run is for the next run; the running capture is
    // the one that must end.
    Watchdog watchdog("camera change during a run", 20s);
    SyntheticManager manager("Cam A|rgb24:320x240@30;Cam B|rgb24:320x240@30");
    ASSERT_TRUE(manager.ok());
    Counts counts;
    Player p(counts);
    ASSERT_EQ(TxPlayerSetCamera(p.handle, manager.camera(0)), 0);
    BackgroundRun run(p.handle);
    ASSERT_TRUE(eventually([&] { return counts.frames >= 1; }));
    // Setting the second camera during the run makes the run return: the join below needs no stop,
    // and the result is 0.
    ASSERT_EQ(TxPlayerSetCamera(p.handle, manager.camera(1)), 0);
    run.join();
    EXPECT_EQ(run.result.load(), 0);
    int capturing = 1;
    CsmCameraIsCapturing(manager.camera(0), &capturing);
    EXPECT_EQ(capturing, 0);
}

}  // namespace
