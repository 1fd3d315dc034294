// Mirroring: left-right, top-bottom or both, from one image into another of the
// same size and format or in place, over every plane.
//
// Pixels of 1 to 8 bytes are moved whole (in 48-byte chunks reversed by byte
// shuffles where the size divides 48); larger pixels as byte blocks; 1-, 2-
// and 4-bit pixels bit by bit, packed again from the start of the row so that
// the bits after the last pixel end up zero. Every staging buffer is allocated
// before the first row is touched, so a failure leaves the image as it was.
#include <vector>

#include "image_internal.h"
#include "pixel_moves.h"
#include "pixel_reverse.h"
#include "sample_rows.h"

using namespace tx::images;

namespace {

struct RowShape {
    uint32_t width;
    int bitsPerPixel;
    size_t rowBytes;
    size_t pixelBytes;  // 0 for sub-byte pixels
};

// dst = src with its pixels in reverse order (dst and src do not overlap).
void reverseRowCopy(uint8_t* __restrict dst, const uint8_t* __restrict src, const RowShape& shape)
{
    const uint32_t w = shape.width;
    if (shape.bitsPerPixel < 8) {
        const int bits = shape.bitsPerPixel;
        unsigned acc = 0;
        int filled = 0;
        uint8_t* out = dst;
        for (uint32_t x = 0; x < w; ++x) {
            acc = (acc << bits) | readPackedSample(src, w - 1 - x, bits);
            filled += bits;
            if (filled == 8) {
                *out++ = static_cast<uint8_t>(acc);
                acc = 0;
                filled = 0;
            }
        }
        if (filled != 0)
            *out = static_cast<uint8_t>(acc << (8 - filled));
        return;
    }
    // Whole chunks of pixels first, taken from the end of the source row.
    const size_t n = shape.pixelBytes;
    uint32_t x = 0;
    if (const uint32_t chunk = reverseChunkPixels(n); chunk != 0)
        for (; x + chunk <= w; x += chunk)
            reverseChunk(src + (w - x - chunk) * n, dst + x * n, n);
    const uint32_t first = x;
    const bool moved = dispatchPixelBytes(static_cast<int>(n), [&]<int N>() {
        for (uint32_t i = first; i < w; ++i)
            std::memcpy(dst + static_cast<size_t>(i) * N, src + static_cast<size_t>(w - 1 - i) * N, N);
    });
    if (!moved)
        for (uint32_t i = 0; i < w; ++i)
            std::memcpy(dst + i * n, src + (w - 1 - i) * n, n);
}

// Exchanges rows a and b, each reversed on the way (a half turn of two rows).
void exchangeReversed(uint8_t* a, uint8_t* b, const RowShape& shape, uint8_t* pixelStage)
{
    const uint32_t w = shape.width;
    uint32_t first = 0;
    if (const uint32_t chunk = reverseChunkPixels(shape.pixelBytes); chunk != 0)
        for (; first + chunk <= w; first += chunk)
            exchangeReversedChunks(a + first * shape.pixelBytes, b + (w - chunk - first) * shape.pixelBytes,
                                   shape.pixelBytes);
    const bool moved = dispatchPixelBytes(static_cast<int>(shape.pixelBytes), [&]<int N>() {
        auto* pa = reinterpret_cast<Pixel<N>*>(a);
        auto* pb = reinterpret_cast<Pixel<N>*>(b);
        for (uint32_t x = first; x < w; ++x) {
            Pixel<N> t;
            std::memcpy(&t, &pa[x], N);
            std::memcpy(&pa[x], &pb[w - 1 - x], N);
            std::memcpy(&pb[w - 1 - x], &t, N);
        }
    });
    if (!moved) {
        const size_t n = shape.pixelBytes;
        for (uint32_t x = 0; x < w; ++x) {
            std::memcpy(pixelStage, a + x * n, n);
            std::memcpy(a + x * n, b + (w - 1 - x) * n, n);
            std::memcpy(b + (w - 1 - x) * n, pixelStage, n);
        }
    }
}

// Reverses a row in place.
void reverseRowInPlace(uint8_t* row, const RowShape& shape, uint8_t* rowStage, uint8_t* pixelStage)
{
    const uint32_t w = shape.width;
    if (shape.bitsPerPixel < 8) {
        reverseRowCopy(rowStage, row, shape);
        std::memcpy(row, rowStage, shape.rowBytes);
        return;
    }
    // Chunks from both ends meet in the middle; what is left there goes pixel by pixel.
    uint32_t first = 0;
    if (const uint32_t chunk = reverseChunkPixels(shape.pixelBytes); chunk != 0)
        for (; 2 * (first + chunk) <= w; first += chunk)
            exchangeReversedChunks(row + first * shape.pixelBytes, row + (w - chunk - first) * shape.pixelBytes,
                                   shape.pixelBytes);
    const bool moved = dispatchPixelBytes(static_cast<int>(shape.pixelBytes), [&]<int N>() {
        auto* p = reinterpret_cast<Pixel<N>*>(row);
        for (uint32_t x = first, e = w - 1 - first; x < w / 2; ++x, --e) {
            Pixel<N> t;
            std::memcpy(&t, &p[x], N);
            std::memcpy(&p[x], &p[e], N);
            std::memcpy(&p[e], &t, N);
        }
    });
    if (!moved) {
        const size_t n = shape.pixelBytes;
        for (uint32_t x = 0, e = w - 1; x < w / 2; ++x, --e) {
            std::memcpy(pixelStage, row + x * n, n);
            std::memcpy(row + x * n, row + e * n, n);
            std::memcpy(row + e * n, pixelStage, n);
        }
    }
}

// Exchanges two rows of equal length without a staging row.
void swapRows(uint8_t* __restrict a, uint8_t* __restrict b, size_t bytes)
{
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(a + i, &y, 8);
        std::memcpy(b + i, &x, 8);
    }
    for (; i < bytes; ++i) {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

TxResultCode flip(const TxImage* src, TxImage* dst, bool leftRight, bool topBottom)
{
    const FormatInfo f = describe(src);
    const RowShape shape{src->Width, f.bitsPerPixel, static_cast<size_t>(minRowBytes(src->Width, f.bitsPerPixel)),
                         f.bitsPerPixel >= 8 ? static_cast<size_t>(f.bitsPerPixel / 8) : 0};
    const uint32_t h = src->Height;
    const bool inPlace = src == dst;

    // Staging, made before any row changes.
    std::vector<uint8_t> rowStage;
    std::vector<uint8_t> pixelStage;
    if (inPlace && leftRight && shape.bitsPerPixel < 8)
        rowStage.resize(shape.rowBytes);
    if (inPlace && leftRight && shape.pixelBytes > static_cast<size_t>(kMaxWholePixelBytes))
        pixelStage.resize(shape.pixelBytes);
    if (inPlace && leftRight && topBottom && shape.bitsPerPixel < 8)
        rowStage.resize(2 * shape.rowBytes);

    for (int p = 0; p < f.planeCount; ++p) {
        auto* srcPlane = static_cast<uint8_t*>(src->Planes[p]);
        auto* dstPlane = static_cast<uint8_t*>(dst->Planes[p]);
        auto srcRow = [&](uint32_t y) { return srcPlane + static_cast<size_t>(y) * src->Stride; };
        auto dstRow = [&](uint32_t y) { return dstPlane + static_cast<size_t>(y) * dst->Stride; };

        if (!inPlace) {
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* out = dstRow(topBottom ? h - 1 - y : y);
                if (leftRight)
                    reverseRowCopy(out, srcRow(y), shape);
                else
                    std::memcpy(out, srcRow(y), shape.rowBytes);
            }
            continue;
        }
        if (leftRight && !topBottom) {
            for (uint32_t y = 0; y < h; ++y)
                reverseRowInPlace(dstRow(y), shape, rowStage.data(), pixelStage.data());
        } else if (topBottom && !leftRight) {
            for (uint32_t y = 0; y < h / 2; ++y)
                swapRows(dstRow(y), dstRow(h - 1 - y), shape.rowBytes);
        } else if (leftRight && topBottom) {
            for (uint32_t y = 0; y < h / 2; ++y) {
                uint8_t* top = dstRow(y);
                uint8_t* bottom = dstRow(h - 1 - y);
                if (shape.bitsPerPixel < 8) {
                    uint8_t* stage = rowStage.data();
                    reverseRowCopy(stage, top, shape);
                    reverseRowCopy(stage + shape.rowBytes, bottom, shape);
                    std::memcpy(top, stage + shape.rowBytes, shape.rowBytes);
                    std::memcpy(bottom, stage, shape.rowBytes);
                } else {
                    exchangeReversed(top, bottom, shape, pixelStage.data());
                }
            }
            if (h % 2 == 1)
                reverseRowInPlace(dstRow(h / 2), shape, rowStage.data(), pixelStage.data());
        }
    }
    return TX_OK;
}

TxResultCode flipInPlace(TxImage* hImage, bool leftRight, bool topBottom)
{
    TX_CHECK_NULL(hImage);
    return tx::guard([&] { return flip(hImage, hImage, leftRight, topBottom); });
}

}  // namespace

TxResultCode TxPixelsFlipInternal(const TxImage* hSrcImage, TxImage* hDstImage, bool leftRight, bool topBottom)
{
    return tx::guard([&] { return flip(hSrcImage, hDstImage, leftRight, topBottom); });
}

extern "C" TxResultCode TxImageFlipHorizontally(TxImage* hImage)
{
    TX_ENTER();
    return flipInPlace(hImage, true, false);
}

extern "C" TxResultCode TxImageFlipVertically(TxImage* hImage)
{
    TX_ENTER();
    return flipInPlace(hImage, false, true);
}

extern "C" TxResultCode TxImageFlipBoth(TxImage* hImage)
{
    TX_ENTER();
    return flipInPlace(hImage, true, true);
}
