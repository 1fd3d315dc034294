// Media and the lending of image-library images to OpenCV.
//
// The pixel-format code gives the OpenCV depth: unsigned samples of 1, 8 or 16
// bits, signed ones of 8, 16 or 32 bits and floating-point ones of 32 or 64 bits.
// Only images whose rows are padded to exactly 4 bytes can be lent, because that is
// the row step OpenCV computes for an aligned header.
#include "lumidor/media.h"

#include <cstdint>
#include <limits>

#include <opencv2/core/core_c.h>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"

namespace tarvex::Lumidor {

namespace {

constexpr int kRowAlignment = 4;

struct LendableImage {
    int iplDepth = 0;      // IPL_DEPTH_*
    int channels = 0;
    int bitsPerSample = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    void* pixels = nullptr;
};

// The IPL depth of a sample type and size, 0 when OpenCV has none.
int iplDepthOf(int sampleType, int bits)
{
    switch (sampleType) {
    case TX_SAMPLE_UNSIGNED:
        if (bits == 1 || bits == 8 || bits == 16)
            return bits;
        return 0;
    case TX_SAMPLE_SIGNED:
        if (bits == 8 || bits == 16 || bits == 32)
            return static_cast<int>(IPL_DEPTH_SIGN | static_cast<unsigned>(bits));
        return 0;
    case TX_SAMPLE_FLOAT:
        if (bits == 32 || bits == 64)
            return bits;
        return 0;
    default:
        return 0;
    }
}

// Reads what a header needs and checks that OpenCV can describe the image.
int describe(TxImage* hImage, LendableImage* image)
{
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(hImage, &format));
    const int sampleType = TX_PIXEL_FORMAT_SAMPLE_TYPE(format);
    const int bits = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(format);
    int channels = TX_PIXEL_FORMAT_CHANNEL_COUNT(format);
    int depth = iplDepthOf(sampleType, bits);
    if (TX_PIXEL_FORMAT_IS_INDEXED(format)) {
        // Only 8-bit indices have a depth; they are lent as one channel.
        if (TX_PIXEL_FORMAT_INDEX_BITS(format) != 8)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        depth = IPL_DEPTH_8U;
        channels = 1;
    }
    if (depth == 0 || channels < 1)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    image->iplDepth = depth;
    image->channels = channels;
    image->bitsPerSample = depth & 0xFF;
    TX_TRY(TxImageGetWidth(hImage, &image->width));
    TX_TRY(TxImageGetHeight(hImage, &image->height));
    TX_TRY(TxImageGetStride(hImage, &image->stride));
    TX_TRY(TxImageGetPixels(hImage, &image->pixels));
    return TX_OK;
}

// The row step of an aligned OpenCV header, -1 when it does not fit an int.
std::int64_t alignedRowStep(const LendableImage& image)
{
    const std::int64_t rowBits = static_cast<std::int64_t>(image.width) * image.channels * image.bitsPerSample;
    const std::int64_t rowBytes = (rowBits + 7) / 8;
    const std::int64_t step = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    return step > std::numeric_limits<int>::max() ? -1 : step;
}

bool fitsOpenCv(const LendableImage& image)
{
    constexpr std::uint32_t kMax = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    return image.width <= kMax && image.height <= kMax && alignedRowStep(image) >= 0;
}

int cvTypeOf(const LendableImage& image)
{
    int depth = 0;
    switch (static_cast<unsigned>(image.iplDepth)) {
    case IPL_DEPTH_8U: depth = CV_8U; break;
    case IPL_DEPTH_16U: depth = CV_16U; break;
    case IPL_DEPTH_8S: depth = CV_8S; break;
    case IPL_DEPTH_16S: depth = CV_16S; break;
    case IPL_DEPTH_32S: depth = CV_32S; break;
    case IPL_DEPTH_32F: depth = CV_32F; break;
    case IPL_DEPTH_64F: depth = CV_64F; break;
    default: return -1;  // 1-bit samples
    }
    return CV_MAKETYPE(depth, image.channels);
}

}  // namespace

int ImageToIplImage(TxImage* hImage, IplImage* header)
{
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(header);
    LendableImage image;
    TX_TRY(describe(hImage, &image));
    if (!fitsOpenCv(image))
        return tx::fail(TX_ERROR_GENERAL);
    IplImage* initialised = nullptr;
    TX_TRY(tx::guardOpenCv([&] {
        initialised = cvInitImageHeader(header, cvSize(static_cast<int>(image.width), static_cast<int>(image.height)),
                                        image.iplDepth, image.channels, IPL_ORIGIN_TL, kRowAlignment);
        return initialised != nullptr ? TX_OK : tx::fail(TX_ERROR_GENERAL);
    }));
    if (static_cast<std::int64_t>(header->widthStep) != static_cast<std::int64_t>(image.stride))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    header->imageData = static_cast<char*>(image.pixels);
    header->imageDataOrigin = header->imageData;
    return TX_OK;
}

int ImageToMat(TxImage* hImage, cv::Mat* pMat)
{
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pMat);
    LendableImage image;
    TX_TRY(describe(hImage, &image));
    const int type = cvTypeOf(image);
    if (type < 0)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    if (!fitsOpenCv(image))
        return tx::fail(TX_ERROR_GENERAL);
    if (alignedRowStep(image) != static_cast<std::int64_t>(image.stride))
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    return tx::guardOpenCv([&] {
        *pMat = cv::Mat(static_cast<int>(image.height), static_cast<int>(image.width), type, image.pixels,
                        static_cast<std::size_t>(image.stride));
        return TX_OK;
    });
}

int ImageMedia::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = StaticTypeId();
    return TX_OK;
}

int ImageMedia::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = 0;
    return TX_OK;
}

int ImageMedia::GetIplImage(IplImage* header) const
{
    TX_TRY(ImageToIplImage(hImage_, header));
    return TX_OK;
}

int ImageMedia::GetMat(cv::Mat* pMat) const
{
    TX_TRY(ImageToMat(hImage_, pMat));
    return TX_OK;
}

int ImageMediaWithMask::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = StaticTypeId();
    return TX_OK;
}

int ImageMediaWithMask::GetMaskIplImage(IplImage* header) const
{
    TX_TRY(ImageToIplImage(hMask_, header));
    return TX_OK;
}

int ImageMediaWithMask::GetMaskMat(cv::Mat* pMat) const
{
    TX_TRY(ImageToMat(hMask_, pMat));
    return TX_OK;
}

}  // namespace tarvex::Lumidor
