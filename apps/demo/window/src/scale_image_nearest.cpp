// Nearest-neighbour scaling: each destination column and row is mapped once
// to its source column and row by truncating x * fx and y * fy (single
// precision, as the frame views have always sampled), then pixels are copied.
#include "demo/scale_image_nearest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace demo {

namespace {

// Shared body of both public forms; swapRedBlue only matters for RGB, where it writes bytes 0 and
// 2 of each pixel in reverse order. The first failing call's code is returned, and nothing is
// written to the destination until every check has passed.
TxResultCode scaleNearest(const TxImage* source, TxImage* destination, bool swapRedBlue)
{
    if (!source || !destination)
        return TX_ERROR_NULL_ARGUMENT;
    TxPixelFormat sourceFormat, destinationFormat;
    TxResultCode code = TxImageGetPixelFormat(source, &sourceFormat);
    if (TX_FAILED(code))
        return code;
    if (TX_FAILED(code = TxImageGetPixelFormat(destination, &destinationFormat)))
        return code;
    // Both images must have the same format, and it must be grayscale or RGB; two RGB-with-alpha
    // images are refused even though they match.
    if (sourceFormat != destinationFormat || (sourceFormat != txpfGrayscale && sourceFormat != txpfRgb))
        return TX_ERROR_INVALID_FORMAT;
    const uint32_t pixelBytes = sourceFormat == txpfRgb ? 3 : 1;

    uint32_t sw, sh, sStride, dw, dh, dStride;
    void* sPixels = nullptr;
    void* dPixels = nullptr;
    if (TX_FAILED(code = TxImageGetWidth(source, &sw)) || TX_FAILED(code = TxImageGetHeight(source, &sh)) ||
        TX_FAILED(code = TxImageGetStride(source, &sStride)) || TX_FAILED(code = TxImageGetPixels(source, &sPixels)) ||
        TX_FAILED(code = TxImageGetWidth(destination, &dw)) || TX_FAILED(code = TxImageGetHeight(destination, &dh)) ||
        TX_FAILED(code = TxImageGetStride(destination, &dStride)) ||
        TX_FAILED(code = TxImageGetPixels(destination, &dPixels)))
        return code;
    // An empty image on either side is reported as a null argument, which also keeps the ratios
    // below from dividing by zero and sw - 1 from wrapping.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || !sPixels || !dPixels)
        return TX_ERROR_NULL_ARGUMENT;

    // Example: 640 wide to 320 gives fx = 2, so destination column 5 reads source column 10, at
    // byte offset 30 in RGB.
    const float fx = static_cast<float>(sw) / static_cast<float>(dw);
    const float fy = static_cast<float>(sh) / static_cast<float>(dh);
    // Clamped so that rounding of the products never reads past the source.
    std::vector<uint32_t> columnOffset(dw);
    for (uint32_t x = 0; x < dw; ++x)
        columnOffset[x] = std::min(static_cast<uint32_t>(static_cast<float>(x) * fx), sw - 1) * pixelBytes;

    const auto* src = static_cast<const uint8_t*>(sPixels);
    auto* dst = static_cast<uint8_t*>(dPixels);
    const int first = swapRedBlue ? 2 : 0;
    const int last = 2 - first;
    // Starts at a value no clamped row index can reach, so the first row is always sampled.
    uint32_t previousRow = UINT32_MAX;
    for (uint32_t y = 0; y < dh; ++y) {
        const uint32_t sy = std::min(static_cast<uint32_t>(static_cast<float>(y) * fy), sh - 1);
        const uint8_t* sourceRow = src + static_cast<size_t>(sy) * sStride;
        uint8_t* out = dst + static_cast<size_t>(y) * dStride;
        // Example: 5 rows to 11 gives fy ≈ 0.45, so rows 0, 1 and 2 all read source row 0, and
        // rows 1 and 2 are copied from the row above. Only dw * pixelBytes bytes are copied, so
        // any stride padding is left alone.
        if (sy == previousRow) {
            // Enlarging repeats a source row: the row made before is the same.
            std::memcpy(out, out - dStride, static_cast<size_t>(dw) * pixelBytes);
            continue;
        }
        previousRow = sy;
        if (pixelBytes == 3) {
            for (uint32_t x = 0; x < dw; ++x, out += 3) {
                const uint8_t* p = sourceRow + columnOffset[x];
                out[0] = p[first];
                out[1] = p[1];
                out[2] = p[last];
            }
        } else {
            for (uint32_t x = 0; x < dw; ++x)
                out[x] = sourceRow[columnOffset[x]];
        }
    }
    return TX_OK;
}

}  // namespace

TxResultCode ScaleImageNearest(const TxImage* source, TxImage* destination)
{
    return scaleNearest(source, destination, false);
}

TxResultCode ScaleImageNearestToBgr(const TxImage* source, TxImage* destination)
{
    return scaleNearest(source, destination, true);
}

}  // namespace demo
