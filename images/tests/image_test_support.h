// Helpers of the image object's tests: every valid pixel format, and row filling.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "TxImages.hpp"

namespace tx::test {

inline tx::ImagePtr makeImage(TxPixelFormat format, uint32_t width, uint32_t height, uint32_t stride = 0)
{
    TxImage* raw = nullptr;
    EXPECT_EQ(TxImageCreate(format, width, height, stride, 0.0f, 0.0f, &raw), TX_OK) << std::hex << format;
    return tx::ImagePtr(raw);
}

// Builds a code from its fields.
constexpr TxPixelFormat formatOf(int model, int alpha, int channels, int sampleType, int exponent, int indexCode,
                                 bool planar)
{
    return model | (alpha << 8) | (channels << 12) | (sampleType << 16) | (exponent << 20) | (indexCode << 24) |
           (planar ? TX_PIXEL_FORMAT_PLANAR_FLAG : 0);
}

// Every valid code without reserved bits, found by walking every field value
// that any rule lets through (and a few beyond).
inline const std::vector<TxPixelFormat>& allValidFormats()
{
    static const std::vector<TxPixelFormat> formats = [] {
        std::vector<TxPixelFormat> found;
        for (int model : {0, 1, 2, 3, 4})
            for (int alpha = 0; alpha <= 3; ++alpha)
                for (int channels = 0; channels <= 15; ++channels)
                    for (int type = 0; type <= 3; ++type)
                        for (int exponent = 0; exponent <= 7; ++exponent)
                            for (int index = 0; index <= 5; ++index)
                                for (bool planar : {false, true}) {
                                    const TxPixelFormat f =
                                        formatOf(model, alpha, channels, type, exponent, index, planar);
                                    if (TxPixelFormatIsValid(f))
                                        found.push_back(f);
                                }
        return found;
    }();
    return formats;
}

// Bytes of a row of width pixels of one plane.
inline size_t rowBytes(TxPixelFormat format, uint32_t width)
{
    return (static_cast<size_t>(width) * TxPixelFormatGetBitsPerPixel(format) + 7) / 8;
}

inline int planeCount(TxPixelFormat format)
{
    return TX_PIXEL_FORMAT_IS_PLANAR(format) ? TX_PIXEL_FORMAT_CHANNEL_COUNT(format) : 1;
}

// Fills every plane row of an image with random bytes, leaving the bits after the
// last packed pixel zero.
inline void fillRandom(TxImage* image, std::mt19937& random)
{
    TxPixelFormat format = 0;
    uint32_t width = 0, height = 0, stride = 0;
    TxImageGetPixelFormat(image, &format);
    TxImageGetWidth(image, &width);
    TxImageGetHeight(image, &height);
    TxImageGetStride(image, &stride);
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    TxImageGetPlanes(image, planes);
    const size_t bytes = rowBytes(format, width);
    const uint64_t usedBits = static_cast<uint64_t>(width) * TxPixelFormatGetBitsPerPixel(format);
    for (int p = 0; p < planeCount(format); ++p)
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(planes[p]) + static_cast<size_t>(y) * stride;
            for (size_t i = 0; i < bytes; ++i)
                row[i] = static_cast<uint8_t>(random());
            if (usedBits % 8 != 0)
                row[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (usedBits % 8));
        }
}

inline uint8_t* rowOf(TxImage* image, int plane, uint32_t y)
{
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    uint32_t stride = 0;
    TxImageGetPlanes(image, planes);
    TxImageGetStride(image, &stride);
    return static_cast<uint8_t*>(planes[plane]) + static_cast<size_t>(y) * stride;
}

}  // namespace tx::test
