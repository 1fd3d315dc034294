// Blob analysis of object masks: labelling against OpenCV's connected
// components and the rules that drop blobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../src/segmentation/blob_table.h"

namespace {

using qv::BlobTable;

std::vector<int> sortedSizes(std::vector<int> sizes)
{
    std::sort(sizes.rbegin(), sizes.rend());
    return sizes;
}

// Checks our labels against OpenCV's 4-connected components: the same number
// of blobs, the same sizes, and one of our labels for each of theirs.
void expectSameComponents(BlobTable& table, const cv::Mat& mask, const std::string& what)
{
    const int count = table.Label(mask);
    cv::Mat peerLabels, stats, centroids;
    const int peerCount = cv::connectedComponentsWithStats(mask, peerLabels, stats, centroids, 4, CV_32S) - 1;
    ASSERT_EQ(count, peerCount) << what;

    std::vector<int> sizes(count, 0);
    std::vector<int> peerSizes;
    for (int i = 1; i <= peerCount; ++i)
        peerSizes.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
    std::map<int, int> ourOf;  // peer label -> our label
    const cv::Mat& labels = table.Labels();
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x) {
            const int ours = labels.at<int32_t>(y, x);
            const int theirs = peerLabels.at<int32_t>(y, x);
            ASSERT_EQ(ours == 0, theirs == 0) << what;
            if (ours == 0)
                continue;
            ASSERT_LE(ours, count) << what;
            ++sizes[ours - 1];
            const auto [it, inserted] = ourOf.emplace(theirs, ours);
            ASSERT_EQ(it->second, ours) << what << ": a blob of OpenCV's split in two";
        }
    }
    EXPECT_EQ(sortedSizes(sizes), sortedSizes(peerSizes)) << what;
}

TEST(SegBlobTable, LabelsEqualOpenCvComponentsOnRandomMasks)
{
    std::mt19937 random(3);
    BlobTable table;
    for (int density : {5, 30, 50, 70}) {
        cv::Mat noise(61, 83, CV_8UC1);
        cv::randu(noise, 0, 100);
        cv::Mat mask = noise < density;  // 255 / 0
        expectSameComponents(table, mask, "density " + std::to_string(density));
    }
    // Spirals and U shapes join labels late in the scan.
    cv::Mat shapes = cv::Mat::zeros(40, 40, CV_8UC1);
    for (int i = 0; i < 8; ++i)
        cv::line(shapes, {4 + 4 * i, 2}, {4 + 4 * i, 30 + (i % 2) * 6}, cv::Scalar(255));
    cv::line(shapes, {4, 36}, {36, 36}, cv::Scalar(255));
    expectSameComponents(table, shapes, "combs");
    expectSameComponents(table, cv::Mat::zeros(5, 5, CV_8UC1), "empty");
    expectSameComponents(table, cv::Mat(5, 5, CV_8UC1, cv::Scalar(1)), "full");
}

TEST(SegBlobTable, LabelsEqualOpenCvComponentsOnASamplePicture)
{
    const cv::Mat gray = cv::imread(std::string(TX_TEST_DATA_DIR) + "/sudoku.png", cv::IMREAD_GRAYSCALE);
    if (gray.empty())
        GTEST_SKIP() << "no sudoku.png";
    cv::Mat mask;
    cv::adaptiveThreshold(gray, mask, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 11, 5);
    BlobTable table;
    expectSameComponents(table, mask, "sudoku");
}

class SegBlobTableProcess : public ::testing::Test {
protected:
    static constexpr int kWidth = 60;
    static constexpr int kHeight = 40;

    void SetUp() override
    {
        table.SetImageSize(kWidth, kHeight);
        // A frame whose brightness spreads from 20 to 220, so the distance
        // limit is (220 - 20) x 56 / 200 = 56.
        frame.create(kHeight, kWidth, CV_8UC3);
        for (int x = 0; x < kWidth; ++x)
            frame.col(x).setTo(cv::Scalar::all(20 + 200 * x / (kWidth - 1)));
        background = frame.clone();
        objectMask = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
        updateMask = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
    }

    // A blob of the given pixel count in the rows from y, with the frame made
    // far from the background (or equal to it) there.
    void addBlob(int y, int pixels, bool likeBackground)
    {
        for (int i = 0; i < pixels; ++i) {
            const int row = y + i / 10;
            const int col = 5 + i % 10;
            objectMask.at<uint8_t>(row, col) = 255;
            if (!likeBackground)
                frame.at<cv::Vec3b>(row, col) = background.at<cv::Vec3b>(row, col) + cv::Vec3b(100, 100, 100);
        }
    }

    int marked(int y) const { return objectMask.at<uint8_t>(y, 5); }

    void process()
    {
        planes.Make(frame.size());
        planes.Fill(frame);
        table.Process(frame, planes, objectMask, updateMask, background, BlobTable::kMinBlobSize);
    }

    BlobTable table;
    qv::HsvPlanes planes;
    cv::Mat frame, background, objectMask, updateMask;
};

TEST_F(SegBlobTableProcess, SizeLimitOnBothSides)
{
    addBlob(0, 29, false);
    addBlob(10, 30, false);
    addBlob(20, 31, false);
    process();
    EXPECT_EQ(marked(0), BlobTable::kMarked);  // 29 pixels: a speck
    EXPECT_EQ(marked(10), 255);
    EXPECT_EQ(marked(20), 255);
    ASSERT_EQ(table.Records().size(), 3u);
    EXPECT_EQ(table.Records()[0].pixelCount, 31);  // largest first
    EXPECT_EQ(table.Records()[2].pixelCount, 29);
    // Distance sqrt(3 x 100^2) = 173.2, truncated.
    EXPECT_EQ(table.Records()[0].colorDistance, 173);
}

TEST_F(SegBlobTableProcess, BackgroundColouredBlobsAreDropped)
{
    addBlob(0, 100, true);
    addBlob(20, 100, false);
    process();
    // 5 % of 2400 pixels = 3 columns of 40: the third darkest and brightest.
    EXPECT_EQ(table.LowValue(), 26);
    EXPECT_EQ(table.HighValue(), 213);
    EXPECT_EQ(marked(0), BlobTable::kMarked);
    EXPECT_EQ(marked(20), 255);
}

TEST_F(SegBlobTableProcess, FlatFrameDropsNothingForItsColour)
{
    frame.setTo(cv::Scalar::all(90));
    background = frame.clone();
    addBlob(0, 100, true);
    process();
    EXPECT_EQ(table.LowValue(), table.HighValue());  // the limit is 0
    EXPECT_EQ(marked(0), 255);
}

TEST_F(SegBlobTableProcess, UpdateMaskIsErodedThreeTimes)
{
    updateMask.setTo(0);
    updateMask(cv::Rect(10, 10, 20, 20)).setTo(255);
    process();
    cv::Mat expected = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
    expected(cv::Rect(13, 13, 14, 14)).setTo(255);
    EXPECT_EQ(cv::norm(updateMask, expected, cv::NORM_INF), 0.0);
}

}  // namespace
