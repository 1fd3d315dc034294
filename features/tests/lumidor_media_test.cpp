// Media and the lending of image-library images to OpenCV.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Lumidor.h"
#include "TxImages.hpp"

namespace {

using namespace tarvex::Lumidor;

// Builds an image over a buffer that the caller keeps. The buffer is zeroed and sized stride times
// height plus 16 spare bytes, and the vector must outlive the returned image.
tx::ImagePtr wrap(TxPixelFormat format, uint32_t width, uint32_t height, uint32_t stride, std::vector<uint8_t>& pixels)
{
    pixels.assign(static_cast<size_t>(stride) * height + 16, 0);
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateWrapper(format, width, height, stride, 0, 0, pixels.data(), 0, &image), TX_OK);
    return tx::ImagePtr(image);
}

struct LendRow {
    const char* name;
    TxPixelFormat format;
    uint32_t width;
    uint32_t stride;
    int expected;
    int iplDepth;
    int channels;
    // Holds the code both lending calls must return, except that a row with -1 has no Mat form, so
    // ImageToMat must refuse it even when the IplImage form works.
    int matType;   // -1: no cv::Mat form
};

// Refused rows carry zeros that are never read. The two rgb rows differ only in stride, so the
// stride alone can decide a refusal.
const LendRow kLendRows[] = {
    {"rgb width 3, stride 12", txpfRgb, 3, 12, TX_OK, IPL_DEPTH_8U, 3, CV_8UC3},
    {"rgb width 3, stride 16", txpfRgb, 3, 16, TX_ERROR_INVALID_FORMAT, 0, 0, 0},
    {"gray width 5, stride 8", txpfGrayscale, 5, 8, TX_OK, IPL_DEPTH_8U, 1, CV_8UC1},
    {"16-bit unsigned gray", 0x401001, 3, 8, TX_OK, IPL_DEPTH_16U, 1, CV_16UC1},
    {"64-bit unsigned gray", 0x601001, 3, 24, TX_ERROR_INVALID_FORMAT, 0, 0, 0},
    {"64-bit float gray", 0x621001, 3, 24, TX_OK, IPL_DEPTH_64F, 1, CV_64FC1},
    {"32-bit float rgb", 0x523003, 2, 24, TX_OK, IPL_DEPTH_32F, 3, CV_32FC3},
    {"16-bit signed gray", 0x411001, 2, 4, TX_OK, static_cast<int>(IPL_DEPTH_16S), 1, CV_16SC1},
    {"rgb alpha", txpfRgbAlpha, 3, 12, TX_OK, IPL_DEPTH_8U, 4, CV_8UC4},
    {"8-bit palette indices", txpfRgbIndexed8, 5, 8, TX_OK, IPL_DEPTH_8U, 1, CV_8UC1},
    {"4-bit palette indices", txpfRgbIndexed4, 8, 4, TX_ERROR_INVALID_FORMAT, 0, 0, 0},
    {"1-bit monochrome", txpfMonochrome, 40, 8, TX_OK, IPL_DEPTH_1U, 1, -1},
};

TEST(Media, ImagesAreLentWithTheirDepthOrRefused)
{
    for (const LendRow& row : kLendRows) {
        SCOPED_TRACE(row.name);
        TxImage* created = nullptr;
        // Each image is two rows high and owns its own pixel buffer, which later checks compare
        // against.
        ASSERT_EQ(TxImageCreate(row.format, row.width, 2, row.stride, 0, 0, &created), TX_OK);
        tx::ImagePtr image(created);
        void* pixels = nullptr;
        ASSERT_EQ(TxImageGetPixels(image.get(), &pixels), TX_OK);
        IplImage header;
        EXPECT_EQ(ImageToIplImage(image.get(), &header), row.expected);
        cv::Mat mat;
        // A row without a Mat form expects a format refusal; every other row expects the same code
        // as the IplImage call.
        const int matExpected = row.matType < 0 ? TX_ERROR_INVALID_FORMAT : row.expected;
        EXPECT_EQ(ImageToMat(image.get(), &mat), matExpected);
        // Refused rows stop here, so their header and Mat are never inspected.
        if (row.expected != TX_OK)
            continue;
        EXPECT_EQ(header.depth, row.iplDepth);
        EXPECT_EQ(header.nChannels, row.channels);
        // widthStep is the given stride, not the width times the channels: gray width 5 with
        // stride 8 yields 8.
        EXPECT_EQ(header.widthStep, static_cast<int>(row.stride));
        EXPECT_EQ(header.width, static_cast<int>(row.width));
        EXPECT_EQ(header.origin, IPL_ORIGIN_TL);
        // The header points into the image's own pixels, so writes through OpenCV reach the image.
        EXPECT_EQ(static_cast<void*>(header.imageData), pixels);   // no copy
        if (row.matType < 0)
            continue;
        EXPECT_EQ(mat.type(), row.matType);
        // The Mat's row step is likewise the image stride.
        EXPECT_EQ(mat.step[0], row.stride);
        EXPECT_EQ(static_cast<void*>(mat.data), pixels);
    }
}

// Writes one RGB pixel into a 4-byte row. The Mat reads 10, 20, 30 in memory order, so lending
// does not swap the channels.
TEST(Media, RgbBytesKeepTheirOrder)
{
    std::vector<uint8_t> pixels;
    tx::ImagePtr image = wrap(txpfRgb, 1, 1, 4, pixels);
    pixels[0] = 10;
    pixels[1] = 20;
    pixels[2] = 30;
    cv::Mat mat;
    ASSERT_EQ(ImageToMat(image.get(), &mat), TX_OK);
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
}

TEST(Media, NullArguments)
{
    IplImage header;
    cv::Mat mat;
    // A null image, a null output, or a null type-id pointer each gives TX_ERROR_NULL_ARGUMENT.
    EXPECT_EQ(ImageToIplImage(nullptr, &header), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(ImageToMat(nullptr, &mat), TX_ERROR_NULL_ARGUMENT);
    std::vector<uint8_t> pixels;
    tx::ImagePtr image = wrap(txpfGrayscale, 4, 4, 4, pixels);
    EXPECT_EQ(ImageToIplImage(image.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(ImageToMat(image.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    ImageMedia media(image.get());
    EXPECT_EQ(media.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(media.GetSubTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(Media, TypeIdsTellTheTwoKindsApart)
{
    std::vector<uint8_t> pixels, maskPixels;
    tx::ImagePtr image = wrap(txpfGrayscale, 4, 4, 4, pixels);
    tx::ImagePtr mask = wrap(txpfGrayscale, 4, 4, 4, maskPixels);
    ImageMedia plain(image.get());
    ImageMediaWithMask masked(image.get(), mask.get());
    // Plain media reports type 1, and masked media reports type 2 with subtype 0, matching each
    // class's StaticTypeId.
    int type = -1, sub = -1;
    EXPECT_EQ(plain.GetTypeId(&type), TX_OK);
    EXPECT_EQ(type, ImageMedia::StaticTypeId());
    EXPECT_EQ(type, 1);
    EXPECT_EQ(masked.GetTypeId(&type), TX_OK);
    EXPECT_EQ(masked.GetSubTypeId(&sub), TX_OK);
    EXPECT_EQ(type, ImageMediaWithMask::StaticTypeId());
    EXPECT_EQ(type, 2);
    EXPECT_EQ(sub, 0);
    IplImage header;
    ASSERT_EQ(plain.GetIplImage(&header), TX_OK);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(header.imageData), pixels.data());
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.nChannels, 1);
    // Media over a null image is refused only when its header is asked for, not when it is
    // constructed.
    EXPECT_EQ(ImageMedia(nullptr).GetIplImage(&header), TX_ERROR_NULL_ARGUMENT);
    ASSERT_EQ(masked.GetMaskIplImage(&header), TX_OK);
    // The mask header points at the mask's pixels, while the masked media's Mat points at the
    // image's pixels.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(header.imageData), maskPixels.data());
    cv::Mat mat;
    ASSERT_EQ(masked.GetMat(&mat), TX_OK);
    EXPECT_EQ(mat.data, pixels.data());
}

}  // namespace
