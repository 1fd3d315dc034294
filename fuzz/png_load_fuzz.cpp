// Fuzzes the PNG decoder through TxPngLoadImageFromMemory.
//
// A header may ask for up to 4 GB of pixels, which the decoder allows and
// libFuzzer's memory limit does not; such inputs are skipped by the size in
// their IHDR chunk, which PNG places first, so that the fuzzer spends its time
// on the decoder.
#include <cstddef>
#include <cstdint>

#include "TxImages.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 22;
constexpr size_t kWidthOffset = 16;  // signature, chunk length and type
constexpr size_t kHeaderEnd = kWidthOffset + 8;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    if (size >= kHeaderEnd &&
        uint64_t(bigEndian32(data + kWidthOffset)) * bigEndian32(data + kWidthOffset + 4) > kMaxPixels)
        return 0;
    TxImage* image = nullptr;
    if (TxPngLoadImageFromMemory(data, static_cast<uint32_t>(size), &image) == TX_OK)
        TxImageFree(image);
    return 0;
}
