// Palettes: how an indexed image gets its palette (the caller's, the source's
// converted, or a built-in one), the nearest-colour search, and the indexed views
// that show the pixels of a gray or indexed image through a new palette.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "default_palettes.h"
#include "image_internal.h"

using namespace tx::images;

namespace {

// Number of entries an indexed format can address: 1 << index bits. For example, 4 index bits give
// 16. A non-indexed format gives 0.
int32_t capacityOf(TxPixelFormat pixelFormat)
{
    const int bits = TX_PIXEL_FORMAT_INDEX_BITS(pixelFormat);
    return bits == 0 ? 0 : 1 << bits;
}

// Converts count entries from one entry description into another.
TxResultCode convertEntries(TxPixelFormat dstEntry, const void* pDstMinValue, const void* pDstMaxValue, void* dst,
                            TxPixelFormat srcEntry, const void* pSrcMinValue, const void* pSrcMaxValue,
                            const void* src, int32_t count)
{
    // The flat entry buffers are wrapped as single-plane rows, so the row converter treats count
    // entries as one row of width count. No palettes are passed because the entries are plain
    // values.
    void* dstRows[1] = {dst};
    const void* srcRows[1] = {src};
    TX_TRY(TxPixelConvertRow(dstEntry, pDstMinValue, pDstMaxValue, nullptr, 0, dstRows, srcEntry, pSrcMinValue,
                             pSrcMaxValue, nullptr, 0, srcRows, static_cast<uint32_t>(count), 0));
    return TX_OK;
}

// Validates first. A caller palette needs a length from 1 to the target's capacity. A source
// palette needs a length from 1 to the source format's capacity. With no source palette, the
// source length must be 0 and the source format must not be indexed. Only then does it choose
// among the caller's entries, the source's converted entries, or a default palette.
TxResultCode paletteRule(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                         const void* pPalette, int32_t paletteLength, TxPixelFormat srcPixelFormat,
                         const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                         int32_t srcPaletteLength, void** ppPalette, int32_t* pPaletteLength, int* pFromCaller)
{
    const int32_t capacity = capacityOf(pixelFormat);
    if ((pPalette != nullptr && paletteLength == 0) || paletteLength < 0 || paletteLength > capacity)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    if (pSrcPalette != nullptr) {
        if (srcPaletteLength < 1 || srcPaletteLength > capacityOf(srcPixelFormat))
            return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    } else if (srcPaletteLength < 0) {
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    } else if (TX_PIXEL_FORMAT_IS_INDEXED(srcPixelFormat) || srcPaletteLength != 0) {
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    }

    // A non-indexed target gets no palette. pFromCaller is not written on this path, so callers
    // should initialize it.
    if (capacity == 0) {
        *ppPalette = nullptr;
        *pPaletteLength = 0;
        return TX_OK;
    }
    // An indexed format's value size is the size of one palette entry.
    const int32_t entrySize = TxPixelFormatGetValueSize(pixelFormat);
    const TxPixelFormat entry = entryFormat(pixelFormat);

    // A caller-given length takes precedence over any source palette. The caller's entries are
    // copied byte for byte with no conversion, because they are already in the target's entry
    // format.
    if (paletteLength > 0) {
        void* raw = nullptr;
        const uint32_t bytes = static_cast<uint32_t>(paletteLength * entrySize);
        TX_TRY(TxAlloc(bytes, &raw));
        // A length without entries gives black entries rather than whatever the heap held.
        if (pPalette != nullptr)
            std::memcpy(raw, pPalette, bytes);
        else
            std::memset(raw, 0, bytes);
        *ppPalette = raw;
        *pPaletteLength = paletteLength;
        *pFromCaller = 1;
        return TX_OK;
    }

    // By default, the source palette is converted from the source's entry format and range into
    // the target's.
    const void* source = pSrcPalette;
    int32_t count = srcPaletteLength;
    TxPixelFormat sourceEntry = entryFormat(srcPixelFormat);
    const void* sourceMin = pSrcMinValue;
    const void* sourceMax = pSrcMaxValue;
    // Falls back to a built-in palette when the source has no palette or more entries than the
    // target can index. For example, a 256-entry source palette for a 4-bit target (capacity 16)
    // falls back. A grayscale source selects the gray default. Default entries are RGB with no
    // explicit range.
    if (pSrcPalette == nullptr || srcPaletteLength > capacity) {
        int entries = 0;
        source = defaultPalette(TX_PIXEL_FORMAT_INDEX_BITS(pixelFormat),
                                TX_PIXEL_FORMAT_COLOR_MODEL(srcPixelFormat) == TX_COLOR_MODEL_GRAYSCALE, &entries);
        count = entries;
        sourceEntry = txpfRgb;
        sourceMin = nullptr;
        sourceMax = nullptr;
    }
    void* raw = nullptr;
    TX_TRY(TxAlloc(static_cast<uint32_t>(count * entrySize), &raw));
    // The block frees the buffer if the conversion fails. Ownership passes to the caller only
    // after success.
    tx::BlockPtr<> block(raw);
    TX_TRY(convertEntries(entry, pMinValue, pMaxValue, raw, sourceEntry, sourceMin, sourceMax, source, count));
    *ppPalette = block.release();
    *pPaletteLength = count;
    *pFromCaller = 0;
    return TX_OK;
}

// Squared colour distance over R, G, B and, with alpha, the last channel.
template <class T>
long double distanceOf(const uint8_t* a, const uint8_t* b, int channels)
{
    // Samples are copied out with memcpy so entries need not be aligned. The sum is kept in long
    // double, so differences of 64-bit samples neither overflow nor lose their sign.
    long double sum = 0.0L;
    for (int c = 0; c < channels; ++c) {
        T x, y;
        std::memcpy(&x, a + c * sizeof(T), sizeof(T));
        std::memcpy(&y, b + c * sizeof(T), sizeof(T));
        const long double d = static_cast<long double>(x) - static_cast<long double>(y);
        sum += d * d;
    }
    return sum;
}

using DistanceProc = long double (*)(const uint8_t*, const uint8_t*, int);

// Chooses the distance routine for a channel type. Any other width, such as 4-bit unsigned or
// 16-bit float, yields null, which the caller reports as TX_ERROR_NOT_IMPLEMENTED.
DistanceProc distanceFor(int sampleType, int bits)
{
    switch (sampleType) {
    case TX_SAMPLE_UNSIGNED:
        switch (bits) {
        case 8: return distanceOf<uint8_t>;
        case 16: return distanceOf<uint16_t>;
        case 32: return distanceOf<uint32_t>;
        case 64: return distanceOf<uint64_t>;
        }
        return nullptr;
    case TX_SAMPLE_SIGNED:
        switch (bits) {
        case 8: return distanceOf<int8_t>;
        case 16: return distanceOf<int16_t>;
        case 32: return distanceOf<int32_t>;
        case 64: return distanceOf<int64_t>;
        }
        return nullptr;
    case TX_SAMPLE_FLOAT:
        switch (bits) {
        case 32: return distanceOf<float>;
        case 64: return distanceOf<double>;
        }
        return nullptr;
    }
    return nullptr;
}

// Whether the pixels of src can serve as the pixels of a view in pixelFormat
// with the given range, and whether the palette must then run backwards.
bool canServeAsView(const TxImage* src, TxPixelFormat pixelFormat, const void* minValue, const void* maxValue,
                    bool* sameFormat, bool* reversed)
{
    *sameFormat = false;
    *reversed = false;
    const FormatInfo s = describe(src);
    // Same format code with byte-identical min and max: the source pixels can be shared as they
    // are, with no palette change.
    if (pixelFormat == src->PixelFormat) {
        const size_t size = static_cast<size_t>(s.valueSize);
        if (std::memcmp(minValue, src->MinValue, size) == 0 && std::memcmp(maxValue, src->MaxValue, size) == 0) {
            *sameFormat = true;
            return true;
        }
    }
    // Otherwise, only an indexed target can reinterpret the source's pixels.
    if (!TX_PIXEL_FORMAT_IS_INDEXED(pixelFormat))
        return false;
    const int indexBits = TX_PIXEL_FORMAT_INDEX_BITS(pixelFormat);
    // A gray source can serve as indices only if it is unsigned, has no alpha, and uses exactly as
    // many bits per sample as the target uses per index.
    const bool plainGray = !s.indexed && s.colorModel == TX_COLOR_MODEL_GRAYSCALE && s.alphaKind == TX_ALPHA_NONE &&
                           s.sampleType == TX_SAMPLE_UNSIGNED && s.bitsPerChannel == indexBits;
    // A non-gray source qualifies only when it is itself indexed with the same index size. Its
    // indices then point into a new palette built from its own.
    if (!plainGray)
        return s.indexed && s.indexBits == indexBits;
    // A gray sample of the default range is its own index; a reversed default
    // range counts down.
    const uint8_t top = static_cast<uint8_t>((1u << indexBits) - 1u);
    const uint8_t low = *static_cast<const uint8_t*>(src->MinValue);
    const uint8_t high = *static_cast<const uint8_t*>(src->MaxValue);
    if (low == 0 && high == top)
        return true;
    if (low == top && high == 0) {
        *reversed = true;
        return true;
    }
    return false;
}

TxResultCode convertedCopy(const TxImage* src, TxPixelFormat pixelFormat, const void* minValue,
                           const void* maxValue, TxImage** phImage)
{
    TxImage* raw = nullptr;
    // The given range is used as the target of the conversion.
    TX_TRY(TxImageCreateFromImageEx(pixelFormat, minValue, maxValue, nullptr, 0, 0, src->HorzResolution,
                                    src->VertResolution, src, &raw));
    // The smart pointer destroys the copy if any later step fails.
    tx::ImagePtr copy(raw);
    // The range given was the target of the conversion only; the copy keeps defaults.
    void* defaultMin = nullptr;
    void* defaultMax = nullptr;
    // Both default values are created before either old value is freed. A failure here discards
    // the whole copy and never leaves it half updated.
    TX_TRY(TxPixelFormatCreateMinValue(&defaultMin, nullptr, pixelFormat));
    tx::BlockPtr<> minBlock(defaultMin);
    TX_TRY(TxPixelFormatCreateMaxValue(&defaultMax, nullptr, pixelFormat));
    TxFree(raw->MinValue);
    raw->MinValue = minBlock.release();
    TxFree(raw->MaxValue);
    raw->MaxValue = defaultMax;
    *phImage = copy.release();
    return TX_OK;
}

TxResultCode indexedView(const TxImage* src, TxPixelFormat pixelFormat, const void* pMinValue,
                         const void* pMaxValue, int requireView, int tryView, TxImage** phImage)
{
    void* rawMin = nullptr;
    void* rawMax = nullptr;
    // Owned copies of the requested range, freed on every return. The view and the copy receive
    // them only as arguments.
    TX_TRY(TxPixelFormatCreateMinValue(&rawMin, pMinValue, pixelFormat));
    tx::BlockPtr<> minValue(rawMin);
    TX_TRY(TxPixelFormatCreateMaxValue(&rawMax, pMaxValue, pixelFormat));
    tx::BlockPtr<> maxValue(rawMax);

    // With neither flag set, the result is always a converted copy.
    if (requireView == 0 && tryView == 0)
        return convertedCopy(src, pixelFormat, rawMin, rawMax, phImage);
    bool sameFormat = false;
    bool reversed = false;
    // When the pixels cannot be shared, requireView turns this into an error; tryView alone falls
    // back to a converted copy.
    if (!canServeAsView(src, pixelFormat, rawMin, rawMax, &sameFormat, &reversed)) {
        if (requireView != 0)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
        return convertedCopy(src, pixelFormat, rawMin, rawMax, phImage);
    }

    void* rawPalette = nullptr;
    int32_t length = 0;
    int fromCaller = 0;
    // No caller palette is passed, so the rule converts the source's palette if it has one, or
    // uses a default one. A non-indexed target in the source's own format gets a null palette.
    TX_TRY(TxPaletteCreateInternal(pixelFormat, rawMin, rawMax, nullptr, 0, src->PixelFormat, src->MinValue,
                                   src->MaxValue, src->Palette, src->PaletteLength, &rawPalette, &length,
                                   &fromCaller));
    tx::BlockPtr<> palette(rawPalette);
    // Reverses the entry order end to end. For 16 entries, 0 swaps with 15 and so on up to 7 with
    // 8; with an odd length, the middle entry stays in place.
    if (reversed && rawPalette != nullptr) {
        const size_t size = static_cast<size_t>(TxPixelFormatGetValueSize(pixelFormat));
        auto* entries = static_cast<uint8_t*>(rawPalette);
        for (int32_t i = 0; i < length / 2; ++i)
            std::swap_ranges(entries + i * size, entries + (i + 1) * size, entries + (length - 1 - i) * size);
    }
    // A view in the source's own format keeps the source's range; a view through
    // a palette has its range in the palette entries.
    TX_TRY(TxImageCreateWrapperEx(pixelFormat, sameFormat ? rawMin : nullptr, sameFormat ? rawMax : nullptr,
                                  rawPalette, length, src->Width, src->Height, src->Stride, src->HorzResolution,
                                  src->VertResolution, src->Planes, 0, phImage));
    return TX_OK;
}

}  // namespace

// Internal entry point to the palette rule. Unlike TxPaletteCreateForFormat, it accepts a caller
// palette and checks neither format validity nor the output pointers.
TxResultCode TxPaletteCreateInternal(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                     const void* pPalette, int32_t paletteLength, TxPixelFormat srcPixelFormat,
                                     const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                     int32_t srcPaletteLength, void** ppPalette, int32_t* pPaletteLength,
                                     int* pFromCaller)
{
    return tx::guard([&] {
        return paletteRule(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, srcPixelFormat, pSrcMinValue,
                           pSrcMaxValue, pSrcPalette, srcPaletteLength, ppPalette, pPaletteLength, pFromCaller);
    });
}

// Public form of the palette rule. It never passes a caller palette, so the result is always the
// source's converted palette or a default one. srcPixelFormat 0 passes validation and means no
// source.
extern "C" TxResultCode TxPaletteCreateForFormat(TxPixelFormat pixelFormat, const void* pMinValue,
                                                 const void* pMaxValue, TxPixelFormat srcPixelFormat,
                                                 const void* pSrcMinValue, const void* pSrcMaxValue,
                                                 const void* pSrcPalette, int32_t srcPaletteLength,
                                                 void** ppPalette, int32_t* pPaletteLength, int* pFromCaller)
{
    TX_ENTER();
    TX_CHECK_NULL(ppPalette);
    TX_CHECK_NULL(pPaletteLength);
    TX_CHECK_NULL(pFromCaller);
    if (!TxPixelFormatIsValid(pixelFormat) || (srcPixelFormat != 0 && !TxPixelFormatIsValid(srcPixelFormat)))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    return TxPaletteCreateInternal(pixelFormat, pMinValue, pMaxValue, nullptr, 0, srcPixelFormat, pSrcMinValue,
                                   pSrcMaxValue, pSrcPalette, srcPaletteLength, ppPalette, pPaletteLength,
                                   pFromCaller);
}

// Uses the image's own format, range and palette as the source.
extern "C" TxResultCode TxImageCreatePaletteForFormat(const TxImage* hImage, TxPixelFormat pixelFormat,
                                                      const void* pMinValue, const void* pMaxValue,
                                                      void** ppPalette, int32_t* pPaletteLength, int* pFromCaller)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    return TxPaletteCreateForFormat(pixelFormat, pMinValue, pMaxValue, hImage->PixelFormat, hImage->MinValue,
                                    hImage->MaxValue, hImage->Palette, hImage->PaletteLength, ppPalette,
                                    pPaletteLength, pFromCaller);
}

extern "C" TxResultCode TxPaletteFindNearest(const void* pColor, TxPixelFormat pixelFormat, const void* pPalette,
                                             int32_t count, int32_t* pIndex)
{
    TX_ENTER();
    TX_CHECK_NULL(pColor);
    // The palette pointer may be null only when count is 0. In that case the loop does not run and
    // index 0 is returned.
    if (count != 0)
        TX_CHECK_NULL(pPalette);
    TX_CHECK_NULL(pIndex);
    if (count < 0)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const FormatInfo f = describe(pixelFormat);
    // Only RGB palettes are searched.
    if (f.colorModel != TX_COLOR_MODEL_RGB)
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    const DistanceProc distance = distanceFor(f.sampleType, f.bitsPerChannel);
    if (distance == nullptr)
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    // R, G, B, then alpha as the last channel of the entry when there is one.
    const bool hasAlpha = f.alphaKind == TX_ALPHA_STRAIGHT || f.alphaKind == TX_ALPHA_PREMULTIPLIED;
    // R, G and B are always the first three channels. For 8-bit RGBA, alpha is channel 3, at
    // offset (4 - 1) * 1 = 3.
    const int channels = 3;
    const size_t alphaOffset = static_cast<size_t>((f.channelCount - 1) * f.bytesPerChannel);
    const auto* color = static_cast<const uint8_t*>(pColor);
    const auto* entries = static_cast<const uint8_t*>(pPalette);
    long double best = std::numeric_limits<long double>::max();
    int32_t bestIndex = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + static_cast<size_t>(i) * f.valueSize;
        long double d = distance(color, entry, channels);
        if (hasAlpha)
            d += distance(color + alphaOffset, entry + alphaOffset, 1);
        // The strict comparison keeps the lower index on a tie. For example, colour (10,10,10) is
        // at distance 300 from both (0,0,0) and (20,20,20), so the earlier entry wins.
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    *pIndex = bestIndex;
    return TX_OK;
}

extern "C" TxResultCode TxImageCreateIndexedViewEx(const TxImage* hSrcImage, TxPixelFormat pixelFormat,
                                                   const void* pMinValue, const void* pMaxValue, int requireView,
                                                   int tryView, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    TX_CHECK_NULL(phImage);
    // The target format is validated here. The source handle is trusted to describe itself.
    if (!TxPixelFormatIsValid(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    return tx::guard(
        [&] { return indexedView(hSrcImage, pixelFormat, pMinValue, pMaxValue, requireView, tryView, phImage); });
}

extern "C" TxResultCode TxImageCreateGradientView(const TxImage* hSrcImage, uint32_t minColor, uint32_t maxColor,
                                                  TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    TX_CHECK_NULL(phImage);
    const FormatInfo s = describe(hSrcImage);
    // Only gray sources of at most 8 bits per sample are accepted.
    if (s.colorModel != TX_COLOR_MODEL_GRAYSCALE || s.bitsPerChannel > 8)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    // Smallest log2Bits with 2^log2Bits >= bits: 1 bit gives 0, 2 gives 1, 4 gives 2, 8 gives 3.
    int log2Bits = 0;
    while ((1 << log2Bits) < s.bitsPerChannel)
        ++log2Bits;
    // Puts log2Bits + 1 into the index field, the bits entryFormat clears. It is combined with
    // txpfRgb, so the palette entries are RGB.
    const TxPixelFormat pixelFormat = ((log2Bits + 1) << 24) | txpfRgb;
    // Each colour is unpacked low byte first: the low byte goes to the first channel and bits
    // 16..23 to the third. For example, 0x0000FF gives {255, 0, 0}.
    const uint8_t low[3] = {static_cast<uint8_t>(minColor), static_cast<uint8_t>(minColor >> 8),
                            static_cast<uint8_t>(minColor >> 16)};
    const uint8_t high[3] = {static_cast<uint8_t>(maxColor), static_cast<uint8_t>(maxColor >> 8),
                             static_cast<uint8_t>(maxColor >> 16)};
    // Both flags are set, so the view is mandatory. A source whose pixels cannot serve as indices
    // fails with TX_ERROR_INVALID_ARGUMENT rather than being copied.
    return TxImageCreateIndexedViewEx(hSrcImage, pixelFormat, low, high, 1, 1, phImage);
}
