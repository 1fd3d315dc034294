// Exact nearest neighbours of byte descriptors: every kernel against OpenCV's
// cv::batchDistance (NORM_L2SQR on bytes), with and without a distance limit,
// on random bytes over the whole range and on real SIFT descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../src/matcher/nearest_neighbour.h"

using namespace tarvex::Lumidor::SIFT;

namespace {

// Bytes per descriptor row, taken from the search's own constant, so the random matrices fit the
// kernels.
constexpr int D = kScanDescriptorLength;
// With this limit, a nearest distance at or above 65000 counts as no neighbour.
constexpr std::int32_t kAcceptanceLimit = 65000;

// Fills rows with uniform bytes from 0 to maxByte, reproducibly for a given seed. The default
// reaches the full byte range.
cv::Mat randomDescriptors(int rows, unsigned seed, int maxByte = 255)
{
    cv::Mat m(rows, D, CV_8U);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, maxByte);
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < D; ++k)
            m.at<std::uint8_t>(i, k) = std::uint8_t(byte(rng));
    return m;
}

// SIFT descriptors of an image, scaled to bytes the way byte descriptors are stored.
cv::Mat siftDescriptors(const char* name, int limit)
{
    // A missing image gives an empty Mat, which the calling test skips on.
    const cv::Mat image = cv::imread(std::string(TX_TEST_DATA_DIR) + "/" + name, cv::IMREAD_GRAYSCALE);
    if (image.empty())
        return {};
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    // limit is passed as SIFT's feature count. convertTo rounds the float descriptors and
    // saturates them to bytes.
    cv::SIFT::create(limit)->detectAndCompute(image, cv::noArray(), keypoints, descriptors);
    cv::Mat bytes;
    descriptors.convertTo(bytes, CV_8U);
    return bytes;
}

std::vector<NearestNeighbour> scan(const cv::Mat& probe, const cv::Mat& reference, std::int32_t limit,
                                   ScanKernel kernel)
{
    // Every result starts as -7 in all fields, so an entry a kernel leaves unwritten fails the
    // comparisons. An empty reference is passed as a null pointer with zero rows.
    NearestNeighbourSearch search;
    search.setProbe(probe.ptr<std::uint8_t>(), probe.rows);
    std::vector<NearestNeighbour> results(std::size_t(probe.rows), NearestNeighbour{-7, -7, -7});
    search.scan(reference.rows ? reference.ptr<std::uint8_t>() : nullptr, reference.rows, limit, results.data(),
                kernel);
    return results;
}

// What every kernel must give: the peer's nearest distance, its index unless an
// earlier reference has the same distance, and nothing when it is not below
// limit; and the second smallest distance of all references (the nearest one's
// own distance when another reference ties with it), capped at limit.
void expectMatchesPeer(const cv::Mat& probe, const cv::Mat& reference, std::int32_t limit, ScanKernel kernel)
{
    // With K = 1, batchDistance gives each probe's smallest squared distance and its index. With K
    // = 0, it gives the full distance matrix, used for the second distance and for ties.
    cv::Mat all, nearest, index;
    cv::batchDistance(probe, reference, nearest, CV_32S, index, cv::NORM_L2SQR, 1);
    cv::batchDistance(probe, reference, all, CV_32S, cv::noArray(), cv::NORM_L2SQR, 0);
    const auto results = scan(probe, reference, limit, kernel);
    for (int i = 0; i < probe.rows; ++i) {
        const std::int32_t peerDistance = nearest.at<std::int32_t>(i);
        SCOPED_TRACE(testing::Message() << "probe " << i);
        std::vector<std::int32_t> sorted(all.ptr<std::int32_t>(i), all.ptr<std::int32_t>(i) + all.cols);
        std::sort(sorted.begin(), sorted.end());
        // The second smallest distance counts a tie with the nearest. Distances {30, 30, 90} give
        // 30, and a single reference gives limit itself.
        const std::int32_t peerSecond = sorted.size() > 1 ? std::min(sorted[1], limit) : limit;
        EXPECT_EQ(results[i].second, peerSecond);
        // A nearest distance at or above limit must give index -1 and distance equal to limit.
        if (peerDistance >= limit) {
            EXPECT_EQ(results[i].index, -1);
            EXPECT_EQ(results[i].distance, limit);
            continue;
        }
        ASSERT_EQ(results[i].distance, peerDistance);
        // The first column holding the nearest distance is the index every kernel must report.
        int firstOfEqual = 0;
        while (all.at<std::int32_t>(i, firstOfEqual) != peerDistance)
            ++firstOfEqual;
        EXPECT_EQ(results[i].index, firstOfEqual);
    }
}

// Automatic is included so the kernel the search picks on its own is also checked.
const ScanKernel kKernels[] = {ScanKernel::Portable, ScanKernel::Avx2, ScanKernel::Avx512Vnni,
                               ScanKernel::Automatic};

class NearestNeighbourKernel : public testing::TestWithParam<ScanKernel> {
protected:
    void SetUp() override
    {
        // A kernel the processor cannot run is skipped, not failed.
        if (!NearestNeighbourSearch::isAvailable(GetParam()))
            GTEST_SKIP() << "this processor lacks the kernel's instructions";
    }
};

TEST_P(NearestNeighbourKernel, RandomBytesOfEveryValueMatchOpenCv)
{
    // Sizes around the 16-probe vector and the 64-probe tile, and around 4 references a step.
    const struct { int probes, references; } sizes[] = {{1, 1}, {15, 3}, {16, 4}, {17, 5}, {63, 7},
                                                       {64, 8}, {65, 9}, {130, 257}};
    // The seed rises for each matrix, so no two matrices repeat.
    unsigned seed = 1;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.probes << " x " << size.references);
        const cv::Mat probe = randomDescriptors(size.probes, seed++);
        const cv::Mat reference = randomDescriptors(size.references, seed++);
        expectMatchesPeer(probe, reference, INT_MAX, GetParam());
    }
}

TEST_P(NearestNeighbourKernel, LimitLeavesDistantProbesWithoutNeighbour)
{
    // Small bytes put roughly half of the nearest distances below the limit.
    const cv::Mat probe = randomDescriptors(100, 11, 40);
    const cv::Mat reference = randomDescriptors(50, 12, 40);
    expectMatchesPeer(probe, reference, kAcceptanceLimit, GetParam());
}

TEST_P(NearestNeighbourKernel, EqualDistancesKeepTheFirstReference)
{
    cv::Mat probe = randomDescriptors(20, 21);
    cv::Mat reference;
    // Reference rows are 5 random rows, then probe rows 0 to 9 at indices 5 to 14, then the same
    // rows again at 15 to 24.
    cv::vconcat(randomDescriptors(5, 22), probe.rowRange(0, 10), reference);
    cv::vconcat(reference, probe.rowRange(0, 10), reference);  // every exact match twice
    const auto results = scan(probe, reference, INT_MAX, GetParam());
    // Probe i has distance 0 at both 5 + i and 15 + i, and must report the earlier one, 5 + i.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(results[i].distance, 0);
        EXPECT_EQ(results[i].index, 5 + i);
    }
}

TEST_P(NearestNeighbourKernel, RealSiftDescriptorsMatchOpenCv)
{
    const cv::Mat probe = siftDescriptors("box_in_scene.png", 300);
    const cv::Mat reference = siftDescriptors("box.png", 300);
    if (probe.empty() || reference.empty())
        GTEST_SKIP() << "test images not installed";
    expectMatchesPeer(probe, reference, INT_MAX, GetParam());
    // The same descriptors are checked without a limit and with the acceptance limit.
    expectMatchesPeer(probe, reference, kAcceptanceLimit, GetParam());
}

TEST_P(NearestNeighbourKernel, NoReferenceGivesNoNeighbour)
{
    const cv::Mat probe = randomDescriptors(3, 31);
    // An empty Mat has zero rows, so scan hands the search a null pointer with a count of 0.
    for (const auto& result : scan(probe, cv::Mat(), kAcceptanceLimit, GetParam()))
        EXPECT_EQ(result.index, -1);
}

// Names each instance after its kernel. Every value other than the three listed is named
// Automatic.
std::string kernelName(const testing::TestParamInfo<ScanKernel>& info)
{
    switch (info.param) {
    case ScanKernel::Portable: return "Portable";
    case ScanKernel::Avx2: return "Avx2";
    case ScanKernel::Avx512Vnni: return "Avx512Vnni";
    default: return "Automatic";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, NearestNeighbourKernel, testing::ValuesIn(kKernels), kernelName);

TEST(NearestNeighbourThreads, ResultsDoNotDependOnThreadCount)
{
    // 1000 by 700 rows give the search enough probes to spread over threads.
    const cv::Mat probe = randomDescriptors(1000, 41);
    const cv::Mat reference = randomDescriptors(700, 42);
    const int saved = cv::getNumThreads();
    cv::setNumThreads(1);
    const auto single = scan(probe, reference, INT_MAX, ScanKernel::Automatic);
    cv::setNumThreads(8);
    const auto eight = scan(probe, reference, INT_MAX, ScanKernel::Automatic);
    // The thread count is restored before the checks, so a failure cannot leave it changed.
    cv::setNumThreads(saved);
    // Only distance and index are compared between the two runs. The second distance is not
    // compared.
    for (std::size_t i = 0; i < single.size(); ++i) {
        EXPECT_EQ(single[i].distance, eight[i].distance);
        EXPECT_EQ(single[i].index, eight[i].index);
    }
}

}  // namespace
