// SIFT extraction speed: ours (FtrExtracorSIFT) against OpenCV's SIFT
// (detectAndCompute) and VLFeat (vl_sift with descriptors), on the sample images
// and on 640 x 480 and 320 x 240 crops, at 1 and 8 threads (VLFeat has no
// threads); ours also from the colour pictures, which it first turns grey.
// Counters: keypoints, microseconds per keypoint. PeakMemory runs one
// extraction of a 1280 x 960 image in a child process and reports its peak
// resident memory.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Lumidor.h"
#include "TxImages.hpp"
#include "tx_test/mat_images.h"

#if defined(TX_HAVE_VLFEAT)
extern "C" {
#include <vl/sift.h>
}
#endif

namespace {

using namespace tarvex::Lumidor;

struct Sample {
    const char* name;
    const char* file;
    cv::Rect crop;   // empty: whole image
};

const Sample kSamples[] = {
    {"box", "box.png", {}},
    {"box_in_scene", "box_in_scene.png", {}},
    {"graf1", "graf1.png", {}},
    {"graf1_640x480", "graf1.png", {80, 80, 640, 480}},
    {"graf1_320x240", "graf1.png", {240, 200, 320, 240}},
};

const cv::Mat& sampleImage(int index)
{
    static std::map<int, cv::Mat> cache;
    auto it = cache.find(index);
    if (it != cache.end())
        return it->second;
    cv::Mat gray = cv::imread(tx::test::samplePath(kSamples[index].file), cv::IMREAD_GRAYSCALE);
    if (!gray.empty() && !kSamples[index].crop.empty())
        gray = gray(kSamples[index].crop).clone();
    return cache[index] = gray;
}

using tx::test::toTxImage;

void report(benchmark::State& state, size_t keypoints)
{
    state.counters["keypoints"] = static_cast<double>(keypoints);
    // (seconds / iterations) / keypoints, in microseconds.
    state.counters["us_per_keypoint"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(keypoints) / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int ourExtraction(const cv::Mat& gray, int threads, SIFT::FtrExtracorSIFT& extractor, SIFT::FtrTemplateSIFT& result)
{
    auto image = toTxImage(gray);
    ImageMedia media(image.get());
    extractor.SetThreadCount(threads);
    int extracted = 0;
    extractor.Extract(&media, &result, &extracted);
    return extracted ? result.KeypointCount() : 0;
}

// Our extraction of image with state.range(1) threads, timed.
void runOurs(benchmark::State& state, TxImage* image)
{
    ImageMedia media(image);
    SIFT::FtrExtracorSIFT extractor;
    extractor.SetThreadCount(static_cast<int>(state.range(1)));
    SIFT::FtrTemplateSIFT result;
    int extracted = 0;
    for (auto _ : state)
        extractor.Extract(&media, &result, &extracted);
    report(state, extracted ? static_cast<size_t>(result.KeypointCount()) : 0);
}

void BM_Ours(benchmark::State& state)
{
    const cv::Mat& gray = sampleImage(static_cast<int>(state.range(0)));
    if (gray.empty()) {
        state.SkipWithError("sample image missing");
        return;
    }
    runOurs(state, toTxImage(gray).get());
}

// The same extraction from the colour picture (R, G, B bytes), which the
// extractor first turns grey.
void BM_OursColour(benchmark::State& state)
{
    const Sample& sample = kSamples[state.range(0)];
    cv::Mat bgr = cv::imread(std::string(TX_TEST_DATA_DIR) + "/" + sample.file, cv::IMREAD_COLOR);
    if (bgr.empty()) {
        state.SkipWithError("sample image missing");
        return;
    }
    if (!sample.crop.empty())
        bgr = bgr(sample.crop);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    TxImage* raw = nullptr;
    TxImageCreateFromData(txpfRgb, static_cast<uint32_t>(rgb.cols), static_cast<uint32_t>(rgb.rows), 0, 0, 0,
                          static_cast<int32_t>(rgb.step), rgb.data, &raw);
    runOurs(state, tx::ImagePtr(raw).get());
}

void BM_OpenCv(benchmark::State& state)
{
    const cv::Mat& gray = sampleImage(static_cast<int>(state.range(0)));
    if (gray.empty()) {
        state.SkipWithError("sample image missing");
        return;
    }
    const int previous = cv::getNumThreads();
    cv::setNumThreads(static_cast<int>(state.range(1)));
    auto sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    for (auto _ : state)
        sift->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
    cv::setNumThreads(previous);
    report(state, keypoints.size());
}

#if defined(TX_HAVE_VLFEAT)
size_t vlfeatExtraction(const cv::Mat& gray, std::vector<float>& descriptors)
{
    cv::Mat pixels;
    gray.convertTo(pixels, CV_32F);
    VlSiftFilt* filter = vl_sift_new(gray.cols, gray.rows, -1, 3, 0);
    size_t count = 0;
    float descriptor[128];
    descriptors.clear();
    for (int status = vl_sift_process_first_octave(filter, pixels.ptr<float>()); status != VL_ERR_EOF;
         status = vl_sift_process_next_octave(filter)) {
        vl_sift_detect(filter);
        const VlSiftKeypoint* keypoints = vl_sift_get_keypoints(filter);
        const int n = vl_sift_get_nkeypoints(filter);
        for (int i = 0; i < n; ++i) {
            double angles[4];
            const int orientations = vl_sift_calc_keypoint_orientations(filter, angles, keypoints + i);
            for (int a = 0; a < orientations; ++a) {
                vl_sift_calc_keypoint_descriptor(filter, descriptor, keypoints + i, angles[a]);
                descriptors.insert(descriptors.end(), descriptor, descriptor + 128);
                ++count;
            }
        }
    }
    vl_sift_delete(filter);
    return count;
}

void BM_VlFeat(benchmark::State& state)
{
    const cv::Mat& gray = sampleImage(static_cast<int>(state.range(0)));
    if (gray.empty()) {
        state.SkipWithError("sample image missing");
        return;
    }
    std::vector<float> descriptors;
    size_t count = 0;
    for (auto _ : state)
        count = vlfeatExtraction(gray, descriptors);
    report(state, count);
}
#endif

// Peak resident memory of one extraction from a 1280 x 960 image. Each is run
// in a fresh process (this program started again with TX_SIFT_PEAK_CHILD set),
// so that no memory this process already holds hides what the extraction needs;
// the child reports its own peak (VmHWM) through the pipe named by
// TX_SIFT_PEAK_PIPE. A fresh process that only loads the image gives the baseline.
constexpr const char* kPeakChildVariable = "TX_SIFT_PEAK_CHILD";
constexpr const char* kPeakPipeVariable = "TX_SIFT_PEAK_PIPE";

// Peak resident memory of this process in KiB, -1 when unknown.
long peakResidentKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

cv::Mat peakMemoryImage()
{
    cv::Mat graf = cv::imread(tx::test::samplePath("graf1.png"), cv::IMREAD_GRAYSCALE);
    cv::Mat gray;
    if (!graf.empty())
        cv::resize(graf, gray, cv::Size(1280, 960), 0, 0, cv::INTER_LINEAR);
    return gray;
}

// Runs in the started-again process, before main: extracts once and exits.
struct PeakMemoryChild {
    PeakMemoryChild()
    {
        const char* mode = std::getenv(kPeakChildVariable);
        if (mode == nullptr)
            return;
        const cv::Mat gray = peakMemoryImage();
        const int which = std::atoi(mode);
        if (which == 0) {
            SIFT::FtrExtracorSIFT extractor;
            SIFT::FtrTemplateSIFT result;
            ourExtraction(gray, 1, extractor, result);
        } else if (which == 1) {
            cv::setNumThreads(1);
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            cv::SIFT::create()->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
        } else if (which == 2) {
#if defined(TX_HAVE_VLFEAT)
            std::vector<float> descriptors;
            vlfeatExtraction(gray, descriptors);
#endif
        }
        const long kib = peakResidentKiB();
        const char* pipeName = std::getenv(kPeakPipeVariable);
        const int fd = pipeName ? std::atoi(pipeName) : -1;
        if (fd < 0 || write(fd, &kib, sizeof kib) != static_cast<ssize_t>(sizeof kib))
            std::_Exit(1);
        std::_Exit(0);
    }
} peakMemoryChild;

// Peak resident memory in MiB of this program started again in mode.
double childPeakMiB(const char* mode)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        setenv(kPeakChildVariable, mode, 1);
        setenv(kPeakPipeVariable, std::to_string(ends[1]).c_str(), 1);
        execl("/proc/self/exe", "sift_bench", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    long kib = -1;
    if (child < 0 || read(ends[0], &kib, sizeof kib) != static_cast<ssize_t>(sizeof kib))
        kib = -1;
    close(ends[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return kib < 0 ? -1 : kib / 1024.0;
}

void BM_PeakMemory1280x960(benchmark::State& state)
{
    const std::string mode = std::to_string(state.range(0));
    double peakMiB = 0, baselineMiB = 0;
    for (auto _ : state) {
        peakMiB = childPeakMiB(mode.c_str());
        baselineMiB = childPeakMiB("-1");
    }
    if (peakMiB < 0 || baselineMiB < 0) {
        state.SkipWithError("child process failed");
        return;
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["baseline_MiB"] = baselineMiB;
    state.counters["extraction_MiB"] = peakMiB - baselineMiB;
}

// The fastest repetition: the machine may be shared with other work.
double fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void sampleArguments(benchmark::internal::Benchmark* b)
{
    for (int sample = 0; sample < static_cast<int>(std::size(kSamples)); ++sample)
        for (int threads : {1, 8})
            b->Args({sample, threads});
    b->ArgNames({"image", "threads"});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
    b->ComputeStatistics("min", fastest);
}

}  // namespace

BENCHMARK(BM_Ours)->Apply(sampleArguments);
BENCHMARK(BM_OursColour)->Apply(sampleArguments);
BENCHMARK(BM_OpenCv)->Apply(sampleArguments);
#if defined(TX_HAVE_VLFEAT)
BENCHMARK(BM_VlFeat)->Apply([](benchmark::internal::Benchmark* b) {
    for (int sample = 0; sample < static_cast<int>(std::size(kSamples)); ++sample)
        b->Args({sample, 1});
    b->ArgNames({"image", "threads"});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
    b->ComputeStatistics("min", fastest);
});
#endif
// 0 ours, 1 OpenCV, 2 VLFeat.
BENCHMARK(BM_PeakMemory1280x960)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
