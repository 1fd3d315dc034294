// The static background model and otsuThreshold's threshold, checked against OpenCV.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../src/segmentation/otsu.h"
#include "../src/segmentation/static_background.h"

namespace {

using Histogram = std::array<uint32_t, qv::kOtsuLevels>;

// An 8-bit image whose pixels have exactly the counts of h.
cv::Mat imageOf(const Histogram& h)
{
    std::vector<uint8_t> pixels;
    for (int level = 0; level < qv::kOtsuLevels; ++level)
        pixels.insert(pixels.end(), h[level], static_cast<uint8_t>(level));
    // Each level is repeated h[level] times, so an all-zero histogram gives an empty vector;
    // Mat(pixels, true) copies the bytes into a column, and reshape(1, 1) lays them out as one row
    // of one channel.
    return cv::Mat(pixels, true).reshape(1, 1);
}

int openCvOtsu(const Histogram& h)
{
    cv::Mat binary;
    // With THRESH_OTSU OpenCV ignores the threshold argument of 0 and returns the level it chose
    // as a double; the binary image is thrown away and only that level is compared.
    return static_cast<int>(cv::threshold(imageOf(h), binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
}

// Counts each pixel once, reading one byte per pixel, so gray must be single-channel 8-bit as
// cv::IMREAD_GRAYSCALE gives.
Histogram histogramOf(const cv::Mat& gray)
{
    Histogram h{};
    for (int y = 0; y < gray.rows; ++y)
        for (int x = 0; x < gray.cols; ++x)
            ++h[gray.at<uint8_t>(y, x)];
    return h;
}

TEST(SegOtsu, FixedHistograms)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> counts;
        int threshold;
    };
    // Each case lists only its non-empty bins; the expected values include the empty and one-bin
    // histograms, where the threshold is 0.
    const Case cases[] = {
        {"empty", {}, 0},
        {"one bin", {{77, 1000}}, 0},
        {"two equal peaks, nothing between: the first separating level", {{10, 500}, {200, 500}}, 10},
        {"extremes", {{0, 3}, {255, 3}}, 0},
        {"three levels", {{20, 100}, {21, 100}, {220, 100}}, 21},
    };
    for (const Case& c : cases) {
        // Value-initialised, so every level a case does not list stays at zero.
        Histogram h{};
        for (auto [level, count] : c.counts)
            h[level] = count;
        EXPECT_EQ(qv::otsuThreshold(h), c.threshold) << c.name;
    }
}

TEST(SegOtsu, EqualsOpenCvOnRandomHistograms)
{
    // A fixed seed makes all 200 histograms the same on every run, so a failing trial number can
    // be reproduced.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 255);
    std::uniform_int_distribution<int> spread(2, 40);
    std::uniform_int_distribution<int> pixels(200, 5000);
    for (int trial = 0; trial < 200; ++trial) {
        Histogram h{};
        // A mixture of two or three noisy modes, like a difference image.
        const int modes = 2 + trial % 2;
        for (int m = 0; m < modes; ++m) {
            std::normal_distribution<double> mode(level(random), spread(random));
            for (int i = pixels(random); i > 0; --i)
                ++h[std::clamp(static_cast<int>(mode(random)), 0, 255)];
        }
        // ASSERT ends the test at the first disagreeing trial instead of flooding the log.
        ASSERT_EQ(qv::otsuThreshold(h), openCvOtsu(h)) << "trial " << trial;
    }
}

TEST(SegOtsu, EqualsOpenCvOnSamplePictures)
{
    int compared = 0;
    for (const char* name : {"fruits.jpg", "sudoku.png", "baboon.jpg", "box.png", "graf1.png", "smarties.png"}) {
        const std::string path = std::string(TX_TEST_DATA_DIR) + "/" + name;
        const cv::Mat gray = cv::imread(path, cv::IMREAD_GRAYSCALE);
        // A picture that cannot be read is skipped rather than failed.
        if (gray.empty())
            continue;
        cv::Mat binary;
        const double expected = cv::threshold(gray, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        EXPECT_EQ(qv::otsuThreshold(histogramOf(gray)), static_cast<int>(expected)) << name;
        ++compared;
    }
    // With no picture compared the test reports itself skipped, so a missing data folder is not
    // mistaken for a pass.
    if (compared == 0)
        GTEST_SKIP() << "no sample pictures in " << TX_TEST_DATA_DIR;
}

class SegStaticBackground : public ::testing::Test {
protected:
    static constexpr int kWidth = 8;
    static constexpr int kHeight = 4;
    // Every test starts from a freshly initialised 8 x 4 model.
    void SetUp() override { model.Init(kWidth, kHeight, 3); }

    // A uniform three-channel 8-bit frame of the given colour, matching the model's size.
    static cv::Mat frame(cv::Scalar bgr) { return cv::Mat(kHeight, kWidth, CV_8UC3, bgr); }

    qv::StaticBackGround model;
};

TEST_F(SegStaticBackground, InitAndStartSetTheBackground)
{
    EXPECT_EQ(model.Background().type(), CV_32FC3);
    // countNonZero takes only single-channel input, hence reshape(1) to view the three float
    // channels as one.
    EXPECT_EQ(cv::countNonZero(model.Background().reshape(1)), 0);
    model.Start(nullptr);
    EXPECT_EQ(cv::countNonZero(model.Background().reshape(1)), 0);
    const cv::Mat f = frame({10, 20, 30});
    model.Start(&f);
    cv::Mat back;
    model.CopyTo8Bit(back);
    // An infinity norm of 0 means every channel of every pixel came back exactly as the frame that
    // started the model.
    EXPECT_EQ(cv::norm(back, f, cv::NORM_INF), 0.0);
}

TEST_F(SegStaticBackground, DifferenceIsTheLargestChannelDifferenceAgainstTruncatedBackground)
{
    std::mt19937 random(5);
    cv::Mat a(kHeight, kWidth, CV_8UC3);
    cv::Mat b(kHeight, kWidth, CV_8UC3);
    cv::randu(a, 0, 256);
    cv::randu(b, 0, 256);
    model.Start(&a);
    cv::Mat difference;
    int threshold = -1;
    model.Difference(b, difference, &threshold);

    // Peer: OpenCV's absolute difference, then the largest channel.
    cv::Mat absolute;
    cv::absdiff(a, b, absolute);
    // Viewing the 8 x 4 x 3 difference as 32 rows of 3 columns lets REDUCE_MAX along dimension 1
    // keep each pixel's largest channel, giving a 32 x 1 column.
    cv::Mat expected = absolute.reshape(1, kHeight * kWidth);
    cv::reduce(expected, expected, 1, cv::REDUCE_MAX);
    EXPECT_EQ(cv::norm(difference.reshape(1, kHeight * kWidth), expected, cv::NORM_INF), 0.0);
    const auto& h = model.DifferenceHistogram();
    EXPECT_EQ(threshold, qv::otsuThreshold(h));
    // The histogram holds exactly one count per pixel, so its total is 8 * 4 = 32.
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0u), static_cast<unsigned>(kWidth * kHeight));

    // A background of 10.9 counts as 10: a frame of 12 differs by 2, not 1.
    model.Start(nullptr);
    model.Shift(10.9, 10.9, 10.9);
    model.Difference(frame({12, 12, 12}), difference, &threshold);
    EXPECT_EQ(difference.at<uint8_t>(0, 0), 2);
}

TEST_F(SegStaticBackground, MasksAroundTheThreshold)
{
    struct Case {
        int threshold;
        bool flag;
        int difference;
        int object;
        int update;
        int found;
    };
    // The difference image is uniform, so pixel (1, 1) stands for every pixel and found is 0 or 1;
    // the object cut-off is integer threshold * 8 / 10, so 12 for 16 and 16 for 20.
    const Case cases[] = {
        {15, true, 200, 0, 0, 0},    // threshold 15 is noise: never an object
        {16, true, 13, 255, 255, 1}, // 16 finds objects: 13 > 16 * 8 / 10 = 12
        {16, true, 12, 0, 255, 0},
        {20, true, 17, 255, 255, 1}, // 17 > 16: object, but 17 <= 20: still learnt
        {20, true, 16, 0, 255, 0},   // 16 is not above 16
        {20, true, 21, 255, 0, 1},   // above the threshold: not learnt
        {20, false, 200, 0, 255, 0}, // without the flag nothing is object and all is learnt
    };
    for (const Case& c : cases) {
        const cv::Mat difference(kHeight, kWidth, CV_8UC1, cv::Scalar(c.difference));
        cv::Mat update;
        cv::Mat object;
        int found = -1;
        model.Masks(difference, update, object, c.flag, c.threshold, &found);
        const std::string what = "threshold " + std::to_string(c.threshold) + " difference " +
                                 std::to_string(c.difference);
        EXPECT_EQ(object.at<uint8_t>(1, 1), c.object) << what;
        EXPECT_EQ(update.at<uint8_t>(1, 1), c.update) << what;
        EXPECT_EQ(found, c.found) << what;
    }
}

TEST_F(SegStaticBackground, UpdateLearnsOnlyUnderTheMask)
{
    const cv::Mat start = frame({100, 100, 100});
    model.Start(&start);
    const cv::Mat bright = frame({200, 0, 100});
    // An all-zero mask learns nothing, so the background stays at exactly 100.
    model.Update(bright, cv::Mat::zeros(kHeight, kWidth, CV_8UC1));
    EXPECT_EQ(cv::norm(model.Background(), cv::Mat(kHeight, kWidth, CV_32FC3, cv::Scalar(100, 100, 100)),
                       cv::NORM_INF),
              0.0);

    cv::Mat mask = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
    mask.at<uint8_t>(2, 3) = 1;
    model.Update(bright, mask);
    const auto learnt = model.Background().at<cv::Vec3f>(2, 3);
    EXPECT_FLOAT_EQ(learnt[0], 100.5f);  // alpha 0.005 of the way to 200
    EXPECT_FLOAT_EQ(learnt[1], 99.5f);
    EXPECT_FLOAT_EQ(learnt[2], 100.0f);
    // The neighbouring pixel outside the mask is untouched.
    EXPECT_EQ(model.Background().at<cv::Vec3f>(2, 2), cv::Vec3f(100, 100, 100));
}

TEST_F(SegStaticBackground, ComposeShiftAndCopy)
{
    cv::Mat mask(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    mask.at<uint8_t>(0, 0) = 255;
    mask.at<uint8_t>(0, 1) = 100;  // marked blobs show as background
    const cv::Mat f = frame({1, 2, 3});
    cv::Mat out;
    // Pixels marked 255 take the frame; every other value, such as 100 or 0, shows the given
    // background colour, whose 128.7 comes out as 128.
    model.Compose(mask, f, out, 128.7, 128, 128);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(out.at<cv::Vec3b>(3, 7), cv::Vec3b(128, 128, 128));

    model.Start(&f);
    // From the frame's (1, 2, 3): 1 - 5 = -4 saturates to 0, 2.4 rounds to 2, and 303 saturates to
    // 255.
    model.Shift(-5, 0.4, 300);
    cv::Mat copy;
    model.CopyTo8Bit(copy);
    EXPECT_EQ(copy.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 2, 255));  // rounded and saturated
}

}  // namespace
