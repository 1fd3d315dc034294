// Support for the video module's tests: images with known pixels, over the
// peer tools of the platform layer's tests.
#pragma once

#include <filesystem>

#include "TxImages.hpp"
#include "TxVideo.hpp"
#include "peer_tools.h"

namespace videotest {

// Packed RGB rows of an image (its stride dropped).
inline std::vector<uint8_t> packedRgb(const TxImage* image)
{
    uint32_t w = 0, h = 0, stride = 0;
    void* pixels = nullptr;
    TxImageGetWidth(image, &w);
    TxImageGetHeight(image, &h);
    TxImageGetStride(image, &stride);
    TxImageGetPixels(image, &pixels);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + std::size_t(y) * stride;
        out.insert(out.end(), row, row + 3 * w);
    }
    return out;
}

// A reader of the file, its creation expected to give `expected`.
inline tx::VideoReaderPtr openReader(const std::string& path, TxResultCode expected = TX_OK)
{
    TxVideoReader* reader = nullptr;
    EXPECT_EQ(TxVideoReaderCreate(widen(path).c_str(), &reader), expected) << path;
    return tx::VideoReaderPtr(reader);
}

inline int32_t countOf(TxVideoReader* reader)
{
    int32_t count = -1;
    EXPECT_EQ(TxVideoReaderGetFrameCount(reader, &count), TX_OK);
    return count;
}

// Frame n as packed RGB rows (the reader gives txpfRgb images), or nothing
// when it cannot be read.
inline std::vector<uint8_t> frameAt(TxVideoReader* reader, int n)
{
    TxImage* image = nullptr;
    if (TxVideoReaderGetFrame(reader, n, &image) != TX_OK)
        return {};
    tx::ImagePtr owned(image);
    TxPixelFormat format;
    TxImageGetPixelFormat(image, &format);
    EXPECT_EQ(format, txpfRgb);
    return packedRgb(image);
}

// A txpfRgb image whose pixels depend on position and seed.
inline tx::ImagePtr patternImage(uint32_t width, uint32_t height, uint32_t seed, uint32_t stride = 0)
{
    TxImage* image = nullptr;
    if (TxImageCreate(txpfRgb, width, height, stride, 0, 0, &image) != TX_OK)
        return nullptr;
    uint32_t realStride = 0;
    void* pixels = nullptr;
    TxImageGetStride(image, &realStride);
    TxImageGetPixels(image, &pixels);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + std::size_t(y) * realStride;
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x + 0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            // A triangle wave: smooth, so lossy codecs are judged fairly.
            const uint32_t t = (seed * 37 + x + 2 * y) % 512;
            row[3 * x + 2] = uint8_t(t < 256 ? t : 511 - t);
        }
    }
    return tx::ImagePtr(image);
}

}  // namespace videotest
