// The SIFT detector: scale space, extrema, orientation and descriptor, on
// synthetic images and on the sample images against OpenCV's SIFT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "../src/sift/float_image.h"
#include "../src/sift/gradient_table.h"
#include "../src/sift/recursive_gaussian.h"
#include "../src/sift/sift_detector.h"
#include "../src/sift/sift_settings.h"
#include "../src/sift/sift_steps.h"
#include "sift_test_support.h"

namespace {

using namespace tarvex::Lumidor;
using namespace tarvex::Lumidor::SIFT;

constexpr double kPi = 3.14159265358979;

// Converts an 8-bit single-channel Mat into a FloatImage scaled to [0, 1] by dividing each byte by
// 255, so 255 becomes 1.0 and 128 about 0.502. The at<uint8_t> reads assume a CV_8UC1 input.
FloatImage floatImageOf(const cv::Mat& gray)
{
    FloatImage image(gray.rows, gray.cols);
    for (int r = 0; r < gray.rows; ++r)
        for (int c = 0; c < gray.cols; ++c)
            image.row(r)[c] = gray.at<uint8_t>(r, c) / 255.0f;
    return image;
}

// The bytes of the detector's last keypoints and their descriptors.
std::vector<uint8_t> detectionBytes(const SiftDetector& detector)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < detector.keypointCount(); ++i) {
        // Copies the keypoint's whole object representation, so two detections compare equal only
        // if every byte of every SiftKeypoint matches, padding included, not just its fields.
        const auto* k = reinterpret_cast<const uint8_t*>(&detector.keypoint(i));
        bytes.insert(bytes.end(), k, k + sizeof(SiftKeypoint));
        // Each descriptor is 128 bytes; it follows its keypoint so order differences between runs
        // also show up.
        bytes.insert(bytes.end(), detector.descriptor(i), detector.descriptor(i) + 128);
    }
    return bytes;
}

// The four keypoint values the geometric tests compare; descriptors are left out.
struct Point {
    float x, y, scale, orientation;
};

// A fresh detector for each call, so no storage left by an earlier image can affect the points
// returned.
std::vector<Point> detect(const cv::Mat& gray, int threads = 1)
{
    SiftDetector detector;
    detector.setThreadCount(threads);
    FloatImage image = floatImageOf(gray);
    detector.detect(image);
    std::vector<Point> points;
    for (size_t i = 0; i < detector.keypointCount(); ++i) {
        const SiftKeypoint& k = detector.keypoint(i);
        points.push_back({k.x, k.y, k.scale, k.orientation});
    }
    return points;
}

TEST(SiftDetector, OctavesHalveWhileBothSidesExceedTwelve)
{
    // Each row gives a size and its expected octave count. Tracing 640 x 480 by halving: 320 x
    // 240, 160 x 120, 80 x 60, 40 x 30, 20 x 15 make six octaves, and 10 x 7 would not count; 26 x
    // 26 gives 26 and 13, so two; 25 x 400 gives 25 x 400 then 12 x 200, so one.
    const struct {
        int width, height;
        size_t octaves;
    } rows[] = {{640, 480, 6}, {13, 13, 1}, {12, 100, 0}, {100, 12, 0}, {26, 26, 2}, {25, 400, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(octaveSizes(row.width, row.height).size(), row.octaves) << row.width << "x" << row.height;
    const std::vector<OctaveSize> sizes = octaveSizes(640, 480);
    // The sixth and last octave of 640 x 480 is the fifth halving, 20 x 15.
    EXPECT_EQ(sizes[5].columns, 20);
    EXPECT_EQ(sizes[5].rows, 15);
}

TEST(SiftDetector, FlatAndTinyImagesHaveNoKeypoints)
{
    // A uniform image has no contrast, so no extremum passes the threshold.
    EXPECT_TRUE(detect(cv::Mat(120, 90, CV_8UC1, cv::Scalar(128))).empty());
    // Twelve rows is too few for even one octave, so random content still yields nothing.
    cv::Mat noise(12, 100, CV_8UC1);
    cv::randu(noise, 0, 255);
    EXPECT_TRUE(detect(noise).empty());
    cv::Mat small(13, 13, CV_8UC1);
    cv::randu(small, 0, 255);
    detect(small);   // one octave whose search area is 3 x 3 pixels: must simply run
}

TEST(SiftDetector, BlobCentreIsFoundWithinAQuarterPixel)
{
    const struct {
        float x, y, sigma;
    } blobs[] = {{64.3f, 57.7f, 3.0f}, {50.0f, 70.5f, 4.0f}, {71.8f, 60.1f, 2.5f}, {66.45f, 66.9f, 6.0f}};
    // Each blob has a fractional centre and a different width, so a keypoint within a quarter
    // pixel needs sub-pixel refinement, not just the best pixel.
    for (const auto& blob : blobs) {
        FloatImage image(128, 136);
        for (int r = 0; r < image.rows(); ++r)
            for (int c = 0; c < image.columns(); ++c) {
                const float d2 = (c - blob.x) * (c - blob.x) + (r - blob.y) * (r - blob.y);
                // A Gaussian of amplitude 0.6 on a 0.2 background, peaking at 0.8 at the centre.
                image.row(r)[c] = 0.2f + 0.6f * std::exp(-d2 / (2 * blob.sigma * blob.sigma));
            }
        SiftDetector detector;
        detector.detect(image);
        ASSERT_GT(detector.keypointCount(), 0u) << blob.x;
        // Only the nearest keypoint to the true centre is measured; other keypoints on the blob's
        // flanks are allowed.
        double best = 1e9;
        for (size_t i = 0; i < detector.keypointCount(); ++i) {
            const SiftKeypoint& k = detector.keypoint(i);
            best = std::min(best, static_cast<double>(std::hypot(k.x - blob.x, k.y - blob.y)));
        }
        EXPECT_LT(best, 0.25) << blob.x << "," << blob.y << " sigma " << blob.sigma;
    }
}

// Turns the radian difference a - b into degrees and wraps it into [0, 360): for a = 0 and b = pi
// / 2 the fmod gives -90, which becomes 270.
double angleDifferenceDegrees(double a, double b)
{
    double d = std::fmod((a - b) * 180.0 / kPi, 360.0);
    return d < 0 ? d + 360.0 : d;
}

TEST(SiftDetector, QuarterTurnFindsTheKeypointsAgainTurned)
{
    if (!tx::test::haveSample("graf1.png"))
        GTEST_SKIP() << "graf1.png missing";
    const cv::Mat gray = tx::test::loadGray("graf1.png");
    cv::Mat turned;
    cv::rotate(gray, turned, cv::ROTATE_90_CLOCKWISE);
    // Thread count 0 is passed through to setThreadCount as the other calls pass their counts.
    const std::vector<Point> original = detect(gray, 0);
    const std::vector<Point> rotated = detect(turned, 0);
    ASSERT_GT(original.size(), 500u);
    // A clockwise quarter turn moves (x, y) to (rows - 1 - y, x). Orientations are
    // measured from the left-minus-right gradient, in which the turn reads as -90
    // degrees (270).
    int found = 0;
    for (const Point& p : original) {
        // Where p should land after the turn: in an image of 100 rows, (x 10, y 20) maps to (79,
        // 10).
        const float x = static_cast<float>(gray.rows - 1) - p.y;
        const float y = p.x;
        for (const Point& q : rotated) {
            // A rotated keypoint counts only if it lies within one pixel of the mapped position.
            if (std::hypot(q.x - x, q.y - y) > 1.0)
                continue;
            // and its orientation differs by 270 degrees within 6; the window 264 to 276 never
            // straddles the 0/360 wrap.
            if (std::fabs(angleDifferenceDegrees(q.orientation, p.orientation) - 270.0) <= 6.0) {
                ++found;
                break;
            }
        }
    }
    // Share of original keypoints found again; at least 85% must be.
    const double share = static_cast<double>(found) / original.size();
    RecordProperty("share", std::to_string(share));
    EXPECT_GE(share, 0.85) << found << " of " << original.size();
}

// Share of keypoints repeated under the homography H (image 1 -> image 2) within
// `tolerance` pixels, among those that both images can see.
double repeatability(const std::vector<cv::Point2f>& first, const std::vector<cv::Point2f>& second, const cv::Mat& H,
                     cv::Size size1, cv::Size size2, double tolerance)
{
    // Half-open bounds: a point at x = width lies outside.
    auto inside = [](const cv::Point2f& p, cv::Size s) { return p.x >= 0 && p.y >= 0 && p.x < s.width && p.y < s.height; };
    std::vector<cv::Point2f> projected, back;
    // First-image points are carried into the second image, second-image points back into the
    // first through the inverse.
    cv::perspectiveTransform(first, projected, H);
    cv::perspectiveTransform(second, back, H.inv());
    std::vector<cv::Point2f> common1, common2;
    // common1 keeps the projected positions, in second-image coordinates, of first-image points
    // that land inside the second image.
    for (size_t i = 0; i < first.size(); ++i)
        if (inside(projected[i], size2))
            common1.push_back(projected[i]);
    // common2 keeps the second image's own positions, not the back-projected ones, so both sets
    // are compared in second-image coordinates.
    for (size_t i = 0; i < second.size(); ++i)
        if (inside(back[i], size1))
            common2.push_back(second[i]);
    // Avoids dividing by zero when the images share no visible keypoints.
    if (common1.empty() || common2.empty())
        return 0;
    int repeated = 0;
    // Each common1 point counts at most once, at its first partner within tolerance; one common2
    // point may partner several.
    for (const cv::Point2f& p : common1) {
        for (const cv::Point2f& q : common2) {
            if (std::hypot(p.x - q.x, p.y - q.y) <= tolerance) {
                ++repeated;
                break;
            }
        }
    }
    // Divides by the smaller set: with 300 and 400 common points and 240 repeated, the result is
    // 0.8.
    return static_cast<double>(repeated) / static_cast<double>(std::min(common1.size(), common2.size()));
}

TEST(SiftDetector, PerspectiveRepeatabilityKeepsUpWithOpenCv)
{
    if (!tx::test::haveSample("graf1.png") || !tx::test::haveSample("graf3.png") ||
        !tx::test::haveSample("H1to3p.xml"))
        GTEST_SKIP() << "graf sample images missing";
    const cv::Mat gray1 = tx::test::loadGray("graf1.png");
    const cv::Mat gray3 = tx::test::loadGray("graf3.png");
    cv::Mat H;
    // Reads the 3 x 3 homography stored under "H13"; an absent node leaves H empty, which the
    // assertion catches.
    cv::FileStorage(tx::test::samplePath("H1to3p.xml"), cv::FileStorage::READ)["H13"] >> H;
    ASSERT_FALSE(H.empty());

    auto positions = [](const std::vector<Point>& points) {
        std::vector<cv::Point2f> out;
        for (const Point& p : points)
            out.emplace_back(p.x, p.y);
        return out;
    };
    // Both detectors are scored with the same function and the same 2.5-pixel tolerance.
    const double ours = repeatability(positions(detect(gray1, 0)), positions(detect(gray3, 0)), H, gray1.size(),
                                      gray3.size(), 2.5);

    // OpenCV's SIFT with its default settings serves as the yardstick.
    auto sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> k1, k3;
    sift->detect(gray1, k1);
    sift->detect(gray3, k3);
    std::vector<cv::Point2f> p1, p3;
    cv::KeyPoint::convert(k1, p1);
    cv::KeyPoint::convert(k3, p3);
    const double peer = repeatability(p1, p3, H, gray1.size(), gray3.size(), 2.5);

    RecordProperty("ours", std::to_string(ours));
    RecordProperty("opencv", std::to_string(peer));
    // An absolute floor of 0.2 and, relative to OpenCV, at least 70% of its repeatability.
    EXPECT_GE(ours, 0.2);
    EXPECT_GE(ours, 0.7 * peer) << "ours " << ours << ", OpenCV " << peer;
}

// The descriptor as written: every sample of the (2R + 1)^2 square is tested.
void referenceDescriptor(const GradientMap& g, float y, float x, float sigma, float orientation, int code,
                         uint8_t* out)
{
    // Four by four spatial cells of eight orientation bins each make the 128 values.
    float bins[4][4][8] = {};
    // h is the side of one cell in pixels, three times sigma.
    const float h = 3.0f * sigma;
    // Radius of the square scanned around the keypoint: for sigma 2, h = 6 and 6 x 1.414 x 5 x 0.5
    // + 0.5 = 21.7, so R = 21 and 43 x 43 samples are tested.
    const int R = static_cast<int>(h * 1.414f * 5 * 0.5f + 0.5f);
    // Nearest pixel to the keypoint; dr and dc are the leftover offsets, which the rotated
    // coordinates subtract.
    const int ri = static_cast<int>(y + 0.5f), ci = static_cast<int>(x + 0.5f);
    const float dr = y - ri, dc = x - ci;
    const float cosT = std::cos(orientation), sinT = std::sin(orientation);
    // Fixed point with 16384 as one cell: one step right in the image moves the rotated position
    // by sinT / h cells in row and cosT / h in column. The steps are truncated once and then
    // added, so the reference follows the incremental sum rather than recomputing each sample.
    const int rowStep = static_cast<int>(16384 * sinT / h), columnStep = static_cast<int>(16384 * cosT / h);
    for (int i = -R; i <= R; ++i) {
        const float fi = static_cast<float>(i), j0 = static_cast<float>(-R);
        // Rotated cell coordinates of the first sample of row i. The +1.5 puts the keypoint at 1.5
        // cells, so bilinear sharing splits its weight evenly between cells 1 and 2.
        int rfix = static_cast<int>(16384 * (((fi * cosT + j0 * sinT) - dr) / h + 1.5f));
        int cfix = static_cast<int>(16384 * (((j0 * cosT - fi * sinT) - dc) / h + 1.5f));
        for (int j = -R; j <= R; ++j, rfix += rowStep, cfix += columnStep) {
            // Samples whose rotated position falls outside the four-cell span [0, 4) are skipped.
            if (rfix < 0 || rfix >= 4 * 16384 || cfix < 0 || cfix >= 4 * 16384)
                continue;
            const int r = ri + i, c = ci + j;
            // Samples off the gradient map are skipped, so windows may overhang the image.
            if (r < 0 || r >= g.rows || c < 0 || c >= g.columns)
                continue;
            const uint32_t word = g.at(r, c);
            // The upper 16 bits of a gradient word hold its magnitude.
            const int m = static_cast<int>(word >> 16);
            // Orientation relative to the keypoint's code: the low nine bits of the difference, on
            // a scale of 512 codes per turn, with the magnitude bits dropped by the mask.
            const int o = static_cast<int>((word - static_cast<uint32_t>(code) - 256u) & 511u);
            // r0 and c0 are the integer cell, fr and fc 8-bit fractions within it, taken from bits
            // 6 to 13.
            const int r0 = rfix >> 14, c0 = cfix >> 14, fr = (rfix >> 6) & 255, fc = (cfix >> 6) & 255;
            // Each orientation bin spans 64 codes; fo is the position within bin b.
            const int f = (fr * fc) >> 8, b = o >> 6, fo = o & 63;
            // Bilinear weights summing to 256: for fr 64 and fc 128, f is 32 and the weights are
            // 96, 96, 32 and 32.
            const int weights[4] = {256 - fr - fc + f, fc - f, fr - f, f};
            const int cells[4][2] = {{r0, c0}, {r0, c0 + 1}, {r0 + 1, c0}, {r0 + 1, c0 + 1}};
            for (int n = 0; n < 4; ++n) {
                // r0 + 1 or c0 + 1 can reach 4, past the grid, and those shares are dropped; a
                // zero magnitude adds nothing.
                if (cells[n][0] > 3 || cells[n][1] > 3 || m == 0)
                    continue;
                // Shares are integers before they become floats: weight 256 and fo 0 give (256 x
                // 64 x m) >> 14 = m in bin b. The rest of the share goes to the next bin, with bin
                // 7 wrapping to 0.
                bins[cells[n][0]][cells[n][1]][b] += static_cast<float>((weights[n] * (64 - fo) * m) >> 14);
                bins[cells[n][0]][cells[n][1]][(b + 1) & 7] += static_cast<float>((weights[n] * fo * m) >> 14);
            }
        }
    }
    float v[128];
    int n = 0;
    // Each cell is weighted by its distance from cell (2, 2): cell (0, 0) gets exp(-8 / 8), about
    // 0.368.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int b = 0; b < 8; ++b)
                v[n++] = bins[r][c][b] * std::exp(-static_cast<float>((r - 2) * (r - 2) + (c - 2) * (c - 2)) / 8.0f);
    // Scales v to unit length; an all-zero vector is left as it is instead of being divided by
    // zero.
    auto normalise = [&] {
        float sum = 0;
        for (float e : v)
            sum += e * e;
        const float length = std::sqrt(sum);
        if (length > 0)
            for (float& e : v)
                e /= length;
    };
    normalise();
    // Components above 0.2 are capped, and the vector is renormalised only if any cap applied.
    bool clamped = false;
    for (float& e : v)
        if (e > 0.2f) {
            e = 0.2f;
            clamped = true;
        }
    if (clamped)
        normalise();
    // Scaled by 512 and saturated at 255: 0.2 becomes 102, and anything from about 0.498 up
    // becomes 255.
    for (int i = 0; i < 128; ++i)
        out[i] = static_cast<uint8_t>(std::min(static_cast<int>(512 * v[i]), 255));
}

TEST(SiftDetector, DescriptorVisitingOnlyTheGridMatchesTheFullScan)
{
    if (!tx::test::haveSample("box.png"))
        GTEST_SKIP() << "box.png missing";
    const cv::Mat gray = tx::test::loadGray("box.png");
    FloatImage image = floatImageOf(gray);
    // The box image is brought back to the 0-255 range in floats before blurring, so the gradient
    // words see byte-scale differences.
    for (int r = 0; r < image.rows(); ++r)
        for (int c = 0; c < image.columns(); ++c)
            image.row(r)[c] *= 255.0f;
    RecursiveGaussian filter;
    filter.setSigma(1.5199);
    filter.apply(image.view(), image.view(), nullptr);
    std::vector<uint32_t> words(static_cast<size_t>(image.rows()) * image.stride());
    buildGradientRows(image.view(), words.data(), 0, image.rows());
    // The map uses the image's stride, so rows may hold padding beyond their columns.
    const GradientMap g{words.data(), image.rows(), image.columns(), image.stride()};

    std::mt19937 random(11);
    // Positions may fall up to five pixels outside the image; negative ones are clamped to 0
    // below, so many windows overhang an edge.
    std::uniform_real_distribution<float> row(-5.0f, image.rows() + 5.0f), column(-5.0f, image.columns() + 5.0f);
    std::uniform_real_distribution<float> sigma(1.3f, 3.3f), angle(-3.1415927f, 3.1415927f);
    // The first six angles are the axes, both signs of pi and an eighth turn, where rounding of
    // cosT and sinT is most likely to differ.
    const float special[] = {0.0f, 3.1415927f / 2, -3.1415927f / 2, 3.1415927f, -3.1415927f, 3.1415927f / 4};
    for (int n = 0; n < 600; ++n) {
        const float y = std::max(0.0f, row(random)), x = std::max(0.0f, column(random)), s = sigma(random);
        const float t = n < 6 ? special[n] : angle(random);
        uint8_t expected[128], actual[128];
        referenceDescriptor(g, y, x, s, t, orientationCode(t), expected);
        computeDescriptor(g, y, x, s, t, orientationCode(t), actual);
        // Descriptors must agree byte for byte, not just closely.
        ASSERT_EQ(std::memcmp(expected, actual, 128), 0) << n << ": " << y << "," << x << " sigma " << s << " angle " << t;
    }
}

// Large windows of strong gradients fill a bin beyond 2^24, where adding the
// shares as floats rounds: the descriptor must still be the one of float sums.
TEST(SiftDetector, DescriptorOfLargeStrongWindowsMatchesTheFloatSums)
{
    const int side = 240;
    const uint32_t* table = gradientTable();
    // Every sample holds the same strongest gradient; its magnitude is near the 46340 that the
    // table gives for (-256, -256).
    std::vector<uint32_t> strongest(static_cast<size_t>(side) * side, gradientWord(table, 255, -256));
    std::vector<uint32_t> noisy(strongest.size());
    std::mt19937 random(5);
    std::uniform_int_distribution<int> difference(-256, 255);
    // Random differences over the table's whole range [-256, 255] on each axis.
    for (uint32_t& w : noisy)
        w = gradientWord(table, difference(random), difference(random));
    // Two opposite directions, nearly the strongest: few bins get all of it, yet
    // stay below the clamp, so their float rounding reaches the bytes.
    std::vector<uint32_t> twoWay(strongest.size());
    std::uniform_int_distribution<int> slack(0, 40), side01(0, 1);
    for (uint32_t& w : twoWay) {
        const int dy = 255 - slack(random), dx = 255 - slack(random);
        w = side01(random) ? gradientWord(table, dy, -dx) : gradientWord(table, -dy, dx);
    }
    const struct {
        const char* name;
        const std::vector<uint32_t>* words;
        float sigma;
    } cases[] = {
        {"strongest, sigma 2", &strongest, 2.0f},   {"strongest, sigma 6", &strongest, 6.0f},
        {"strongest, sigma 9.4", &strongest, 9.4f}, {"strongest, sigma 11", &strongest, 11.0f},
        {"noisy, sigma 7", &noisy, 7.0f},           {"noisy, sigma 9", &noisy, 9.0f},
        {"noisy, sigma 11", &noisy, 11.0f},         {"two-way, sigma 8.5", &twoWay, 8.5f},
        {"two-way, sigma 9.4", &twoWay, 9.4f},
    };
    // A float sum beyond 2^24 drops the odd units of what it adds: each such
    // error moves a byte rarely, so many windows are tried.
    std::uniform_real_distribution<float> position(60.0f, 180.0f), angle(-3.1415927f, 3.1415927f);
    for (const auto& c : cases) {
        // A square map whose stride equals its width.
        const GradientMap g{c.words->data(), side, side, side};
        // With sigma 11 a cell is 33 pixels, roughly 1000 samples of magnitude about 46 thousand,
        // near 5 x 10^7 per bin and well above 2^24, about 1.7 x 10^7. The window radius of 117
        // also reaches past the 240-pixel map from any centre, so edges are crossed too.
        for (int n = 0; n < 60; ++n) {
            const float y = position(random), x = position(random), t = angle(random);
            uint8_t expected[128], actual[128];
            referenceDescriptor(g, y, x, c.sigma, t, orientationCode(t), expected);
            computeDescriptor(g, y, x, c.sigma, t, orientationCode(t), actual);
            ASSERT_EQ(std::memcmp(expected, actual, 128), 0) << c.name << ", " << y << "," << x << " angle " << t;
        }
    }
}

TEST(SiftDetector, SameImageGivesTheSameKeypointsWhateverTheThreads)
{
    if (!tx::test::haveSample("box_in_scene.png"))
        GTEST_SKIP() << "box_in_scene.png missing";
    const cv::Mat gray = tx::test::loadGray("box_in_scene.png");
    SiftDetector reused;
    reused.setThreadCount(1);
    std::vector<std::vector<uint8_t>> runs;
    auto record = [&](SiftDetector& detector) {
        FloatImage image = floatImageOf(gray);
        detector.detect(image);
        runs.push_back(detectionBytes(detector));
    };
    record(reused);
    record(reused);   // storage reused for the same size
    for (int threads : {2, 3, 8}) {
        SiftDetector detector;
        detector.setThreadCount(threads);
        record(detector);
    }
    // One detector whose thread count changes between images: nothing a run
    // left in its storage may reach the next run.
    for (int threads : {8, 1, 5, 2, 1}) {
        reused.setThreadCount(threads);
        record(reused);
    }
    // A non-empty first run keeps the equality checks from passing on empty results.
    ASSERT_FALSE(runs[0].empty());
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], runs[0]) << "run " << i;
}

TEST(SiftDetector, StorageOfTheLargestImageIsKeptAndReusedWithoutTrace)
{
    if (!tx::test::haveSample("box_in_scene.png"))
        GTEST_SKIP() << "box_in_scene.png missing";
    const cv::Mat scene = tx::test::loadGray("box_in_scene.png");
    auto keypointBytes = [](SiftDetector& detector, const cv::Mat& gray) {
        FloatImage image = floatImageOf(gray);
        detector.detect(image);
        return detectionBytes(detector);
    };
    // Large, small, large, odd widths; then the same through the byte path,
    // which brings the picture to floats a strip at a time.
    const cv::Rect crops[] = {{0, 0, 512, 384}, {100, 80, 150, 140}, {3, 1, 509, 383},
                              {20, 30, 177, 95}, {0, 0, 512, 384},  {40, 10, 263, 301}};
    SiftDetector reused;
    // held tracks the largest storage a fresh detector needed for any crop so far; the reused
    // detector must hold exactly that after each one.
    std::size_t held = 0;
    for (const cv::Rect& crop : crops) {
        const cv::Mat gray = scene(crop).clone();
        SiftDetector fresh;
        // The reused detector must give the bytes of a fresh one whatever sizes came before.
        EXPECT_EQ(keypointBytes(reused, gray), keypointBytes(fresh, gray)) << crop;
        held = std::max(held, fresh.workingBytes());
        // The storage of the largest image so far stays, however small this one.
        EXPECT_EQ(reused.workingBytes(), held) << crop;
    }
    // Same crops through detectBytes, which takes 8-bit rows with their step instead of a
    // FloatImage.
    for (const cv::Rect& crop : crops) {
        const cv::Mat gray = scene(crop).clone();
        SiftDetector fresh;
        reused.detectBytes(gray.data, static_cast<std::ptrdiff_t>(gray.step[0]), gray.cols, gray.rows);
        fresh.detectBytes(gray.data, static_cast<std::ptrdiff_t>(gray.step[0]), gray.cols, gray.rows);
        EXPECT_EQ(detectionBytes(reused), detectionBytes(fresh)) << crop;
    }
    // release must drop all kept storage.
    reused.release();
    EXPECT_EQ(reused.workingBytes(), 0u);
}

TEST(SiftDetector, StorageBeyondAFullHdFrameIsNotKeptForSmallerImages)
{
    // Storage a fresh detector takes for one size, the reference for each expectation below.
    auto bytesFor = [](int width, int height) {
        SiftDetector fresh;
        fresh.init(width, height);
        return fresh.workingBytes();
    };
    SiftDetector detector;
    // Up to 1920 x 1080 the largest storage stays...
    detector.init(1920, 1080);
    // A smaller image after full HD keeps the full HD storage.
    detector.init(200, 180);
    EXPECT_EQ(detector.workingBytes(), bytesFor(1920, 1080));
    // ...beyond it a smaller image keeps only what it needs.
    detector.init(2600, 1900);
    EXPECT_EQ(detector.workingBytes(), bytesFor(2600, 1900));
    // After an image beyond full HD, a smaller one shrinks the storage to what it needs.
    detector.init(640, 480);
    EXPECT_EQ(detector.workingBytes(), bytesFor(640, 480));
    // 640 x 480 is within the limit, so its storage is kept for the smaller 200 x 180.
    detector.init(200, 180);
    EXPECT_EQ(detector.workingBytes(), bytesFor(640, 480));
}

TEST(SiftDetector, GradientTableWordsHoldMagnitudeAndOrientationCode)
{
    const uint32_t* table = gradientTable();
    const struct {
        int dy, dx, magnitude, code;
    } rows[] = {
        {0, 1, 128, 256},      // pointing left to right: code of angle 0
        {0, -1, 128, 512},     // half a turn
        {1, 0, 128, 384},      // a quarter turn
        {-1, 0, 128, 128},
        {3, 4, 640, 308},      // 128 x 5; atan2(3, 4) x 256 / pi = 52.4
        {-256, -256, 46340, 64},  // three eighths of a turn below 0
        {0, 0, 0, 256},
    };
    // Magnitude is 128 times the gradient's length and the code 256 plus the angle times 256 / pi;
    // (0, 0) reads as angle 0 with code 256.
    for (const auto& row : rows) {
        const uint32_t word = gradientWord(table, row.dy, row.dx);
        EXPECT_EQ(gradientMagnitude(word), row.magnitude) << row.dy << "," << row.dx;
        EXPECT_EQ(gradientOrientationCode(word), row.code) << row.dy << "," << row.dx;
    }
    // Differences beyond the table (filter overshoot) read its edge, never past it.
    EXPECT_EQ(gradientWord(table, 300, 0), gradientWord(table, 255, 0));
    // So the table's differences reach from -256 to 255 on each axis, with larger ones clamped to
    // the edge.
    EXPECT_EQ(gradientWord(table, 0, -400), gradientWord(table, 0, -256));
}

// Three response levels of size x size filled by value(level, row, column).
struct Responses {
    // Levels are filled with level -1, 0 and 1, so the middle level is 0 for the value function.
    FloatImage levels[3];
    ImageView views[3];
    template <class F>
    Responses(int size, F value)
    {
        for (int l = 0; l < 3; ++l) {
            levels[l].create(size, size);
            for (int r = 0; r < size; ++r)
                for (int c = 0; c < size; ++c)
                    levels[l].row(r)[c] = value(l - 1, r, c);
            // The views point into this object's own levels.
            views[l] = levels[l].view();
        }
    }
};

TEST(SiftDetector, RefinementFindsTheVertexOfAQuadratic)
{
    const struct {
        float level, row, column;
    } vertices[] = {{0.2f, 15.3f, 14.6f}, {-0.4f, 16.45f, 15.0f}, {0.0f, 13.9f, 17.2f}};
    for (const auto& v : vertices) {
        Responses responses(32, [&](int l, int r, int c) {
            // A paraboloid whose vertex is at a fractional level, row and column, twice as curved
            // across levels as in space, peaking at 40.
            return 40.0f - 2.0f * (l - v.level) * (l - v.level) - (r - v.row) * (r - v.row) - (c - v.column) * (c - v.column);
        });
        RefinedCandidate refined;
        // Refinement starts from pixel (15, 15); the vertices lie up to 1.45 rows and 2.2 columns
        // from it.
        ASSERT_TRUE(refineExtremum(responses.views, 2, {15, 15}, kContrastThreshold, &refined)) << v.row;
        EXPECT_NEAR(refined.y, v.row, 1e-3);
        EXPECT_NEAR(refined.x, v.column, 1e-3);
        // Expected scale for a level offset: for 0.2 it is 1.6 x 2^(2.2 / 4), about 2.34.
        EXPECT_NEAR(refined.sigma, 1.6 * std::pow(2.0, (2 + v.level) / 4.0), 1e-3);
    }
}

TEST(SiftDetector, RefinementRejectsSingularFits)
{
    // Without a check these fits divide by zero and their NaN offsets pass every
    // comparison, making keypoints at NaN positions.
    const struct {
        const char* name;
        float (*value)(int level, int row, int column);
    } rows[] = {
        {"flat in every direction", [](int, int, int) { return 9.0f; }},
        {"linear across levels", [](int l, int, int) { return 9.0f + 2.0f * l; }},
        {"a ridge along the rows", [](int l, int, int c) { return 9.0f - (c - 15) * (c - 15) - static_cast<float>(l * l); }},
    };
    for (const auto& row : rows) {
        // Capture-less lambdas convert to the plain function pointer the row holds.
        Responses responses(32, row.value);
        RefinedCandidate refined;
        EXPECT_FALSE(refineExtremum(responses.views, 1, {15, 15}, kContrastThreshold, &refined)) << row.name;
    }
}

TEST(SiftDetector, DescriptorWithoutGradientStaysZero)
{
    // A zero vector has no length to divide by: it must stay zero rather than
    // turn into NaN bytes.
    std::vector<uint32_t> words(64 * 64, 0);
    const GradientMap g{words.data(), 64, 64, 64};
    uint8_t descriptor[128];
    // Fills the output with 0xAB first, so any byte left unwritten would show.
    std::memset(descriptor, 0xAB, sizeof descriptor);
    computeDescriptor(g, 31.2f, 30.7f, 2.0f, 0.3f, orientationCode(0.3f), descriptor);
    for (uint8_t b : descriptor)
        ASSERT_EQ(b, 0);
}

// The candidates by definition, pixel by pixel: beyond the threshold, no value
// of the 3 x 3 x 3 neighbourhood beyond it (ties pass), and through the edge
// test, in row then column order.
std::vector<ExtremumCandidate> candidatesByDefinition(const ImageView levels[3], float threshold, float edgeRatio)
{
    std::vector<ExtremumCandidate> found;
    const ImageView& l = levels[1];
    // Pixels within kBorder of any edge are never candidates.
    for (int r = kBorder; r < l.rows - kBorder; ++r) {
        for (int c = kBorder; c < l.columns - kBorder; ++c) {
            const float v = l.row(r)[c];
            // Strictly beyond the threshold: with threshold 0.3 and values on a 0.125 grid, 0.375
            // passes and 0.25 does not.
            if (!(v > threshold || v < -threshold))
                continue;
            bool extremum = true;
            for (int level = 0; level < 3; ++level)
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const float n = levels[level].row(r + dr)[c + dc];
                        // A positive value must be at least every one of its 27 neighbours, itself
                        // included, and a negative one at most; equal neighbours do not disqualify
                        // it.
                        extremum = extremum && (v > 0 ? n <= v : n >= v);
                    }
            // Second differences across the column and row and the mixed difference form the 2 x 2
            // Hessian for the edge test.
            const float dxx = l.row(r)[c - 1] - 2.0f * v + l.row(r)[c + 1];
            const float dyy = l.row(r - 1)[c] - 2.0f * v + l.row(r + 1)[c];
            const float dxy = ((l.row(r + 1)[c + 1] - l.row(r + 1)[c - 1]) - (l.row(r - 1)[c + 1] - l.row(r - 1)[c - 1])) / 4.0f;
            const float trace = dxx + dyy;
            // Passes when ratio x trace^2 < (ratio + 1)^2 x det. With ratio 10, dxx = dyy = -2
            // gives 160 < 484 and passes; dxx = -2, dyy = -0.1 gives 44.1 against 24.2 and fails.
            // A negative determinant never passes.
            if (extremum && edgeRatio * trace * trace < (edgeRatio + 1.0f) * (edgeRatio + 1.0f) * (dxx * dyy - dxy * dxy))
                found.push_back({r, c});
        }
    }
    return found;
}

// Both extremum scans find the candidates of the definition in its order:
// widths leave every remainder of eight columns, and values on a coarse grid
// make ties, which pass.
TEST(SiftDetector, ExtremumScansFindTheCandidatesOfTheDefinition)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> step(-8, 8);
    // Widths step by 3 over fourteen values, and since 3 and 8 share no factor, every remainder of
    // eight columns occurs.
    for (int columns = 2 * kBorder + 1; columns <= 2 * kBorder + 40; columns += 3) {
        const int rows = 2 * kBorder + 12;
        FloatImage levels[3];
        ImageView views[3];
        for (int l = 0; l < 3; ++l) {
            levels[l].create(rows, columns);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    levels[l].row(r)[c] = 0.125f * static_cast<float>(step(random));
            views[l] = levels[l].view();
        }
        const std::vector<ExtremumCandidate> want = candidatesByDefinition(views, 0.3f, 10.0f);
        // Each variant the machine supports must match the definition's candidates in count,
        // position and order.
        for (KernelVariant variant : {KernelVariant::Plain, KernelVariant::Avx2}) {
            if (!kernelVariantAvailable(variant))
                continue;
            std::vector<ExtremumCandidate> found;
            findExtrema(views, kBorder, rows - kBorder, 0.3f, 10.0f, found, variant);
            ASSERT_EQ(found.size(), want.size()) << columns << " columns";
            for (size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(found[i].row, want[i].row) << columns << " columns, candidate " << i;
                ASSERT_EQ(found[i].column, want[i].column) << columns << " columns, candidate " << i;
            }
        }
        // On wider images at least one candidate must exist, so the comparison is not between
        // empty lists.
        if (columns > 2 * kBorder + 20) {
            EXPECT_FALSE(want.empty()) << columns << " columns";
        }
    }
}

// The AVX2 Laplacian must give the plain one's bits, for widths that leave every
// remainder of eight columns.
TEST(SiftDetector, Avx2LaplacianGivesThePlainBits)
{
    if (!kernelVariantAvailable(KernelVariant::Avx2))
        GTEST_SKIP() << "no AVX2 here";
    std::mt19937 random(23);
    std::uniform_real_distribution<float> grey(0.0f, 255.0f);
    // Widths 3, 8, 13 up to 43 leave remainders 3, 0, 5, 2, 7, 4, 1, 6 of eight columns, all
    // eight.
    for (int columns = 3; columns <= 43; columns += 5) {
        const int rows = 9;
        FloatImage g(rows, columns), plain(rows, columns), wide(rows, columns);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                g.row(r)[c] = grey(random);
        laplacianRows(g.view(), plain.view(), 2.56f, 0, rows, KernelVariant::Plain);
        laplacianRows(g.view(), wide.view(), 2.56f, 0, rows, KernelVariant::Avx2);
        // memcmp demands identical bits, not near values.
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(std::memcmp(plain.row(r), wide.row(r), sizeof(float) * columns), 0)
                << columns << " columns, row " << r;
    }
}

}  // namespace
