// Capturer2 without graphs: a fake grabber answers Open and Start, and the
// tests deliver grabbed frames through the capturer's callback.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "capture_env.h"
#include "capturer2.h"
#include "fake_grabber.h"
#include "v4l2/scripted_device.h"

using namespace std::chrono_literals;

IBCommonObj* CreateVideoGrabber2();  // the registered camera grabber

namespace {

struct FakeCapturer {
    FakeSetup setup;
    ObjectPtr object{BCreateObject("Capturer2")};
    ICapturer2* c = static_cast<ICapturer2*>(object->QueryInterface("ICapturer2"));
    FakeCapturer() { c->SetGrabberFactory(&FakeGrabber::Create, &setup); }
    ICapturer2* operator->() const { return c; }

    void open(int count = 1, float rate = 30.f)
    {
        const int devices[] = {0, 1, 2, 3};
        ASSERT_FALSE(c->OpenSameSize(count, devices, rate, 8, 4));
    }
    void deliver(int device, int64_t stamp, int width = 8, int height = 4)
    {
        GrabbedFrame g(width, height, device, stamp);
        setup.callbacks.at(0)->OnFrame(&g.frame);
    }
};

int thrown(std::function<void()> f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

TEST(CapturerState, PullOperationsRefuseInTheWrongState)
{
    FakeCapturer f;
    EXPECT_TRUE(f->GrabFrames());
    EXPECT_EQ(f->GetLastError(), 4);  // no cameras
    f.open();
    EXPECT_TRUE(f->GrabFrames());
    EXPECT_EQ(f->GetLastError(), 4);  // not started
    EXPECT_TRUE(f->ReleaseFrames());
    EXPECT_EQ(f->GetLastError(), 4);
    EXPECT_TRUE(f->Stop());
    EXPECT_EQ(f->GetLastError(), 4);
    ASSERT_FALSE(f->Start());
    EXPECT_TRUE(f->Start());
    EXPECT_EQ(f->GetLastError(), 6);
    f.deliver(0, NowStamp());
    ASSERT_FALSE(f->GrabFrames());
    EXPECT_TRUE(f->GrabFrames());
    EXPECT_EQ(f->GetLastError(), 6);  // a set is held
    EXPECT_TRUE(f->NotImplemented29());
    EXPECT_EQ(f->GetLastError(), 3);
    EXPECT_TRUE(f->NotImplemented30());
    EXPECT_FALSE(f->ReleaseFrames());
    EXPECT_TRUE(f->StopThread());
    EXPECT_EQ(f->GetLastError(), 4);
    EXPECT_TRUE(f->StartThread(nullptr, nullptr));
    EXPECT_EQ(f->GetLastError(), 4);  // already started
    EXPECT_FALSE(f->Stop());
    EXPECT_TRUE(f->StartThread(nullptr, nullptr));
    EXPECT_EQ(f->GetLastError(), 2);
    EXPECT_TRUE(f->StartThreadWithCallback(nullptr));
    EXPECT_EQ(f->GetLastError(), 2);
}

TEST(CapturerState, OpenRefusesBadRatesAndDevices)
{
    struct Case {
        float rate;
        int device;
        int code;
    } cases[] = {
        {0.f, 0, 2},  {-1.f, 0, 2}, {0.001f, 0, 2}, {std::numeric_limits<float>::quiet_NaN(), 0, 2},
        {std::numeric_limits<float>::infinity(), 0, 2}, {30.f, 64, 2}, {30.f, -1, 2}, {0.002f, 0, 0},
    };
    for (const Case& c : cases) {
        FakeCapturer f;
        EXPECT_EQ(thrown([&] { f->OpenSameSize(1, &c.device, c.rate, 8, 4); }), c.code) << c.rate << " " << c.device;
        EXPECT_EQ(f->GetLastError(), c.code);
        EXPECT_EQ(f->GetCameraCount(), c.code ? 0 : 1);
    }
}

TEST(CapturerState, OpenWithFormatIndicesRefusesAFormatListedAtRateZero)
{
    FakeCapturer f;
    const int device = 0, channel = 0;
    const int good = 0, zeroRate = 1, missing = 2, badChannel = 1;
    EXPECT_EQ(thrown([&] { f->OpenWithFormatIndices(1, &device, &channel, &zeroRate, nullptr); }), 2);
    EXPECT_EQ(thrown([&] { f->OpenWithFormatIndices(1, &device, &channel, &missing, nullptr); }), 2);
    EXPECT_EQ(thrown([&] { f->OpenWithFormatIndices(1, &device, &badChannel, &good, nullptr); }), 2);
    EXPECT_EQ(thrown([&] { f->OpenWithFormatIndices(1, &device, &channel, &good, nullptr); }), 0);
    EXPECT_EQ(f->GetCameraCount(), 1);
}

TEST(CapturerState, OpenThrowsAndClosesWhenACameraFails)
{
    FakeCapturer f;
    f.setup.openResult = -2;
    const int devices[] = {0, 1};
    EXPECT_EQ(thrown([&] { f->OpenSameSize(2, devices, 30.f, 8, 4); }), -1);
    EXPECT_EQ(f->GetLastError(), -1);
    EXPECT_EQ(f->GetCameraCount(), 0);
    FakeCapturer unusable;
    unusable.setup.usable = false;
    EXPECT_EQ(thrown([&] { unusable->OpenSameSize(1, devices, 30.f, 8, 4); }), -1);
    EXPECT_EQ(unusable->GetDeviceCount(), -1);  // an unusable probe
}

TEST(CapturerState, FramesNothingQueuesAreReleased)
{
    FakeCapturer f;
    f.open();
    const VideoFrameProc procs[] = {[](IFrameImageData*, IFrameImageData*, void*) { return 1; }};
    EXPECT_EQ(f->SetFrameProcessors(1, nullptr), 0);
    // A procedure is used only where no processor is: clear the processors
    // by giving a table of nulls.
    ICameraFrameProcessor* none[] = {nullptr};
    EXPECT_EQ(f->SetFrameProcessors(1, none), 0);
    EXPECT_EQ(f->SetFrameProcessors(1, none), 2);  // the same table again
    EXPECT_EQ(f->SetFrameProcs(1, procs, nullptr), 0);
    EXPECT_EQ(f->SetFrameProcs(1, procs, nullptr), 2);
    ASSERT_FALSE(f->Start());
    EXPECT_EQ(f->SetFrameProcs(1, procs, nullptr), 4);  // while started
    const int64_t before = FrameImageData::LiveCount();
    for (int i = 0; i < 100; ++i)
        f.deliver(0, NowStamp());
    EXPECT_EQ(FrameImageData::LiveCount(), before);  // refused frames are not leaked
    EXPECT_TRUE(f->GrabFrames());
    EXPECT_EQ(f->GetLastError(), 1000);
}

TEST(CapturerState, DeviceIndexesOutsideTheSlotMapAreIgnored)
{
    FakeCapturer f;
    f.open();
    ASSERT_FALSE(f->Start());
    const int64_t before = FrameImageData::LiveCount();
    for (int64_t device : {-1LL, 64LL, 1000000LL, 3LL})  // 3 is in range but no camera of ours
        f.deliver(int(device), NowStamp());
    EXPECT_EQ(FrameImageData::LiveCount(), before);
    auto* impl = static_cast<Capturer2*>(static_cast<ICapturer2*>(f.c));
    EXPECT_EQ(impl->QueuedFrames(0), 0);
}

TEST(CapturerState, ConversionAllocatesWhatTheFrameHolds)
{
    FakeCapturer f;
    f.open();
    ASSERT_FALSE(f->Start());
    f.deliver(0, NowStamp(), 5, 3);  // stride 16 for 15 bytes of pixels
    ASSERT_FALSE(f->GrabFrames());
    const FramePlane* plane = f->GetPlane(0, 0);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->Stride, 16);
    TxImage* image = f->GetImage(0, 0);
    ASSERT_NE(image, nullptr);
    uint32_t stride = 0;
    TxImageGetStride(image, &stride);
    EXPECT_EQ(stride, 16u);
    // The first row of the image is the last grabbed row, R and B swapped.
    GrabbedFrame truth(5, 3, 0, 0);
    auto* rgb = static_cast<const uint8_t*>(f->GetPlaneData(0, 0));
    const uint8_t* lastRow = truth.pixels.data() + 2 * 16;
    EXPECT_EQ(rgb[0], lastRow[2]);
    EXPECT_EQ(rgb[1], lastRow[1]);
    EXPECT_EQ(rgb[2], lastRow[0]);
    EXPECT_EQ(rgb[12], lastRow[14]);
    // Plane indexes and camera indexes are checked.
    struct Case {
        int camera, plane;
        int error;
    } cases[] = {{0, 0, 0}, {0, 1, 2}, {0, -1, 2}, {1, 0, 2}, {-1, 0, 2}, {0, 16, 2}};
    for (const Case& c : cases) {
        void* data = f->GetPlaneData(c.camera, c.plane);
        EXPECT_EQ(f->GetLastError(), c.error) << c.camera << "," << c.plane;
        EXPECT_EQ(data != nullptr, c.error == 0);
    }
    EXPECT_EQ(f->GetPlane(0, 16), nullptr);
    EXPECT_EQ(f->GetLastError(), 2);
    EXPECT_EQ(f->GetPlane(5, 0), nullptr);
    EXPECT_EQ(f->GetLastError(), 2);
    f->ReleaseFrames();
    EXPECT_EQ(f->GetPlane(0, 0), nullptr);
    EXPECT_EQ(f->GetLastError(), 4);  // no held set
}

TEST(CapturerState, UnchangedCopyKeepsTheDataSize)
{
    FakeCapturer f;
    f.open();
    ASSERT_FALSE(f->Start());
    GrabbedFrame g(8, 4, 0, NowStamp());
    g.frame.SetDataSize(40);  // not stride x height: copied as it is
    f.setup.callbacks[0]->OnFrame(&g.frame);
    ASSERT_FALSE(f->GrabFrames());
    EXPECT_EQ(f->GetImage(0, 0), nullptr);
    auto* data = static_cast<uint8_t*>(f->GetPlaneData(0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, g.pixels.data(), 40), 0);
}

TEST(CapturerState, PlaneDataBeyondTheDataSizeIsATotalFailure)
{
    FakeCapturer f;
    f.open();
    const VideoFrameProc procs[] = {[](IFrameImageData* n, IFrameImageData* g, void*) {
        n->CopyFrom(g);
        void* data = nullptr;
        TxAlloc(16, &data);
        n->SetData(data);
        n->SetDataSize(16);  // smaller than plane 0
        n->SetOwnsData(true);
        n->SetPlaneCount(2);
        return 0;
    }};
    ICameraFrameProcessor* none[] = {nullptr};
    f->SetFrameProcessors(1, none);
    f->SetFrameProcs(1, procs, nullptr);
    ASSERT_FALSE(f->Start());
    f.deliver(0, NowStamp());
    ASSERT_FALSE(f->GrabFrames());
    EXPECT_NE(f->GetPlaneData(0, 0), nullptr);
    EXPECT_EQ(f->GetPlaneData(0, 1), nullptr);
    EXPECT_EQ(f->GetLastError(), -3);
}

TEST(CapturerState, PropertiesNeedAStartedCameraInRange)
{
    FakeCapturer f;
    int value = 0, flags = 0;
    EXPECT_EQ(f->GetCameraProperty(0, 0, 1, &value, &flags), 4);
    f.open(2);
    EXPECT_EQ(f->SetCameraProperty(0, 0, 1, 5, 2), 4);  // not started
    ASSERT_FALSE(f->Start());
    struct Case {
        int camera, result;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {-1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(f->GetCameraProperty(c.camera, 0, 1, &value, &flags), c.result) << c.camera;
        EXPECT_EQ(f->SetCameraProperty(c.camera, 0, 1, 5, 2), c.result) << c.camera;
    }
    EXPECT_EQ(value, 7);
    EXPECT_EQ(f.setup.propertyCalls, 4);
    int a, b, s, d, fl;
    EXPECT_EQ(f->GetCameraPropertyRange(0, 0, 1, &a, &b, &s, &d, &fl), 5);
    EXPECT_EQ(f->GetLastError(), 5);  // the range sets the last error to its result
}

TEST(CapturerState, AFailedThreadStartJoinsTheThread)
{
    FakeCapturer f;
    f.open(2);
    f.setup.startResult = -1;
    struct Callback final : ICapturer2Callback {
        int starts = 0, stops = 0;
        void OnFrames(IFrameImageData**, int) override {}
        void Start(const int*, const int*, int count) override { starts += count; }
        void Stop() override { ++stops; }
    } callback;
    EXPECT_TRUE(f->StartThreadWithCallback(&callback));
    EXPECT_EQ(f->GetLastError(), 2);  // the error of Start
    EXPECT_EQ(callback.starts, 2);
    EXPECT_EQ(callback.stops, 1);
    EXPECT_EQ(f.setup.stopped, 0);  // the first camera failed: nothing to stop
    f.setup.startResult = 0;
    EXPECT_FALSE(f->StartThreadWithCallback(&callback));  // the capturer is usable again
    EXPECT_FALSE(f->StopThread());
    EXPECT_EQ(callback.stops, 2);
}

TEST(CapturerState, CloseWhileFramesArriveIsSafe)
{
    // Frames keep arriving on another thread until the grabber is stopped;
    // Close stops first, so no frame reaches a freed queue.
    for (int round = 0; round < 20; ++round) {
        FakeCapturer f;
        f.open();
        ASSERT_FALSE(f->Start());
        std::atomic<bool> stop{false};
        IVideoCallback* callback = f.setup.callbacks[0];
        std::thread producer([&] {
            while (!stop) {
                GrabbedFrame g(8, 4, 0, NowStamp());
                callback->OnFrame(&g.frame);
            }
        });
        std::this_thread::sleep_for(2ms);
        EXPECT_FALSE(f->Stop());  // after this the capturer ignores arrivals
        f->Close();
        stop = true;
        producer.join();
    }
}

TEST(CapturerState, DeviceQueriesGoThroughTheProbeGrabber)
{
    FakeCapturer f;
    EXPECT_EQ(f->GetDeviceCount(), 4);
    IMultipletCapabilities* caps = f->GetDeviceCapabilities(1);
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->GetFormatCount(0), 2);
    caps->Release();
    EXPECT_EQ(f->GetDeviceCapabilities(9), nullptr);
    const int before = win32::CoInitializeCount();
    EXPECT_EQ(f->GrabberInitialize(), 0);
    EXPECT_EQ(win32::CoInitializeCount(), before + 1);
    EXPECT_EQ(f->GrabberUninitialize(), 0);
    EXPECT_EQ(win32::CoInitializeCount(), before);

    // A factory that throws: no grabber, no devices.
    ObjectPtr object{BCreateObject("Capturer2")};
    auto* c = static_cast<ICapturer2*>(object->QueryInterface("ICapturer2"));
    c->SetGrabberFactory([](void*) -> IBCommonObj* { throw 1; }, nullptr);
    EXPECT_EQ(c->GetDeviceCount(), 0);
    EXPECT_EQ(c->GrabberInitialize(), 0);
    EXPECT_EQ(c->GetDeviceCapabilities(0), nullptr);
    const int device = 0;
    EXPECT_EQ(thrown([&] { c->OpenSameSize(1, &device, 30.f, 8, 4); }), -1);
    // The default factory asks for the grabber class: an unusable one gives
    // -1; the registered camera grabber lists the system's cameras (here a
    // scripted system with one webcam, whatever this machine has).
    c->SetGrabberFactory(nullptr, nullptr);
    BRegisterVideoGrabber2([]() -> IBCommonObj* { return nullptr; });
    EXPECT_EQ(c->GetDeviceCount(), -1);
    BRegisterVideoGrabber2(&CreateVideoGrabber2);
    unsetenv("TX_SYNTHETIC_CAMERAS");
    v4l2::setIoForTesting(std::make_shared<v4l2::scripted::ScriptedIo>(
        std::vector<v4l2::scripted::ScriptedNode>{v4l2::scripted::typicalUvcWebcam()}));
    EXPECT_EQ(c->GetDeviceCount(), 1);
    v4l2::setIoForTesting(nullptr);
}

namespace {

// The capture thread's own procedure (or callback) stops the thread on the
// first set it is given, and checks that the set is still its own after.
struct SelfStop {
    ICapturer2* capturer = nullptr;
    std::atomic<int> sets{0};
    std::atomic<int> callbackStops{0};
    std::atomic<bool> stopReturned{false};
    bool stopFailed = true;
    bool framesKept = false;
    std::chrono::steady_clock::duration took{};

    void onSet(IFrameImageData** frames, int count)
    {
        if (sets++ > 0)
            return;
        const auto start = std::chrono::steady_clock::now();
        stopFailed = capturer->StopThread();
        took = std::chrono::steady_clock::now() - start;
        framesKept = count == 1 && frames[0]->GetData() != nullptr && frames[0]->GetImage() != nullptr;
        stopReturned = true;
    }
    static void proc(IFrameImageData** frames, int count, void* self)
    {
        static_cast<SelfStop*>(self)->onSet(frames, count);
    }
};

struct SelfStopCallback final : ICapturer2Callback {
    explicit SelfStopCallback(SelfStop& s) : s(s) {}
    void OnFrames(IFrameImageData** frames, int count) override { s.onSet(frames, count); }
    void Start(const int*, const int*, int) override {}
    void Stop() override { ++s.callbackStops; }
    SelfStop& s;
};

}  // namespace

// A stop from the capture thread itself returns at once; the loop ends when
// the procedure returns, the thread stops the capture, and the capturer is
// then released cleanly, or stopped again and restarted from its owner.
TEST(CapturerState, TheCaptureThreadCanStopItself)
{
    struct Case {
        bool callback;
        bool restart;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.callback ? "callback" : "procedure")
                                        << (c.restart ? ", restarted" : ", released"));
        FakeCapturer f;
        f.open();
        SelfStop s;
        s.capturer = f.c;
        SelfStopCallback callback(s);
        ASSERT_FALSE(c.callback ? f->StartThreadWithCallback(&callback) : f->StartThread(&SelfStop::proc, &s));
        // Frames arrive, as from a streaming thread, until the procedure has stopped the thread.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!s.stopReturned && std::chrono::steady_clock::now() < end) {
            f.deliver(0, NowStamp());
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(s.stopReturned);
        EXPECT_FALSE(s.stopFailed);
        EXPECT_LT(s.took, 4s);  // it does not wait for itself (that wait took 5 s)
        EXPECT_TRUE(s.framesKept);
        if (c.restart) {
            EXPECT_FALSE(f->StopThread());  // joins the thread, which has stopped the capture
            std::atomic<int> sets{0};
            ASSERT_FALSE(f->StartThread([](IFrameImageData**, int, void* n) { ++*static_cast<std::atomic<int>*>(n); },
                                        &sets));
            while (sets == 0 && std::chrono::steady_clock::now() < end) {
                f.deliver(0, NowStamp());
                std::this_thread::sleep_for(2ms);
            }
            EXPECT_GT(sets.load(), 0);
            EXPECT_FALSE(f->StopThread());
        }
        f.object.reset();  // the release joins the thread
        EXPECT_EQ(s.sets.load(), 1);
        EXPECT_EQ(s.callbackStops.load(), c.callback ? 1 : 0);
        EXPECT_EQ(f.setup.stopped, c.restart ? 2 : 1);
    }
}
