// Colour histograms: the blob, accumulation and back-projection against
// OpenCV, the probability combination and the histogram picture.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../src/segmentation/color_hist.h"
#include "../src/segmentation/histogram_picture.h"
#include "../src/segmentation/prob_density.h"
#include "lumidor/error_status.h"

namespace {

using Blob = std::vector<uint8_t>;
using qv::ColorHist;
using Status = qv::ColorHistogramBlobStatus;

// 30 header bytes (6 magic, two 4-byte bin counts at 6 and 10, four 4-byte range floats at 14 to
// 26) plus 16 x 16 float bins of 4 bytes: 30 + 1024 = 1054.
constexpr uint32_t kBlobSize = 1054;

// Sizes the buffer from GetSize, so a size mismatch between GetSize and Save shows up as a failed
// Save.
Blob save(const ColorHist& h)
{
    Blob blob(h.GetSize());
    EXPECT_TRUE(h.Save(blob.data(), static_cast<uint32_t>(blob.size())));
    return blob;
}

// Writes little-endian: byte i takes bits 8i to 8i + 7, so 16 becomes 16, 0, 0, 0, the bytes the
// layout test expects for each bin count.
void putU32(Blob& blob, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        blob[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the float's bits unchanged, so NaN and infinity reach the blob exactly as given.
void putFloat(Blob& blob, size_t offset, float v) { putU32(blob, offset, std::bit_cast<uint32_t>(v)); }

// Reads back the little-endian order that putU32 writes.
float getFloat(const Blob& blob, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(blob[offset + i]) << (8 * i);
    return std::bit_cast<float>(v);
}

// A BGR picture with plenty of colours: a sample when there is one.
cv::Mat colourfulFrame()
{
    // Without the sample, uniform noise stands in so the tests still run; both paths end at 160 x
    // 120, so N = 19200 pixels in the totals below.
    cv::Mat bgr = cv::imread(std::string(TX_TEST_DATA_DIR) + "/fruits.jpg", cv::IMREAD_COLOR);
    if (bgr.empty()) {
        bgr.create(120, 160, CV_8UC3);
        cv::randu(bgr, 0, 256);
    }
    cv::resize(bgr, bgr, cv::Size(160, 120), 0, 0, cv::INTER_AREA);
    return bgr;
}

qv::HsvPlanes planesOf(const cv::Mat& bgr)
{
    qv::HsvPlanes planes;
    planes.Make(bgr.size());
    planes.Fill(bgr);
    return planes;
}

// A histogram that has learnt a picture, so its bins are fractional.
ColorHist learntHistogram()
{
    // The second pass mixes the first pass in as weighted history and rescales the total, which
    // leaves fractional bins, unlike the whole counts of one pass.
    const cv::Mat bgr = colourfulFrame();
    const qv::HsvPlanes planes = planesOf(bgr);
    ColorHist h;
    const cv::Mat all(bgr.size(), CV_8UC1, cv::Scalar(255));
    h.Accumulate(planes, all, 30, 20);
    h.Accumulate(planes, all, 30, 20);
    return h;
}

// A new histogram must save 16 x 16 bins, hue range 0 to 180, saturation range 0 to 255 and
// all-zero bins.
TEST(SegColorHistBlob, NewHistogramLayout)
{
    const ColorHist h;
    EXPECT_EQ(h.GetSize(), kBlobSize);
    const Blob blob = save(h);
    ASSERT_EQ(blob.size(), kBlobSize);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), "v1r1ch");
    const Blob counts = {16, 0, 0, 0, 16, 0, 0, 0};
    EXPECT_TRUE(std::equal(counts.begin(), counts.end(), blob.begin() + 6));
    EXPECT_EQ(getFloat(blob, 14), 0.0f);
    EXPECT_EQ(getFloat(blob, 18), 180.0f);
    EXPECT_EQ(getFloat(blob, 22), 0.0f);
    EXPECT_EQ(getFloat(blob, 26), 255.0f);
    EXPECT_TRUE(std::all_of(blob.begin() + 30, blob.end(), [](uint8_t b) { return b == 0; }));

    // Save refuses a buffer even one byte short of GetSize.
    Blob small(kBlobSize - 1);
    EXPECT_FALSE(h.Save(small.data(), kBlobSize - 1));
}

// Loading and saving again must give the same bytes, so Load keeps every bin value bit for bit.
TEST(SegColorHistBlob, SaveLoadSaveIsByteIdentical)
{
    const ColorHist learnt = learntHistogram();
    const Blob first = save(learnt);
    // Bins are stored hue major: bin (hue 3, saturation 5) at 30 + 4 * (3 * 16 + 5).
    EXPECT_EQ(getFloat(first, 30 + 4 * (3 * 16 + 5)), learnt.Bins().at<float>(3, 5));

    ColorHist loaded;
    ASSERT_EQ(loaded.Load(first.data(), kBlobSize), Status::kOk);
    EXPECT_EQ(cv::norm(loaded.Bins(), learnt.Bins(), cv::NORM_INF), 0.0);
    EXPECT_EQ(save(loaded), first);

    // A longer buffer reads the same blob.
    Blob longer = first;
    // The 100 padding bytes of 0xEE must be ignored; Load reads only the first kBlobSize bytes.
    longer.resize(kBlobSize + 100, 0xEE);
    ColorHist fromLonger;
    ASSERT_EQ(fromLonger.Load(longer.data(), static_cast<uint32_t>(longer.size())), Status::kOk);
    EXPECT_EQ(save(fromLonger), first);
}

TEST(SegColorHistBlob, RefusedBlobsLeaveTheHistogramUnchanged)
{
    const Blob good = save(learntHistogram());
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Blob&)> spoil;
        uint32_t length;  // 0: the whole blob
        Status status;
    };
    // Lengths under 6 or a changed magic byte give kNoMagic; every later problem (short header or
    // bins, bin counts other than 16 x 16, bad ranges, bins that are NaN, infinite or negative)
    // gives kInvalid.
    const Case cases[] = {
        {"no bytes", [](Blob&) {}, 1, Status::kNoMagic},
        {"magic cut short", [](Blob&) {}, 5, Status::kNoMagic},
        {"wrong magic", [](Blob& b) { b[5] = 'H'; }, 0, Status::kNoMagic},
        {"magic only", [](Blob&) {}, 6, Status::kInvalid},
        {"header cut short", [](Blob&) {}, 29, Status::kInvalid},
        {"header only", [](Blob&) {}, 30, Status::kInvalid},
        {"last bin cut short", [](Blob&) {}, kBlobSize - 1, Status::kInvalid},
        {"8 hue bins", [](Blob& b) { putU32(b, 6, 8); }, 0, Status::kInvalid},
        {"17 saturation bins", [](Blob& b) { putU32(b, 10, 17); }, 0, Status::kInvalid},
        {"negative bins", [](Blob& b) { putU32(b, 6, static_cast<uint32_t>(-16)); }, 0, Status::kInvalid},
        {"huge bins", [](Blob& b) { putU32(b, 6, 0x40000000); putU32(b, 10, 0x40000000); }, 0, Status::kInvalid},
        {"zero bins", [](Blob& b) { putU32(b, 6, 0); putU32(b, 10, 0); }, 0, Status::kInvalid},
        {"hue range NaN", [&](Blob& b) { putFloat(b, 14, nan); }, 0, Status::kInvalid},
        {"hue range infinite", [&](Blob& b) { putFloat(b, 18, inf); }, 0, Status::kInvalid},
        {"hue range empty", [](Blob& b) { putFloat(b, 18, 0.0f); }, 0, Status::kInvalid},
        {"saturation range reversed", [](Blob& b) { putFloat(b, 22, 300.0f); }, 0, Status::kInvalid},
        {"bin NaN", [&](Blob& b) { putFloat(b, 30 + 4 * 17, nan); }, 0, Status::kInvalid},
        {"bin infinite", [&](Blob& b) { putFloat(b, kBlobSize - 4, inf); }, 0, Status::kInvalid},
        {"bin negative", [](Blob& b) { putFloat(b, 30, -1.0f); }, 0, Status::kInvalid},
    };
    for (const Case& c : cases) {
        Blob blob = good;
        c.spoil(blob);
        const uint32_t length = c.length ? c.length : kBlobSize;
        // Exactly length bytes, so the sanitizers see any read beyond them.
        Blob exact(blob.begin(), blob.begin() + length);
        ColorHist h;
        // A bin set to 42 before Load makes the unchanged check meaningful: a Load that wrote any
        // bins before refusing would change the saved bytes.
        h.Bins().at<float>(2, 2) = 42.0f;
        const Blob before = save(h);
        EXPECT_EQ(h.Load(exact.data(), length), c.status) << c.name;
        EXPECT_EQ(save(h), before) << c.name;
    }
}

TEST(SegColorHistBlob, EveryBitFlipGivesAStatusOrARoundTrip)
{
    const Blob good = save(learntHistogram());
    int refused = 0;
    // Flips every bit of the 30 header bytes, then every 13th bit through the bins to keep the run
    // short.
    for (size_t bit = 0; bit < good.size() * 8; bit += (bit < 30 * 8 ? 1 : 13)) {
        Blob flipped = good;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ColorHist h;
        const Status status = h.Load(flipped.data(), static_cast<uint32_t>(flipped.size()));
        // An accepted blob must save back to exactly the flipped bytes, so nothing accepted is
        // silently altered.
        if (status == Status::kOk)
            EXPECT_EQ(save(h), flipped) << "bit " << bit;
        else
            ++refused;
    }
    EXPECT_GT(refused, 48);  // at least every flip of the magic
}

// Peer counts: OpenCV's histogram of the 8-bit HSV image under mask, without
// pixels darker than 30.
cv::Mat openCvCounts(const cv::Mat& bgr, const cv::Mat& mask)
{
    // The peer drops pixels whose HSV value is below 30 and uses the 8-bit hue range 0 to 180, 16
    // bins on each axis.
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    cv::Mat bright;
    cv::inRange(hsv, cv::Scalar(0, 0, 30), cv::Scalar(255, 255, 255), bright);
    cv::Mat peerMask;
    cv::bitwise_and(mask, bright, peerMask);
    const int channels[] = {0, 1};
    const int sizes[] = {16, 16};
    const float hue[] = {0, 180};
    const float saturation[] = {0, 255};
    const float* ranges[] = {hue, saturation};
    cv::Mat counts;
    cv::calcHist(&hsv, 1, channels, peerMask, counts, 2, sizes, ranges);
    return counts;
}

TEST(SegColorHist, AccumulateIntoEmptyHistogramEqualsOpenCvCounts)
{
    const cv::Mat bgr = colourfulFrame();
    const qv::HsvPlanes planes = planesOf(bgr);
    cv::Mat mask(bgr.size(), CV_8UC1, cv::Scalar(0));
    cv::circle(mask, {80, 60}, 50, cv::Scalar(255), cv::FILLED);

    ColorHist h;
    h.Accumulate(planes, mask, 30, 20);

    cv::Mat counts = openCvCounts(bgr, mask);
    // Accumulate scales its total to the frame's pixel count, so the peer counts are scaled to the
    // same total before comparing.
    counts *= static_cast<double>(bgr.total()) / cv::sum(counts)[0];
    EXPECT_LT(cv::norm(h.Bins(), counts, cv::NORM_INF), 1e-2);
    EXPECT_NEAR(cv::sum(h.Bins())[0], static_cast<double>(bgr.total()), 1e-1);
}

TEST(SegColorHist, AccumulateKeepsFractionalHistoryWeighedTwentyToOne)
{
    const cv::Mat bgr = colourfulFrame();
    const qv::HsvPlanes planes = planesOf(bgr);
    const double n = static_cast<double>(bgr.total());
    ColorHist h;
    // The history totals 2, so after rescaling to N = 19200 the bins become 0.75 x 19200 = 14400
    // and 0.25 x 19200 = 4800.
    h.Bins().at<float>(0, 0) = 1.5f;  // history with a total of 2
    h.Bins().at<float>(7, 9) = 0.5f;

    // An empty mask only rescales the history to a total of N.
    h.Accumulate(planes, cv::Mat::zeros(bgr.size(), CV_8UC1), 30, 20);
    EXPECT_NEAR(h.Bins().at<float>(0, 0), 0.75 * n, 1e-2);
    EXPECT_NEAR(h.Bins().at<float>(7, 9), 0.25 * n, 1e-2);
    EXPECT_NEAR(cv::sum(h.Bins())[0], n, 1e-1);

    // A frame: (20 x history + counts) scaled back to N.
    const cv::Mat history = h.Bins().clone();
    const cv::Mat all(bgr.size(), CV_8UC1, cv::Scalar(255));
    h.Accumulate(planes, all, 30, 20);
    const cv::Mat counts = openCvCounts(bgr, all);
    // The old bins are weighed 20 against one frame of counts, then the sum is scaled back to a
    // total of N.
    cv::Mat expected = history * 20.0 + counts;
    expected *= n / cv::sum(expected)[0];
    EXPECT_LT(cv::norm(h.Bins(), expected, cv::NORM_INF), 1e-2);
}

TEST(SegColorHist, BackProjectionReadsTheBinOfEachPixel)
{
    ColorHist h;
    h.Bins().at<float>(0, 0) = 3.0f;
    h.Bins().at<float>(8, 15) = 7.5f;
    // Pixels given directly as float planes: (hue, saturation, value).
    struct Pixel {
        float hue, saturation;
        float expected;
    };
    // Bins are 180 / 16 = 11.25 hue and 255 / 16 = 15.94 saturation wide: hue 90 falls in bin 8,
    // saturation 254 in bin 15.
    const Pixel pixels[] = {
        {0, 0, 3.0f},      {11.24f, 15.9f, 3.0f}, {11.25f, 0, 0.0f},  // bin edges of 180/16 and 255/16
        {90, 254, 7.5f},   {90, 255, 0.0f},        // saturation 255 lies outside [0, 255)
        {180, 0, 0.0f},
    };
    cv::Mat bgr(1, static_cast<int>(std::size(pixels)), CV_8UC3, cv::Scalar(0, 0, 0));
    qv::HsvPlanes planes = planesOf(bgr);
    for (int i = 0; i < bgr.cols; ++i) {
        // Writing the float planes directly bypasses Fill, so the black BGR picture only sets the
        // size.
        const_cast<cv::Mat&>(planes.Hue()).at<float>(0, i) = pixels[i].hue;
        const_cast<cv::Mat&>(planes.Saturation()).at<float>(0, i) = pixels[i].saturation;
    }
    cv::Mat projection;
    h.BackProject(planes, projection);
    ASSERT_EQ(projection.type(), CV_32FC1);
    for (int i = 0; i < bgr.cols; ++i)
        EXPECT_EQ(projection.at<float>(0, i), pixels[i].expected) << "pixel " << i;
}

class SegProbDensity : public ::testing::Test {
protected:
    // The error status is shared, so it is cleared around each test to keep one test's error from
    // showing in another.
    void SetUp() override { tarvex::Lumidor::cvSetErrStatus(0); }
    void TearDown() override { tarvex::Lumidor::cvSetErrStatus(0); }
    ColorHist background, foreground, probability;
};

TEST_F(SegProbDensity, CombinesExcessRelativeToLargestAndToOwnValue)
{
    struct Bin {
        int i, j;
        float f, g;
    };
    // Bin 0 has the largest excess M = 80.
    const Bin bins[] = {{0, 0, 20, 100}, {1, 1, 10, 50}, {2, 2, 60, 50}, {3, 3, 0, FLT_EPSILON}, {4, 4, 5, 0}};
    for (const Bin& b : bins) {
        background.Bins().at<float>(b.i, b.j) = b.f;
        foreground.Bins().at<float>(b.i, b.j) = b.g;
    }
    // Prefilling with 99 shows that bins without excess are written as 0, not left alone.
    probability.Bins().setTo(99);
    qv::ColorHistHSF::CalcProbDensityMinHistVal(&background, &foreground, &probability, 255, FLT_EPSILON);
    ASSERT_EQ(tarvex::Lumidor::cvGetErrStatus(), 0);
    const cv::Mat& p = probability.Bins();
    // With scale 255 and M = 80: bin 0 gives (1020 + 204) / 3 = 408, bin 1 gives (510 + 204) / 3 =
    // 238.
    EXPECT_FLOAT_EQ(p.at<float>(0, 0), (4 * 255.0 * 80 / 80 + 255.0 * 80 / 100) / 3);
    EXPECT_FLOAT_EQ(p.at<float>(1, 1), (4 * 255.0 * 40 / 80 + 255.0 * 40 / 50) / 3);
    EXPECT_EQ(p.at<float>(2, 2), 0.0f);  // more background than foreground
    EXPECT_EQ(p.at<float>(3, 3), 0.0f);  // not above the minimum
    EXPECT_EQ(p.at<float>(4, 4), 0.0f);
    EXPECT_EQ(p.at<float>(9, 9), 0.0f);  // empty bins are written too
}

TEST_F(SegProbDensity, NoForegroundExcessGivesZeroEverywhere)
{
    // Every bin has 5 less foreground than background, so there is no positive excess anywhere and
    // every bin must become 0.
    background.Bins().setTo(10);
    foreground.Bins().setTo(5);
    probability.Bins().setTo(1);
    qv::ColorHistHSF::CalcProbDensityMinHistVal(&background, &foreground, &probability, 255, FLT_EPSILON);
    EXPECT_EQ(tarvex::Lumidor::cvGetErrStatus(), 0);
    EXPECT_EQ(cv::countNonZero(probability.Bins()), 0);
}

TEST_F(SegProbDensity, ErrorsAreRaisedOnTheStatus)
{
    ColorHist doubles;
    doubles.Bins() = cv::Mat::zeros(16, 16, CV_64FC1);
    ColorHist narrow;
    // Eight hue bins give a probability histogram whose shape differs from the 16 x 16 inputs.
    narrow.Init(8, 16, 0, 180, 0, 255);
    struct Case {
        const char* name;
        const ColorHist* background;
        const ColorHist* foreground;
        ColorHist* probability;
        double scale;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"scale 0", &background, &foreground, &probability, 0, cv::Error::StsOutOfRange, "scale must be positive"},
        {"null", nullptr, &foreground, &probability, 255, cv::Error::StsBadArg, "Invalid histogram pointer[s]"},
        {"double bins", &background, &doubles, &probability, 255, cv::Error::StsUnsupportedFormat,
         "All histograms must have 32fC1 type"},
        {"other shape", &background, &foreground, &narrow, 255, cv::Error::StsBackTrace, "Inner function failed."},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so the status, message and function name read after it come
        // from that call alone.
        tarvex::Lumidor::cvSetErrStatus(0);
        qv::ColorHistHSF::CalcProbDensityMinHistVal(c.background, c.foreground, c.probability, c.scale, FLT_EPSILON);
        const auto& info = tarvex::Lumidor::GetErrStatusInfo();
        EXPECT_EQ(info.status, c.status) << c.name;
        EXPECT_EQ(info.message, c.message) << c.name;
        EXPECT_EQ(info.functionName, "ColorHistHSF::CalcProbDensityMinHistVal") << c.name;
    }
}

TEST(SegHistogramPicture, ScalesTheLargestBinTo255)
{
    ColorHist h;
    h.Bins().at<float>(0, 0) = 10.0f;
    h.Bins().at<float>(15, 15) = 5.0f;
    // The largest bin, 10, maps to 255, so 5 gives 127.5, which rounds to 128.
    h.Bins().at<float>(3, 4) = 0.2f;  // 5.1 rounds to 5
    cv::Mat picture(20, 30, CV_8UC1, cv::Scalar(77));
    qv::DrawHistogram(picture, h);
    EXPECT_EQ(picture.at<uint8_t>(0, 0), 255);
    EXPECT_EQ(picture.at<uint8_t>(15, 15), 128);
    EXPECT_EQ(picture.at<uint8_t>(3, 4), 5);
    // The picture is prefilled with 77, so three nonzero pixels show that every pixel outside the
    // three bins, including those beyond the 16 x 16 bins, is set to 0.
    EXPECT_EQ(cv::countNonZero(picture), 3);  // the rest cleared

    // An empty histogram stays black; a picture smaller than the bins takes
    // the bins that fit.
    qv::DrawHistogram(picture, ColorHist());
    EXPECT_EQ(cv::countNonZero(picture), 0);
    cv::Mat small(4, 4, CV_8UC1, cv::Scalar(77));
    qv::DrawHistogram(small, h);
    EXPECT_EQ(small.at<uint8_t>(0, 0), 255);
    EXPECT_EQ(cv::countNonZero(small), 1);  // bins (3, 4) and (15, 15) lie outside
}

}  // namespace
