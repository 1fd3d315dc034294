/*
 * Tests the palette API: default palettes built for indexed formats, how a palette is carried over
 * or replaced when converting between index sizes, nearest-entry lookup, gray conversion through a
 * palette, and image views that read gray or index pixels through a palette. The helpers paletteOf
 * and entry read an image's palette into bytes and cut one three-byte RGB entry out of it. Images
 * are owned by tx::ImagePtr, while raw palette buffers returned by the creation calls are released
 * with TxFree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_test_support.h"

namespace {

using tx::test::makeImage;

constexpr TxPixelFormat kGray2 = 0x101001;
constexpr TxPixelFormat kGray16 = 0x401001;

// Sizes the buffer as entry count times the format's value size, so 256 entries of a 3-byte RGB
// value give 768 bytes. An image without a palette yields an empty vector, and the copy call is
// skipped.
std::vector<uint8_t> paletteOf(const TxImage* image)
{
    int32_t length = 0;
    TxPixelFormat format = 0;
    TxImageGetPaletteLength(image, &length);
    TxImageGetPixelFormat(image, &format);
    std::vector<uint8_t> palette(static_cast<size_t>(length) * TxPixelFormatGetValueSize(format));
    if (!palette.empty()) {
        EXPECT_EQ(TxImageCopyPalette(image, palette.data()), TX_OK);
    }
    return palette;
}

// Assumes three bytes per entry, so it only suits RGB entries without alpha; for i = 2 it returns
// bytes 6 to 8.
std::vector<uint8_t> entry(const std::vector<uint8_t>& palette, size_t i)
{
    return {palette.begin() + static_cast<long>(3 * i), palette.begin() + static_cast<long>(3 * i + 3)};
}

TEST(DefaultPalettes, ColourAndGraySetsPerIndexSize)
{
    // Each case names the format to build a palette for, an optional source format, the entry to
    // check, its expected RGB bytes and the expected entry count.
    struct Case {
        TxPixelFormat format;
        TxPixelFormat source;  // 0: no source
        size_t index;
        std::vector<uint8_t> rgb;
        size_t length;
    };
    // Lengths follow the index size: 2, 4, 16 or 256 entries. Gray sources give even ramps: with
    // 16 entries, entry 3 is 3 * 255 / 15 = 51; with 256 entries, entry 77 is 77; kGray2 entry 1
    // is 255 / 3 = 0x55.
    const Case cases[] = {
        {txpfRgbIndexed1, 0, 1, {255, 255, 255}, 2},
        {txpfRgbIndexed2, 0, 1, {0x80, 0x80, 0x00}, 4},
        {txpfRgbIndexed2, 0, 2, {0x00, 0x80, 0x80}, 4},
        {txpfRgbIndexed2, kGray2, 1, {0x55, 0x55, 0x55}, 4},
        {txpfRgbIndexed4, 0, 8, {0xC0, 0xC0, 0xC0}, 16},
        {txpfRgbIndexed4, 0, 13, {0xFF, 0x00, 0xFF}, 16},
        {txpfRgbIndexed4, txpfGrayscale, 3, {51, 51, 51}, 16},
        {txpfRgbIndexed8, 0, 9, {0xA6, 0xCA, 0xF0}, 256},
        {txpfRgbIndexed8, 0, 10, {64, 32, 0}, 256},
        {txpfRgbIndexed8, 0, 245, {160, 192, 192}, 256},
        {txpfRgbIndexed8, 0, 246, {0xFF, 0xFB, 0xF0}, 256},
        {txpfRgbIndexed8, 0, 247, {0xA0, 0xA0, 0xA4}, 256},
        {txpfRgbIndexed8, txpfGrayscale, 77, {77, 77, 77}, 256},
    };
    for (const Case& c : cases) {
        void* palette = nullptr;
        int32_t length = 0;
        // Starts at -1 so the check below proves the call wrote 0, because no caller palette was
        // passed.
        int fromCaller = -1;
        ASSERT_EQ(TxPaletteCreateForFormat(c.format, nullptr, nullptr, c.source, nullptr, nullptr, nullptr, 0,
                                           &palette, &length, &fromCaller),
                  TX_OK);
        EXPECT_EQ(static_cast<size_t>(length), c.length);
        EXPECT_EQ(fromCaller, 0);
        const auto* bytes = static_cast<const uint8_t*>(palette);
        // Entry i starts at byte 3 * i; a failure prints the format in hex.
        EXPECT_EQ(std::vector<uint8_t>(bytes + 3 * c.index, bytes + 3 * c.index + 3), c.rgb)
            << std::hex << c.format << std::dec << " entry " << c.index;
        // The caller owns the returned palette and frees it on every iteration.
        TxFree(palette);
    }
}

TEST(DefaultPalettes, ConvertedIntoTheEntryFormatAndRange)
{
    // 16-bit entries with alpha: 0x80 becomes 0x8080, alpha opaque.
    const TxPixelFormat indexed64 = 0x4404103;
    void* palette = nullptr;
    int32_t length = 0;
    int fromCaller = 0;
    ASSERT_EQ(TxPaletteCreateForFormat(indexed64, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, &palette,
                                       &length, &fromCaller),
              TX_OK);
    // Entries here are four 16-bit words (RGB plus alpha), so entry 1 starts at word 4; the
    // default byte 0x80 is widened by repeating it, and alpha is full scale.
    const auto* words = static_cast<const uint16_t*>(palette);
    EXPECT_EQ(words[4 * 1 + 0], 0x8080);
    EXPECT_EQ(words[4 * 1 + 3], 0xFFFF);
    TxFree(palette);

    // A null palette output pointer is rejected before anything is built.
    EXPECT_EQ(TxPaletteCreateForFormat(txpfRgbIndexed8, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr,
                                       &length, &fromCaller),
              TX_ERROR_NULL_ARGUMENT);
    // A format without indices succeeds but produces no palette: null pointer and length 0.
    ASSERT_EQ(TxPaletteCreateForFormat(txpfRgb, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, &palette,
                                       &length, &fromCaller),
              TX_OK);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(length, 0);
    // A source format with indices but no palette to go with them.
    EXPECT_EQ(TxPaletteCreateForFormat(txpfRgbIndexed8, nullptr, nullptr, txpfRgbIndexed4, nullptr, nullptr,
                                       nullptr, 0, &palette, &length, &fromCaller),
              TX_ERROR_INVALID_ARGUMENT);
}

TEST(PaletteRule, PalettesAreTakenOverWhenTheyFit)
{
    // Byte i holds i * 5, so every entry is distinct and a replaced palette would show.
    std::vector<uint8_t> sixteen(16 * 3);
    for (size_t i = 0; i < sixteen.size(); ++i)
        sixteen[i] = static_cast<uint8_t>(i * 5);
    TxImage* raw = nullptr;
    // A 4x1 image with 4-bit indices and the caller's 16-entry palette.
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed4, nullptr, nullptr, sixteen.data(), 16, 4, 1, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr small(raw);
    // Two bytes hold four indices, high nibble first: 0x3C gives 3 and 12, 0xF0 gives 15 and 0.
    tx::test::rowOf(small.get(), 0, 0)[0] = 0x3C;
    tx::test::rowOf(small.get(), 0, 0)[1] = 0xF0;
    // Sixteen entries fit 8-bit indices, so the palette is taken over unchanged and each index is
    // widened to its own byte.
    ASSERT_EQ(TxImageCreateFromImage(txpfRgbIndexed8, 0, small.get(), &raw), TX_OK);
    tx::ImagePtr wide(raw);
    EXPECT_EQ(paletteOf(wide.get()), sixteen);
    EXPECT_EQ(std::vector<uint8_t>(tx::test::rowOf(wide.get(), 0, 0), tx::test::rowOf(wide.get(), 0, 0) + 4),
              (std::vector<uint8_t>{3, 12, 15, 0}));

    // 256 entries do not fit 4-bit indices: the default set, indices kept where
    // they exist and 0 elsewhere.
    tx::ImagePtr full = makeImage(txpfRgbIndexed8, 4, 1);
    // Indices 16 and 255 have no 4-bit counterpart; 5 and 15 do.
    const uint8_t indices[4] = {5, 15, 16, 255};
    std::memcpy(tx::test::rowOf(full.get(), 0, 0), indices, 4);
    ASSERT_EQ(TxImageCreateFromImage(txpfRgbIndexed4, 0, full.get(), &raw), TX_OK);
    tx::ImagePtr narrow(raw);
    // 16 default entries of 3 bytes each make 48 bytes.
    EXPECT_EQ(paletteOf(narrow.get()).size(), 48u);
    // Pixels 5 and 15 pack into 0x5F; the next byte holds the two out-of-range pixels as 0.
    EXPECT_EQ(tx::test::rowOf(narrow.get(), 0, 0)[0], 0x5F);
    EXPECT_EQ(tx::test::rowOf(narrow.get(), 0, 0)[1], 0x00);

    // With the caller's palette every pixel is matched by colour.
    const uint8_t two[6] = {0, 0, 0, 255, 255, 255};
    // Two entries, black and white, supplied by the caller.
    ASSERT_EQ(TxImageCreateFromImageEx(txpfRgbIndexed4, nullptr, nullptr, two, 2, 0, 0, 0, full.get(), &raw), TX_OK);
    tx::ImagePtr matched(raw);
    // Entries 5 (800080), 15 (E02000) and 16 (004000) are nearer black, 255 is white.
    EXPECT_EQ(tx::test::rowOf(matched.get(), 0, 0)[0], 0x00);
    // The second byte packs pixels 2 and 3: index 16 maps to black (0) and 255 to white (1),
    // giving 0x01.
    EXPECT_EQ(tx::test::rowOf(matched.get(), 0, 0)[1], 0x01);
}

// A colour gives one gray whatever the path: palette entries use the same
// weighted luma as pixels do.
TEST(PaletteRule, PaletteGrayIsTheLumaOfTheEntry)
{
    // RGBA entries: red, green, blue and the colour (30, 60, 90), all opaque.
    const uint8_t palette[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 30, 60, 90, 255};
    const uint8_t indices[4] = {0, 1, 2, 3};
    std::vector<uint8_t> viaPalette(4), direct(4);
    void* dst[1] = {viaPalette.data()};
    const void* src[1] = {indices};
    // Indices 0 to 3 are looked up in the palette and converted to gray.
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, nullptr, nullptr, nullptr, 0, dst, txpfRgbAlphaIndexed8, nullptr,
                                nullptr, palette, 4, src, 4, 0),
              TX_OK);
    void* directRows[1] = {direct.data()};
    const void* pixels[1] = {palette};
    // The same bytes are read directly as four RGBA pixels.
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, nullptr, nullptr, nullptr, 0, directRows, txpfRgbAlpha, nullptr,
                                nullptr, nullptr, 0, pixels, 4, 0),
              TX_OK);
    EXPECT_EQ(viaPalette, direct);
    // The values match 0.299/0.587/0.114 weights: 0.299 * 255 is about 76, and 0.299 * 30 + 0.587
    // * 60 + 0.114 * 90 is about 54.4, which gives 54.
    EXPECT_EQ(viaPalette, (std::vector<uint8_t>{76, 150, 29, 54}));
}

TEST(PaletteNearest, FirstOfTheNearestEntriesWins)
{
    // Entries 2 and 3 are the same gray, which sets up a tie.
    const uint8_t palette[4 * 3] = {0, 0, 0, 255, 255, 255, 127, 127, 127, 127, 127, 127};
    const uint8_t gray[3] = {0x80, 0x80, 0x80};
    int32_t index = -1;
    // Gray 128 is 1 away from 127 in each channel, far nearer than black or white.
    ASSERT_EQ(TxPaletteFindNearest(gray, txpfRgbIndexed8, palette, 3, &index), TX_OK);
    EXPECT_EQ(index, 2);
    // With the duplicate entry counted, the tie goes to the lower index.
    ASSERT_EQ(TxPaletteFindNearest(gray, txpfRgbIndexed8, palette, 4, &index), TX_OK);
    EXPECT_EQ(index, 2);
    // An empty palette is not an error; the result is index 0.
    ASSERT_EQ(TxPaletteFindNearest(gray, txpfRgbIndexed8, palette, 0, &index), TX_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(TxPaletteFindNearest(gray, txpfRgbIndexed8, palette, -1, &index), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // The format must be indexed; plain grayscale is refused as not implemented.
    EXPECT_EQ(TxPaletteFindNearest(gray, txpfGrayscale, palette, 3, &index), TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(TxPaletteFindNearest(nullptr, txpfRgbIndexed8, palette, 3, &index), TX_ERROR_NULL_ARGUMENT);

    // Alpha counts as a fourth channel.
    const uint8_t withAlpha[2 * 4] = {10, 10, 10, 0, 12, 12, 12, 255};
    const uint8_t opaque[4] = {10, 10, 10, 255};
    // Entry 0 differs from the target only in alpha (255), entry 1 by 2 in each colour channel, so
    // entry 1 is nearer only because alpha is counted.
    ASSERT_EQ(TxPaletteFindNearest(opaque, txpfRgbAlphaIndexed8, withAlpha, 2, &index), TX_OK);
    EXPECT_EQ(index, 1);
    // Wide samples are compared in extended precision.
    const uint64_t wide[2 * 3] = {0, 0, 0, ~0ull, ~0ull, ~0ull};
    const uint64_t bright[3] = {~0ull - 1, ~0ull, ~0ull};
    // The target is 1 away from white but nearly 2^64 away from black, so squared distances to
    // black exceed 64 bits; entry 1 only wins if that comparison does not wrap.
    ASSERT_EQ(TxPaletteFindNearest(bright, 0x4603003, wide, 2, &index), TX_OK);
    EXPECT_EQ(index, 1);
}

TEST(PaletteViews, GradientViewMapsGrayIntoAColourRange)
{
    tx::ImagePtr gray = makeImage(txpfGrayscale, 3, 2);
    TxImage* raw = nullptr;
    // Entry 0 comes out as bytes {255, 0, 0} from 0x0000FF, so the colour integer's low byte is
    // stored first; entry 128 is the halfway blend {127, 0, 128}.
    ASSERT_EQ(TxImageCreateGradientView(gray.get(), 0x0000FF, 0xFF0000, &raw), TX_OK);
    tx::ImagePtr view(raw);
    TxPixelFormat format = 0;
    TxImageGetPixelFormat(view.get(), &format);
    EXPECT_EQ(format, txpfRgbIndexed8);
    const auto palette = paletteOf(view.get());
    ASSERT_EQ(palette.size(), 256u * 3);
    EXPECT_EQ(entry(palette, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(entry(palette, 255), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(entry(palette, 128), (std::vector<uint8_t>{127, 0, 128}));
    void* viewPixels = nullptr;
    void* grayPixels = nullptr;
    TxImageGetPixels(view.get(), &viewPixels);
    TxImageGetPixels(gray.get(), &grayPixels);
    // The view reuses the gray image's pixel buffer rather than copying it.
    EXPECT_EQ(viewPixels, grayPixels);
    // Pre-filled with 9 so the check proves the getter wrote the minimum.
    uint8_t min[3] = {9, 9, 9};
    TxImageGetMinValue(view.get(), min);
    EXPECT_EQ(min[0], 0);

    // A reversed gray range gives the palette backwards.
    const uint8_t white = 255, black = 0;
    // Minimum 255 and maximum 0 reverse the gray range.
    ASSERT_EQ(TxImageCreateEx(txpfGrayscale, &white, &black, nullptr, 0, 3, 2, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr inverted(raw);
    ASSERT_EQ(TxImageCreateGradientView(inverted.get(), 0x0000FF, 0xFF0000, &raw), TX_OK);
    tx::ImagePtr reversedView(raw);
    const auto reversed = paletteOf(reversedView.get());
    EXPECT_EQ(entry(reversed, 0), (std::vector<uint8_t>{0, 0, 255}));
    // A reversed range reverses the palette: entry i equals forward entry 255 - i, so 127 matches
    // 128.
    EXPECT_EQ(entry(reversed, 127), entry(palette, 128));

    // One-bit pixels give a two-entry palette, and entry 1 is the end colour 0x00FF00.
    tx::ImagePtr mono = makeImage(txpfMonochrome, 9, 1);
    ASSERT_EQ(TxImageCreateGradientView(mono.get(), 0x000000, 0x00FF00, &raw), TX_OK);
    tx::ImagePtr monoView(raw);
    TxImageGetPixelFormat(monoView.get(), &format);
    EXPECT_EQ(format, txpfRgbIndexed1);
    EXPECT_EQ(entry(paletteOf(monoView.get()), 1), (std::vector<uint8_t>{0, 255, 0}));

    tx::ImagePtr wide = makeImage(kGray16, 2, 2);
    tx::ImagePtr rgb = makeImage(txpfRgb, 2, 2);
    // Only gray sources whose pixels can serve as indices are accepted; 16-bit gray and RGB are
    // refused.
    EXPECT_EQ(TxImageCreateGradientView(wide.get(), 0, 0xFFFFFF, &raw), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageCreateGradientView(rgb.get(), 0, 0xFFFFFF, &raw), TX_ERROR_INVALID_ARGUMENT);
}

TEST(PaletteViews, IndexedViewSharesOrConverts)
{
    tx::ImagePtr rgb = makeImage(txpfRgb, 4, 4);
    // A fixed seed keeps the random pixel content repeatable.
    std::mt19937 random(5);
    tx::test::fillRandom(rgb.get(), random);
    TxImage* raw = nullptr;
    // Asking for the image's own format gives a view that shares the pixel buffer.
    ASSERT_EQ(TxImageCreateIndexedViewEx(rgb.get(), txpfRgb, nullptr, nullptr, 0, 1, &raw), TX_OK);
    void* viewPixels = nullptr;
    void* rgbPixels = nullptr;
    TxImageGetPixels(raw, &viewPixels);
    TxImageGetPixels(rgb.get(), &rgbPixels);
    EXPECT_EQ(viewPixels, rgbPixels);
    // Freeing the view leaves the source image intact.
    TxImageFree(raw);
    EXPECT_EQ(TxImageGetPixels(rgb.get(), &rgbPixels), TX_OK);  // the source lives on

    // RGB pixels cannot be indices: a required view is refused, a tried one copies.
    EXPECT_EQ(TxImageCreateIndexedViewEx(rgb.get(), txpfRgbIndexed8, nullptr, nullptr, 1, 0, &raw),
              TX_ERROR_INVALID_ARGUMENT);
    // A view is not possible here, so a separate buffer is allocated.
    ASSERT_EQ(TxImageCreateIndexedViewEx(rgb.get(), txpfRgbIndexed8, nullptr, nullptr, 0, 1, &raw), TX_OK);
    tx::ImagePtr copy(raw);
    TxImageGetPixels(copy.get(), &viewPixels);
    EXPECT_NE(viewPixels, rgbPixels);

    // A converted copy uses the range given as its target only and keeps defaults.
    const uint8_t low = 100, high = 200;
    tx::ImagePtr gray = makeImage(txpfGrayscale, 2, 1);
    tx::test::rowOf(gray.get(), 0, 0)[0] = 0;
    tx::test::rowOf(gray.get(), 0, 0)[1] = 255;
    // The 0 to 255 pixels are mapped linearly into 100 to 200.
    ASSERT_EQ(TxImageCreateIndexedViewEx(gray.get(), txpfGrayscale, &low, &high, 0, 0, &raw), TX_OK);
    tx::ImagePtr ranged(raw);
    EXPECT_EQ(tx::test::rowOf(ranged.get(), 0, 0)[0], 100);
    EXPECT_EQ(tx::test::rowOf(ranged.get(), 0, 0)[1], 200);
    // The copy's maximum stays the format default of 255, not the 200 used for mapping.
    uint8_t max = 0;
    TxImageGetMaxValue(ranged.get(), &max);
    EXPECT_EQ(max, 255);

    EXPECT_EQ(TxImageCreateIndexedViewEx(nullptr, txpfRgb, nullptr, nullptr, 0, 1, &raw), TX_ERROR_NULL_ARGUMENT);
    // 0x1101 is an invalid format code (one channel with alpha, as the validity test shows).
    EXPECT_EQ(TxImageCreateIndexedViewEx(rgb.get(), 0x1101, nullptr, nullptr, 0, 1, &raw),
              TX_ERROR_INVALID_ARGUMENT);
}

TEST(PaletteViews, ImagePaletteForAFormat)
{
    tx::ImagePtr gray = makeImage(txpfGrayscale, 2, 2);
    void* palette = nullptr;
    int32_t length = 0;
    int fromCaller = -1;
    // Builds a 4-bit palette from a gray image: a ramp of 16 entries.
    ASSERT_EQ(TxImageCreatePaletteForFormat(gray.get(), txpfRgbIndexed4, nullptr, nullptr, &palette, &length,
                                            &fromCaller),
              TX_OK);
    EXPECT_EQ(length, 16);
    // The red byte of entry 15 is 255, and entry 1 is 255 / 15 = 17.
    EXPECT_EQ(static_cast<uint8_t*>(palette)[3 * 15], 255);
    EXPECT_EQ(static_cast<uint8_t*>(palette)[3 * 1], 17);
    TxFree(palette);
    EXPECT_EQ(TxImageCreatePaletteForFormat(nullptr, txpfRgbIndexed4, nullptr, nullptr, &palette, &length,
                                            &fromCaller),
              TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
