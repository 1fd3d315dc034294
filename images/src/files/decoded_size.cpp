// The size checks a decoder makes before it asks for pixel memory.
#include "files/decoded_size.h"

#include <cerrno>
#include <cstdlib>

#include "TxCheck.hpp"

namespace tx::files {

namespace {

// Sizes and strides of images are 32-bit values.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFull;

// Rows padded to a multiple of 4 bytes, as the image object pads them.
uint64_t defaultStride(uint64_t width, uint64_t bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The limit now in force.
uint64_t maxImagePixels()
{
    const char* text = std::getenv(kMaxImagePixelsVariable);
    if (text == nullptr || *text < '0' || *text > '9')
        return kDefaultMaxImagePixels;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0)
        return kDefaultMaxImagePixels;
    return value;
}

}  // namespace

TxResultCode checkDecodedSize(TxPixelFormat pixelFormat, uint32_t width, uint32_t height)
{
    const uint64_t bitsPerPixel = static_cast<uint64_t>(TxPixelFormatGetBitsPerPixel(pixelFormat));
    const uint64_t stride = defaultStride(width, bitsPerPixel);
    // Both factors are below 2^35, so the product cannot wrap in 64 bits.
    const uint64_t bytes = stride * height;
    TX_CHECK(bytes <= kMaxImageBytes, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"The picture is too large for an image");
    return TX_OK;
}

bool exceedsPixelLimit(uint64_t width, uint64_t height)
{
    // Both are 32-bit header values at most: the product cannot wrap.
    return width * height > maxImagePixels();
}

}  // namespace tx::files
