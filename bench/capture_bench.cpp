// Capture: the per-frame conversion of the capturer (bottom-up BGR to
// top-down RGB, one allocation, an image over it) side by side with OpenCV's
// cvtColor + flip, at 640 x 480 and 1920 x 1080; and the whole path through
// a graph: synthetic camera -> proxy -> capturer queues -> GrabFrames, with
// the time from a frame's emission to the return of the GrabFrames that
// hands it out, and the frame rate the path sustains unthrottled; and a V4L2
// camera's own share of each frame, from the driver's buffer to the proxy's
// 24-bit input, for YUYV and Motion-JPEG frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "capture_env.h"
#include "fake_grabber.h"
#include "camera/proxy_transform.h"
#include "capturer2.h"
#include "first_pin.h"
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"
#include "v4l2/frame_convert.h"
#include "v4l2/scripted_device.h"

namespace {

const bool kOneThread = [] {
    cv::setNumThreads(1);
    return true;
}();

struct Grabbed {
    std::vector<uint8_t> pixels;
    FrameImageData frame;
    Grabbed(int width, int height)
    {
        FramePlane plane{};
        plane.Width = uint16_t(width);
        plane.Height = uint16_t(height);
        plane.Stride = uint16_t((3 * width + 3) & ~3);
        plane.BitCount = 24;
        plane.One = 1;
        plane.Planes = 1;
        plane.Size = uint32_t(plane.Stride) * plane.Height;
        pixels.resize(plane.Size);
        cv::Mat noise(1, int(plane.Size), CV_8U, pixels.data());
        cv::randu(noise, 0, 256);
        frame.SetPlane(&plane, 0);
        frame.SetPlaneCount(1);
        frame.SetData(pixels.data());
        frame.SetDataSize(int32_t(plane.Size));
    }
};

void BM_CapturerProcess(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Grabbed grabbed(w, h);
    Capturer2 capturer;
    for (auto _ : state) {
        IFrameImageData* frame = grabbed.frame.NewFrame();
        capturer.Process(frame, &grabbed.frame);
        benchmark::DoNotOptimize(frame->GetData());
        DiscardFrame(frame);
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_OpenCvCvtColorFlip(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Grabbed grabbed(w, h);
    cv::Mat src(h, w, CV_8UC3, grabbed.pixels.data(), size_t(w * 3 + 3) & ~size_t(3)), rgb, flipped;
    for (auto _ : state) {
        cv::cvtColor(src, rgb, cv::COLOR_BGR2RGB);
        cv::flip(rgb, flipped, 0);
        benchmark::DoNotOptimize(flipped.data);
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

BENCHMARK(BM_CapturerProcess)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvCvtColorFlip)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Emission (the camera stamps each frame just before it goes downstream) to
// the return of the GrabFrames that hands that frame out, at 640 x 480.
void BM_EmissionToGrabLatency(benchmark::State& state)
{
    const int fps = int(state.range(0));
    const std::string spec = "Bench|rgb24:640x480@" + std::to_string(fps);
    SyntheticCameras cams(spec.c_str());
    auto& hook = v4l2::synthetic::ControlFor(L"Bench");
    TestCapturer c;
    const int device = 0;
    c->OpenSameSize(1, &device, float(fps), 640, 480);
    c->Start();
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        hook.ClearEmissions();
        for (int i = 0; i < 400; ++i) {
            if (c->GrabFrames())
                continue;
            const int64_t returned = NowStamp();
            const FramePlane* plane = c->GetPlane(0, 0);
            const uint32_t k = scenes::DecodeFrameNumber(static_cast<const uint8_t*>(c->GetPlaneData(0, 0)),
                                                                   plane->Width, plane->Height, plane->Stride);
            c->ReleaseFrames();
            for (const auto& e : hook.Emissions())
                if (e.frame == k)
                    latencies.push_back(double(returned - e.stamp) / 1e6);
        }
    }
    c->Stop();
    c->Close();
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["sets"] = double(latencies.size());
    }
}
BENCHMARK(BM_EmissionToGrabLatency)->Arg(30)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames per second through camera -> proxy -> conversion -> queue with the
// camera asked for far more than the path can carry, the consumer pulling.
void BM_UnthrottledFrameRate(benchmark::State& state)
{
    SyntheticCameras cams("Flood|rgb24:640x480@100000");
    auto& hook = v4l2::synthetic::ControlFor(L"Flood");
    TestCapturer c;
    const int device = 0;
    c->OpenSameSize(1, &device, 1000.0f, 640, 480);
    double fps = 0;
    for (auto _ : state) {
        const uint64_t before = hook.FramesEmitted();
        const int64_t start = NowStamp();
        c->Start();
        int sets = 0;
        while (NowStamp() - start < 2000000000) {
            if (!c->GrabFrames()) {
                ++sets;
                c->ReleaseFrames();
            }
        }
        c->Stop();
        fps = double(hook.FramesEmitted() - before) / (double(NowStamp() - start) / 1e9);
        state.counters["sets_per_s"] = sets / 2.0;
    }
    c->Close();
    state.counters["frames_per_s"] = fps;
}
BENCHMARK(BM_UnthrottledFrameRate)->Iterations(1)->Unit(benchmark::kMillisecond);

// The scripted webcam with its calls timed. The streaming thread waits for
// the device, takes a filled buffer with its next call, hands the buffer to
// the source and gives it back with the call after: the span between the end
// of the take and the start of the give-back is the delivery (the source's
// sample, the converter Connect inserts, the proxy). The scripted frame is
// painted and encoded inside the take, outside the span. Each span is kept in
// wall time and in processor time (the process's: only the streaming thread
// runs meanwhile), the latter little disturbed by other load on the machine.
class DeliveryTimer final : public v4l2::Io {
public:
    explicit DeliveryTimer(std::shared_ptr<v4l2::Io> io) : io_(std::move(io)) {}

    std::vector<std::string> listNodes() override { return io_->listNodes(); }
    int open(const std::string& path) override { return io_->open(path); }
    void close(int fd) override { io_->close(fd); }
    void* mmap(int fd, size_t length, int64_t offset) override { return io_->mmap(fd, length, offset); }
    void munmap(void* address, size_t length) override { io_->munmap(address, length); }
    int waitReadable(int fd, int stopFd) override
    {
        const int ready = io_->waitReadable(fd, stopFd);
        std::lock_guard lock(lock_);
        streaming_ = std::this_thread::get_id();
        step_ = ready == 1 ? Step::Taking : Step::Idle;
        return ready;
    }
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        const auto entered = Clock::now();
        const std::clock_t enteredCpu = std::clock();
        Step step = Step::Idle;
        {
            std::lock_guard lock(lock_);
            if (std::this_thread::get_id() == streaming_) {
                step = step_;
                step_ = Step::Idle;
                if (step == Step::Delivering) {
                    spans_.push_back(std::chrono::duration<double, std::micro>(entered - taken_).count());
                    cpuSpans_.push_back(double(enteredCpu - takenCpu_) * 1e6 / CLOCKS_PER_SEC);
                }
            }
        }
        const int result = io_->ioctl(fd, request, arg);
        if (step == Step::Taking && result == 0) {
            std::lock_guard lock(lock_);
            taken_ = Clock::now();
            takenCpu_ = std::clock();
            step_ = Step::Delivering;
        }
        return result;
    }

    // The deliveries so far, in microseconds of wall or processor time.
    std::vector<double> spans(bool cpu = false)
    {
        std::lock_guard lock(lock_);
        return cpu ? cpuSpans_ : spans_;
    }

private:
    using Clock = std::chrono::steady_clock;
    enum class Step { Idle, Taking, Delivering };
    std::shared_ptr<v4l2::Io> io_;
    std::mutex lock_;
    std::thread::id streaming_;
    Step step_ = Step::Idle;
    Clock::time_point taken_;
    std::clock_t takenCpu_ = 0;
    std::vector<double> spans_, cpuSpans_;
};

// One camera format at 100 frames per second through camera -> (converter)
// -> proxy -> null renderer; the time is the median delivery of 300 frames
// after 10 of warming up, cpu_us its median processor time.
void BM_CameraFrameDelivery(benchmark::State& state, uint32_t pixelFormat)
{
    constexpr size_t kWarmUp = 10, kFrames = 300;
    unsetenv("TX_SYNTHETIC_CAMERAS");
    v4l2::scripted::ScriptedNode node = v4l2::scripted::typicalUvcWebcam();
    v4l2::scripted::ScriptedFormat only;
    only.pixelFormat = pixelFormat;
    only.sizes = {v4l2::scripted::ScriptedSize{uint32_t(state.range(0)), uint32_t(state.range(1)), {{1, 100}}, {}, {}}};
    node.formats = {only};
    auto timer = std::make_shared<DeliveryTimer>(
        std::make_shared<v4l2::scripted::ScriptedIo>(std::vector<v4l2::scripted::ScriptedNode>{node}));
    v4l2::setIoForTesting(timer);
    for (auto _ : state) {
        using namespace dshow;
        ComPtr<IBaseFilter> camera, proxy;
        const std::vector<CaptureDevice> devices = ListCaptureDevices();
        if (devices.size() != 1 || FAILED(devices[0].create(camera.put()))) {
            state.SkipWithError("no scripted camera");
            break;
        }
        (new ProxyTransform())->NonDelegatingQueryInterface(IID_IBaseFilter, proxy.putVoid());
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, control.putVoid());
        graph->AddFilter(camera.get(), L"Video Source");
        graph->AddFilter(proxy.get(), L"RAWPTcapt");
        if (FAILED(graph->Connect(firstPin(camera.get(), PINDIR_OUTPUT).get(),
                                  firstPin(proxy.get(), PINDIR_INPUT).get())) ||
            FAILED(graph->Render(firstPin(proxy.get(), PINDIR_OUTPUT).get())) || FAILED(control->Run())) {
            state.SkipWithError("graph not built");
            break;
        }
        for (int i = 0; i < 1000 && timer->spans().size() < kWarmUp + kFrames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        control->Stop();
        std::vector<double> spans = timer->spans(), cpu = timer->spans(true);
        if (spans.size() < kWarmUp + kFrames) {
            state.SkipWithError("too few frames");
            break;
        }
        auto median = [](std::vector<double>& v) {
            v.erase(v.begin(), v.begin() + kWarmUp);
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        state.SetIterationTime(median(spans) / 1e6);
        state.counters["cpu_us"] = median(cpu);
    }
    v4l2::setIoForTesting(nullptr);
}
BENCHMARK_CAPTURE(BM_CameraFrameDelivery, yuyv, v4l2::kPixelYuyv)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CameraFrameDelivery, mjpeg, v4l2::kPixelMjpeg)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
