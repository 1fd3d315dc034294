// Saved files depend on the image alone: whatever the padding of the image
// and the memory of the codecs' working copies held before (a heap's
// leftovers), every byte the BMP, PNG and JPEG writers put out is the same.
// The padding of a row (the bits of its last byte past the width, the bytes
// past it up to the stride) is written as zero, for every pixel format and
// row width. (There is no TIFF writer.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TxImages.hpp"
#include "TxTestHooks.hpp"

namespace {

constexpr TxPixelFormat kFormats[] = {
    txpfMonochrome,  txpfGrayscale,        txpfRgb,                     txpfRgbAlpha,
    txpfRgb48,       txpfRgbAlpha64,       txpfRgbPremultipliedAlpha,   txpfRgbPremultipliedAlpha64,
    txpfRgbIndexed1, txpfRgbIndexed2,      txpfRgbIndexed4,             txpfRgbIndexed8,
    txpfRgbAlphaIndexed1, txpfRgbAlphaIndexed4, txpfRgbAlphaIndexed8};
// Every remainder of a row's bits in its last byte, and of its bytes in the
// stride.
constexpr uint32_t kWidths[] = {1, 2, 3, 4, 5, 6, 7, 9, 13, 17, 31};
constexpr uint32_t kHeight = 3;

// Two different leftovers of the heap.
constexpr int kFills[] = {0xAA, 0x55};

// New blocks of the core's allocator hold the fill until the end of the scope.
struct FilledAllocations {
    explicit FilledAllocations(int byte) { tx::testing::FillAllocations(byte); }
    ~FilledAllocations() { tx::testing::FillAllocations(-1); }
};

// An image whose pixels are a fixed pattern, written pixel by pixel (a
// sub-byte pixel's bits alone, most significant first) over memory that
// holds the fill, as a caller's image may: its padding keeps the fill.
tx::ImagePtr patternImage(TxPixelFormat format, uint32_t width, int fill)
{
    TxImage* raw = nullptr;
    EXPECT_EQ(TxImageCreate(format, width, kHeight, 0, 0.0f, 0.0f, &raw), TX_OK);
    tx::ImagePtr image(raw);
    void* pixels = nullptr;
    uint32_t stride = 0;
    EXPECT_EQ(TxImageGetPixels(image.get(), &pixels), TX_OK);
    EXPECT_EQ(TxImageGetStride(image.get(), &stride), TX_OK);
    std::memset(pixels, fill, size_t(stride) * kHeight);
    const int bits = TxPixelFormatGetBitsPerPixel(format);
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t value = (x * 5 + y * 3 + 1) * 0x9E3779B1u;
            if (bits < 8) {
                const uint32_t bit = x * uint32_t(bits), shift = 8 - uint32_t(bits) - bit % 8;
                const uint8_t mask = uint8_t(((1u << bits) - 1) << shift);
                uint8_t& byte = row[bit / 8];
                byte = uint8_t((byte & ~mask) | ((value >> 24 << shift) & mask));
            } else {
                for (int b = 0; b < bits / 8; ++b)
                    row[size_t(x) * size_t(bits / 8) + size_t(b)] = uint8_t(value >> (8 * (b % 4)));
            }
        }
    }
    return image;
}

struct Saved {
    TxResultCode result = TX_OK;
    std::vector<uint8_t> bytes;
};

using SaveToMemory = std::function<TxResultCode(const TxImage*, void**, uint32_t*)>;

struct Writer {
    std::string name;
    SaveToMemory save;
};

std::vector<Writer> writers()
{
    std::vector<Writer> all;
    for (int32_t type = TX_BMP_SAVE_TYPE_MIN; type <= TX_BMP_SAVE_TYPE_MAX; ++type)
        for (int32_t bottomUp : {1, 0})
            all.push_back({"BMP type " + std::to_string(type) + (bottomUp ? " bottom-up" : " top-down"),
                           [type, bottomUp](const TxImage* image, void** buffer, uint32_t* size) {
                               const TxBmpSaveOptions options{type, bottomUp};
                               return TxBmpSaveImageToMemoryEx(image, &options, buffer, size);
                           }});
    for (int32_t interlace : {0, 1})
        all.push_back({interlace ? "PNG interlaced" : "PNG",
                       [interlace](const TxImage* image, void** buffer, uint32_t* size) {
                           const TxPngSaveOptions options{interlace, TX_PNG_DEFAULT_COMPRESSION_LEVEL};
                           return TxPngSaveImageToMemoryEx(image, &options, buffer, size);
                       }});
    all.push_back({"JPEG", [](const TxImage* image, void** buffer, uint32_t* size) {
                       const TxJpegSaveOptions options{90};
                       return TxJpegSaveImageToMemoryEx(image, &options, buffer, size);
                   }});
    return all;
}

// The image made and saved while new blocks hold the fill.
Saved saveWithLeftovers(const Writer& writer, TxPixelFormat format, uint32_t width, int fill)
{
    const FilledAllocations filled(fill);
    const tx::ImagePtr image = patternImage(format, width, fill);
    Saved saved;
    void* buffer = nullptr;
    uint32_t size = 0;
    saved.result = writer.save(image.get(), &buffer, &size);
    if (saved.result == TX_OK) {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        saved.bytes.assign(bytes, bytes + size);
    }
    TxFree(buffer);
    return saved;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(value));
    return text;
}

TEST(SavedBytes, DependOnTheImageAloneForEveryFormatWidthAndWriter)
{
    int compared = 0;
    std::vector<std::string> differing;
    for (const Writer& writer : writers()) {
        for (TxPixelFormat format : kFormats) {
            for (uint32_t width : kWidths) {
                const std::string what = writer.name + ", format " + hex(uint32_t(format)) + ", width " +
                                         std::to_string(width);
                const Saved first = saveWithLeftovers(writer, format, width, kFills[0]);
                const Saved second = saveWithLeftovers(writer, format, width, kFills[1]);
                ASSERT_EQ(first.result, second.result) << what;
                if (first.result != TX_OK)
                    continue;  // a combination the writer refuses, refused alike
                ++compared;
                if (first.bytes == second.bytes)
                    continue;
                size_t at = 0;
                while (at < first.bytes.size() && at < second.bytes.size() && first.bytes[at] == second.bytes[at])
                    ++at;
                differing.push_back(what + ": byte " + std::to_string(at) + " of " +
                                    std::to_string(first.bytes.size()));
            }
        }
    }
    std::string list;
    for (const std::string& line : differing)
        list += "\n  " + line;
    EXPECT_TRUE(differing.empty()) << differing.size() << " saves depend on leftover memory:" << list;
    // Every writer wrote most of the table (the BMP types refuse some formats).
    EXPECT_GT(compared, int(std::size(kFormats) * std::size(kWidths) * 10));
}

// The case first seen: a 1x1 monochrome image whose one byte is 0x80 (the
// pixel set, the padding bits clear) gives a BMP whose pixel byte is 0x80
// followed by three zero bytes, whatever the heap held.
TEST(SavedBytes, OneBitBmpRowIsThePixelAndZeroPadding)
{
    for (int fill : kFills) {
        const FilledAllocations filled(fill);
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageCreate(txpfMonochrome, 1, 1, 0, 0.0f, 0.0f, &raw), TX_OK);
        const tx::ImagePtr image(raw);
        void* pixels = nullptr;
        ASSERT_EQ(TxImageGetPixels(image.get(), &pixels), TX_OK);
        *static_cast<uint8_t*>(pixels) = 0x80;
        void* buffer = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(TxBmpSaveImageToMemory(image.get(), &buffer, &size), TX_OK);
        const std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
        TxFree(buffer);
        ASSERT_EQ(bytes.size(), 66u);  // headers, a palette of two, one padded row
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 62, bytes.end()), (std::vector<uint8_t>{0x80, 0, 0, 0}))
            << "fill 0x" << std::hex << fill;
    }
}

// A new image of packed pixels starts zeroed, whatever the heap held: the
// bits of a row's last byte past the width, and the bytes up to the stride,
// hold nothing of it before a pixel is written.
TEST(SavedBytes, NewPackedImagesStartZeroed)
{
    for (TxPixelFormat format : {txpfMonochrome, txpfRgbIndexed2, txpfRgbIndexed4}) {
        const FilledAllocations filled(0xFF);
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageCreate(format, 3, kHeight, 0, 0.0f, 0.0f, &raw), TX_OK);
        const tx::ImagePtr image(raw);
        void* pixels = nullptr;
        uint32_t stride = 0;
        ASSERT_EQ(TxImageGetPixels(image.get(), &pixels), TX_OK);
        ASSERT_EQ(TxImageGetStride(image.get(), &stride), TX_OK);
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size_t(stride) * kHeight),
                  std::vector<uint8_t>(size_t(stride) * kHeight, 0))
            << "format " << hex(uint32_t(format));
    }
}

}  // namespace
