// Reads arbitrary bytes as a TIFF file, page after page, keeping every tag:
// any input must give images or result codes, without a crash, an overrun,
// a leak or an endless chain of directories.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TxImages.h"

namespace {

constexpr int kMaxPages = 64;

// The decoders' pixel limit, lowered to 2^22 pixels (unless the environment
// sets it), keeps every accepted input fast and within libFuzzer's memory limit.
const int kLimitSet = setenv("TX_MAX_IMAGE_PIXELS", "4194304", 0);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kLimitSet;
    if (size > UINT32_MAX)
        return 0;
    const TxImageFormat* tiff = nullptr;
    TxImageReader* reader = nullptr;
    if (TxImageFormatGetTiff(&tiff) != TX_OK ||
        TxImageFormatOpenReaderFromMemory(tiff, data, uint32_t(size), &reader) != TX_OK)
        return 0;
    for (int page = 0; page < kMaxPages; ++page) {
        TxTiffInfo info{};
        TxImage* image = nullptr;
        TxResultCode result = TxTiffReaderReadEx(reader, TX_TIFF_LOAD_KEEP_OTHER_TAGS | TX_TIFF_LOAD_UNKNOWN_PHOTOMETRIC,
                                                 &info, &image);
        TxTiffInfoFree(&info);
        bool more = result == TX_OK && image != nullptr;
        TxImageFree(image);
        if (!more && result == TX_OK)
            break;
    }
    TxImageReaderFree(reader);
    return 0;
}
