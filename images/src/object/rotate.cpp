// Quarter turns and the 16 turn-and-mirror combinations.
//
// A clockwise quarter turn takes source pixel (x, y) of a W x H image to pixel
// (H - 1 - y, x) of an H x W image. Whole pixels are moved in square tiles so
// that both the rows read and the rows written stay in the cache; 1-, 2- and
// 4-bit pixels are assembled bit by bit into cleared rows, leaving the bits
// after the last pixel zero. Any combination of quarter turns and mirrors is a
// number of clockwise quarter turns followed by mirroring, and a half turn is
// both mirrors at once: so every type is either one mirror pass or one quarter
// turn whose destination columns and rows may run backwards. Byte pixels are
// turned in 8 x 8 blocks transposed in registers.
#include <algorithm>
#include <emmintrin.h>

#include "image_internal.h"
#include "pixel_moves.h"
#include "sample_rows.h"

using namespace tx::images;

namespace {

constexpr int kRotateFlipTypes = 16;
constexpr uint32_t kTile = 32;
constexpr uint32_t kBlock = 8;

// Where a quarter turn (then mirrors) puts source pixel (x, y) of a W x H plane:
// column dstX(y) = y or H - 1 - y, row dstY(x) = x or W - 1 - x.
struct TurnMap {
    uint32_t width;   // of the source
    uint32_t height;  // of the source
    bool leftRight;
    bool topBottom;

    uint32_t column(uint32_t y) const { return leftRight ? y : height - 1 - y; }
    uint32_t row(uint32_t x) const { return topBottom ? width - 1 - x : x; }
};

// 8 x 8 blocks of bytes transposed with SSE2 unpacks: eight source rows in,
// eight source columns out, each as one 64-bit word in source-row order.
void transposeBlock(const uint8_t* src, size_t srcStride, uint64_t columns[kBlock])
{
    __m128i r[kBlock];
    for (uint32_t i = 0; i < kBlock; ++i)
        r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * srcStride));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    for (int i = 0; i < 4; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&columns[2 * i]), c[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&columns[2 * i + 1]), _mm_unpackhi_epi64(c[i], c[i]));
    }
}

// Byte pixels: whole 8 x 8 blocks by transposition, the edges pixel by pixel.
void turnBytes(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, const TurnMap& map)
{
    const uint32_t fullWidth = map.width - map.width % kBlock;
    const uint32_t fullHeight = map.height - map.height % kBlock;
    uint64_t columns[kBlock];
    for (uint32_t y0 = 0; y0 < fullHeight; y0 += kBlock)
        for (uint32_t x0 = 0; x0 < fullWidth; x0 += kBlock) {
            transposeBlock(src + y0 * srcStride + x0, srcStride, columns);
            // Source rows y0..y0+7 land in eight neighbouring destination columns,
            // in reverse order unless mirrored back.
            const uint32_t firstColumn = map.leftRight ? y0 : map.height - kBlock - y0;
            for (uint32_t i = 0; i < kBlock; ++i) {
                const uint64_t word = map.leftRight ? columns[i] : __builtin_bswap64(columns[i]);
                std::memcpy(dst + map.row(x0 + i) * dstStride + firstColumn, &word, sizeof word);
            }
        }
    for (uint32_t y = 0; y < map.height; ++y)
        for (uint32_t x = (y < fullHeight ? fullWidth : 0); x < map.width; ++x)
            dst[map.row(x) * dstStride + map.column(y)] = src[y * srcStride + x];
}

void turnPlane(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int bitsPerPixel,
               const TurnMap& map)
{
    const uint32_t w = map.width, h = map.height;
    if (bitsPerPixel < 8) {
        const size_t dstRowBytes = static_cast<size_t>(minRowBytes(h, bitsPerPixel));
        for (uint32_t x = 0; x < w; ++x)
            std::memset(dst + x * dstStride, 0, dstRowBytes);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = src + y * srcStride;
            const uint32_t column = map.column(y);
            for (uint32_t x = 0; x < w; ++x)
                writePackedSample(dst + map.row(x) * dstStride, column, bitsPerPixel,
                                  readPackedSample(row, x, bitsPerPixel));
        }
        return;
    }
    if (bitsPerPixel == 8) {
        turnBytes(src, srcStride, dst, dstStride, map);
        return;
    }
    const size_t pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
    const bool moved = dispatchPixelBytes(static_cast<int>(pixelBytes), [&]<int N>() {
        // Down each source column of a tile, out along one destination row.
        const int64_t outStep = map.leftRight ? N : -N;
        for (uint32_t y0 = 0; y0 < h; y0 += kTile) {
            const uint32_t y1 = std::min(h, y0 + kTile);
            for (uint32_t x0 = 0; x0 < w; x0 += kTile) {
                const uint32_t x1 = std::min(w, x0 + kTile);
                for (uint32_t x = x0; x < x1; ++x) {
                    uint8_t* out = dst + map.row(x) * dstStride + static_cast<size_t>(map.column(y0)) * N;
                    const uint8_t* in = src + static_cast<size_t>(y0) * srcStride + static_cast<size_t>(x) * N;
                    for (uint32_t y = y0; y < y1; ++y, out += outStep, in += srcStride)
                        std::memcpy(out, in, N);
                }
            }
        }
    });
    if (!moved)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(dst + map.row(x) * dstStride + map.column(y) * pixelBytes,
                            src + y * srcStride + x * pixelBytes, pixelBytes);
}

TxResultCode rotateFlip(const TxImage* src, int rotateFlipType, TxImage** phResult)
{
    int turns = rotateFlipType & 3;
    bool leftRight = (rotateFlipType & 4) != 0;
    bool topBottom = (rotateFlipType & 8) != 0;
    if (turns >= 2) {
        turns -= 2;
        leftRight = !leftRight;
        topBottom = !topBottom;
    }
    const bool odd = turns == 1;

    TxImage* raw = nullptr;
    TX_TRY(TxImageCreateEx(src->PixelFormat, src->MinValue, src->MaxValue, src->Palette, src->PaletteLength,
                           odd ? src->Height : src->Width, odd ? src->Width : src->Height, 0, src->HorzResolution,
                           src->VertResolution, &raw));
    tx::ImagePtr result(raw);
    if (odd) {
        // The turn and its mirrors in one pass.
        const FormatInfo f = describe(src);
        const TurnMap map{src->Width, src->Height, leftRight, topBottom};
        for (int p = 0; p < f.planeCount; ++p)
            turnPlane(static_cast<const uint8_t*>(src->Planes[p]), src->Stride,
                      static_cast<uint8_t*>(raw->Planes[p]), raw->Stride, f.bitsPerPixel, map);
    } else {
        TX_TRY(TxPixelsFlipInternal(src, raw, leftRight, topBottom));
    }
    *phResult = result.release();
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxImageRotateFlip(const TxImage* hImage, int rotateFlipType, TxImage** phResult)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    if (rotateFlipType < 0 || rotateFlipType >= kRotateFlipTypes)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(phResult);
    return tx::guard([&] { return rotateFlip(hImage, rotateFlipType, phResult); });
}
