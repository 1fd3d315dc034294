// Helpers of the image-file tests: the JPEG and PNG fixtures, external tools,
// and the bad-input variants of a good file.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TxImages.hpp"
#include "tx_test/files.h"
#include "tx_test/samples.h"

namespace tx::test {

// A file of the committed JPEG and PNG fixtures (made by fixtures/make_jpeg_png_fixtures.sh).
inline std::string jpegPngFixture(const std::string& name)
{
    return fixturePath("jpeg_png/" + name);
}

// True when the program can be started from the PATH.
inline bool toolAvailable(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its exit status.
inline int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline TxPixelFormat formatOf(const TxImage* image)
{
    TxPixelFormat format = 0;
    EXPECT_EQ(TxImageGetPixelFormat(image, &format), TX_OK);
    return format;
}

// Horizontal and vertical resolution.
inline std::pair<float, float> resolutionOf(const TxImage* image)
{
    float h = -1, v = -1;
    EXPECT_EQ(TxImageGetHorzResolution(image, &h), TX_OK);
    EXPECT_EQ(TxImageGetVertResolution(image, &v), TX_OK);
    return {h, v};
}

// Loads through a decoder from memory; the result code, the image in *pImage.
template <class Load>
TxResultCode loadFromBytes(Load load, const Bytes& bytes, tx::ImagePtr* pImage)
{
    TxImage* image = nullptr;
    const TxResultCode result = load(bytes.data(), static_cast<uint32_t>(bytes.size()), &image);
    pImage->reset(image);
    return result;
}

// A decoder given damaged input must answer with a code and hand out an image
// only on success.
template <class Load>
void expectCodeAndNoLeak(Load load, const Bytes& bytes, const std::string& what)
{
    TxImage* image = nullptr;
    const TxResultCode result = load(bytes.data(), static_cast<uint32_t>(bytes.size()), &image);
    if (result == TX_OK) {
        EXPECT_NE(image, nullptr) << what;
    } else {
        EXPECT_LT(result, 0) << what;
        EXPECT_EQ(image, nullptr) << what;
    }
    TxImageFree(image);
}

// One damaged (or borderline) input of a decoder and the code it must give.
struct BadInputRow {
    const char* what;
    Bytes bytes;
    TxResultCode result;
};

// Each row's bytes, loaded from memory, give the row's code, and an image
// exactly when that code is TX_OK.
template <class Load, size_t N>
void expectCodes(Load load, const BadInputRow (&rows)[N])
{
    for (const BadInputRow& row : rows) {
        tx::ImagePtr image;
        EXPECT_EQ(loadFromBytes(load, row.bytes, &image), row.result) << row.what;
        EXPECT_EQ(image != nullptr, row.result == TX_OK) << row.what;
    }
}

// Every prefix of the file up to fullPrefixes bytes, then every step-th.
inline std::vector<size_t> prefixLengths(size_t size, size_t fullPrefixes, size_t step)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n < size; n += n < fullPrefixes ? 1 : step)
        lengths.push_back(n);
    return lengths;
}

// count copies of the file with 1 to 4 bits flipped at random places (a fixed seed).
inline std::vector<Bytes> bitFlipped(const Bytes& bytes, int count)
{
    std::mt19937 random(20240607u);
    std::vector<Bytes> copies;
    for (int i = 0; i < count; ++i) {
        Bytes copy = bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const size_t at = random() % copy.size();
            copy[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

// The bytes of a block handed out with TxFree ownership.
inline Bytes takeBlock(void* block, uint32_t size)
{
    const tx::BlockPtr<> owner(block);
    const auto* bytes = static_cast<const uint8_t*>(block);
    return Bytes(bytes, bytes + size);
}

// Rows of an interleaved image, each cut to its meaningful bytes and bits.
inline std::vector<Bytes> imageRows(const TxImage* image)
{
    TxPixelFormat format = 0;
    uint32_t width = 0, height = 0, stride = 0;
    void* pixels = nullptr;
    EXPECT_EQ(TxImageGetPixelFormat(image, &format), TX_OK);
    EXPECT_EQ(TxImageGetWidth(image, &width), TX_OK);
    EXPECT_EQ(TxImageGetHeight(image, &height), TX_OK);
    EXPECT_EQ(TxImageGetStride(image, &stride), TX_OK);
    EXPECT_EQ(TxImageGetPixels(image, &pixels), TX_OK);
    const size_t rowBits = static_cast<size_t>(width) * TxPixelFormatGetBitsPerPixel(format);
    const size_t rowBytes = (rowBits + 7) / 8;
    // Bits after the last pixel of a row have no meaning.
    const auto lastByteMask = static_cast<uint8_t>(rowBits % 8 == 0 ? 0xFF : 0xFF << (8 - rowBits % 8));
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * stride;
        rows.emplace_back(row, row + rowBytes);
        rows.back().back() &= lastByteMask;
    }
    return rows;
}

// A stream whose reads fail from the middle of its content on, or whose writes all fail.
class FailingStream {
public:
    static tx::StreamPtr create(bool failReads, bool failWrites, const Bytes& content = {})
    {
        auto* state = new FailingStream{content, 0, failReads, failWrites};
        TxStreamCallbacks callbacks{};
        callbacks.FreeProc = [](void* context) {
            delete static_cast<FailingStream*>(context);
            return 0;
        };
        callbacks.FlushProc = [](void*) { return 0; };
        callbacks.ReadProc = [](void* context, void* buffer, uint32_t count, uint32_t* pRead) {
            auto& self = *static_cast<FailingStream*>(context);
            if (self.failReads_ && self.position_ >= self.content_.size() / 2)
                return static_cast<int>(TX_ERROR_IO);
            // Small pieces, so that the failure comes before the decoder has all it needs.
            const size_t n = std::min<size_t>({count, self.content_.size() - self.position_, kPiece});
            std::copy_n(self.content_.begin() + static_cast<std::ptrdiff_t>(self.position_), n,
                        static_cast<uint8_t*>(buffer));
            self.position_ += n;
            *pRead = static_cast<uint32_t>(n);
            return 0;
        };
        callbacks.WriteProc = [](void* context, const void*, uint32_t) {
            return static_cast<FailingStream*>(context)->failWrites_ ? static_cast<int>(TX_ERROR_IO) : 0;
        };
        HTxStream stream = nullptr;
        EXPECT_EQ(TxCustomStreamCreate(&callbacks, state, 1, 1, 0, &stream), TX_OK);
        return tx::StreamPtr(stream);
    }

private:
    static constexpr size_t kPiece = 64;

    FailingStream(Bytes content, size_t position, bool failReads, bool failWrites)
        : content_(std::move(content)), position_(position), failReads_(failReads), failWrites_(failWrites)
    {
    }
    Bytes content_;
    size_t position_;
    bool failReads_;
    bool failWrites_;
};

}  // namespace tx::test
