// Pixel-format conversion of the image library side by side with OpenCV, one
// thread, at 640 x 480 and 1920 x 1080. Each pair of benchmarks converts the
// same pixels: Tx* through TxPixelsConvert / TxImageCopyRect, Cv* through the
// OpenCV call that does the same job.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "TxImages.h"

namespace {

constexpr TxPixelFormat kGray16 = 0x401001;
constexpr TxPixelFormat kPlanarRgb = 0x10303003;

// Both sides run on one thread.
const bool kOneThread = [] {
    cv::setNumThreads(1);
    return true;
}();

cv::Mat randomMat(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256));
    return m;
}

void setPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// One conversion of a whole block between caller planes.
void convertMat(benchmark::State& state, TxPixelFormat dstFormat, cv::Mat& dst, TxPixelFormat srcFormat,
                const cv::Mat& src)
{
    void* dstPlanes[1] = {dst.data};
    const void* srcPlanes[1] = {src.data};
    for (auto _ : state) {
        const TxResultCode r = TxPixelsConvert(dstFormat, static_cast<int32_t>(dst.step), dstPlanes, srcFormat,
                                               static_cast<int32_t>(src.step), srcPlanes,
                                               static_cast<uint32_t>(src.cols), static_cast<uint32_t>(src.rows));
        if (r != TX_OK)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

int rows(const benchmark::State& state)
{
    return static_cast<int>(state.range(1));
}

int cols(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// ------------------------------------------------------------ RGB -> gray

void TxRgbToGray(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    cv::Mat dst(src.size(), CV_8UC1);
    convertMat(state, txpfGrayscale, dst, txpfRgb, src);
}

void CvRgbToGray(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    cv::Mat dst(src.size(), CV_8UC1);
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ------------------------------------------------------------ gray -> RGB

void TxGrayToRgb(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC1);
    cv::Mat dst(src.size(), CV_8UC3);
    convertMat(state, txpfRgb, dst, txpfGrayscale, src);
}

void CvGrayToRgb(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC1);
    cv::Mat dst(src.size(), CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_GRAY2RGB);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ------------------------------------------------------------ RGBA -> RGB
// Ours multiplies colours by straight alpha on the way (general path); OpenCV drops alpha.

void TxRgbaToRgb(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC4);
    cv::Mat dst(src.size(), CV_8UC3);
    convertMat(state, txpfRgb, dst, txpfRgbAlpha, src);
}

void CvRgbaToRgb(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC4);
    cv::Mat dst(src.size(), CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_RGBA2RGB);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ------------------------------------------------------------ 8 <-> 16 bit

void Tx8To16(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC1);
    cv::Mat dst(src.size(), CV_16UC1);
    convertMat(state, kGray16, dst, txpfGrayscale, src);
}

void Cv8To16(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC1);
    cv::Mat dst(src.size(), CV_16UC1);
    for (auto _ : state) {
        src.convertTo(dst, CV_16U, 257.0);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

void Tx16To8(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_16UC1);
    cv::Mat dst(src.size(), CV_8UC1);
    convertMat(state, txpfGrayscale, dst, kGray16, src);
}

void Cv16To8(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_16UC1);
    cv::Mat dst(src.size(), CV_8UC1);
    for (auto _ : state) {
        src.convertTo(dst, CV_8U, 1.0 / 257.0);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ------------------------------------------------- planar <-> interleaved

void TxSplit(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    std::vector<cv::Mat> planes(3, cv::Mat(src.size(), CV_8UC1));
    for (auto& p : planes)
        p = cv::Mat(src.size(), CV_8UC1);
    void* dst[3] = {planes[0].data, planes[1].data, planes[2].data};
    const void* in[1] = {src.data};
    for (auto _ : state) {
        TxPixelsConvert(kPlanarRgb, static_cast<int32_t>(planes[0].step), dst, txpfRgb,
                        static_cast<int32_t>(src.step), in, static_cast<uint32_t>(src.cols),
                        static_cast<uint32_t>(src.rows));
        benchmark::DoNotOptimize(dst[0]);
    }
    setPixels(state);
}

void CvSplit(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    std::vector<cv::Mat> planes(3);
    for (auto& p : planes)
        p = cv::Mat(src.size(), CV_8UC1);
    for (auto _ : state) {
        cv::split(src, planes);
        benchmark::DoNotOptimize(planes[0].data);
    }
    setPixels(state);
}

void TxMerge(benchmark::State& state)
{
    std::vector<cv::Mat> planes(3);
    for (auto& p : planes)
        p = randomMat(rows(state), cols(state), CV_8UC1);
    cv::Mat dst(planes[0].size(), CV_8UC3);
    void* out[1] = {dst.data};
    const void* in[3] = {planes[0].data, planes[1].data, planes[2].data};
    for (auto _ : state) {
        TxPixelsConvert(txpfRgb, static_cast<int32_t>(dst.step), out, kPlanarRgb,
                        static_cast<int32_t>(planes[0].step), in, static_cast<uint32_t>(dst.cols),
                        static_cast<uint32_t>(dst.rows));
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

void CvMerge(benchmark::State& state)
{
    std::vector<cv::Mat> planes(3);
    for (auto& p : planes)
        p = randomMat(rows(state), cols(state), CV_8UC1);
    cv::Mat dst(planes[0].size(), CV_8UC3);
    for (auto _ : state) {
        cv::merge(planes, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ------------------------------------------------------- indexed8 -> RGB

void TxIndexedToRgb(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC1);
    const cv::Mat palette = randomMat(1, 256, CV_8UC3);
    cv::Mat dst(src.size(), CV_8UC3);
    TxImage* image = nullptr;
    TxImage* target = nullptr;
    TxImageCreateWrapperEx(txpfRgbIndexed8, nullptr, nullptr, palette.data, 256, static_cast<uint32_t>(src.cols),
                           static_cast<uint32_t>(src.rows), static_cast<uint32_t>(src.step), 0, 0,
                           reinterpret_cast<void* const*>(&src.data), 0, &image);
    TxImageCreateWrapper(txpfRgb, static_cast<uint32_t>(dst.cols), static_cast<uint32_t>(dst.rows),
                         static_cast<uint32_t>(dst.step), 0, 0, dst.data, 0, &target);
    for (auto _ : state) {
        if (TxImageCopyRect(image, 0, 0, static_cast<uint32_t>(src.cols), static_cast<uint32_t>(src.rows), target,
                            0, 0) != TX_OK)
            state.SkipWithError("copy failed");
        benchmark::DoNotOptimize(dst.data);
    }
    TxImageFree(image);
    TxImageFree(target);
    setPixels(state);
}

// cv::LUT maps each channel of a 3-channel source through the matching channel of
// a 3-channel table: the indices replicated into three channels first (not timed).
void CvIndexedToRgb(benchmark::State& state)
{
    const cv::Mat indices = randomMat(rows(state), cols(state), CV_8UC1);
    const cv::Mat palette = randomMat(1, 256, CV_8UC3);
    cv::Mat src;
    cv::merge(std::vector<cv::Mat>{indices, indices, indices}, src);
    cv::Mat dst(src.size(), CV_8UC3);
    for (auto _ : state) {
        cv::LUT(src, palette, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ------------------------------------------------------------ direct copy

void TxDirectCopy(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    cv::Mat dst(src.size(), CV_8UC3);
    convertMat(state, txpfRgb, dst, txpfRgb, src);
}

void Memcpy(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    cv::Mat dst(src.size(), CV_8UC3);
    for (auto _ : state) {
        std::memcpy(dst.data, src.data, src.total() * src.elemSize());
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

// ----------------------------------------------------------- general path

void TxRgbToRgb48(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    cv::Mat dst(src.size(), CV_16UC3);
    convertMat(state, txpfRgb48, dst, txpfRgb, src);
}

void CvRgbToRgb48(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_8UC3);
    cv::Mat dst(src.size(), CV_16UC3);
    for (auto _ : state) {
        src.convertTo(dst, CV_16U, 257.0);
        benchmark::DoNotOptimize(dst.data);
    }
    setPixels(state);
}

void TxRgb48ToGray(benchmark::State& state)
{
    const cv::Mat src = randomMat(rows(state), cols(state), CV_16UC3);
    cv::Mat dst(src.size(), CV_8UC1);
    convertMat(state, txpfGrayscale, dst, txpfRgb48, src);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(TxRgbToGray)->Apply(Sizes);
BENCHMARK(CvRgbToGray)->Apply(Sizes);
BENCHMARK(TxGrayToRgb)->Apply(Sizes);
BENCHMARK(CvGrayToRgb)->Apply(Sizes);
BENCHMARK(TxRgbaToRgb)->Apply(Sizes);
BENCHMARK(CvRgbaToRgb)->Apply(Sizes);
BENCHMARK(Tx8To16)->Apply(Sizes);
BENCHMARK(Cv8To16)->Apply(Sizes);
BENCHMARK(Tx16To8)->Apply(Sizes);
BENCHMARK(Cv16To8)->Apply(Sizes);
BENCHMARK(TxSplit)->Apply(Sizes);
BENCHMARK(CvSplit)->Apply(Sizes);
BENCHMARK(TxMerge)->Apply(Sizes);
BENCHMARK(CvMerge)->Apply(Sizes);
BENCHMARK(TxIndexedToRgb)->Apply(Sizes);
BENCHMARK(CvIndexedToRgb)->Apply(Sizes);
BENCHMARK(TxDirectCopy)->Apply(Sizes);
BENCHMARK(Memcpy)->Apply(Sizes);
BENCHMARK(TxRgbToRgb48)->Apply(Sizes);
BENCHMARK(CvRgbToRgb48)->Apply(Sizes);
BENCHMARK(TxRgb48ToGray)->Apply(Sizes);
