// Fuzzes the JPEG decoder through TxJpegLoadImageFromMemory.
//
// Any header reaches the decoder, however large a picture it claims: the
// decoder's own pixel limit refuses the large ones before anything is
// allocated. The limit is lowered here to 2^22 pixels (unless the environment
// sets it), so that every accepted input stays fast and well within
// libFuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TxImages.h"

namespace {

const int kLimitSet = setenv("TX_MAX_IMAGE_PIXELS", "4194304", 0);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kLimitSet;
    if (size == 0 || size > UINT32_MAX)
        return 0;
    TxImage* image = nullptr;
    if (TxJpegLoadImageFromMemory(data, static_cast<uint32_t>(size), &image) == TX_OK)
        TxImageFree(image);
    return 0;
}
