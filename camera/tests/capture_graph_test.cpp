// The capturer over real graphs: synthetic camera -> proxy -> null renderer
// through the camera grabber. Truth comes from the scene's construction
// (frame k is always the same picture) and from OpenCV.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/frame_records.h"
#include "capture_env.h"
#include "capturer2.h"
#include "dshow/media_type.h"
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"
#include "tx_test/eventually.h"

using namespace std::chrono_literals;
using tx::test::eventually;

namespace {

cv::Mat heldImage(ICapturer2* c, int camera)
{
    const FramePlane* plane = c->GetPlane(camera, 0);
    void* data = c->GetPlaneData(camera, 0);
    if (!plane || !data)
        return {};
    return cv::Mat(plane->Height, plane->Width, CV_8UC3, data, plane->Stride);
}

uint32_t frameNumber(const cv::Mat& rgb)
{
    return scenes::DecodeFrameNumber(rgb.data, rgb.cols, rgb.rows, int(rgb.step));
}

// Frame k of the bars scene as the camera sent it, converted by OpenCV.
cv::Mat expected(int width, int height, uint32_t k)
{
    const uint32_t stride = dshow::DibStride(width, 24);
    cv::Mat dib(height, width, CV_8UC3);
    std::vector<uint8_t> buffer(size_t(stride) * height);
    scenes::RenderScene("bars", width, height, k, 0, buffer.data(), stride);
    cv::Mat bottomUp(height, width, CV_8UC3, buffer.data(), stride), rgb, flipped;
    cv::cvtColor(bottomUp, rgb, cv::COLOR_BGR2RGB);
    cv::flip(rgb, flipped, 0);
    return flipped;
}

// The clock of the frames' time stamps (us) just before and just after the
// GrabFrames call that took the set: its search's reference time lies between.
struct GrabTimes {
    uint64_t before = 0, after = 0;
};

bool grabWithRetries(ICapturer2* c, GrabTimes* times = nullptr, int tries = 100)
{
    for (int i = 0; i < tries; ++i) {
        const uint64_t before = NowMicroseconds();
        if (!c->GrabFrames()) {
            if (times)
                *times = {before, NowMicroseconds()};
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The held set lies inside the window: one reference time of the search, taken
// while GrabFrames ran, is closer than the window to every frame's time stamp.
testing::AssertionResult insideOneWindow(ICapturer2* c, int cameras, uint64_t window, const GrabTimes& when)
{
    auto* capturer = static_cast<Capturer2*>(c);
    uint64_t earliest = UINT64_MAX, latest = 0;
    for (int i = 0; i < cameras; ++i) {
        IFrameImageData* frame = capturer->HeldFrame(i);
        if (!frame)
            return testing::AssertionFailure() << "camera " << i << " holds no frame";
        const uint64_t t = FrameTimeMicroseconds(frame->GetTimeStamp(), frame->GetFrequency());
        earliest = std::min(earliest, t);
        latest = std::max(latest, t);
    }
    // The references within the window of every frame: latest - window < r < earliest + window.
    const uint64_t lowest = std::max(when.before, latest - window + 1);
    const uint64_t highest = std::min(when.after, earliest + window - 1);
    if (lowest <= highest)
        return testing::AssertionSuccess();
    auto since = [&](uint64_t t) { return int64_t(t - when.before); };
    return testing::AssertionFailure() << "frames at " << since(earliest) << " and " << since(latest)
                                       << " us from the grab's start, which took " << since(when.after)
                                       << " us: no time of the grab lies within " << window << " us of both";
}

}  // namespace

TEST(CaptureGraph, FramesAreTheSamplesConvertedAndCarryTheirNumbers)
{
    SyntheticCameras cams("Cam A|rgb24:322x240@60");  // a width whose rows are padded
    TestCapturer c;
    const int device = 0;
    ASSERT_FALSE(c->OpenSameSize(1, &device, 60.0f, 322, 240));
    ASSERT_FALSE(c->Start());
    uint32_t previous = 0;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(grabWithRetries(c.capturer)) << c->GetLastError();
        cv::Mat got = heldImage(c.capturer, 0);
        ASSERT_FALSE(got.empty());
        const uint32_t k = frameNumber(got);
        if (round > 0) {
            EXPECT_GT(k, previous);
        }
        previous = k;
        cv::Mat want = expected(322, 240, k);
        EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << "frame " << k;
        TxImage* image = c->GetImage(0, 0);
        ASSERT_NE(image, nullptr);
        TxRgb corner{};
        TxImageGetRgbPixel(image, 0, 0, &corner);
        EXPECT_EQ(corner.Red, 255);  // the red marker, top-left once converted
        EXPECT_EQ(corner.Blue, 0);
        EXPECT_FALSE(c->ReleaseFrames());
    }
    EXPECT_FALSE(c->Stop());
    EXPECT_FALSE(c->Close());
}

TEST(CaptureGraph, SlowConsumerGetsTheNewestFrameAndMemoryStaysBounded)
{
    SyntheticCameras cams("Fast|rgb24:160x120@120");
    auto& hook = v4l2::synthetic::ControlFor(L"Fast");
    TestCapturer c;
    const int device = 0;
    ASSERT_FALSE(c->OpenSameSize(1, &device, 120.0f, 160, 120));
    const int64_t before = FrameImageData::LiveCount();
    hook.ClearEmissions();
    ASSERT_FALSE(c->Start());
    // Three queues' worth of frames pass while nobody grabs.
    ASSERT_TRUE(eventually([&] { return hook.FramesEmitted() >= 100; }, 60s));
    // Held still, the camera sends nothing more; a frame already on its way
    // (its grabbed record and its copy) arrives however late, and then the
    // queue holds its 32 newest frames and nothing else is left alive.
    hook.SetStalled(true);
    EXPECT_TRUE(eventually([&] { return FrameImageData::LiveCount() - before <= 32; }, 60s))
        << FrameImageData::LiveCount() - before;
    // Streaming again: the 32 queued frames are old, the set is the newest.
    const uint64_t lastBeforeStall = hook.Emissions().back().frame;
    hook.SetStalled(false);
    ASSERT_TRUE(eventually([&] { return hook.Emissions().back().frame > lastBeforeStall + 1; }, 60s));
    const uint64_t newest = hook.Emissions().back().frame;
    // A busy machine may miss the grab's deadline, as often as it is busy;
    // the frame a later grab takes is newer still.
    bool failed = c->GrabFrames();
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (failed && std::chrono::steady_clock::now() < giveUp)
        failed = c->GrabFrames();
    ASSERT_FALSE(failed) << c->GetLastError();
    const uint64_t latest = hook.Emissions().back().frame;
    const uint32_t k = frameNumber(heldImage(c.capturer, 0));
    // The frame logged last may still be on its way through the graph on a
    // busy machine; the one before it has been queued.
    EXPECT_GE(k + 1, newest);
    EXPECT_LE(k, latest + 3);
    EXPECT_FALSE(c->ReleaseFrames());
    c->Close();
    EXPECT_EQ(FrameImageData::LiveCount(), before);
}

TEST(CaptureGraph, TwoCamerasTenMillisecondsApartGiveASetInsideTheWindow)
{
    SyntheticCameras cams("Left|rgb24:160x120@30;Right|rgb24:160x120@30");
    auto& right = v4l2::synthetic::ControlFor(L"Right");
    right.SetPhaseOffset(10'000'000);
    TestCapturer c;
    const int devices[] = {0, 1};
    ASSERT_FALSE(c->OpenSameSize(2, devices, 30.0f, 160, 120));
    ASSERT_FALSE(c->Start());
    // Two cameras: the window is two frame periods (66,666 us at 30). A camera
    // late on a busy machine sends fewer frames, never frames stamped wrong.
    const uint64_t window = 66'666;
    for (int round = 0; round < 4; ++round) {
        std::jthread restart;
        if (round % 2) {
            // Right's queued frames grow older than the window, and it sends
            // again only once the grab has begun: the set waits for its next
            // frame rather than take an old one. (Of two frames sent, the
            // first has been queued.)
            const uint64_t sent = right.FramesEmitted();
            ASSERT_TRUE(eventually([&] { return right.FramesEmitted() >= sent + 2; }, 60s));
            right.SetStalled(true);
            std::this_thread::sleep_for(200ms);
            restart = std::jthread([&right] {
                std::this_thread::sleep_for(50ms);
                right.SetStalled(false);
            });
        }
        GrabTimes when;
        ASSERT_TRUE(grabWithRetries(c.capturer, &when)) << c->GetLastError();
        ASSERT_FALSE(heldImage(c.capturer, 0).empty());
        ASSERT_FALSE(heldImage(c.capturer, 1).empty());
        EXPECT_TRUE(insideOneWindow(c.capturer, 2, window, when)) << "round " << round;
        EXPECT_FALSE(c->ReleaseFrames());
    }
    c->Close();
    right.SetPhaseOffset(0);
}

TEST(CaptureGraph, StalledCameraEndsTheGrabByItsDeadline)
{
    struct Case {
        const char* cameras;
        int count;
    } cases[] = {{"One|rgb24:160x120@120", 1}, {"Streams|rgb24:160x120@120;Stalls|rgb24:160x120@120", 2}};
    for (const Case& cs : cases) {
        SyntheticCameras cams(cs.cameras);
        auto& stalled = v4l2::synthetic::ControlFor(cs.count == 1 ? L"One" : L"Stalls");
        TestCapturer c;
        const int devices[] = {0, 1};
        ASSERT_FALSE(c->OpenSameSize(cs.count, devices, 120.0f, 160, 120));
        ASSERT_FALSE(c->Start());
        std::this_thread::sleep_for(100ms);
        stalled.SetStalled(true);
        std::this_thread::sleep_for(400ms);  // the stalled queue's frames age out of any window
        for (int round = 0; round < 20; ++round) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(c->GrabFrames());
            const auto took = std::chrono::steady_clock::now() - start;
            const int error = c->GetLastError();
            EXPECT_TRUE(error == 1000 || error == -1) << error;
            // 120 frames per second: four frame periods are 33 ms and the
            // grab gives up after two of those; a loaded machine adds delay,
            // an unbounded pass loop would never return.
            EXPECT_LT(took, 1s) << cs.count;
        }
        stalled.SetStalled(false);
        c->Close();
    }
}

TEST(CaptureGraph, QueuesStayBoundedWhileOneCameraStalls)
{
    SyntheticCameras cams("Streams|rgb24:160x120@120;Stalls|rgb24:160x120@120");
    auto& stalled = v4l2::synthetic::ControlFor(L"Stalls");
    TestCapturer c;
    const int devices[] = {0, 1};
    ASSERT_FALSE(c->OpenSameSize(2, devices, 120.0f, 160, 120));
    const int64_t before = FrameImageData::LiveCount();
    ASSERT_FALSE(c->Start());
    stalled.SetStalled(true);
    for (int round = 0; round < 10; ++round)
        c->GrabFrames();
    // An unmatched pass leaves no mark behind: while the consumer is away
    // the streaming camera's queue still drops its oldest frames.
    EXPECT_TRUE(c->GrabFrames());
    std::this_thread::sleep_for(700ms);  // 84 frames at 120 per second
    EXPECT_LE(FrameImageData::LiveCount() - before, 2 * 32 + 2);
    stalled.SetStalled(false);
    c->Close();
}

namespace {

struct BlockingCallback final : ICapturer2Callback {
    std::chrono::milliseconds block;
    std::atomic<int> sets{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> stopped{false};
    explicit BlockingCallback(std::chrono::milliseconds b) : block(b) {}
    void OnFrames(IFrameImageData** frames, int count) override
    {
        inside = true;
        EXPECT_EQ(count, 1);
        EXPECT_NE(frames[0]->GetImage(), nullptr);
        ++sets;
        std::this_thread::sleep_for(block);
        // The frames are still ours after the wait.
        EXPECT_NE(frames[0]->GetData(), nullptr);
        inside = false;
    }
    void Start(const int*, const int*, int) override {}
    void Stop() override { stopped = true; }
};

}  // namespace

TEST(CaptureGraph, ThreadDeliversSetsAndACallbackBlockingSixSecondsIsJoined)
{
    SyntheticCameras cams("Cam|rgb24:160x120@60");
    TestCapturer c;
    const int device = 0;
    ASSERT_FALSE(c->OpenSameSize(1, &device, 60.0f, 160, 120));
    BlockingCallback callback(6s);
    ASSERT_FALSE(c->StartThreadWithCallback(&callback));
    EXPECT_TRUE(c->GrabFrames());  // the thread is the consumer
    EXPECT_EQ(c->GetLastError(), 4);
    while (callback.sets == 0)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(c->StopThread());
    EXPECT_FALSE(callback.inside);
    EXPECT_TRUE(callback.stopped);
    EXPECT_EQ(callback.sets.load(), 1);
    c->Close();
}

TEST(CaptureGraph, ThreadProcedureReceivesSetsUntilStopped)
{
    SyntheticCameras cams("Cam|rgb24:160x120@120");
    TestCapturer c;
    const int device = 0;
    ASSERT_FALSE(c->OpenSameSize(1, &device, 120.0f, 160, 120));
    std::atomic<int> sets{0};
    ASSERT_FALSE(c->StartThread(
        [](IFrameImageData** frames, int count, void* context) {
            if (count == 1 && frames[0]->GetImage())
                ++*static_cast<std::atomic<int>*>(context);
        },
        &sets));
    EXPECT_TRUE(eventually([&] { return sets > 5; }, 60s));
    EXPECT_FALSE(c->StopThread());
    const int after = sets;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sets.load(), after);
    c->Close();
}

TEST(CaptureGraph, OpenStartStopCloseFiftyTimes)
{
    SyntheticCameras cams("Cam|rgb24:160x120@120");
    TestCapturer c;
    const int device = 0;
    const int64_t before = FrameImageData::LiveCount();
    for (int i = 0; i < 50; ++i) {
        ASSERT_FALSE(c->OpenSameSize(1, &device, 120.0f, 160, 120));
        ASSERT_FALSE(c->Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 * 4));
        if (i % 3 == 0 && !c->GrabFrames()) {
            EXPECT_NE(c->GetImage(0, 0), nullptr);
        }
        // Close stops a started capturer and frees its queues: no frame is
        // delivered into them afterwards (the graph's Stop is synchronous).
        if (i % 2 == 0) {
            EXPECT_FALSE(c->Stop());
        }
        EXPECT_FALSE(c->Close());
    }
    EXPECT_EQ(FrameImageData::LiveCount(), before);
}
