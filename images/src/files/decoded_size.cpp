// The size check a decoder makes before it asks for pixel memory.
#include "files/decoded_size.h"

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

}  // namespace tx::files
