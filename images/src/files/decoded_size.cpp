// The size checks a decoder makes before it asks for pixel memory.
#include "files/decoded_size.h"

#include <cerrno>
#include <cstdlib>

#include "TxCheck.hpp"
#include "TxImages.hpp"

namespace tx::files {

namespace {

// Sizes and strides of images are 32-bit values.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFull;

// The size recorded by readStatedSize on this thread while it runs.
struct StatedSize {
    bool found = false;
    uint32_t width = 0, height = 0;
};
thread_local StatedSize* statedSize = nullptr;

// True while readStatedSize runs: the check records the size (the first it
// sees) and refuses it.
bool recordStatedSize(uint64_t width, uint64_t height)
{
    if (statedSize == nullptr)
        return false;
    if (!statedSize->found)
        *statedSize = {true, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    return true;
}

// Rows padded to a multiple of 4 bytes, as the image object pads them.
uint64_t defaultStride(uint64_t width, uint64_t bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace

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

TxResultCode checkDecodedSize(TxPixelFormat pixelFormat, uint32_t width, uint32_t height)
{
    TX_CHECK(!recordStatedSize(width, height), TX_ERROR_INVALID_OPERATION, L"Only the header's size was asked for");
    const uint64_t bitsPerPixel = static_cast<uint64_t>(TxPixelFormatGetBitsPerPixel(pixelFormat));
    const uint64_t stride = defaultStride(width, bitsPerPixel);
    // Both factors are below 2^35, so the product cannot wrap in 64 bits.
    const uint64_t bytes = stride * height;
    TX_CHECK(bytes <= kMaxImageBytes, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"The picture is too large for an image");
    return TX_OK;
}

bool exceedsPixelLimit(uint64_t width, uint64_t height)
{
    if (recordStatedSize(width, height))
        return true;
    // Both are 32-bit header values at most: the product cannot wrap.
    return width * height > maxImagePixels();
}

TxResultCode readStatedSize(const std::function<TxResultCode(TxImage**)>& load, uint32_t* width, uint32_t* height)
{
    StatedSize size;
    struct Recording {
        StatedSize* const outer;
        explicit Recording(StatedSize* size) : outer(statedSize) { statedSize = size; }
        ~Recording() { statedSize = outer; }
    };
    TxImage* image = nullptr;
    TxResultCode result = TX_OK;
    {
        const Recording recording(&size);
        result = load(&image);
    }
    const ImagePtr decoded(image);
    // A decoder that checks nothing decodes the picture: its own size then.
    if (!size.found && decoded)
        size.found = TxImageGetWidth(image, &size.width) >= 0 && TxImageGetHeight(image, &size.height) >= 0;
    if (!size.found)
        return result < 0 ? result : TX_ERROR_INVALID_FORMAT;
    *width = size.width;
    *height = size.height;
    return TX_OK;
}

}  // namespace tx::files
