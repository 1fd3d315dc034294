// Camera frames to bitmap rows, compared with OpenCV's conversions of the
// same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "v4l2/frame_convert.h"
#include "v4l2/frame_encode.h"

namespace {

using namespace v4l2;

// A picture with detail in every channel: the sample photo when present,
// else a seeded colour noise.
cv::Mat testPicture(int width, int height)
{
    // imread gives B, G, R, so the picture is turned to R, G, B before returning. Seed 7 makes the
    // noise the same on every run.
    cv::Mat bgr = cv::imread(std::string(TX_TEST_DATA_DIR) + "/baboon.jpg");
    if (bgr.empty()) {
        bgr.create(height, width, CV_8UC3);
        cv::RNG rng(7);
        rng.fill(bgr, cv::RNG::UNIFORM, 0, 256);
    }
    cv::resize(bgr, bgr, cv::Size(width, height));
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// The bitmap rows as a top-down BGR image.
cv::Mat bitmapToMat(const std::vector<uint8_t>& bitmap, int width, int height)
{
    // Wraps the bitmap's padded rows without copying; flip writes a new top-down image, so the
    // result does not point into bitmap.
    cv::Mat rows(height, width, CV_8UC3, const_cast<uint8_t*>(bitmap.data()), bitmapStride(width));
    cv::Mat topDown;
    cv::flip(rows, topDown, 0);
    return topDown;
}

std::vector<uint8_t> convert(FrameConverter& c, uint32_t format, const std::vector<uint8_t>& frame, int w, int h,
                             bool* ok)
{
    // Prefilled with 0xEE so that bytes the converter leaves alone, such as row padding, can be
    // recognised.
    std::vector<uint8_t> bitmap(bitmapStride(w) * size_t(h), 0xEE);
    *ok = c.convert(format, frame.data(), frame.size(), w, h, bitmap.data(), bitmap.size());
    return bitmap;
}

double maxDifference(const cv::Mat& a, const cv::Mat& b)
{
    double m = 0;
    cv::Mat d;
    cv::absdiff(a, b, d);
    // Reshaped to one channel so that the maximum covers every channel of every pixel.
    cv::minMaxLoc(d.reshape(1), nullptr, &m);
    return m;
}

struct YuvCase {
    const char* name;
    uint32_t format;
    int code;          // OpenCV's conversion of the same bytes
    int rowsFactor2;   // OpenCV's Mat height x2 for 4:2:0 (3/2 rows)
    double tolerance;  // levels
};

TEST(FrameConvert, YuvFormatsMatchOpenCvWithinTwoLevels)
{
    const YuvCase cases[] = {
        {"YUYV", kPixelYuyv, cv::COLOR_YUV2BGR_YUYV, 0, 2.0},
        {"UYVY", kPixelUyvy, cv::COLOR_YUV2BGR_UYVY, 0, 2.0},
        {"NV12", kPixelNv12, cv::COLOR_YUV2BGR_NV12, 1, 2.0},
        {"I420", kPixelI420, cv::COLOR_YUV2BGR_I420, 1, 2.0},
    };
    const int w = 320, h = 240;
    const cv::Mat rgb = testPicture(w, h);
    FrameConverter converter;
    for (const YuvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = encodeFrame(c.format, rgb.data, w, h);
        ASSERT_FALSE(frame.empty());
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, c.format, frame, w, h, &ok);
        ASSERT_TRUE(ok);
        // A 4:2:0 frame is a single-channel block half again as tall as the picture, and a packed
        // frame has two channels per pixel, as cvtColor expects.
        cv::Mat source = c.rowsFactor2 ? cv::Mat(h * 3 / 2, w, CV_8UC1, const_cast<uint8_t*>(frame.data()))
                                       : cv::Mat(h, w, CV_8UC2, const_cast<uint8_t*>(frame.data()));
        cv::Mat expected;
        cv::cvtColor(source, expected, c.code);
        EXPECT_LE(maxDifference(bitmapToMat(bitmap, w, h), expected), c.tolerance);
    }
}

// Every Y with every U and V pair, YUYV and UYVY: each channel of each pixel
// within one level of the BT.601 limited-range formula (applied with the
// pixel pair's U and V, clamped to 0-255). 4094 pixels a row, so that whole
// runs of pixels and the pairs left over at a row's end are both checked.
TEST(FrameConvert, PackedYuvWithinOneLevelOfTheFormulaForAllValues)
{
    constexpr int kPairsPerUv = 128;  // luma 2k and 2k + 1
    // 65536 U and V pairs times 128 luma pairs makes 8388608 pixel pairs.
    constexpr int64_t kPairs = 65536 * kPairsPerUv;
    const int w = 4094;
    // At 2047 pairs a row, 4099 rows are needed, since 4098 rows hold only 8388606. Pairs past
    // kPairs repeat from the start.
    const int h = int((kPairs + w / 2 - 1) / (w / 2));
    for (const bool yuyv : {true, false}) {
        SCOPED_TRACE(yuyv ? "YUYV" : "UYVY");
        std::vector<uint8_t> frame(size_t(w) * size_t(h) * 2);
        for (size_t k = 0; k < frame.size() / 4; ++k) {
            const size_t n = k % size_t(kPairs);
            const uint8_t y0 = uint8_t(2 * (n % kPairsPerUv));
            // n / 128 picks the chroma: its low byte is U and its high byte V. n = 128 * 300 + 5
            // gives lumas 10 and 11, U 44 and V 1.
            const uint8_t u = uint8_t(n / kPairsPerUv), v = uint8_t(n / kPairsPerUv >> 8);
            const uint8_t quad[4] = {y0, u, uint8_t(y0 + 1), v};
            uint8_t* q = &frame[4 * k];
            if (yuyv) {
                q[0] = quad[0], q[1] = quad[1], q[2] = quad[2], q[3] = quad[3];
            } else {
                // UYVY puts each chroma byte before its luma.
                q[0] = quad[1], q[1] = quad[0], q[2] = quad[3], q[3] = quad[2];
            }
        }
        FrameConverter converter;
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, yuyv ? kPixelYuyv : kPixelUyvy, frame, w, h, &ok);
        ASSERT_TRUE(ok);
        const size_t stride = bitmapStride(w);
        double worst = 0;
        for (int row = 0; row < h; ++row) {
            // The bitmap is bottom-up, so picture row r sits in bitmap row h - 1 - r.
            const uint8_t* out = &bitmap[size_t(h - 1 - row) * stride];
            for (int x = 0; x < w; ++x) {
                // x & ~1 is the pair's first pixel; its four bytes hold both lumas and the shared
                // U and V.
                const uint8_t* q = &frame[(size_t(row) * size_t(w) + size_t(x & ~1)) * 2];
                const double y = (yuyv ? q[(x & 1) * 2] : q[(x & 1) * 2 + 1]) - 16.0;
                const double u = (yuyv ? q[1] : q[0]) - 128.0, v = (yuyv ? q[3] : q[2]) - 128.0;
                const double luma = 255.0 / 219.0 * y, scale = 255.0 / 224.0;
                // Listed in the bitmap's B, G, R order.
                const double expected[3] = {
                    luma + scale * 1.772 * u,
                    luma - scale * (1.772 * 0.114 / 0.587 * u + 1.402 * 0.299 / 0.587 * v),
                    luma + scale * 1.402 * v,
                };
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(out[3 * x + c] - std::clamp(expected[c], 0.0, 255.0)));
            }
        }
        EXPECT_LE(worst, 1.0);
    }
}

TEST(FrameConvert, RowsArePaddedBottomUpAndPaddingUntouched)
{
    // Width 6: 18 bytes of pixels, stride 20.
    const int w = 6, h = 2;
    std::vector<uint8_t> rgb(w * h * 3, 0);
    for (int x = 0; x < w; ++x)
        rgb[x * 3] = 200;  // top row red
    FrameConverter converter;
    // Every format encodes the same picture: a red top row over a black bottom row.
    for (uint32_t format : {kPixelRgb24, kPixelBgr24, kPixelYuyv}) {
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, format, encodeFrame(format, rgb.data(), w, h), w, h, &ok);
        ASSERT_TRUE(ok);
        const uint8_t* top = bitmap.data() + bitmapStride(w);  // last row in memory is the top row
        EXPECT_NEAR(top[2], 200, 2) << format;                 // red is byte 2 of B, G, R
        // Byte 2 of the first stored row is the red of the bottom row, which is black.
        EXPECT_NEAR(bitmap[2], 0, 2) << format;
        EXPECT_EQ(bitmap[18], 0xEE);  // padding bytes are not written
    }
}

TEST(FrameConvert, MjpegEqualsOpenCvDecodeAlsoWithoutHuffmanTables)
{
    const int w = 320, h = 240;
    const cv::Mat rgb = testPicture(w, h);
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85}));
    const cv::Mat expected = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    // The stripped copy must decode using the standard tables, and it has to be shorter or nothing
    // was removed.
    const std::vector<uint8_t> stripped = withoutHuffmanTables(jpeg);
    ASSERT_LT(stripped.size(), jpeg.size());

    FrameConverter converter;
    for (const std::vector<uint8_t>* frame : std::initializer_list<const std::vector<uint8_t>*>{&jpeg, &stripped}) {
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, kPixelMjpeg, *frame, w, h, &ok);
        ASSERT_TRUE(ok);
        // An exact match is required, with no level of difference allowed.
        EXPECT_EQ(maxDifference(bitmapToMat(bitmap, w, h), expected), 0.0);
    }
}

TEST(FrameConvert, DamagedFramesFail)
{
    const int w = 64, h = 48;
    const cv::Mat rgb = testPicture(w, h);
    const std::vector<uint8_t> jpeg = encodeFrame(kPixelMjpeg, rgb.data, w, h);
    const std::vector<uint8_t> yuyv = encodeFrame(kPixelYuyv, rgb.data, w, h);
    std::vector<uint8_t> corrupt = jpeg;
    // Stops two bytes short of the end, so the JPEG end-of-image marker stays in place.
    for (size_t i = corrupt.size() / 2; i < corrupt.size() - 2; i += 7)
        corrupt[i] = 0xFF;  // markers inside the scan
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> frame;
        int width, height;
    } cases[] = {
        {"jpeg cut short", kPixelMjpeg, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), w, h},
        {"jpeg corrupt scan", kPixelMjpeg, corrupt, w, h},
        {"jpeg of another size", kPixelMjpeg, jpeg, w * 2, h},
        {"not a jpeg", kPixelMjpeg, std::vector<uint8_t>(1000, 0x55), w, h},
        {"empty jpeg", kPixelMjpeg, {}, w, h},
        {"yuyv short", kPixelYuyv, std::vector<uint8_t>(yuyv.begin(), yuyv.end() - 1), w, h},
        {"yuyv odd width", kPixelYuyv, yuyv, w - 1, h},
        {"unknown format", 0x20202020, yuyv, w, h},
        {"zero size", kPixelYuyv, yuyv, 0, h},
    };
    FrameConverter converter;
    for (const Case& c : cases) {
        bool ok = true;
        // The helper gets at least 1x1 so its buffer is never empty. In the zero-size case its
        // result is ignored, and the real check is the call with width 0 below.
        convert(converter, c.format, c.frame, std::max(c.width, 1), std::max(c.height, 1), &ok);
        if (c.width > 0) {
            EXPECT_FALSE(ok) << c.name;
        } else {
            std::vector<uint8_t> out(64);
            EXPECT_FALSE(converter.convert(c.format, c.frame.data(), c.frame.size(), 0, h, out.data(), out.size()));
        }
    }
    // The decoder is fine again after a failure.
    bool ok = false;
    // Confirms that a failed decode does not spoil the converter for the next frame.
    convert(converter, kPixelMjpeg, jpeg, w, h, &ok);
    EXPECT_TRUE(ok);
}

TEST(FrameConvert, CompressionCodesNameTheirPixelFormats)
{
    EXPECT_EQ(pixelFormatFromCompression(0x32595559), kPixelYuyv);  // YUY2
    EXPECT_EQ(pixelFormatFromCompression(0x30323449), kPixelI420);  // I420
    EXPECT_EQ(pixelFormatFromCompression(kPixelMjpeg), kPixelMjpeg);
    // Zero maps to no pixel format.
    EXPECT_EQ(pixelFormatFromCompression(0), 0u);
}

}  // namespace
