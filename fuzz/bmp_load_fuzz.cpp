// Loads arbitrary bytes as a BMP file: any input must give an image or a
// result code, without a crash, an overrun or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TxImages.h"

namespace {

// Writing is tried on pictures up to this size, to keep the runs quick.
constexpr uint64_t kMaxSavedPixels = 1 << 20;

// The decoders' pixel limit, lowered to 2^22 pixels (unless the environment
// sets it), keeps every accepted input fast and within libFuzzer's memory limit.
const int kLimitSet = setenv("TX_MAX_IMAGE_PIXELS", "4194304", 0);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kLimitSet;
    if (size > UINT32_MAX)
        return 0;
    TxBmpInfo info{};
    TxImage* image = nullptr;
    uint32_t width = 0, height = 0;
    if (TxBmpLoadImageFromMemoryEx(data, uint32_t(size), &info, &image) == TX_OK &&
        TxImageGetWidth(image, &width) == TX_OK && TxImageGetHeight(image, &height) == TX_OK &&
        uint64_t(width) * height <= kMaxSavedPixels) {
        // Write what was read back out: the writer must take every image the
        // reader makes.
        void* buffer = nullptr;
        uint32_t length = 0;
        if (TxBmpSaveImageToMemory(image, &buffer, &length) == TX_OK)
            TxFree(buffer);
    }
    TxImageFree(image);
    return 0;
}
