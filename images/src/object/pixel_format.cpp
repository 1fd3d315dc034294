// The pixel-format code: its validity rules, the sizes derived from it, and the
// minimum and maximum value blocks that images and conversions carry.
#include <cstring>
#include <limits>

#include "image_internal.h"

namespace tx::images {

namespace {

// Upper bound of channel slots that createValue prepares defaults for; its scratch row holds this
// many channels of up to 8 bytes each.
constexpr int kMaxChannels = 15;
// Largest index code accepted; describe turns code c into 1 << (c - 1) index bits, so codes 1 to 4
// give 1, 2, 4 or 8 bits.
constexpr int kMaxIndexCode = 4;
// Largest bits-per-channel exponent accepted, so channels are at most 1 << 6 = 64 bits wide.
constexpr int kMaxBitsExponent = 6;

}  // namespace

// Unpacks a format into its fields and the sizes derived from them; it does not check validity
// itself.
FormatInfo describe(TxPixelFormat pf)
{
    FormatInfo f{};
    f.colorModel = TX_PIXEL_FORMAT_COLOR_MODEL(pf);
    f.alphaKind = TX_PIXEL_FORMAT_ALPHA_KIND(pf);
    f.channelCount = TX_PIXEL_FORMAT_CHANNEL_COUNT(pf);
    f.sampleType = TX_PIXEL_FORMAT_SAMPLE_TYPE(pf);
    f.bitsPerChannel = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pf);
    const int indexCode = TX_PIXEL_FORMAT_INDEX_CODE(pf);
    f.indexBits = indexCode == 0 ? 0 : 1 << (indexCode - 1);
    f.planar = TX_PIXEL_FORMAT_IS_PLANAR(pf);
    f.indexed = indexCode != 0;
    // Straight or premultiplied alpha takes one channel, so 4-channel RGB with alpha has 3 color
    // channels.
    f.colorChannels =
        (f.alphaKind == TX_ALPHA_STRAIGHT || f.alphaKind == TX_ALPHA_PREMULTIPLIED) ? f.channelCount - 1
                                                                                    : f.channelCount;
    // Planar formats keep one plane per channel, interleaved ones a single plane.
    f.planeCount = f.planar ? f.channelCount : 1;
    f.bitsPerPixel = TxPixelFormatGetBitsPerPixel(pf);
    f.valueSize = TxPixelFormatGetValueSize(pf);
    // Rounds up, so 4-bit channels take 1 byte and 16-bit ones 2.
    f.bytesPerChannel = (f.bitsPerChannel + 7) / 8;
    return f;
}

namespace {

// The default minimum (or maximum) of one channel, as little-endian bytes.
// Returns false for a sample type and width without a default.
bool defaultChannelValue(int sampleType, int bits, bool maximum, uint8_t* out)
{
    // Writes v's bytes in the machine's own order; the type of v sets how many bytes, so each case
    // must cast to the channel's exact width.
    auto put = [out](auto v) { std::memcpy(out, &v, sizeof v); };
    switch (sampleType) {
    case TX_SAMPLE_UNSIGNED:
        switch (bits) {
        // Sub-byte unsigned channels span 0 to 2^bits - 1, e.g. 15 for 4 bits, stored in one byte.
        case 1: case 2: case 4: put(static_cast<uint8_t>(maximum ? (1u << bits) - 1 : 0)); return true;
        case 8: put(maximum ? std::numeric_limits<uint8_t>::max() : uint8_t{0}); return true;
        case 16: put(maximum ? std::numeric_limits<uint16_t>::max() : uint16_t{0}); return true;
        case 32: put(maximum ? std::numeric_limits<uint32_t>::max() : uint32_t{0}); return true;
        case 64: put(maximum ? std::numeric_limits<uint64_t>::max() : uint64_t{0}); return true;
        }
        return false;
    case TX_SAMPLE_SIGNED:
        switch (bits) {
        // Signed defaults are the type's full range, minimum included.
        case 8: put(maximum ? std::numeric_limits<int8_t>::max() : std::numeric_limits<int8_t>::min()); return true;
        case 16: put(maximum ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min()); return true;
        case 32: put(maximum ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min()); return true;
        case 64: put(maximum ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min()); return true;
        }
        return false;
    case TX_SAMPLE_FLOAT:
        switch (bits) {
        // Float defaults are the unit range 0 to 1, not the type's limits.
        case 32: put(maximum ? 1.0f : 0.0f); return true;
        case 64: put(maximum ? 1.0 : 0.0); return true;
        }
        return false;
    }
    return false;
}

// Allocates a valueSize-byte block holding either a copy of pValue or the default minimum or
// maximum of every channel; BlockPtr frees it on any early return and hands it to the caller only
// on success.
TxResultCode createValue(void** ppValue, const void* pValue, TxPixelFormat pixelFormat, bool maximum)
{
    const FormatInfo f = describe(pixelFormat);
    void* raw = nullptr;
    TX_TRY(TxAlloc(static_cast<uint32_t>(f.valueSize), &raw));
    BlockPtr<> block(raw);
    auto* bytes = static_cast<uint8_t*>(raw);

    // Sub-byte formats have one channel, as TxPixelFormatIsValid requires, so the value is one
    // byte; a caller's byte is range-checked, e.g. 4 for 2 bits is rejected.
    if (f.bitsPerChannel < 8) {
        uint8_t value = 0;
        if (pValue != nullptr) {
            value = *static_cast<const uint8_t*>(pValue);
            if (value >= (1u << f.bitsPerChannel))
                return tx::fail(TX_ERROR_INVALID_ARGUMENT);
        } else if (!defaultChannelValue(f.sampleType, f.bitsPerChannel, maximum, &value)) {
            // Only unsigned sub-byte widths have defaults; other sample types fail here.
            return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
        }
        bytes[0] = value;
    } else {
        // All kMaxChannels slots are filled whatever the format's channel count, and only the
        // first valueSize bytes are copied out, e.g. 6 bytes for three 16-bit channels.
        uint8_t row[kMaxChannels * 8];
        const int bytesPerChannel = f.bitsPerChannel / 8;
        for (int c = 0; c < kMaxChannels; ++c)
            if (!defaultChannelValue(f.sampleType, f.bitsPerChannel, maximum, row + c * bytesPerChannel))
                return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
        // A caller's value is copied as it is, without range checks.
        std::memcpy(bytes, pValue != nullptr ? pValue : row, static_cast<size_t>(f.valueSize));
    }
    *ppValue = block.release();
    return TX_OK;
}

// A null pValue counts as the default; otherwise the default block is built and compared byte by
// byte, so a value equal in number but not in bytes, such as float -0.0 against 0.0, is reported
// as not default.
TxResultCode isDefaultValue(const void* pValue, TxPixelFormat pixelFormat, int* pResult, bool maximum)
{
    if (pValue == nullptr) {
        *pResult = 1;
        return TX_OK;
    }
    void* raw = nullptr;
    TX_TRY(createValue(&raw, nullptr, pixelFormat, maximum));
    BlockPtr<> defaults(raw);
    TX_TRY(TxPixelFormatValuesEqual(pValue, raw, pixelFormat, pResult));
    return TX_OK;
}

}  // namespace
}  // namespace tx::images

using namespace tx::images;

// Returns 1 or 0; the rules are checked in order and the first one broken rejects the format.
extern "C" int TxPixelFormatIsValid(TxPixelFormat pixelFormat)
{
    const int model = TX_PIXEL_FORMAT_COLOR_MODEL(pixelFormat);
    const int alpha = TX_PIXEL_FORMAT_ALPHA_KIND(pixelFormat);
    const int channels = TX_PIXEL_FORMAT_CHANNEL_COUNT(pixelFormat);
    const int sampleType = TX_PIXEL_FORMAT_SAMPLE_TYPE(pixelFormat);
    // Reads the exponent field itself so that exponents above kMaxBitsExponent can be rejected
    // below; bits is 1 << exponent, e.g. exponent 3 gives 8 bits.
    const int exponent = (pixelFormat >> 20) & 0xF;
    const int bits = 1 << exponent;
    const int indexCode = TX_PIXEL_FORMAT_INDEX_CODE(pixelFormat);
    const bool planar = TX_PIXEL_FORMAT_IS_PLANAR(pixelFormat);

    if (channels == 0)
        return 0;
    // Channels narrower than a byte are allowed only in single-channel formats.
    if (bits < 8 && channels != 1)
        return 0;
    // Indexed formats must be RGB with channels at least a byte wide.
    if (indexCode != 0 && (model != TX_COLOR_MODEL_RGB || bits < 8))
        return 0;
    if (indexCode > kMaxIndexCode)
        return 0;
    // Planar layout needs two or more channels and no palette index.
    if (planar && (indexCode != 0 || channels < 2))
        return 0;
    if (exponent > kMaxBitsExponent)
        return 0;
    // Signed samples need at least 8 bits and float samples at least 32; any other sample type is
    // invalid.
    switch (sampleType) {
    case TX_SAMPLE_UNSIGNED: break;
    case TX_SAMPLE_SIGNED: if (bits < 8) return 0; break;
    case TX_SAMPLE_FLOAT: if (bits < 32) return 0; break;
    default: return 0;
    }
    int colorChannels = channels;
    // Alpha needs at least one color channel besides itself.
    switch (alpha) {
    case TX_ALPHA_NONE: break;
    case TX_ALPHA_STRAIGHT:
    case TX_ALPHA_PREMULTIPLIED:
        if (channels < 2)
            return 0;
        colorChannels = channels - 1;
        break;
    default: return 0;
    }
    // The model fixes the color channel count: gray needs 1 and RGB 3, each with optional alpha,
    // while unspecified allows any count but no alpha.
    switch (model) {
    case TX_COLOR_MODEL_UNSPECIFIED: return alpha == TX_ALPHA_NONE ? 1 : 0;
    case TX_COLOR_MODEL_GRAYSCALE: return colorChannels == 1 ? 1 : 0;
    case TX_COLOR_MODEL_RGB: return colorChannels == 3 ? 1 : 0;
    default: return 0;
    }
}

// Indexed formats report the index width, planar ones the bits of one plane's pixel, interleaved
// ones bits times channels, e.g. 24 for 8-bit RGB.
extern "C" int TxPixelFormatGetBitsPerPixel(TxPixelFormat pixelFormat)
{
    const int indexBits = TX_PIXEL_FORMAT_INDEX_BITS(pixelFormat);
    if (indexBits != 0)
        return indexBits;
    const int bits = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pixelFormat);
    return TX_PIXEL_FORMAT_IS_PLANAR(pixelFormat) ? bits : bits * TX_PIXEL_FORMAT_CHANNEL_COUNT(pixelFormat);
}

extern "C" int TxPixelFormatGetValueSize(TxPixelFormat pixelFormat)
{
    // Packs all channels into whole bytes, rounding up, e.g. 3 channels of 16 bits give 6 bytes
    // and 1 channel of 4 bits gives 1.
    return (TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pixelFormat) * TX_PIXEL_FORMAT_CHANNEL_COUNT(pixelFormat) + 7) / 8;
}

// Minimum and maximum share createValue; only the maximum flag differs.
TxResultCode TxPixelFormatCreateMinValue(void** ppValue, const void* pValue, TxPixelFormat pixelFormat)
{
    return tx::guard([&] { return createValue(ppValue, pValue, pixelFormat, false); });
}

TxResultCode TxPixelFormatCreateMaxValue(void** ppValue, const void* pValue, TxPixelFormat pixelFormat)
{
    return tx::guard([&] { return createValue(ppValue, pValue, pixelFormat, true); });
}

TxResultCode TxPixelFormatValuesEqual(const void* pValue1, const void* pValue2, TxPixelFormat pixelFormat,
                                      int* pResult)
{
    int difference = 0;
    // Compares exactly valueSize bytes of each value, so both must be at least that long.
    TX_TRY(TxMemoryCompare(pValue1, pValue2, static_cast<uint32_t>(TxPixelFormatGetValueSize(pixelFormat)),
                           &difference));
    *pResult = difference == 0 ? 1 : 0;
    return TX_OK;
}

TxResultCode TxPixelFormatIsDefaultMinValue(const void* pValue, TxPixelFormat pixelFormat, int* pResult)
{
    return tx::guard([&] { return isDefaultValue(pValue, pixelFormat, pResult, false); });
}

TxResultCode TxPixelFormatIsDefaultMaxValue(const void* pValue, TxPixelFormat pixelFormat, int* pResult)
{
    return tx::guard([&] { return isDefaultValue(pValue, pixelFormat, pResult, true); });
}
