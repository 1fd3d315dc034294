// What the encoders read from the image they are given.
#pragma once

#include <cstdint>

#include "TxImages.hpp"
#include "tximages/image.h"

namespace tx::files {

struct ImageFacts {
    TxPixelFormat pixelFormat;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    float horzResolution;
    float vertResolution;
};

TxResultCode readImageFacts(const TxImage* image, ImageFacts* pFacts);

// The pixels of an interleaved image (the first and only plane).
TxResultCode imagePixels(const TxImage* image, const uint8_t** ppPixels);

// True when the image's minimum and maximum are its format's defaults.
TxResultCode hasDefaultRange(const TxImage* image, bool* pResult);

// What an encoder writes: the image itself when keepOwn holds (its format is
// one the file takes as it is) and its range is the default one, else a copy
// converted to target and kept in *pCopy.
TxResultCode imageOrConverted(const TxImage* image, TxPixelFormat target, bool keepOwn, ImagePtr* pCopy,
                              const TxImage** ppWritten);

// The largest width or height the codecs write: file headers hold them as
// signed 32-bit values.
inline constexpr uint32_t kMaxSavedDimension = 0x7FFFFFFF;

}  // namespace tx::files
