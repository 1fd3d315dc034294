// Row conversion between any two pixel formats.
//
// A conversion is prepared once for a pair of formats and a row length, then run
// row by row. The cheapest path that gives the right pixels is chosen, in order:
//   1. a direct copy when nothing about the samples changes (interleaved and
//      planar layouts may still differ: channels are then split or merged);
//   2. a fixed 8-bit row converter for gray/RGB/indexed-8 with default ranges;
//   3. indices copied between paletted formats;
//   4. the general path: every pixel unpacked to gray, red, green, blue and alpha
//      doubles in 0..1, alpha converted between straight and premultiplied, then
//      packed into the destination or matched against its palette.
#include <cstring>
#include <limits>
#include <memory>

#include "TxCpu.hpp"
#include "conversion.h"
#include "simd_rows.h"

namespace tx::images {

namespace {

// One entry pairs a destination format and a source format with the fixed 8-bit row converter
// between them.
struct FastEntry {
    TxPixelFormat dst;
    TxPixelFormat src;
    TxRowConvertProc proc;
};

// Consulted only when both sides use their default value ranges; formats compare here with the
// planar flag ignored.
constexpr FastEntry kFastRowProcs[] = {
    {txpfGrayscale, txpfRgb, TxRowRgbToGrayscale},
    {txpfGrayscale, txpfRgbIndexed8, TxRowRgbIndexed8ToGrayscale},
    {txpfRgb, txpfGrayscale, TxRowGrayscaleToRgb},
    {txpfRgb, txpfRgbIndexed8, TxRowRgbIndexed8ToRgb},
};

// Codes without index compare with the planar flag ignored.
TxPixelFormat planarInsensitive(TxPixelFormat code)
{
    // Setting the flag on every non-indexed code makes a planar code and its interleaved
    // counterpart compare equal; indexed codes compare as they are.
    return TX_PIXEL_FORMAT_IS_INDEXED(code) ? code : (code | TX_PIXEL_FORMAT_PLANAR_FLAG);
}

// Linear search; returns the first matching converter, or null so that create goes on to the other
// paths.
TxRowConvertProc findFastRowProc(TxPixelFormat dst, TxPixelFormat src)
{
    for (const FastEntry& entry : kFastRowProcs)
        if (planarInsensitive(entry.dst) == planarInsensitive(dst) &&
            planarInsensitive(entry.src) == planarInsensitive(src))
            return entry.proc;
    return nullptr;
}

// Fills one side: format, range, rows and stride.
TxResultCode describeSide(ConversionSide& side, TxPixelFormat code, const void* pMinValue, const void* pMaxValue,
                          const void* pPalette, int32_t paletteLength, const void* const* arRows, int64_t stride,
                          uint32_t pixelCount)
{
    side.code = code;
    side.format = describe(code);
    void* raw = nullptr;
    // The created value is handed straight to side.minValue, so raw can be reused for the maximum
    // and both are freed with the side.
    TX_TRY(TxPixelFormatCreateMinValue(&raw, pMinValue, code));
    side.minValue.reset(raw);
    TX_TRY(TxPixelFormatCreateMaxValue(&raw, pMaxValue, code));
    side.maxValue.reset(raw);
    side.palette = static_cast<const uint8_t*>(pPalette);
    side.paletteLength = paletteLength;
    // Smallest row size in bytes for pixelCount pixels; strides and direct copies are measured
    // against it.
    side.rowBytes = minRowBytes(pixelCount, side.format.bitsPerPixel);
    // Only as many row pointers as the format has planes are read, and each must be non-null.
    for (int p = 0; p < side.format.planeCount; ++p) {
        if (arRows[p] == nullptr)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
        side.rows[p] = static_cast<uint8_t*>(const_cast<void*>(arRows[p]));
    }
    // Negating stride + 1 and then adding 1 avoids overflow on the most negative int64; for
    // example, -8 gives 7 + 1 = 8.
    const uint64_t magnitude = stride < 0 ? static_cast<uint64_t>(-(stride + 1)) + 1 : static_cast<uint64_t>(stride);
    // A stride of 0 keeps every row on the same buffers; any other stride must be at least one row
    // long, so that consecutive rows do not overlap.
    if (stride != 0 && magnitude < side.rowBytes)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    side.stride = stride;
    int isDefault = 0;
    // These two flags decide later whether the fast converters and the 8/16-bit rescale may be
    // used.
    TX_TRY(TxPixelFormatIsDefaultMinValue(side.minValue.get(), code, &isDefault));
    side.defaultMin = isDefault != 0;
    TX_TRY(TxPixelFormatIsDefaultMaxValue(side.maxValue.get(), code, &isDefault));
    side.defaultMax = isDefault != 0;
    return TX_OK;
}

// Reached only after the sample fields of both formats were found equal, so one value size serves
// both sides.
bool valuesEqual(const ConversionSide& a, const ConversionSide& b)
{
    const size_t size = static_cast<size_t>(a.format.valueSize);
    return std::memcmp(a.minValue.get(), b.minValue.get(), size) == 0 &&
           std::memcmp(a.maxValue.get(), b.maxValue.get(), size) == 0;
}

// Indices copied from gray work only when gray values can serve as indices as they are: for
// example, 8-bit gray with a default range into an 8-bit index.
bool decideDirectCopy(const ConversionSide& dst, const ConversionSide& src, int forcePaletteMatch)
{
    const FormatInfo& d = dst.format;
    const FormatInfo& s = src.format;
    if (d.indexed && !s.indexed)
        return s.colorModel == TX_COLOR_MODEL_GRAYSCALE && s.alphaKind == TX_ALPHA_NONE &&
               s.sampleType == TX_SAMPLE_UNSIGNED && src.defaultMin && src.defaultMax && forcePaletteMatch == 0 &&
               d.indexBits == s.bitsPerChannel;
    // Two indexed formats with the same index size copy indices unchanged unless palette matching
    // is forced.
    if (d.indexed && s.indexed)
        return forcePaletteMatch == 0 && d.indexBits == s.indexBits;
    // An indexed source feeding a non-indexed destination always needs its palette colours, so it
    // never copies directly.
    if (s.indexed)
        return false;
    // Planar and interleaved layouts may still differ here; directCopy splits or merges them.
    return d.colorModel == s.colorModel && d.alphaKind == s.alphaKind && d.channelCount == s.channelCount &&
           d.sampleType == s.sampleType && d.bitsPerChannel == s.bitsPerChannel && valuesEqual(dst, src);
}

// Only unsigned, non-indexed formats that differ only in 8 versus 16 bits per channel qualify; the
// unspecified colour model is excluded.
Rescale findRescale(const FormatInfo& d, const FormatInfo& s)
{
    const bool sameSamples = !d.indexed && !s.indexed && d.colorModel != TX_COLOR_MODEL_UNSPECIFIED &&
                             d.colorModel == s.colorModel && d.alphaKind == s.alphaKind &&
                             d.channelCount == s.channelCount && d.sampleType == TX_SAMPLE_UNSIGNED &&
                             s.sampleType == TX_SAMPLE_UNSIGNED;
    if (!sameSamples)
        return Rescale::none;
    if (d.bitsPerChannel == 16 && s.bitsPerChannel == 8)
        return Rescale::widen8To16;
    if (d.bitsPerChannel == 8 && s.bitsPerChannel == 16)
        return Rescale::narrow16To8;
    return Rescale::none;
}

// The samples of one palette entry, or of the pixels of a side without palette.
TxResultCode prepareSideLayout(ConversionSide& side, bool forUnpacking)
{
    const FormatInfo& f = side.format;
    const TxResultCode result =
        prepareLayout(side.layout, f.bitsPerChannel, f.channelCount, f.colorModel, f.alphaKind, f.sampleType,
                      side.minValue.get(), side.maxValue.get(), forUnpacking);
    // NOT_IMPLEMENTED is reported through tx::fail here; any other failure passes out through
    // TX_TRY.
    if (result == TX_ERROR_NOT_IMPLEMENTED)
        return tx::fail(result);
    TX_TRY(result);
    return TX_OK;
}

// A palette that colours are looked up in or matched against must be present
// and of a length the index size allows.
TxResultCode checkPalette(const ConversionSide& side)
{
    if (side.palette == nullptr)
        return tx::fail(TX_ERROR_NULL_ARGUMENT);
    // The length must lie between 1 and 2 to the power of the index bits: a 4-bit index allows at
    // most 16 entries.
    if (side.paletteLength < 1 || side.paletteLength > (1 << side.format.indexBits))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    return TX_OK;
}

// Unpacks every palette entry once, at creation, into the side's five double arrays, so that each
// row only has to look entries up.
TxResultCode unpackPalette(ConversionSide& side, int dstAlphaKind, const wchar_t* alphaName)
{
    const size_t n = static_cast<size_t>(side.paletteLength);
    side.paletteGray.assign(n, 0.0);
    side.paletteRed.assign(n, 0.0);
    side.paletteGreen.assign(n, 0.0);
    side.paletteBlue.assign(n, 0.0);
    // Alpha starts at 1.0, so the entries of palettes without alpha count as opaque.
    side.paletteAlpha.assign(n, 1.0);
    if (side.paletteAlpha.data() == nullptr)
        return tx::fail(TX_ERROR_NULL_ARGUMENT, alphaName);
    TX_TRY(prepareSideLayout(side, true));
    const FormatInfo& f = side.format;
    // Palette entries are interleaved: channel c starts c sample sizes into the palette, and
    // unpackRow steps through it by the channel count.
    const uint8_t* channels[kMaxChannels];
    for (int c = 0; c < f.channelCount; ++c)
        channels[c] = side.palette + c * f.bytesPerChannel;
    TX_TRY(unpackRow(side.layout, channels, f.channelCount, static_cast<uint32_t>(n),
                     DoubleRows{side.paletteGray.data(), side.paletteRed.data(), side.paletteGreen.data(),
                                side.paletteBlue.data(), side.paletteAlpha.data()},
                     dstAlphaKind));
    return TX_OK;
}

TxResultCode create(TxPixelConversion& c, TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                    const void* pDstMaxValue, const void* pDstPalette, int32_t dstPaletteLength,
                    void* const* arDstRows, int64_t dstStride, TxPixelFormat srcPixelFormat,
                    const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                    int32_t srcPaletteLength, const void* const* arSrcRows, int64_t srcStride, uint32_t pixelCount,
                    int forcePaletteMatch)
{
    if (!TxPixelFormatIsValid(dstPixelFormat) || !TxPixelFormatIsValid(srcPixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(arDstRows);
    TX_CHECK_NULL(arSrcRows);
    if (dstPaletteLength < 0 || srcPaletteLength < 0)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);

    c.pixelCount = pixelCount;
    TX_TRY(describeSide(c.dst, dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                        arDstRows, dstStride, pixelCount));
    TX_TRY(describeSide(c.src, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength,
                        arSrcRows, srcStride, pixelCount));

    c.isDirectCopy = decideDirectCopy(c.dst, c.src, forcePaletteMatch);
    if (c.isDirectCopy)
        return TX_OK;

    const FormatInfo& d = c.dst.format;
    const FormatInfo& s = c.src.format;
    // Source colours are looked up when the destination is not indexed, or when matching is
    // forced, which needs the source colours too.
    c.lookUpSrcPalette = s.indexed && (!d.indexed || forcePaletteMatch != 0);
    // A gray source into an indexed destination is mapped by value instead (see convertGeneral),
    // unless matching is forced.
    c.matchDstPalette =
        d.indexed && (forcePaletteMatch != 0 || (!s.indexed && s.colorModel != TX_COLOR_MODEL_GRAYSCALE));
    // Palettes are checked before a fast converter is chosen: those read the
    // source palette without further checks.
    if (c.lookUpSrcPalette)
        TX_TRY(checkPalette(c.src));
    if (c.matchDstPalette)
        TX_TRY(checkPalette(c.dst));

    // The fast converters and the rescale assume full default ranges on both sides, so custom
    // ranges go to the general path.
    if (c.dst.defaultMin && c.dst.defaultMax && c.src.defaultMin && c.src.defaultMax) {
        c.fastRowProc = findFastRowProc(dstPixelFormat, srcPixelFormat);
        if (c.fastRowProc != nullptr)
            return TX_OK;
        c.rescale = findRescale(d, s);
        if (c.rescale != Rescale::none)
            return TX_OK;
    }

    if (c.lookUpSrcPalette)
        TX_TRY(unpackPalette(c.src, d.alphaKind, L"pData->SrcPaletteAlpha is NULL"));
    if (c.matchDstPalette)
        TX_TRY(unpackPalette(c.dst, -1, L"pData->DstPaletteAlpha is NULL"));
    // Indexed rows go through this array of int32 indices, one per pixel.
    if (d.indexed || s.indexed)
        c.indexRow.assign(pixelCount, 0);
    // Both sides indexed without forcing (for example 4-bit to 8-bit indices): indices are only
    // read and rewritten, and no colour rows are needed.
    if (d.indexed && s.indexed && forcePaletteMatch == 0)
        return TX_OK;

    if (!s.indexed)
        TX_TRY(prepareSideLayout(c.src, true));
    if (!d.indexed) {
        // Colour model 0 has no intermediate form; packing reports it per row.
        if (d.colorModel != TX_COLOR_MODEL_UNSPECIFIED)
            TX_TRY(prepareSideLayout(c.dst, false));
        // These flags tell convertGeneral which intermediate rows to fill: gray or colours for
        // non-indexed destinations, colours for palette matching, and gray for indexing gray by
        // value.
        c.needGray = d.colorModel == TX_COLOR_MODEL_GRAYSCALE;
        c.needColors = d.colorModel == TX_COLOR_MODEL_RGB;
    } else if (c.matchDstPalette) {
        c.needColors = true;
    } else {
        c.needGray = true;
    }
    // All five rows are allocated even when only some are filled; alpha starts at 1.0 for sources
    // without alpha.
    c.grayRow.assign(pixelCount, 0.0);
    c.redRow.assign(pixelCount, 0.0);
    c.greenRow.assign(pixelCount, 0.0);
    c.blueRow.assign(pixelCount, 0.0);
    c.alphaRow.assign(pixelCount, 1.0);
    return TX_OK;
}

// ------------------------------------------------------------ running

void channelPointers(const ConversionSide& side, uint8_t** channels, int32_t* step)
{
    // The step counts samples, not bytes: 1 for planes and for index rows, and the channel count
    // for interleaved rows, whose channels start one sample apart.
    const FormatInfo& f = side.format;
    if (f.indexed) {
        channels[0] = side.rows[0];
        *step = 1;
    } else if (f.planar) {
        for (int ch = 0; ch < f.channelCount; ++ch)
            channels[ch] = side.rows[ch];
        *step = 1;
    } else {
        for (int ch = 0; ch < f.channelCount; ++ch)
            channels[ch] = side.rows[0] + ch * f.bytesPerChannel;
        *step = f.channelCount;
    }
}

// Clears the bits after the last sample of a packed row.
void clearPackedTail(uint8_t* row, uint32_t pixelCount, int bitsPerPixel)
{
    // Used bits are counted in 64 bits, so pixelCount times bitsPerPixel cannot overflow.
    const uint64_t usedBits = static_cast<uint64_t>(pixelCount) * static_cast<uint64_t>(bitsPerPixel);
    // Samples are packed from the top bit down: 5 one-bit pixels leave 5 used bits, and 0xFF00 >>
    // 5 = 0x07F8 keeps only the top five bits of the last byte (0xF8).
    if (bitsPerPixel < 8 && usedBits % 8 != 0)
        row[usedBits / 8] &= static_cast<uint8_t>(0xFF00u >> (usedBits % 8));
}

// Moves each channel between an interleaved row and its own plane, one sample of Bytes bytes at a
// time; the destination's planar flag gives the direction.
template <int Bytes>
void splitOrMerge(const TxPixelConversion& c)
{
    const int channels = c.dst.format.channelCount;
    const bool toPlanar = c.dst.format.planar;
    for (int ch = 0; ch < channels; ++ch) {
        if (toPlanar) {
            const uint8_t* s = c.src.rows[0] + ch * Bytes;
            uint8_t* d = c.dst.rows[ch];
            for (uint32_t i = 0; i < c.pixelCount; ++i, s += channels * Bytes, d += Bytes)
                std::memcpy(d, s, Bytes);
        } else {
            const uint8_t* s = c.src.rows[ch];
            uint8_t* d = c.dst.rows[0] + ch * Bytes;
            for (uint32_t i = 0; i < c.pixelCount; ++i, s += Bytes, d += channels * Bytes)
                std::memcpy(d, s, Bytes);
        }
    }
}

// Split and merge of three and four 8-bit channels, written out so that the
// compiler keeps every channel in registers.
template <int Channels>
void splitBytes(const uint8_t* src, uint8_t* const* planes, uint32_t count)
{
    // Splits Channels interleaved 8-bit samples per pixel into Channels planes.
    uint8_t* p[Channels];
    for (int ch = 0; ch < Channels; ++ch)
        p[ch] = planes[ch];
    for (uint32_t i = 0; i < count; ++i)
        for (int ch = 0; ch < Channels; ++ch)
            p[ch][i] = src[i * Channels + ch];
}

// Merges Channels 8-bit planes into one interleaved row, the inverse of splitBytes.
template <int Channels>
void mergeBytes(uint8_t* const* planes, uint8_t* dst, uint32_t count)
{
    const uint8_t* p[Channels];
    for (int ch = 0; ch < Channels; ++ch)
        p[ch] = planes[ch];
    for (uint32_t i = 0; i < count; ++i)
        for (int ch = 0; ch < Channels; ++ch)
            dst[i * Channels + ch] = p[ch][i];
}

// Same layout: whole rows are copied with memmove, which also accepts overlapping or identical
// buffers; different layouts are split or merged channel by channel.
TxResultCode directCopy(const TxPixelConversion& c)
{
    const FormatInfo& d = c.dst.format;
    const FormatInfo& s = c.src.format;
    if (d.planar == s.planar) {
        for (int p = 0; p < d.planeCount; ++p) {
            std::memmove(c.dst.rows[p], c.src.rows[p], c.dst.rowBytes);
            // The copy moves whole bytes, so bits after the last packed sample are cleared again.
            clearPackedTail(c.dst.rows[p], c.pixelCount, d.bitsPerPixel);
        }
        return TX_OK;
    }
    // Three and four 8-bit channels use dedicated routines; other 8-bit counts fall through to
    // splitOrMerge<1>.
    if (d.bitsPerChannel == 8 && d.channelCount == 3) {
        if (d.planar)
            split3x8(c.src.rows[0], c.dst.rows[0], c.dst.rows[1], c.dst.rows[2], c.pixelCount);
        else
            merge3x8(c.src.rows[0], c.src.rows[1], c.src.rows[2], c.dst.rows[0], c.pixelCount);
        return TX_OK;
    }
    if (d.bitsPerChannel == 8 && d.channelCount == 4) {
        if (d.planar)
            splitBytes<4>(c.src.rows[0], c.dst.rows, c.pixelCount);
        else
            mergeBytes<4>(c.src.rows, c.dst.rows[0], c.pixelCount);
        return TX_OK;
    }
    switch (d.bitsPerChannel) {
    case 8: splitOrMerge<1>(c); return TX_OK;
    case 16: splitOrMerge<2>(c); return TX_OK;
    case 32: splitOrMerge<4>(c); return TX_OK;
    case 64: splitOrMerge<8>(c); return TX_OK;
    }
    // Only channel sizes of 8, 16, 32 and 64 bits can be split or merged.
    return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
}

// v * 257 widens 8 bits to 16 exactly; (w * 255 + 32767) / 65535 narrows to the
// nearest value (no halves occur), and equals (w * 255 + 32895) >> 16 for every
// 16-bit w.
void widen8To16(const uint8_t* __restrict src, int64_t srcStep, uint8_t* __restrict dst, int64_t dstStep,
                uint64_t count)
{
    tx::cpu::runWidest([=] {
        if (srcStep == 1 && dstStep == 1) {
            // Both sides contiguous; memcpy stores each 16-bit value without relying on the row's
            // alignment.
            uint16_t* out = reinterpret_cast<uint16_t*>(dst);
            for (uint64_t i = 0; i < count; ++i) {
                // Multiplying by 257 repeats the byte: 0xAB becomes 0xABAB, and 255 becomes 65535.
                const uint16_t w = static_cast<uint16_t>(src[i] * 257u);
                std::memcpy(out + i, &w, 2);
            }
            return;
        }
        for (uint64_t i = 0; i < count; ++i) {
            // Steps count samples, so the 16-bit side advances 2 * step bytes per sample.
            const uint16_t w = static_cast<uint16_t>(src[i * srcStep] * 257u);
            std::memcpy(dst + 2 * i * dstStep, &w, 2);
        }
    });
}

inline uint8_t narrowSample(uint32_t w)
{
    // For example, w = 65535 gives (16711425 + 32895) >> 16 = 255, w = 128 gives 0 and w = 129
    // gives 1; the largest product fits easily in 32 bits.
    return static_cast<uint8_t>((w * 255u + 32895u) >> 16);
}

void narrow16To8(const uint8_t* __restrict src, int64_t srcStep, uint8_t* __restrict dst, int64_t dstStep,
                 uint64_t count)
{
    tx::cpu::runWidest([=] {
        if (srcStep == 1 && dstStep == 1) {
            for (uint64_t i = 0; i < count; ++i) {
                uint16_t w;
                std::memcpy(&w, src + 2 * i, 2);
                dst[i] = narrowSample(w);
            }
            return;
        }
        for (uint64_t i = 0; i < count; ++i) {
            uint16_t w;
            std::memcpy(&w, src + 2 * i * srcStep, 2);
            dst[i * dstStep] = narrowSample(w);
        }
    });
}

void rescaleRow(const TxPixelConversion& c)
{
    const FormatInfo& d = c.dst.format;
    const FormatInfo& s = c.src.format;
    auto run = [&](const uint8_t* src, int64_t srcStep, uint8_t* dst, int64_t dstStep, uint64_t count) {
        if (c.rescale == Rescale::widen8To16)
            widen8To16(src, srcStep, dst, dstStep, count);
        else
            narrow16To8(src, srcStep, dst, dstStep, count);
    };
    if (d.planar == s.planar) {
        // Samples of a plane row lie one after another.
        const uint64_t samples = static_cast<uint64_t>(c.pixelCount) * (d.planar ? 1 : d.channelCount);
        for (int p = 0; p < d.planeCount; ++p)
            run(c.src.rows[p], 1, c.dst.rows[p], 1, samples);
        return;
    }
    uint8_t* dstChannels[kMaxChannels];
    uint8_t* srcChannels[kMaxChannels];
    int32_t dstStep = 1, srcStep = 1;
    channelPointers(c.dst, dstChannels, &dstStep);
    channelPointers(c.src, srcChannels, &srcStep);
    // Mixed layouts are rescaled channel by channel with each side's own step.
    for (int ch = 0; ch < d.channelCount; ++ch)
        run(srcChannels[ch], srcStep, dstChannels[ch], dstStep, c.pixelCount);
}

// Indices at or beyond the palette length become -1, which convertGeneral turns into opaque black
// or into index 0.
TxResultCode readIndices(TxPixelConversion& c)
{
    const int bits = c.src.format.indexBits;
    const uint8_t* row = c.src.rows[0];
    const int32_t length = c.src.paletteLength;
    int32_t* out = c.indexRow.data();
    // 8-bit indices are whole bytes; smaller ones are read as packed samples, and indices wider
    // than 8 bits are not implemented.
    if (bits == 8) {
        for (uint32_t i = 0; i < c.pixelCount; ++i)
            out[i] = row[i] < length ? row[i] : -1;
    } else if (bits < 8) {
        for (uint32_t i = 0; i < c.pixelCount; ++i) {
            const int32_t index = static_cast<int32_t>(readPackedSample(row, i, bits));
            out[i] = index < length ? index : -1;
        }
    } else {
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    }
    return TX_OK;
}

// Packs indices from the top bit down; for 4-bit indices 1, 2, 3, the first byte is 0x12 and the
// last 0x30, its unused low bits left zero.
TxResultCode writeIndices(const TxPixelConversion& c)
{
    const int bits = c.dst.format.indexBits;
    uint8_t* row = c.dst.rows[0];
    const int32_t* in = c.indexRow.data();
    if (bits == 8) {
        for (uint32_t i = 0; i < c.pixelCount; ++i)
            row[i] = static_cast<uint8_t>(in[i]);
        return TX_OK;
    }
    if (bits > 8)
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    unsigned acc = 0;
    int filled = 0;
    for (uint32_t i = 0; i < c.pixelCount; ++i) {
        // Masking to the index width keeps a larger value from spilling into the neighbouring
        // samples.
        acc = (acc << bits) | (static_cast<unsigned>(in[i]) & ((1u << bits) - 1u));
        filled += bits;
        if (filled == 8) {
            *row++ = static_cast<uint8_t>(acc);
            acc = 0;
            filled = 0;
        }
    }
    if (filled != 0)
        *row = static_cast<uint8_t>(acc << (8 - filled));
    return TX_OK;
}

// Index of the destination entry with the least squared distance over red,
// green, blue and alpha; the first of equally near entries wins.
void matchPalette(TxPixelConversion& c)
{
    const ConversionSide& d = c.dst;
    const int32_t n = d.paletteLength;
    double lastR = 0, lastG = 0, lastB = 0, lastA = 0;
    int32_t lastIndex = -1;
    for (uint32_t i = 0; i < c.pixelCount; ++i) {
        const double r = c.redRow[i], g = c.greenRow[i], b = c.blueRow[i], a = c.alphaRow[i];
        // A run of equal pixels reuses the previous match instead of searching the palette again.
        if (lastIndex >= 0 && r == lastR && g == lastG && b == lastB && a == lastA) {
            c.indexRow[i] = lastIndex;
            continue;
        }
        double best = std::numeric_limits<double>::max();
        int32_t bestIndex = 0;
        for (int32_t e = 0; e < n; ++e) {
            const double dr = d.paletteRed[e] - r, dg = d.paletteGreen[e] - g, db = d.paletteBlue[e] - b,
                         da = d.paletteAlpha[e] - a;
            const double distance = dr * dr + dg * dg + db * db + da * da;
            // The strict comparison keeps the first of entries at equal distance.
            if (distance < best) {
                best = distance;
                bestIndex = e;
            }
        }
        c.indexRow[i] = bestIndex;
        lastR = r, lastG = g, lastB = b, lastA = a, lastIndex = bestIndex;
    }
}

TxResultCode convertGeneral(TxPixelConversion& c)
{
    const FormatInfo& d = c.dst.format;
    const FormatInfo& s = c.src.format;
    // An empty gray row means no intermediate rows were allocated, except when pixelCount is 0 and
    // the allocation is empty anyway.
    const bool intermediate = !c.grayRow.empty() || c.pixelCount == 0;

    if (s.indexed) {
        TX_TRY(readIndices(c));
        if (c.lookUpSrcPalette) {
            const ConversionSide& sp = c.src;
            for (uint32_t i = 0; i < c.pixelCount; ++i) {
                const int32_t index = c.indexRow[i];
                // Indices outside the source palette give opaque black.
                if (index < 0) {
                    c.grayRow[i] = c.redRow[i] = c.greenRow[i] = c.blueRow[i] = 0.0;
                    c.alphaRow[i] = 1.0;
                } else {
                    c.grayRow[i] = sp.paletteGray[index];
                    c.redRow[i] = sp.paletteRed[index];
                    c.greenRow[i] = sp.paletteGreen[index];
                    c.blueRow[i] = sp.paletteBlue[index];
                    c.alphaRow[i] = sp.paletteAlpha[index];
                }
            }
        }
    } else if (intermediate) {
        uint8_t* channels[kMaxChannels];
        int32_t step = 1;
        channelPointers(c.src, channels, &step);
        // Gray from RGB is computed from the three colours.
        const bool colors = c.needColors || (c.needGray && s.colorModel == TX_COLOR_MODEL_RGB);
        const DoubleRows rows{c.needGray ? c.grayRow.data() : nullptr, colors ? c.redRow.data() : nullptr,
                              colors ? c.greenRow.data() : nullptr, colors ? c.blueRow.data() : nullptr,
                              c.alphaRow.data()};
        TX_TRY(unpackRow(c.src.layout, channels, step, c.pixelCount, rows, d.alphaKind));
    }

    if (d.indexed) {
        if (c.matchDstPalette) {
            matchPalette(c);
        } else if (s.indexed) {
            // Indexed to indexed without matching: an index the destination palette cannot hold
            // becomes 0; for example, source index 12 into an 8-entry palette gives 0.
            for (uint32_t i = 0; i < c.pixelCount; ++i)
                if (c.indexRow[i] < 0 || c.indexRow[i] >= c.dst.paletteLength)
                    c.indexRow[i] = 0;
        } else {
            // Gray is clamped to 0..1 and scaled to the largest index: for 4-bit indices the top
            // is 15, so gray 0.5 gives 7.5 + 0.5, which truncates to 8.
            const double top = static_cast<double>((1 << d.indexBits) - 1);
            for (uint32_t i = 0; i < c.pixelCount; ++i) {
                double gray = c.grayRow[i];
                gray = gray > 0.0 ? (gray < 1.0 ? gray : 1.0) : 0.0;
                c.indexRow[i] = static_cast<int32_t>(gray * top + 0.5);
            }
        }
        return writeIndices(c);
    }

    uint8_t* channels[kMaxChannels];
    int32_t step = 1;
    channelPointers(c.dst, channels, &step);
    // Colour models other than gray and RGB have no packing, so such a destination fails here on
    // each row.
    if (d.colorModel != TX_COLOR_MODEL_GRAYSCALE && d.colorModel != TX_COLOR_MODEL_RGB)
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    return packRow(c.dst.layout, c.grayRow.data(), c.redRow.data(), c.greenRow.data(), c.blueRow.data(),
                   c.alphaRow.data(), c.pixelCount, channels, step);
}

// Paths are tried in the order create prepared them; the rows advance by their strides only after
// a successful row, and a stride of 0 leaves them in place.
TxResultCode convertRow(TxPixelConversion& c)
{
    if (c.fastRowProc != nullptr) {
        uint8_t* dstChannels[kMaxChannels];
        uint8_t* srcChannels[kMaxChannels];
        int32_t dstStep = 1, srcStep = 1;
        channelPointers(c.dst, dstChannels, &dstStep);
        channelPointers(c.src, srcChannels, &srcStep);
        TX_TRY(c.fastRowProc(reinterpret_cast<void* const*>(dstChannels), dstStep, c.dst.palette,
                             c.dst.paletteLength, reinterpret_cast<const void* const*>(srcChannels), srcStep,
                             c.src.palette, c.src.paletteLength, c.pixelCount));
    } else if (c.rescale != Rescale::none) {
        rescaleRow(c);
    } else if (c.isDirectCopy) {
        TX_TRY(directCopy(c));
    } else {
        TX_TRY(convertGeneral(c));
    }
    for (int p = 0; p < c.dst.format.planeCount; ++p)
        c.dst.rows[p] += c.dst.stride;
    for (int p = 0; p < c.src.format.planeCount; ++p)
        c.src.rows[p] += c.src.stride;
    return TX_OK;
}

}  // namespace
}  // namespace tx::images

using namespace tx::images;

// The arguments are checked before any allocation; the unique_ptr frees a conversion that create
// rejected, and only a complete one passes to the caller, who frees it with TxPixelConversionFree.
extern "C" TxResultCode TxPixelConversionCreate(TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                                                const void* pDstMaxValue, const void* pDstPalette,
                                                int32_t dstPaletteLength, void* const* arDstRows, int64_t dstStride,
                                                TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                                                const void* pSrcMaxValue, const void* pSrcPalette,
                                                int32_t srcPaletteLength, const void* const* arSrcRows,
                                                int64_t srcStride, uint32_t pixelCount, int forcePaletteMatch,
                                                TxPixelConversion** ppData)
{
    TX_ENTER();
    if (!TxPixelFormatIsValid(dstPixelFormat) || !TxPixelFormatIsValid(srcPixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(arDstRows);
    TX_CHECK_NULL(arSrcRows);
    TX_CHECK_NULL(ppData);
    return tx::guard([&]() -> TxResultCode {
        auto conversion = std::make_unique<TxPixelConversion>();
        TX_TRY(create(*conversion, dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                      arDstRows, dstStride, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette,
                      srcPaletteLength, arSrcRows, srcStride, pixelCount, forcePaletteMatch));
        *ppData = conversion.release();
        return TX_OK;
    });
}

// Each call converts one row and moves both sides on to their next rows.
extern "C" TxResultCode TxPixelConversionConvertRow(TxPixelConversion* pData)
{
    TX_ENTER();
    TX_CHECK_NULL(pData);
    return tx::guard([&] { return convertRow(*pData); });
}

extern "C" void TxPixelConversionFree(TxPixelConversion* pData)
{
    // Deleting a null pointer does nothing, so null may be passed.
    delete pData;
}

// Converts a single row with a temporary conversion on the stack; both strides are 0, and nothing
// is kept after the call.
extern "C" TxResultCode TxPixelConvertRow(TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                                          const void* pDstMaxValue, const void* pDstPalette,
                                          int32_t dstPaletteLength, void* const* arDstRows,
                                          TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                                          const void* pSrcMaxValue, const void* pSrcPalette,
                                          int32_t srcPaletteLength, const void* const* arSrcRows,
                                          uint32_t pixelCount, int forcePaletteMatch)
{
    TX_ENTER();
    return tx::guard([&]() -> TxResultCode {
        TxPixelConversion conversion;
        TX_TRY(create(conversion, dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                      arDstRows, 0, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength,
                      arSrcRows, 0, pixelCount, forcePaletteMatch));
        return convertRow(conversion);
    });
}
