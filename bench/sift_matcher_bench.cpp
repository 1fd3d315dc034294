// The SIFT matcher's costs: the exact nearest-neighbour scan against OpenCV's
// cv::batchDistance (NORM_L2SQR on bytes) and cv::BFMatcher (NORM_L2 on floats),
// on one thread and on eight; and whole matches of real pictures with and
// without all peaks.
#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../features/src/matcher/nearest_neighbour.h"
#include "../features/src/matcher/sift_match_core.h"
#include "TxImages.h"
#include "lumidor/media.h"
#include "lumidor/sift_matcher.h"
#include "tx_test/samples.h"

using namespace tarvex::Lumidor;
using namespace tarvex::Lumidor::SIFT;

namespace {

// Random descriptors with every byte uniform in [0, 160). The fixed seed makes each set the same
// on every run; probes use seed 1 and references seed 2, so the two sets differ.
cv::Mat descriptors(int rows, int seed)
{
    cv::Mat m(rows, kScanDescriptorLength, CV_8U);
    cv::RNG rng{std::uint64_t(seed)};
    rng.fill(m, cv::RNG::UNIFORM, 0, 160);
    return m;
}

struct ScanSize {
    int probes, references;
};
// Two workloads: 1000 x 1000 is 1e6 probe-reference pairs, and 500 x 20000 is 1e7 pairs.
const ScanSize kSizes[] = {{1000, 1000}, {500, 20000}};

// Arguments: size index, thread count.
void sizes(benchmark::internal::Benchmark* b)
{
    // The two size indexes match the two entries of kSizes. Each is run at 1 and 8 threads, which
    // gives four runs per benchmark.
    for (int size = 0; size < 2; ++size)
        for (int threads : {1, 8})
            b->Args({size, threads});
}

void setCounters(benchmark::State& state, const ScanSize& size)
{
    // kIsIterationInvariantRate multiplies the pair count by the iterations and divides by the
    // elapsed time. For example, 1e6 pairs at 2 ms per iteration reads as 5e8 pairs/s.
    state.counters["pairs/s"] = benchmark::Counter(double(size.probes) * size.references,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(size.probes) + " x " + std::to_string(size.references) + ", " +
                   std::to_string(state.range(1)) + " thread(s)");
}

void scanWith(benchmark::State& state, ScanKernel kernel)
{
    // A kernel the processor cannot run is skipped rather than failed, so the table still lists
    // the run.
    if (!NearestNeighbourSearch::isAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    const ScanSize size = kSizes[state.range(0)];
    // The thread count goes through cv::setNumThreads, the same setting the OpenCV baselines below
    // use.
    cv::setNumThreads(int(state.range(1)));
    const cv::Mat probe = descriptors(size.probes, 1), reference = descriptors(size.references, 2);
    NearestNeighbourSearch search;
    // The probe set is installed once, outside the loop. Each iteration scans the whole reference
    // set and fills one result per probe row.
    search.setProbe(probe.ptr<std::uint8_t>(), probe.rows);
    std::vector<NearestNeighbour> results(std::size_t(probe.rows));
    for (auto _ : state) {
        search.scan(reference.ptr<std::uint8_t>(), reference.rows, INT_MAX, results.data(), kernel);
        // Keeps the writes into results from being discarded as unused.
        benchmark::DoNotOptimize(results.data());
    }
    setCounters(state, size);
}

// Automatic leaves the choice of kernel to the search; the next two force the portable and the
// AVX2 kernel.
void BM_ScanOurs(benchmark::State& state) { scanWith(state, ScanKernel::Automatic); }
void BM_ScanOursPortable(benchmark::State& state) { scanWith(state, ScanKernel::Portable); }
void BM_ScanOursAvx2(benchmark::State& state) { scanWith(state, ScanKernel::Avx2); }

void BM_ScanBatchDistance(benchmark::State& state)
{
    const ScanSize size = kSizes[state.range(0)];
    cv::setNumThreads(int(state.range(1)));
    const cv::Mat probe = descriptors(size.probes, 1), reference = descriptors(size.references, 2);
    cv::Mat distance, index;
    for (auto _ : state) {
        // With K = 1 this gives, for each probe row, the index of its nearest reference row and
        // the squared L2 distance as CV_32S. It works on the same bytes our scan reads.
        cv::batchDistance(probe, reference, distance, CV_32S, index, cv::NORM_L2SQR, 1);
        benchmark::DoNotOptimize(index.data);
    }
    setCounters(state, size);
}

void BM_ScanBFMatcher(benchmark::State& state)
{
    const ScanSize size = kSizes[state.range(0)];
    cv::setNumThreads(int(state.range(1)));
    cv::Mat probe, reference;
    // BFMatcher gets the same values converted to floats and uses plain L2, so this baseline pays
    // for float arithmetic and square roots.
    descriptors(size.probes, 1).convertTo(probe, CV_32F);
    descriptors(size.references, 2).convertTo(reference, CV_32F);
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<cv::DMatch> matches;
    for (auto _ : state) {
        matcher.match(probe, reference, matches);
        benchmark::DoNotOptimize(matches.data());
    }
    setCounters(state, size);
}

// Wall-clock time, so the eight-thread runs are judged by elapsed time rather than by the calling
// thread's CPU time.
BENCHMARK(BM_ScanOurs)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanOursPortable)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanOursAvx2)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanBatchDistance)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanBFMatcher)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns nullptr when the picture is missing, when wrapping its pixels fails, when Extract
// returns nonzero or when nothing is extracted. gray stays alive until the image is freed, after
// extraction.
std::unique_ptr<FtrTemplateSIFT> extract(const char* name)
{
    const cv::Mat gray = cv::imread(tx::test::samplePath(name), cv::IMREAD_GRAYSCALE);
    if (gray.empty())
        return nullptr;
    TxImage* image = nullptr;
    if (TxImageCreateFromData(txpfGrayscale, std::uint32_t(gray.cols), std::uint32_t(gray.rows), 0, 0, 0,
                              std::int32_t(gray.step), gray.data, &image) != TX_OK)
        return nullptr;
    auto t = std::make_unique<FtrTemplateSIFT>();
    ImageMedia media(image);
    FtrExtracorSIFT extractor;
    int extracted = 0;
    const int result = extractor.Extract(&media, t.get(), &extracted);
    TxImageFree(image);
    return result == 0 && extracted ? std::move(t) : nullptr;
}

// Arguments: picture pair (0 box in its scene, 1 graf1 in graf3), UseAllPeaks.
void BM_Match(benchmark::State& state)
{
    // The first name of a pair is matched against the template made from the second.
    static const char* const kPairs[][2] = {{"box.png", "box_in_scene.png"}, {"graf1.png", "graf3.png"}};
    const auto& names = kPairs[state.range(0)];
    auto reference = extract(names[0]);
    auto probe = extract(names[1]);
    if (!reference || !probe) {
        state.SkipWithError("test images not installed");
        return;
    }
    // The match is timed on one OpenCV thread.
    cv::setNumThreads(1);
    FtrMatcherSIFT matcher;
    matcher.UseAllPeaks = int(state.range(1));
    // The template is set once, outside the loop; each iteration matches the whole reference
    // template against it.
    matcher.SetTemplate(probe.get());
    IMatchingDetails* details = nullptr;
    for (auto _ : state) {
        matcher.Match(reference.get(), &details);
        benchmark::DoNotOptimize(details);
    }
    // The same match once more, for its sizes.
    SiftMatchCore core;
    auto keypoints = [](const FtrTemplateSIFT& t) {
        return KeypointSet{t.KeypointCount(), t.DescriptorLength(), t.X(), t.Y(), t.Orientations(), t.Scales(),
                           t.Descriptors()};
    };
    // The counts come from a separate run through the core, outside the timed loop, with the same
    // UseAllPeaks choice passed as a bool.
    core.setProbe(keypoints(*probe));
    core.match(keypoints(*reference), state.range(1) != 0);
    state.counters["correspondences"] = double(core.correspondences().size());
    state.counters["candidates"] = core.candidateCount();
    state.counters["capped"] = core.voting().lastRunWasCapped() ? 1 : 0;
    // records counts the details left by the last timed Match, not by the core run above.
    state.counters["records"] = static_cast<MatchingDetailsSIFT*>(details)->Count();
    state.SetLabel(std::string(names[0]) + " in " + names[1] + ", UseAllPeaks " + std::to_string(state.range(1)));
}

// Both picture pairs, each with UseAllPeaks off and on.
BENCHMARK(BM_Match)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
