// Helpers of the BMP, TIFF and bitmap tests: a reading of any image's pixels as RGBA in 0..1 that does not
// go through the library's own conversion, and ImageMagick's decode of the same
// file as the peer to compare with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TxImages.hpp"
#include "tx_test/files.h"
#include "tx_test/samples.h"

namespace tx::test {

using Rgba = std::array<double, 4>;

// Pixel grid shared by readPixels and peerDecode, so maxDifference can compare the library's
// reading with ImageMagick's channel by channel.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> values;  // row by row, top first

    // The index is y * width + x, widened to size_t before multiplying; for example, x=2, y=1 in a
    // 4-wide image is value 6.
    const Rgba& at(uint32_t x, uint32_t y) const { return values[size_t(y) * width + x]; }
};

// One sample of the given type and width at p; sub-byte samples are handled
// by the caller.
inline double sampleAt(const uint8_t* p, int sampleType, int bits)
{
    // memcpy into a local of the wanted type lets a sample sit at any alignment in the buffer, and
    // its bytes are read in host order.
    auto load = [p](auto value) {
        std::memcpy(&value, p, sizeof value);
        return double(value);
    };
    // Only 32 bits selects float; every other width is read as double.
    if (sampleType == TX_SAMPLE_FLOAT)
        return bits == 32 ? load(float()) : load(double());
    if (sampleType == TX_SAMPLE_SIGNED) {
        // Signed widths other than 8, 16 and 32 fall through to the 64-bit case, as unsigned ones
        // do below.
        switch (bits) {
        case 8: return load(int8_t());
        case 16: return load(int16_t());
        case 32: return load(int32_t());
        default: return load(int64_t());
        }
    }
    switch (bits) {
    case 8: return load(uint8_t());
    case 16: return load(uint16_t());
    case 32: return load(uint32_t());
    default: return load(uint64_t());
    }
}

// Reads the x-th value of the given width from a row packed most significant bit first.
inline uint32_t packedAt(const uint8_t* row, uint32_t x, int bits)
{
    uint32_t bit = x * uint32_t(bits);
    // With bits=2 and x=5, the code reads bit 10, which is in byte 1, shifts it by 8-2-2=4 and
    // masks with 3. That yields bits 5..4 of row[1].
    return (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
}

// The image's pixels as red, green, blue and alpha in 0..1 of its own range
// (gray gives three equal values; no alpha gives 1). Premultiplied alpha is
// left premultiplied unless straighten is set.
inline Pixels readPixels(const TxImage* image, bool straighten = false)
{
    Pixels result;
    TxPixelFormat format = 0;
    uint32_t stride = 0;
    EXPECT_EQ(TxImageGetPixelFormat(image, &format), TX_OK);
    TxImageGetWidth(image, &result.width);
    TxImageGetHeight(image, &result.height);
    TxImageGetStride(image, &stride);
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    TxImageGetPlanes(image, planes);
    int bits = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(format);
    int channels = TX_PIXEL_FORMAT_CHANNEL_COUNT(format);
    int sampleType = TX_PIXEL_FORMAT_SAMPLE_TYPE(format);
    // Sub-byte samples take one byte slot when the code steps through channels of the min and max
    // values.
    int sampleBytes = bits < 8 ? 1 : bits / 8;
    int valueSize = TxPixelFormatGetValueSize(format);
    std::vector<uint8_t> minValue(size_t(valueSize) + 8), maxValue(size_t(valueSize) + 8);
    TxImageGetMinValue(image, minValue.data());
    TxImageGetMaxValue(image, maxValue.data());
    // Maps a sample linearly so that its channel's low bound gives 0 and its high bound gives 1.
    // For 16-bit unsigned with bounds 0 and 65535, a sample of 32768 gives about 0.5.
    auto channelValue = [&](const uint8_t* sample, int c) {
        // For sub-byte formats, the first byte of the bound is taken as the whole value.
        double low = bits < 8 ? minValue[0] : sampleAt(&minValue[size_t(c) * sampleBytes], sampleType, bits);
        double high = bits < 8 ? maxValue[0] : sampleAt(&maxValue[size_t(c) * sampleBytes], sampleType, bits);
        return (sampleAt(sample, sampleType, bits) - low) / (high - low);
    };
    void* paletteBlock = nullptr;
    TxImageGetPalette(image, &paletteBlock);
    const auto* palette = static_cast<const uint8_t*>(paletteBlock);
    bool planar = TX_PIXEL_FORMAT_IS_PLANAR(format);
    bool indexed = TX_PIXEL_FORMAT_IS_INDEXED(format);
    int indexBits = TX_PIXEL_FORMAT_INDEX_BITS(format);
    bool alpha = TX_PIXEL_FORMAT_ALPHA_KIND(format) != TX_ALPHA_NONE;
    // An unspecified model with fewer than three channels also counts as gray, as with a
    // two-channel gray-plus-alpha image.
    bool gray = TX_PIXEL_FORMAT_COLOR_MODEL(format) == TX_COLOR_MODEL_GRAYSCALE ||
                (TX_PIXEL_FORMAT_COLOR_MODEL(format) == TX_COLOR_MODEL_UNSPECIFIED && channels < 3);
    for (uint32_t y = 0; y < result.height; ++y) {
        for (uint32_t x = 0; x < result.width; ++x) {
            // Channels the format lacks stay at 0, and alpha stays at 1.
            double ch[4] = {0, 0, 0, 1};
            const uint8_t* row = static_cast<const uint8_t*>(planes[0]) + size_t(y) * stride;
            if (indexed) {
                // 8-bit indices are whole bytes and narrower ones are packed. Each palette entry
                // is valueSize bytes laid out like one pixel and is scaled by the same bounds.
                uint32_t index = indexBits == 8 ? row[x] : packedAt(row, x, indexBits);
                const uint8_t* entry = palette + size_t(index) * valueSize;
                for (int c = 0; c < channels; ++c)
                    ch[c] = channelValue(entry + size_t(c) * sampleBytes, c);
            } else if (bits < 8) {
                double low = minValue[0], high = maxValue[0];
                // Sub-byte direct pixels fill only the first channel.
                ch[0] = (packedAt(row, x, bits) - low) / (high - low);
            } else {
                // Planar formats keep each channel in its own plane with the shared stride, and
                // interleaved ones step valueSize bytes per pixel. Channels past the fourth are
                // ignored.
                for (int c = 0; c < channels && c < 4; ++c) {
                    const uint8_t* sample =
                        planar ? static_cast<const uint8_t*>(planes[c]) + size_t(y) * stride + size_t(x) * sampleBytes
                               : row + size_t(x) * valueSize + size_t(c) * sampleBytes;
                    ch[c] = channelValue(sample, c);
                }
            }
            Rgba value;
            // Gray takes alpha from the second channel, while colour takes it from the fourth.
            if (gray)
                value = {ch[0], ch[0], ch[0], alpha ? ch[1] : 1.0};
            else
                value = {ch[0], ch[1], ch[2], alpha ? ch[3] : 1.0};
            // Zero alpha is skipped to avoid dividing by it. For example, (0.25, 0.25, 0.25, 0.5)
            // becomes (0.5, 0.5, 0.5, 0.5).
            if (straighten && TX_PIXEL_FORMAT_ALPHA_KIND(format) == TX_ALPHA_PREMULTIPLIED && value[3] > 0)
                for (int c = 0; c < 3; ++c)
                    value[c] /= value[3];
            result.values.push_back(value);
        }
    }
    return result;
}

// ImageMagick's decode of one page of a file, or nothing when ImageMagick is
// not installed.
inline std::optional<Pixels> peerDecode(const std::string& path, int page = 0)
{
    // The info:- write prints a "width height" text line first, followed by the page as 16-bit
    // little-endian RGBA on stdout; stderr is discarded.
    std::string command = "convert-im6.q16 '" + path + "[" + std::to_string(page) +
                          "]' -depth 16 -endian LSB -format '%w %h\\n' -write info:- rgba:- 2>/dev/null";
    // pclose runs on every return path, including the early ones.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    Pixels result;
    // A header that fails to parse or a short read gives nullopt, the same result as having no
    // peer.
    if (std::fscanf(pipe.get(), "%u %u\n", &result.width, &result.height) != 2)
        return std::nullopt;
    size_t count = size_t(result.width) * result.height;
    std::vector<uint16_t> samples(count * 4);
    // The samples are read in host byte order, which matches -endian LSB on a little-endian host.
    if (std::fread(samples.data(), 2, samples.size(), pipe.get()) != samples.size())
        return std::nullopt;
    result.values.resize(count);
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            result.values[i][c] = samples[i * 4 + c] / 65535.0;
    return result;
}

// The largest difference of any channel of any pixel; infinity for other sizes.
inline double maxDifference(const Pixels& a, const Pixels& b, bool withAlpha = true)
{
    // Infinity makes any tolerance check fail when the sizes differ.
    if (a.width != b.width || a.height != b.height)
        return INFINITY;
    double worst = 0;
    // With withAlpha false, only red, green and blue are compared.
    for (size_t i = 0; i < a.values.size(); ++i)
        for (int c = 0; c < (withAlpha ? 4 : 3); ++c)
            worst = std::max(worst, std::fabs(a.values[i][c] - b.values[i][c]));
    return worst;
}

inline bool havePeer()
{
    // command -v exits 0 only when the program is found on PATH.
    return std::system("command -v convert-im6.q16 >/dev/null 2>&1") == 0;
}

}  // namespace tx::test
