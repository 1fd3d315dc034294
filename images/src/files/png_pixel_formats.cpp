// The mapping between PNG colour types and bit depths and pixel formats.
#include "files/png_pixel_formats.h"

#include <png.h>

namespace tx::files {

namespace {

// PNG's widest sample depth; pngWriteFormat also uses it as the depth that every channel wider
// than 8 bits is raised or lowered to.
constexpr int kPngMaxBits = 16;
constexpr int kPaletteEntryBits = 8;

// Returns the smallest exponent whose power of two reaches value, which is exact only for powers
// of two: 8 gives 3 and 1 gives 0, while 6 would round up to 3 and any value of 1 or less gives 0.
int log2Exact(int value)
{
    int exponent = 0;
    while ((1 << exponent) < value)
        ++exponent;
    return exponent;
}

// Builds a code from its fields; bits and indexBits are powers of two.
TxPixelFormat compose(int colorModel, int alphaKind, int channelCount, int sampleType, int bitsPerChannel,
                      int indexBits)
{
    // The index field holds log2 plus one so that 0 can mean "not indexed": a 1-bit palette stores
    // 1, a 4-bit palette 3 and an 8-bit palette 4.
    const int indexCode = indexBits == 0 ? 0 : log2Exact(indexBits) + 1;
    // Each field goes to its own position: colour model in the low byte, alpha kind from bit 8,
    // channel count from 12, sample type from 16, log2 of the channel bits from 20 and the index
    // code from 24; 16-bit RGB, for example, puts 4 at bit 20.
    return colorModel | (alphaKind << 8) | (channelCount << 12) | (sampleType << 16) |
           (log2Exact(bitsPerChannel) << 20) | (indexCode << 24);
}

// Accepts only powers of two from smallest up to 16, using x & (x - 1) == 0: with smallest 1 that
// is 1, 2, 4, 8 and 16, and with smallest 8 only 8 and 16.
bool isPngDepth(int bitDepth, int smallest)
{
    return bitDepth >= smallest && bitDepth <= kPngMaxBits && (bitDepth & (bitDepth - 1)) == 0;
}

}  // namespace

TxPixelFormat pixelFormatOfPng(int colorType, int bitDepth)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (!isPngDepth(bitDepth, 1))
            return 0;
        return compose(TX_COLOR_MODEL_GRAYSCALE, TX_ALPHA_NONE, 1, TX_SAMPLE_UNSIGNED, bitDepth, 0);
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (!isPngDepth(bitDepth, 8))
            return 0;
        return compose(TX_COLOR_MODEL_GRAYSCALE, TX_ALPHA_STRAIGHT, 2, TX_SAMPLE_UNSIGNED, bitDepth, 0);
    case PNG_COLOR_TYPE_RGB:
        if (!isPngDepth(bitDepth, 8))
            return 0;
        return compose(TX_COLOR_MODEL_RGB, TX_ALPHA_NONE, 3, TX_SAMPLE_UNSIGNED, bitDepth, 0);
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (!isPngDepth(bitDepth, 8))
            return 0;
        return compose(TX_COLOR_MODEL_RGB, TX_ALPHA_STRAIGHT, 4, TX_SAMPLE_UNSIGNED, bitDepth, 0);
    case PNG_COLOR_TYPE_PALETTE:
        if (!isPngDepth(bitDepth, 1) || bitDepth > kPaletteEntryBits)
            return 0;
        // Palette entries load as 8-bit RGB, and the PNG depth becomes the index size: depth 4
        // gives 8-bit channels with index code 3.
        return compose(TX_COLOR_MODEL_RGB, TX_ALPHA_NONE, 3, TX_SAMPLE_UNSIGNED, kPaletteEntryBits, bitDepth);
    default:
        return 0;
    }
}

// Recomposing from the six extracted fields drops every bit of the code that compose does not set.
TxPixelFormat pngWriteFormat(TxPixelFormat pixelFormat)
{
    const int colorModel = TX_PIXEL_FORMAT_COLOR_MODEL(pixelFormat);
    int alphaKind = TX_PIXEL_FORMAT_ALPHA_KIND(pixelFormat);
    const int channelCount = TX_PIXEL_FORMAT_CHANNEL_COUNT(pixelFormat);
    int sampleType = TX_PIXEL_FORMAT_SAMPLE_TYPE(pixelFormat);
    int bitsPerChannel = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pixelFormat);
    int indexBits = TX_PIXEL_FORMAT_INDEX_BITS(pixelFormat);
    if (alphaKind == TX_ALPHA_PREMULTIPLIED)
        alphaKind = TX_ALPHA_STRAIGHT;
    if (sampleType == TX_SAMPLE_FLOAT)
        sampleType = TX_SAMPLE_UNSIGNED;
    // Raises depths such as 10 or 12 to 16 and lowers 32 or 64 to 16.
    if (bitsPerChannel > 8)
        bitsPerChannel = kPngMaxBits;
    // After the step above, an indexed format with entries wider than 8 bits has 16-bit entries
    // here; it is written as plain 8-bit samples with no palette.
    if (indexBits != 0 && bitsPerChannel > kPaletteEntryBits) {
        indexBits = 0;
        bitsPerChannel = kPaletteEntryBits;
    }
    return compose(colorModel, alphaKind, channelCount, sampleType, bitsPerChannel, indexBits);
}

// The type is built from PNG's mask bits, so an RGB palette gives the palette type (palette plus
// colour) and gray with straight alpha gives the gray-alpha type.
int pngColorType(TxPixelFormat pixelFormat)
{
    int colorType = 0;
    if (TX_PIXEL_FORMAT_IS_INDEXED(pixelFormat))
        colorType |= PNG_COLOR_MASK_PALETTE;
    if (TX_PIXEL_FORMAT_COLOR_MODEL(pixelFormat) == TX_COLOR_MODEL_RGB)
        colorType |= PNG_COLOR_MASK_COLOR;
    if (TX_PIXEL_FORMAT_ALPHA_KIND(pixelFormat) == TX_ALPHA_STRAIGHT)
        colorType |= PNG_COLOR_MASK_ALPHA;
    return colorType;
}

int pngBitDepth(TxPixelFormat pixelFormat)
{
    return TX_PIXEL_FORMAT_IS_INDEXED(pixelFormat) ? TX_PIXEL_FORMAT_INDEX_BITS(pixelFormat)
                                                   : TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pixelFormat);
}

}  // namespace tx::files
