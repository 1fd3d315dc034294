// The camera path from a synthetic 640x480 camera at 30 frames per second to
// CsmCameraGetFrame: latency from emission to return (median, p99), frames
// per second unthrottled, and the CPU of the per-frame work (conversion of
// YUYV and Motion-JPEG to bitmap rows, compared with cv::cvtColor plus one
// memcpy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CsmCameraManager.h"
#include "TxImages.hpp"
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"
#include "v4l2/frame_convert.h"
#include "v4l2/frame_encode.h"
#include "win32/sync.h"

namespace {

int64_t nowNs()
{
    int64_t t = 0;
    win32::QueryPerformanceCounter(&t);
    return t;
}

struct Session {
    explicit Session(const char* cameras)
    {
        setenv("TX_SYNTHETIC_CAMERAS", cameras, 1);
        CsmInitialize();
        CsmGetCamera(0, &camera);
    }
    ~Session()
    {
        CsmUninitialize();
        unsetenv("TX_SYNTHETIC_CAMERAS");
    }
    CsmCamera camera = nullptr;
};

// Emission -> return of CsmCameraGetFrame, frame by frame, at 30 fps.
void Latency(benchmark::State& state, const char* cameras, const wchar_t* name)
{
    Session s(cameras);
    v4l2::synthetic::Control& control = v4l2::synthetic::ControlFor(name);
    control.ClearEmissions();  // the hook outlives earlier sessions of the same camera
    CsmCameraStartCapturing(s.camera);
    std::vector<double> latencies;
    std::clock_t cpuStart = std::clock();
    int frames = 0;
    for (auto _ : state) {
        TxImage* image = nullptr;
        if (CsmCameraGetFrame(s.camera, &image) != 0)
            continue;
        const int64_t returned = nowNs();
        void* pixels = nullptr;
        uint32_t w = 0, h = 0, stride = 0;
        TxImageGetPixels(image, &pixels);
        TxImageGetWidth(image, &w);
        TxImageGetHeight(image, &h);
        TxImageGetStride(image, &stride);
        const uint32_t number =
            scenes::DecodeFrameNumber(static_cast<const uint8_t*>(pixels), int(w), int(h), int(stride));
        TxImageFree(image);
        ++frames;
        const std::vector<v4l2::synthetic::Emission> emissions = control.Emissions();
        for (auto e = emissions.rbegin(); e != emissions.rend(); ++e)
            if (e->frame == number) {
                latencies.push_back(double(returned - e->stamp) / 1e6);
                break;
            }
    }
    const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    CsmCameraStopCapturing(s.camera);
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    state.counters["matched"] = double(latencies.size());
    // Whole process, the synthetic camera's own rendering and encoding included.
    state.counters["process_cpu_ms_per_frame"] = frames ? cpuMs / frames : 0.0;
}

// Frames per second with a consumer that never waits: the camera runs at a
// nominal 300 frames per second, as fast as its rendering allows.
void Unthrottled(benchmark::State& state, const char* cameras)
{
    Session s(cameras);
    CsmCameraStartCapturing(s.camera);
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TxImage* image = nullptr;
        if (CsmCameraGetFrame(s.camera, &image) == 0) {
            ++frames;
            TxImageFree(image);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CsmCameraStopCapturing(s.camera);
    state.counters["fps"] = frames / seconds;
}

// A natural picture as top-down RGB (camera pictures are not flat bars; the
// converters' cost depends on it), or the bars scene without the samples.
std::vector<uint8_t> scene(int w, int h)
{
    cv::Mat photo = cv::imread(std::string(TX_TEST_DATA_DIR) + "/baboon.jpg");
    if (!photo.empty()) {
        cv::resize(photo, photo, cv::Size(w, h));
        cv::cvtColor(photo, photo, cv::COLOR_BGR2RGB);
        return std::vector<uint8_t>(photo.data, photo.data + size_t(w) * size_t(h) * 3);
    }
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<uint8_t> dib(size_t(stride) * size_t(h)), rgb(size_t(w) * size_t(h) * 3);
    scenes::RenderScene("bars", w, h, 7, 0, dib.data(), stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &dib[size_t(h - 1 - y) * stride + size_t(x) * 3];
            uint8_t* d = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        }
    return rgb;
}

// The converter's work per frame.
void Convert(benchmark::State& state, uint32_t pixelFormat)
{
    const int w = 640, h = 480;
    const std::vector<uint8_t> rgb = scene(w, h);
    const std::vector<uint8_t> frame = v4l2::encodeFrame(pixelFormat, rgb.data(), w, h);
    std::vector<uint8_t> bitmap(v4l2::bitmapStride(w) * h);
    v4l2::FrameConverter converter;
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(pixelFormat, frame.data(), frame.size(), w, h, bitmap.data(),
                                                   bitmap.size()));
}

// The reference: cv::cvtColor(YUV2BGR_YUYV) plus one memcpy of the result.
void CvtColorPlusCopy(benchmark::State& state)
{
    const int w = 640, h = 480;
    const std::vector<uint8_t> rgb = scene(w, h);
    std::vector<uint8_t> frame = v4l2::encodeFrame(v4l2::kPixelYuyv, rgb.data(), w, h);
    cv::Mat yuyv(h, w, CV_8UC2, frame.data()), bgr;
    std::vector<uint8_t> copy(size_t(w) * h * 3);
    for (auto _ : state) {
        cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
        std::memcpy(copy.data(), bgr.data, copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(Latency, yuyv_640x480_30, "Bench|yuyv:640x480@30", L"Bench")
    ->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Latency, mjpeg_640x480_30, "Bench|mjpeg:640x480@30", L"Bench")
    ->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Unthrottled, yuyv_640x480, "Fast|yuyv:640x480@300")
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Unthrottled, mjpeg_640x480, "Fast|mjpeg:640x480@300")
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, yuyv_640x480, v4l2::kPixelYuyv)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, mjpeg_640x480, v4l2::kPixelMjpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(CvtColorPlusCopy)->Unit(benchmark::kMicrosecond);
