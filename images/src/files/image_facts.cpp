// What the encoders read from the image they are given.
#include "files/image_facts.h"

#include "TxCheck.hpp"
#include "object/image_internal.h"

namespace tx::files {

// Stops at the first getter that fails; fields read before it are already written into *pFacts,
// and the rest keep their old values.
TxResultCode readImageFacts(const TxImage* image, ImageFacts* pFacts)
{
    TX_TRY(TxImageGetPixelFormat(image, &pFacts->pixelFormat));
    TX_TRY(TxImageGetWidth(image, &pFacts->width));
    TX_TRY(TxImageGetHeight(image, &pFacts->height));
    TX_TRY(TxImageGetStride(image, &pFacts->stride));
    TX_TRY(TxImageGetHorzResolution(image, &pFacts->horzResolution));
    TX_TRY(TxImageGetVertResolution(image, &pFacts->vertResolution));
    return TX_OK;
}

TxResultCode imagePixels(const TxImage* image, const uint8_t** ppPixels)
{
    void* pixels = nullptr;
    TX_TRY(TxImageGetPixels(image, &pixels));
    *ppPixels = static_cast<const uint8_t*>(pixels);
    return TX_OK;
}

TxResultCode hasDefaultRange(const TxImage* image, bool* pResult)
{
    int minimumIsDefault = 0;
    int maximumIsDefault = 0;
    // MinValue, MaxValue and PixelFormat are read straight from the image record, not through
    // getters, and both checks must pass for a default range.
    TX_TRY(TxPixelFormatIsDefaultMinValue(image->MinValue, image->PixelFormat, &minimumIsDefault));
    TX_TRY(TxPixelFormatIsDefaultMaxValue(image->MaxValue, image->PixelFormat, &maximumIsDefault));
    *pResult = minimumIsDefault != 0 && maximumIsDefault != 0;
    return TX_OK;
}

TxResultCode imageOrConverted(const TxImage* image, TxPixelFormat target, bool keepOwn, ImagePtr* pCopy,
                              const TxImage** ppWritten)
{
    bool defaultRange = false;
    TX_TRY(hasDefaultRange(image, &defaultRange));
    // Either condition alone is not enough: the target format with a custom range, or a default
    // range in another format, is converted. *pCopy then owns the copy *ppWritten points to, so
    // *pCopy must outlive every use of *ppWritten.
    if (keepOwn && defaultRange) {
        *ppWritten = image;
        return TX_OK;
    }
    TxImage* copy = nullptr;
    TX_TRY(TxImageCreateFromImage(target, 0, image, &copy));
    pCopy->reset(copy);
    *ppWritten = copy;
    return TX_OK;
}

}  // namespace tx::files
