// The camera manager over synthetic cameras: default formats, names, format
// lists, capture, frames and their pixels, mirrors, automatic settings, and
// the faults mended on the way (stalled cameras, failed starts, vanished
// cameras, repeated start and stop).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CsmCameraManager.h"
#include "TxImages.hpp"
#include "camera/camera_manager.h"
#include "tx_test/eventually.h"
#include "tx_test/watchdog.h"
#include "v4l2/synthetic_cameras.h"

namespace {

using Clock = std::chrono::steady_clock;

// Initialises the manager over the given synthetic cameras.
class Manager {
public:
    explicit Manager(const char* cameras)
    {
        setenv("TX_SYNTHETIC_CAMERAS", cameras, 1);
        initialised_ = CsmInitialize() == 0;
    }
    ~Manager()
    {
        CsmUninitialize();
        unsetenv("TX_SYNTHETIC_CAMERAS");
    }
    bool ok() const { return initialised_; }
    int count() const
    {
        int n = -1;
        CsmGetCameraCount(&n);
        return n;
    }
    CsmCamera camera(int i) const
    {
        CsmCamera c = nullptr;
        CsmGetCamera(i, &c);
        return c;
    }

private:
    bool initialised_ = false;
};

CsmCameraFormat formatOf(CsmCamera c)
{
    CsmCameraFormat f{};
    CsmCameraGetFormat(c, &f);
    return f;
}

std::wstring nameOf(CsmCamera c)
{
    const int length = CsmCameraGetName(c, nullptr);
    std::wstring name(size_t(std::max(length, 0)) + 1, L'\0');
    EXPECT_EQ(CsmCameraGetName(c, name.data()), 0);
    name.resize(size_t(std::max(length, 0)));
    return name;
}

tx::ImagePtr frameOf(CsmCamera c)
{
    TxImage* image = nullptr;
    return CsmCameraGetFrame(c, &image) == 0 ? tx::ImagePtr(image) : tx::ImagePtr();
}

// A frame of a running camera, however long a busy machine takes to deliver
// it: one fetch gives up after about a second, which a slow camera's first
// frame on a loaded machine may miss.
tx::ImagePtr arrivingFrameOf(CsmCamera c)
{
    tx::ImagePtr image;
    tx::test::eventually([&] { return bool(image = frameOf(c)); }, std::chrono::seconds(60));
    return image;
}

// A frame's width and height.
std::pair<uint32_t, uint32_t> sizeOf(const tx::ImagePtr& image)
{
    uint32_t width = 0, height = 0;
    TxImageGetWidth(image.get(), &width);
    TxImageGetHeight(image.get(), &height);
    return {width, height};
}

// One fetch of a frame on a thread of its own, under way once constructed:
// its result code and when it returned.
class FetchOnAThread {
public:
    explicit FetchOnAThread(CsmCamera c)
        : worker_([this, c] {
              TxImage* image = nullptr;
              began_ = Clock::now();
              fetching_ = true;
              code_ = CsmCameraGetFrame(c, &image);
              ended_ = Clock::now();
              TxImageFree(image);
          })
    {
        while (!fetching_)
            std::this_thread::yield();
    }
    ~FetchOnAThread() { join(); }
    void join()
    {
        if (worker_.joinable())
            worker_.join();
    }
    TxResultCode code() const { return code_; }
    // Just before the fetch was called, and when it returned.
    Clock::time_point began() const { return began_; }
    Clock::time_point ended() const { return ended_; }

private:
    std::atomic<bool> fetching_{false};
    TxResultCode code_ = 0;
    Clock::time_point began_, ended_;
    std::thread worker_;
};

// A thread that fetches frames in a loop without pausing, as a capture
// thread does, counting what the fetches return, until it is destroyed
// (also when a check fails).
class FetchingWorker {
public:
    explicit FetchingWorker(CsmCamera c)
        : worker_([this, c] {
              while (!done_) {
                  TxImage* image = nullptr;
                  const TxResultCode code = CsmCameraGetFrame(c, &image);
                  if (code == 0) {
                      TxImageFree(image);
                      ++frames;
                  } else {
                      (code == -1 ? failures : otherCodes)++;
                  }
              }
          })
    {
    }
    ~FetchingWorker()
    {
        done_ = true;
        worker_.join();
    }
    std::atomic<int> frames{0}, failures{0}, otherCodes{0};

private:
    std::atomic<bool> done_{false};
    std::thread worker_;
};

TEST(CameraManagerCapture, DefaultFormatFollowsTheRule)
{
    struct Case {
        const char* cameras;
        CsmCameraFormat expected;
    } cases[] = {
        {"A|rgb24:320x240@30|rgb24:640x480@15|rgb24:640x480@30", {640, 480, 30.0f}},
        {"B|rgb24:800x600@30|rgb24:640x480@15", {640, 480, 15.0f}},
        {"C|rgb24:640x360@30|rgb24:1280x720@10", {1280, 720, 10.0f}},
        {"D|rgb24:320x240@15|rgb24:320x240@30|rgb24:160x120@60", {320, 240, 30.0f}},
        // Equal areas: the faster format is taken whole, never one size with another's rate.
        {"E|rgb24:320x240@15|rgb24:240x320@30", {240, 320, 30.0f}},
        {"F|rgb24:240x320@30|rgb24:320x240@15", {240, 320, 30.0f}},
        {"G|rgb24:160x120@30|rgb24:120x160@30", {160, 120, 30.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameras);
        Manager m(c.cameras);
        ASSERT_EQ(m.count(), 1);
        const CsmCameraFormat f = formatOf(m.camera(0));
        EXPECT_EQ(f.Width, c.expected.Width);
        EXPECT_EQ(f.Height, c.expected.Height);
        EXPECT_NEAR(f.FrameRate, c.expected.FrameRate, 0.01);
    }
}

TEST(CameraManagerCapture, DefaultOfEquallyLargeFormatsStarts)
{
    Manager m("Turned|rgb24:320x240@15|rgb24:240x320@30");
    CsmCamera c = m.camera(0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    EXPECT_TRUE(arrivingFrameOf(c));
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
}

TEST(CameraManagerCapture, NamesAndFormatLists)
{
    Manager m("Cam A|rgb24:320x240@30|rgb24:320x240@30|rgb24:640x480@15;Caméra Ü|yuyv:640x480@30;Gone|busy");
    ASSERT_EQ(m.count(), 2);  // the busy camera has no readable formats: left out
    EXPECT_EQ(CsmCameraGetName(m.camera(0), nullptr), int(std::wstring(L"[0] Cam A").size()));
    EXPECT_EQ(nameOf(m.camera(0)), L"[0] Cam A");
    EXPECT_EQ(nameOf(m.camera(1)), L"[1] Caméra Ü");

    int count = -1;
    CsmCameraFormat* formats = nullptr;
    ASSERT_EQ(CsmCameraGetFormats(m.camera(0), &count, &formats), 0);
    ASSERT_EQ(count, 2);  // the doubled format once
    EXPECT_EQ(formats[0].Width, 320);
    EXPECT_EQ(formats[1].Width, 640);
    EXPECT_NEAR(formats[1].FrameRate, 15.0f, 0.001);
    TxFree(formats);
    EXPECT_EQ(CsmCameraGetFormats(m.camera(0), nullptr, &formats), TX_ERROR_NULL_ARGUMENT);
}

TEST(CameraManagerCapture, FramesAreTopDownRgbWithTheMarkerTopLeft)
{
    for (const char* cameras : {"Cam|rgb24:160x120@60", "Cam|yuyv:160x120@60", "Cam|mjpeg:160x120@60"}) {
        SCOPED_TRACE(cameras);
        Manager m(cameras);
        CsmCamera c = m.camera(0);
        ASSERT_EQ(CsmCameraStartCapturing(c), 0);
        tx::ImagePtr image = arrivingFrameOf(c);
        ASSERT_TRUE(image);
        TxPixelFormat format = 0;
        void* pixels = nullptr;
        TxImageGetPixelFormat(image.get(), &format);
        TxImageGetPixels(image.get(), &pixels);
        EXPECT_EQ(format, txpfRgb);
        EXPECT_EQ(sizeOf(image), std::make_pair(160u, 120u));
        const auto* p = static_cast<const uint8_t*>(pixels);
        EXPECT_GT(p[0], 230);  // R
        EXPECT_LT(p[1], 30);
        EXPECT_LT(p[2], 30);
        EXPECT_EQ(CsmCameraStopCapturing(c), 0);
    }
}

TEST(CameraManagerCapture, SetFormatWhileCapturingIsRefused)
{
    Manager m("Cam|rgb24:160x120@60|rgb24:320x240@30");
    CsmCamera c = m.camera(0);
    const CsmCameraFormat small{160, 120, 60.0f};
    ASSERT_EQ(CsmCameraSetFormat(c, &small), 0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    EXPECT_EQ(CsmCameraStartCapturing(c), TX_ERROR_INVALID_OPERATION);
    int capturing = 0;
    CsmCameraIsCapturing(c, &capturing);
    EXPECT_EQ(capturing, 1);
    const CsmCameraFormat large{320, 240, 30.0f};
    EXPECT_EQ(CsmCameraSetFormat(c, &large), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(formatOf(c).Width, 160);
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);  // not capturing: nothing
}

TEST(CameraManagerCapture, ListedRateDecidesTheFormat)
{
    Manager m("Cam|yuyv:1280x720@10|mjpeg:1280x720@30");
    CsmCamera c = m.camera(0);
    const CsmCameraFormat hd{1280, 720, 30.0f};
    ASSERT_EQ(CsmCameraSetFormat(c, &hd), 0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    EXPECT_TRUE(arrivingFrameOf(c));
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
}

TEST(CameraManagerCapture, AStartAfterAFailedStartWorks)
{
    Manager m("Cam|rgb24:160x120@60");
    CsmCamera c = m.camera(0);
    const CsmCameraFormat wrong{161, 121, 60.0f};
    ASSERT_EQ(CsmCameraSetFormat(c, &wrong), 0);
    EXPECT_EQ(CsmCameraStartCapturing(c), -1);
    EXPECT_EQ(CsmCameraStartCapturing(c), -1);
    const CsmCameraFormat right{160, 120, 60.0f};
    ASSERT_EQ(CsmCameraSetFormat(c, &right), 0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);  // the device was not left in use
    EXPECT_TRUE(arrivingFrameOf(c));
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
}

// Long, thin frames arrive whole up to the longest side the device layer
// converts; a camera offering only longer ones has nothing to capture.
TEST(CameraManagerCapture, LongThinFramesUpToTheLongestConvertedSide)
{
    {
        Manager m("Wide|rgb24:16384x2@30");
        CsmCamera c = m.camera(0);
        ASSERT_EQ(CsmCameraStartCapturing(c), 0);
        tx::ImagePtr image = arrivingFrameOf(c);
        ASSERT_TRUE(image);
        EXPECT_EQ(sizeOf(image), std::make_pair(16384u, 2u));
        EXPECT_EQ(CsmCameraStopCapturing(c), 0);
    }
    Manager m("Wider|rgb24:16385x2@30");
    EXPECT_EQ(m.count(), 0);
}

TEST(CameraManagerCapture, FrameOfAnIdleCameraFails)
{
    Manager m("Cam|rgb24:160x120@60");
    const auto start = Clock::now();
    TxImage* image = nullptr;
    EXPECT_EQ(CsmCameraGetFrame(m.camera(0), &image), -1);
    EXPECT_EQ(image, nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST(CameraManagerCapture, StalledCameraGivesUpWithinAboutASecond)
{
    Manager m("Stalling|rgb24:160x120@30");
    CsmCamera c = m.camera(0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    ASSERT_TRUE(arrivingFrameOf(c));
    v4l2::synthetic::ControlFor(L"Stalling").SetStalled(true);
    // Frames queued before the stall fall out of the synchronisation window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    TxImage* image = nullptr;
    EXPECT_EQ(CsmCameraGetFrame(c, &image), -1);
    const auto waited = Clock::now() - start;
    // One second of retrying, plus at most one last wait of four frame periods;
    // the bound leaves a busy machine three times that.
    EXPECT_LT(waited, std::chrono::milliseconds(3500));
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    v4l2::synthetic::ControlFor(L"Stalling").SetStalled(false);
    EXPECT_TRUE(arrivingFrameOf(c));
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
}

TEST(CameraManagerCapture, VanishedCameraStopsAndUninitialisesCleanly)
{
    Manager m("Short|rgb24:160x120@60|fail-after=5");
    CsmCamera c = m.camera(0);
    auto& camera = v4l2::synthetic::ControlFor(L"Short");
    const uint64_t emittedBefore = camera.FramesEmitted();
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    int frames = 0;
    while (frames < 10 && frameOf(c))
        ++frames;
    // The camera sent its five frames and vanished (its own record); a fetch
    // that a busy machine kept waiting finds fewer of them, never more.
    ASSERT_TRUE(tx::test::eventually([&] { return camera.FramesEmitted() - emittedBefore == 5; },
                                     std::chrono::seconds(60)));
    while (frames < 10 && frameOf(c))
        ++frames;
    EXPECT_LE(frames, 5);
    EXPECT_FALSE(frameOf(c));
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
}

TEST(CameraManagerCapture, AutomaticSettingsRoundTripWhileCapturing)
{
    Manager m("Auto|rgb24:160x120@60");
    CsmCamera c = m.camera(0);
    const uint32_t key = CSM_PARAMETER_AUTOMATIC_SETTINGS;
    int32_t value = 7;
    const int32_t off = 0, on = 1;
    // Before capture: setting changes nothing and still succeeds.
    EXPECT_EQ(TxParameterSet(key, &off, &csmCameraParameters, c), 0);
    EXPECT_EQ(TxParameterGet(key, &value, &csmCameraParameters, c), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    EXPECT_EQ(TxParameterGet(key, &value, &csmCameraParameters, c), 0);
    EXPECT_EQ(value, 1);  // gain, exposure and white balance start automatic
    ASSERT_EQ(TxParameterSet(key, &off, &csmCameraParameters, c), 0);
    EXPECT_EQ(TxParameterGet(key, &value, &csmCameraParameters, c), 0);
    EXPECT_EQ(value, 0);
    int32_t flags = 0;
    v4l2::synthetic::ControlFor(L"Auto").Property(9, &flags);  // gain
    EXPECT_EQ(flags, 2);
    ASSERT_EQ(TxParameterSet(key, &on, &csmCameraParameters, c), 0);
    EXPECT_EQ(TxParameterGet(key, &value, &csmCameraParameters, c), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
}

// One size offered at two rates (either order, in every pixel layout): the
// size is listed once, at its fastest rate, and opens at each rate asked for.
TEST(CameraManagerCapture, EveryOfferedRateOpensAtItsOwnRate)
{
    for (const char* cameras : {"Cam A|rgb24:320x240@15|rgb24:320x240@30|rgb24:640x480@30",
                                "Cam B|rgb24:320x240@30|rgb24:320x240@15|rgb24:640x480@30",
                                "Cam C|yuyv:320x240@15|yuyv:320x240@30",
                                "Cam D|yuyv:320x240@30|yuyv:320x240@15",
                                "Cam E|mjpeg:320x240@15|mjpeg:320x240@30",
                                "Cam F|mjpeg:320x240@30|mjpeg:320x240@15"}) {
        Manager m(cameras);
        ASSERT_EQ(m.count(), 1);
        CsmCamera c = m.camera(0);
        int count = -1;
        CsmCameraFormat* listed = nullptr;
        ASSERT_EQ(CsmCameraGetFormats(c, &count, &listed), 0);
        const std::vector<CsmCameraFormat> formats(listed, listed + count);
        TxFree(listed);
        ASSERT_EQ(count, std::string(cameras).find("640x480") != std::string::npos ? 2 : 1);
        EXPECT_EQ(formats[0].Width, 320);
        EXPECT_NEAR(formats[0].FrameRate, 30.0f, 0.01);
        for (const float rate : {15.0f, 30.0f}) {
            const CsmCameraFormat f{320, 240, rate};
            SCOPED_TRACE(std::string(cameras) + " @" + std::to_string(rate));
            ASSERT_EQ(CsmCameraSetFormat(c, &f), 0);
            ASSERT_EQ(CsmCameraStartCapturing(c), 0);
            tx::ImagePtr image = arrivingFrameOf(c);
            ASSERT_TRUE(image);
            EXPECT_EQ(sizeOf(image), std::make_pair(320u, 240u));
            const CsmCameraFormat back = formatOf(c);
            EXPECT_EQ(back.Width, 320);
            EXPECT_EQ(back.Height, 240);
            EXPECT_NEAR(back.FrameRate, rate, 0.01);
            EXPECT_EQ(CsmCameraStopCapturing(c), 0);
        }
    }
}

TEST(CameraManagerCapture, StartStopAndUninitialiseFiftyTimesAtHighRate)
{
    for (int i = 0; i < 50; ++i) {
        Manager m("Fast|rgb24:160x120@120");
        ASSERT_EQ(m.count(), 1);
        CsmCamera c = m.camera(0);
        ASSERT_EQ(CsmCameraStartCapturing(c), 0);
        if (i % 2 == 0)
            frameOf(c);
        if (i % 3 == 0) {
            EXPECT_EQ(CsmCameraStopCapturing(c), 0);
        }
        // Otherwise uninitialising stops the capture itself.
    }
}

// A window thread stops capture while a worker thread is inside
// CsmCameraGetFrame, at every moment of the fetch: searching, waiting for a
// frame, taking and copying it. The stop must not free the frames under the
// fetch, and the fetch ends with a frame or -1.
TEST(CameraManagerCapture, StopWhileAnotherThreadFetchesAThousandTimes)
{
    Manager m("Fast|rgb24:160x120@240");
    CsmCamera c = m.camera(0);
    v4l2::synthetic::Control& camera = v4l2::synthetic::ControlFor(L"Fast");
    FetchingWorker worker(c);
    for (int round = 0; round < 1000; ++round) {
        ASSERT_EQ(CsmCameraStartCapturing(c), 0) << "round " << round;
        // Stop just after a frame arrives, while the fetch wakes for it, a
        // little later each round: searching, taking, copying, releasing.
        const uint64_t emitted = camera.FramesEmitted();
        while (camera.FramesEmitted() == emitted)
            std::this_thread::yield();
        const auto until = Clock::now() + std::chrono::microseconds(round % 8 * 25);
        while (Clock::now() < until)
            std::this_thread::yield();
        ASSERT_EQ(CsmCameraStopCapturing(c), 0) << "round " << round;
    }
    // A busy machine may leave the worker no frame inside those short
    // windows; it still gets frames once the camera runs a while.
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    EXPECT_TRUE(tx::test::eventually([&] { return worker.frames > 0; }, std::chrono::seconds(60)));
    ASSERT_EQ(CsmCameraStopCapturing(c), 0);
    EXPECT_EQ(worker.otherCodes, 0);
}

// A fetch waiting for a frame that does not come gives up as soon as the
// camera is stopped, not after its second of waiting.
TEST(CameraManagerCapture, StopEndsAFetchWaitingForAStalledCamera)
{
    Manager m("Stuck|rgb24:160x120@30");
    CsmCamera c = m.camera(0);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    ASSERT_TRUE(arrivingFrameOf(c));
    v4l2::synthetic::ControlFor(L"Stuck").SetStalled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // queued frames grow old
    FetchOnAThread fetch(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
    fetch.join();
    v4l2::synthetic::ControlFor(L"Stuck").SetStalled(false);
    EXPECT_EQ(fetch.code(), -1);
    // The retries alone last until at least a second after the fetch began,
    // the longer the busier the machine; the stop, 100 ms in, ends it sooner.
    EXPECT_LT(fetch.ended() - fetch.began(), std::chrono::milliseconds(1000));
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A worker fetches frames in a loop without pausing, as a capture thread
// does, while the window thread starts and stops the camera 300 times: no
// stop may be kept out by the fetches. Every stop's time is printed.
TEST(CameraManagerCapture, StopsAreNotKeptOutByAWorkerFetchingWithoutPause)
{
    Manager m("Worker|rgb24:160x120@30");
    CsmCamera c = m.camera(0);
    FetchingWorker worker(c);
    constexpr int kRounds = 300;
    std::vector<double> stops;
    {
        // About ten seconds on an idle machine; starved stops took minutes.
        tx::test::Watchdog watchdog("300 rounds of start and stop beside a fetching worker", std::chrono::seconds(240));
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(CsmCameraStartCapturing(c), 0) << "round " << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 7 % 41));
            const auto start = Clock::now();
            ASSERT_EQ(CsmCameraStopCapturing(c), 0) << "round " << round;
            stops.push_back(millisecondsSince(start));
        }
    }
    std::string line = "stop times (ms):";
    for (size_t i = 0; i < stops.size(); ++i) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.1f", i % 20 == 0 ? "\n  " : " ", stops[i]);
        line += figure;
    }
    std::printf("%s\nlongest %.1f ms, frames fetched %d\n", line.c_str(),
                *std::max_element(stops.begin(), stops.end()), worker.frames.load());
    EXPECT_EQ(worker.otherCodes, 0);
    EXPECT_GT(worker.frames, 0);
}

// A camera at one frame a second stalls while a worker waits for its next
// frame: the stop waits neither for that frame nor for the fetch's wait of
// several frame periods. Its bound, one frame period, is many times the
// stop's own time.
TEST(CameraManagerCapture, StopOfAStalledSlowCameraDoesNotWaitForItsFrames)
{
    Manager m("Slow|rgb24:160x120@1");
    CsmCamera c = m.camera(0);
    ASSERT_NEAR(formatOf(c).FrameRate, 1.0f, 0.01);
    ASSERT_EQ(CsmCameraStartCapturing(c), 0);
    ASSERT_TRUE(arrivingFrameOf(c));
    v4l2::synthetic::ControlFor(L"Slow").SetStalled(true);
    FetchOnAThread fetch(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the fetch now waits for a frame
    const auto start = Clock::now();
    EXPECT_EQ(CsmCameraStopCapturing(c), 0);
    const double stopMs = millisecondsSince(start);
    fetch.join();
    v4l2::synthetic::ControlFor(L"Slow").SetStalled(false);
    std::printf("stop of the stalled 1 fps camera: %.1f ms\n", stopMs);
    EXPECT_LT(stopMs, 1000.0);
    EXPECT_EQ(fetch.code(), -1);
    EXPECT_LT(fetch.ended() - start, std::chrono::milliseconds(1000));  // woken by the stop
}

}  // namespace
