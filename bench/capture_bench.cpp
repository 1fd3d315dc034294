// Capture: the per-frame conversion of the capturer (bottom-up BGR to
// top-down RGB, one allocation, an image over it) side by side with OpenCV's
// cvtColor + flip, at 640 x 480 and 1920 x 1080; and the whole path through
// a graph: synthetic camera -> proxy -> capturer queues -> GrabFrames, with
// the time from a frame's emission to the return of the GrabFrames that
// hands it out, and the frame rate the path sustains unthrottled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "capture_env.h"
#include "fake_grabber.h"
#include "capturer2.h"
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"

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

}  // namespace
