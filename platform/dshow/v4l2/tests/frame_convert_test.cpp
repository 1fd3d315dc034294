// Camera frames to bitmap rows, compared with OpenCV's conversions of the
// same bytes.
#include <gtest/gtest.h>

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
    // cv::imread gives BGR rows and an empty Mat when the file cannot be read; the fallback noise
    // uses seed 7, so every run without the photo gets the same bytes.
    cv::Mat bgr = cv::imread(std::string(TX_TEST_DATA_DIR) + "/baboon.jpg");
    if (bgr.empty()) {
        bgr.create(height, width, CV_8UC3);
        cv::RNG rng(7);
        rng.fill(bgr, cv::RNG::UNIFORM, 0, 256);
    }
    // The photo can be any size, so it is scaled to the requested size; for the noise picture this
    // changes nothing.
    cv::resize(bgr, bgr, cv::Size(width, height));
    cv::Mat rgb;
    // The pixels are handed back in R, G, B order, because encodeFrame is called with these bytes
    // as its RGB source.
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// The bitmap rows as a top-down BGR image.
cv::Mat bitmapToMat(const std::vector<uint8_t>& bitmap, int width, int height)
{
    // The bitmap is wrapped without a copy, with rows bitmapStride(width) bytes apart so the
    // padding is skipped. Flipping around the x axis makes row 0 the top row, as in OpenCV's
    // results, and writes into a new Mat.
    cv::Mat rows(height, width, CV_8UC3, const_cast<uint8_t*>(bitmap.data()), bitmapStride(width));
    cv::Mat topDown;
    cv::flip(rows, topDown, 0);
    return topDown;
}

std::vector<uint8_t> convert(FrameConverter& c, uint32_t format, const std::vector<uint8_t>& frame, int w, int h,
                             bool* ok)
{
    // The 0xEE fill marks every byte the converter leaves alone; the padding test reads one of
    // these bytes back.
    std::vector<uint8_t> bitmap(bitmapStride(w) * size_t(h), 0xEE);
    *ok = c.convert(format, frame.data(), frame.size(), w, h, bitmap.data(), bitmap.size());
    return bitmap;
}

// This is the largest difference in any one channel of any pixel. reshape(1) views the
// three-channel result as one channel, so minMaxLoc can take its maximum.
double maxDifference(const cv::Mat& a, const cv::Mat& b)
{
    double m = 0;
    cv::Mat d;
    cv::absdiff(a, b, d);
    cv::minMaxLoc(d.reshape(1), nullptr, &m);
    return m;
}

struct YuvCase {
    const char* name;
    uint32_t format;
    int code;          // OpenCV's conversion of the same bytes
    // A nonzero value selects a one-channel Mat of h * 3 / 2 rows (240 gives 360). Zero selects h
    // rows of two-byte pixels for packed 4:2:2.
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
    // Both sizes are even, so the halved chroma of the 4:2:0 and 4:2:2 layouts divides evenly.
    const int w = 320, h = 240;
    const cv::Mat rgb = testPicture(w, h);
    FrameConverter converter;
    for (const YuvCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The converter and OpenCV read the same encoded bytes, so any loss in encodeFrame affects
        // both and is not measured.
        const std::vector<uint8_t> frame = encodeFrame(c.format, rgb.data, w, h);
        ASSERT_FALSE(frame.empty());
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, c.format, frame, w, h, &ok);
        ASSERT_TRUE(ok);
        // At 320 x 240, the 4:2:0 view covers 360 x 320 = 115200 bytes, and the packed view covers
        // 240 x 320 x 2 = 153600 bytes.
        cv::Mat source = c.rowsFactor2 ? cv::Mat(h * 3 / 2, w, CV_8UC1, const_cast<uint8_t*>(frame.data()))
                                       : cv::Mat(h, w, CV_8UC2, const_cast<uint8_t*>(frame.data()));
        cv::Mat expected;
        cv::cvtColor(source, expected, c.code);
        EXPECT_LE(maxDifference(bitmapToMat(bitmap, w, h), expected), c.tolerance);
    }
}

TEST(FrameConvert, RowsArePaddedBottomUpAndPaddingUntouched)
{
    // Width 6: 18 bytes of pixels, stride 20.
    const int w = 6, h = 2;
    // Only the red bytes of row 0 are set; row 1 stays black.
    std::vector<uint8_t> rgb(w * h * 3, 0);
    for (int x = 0; x < w; ++x)
        rgb[x * 3] = 200;  // top row red
    FrameConverter converter;
    for (uint32_t format : {kPixelRgb24, kPixelBgr24, kPixelYuyv}) {
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, format, encodeFrame(format, rgb.data(), w, h), w, h, &ok);
        ASSERT_TRUE(ok);
        const uint8_t* top = bitmap.data() + bitmapStride(w);  // last row in memory is the top row
        EXPECT_NEAR(top[2], 200, 2) << format;                 // red is byte 2 of B, G, R
        // The first row in memory is the bottom, black row, so its red byte stays near 0.
        EXPECT_NEAR(bitmap[2], 0, 2) << format;
        // With 18 bytes of pixels in a 20-byte stride, bytes 18 and 19 of each row are padding and
        // must keep the 0xEE fill.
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
    // OpenCV's own decode of the same bytes is the reference, so the converter must match it
    // exactly, with a difference of 0.
    const cv::Mat expected = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    const std::vector<uint8_t> stripped = withoutHuffmanTables(jpeg);
    // A smaller size shows that segments were actually removed. An exact match on the stripped
    // frame then means the converter decodes with tables equal to the ones the encoder wrote.
    ASSERT_LT(stripped.size(), jpeg.size());

    FrameConverter converter;
    for (const std::vector<uint8_t>* frame : std::initializer_list<const std::vector<uint8_t>*>{&jpeg, &stripped}) {
        bool ok = false;
        const std::vector<uint8_t> bitmap = convert(converter, kPixelMjpeg, *frame, w, h, &ok);
        ASSERT_TRUE(ok);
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
    // Every 7th byte from the middle is overwritten, and the last two bytes are left as they are.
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
        // Sizes are raised to at least 1 so the helper's bitmap has room. The zero-width case is
        // instead checked below with a direct call at width 0 and a 64-byte buffer.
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
    // The same converter that failed on every case above must still decode a good frame.
    convert(converter, kPixelMjpeg, jpeg, w, h, &ok);
    EXPECT_TRUE(ok);
}

TEST(FrameConvert, CompressionCodesNameTheirPixelFormats)
{
    EXPECT_EQ(pixelFormatFromCompression(0x32595559), kPixelYuyv);  // YUY2
    EXPECT_EQ(pixelFormatFromCompression(0x30323449), kPixelI420);  // I420
    EXPECT_EQ(pixelFormatFromCompression(kPixelMjpeg), kPixelMjpeg);
    // A zero code gives 0 rather than a pixel format.
    EXPECT_EQ(pixelFormatFromCompression(0), 0u);
}

}  // namespace
