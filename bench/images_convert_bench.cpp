// Pixel-format conversion of the image library side by side with OpenCV, one
// thread, at 640 x 480 and 1920 x 1080. Each pair of benchmarks converts the
// same pixels: Tx* through TxPixelsConvert / TxImageCopyRect, Cv* through the
// OpenCV call that does the same job.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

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

int rows(const benchmark::State& state)
{
    return static_cast<int>(state.range(1));
}

int cols(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// One side of a conversion: an interleaved block of an OpenCV type, or three
// 8-bit planes.
struct Side {
    int type;   // of the interleaved block; CV_8UC1 planes when planar
    TxPixelFormat format;
    bool planar = false;
};

using Mats = std::vector<cv::Mat>;

Mats makeSide(const Side& side, int rows, int cols, bool random)
{
    Mats mats(side.planar ? 3 : 1);
    for (cv::Mat& m : mats)
        m = random ? randomMat(rows, cols, side.type) : cv::Mat(rows, cols, side.type);
    return mats;
}

// A conversion timed twice: Tx<name> through TxPixelsConvert, and <peerName>
// through the OpenCV call (or memcpy) that does the same job.
struct Conversion {
    const char* name;
    const char* peerName;
    Side src;
    Side dst;
    void (*peer)(const Mats& src, Mats& dst);
};

void cvtColorTo(const Mats& src, Mats& dst, int code)
{
    cv::cvtColor(src[0], dst[0], code);
}

const Conversion kConversions[] = {
    {"TxRgbToGray", "CvRgbToGray", {CV_8UC3, txpfRgb}, {CV_8UC1, txpfGrayscale},
     [](const Mats& s, Mats& d) { cvtColorTo(s, d, cv::COLOR_RGB2GRAY); }},
    {"TxGrayToRgb", "CvGrayToRgb", {CV_8UC1, txpfGrayscale}, {CV_8UC3, txpfRgb},
     [](const Mats& s, Mats& d) { cvtColorTo(s, d, cv::COLOR_GRAY2RGB); }},
    // Ours multiplies colours by straight alpha on the way (general path); OpenCV drops alpha.
    {"TxRgbaToRgb", "CvRgbaToRgb", {CV_8UC4, txpfRgbAlpha}, {CV_8UC3, txpfRgb},
     [](const Mats& s, Mats& d) { cvtColorTo(s, d, cv::COLOR_RGBA2RGB); }},
    {"Tx8To16", "Cv8To16", {CV_8UC1, txpfGrayscale}, {CV_16UC1, kGray16},
     [](const Mats& s, Mats& d) { s[0].convertTo(d[0], CV_16U, 257.0); }},
    {"Tx16To8", "Cv16To8", {CV_16UC1, kGray16}, {CV_8UC1, txpfGrayscale},
     [](const Mats& s, Mats& d) { s[0].convertTo(d[0], CV_8U, 1.0 / 257.0); }},
    {"TxSplit", "CvSplit", {CV_8UC3, txpfRgb}, {CV_8UC1, kPlanarRgb, true},
     [](const Mats& s, Mats& d) { cv::split(s[0], d); }},
    {"TxMerge", "CvMerge", {CV_8UC1, kPlanarRgb, true}, {CV_8UC3, txpfRgb},
     [](const Mats& s, Mats& d) { cv::merge(s, d[0]); }},
    {"TxDirectCopy", "Memcpy", {CV_8UC3, txpfRgb}, {CV_8UC3, txpfRgb},
     [](const Mats& s, Mats& d) { std::memcpy(d[0].data, s[0].data, s[0].total() * s[0].elemSize()); }},
    // The general path.
    {"TxRgbToRgb48", "CvRgbToRgb48", {CV_8UC3, txpfRgb}, {CV_16UC3, txpfRgb48},
     [](const Mats& s, Mats& d) { s[0].convertTo(d[0], CV_16U, 257.0); }},
    {"TxRgb48ToGray", nullptr, {CV_16UC3, txpfRgb48}, {CV_8UC1, txpfGrayscale}, nullptr},
};

void runOurs(benchmark::State& state, const Conversion& c)
{
    const Mats src = makeSide(c.src, rows(state), cols(state), true);
    Mats dst = makeSide(c.dst, rows(state), cols(state), false);
    const void* srcPlanes[3] = {};
    void* dstPlanes[3] = {};
    for (size_t i = 0; i < src.size(); ++i)
        srcPlanes[i] = src[i].data;
    for (size_t i = 0; i < dst.size(); ++i)
        dstPlanes[i] = dst[i].data;
    for (auto _ : state) {
        const TxResultCode r = TxPixelsConvert(c.dst.format, static_cast<int32_t>(dst[0].step), dstPlanes,
                                               c.src.format, static_cast<int32_t>(src[0].step), srcPlanes,
                                               static_cast<uint32_t>(cols(state)), static_cast<uint32_t>(rows(state)));
        if (r != TX_OK)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(dstPlanes[0]);
    }
    setPixels(state);
}

void runPeer(benchmark::State& state, const Conversion& c)
{
    const Mats src = makeSide(c.src, rows(state), cols(state), true);
    Mats dst = makeSide(c.dst, rows(state), cols(state), false);
    for (auto _ : state) {
        c.peer(src, dst);
        benchmark::DoNotOptimize(dst[0].data);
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

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Each pair in the order of the table, the palette lookup after the splitting and merging.
const bool kRegistered = [] {
    for (const Conversion& c : kConversions) {
        if (std::strcmp(c.name, "TxDirectCopy") == 0) {
            benchmark::RegisterBenchmark("TxIndexedToRgb", TxIndexedToRgb)->Apply(Sizes);
            benchmark::RegisterBenchmark("CvIndexedToRgb", CvIndexedToRgb)->Apply(Sizes);
        }
        benchmark::RegisterBenchmark(c.name, runOurs, c)->Apply(Sizes);
        if (c.peer != nullptr)
            benchmark::RegisterBenchmark(c.peerName, runPeer, c)->Apply(Sizes);
    }
    return true;
}();
