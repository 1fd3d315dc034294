// Image geometry of the image library side by side with OpenCV, one thread, at
// 640 x 480 and 1920 x 1080, for 8-bit gray and RGB pixels. Our mirrors work in
// place; cv::flip writes a second matrix. Our turns make a new image each time
// (allocation included); cv::rotate writes into a matrix kept between runs.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "TxImages.h"

namespace {

// Runs during static initialisation, before any benchmark starts, so every cv::flip and cv::rotate
// below runs on one thread.
const bool kOneThread = [] {
    cv::setNumThreads(1);
    return true;
}();

// Any format other than txpfRgb maps to CV_8UC1, so only 8-bit gray and RGB pixels fit this
// fixture.
int cvType(TxPixelFormat format)
{
    return format == txpfRgb ? CV_8UC3 : CV_8UC1;
}

struct Fixture {
    TxImage* image = nullptr;
    cv::Mat mat;

    // The matrix is filled first, then its data pointer and row step are handed to
    // TxImageCreateFromData, so both sides start from the same pixels. The image is freed in the
    // destructor, and the matrix releases itself.
    Fixture(TxPixelFormat format, int width, int height)
    {
        mat = cv::Mat(height, width, cvType(format));
        // The upper bound is exclusive, so the bytes cover 0 to 255.
        cv::randu(mat, cv::Scalar::all(0), cv::Scalar::all(256));
        TxImageCreateFromData(format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0, 0,
                              static_cast<int32_t>(mat.step), mat.data, &image);
    }
    ~Fixture() { TxImageFree(image); }
};

void setPixels(benchmark::State& state)
{
    // Reports pixels per second, for example 640 * 480 = 307200 items per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// Each iteration mirrors the previous result in place; the time does not depend on the pixel
// values.
void TxFlip(benchmark::State& state, TxPixelFormat format, TxResultCode (*flip)(TxImage*))
{
    Fixture f(format, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (flip(f.image) != TX_OK)
            state.SkipWithError("flip failed");
        // There is no output to hold on to, so this forces the in-place writes to count as
        // observable.
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

void CvFlip(benchmark::State& state, TxPixelFormat format, int code)
{
    Fixture f(format, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Allocated once, at the source size and type, so the loop times only the flip.
    cv::Mat dst(f.mat.size(), f.mat.type());
    for (auto _ : state) {
        cv::flip(f.mat, dst, code);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

void TxRotate(benchmark::State& state, TxPixelFormat format, int rotateFlipType)
{
    Fixture f(format, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // Reset each iteration so a failed call is not followed by freeing the previous image.
        TxImage* result = nullptr;
        if (TxImageRotateFlip(f.image, rotateFlipType, &result) != TX_OK)
            state.SkipWithError("turn failed");
        benchmark::DoNotOptimize(result);
        // Freed inside the loop, so allocation and release are timed and memory does not grow.
        TxImageFree(result);
    }
    setPixels(state);
}

void CvRotate(benchmark::State& state, TxPixelFormat format, int code)
{
    Fixture f(format, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Left empty; the first cv::rotate allocates it, and later runs reuse it because the size and
    // type match.
    cv::Mat dst;
    for (auto _ : state) {
        cv::rotate(f.mat, dst, code);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // Width comes first, as range(0), and height second.
    b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace

// In cv::flip, code 1 mirrors around the vertical axis, 0 around the horizontal axis, and -1 both.
BENCHMARK_CAPTURE(TxFlip, Horizontal_Rgb, txpfRgb, TxImageFlipHorizontally)->Apply(Sizes);
BENCHMARK_CAPTURE(CvFlip, Horizontal_Rgb, txpfRgb, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(TxFlip, Horizontal_Gray, txpfGrayscale, TxImageFlipHorizontally)->Apply(Sizes);
BENCHMARK_CAPTURE(CvFlip, Horizontal_Gray, txpfGrayscale, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(TxFlip, Vertical_Rgb, txpfRgb, TxImageFlipVertically)->Apply(Sizes);
BENCHMARK_CAPTURE(CvFlip, Vertical_Rgb, txpfRgb, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(TxFlip, Both_Rgb, txpfRgb, TxImageFlipBoth)->Apply(Sizes);
BENCHMARK_CAPTURE(CvFlip, Both_Rgb, txpfRgb, -1)->Apply(Sizes);
BENCHMARK_CAPTURE(TxRotate, Clockwise_Rgb, txpfRgb, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(CvRotate, Clockwise_Rgb, txpfRgb, cv::ROTATE_90_CLOCKWISE)->Apply(Sizes);
BENCHMARK_CAPTURE(TxRotate, Counterclockwise_Rgb, txpfRgb, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(CvRotate, Counterclockwise_Rgb, txpfRgb, cv::ROTATE_90_COUNTERCLOCKWISE)->Apply(Sizes);
BENCHMARK_CAPTURE(TxRotate, Clockwise_Gray, txpfGrayscale, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(CvRotate, Clockwise_Gray, txpfGrayscale, cv::ROTATE_90_CLOCKWISE)->Apply(Sizes);
BENCHMARK_CAPTURE(TxRotate, HalfTurn_Rgb, txpfRgb, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(CvRotate, HalfTurn_Rgb, txpfRgb, cv::ROTATE_180)->Apply(Sizes);
// The Tx side makes a new image each run, while cv::flip writes into a kept matrix.
BENCHMARK_CAPTURE(TxRotate, MirrorCopy_Rgb, txpfRgb, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(CvFlip, MirrorCopy_Rgb, txpfRgb, 1)->Apply(Sizes);
