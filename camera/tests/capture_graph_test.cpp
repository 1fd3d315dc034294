// The capturer over real graphs: synthetic camera -> proxy -> null renderer
// through the camera grabber. Truth comes from the scene's construction
// (frame k is always the same picture) and from OpenCV.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/frame_records.h"
#include "capture_env.h"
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

bool grabWithRetries(ICapturer2* c, int tries = 100)
{
    for (int i = 0; i < tries; ++i) {
        if (!c->GrabFrames())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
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
    // Hold the camera still so that nothing is in flight while counting.
    hook.SetStalled(true);
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(FrameImageData::LiveCount() - before, 33);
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
    v4l2::synthetic::ControlFor(L"Right").SetPhaseOffset(10'000'000);
    TestCapturer c;
    const int devices[] = {0, 1};
    ASSERT_FALSE(c->OpenSameSize(2, devices, 30.0f, 160, 120));
    ASSERT_FALSE(c->Start());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(grabWithRetries(c.capturer)) << c->GetLastError();
        // Two cameras: the window is two frame periods (66,666 us at 30).
        cv::Mat left = heldImage(c.capturer, 0), right = heldImage(c.capturer, 1);
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        EXPECT_LE(std::abs(int(frameNumber(left)) - int(frameNumber(right))), 2);
        EXPECT_FALSE(c->ReleaseFrames());
    }
    c->Close();
    v4l2::synthetic::ControlFor(L"Right").SetPhaseOffset(0);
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
