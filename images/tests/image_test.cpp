/*
 * Checks image creation, wrapping, single-pixel access, palettes and the copying constructors of
 * the image API through result codes, out-pointers, strides, resolutions and pixel bytes. Most
 * tests loop over a table of cases and stream the format and size into the failure message, so a
 * failing row names itself. Images live in tx::ImagePtr, or are freed with TxImageFree where a raw
 * pointer is needed to watch the out-pointer. Out-pointers are often preset to a non-null value,
 * so a refused call can be shown to reset them to null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "image_test_support.h"

namespace {

using tx::test::makeImage;

constexpr TxPixelFormat kPlanarRgb = 0x10303003;
constexpr TxPixelFormat kGray4 = 0x201001;

// Forwards to TxImageCreate with the resolutions last and zero by default, so the case table can
// leave them out.
TxResultCode create(TxPixelFormat format, uint32_t width, uint32_t height, uint32_t stride, TxImage** image,
                    float horz = 0.0f, float vert = 0.0f)
{
    return TxImageCreate(format, width, height, stride, horz, vert, image);
}

TEST(ImageCreate, DefaultStridePadsRowsToFourBytes)
{
    struct Case {
        TxPixelFormat format;
        uint32_t width;
        uint32_t stride;
    };
    // Each expected stride is the row's bytes rounded up to a multiple of four. txpfRgb at width 1
    // needs 3 bytes and gets 4; at width 5 it needs 15 and gets 16. Monochrome at width 33 needs 5
    // bytes and gets 8. The planar stride is per plane: 5 one-byte samples padded to 8.
    const Case cases[] = {{txpfRgb, 1, 4},        {txpfRgb, 5, 16},         {txpfMonochrome, 33, 8},
                          {txpfRgbIndexed4, 9, 8}, {kPlanarRgb, 5, 8},       {txpfRgbAlpha64, 3, 24}};
    for (const Case& c : cases) {
        tx::ImagePtr image = makeImage(c.format, c.width, 2);
        uint32_t stride = 0;
        ASSERT_EQ(TxImageGetStride(image.get(), &stride), TX_OK);
        EXPECT_EQ(stride, c.stride) << std::hex << c.format << std::dec << " width " << c.width;
    }
}

TEST(ImageCreate, ArgumentsAreRefusedWithTheirCodes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        TxPixelFormat format;
        uint32_t width, height, stride;
        float horz, vert;
        TxResultCode expected;
    };
    // Stride 14 is below the 15 bytes of a 5-pixel RGB row and is refused, while 15 is kept as
    // given, so only the default stride is padded to four. The overflow rows work out as follows.
    // 0x10000 x 0x10000 pixels x 3 bytes is 3 x 2^32. 0x20000000 pixels of 8 bytes is exactly
    // 2^32. 0x20000000 rows of stride 0xFFFFFFF0 are far beyond it. Each planar plane is 0x10000 x
    // 0x8000 = 2^31 bytes, and three planes make 3 x 2^31.
    const Case cases[] = {
        {0x1101, 4, 4, 0, 0, 0, TX_ERROR_INVALID_ARGUMENT},
        {txpfRgb, 0, 4, 0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 4, 0, 0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 4, 4, 0, -1.0f, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 4, 4, 0, 0, -1.0f, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 4, 4, 0, nan, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 4, 4, 0, 0, inf, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 5, 4, 14, 0, 0, TX_ERROR_INVALID_ARGUMENT},
        {txpfRgb, 5, 4, 15, 72.0f, 96.0f, TX_OK},
        // Sizes beyond 32 bits: a hostile width or height never gives a short block.
        {txpfRgb, 0x10000, 0x10000, 0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgb, 0xFFFFFFFF, 1, 0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfRgbAlpha64, 0x20000000, 1, 0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {txpfGrayscale, 16, 0x20000000, 0xFFFFFFF0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        // Each plane fits, the three together do not.
        {kPlanarRgb, 0x10000, 0x8000, 0, 0, 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        // The out-pointer starts non-null, so the else branch proves that a refused call writes
        // nullptr; it is used only after TX_OK has replaced it.
        TxImage* image = reinterpret_cast<TxImage*>(0x1);
        EXPECT_EQ(create(c.format, c.width, c.height, c.stride, &image, c.horz, c.vert), c.expected)
            << std::hex << c.format << std::dec << " " << c.width << " x " << c.height;
        if (c.expected == TX_OK) {
            uint32_t stride = 0;
            TxImageGetStride(image, &stride);
            // An explicit stride is kept as given, and the resolutions come back unchanged.
            EXPECT_EQ(stride, c.stride);
            float horz = 0, vert = 0;
            TxImageGetHorzResolution(image, &horz);
            TxImageGetVertResolution(image, &vert);
            EXPECT_EQ(horz, c.horz);
            EXPECT_EQ(vert, c.vert);
            TxImageFree(image);
        } else {
            EXPECT_EQ(image, nullptr);
        }
    }
    EXPECT_EQ(create(txpfRgb, 1, 1, 0, nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(ImageCreate, SizesReportEveryPlane)
{
    tx::ImagePtr planar = makeImage(kPlanarRgb, 5, 3);
    uint32_t plane = 0, size = 0;
    // Plane size is stride x height, 8 x 3 = 24 bytes; the total counts all three planes.
    ASSERT_EQ(TxImageGetPlaneSize(planar.get(), &plane), TX_OK);
    ASSERT_EQ(TxImageGetSize(planar.get(), &size), TX_OK);
    EXPECT_EQ(plane, 8u * 3u);
    EXPECT_EQ(size, 3u * plane);
    void* pixels = nullptr;
    // A planar image has no single pixel pointer, so GetPixels is refused. GetPlanes fills the
    // three planes and leaves the fourth slot null.
    EXPECT_EQ(TxImageGetPixels(planar.get(), &pixels), TX_ERROR_INVALID_OPERATION);
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    ASSERT_EQ(TxImageGetPlanes(planar.get(), planes), TX_OK);
    EXPECT_NE(planes[0], nullptr);
    EXPECT_NE(planes[2], nullptr);
    EXPECT_EQ(planes[3], nullptr);
}

TEST(ImageCreate, PalettesAreGivenDefaultOrRefused)
{
    TxImage* image = nullptr;
    // No palette and length 0 give a default of 256 entries. Entry 255 summing to 3 x 255 means
    // each of its components is 255.
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, nullptr, 0, 4, 4, 0, 0, 0, &image), TX_OK);
    int32_t length = 0;
    TxImageGetPaletteLength(image, &length);
    EXPECT_EQ(length, 256);
    uint8_t entry[3] = {};
    ASSERT_EQ(TxImageGetPaletteEntry(image, 255, entry), TX_OK);
    EXPECT_EQ(entry[0] + entry[1] + entry[2], 3 * 255);
    TxImageFree(image);

    // A length without entries gets zeroed entries, not whatever the heap held.
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, nullptr, 4, 4, 4, 0, 0, 0, &image), TX_OK);
    // The buffer is filled with 0xEE, so any entry the copy does not write shows up.
    std::vector<uint8_t> palette(12, 0xEE);
    ASSERT_EQ(TxImageCopyPalette(image, palette.data()), TX_OK);
    EXPECT_EQ(palette, std::vector<uint8_t>(12, 0));
    TxImageFree(image);

    const uint8_t given[257 * 3] = {};
    struct Case {
        TxPixelFormat format;
        const void* palette;
        int32_t length;
    };
    // Refused: a length of 0 or a negative length with entries, 257 entries (above 256), a
    // negative length without entries, and any palette for a non-indexed format. All give the same
    // code.
    const Case refused[] = {{txpfRgbIndexed8, given, 0},
                            {txpfRgbIndexed8, given, 257},
                            {txpfRgbIndexed8, given, -1},
                            {txpfRgbIndexed8, nullptr, -4},
                            {txpfRgb, given, 1}};
    for (const Case& c : refused)
        EXPECT_EQ(TxImageCreateEx(c.format, nullptr, nullptr, c.palette, c.length, 4, 4, 0, 0, 0, &image),
                  TX_ERROR_ARGUMENT_OUT_OF_RANGE)
            << c.length;
}

TEST(ImageWrap, WrappersShareAndOnlyOwnWhenAsked)
{
    // A 4-byte stride over 3-pixel rows, filled with 7 to show the buffer is untouched after the
    // wrapper is freed.
    std::vector<uint8_t> pixels(4 * 3, 7);
    TxImage* image = nullptr;
    ASSERT_EQ(TxImageCreateWrapper(txpfGrayscale, 3, 3, 4, 0, 0, pixels.data(), 0, &image), TX_OK);
    void* shared = nullptr;
    TxImageGetPixels(image, &shared);
    // The wrapper hands back the caller's own buffer, not a copy.
    EXPECT_EQ(shared, pixels.data());
    TxImageFree(image);
    EXPECT_EQ(pixels[0], 7);  // still ours

    void* owned = nullptr;
    ASSERT_EQ(TxAlloc(16, &owned), TX_OK);
    // A last argument of 1 passes ownership: the 16-byte TxAlloc block, 4 x 4 at stride 4, is
    // freed with the image.
    ASSERT_EQ(TxImageCreateWrapper(txpfGrayscale, 4, 4, 4, 0, 0, owned, 1, &image), TX_OK);
    TxImageFree(image);  // frees owned; the sanitizer build would see a leak otherwise

    struct Case {
        TxPixelFormat format;
        void* pixels;
        uint32_t stride;
        TxResultCode expected;
    };
    // Refused wrappers are: a planar format, null pixels, stride 0 (no default here, unlike
    // TxImageCreate), an indexed format (this signature has no palette parameter), and a stride of
    // 2, below the 3-byte row.
    const Case cases[] = {{kPlanarRgb, pixels.data(), 4, TX_ERROR_INVALID_ARGUMENT},
                          {txpfGrayscale, nullptr, 4, TX_ERROR_NULL_ARGUMENT},
                          {txpfGrayscale, pixels.data(), 0, TX_ERROR_INVALID_ARGUMENT},
                          {txpfRgbIndexed8, pixels.data(), 4, TX_ERROR_INVALID_ARGUMENT},
                          {txpfGrayscale, pixels.data(), 2, TX_ERROR_INVALID_ARGUMENT}};
    for (const Case& c : cases)
        EXPECT_EQ(TxImageCreateWrapper(c.format, 3, 3, c.stride, 0, 0, c.pixels, 0, &image), c.expected);
}

TEST(ImageWrap, RectangleWrappersStartOnBytes)
{
    std::vector<uint8_t> pixels(4 * 8, 0);
    void* planes[1] = {pixels.data()};
    TxImage* image = nullptr;
    // For monochrome, the rectangle must start on a byte. x = 3 falls inside byte 0 and is
    // refused, while x = 8, y = 1 starts at byte 1 of row 1, offset 4 + 1.
    EXPECT_EQ(TxImageCreateWrapperRectEx(txpfMonochrome, nullptr, nullptr, nullptr, 0, 8, 2, 4, 0, 0, planes, 3, 0,
                                         &image),
              TX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(TxImageCreateWrapperRectEx(txpfMonochrome, nullptr, nullptr, nullptr, 0, 8, 2, 4, 0, 0, planes, 8, 1,
                                         &image),
              TX_OK);
    void* first = nullptr;
    TxImageGetPixels(image, &first);
    EXPECT_EQ(first, pixels.data() + 4 + 1);
    TxImageFree(image);

    // One plane: the rectangle at (2, 1) of rows 4 bytes apart, read in place.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    // A 2 x 3 view at (2, 1) over rows 4 bytes apart starts at offset 4 + 2. Its pixel (1, 2) is
    // buffer row 3, column 3, index 15, which holds 15 because every byte holds its own index.
    ASSERT_EQ(TxImageCreateWrapperRect(txpfGrayscale, 2, 3, 4, 96.0f, 48.0f, pixels.data(), 2, 1, &image), TX_OK);
    TxImageGetPixels(image, &first);
    EXPECT_EQ(first, pixels.data() + 4 + 2);
    uint8_t value = 0;
    ASSERT_EQ(TxImageGetGrayscalePixel(image, 1, 2, &value), TX_OK);
    EXPECT_EQ(value, 3 * 4 + 3);
    float horz = 0;
    TxImageGetHorzResolution(image, &horz);
    EXPECT_EQ(horz, 96.0f);
    TxImageFree(image);
    EXPECT_EQ(TxImageCreateWrapperRect(txpfGrayscale, 2, 3, 4, 0, 0, nullptr, 2, 1, &image), TX_ERROR_NULL_ARGUMENT);
    // Planar formats are refused by this single-pointer form, as with TxImageCreateWrapper.
    EXPECT_EQ(TxImageCreateWrapperRect(kPlanarRgb, 2, 3, 4, 0, 0, pixels.data(), 2, 1, &image),
              TX_ERROR_INVALID_ARGUMENT);

    tx::ImagePtr base = makeImage(txpfRgb, 10, 10);
    TxImage* view = nullptr;
    ASSERT_EQ(TxImageCreateWrapperFromImageRect(base.get(), 2, 3, 4, 5, &view), TX_OK);
    ASSERT_EQ(TxImageGetPixels(view, &first), TX_OK);
    void* basePixels = nullptr;
    TxImageGetPixels(base.get(), &basePixels);
    // A 10-pixel RGB row of 30 bytes has a default stride of 32, so the view at (2, 3) starts 3 x
    // 32 + 2 x 3 = 102 bytes in.
    EXPECT_EQ(first, static_cast<uint8_t*>(basePixels) + 3 * 32 + 2 * 3);
    TxImageFree(view);
}

// A rectangle test of the form x + width > W wraps around for huge x.
TEST(ImageWrap, RectanglesNeverWrapAround)
{
    tx::ImagePtr base = makeImage(txpfRgb, 10, 10);
    // With x = 0xFFFFFFFF and width 2, x + width is 1 in 32-bit arithmetic and would pass a bound
    // of 10. Every call here must refuse such values, whether the huge value is a position or a
    // width, in the source or the target.
    const uint32_t huge = 0xFFFFFFFF;
    TxImage* out = nullptr;
    EXPECT_EQ(TxImageCreateWrapperFromImageRect(base.get(), huge, 0, 2, 2, &out), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageCreateWrapperFromImageRect(base.get(), 0, huge, 2, 2, &out), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageCreateWrapperFromImageRect(base.get(), 1, 0, huge, 2, &out), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageCreateFromImageRect(txpfGrayscale, 0, base.get(), huge, 0, 2, 2, &out),
              TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageCloneRect(base.get(), huge, huge, 2, 2, &out), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    tx::ImagePtr other = makeImage(txpfRgb, 10, 10);
    EXPECT_EQ(TxImageCopyRect(base.get(), 0, 0, 2, 2, other.get(), huge, 0), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageCopyRect(base.get(), huge, 0, 2, 2, other.get(), 0, 0), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // An ordinary overrun with no wrapping: 8 + 3 = 11 columns against a width of 10.
    EXPECT_EQ(TxImageCopyRect(base.get(), 8, 0, 3, 2, other.get(), 0, 0), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // No refused call may leave an image in out.
    EXPECT_EQ(out, nullptr);
}

TEST(ImagePixels, EveryLayoutGetsAndSetsOnePixel)
{
    // Monochrome: only the one bit changes.
    tx::ImagePtr mono = makeImage(txpfMonochrome, 8, 1);
    std::memset(tx::test::rowOf(mono.get(), 0, 0), 0, 1);
    // The value 5 is stored as one set bit. With pixels packed from the top bit, pixel 2 is 0x20.
    ASSERT_EQ(TxImageSetMonochromePixel(mono.get(), 2, 0, 5), TX_OK);
    EXPECT_EQ(*tx::test::rowOf(mono.get(), 0, 0), 0x20);
    for (uint32_t x = 0; x < 8; ++x) {
        // v starts at 9, so a call that writes nothing fails the check.
        uint8_t v = 9;
        ASSERT_EQ(TxImageGetPixel(mono.get(), x, 0, &v), TX_OK);
        EXPECT_EQ(v, x == 2 ? 1 : 0);
    }

    // 4-bit gray: values must fit, neighbours keep theirs.
    tx::ImagePtr nibbles = makeImage(kGray4, 3, 1);
    // Three 4-bit pixels take a byte and a half; 0xAB in both bytes marks the neighbours.
    std::memset(tx::test::rowOf(nibbles.get(), 0, 0), 0xAB, 2);
    const uint8_t sixteen = 16, fifteen = 15;
    // 16 does not fit in 4 bits and is refused without writing. 15 goes into the low nibble of
    // byte 0 (pixel 1), giving 0xAF, while byte 1 (pixel 2 and the padding) keeps 0xAB.
    EXPECT_EQ(TxImageSetPixel(nibbles.get(), 1, 0, &sixteen), TX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(TxImageSetPixel(nibbles.get(), 1, 0, &fifteen), TX_OK);
    EXPECT_EQ(tx::test::rowOf(nibbles.get(), 0, 0)[0], 0xAF);
    EXPECT_EQ(tx::test::rowOf(nibbles.get(), 0, 0)[1], 0xAB);

    // Planar: one sample per plane.
    tx::ImagePtr planar = makeImage(kPlanarRgb, 2, 2);
    const uint8_t color[3] = {10, 20, 30};
    // For the planar format, the three input bytes go one to each plane at the same position.
    ASSERT_EQ(TxImageSetPixel(planar.get(), 1, 1, color), TX_OK);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(tx::test::rowOf(planar.get(), p, 1)[1], color[p]);
    uint8_t read[3] = {};
    ASSERT_EQ(TxImageGetPixel(planar.get(), 1, 1, read), TX_OK);
    EXPECT_EQ(std::memcmp(read, color, 3), 0);

    // Out of the image.
    EXPECT_EQ(TxImageGetPixel(planar.get(), 2, 0, read), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageSetPixel(planar.get(), 0, 2, read), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageGetPixel(nullptr, 0, 0, read), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageGetPixel(planar.get(), 0, 0, nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(ImagePixels, IndexedPixelsGoThroughThePalette)
{
    const uint8_t palette[3 * 3] = {0, 0, 0, 255, 255, 255, 127, 127, 127};
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed4, nullptr, nullptr, palette, 3, 4, 1, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr image(raw);
    const uint8_t gray[3] = {128, 128, 128};
    // Setting a color on an indexed image stores an index: gray 128 maps to entry 2 (127), not to
    // 0 or 255.
    ASSERT_EQ(TxImageSetPixel(image.get(), 1, 0, gray), TX_OK);
    int32_t index = -1;
    ASSERT_EQ(TxImageGetPixelIndex(image.get(), 1, 0, &index), TX_OK);
    EXPECT_EQ(index, 2);

    // An index beyond the palette reads as entry 0.
    ASSERT_EQ(TxImageSetPixelIndex(image.get(), 0, 0, 1), TX_OK);
    tx::test::rowOf(image.get(), 0, 0)[1] = 0x0E;  // pixel 2 = 0, pixel 3 = 14
    uint8_t entry[3] = {9, 9, 9};
    // Index 14 is beyond the three entries and reads as entry 0, black. Pixel 0 was set to index 1
    // and reads as white, while GetPixelIndex still returns the raw 14.
    ASSERT_EQ(TxImageGetPixel(image.get(), 3, 0, entry), TX_OK);
    EXPECT_EQ(entry[0], 0);
    ASSERT_EQ(TxImageGetPixel(image.get(), 0, 0, entry), TX_OK);
    EXPECT_EQ(entry[0], 255);
    ASSERT_EQ(TxImageGetPixelIndex(image.get(), 3, 0, &index), TX_OK);
    EXPECT_EQ(index, 14);

    // SetPixelIndex checks the index against the palette length, where 3 is the first invalid
    // value, and the position against the width of 4.
    EXPECT_EQ(TxImageSetPixelIndex(image.get(), 0, 0, 3), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageSetPixelIndex(image.get(), 0, 0, -1), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageSetPixelIndex(image.get(), 4, 0, 0), TX_ERROR_ARGUMENT_OUT_OF_RANGE);

    tx::ImagePtr rgb = makeImage(txpfRgb, 2, 2);
    // On a non-indexed image the call is refused even at (9, 9), outside the image, so the format
    // is checked before the position.
    EXPECT_EQ(TxImageGetPixelIndex(rgb.get(), 9, 9, &index), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxImageSetPixelIndex(rgb.get(), 0, 0, 0), TX_ERROR_INVALID_OPERATION);
}

TEST(ImagePixels, TypedAccessorsNeedTheirExactFormat)
{
    tx::ImagePtr rgba = makeImage(txpfRgbAlpha, 2, 2);
    TxRgb rgb{};
    // The TxRgb accessors need exactly txpfRgb, so RGBA is refused. With a null out-pointer the
    // null code comes back instead, so null is checked before the format.
    EXPECT_EQ(TxImageGetRgbPixel(rgba.get(), 0, 0, &rgb), TX_ERROR_INVALID_FORMAT);
    EXPECT_EQ(TxImageGetRgbPixel(rgba.get(), 0, 0, nullptr), TX_ERROR_NULL_ARGUMENT);

    tx::ImagePtr color = makeImage(txpfRgb, 2, 2);
    const TxRgb red{200, 10, 20};
    ASSERT_EQ(TxImageSetRgbPixel(color.get(), 1, 1, &red), TX_OK);
    ASSERT_EQ(TxImageGetRgbPixel(color.get(), 1, 1, &rgb), TX_OK);
    EXPECT_EQ(rgb.Red, 200);
    EXPECT_EQ(rgb.Blue, 20);
    EXPECT_EQ(TxImageGetRgbPixel(color.get(), 2, 1, &rgb), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(TxImageGetRgbMaxValue(color.get(), &rgb), TX_OK);
    EXPECT_EQ(rgb.Green, 255);

    tx::ImagePtr gray = makeImage(txpfGrayscale, 2, 2);
    // 0x1234 is cut to its low byte, so the 8-bit image reads back 0x34.
    ASSERT_EQ(TxImageSetGrayscalePixel(gray.get(), 0, 1, 0x1234), TX_OK);
    uint8_t g = 0;
    ASSERT_EQ(TxImageGetGrayscalePixel(gray.get(), 0, 1, &g), TX_OK);
    EXPECT_EQ(g, 0x34);
    // The grayscale setter refuses an RGB image, and the minimum of an ordinary grayscale image is
    // 0.
    EXPECT_EQ(TxImageSetGrayscalePixel(color.get(), 0, 0, 1), TX_ERROR_INVALID_FORMAT);
    ASSERT_EQ(TxImageGetGrayscaleMinValue(gray.get(), &g), TX_OK);
    EXPECT_EQ(g, 0);

    tx::ImagePtr mono = makeImage(txpfMonochrome, 9, 1);
    int bit = -1;
    // Pixel 8 of a 9-wide monochrome row is the top bit of the second byte.
    ASSERT_EQ(TxImageSetMonochromePixel(mono.get(), 8, 0, 1), TX_OK);
    ASSERT_EQ(TxImageGetMonochromePixel(mono.get(), 8, 0, &bit), TX_OK);
    EXPECT_EQ(bit, 1);
    ASSERT_EQ(TxImageGetMonochromeMaxValue(mono.get(), &bit), TX_OK);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(TxImageGetMonochromePixel(gray.get(), 0, 0, &bit), TX_ERROR_INVALID_FORMAT);
}

TEST(ImagePalette, PaletteAccessorsCheckPresenceAndRange)
{
    tx::ImagePtr rgb = makeImage(txpfRgb, 2, 2);
    uint8_t entry[3] = {};
    // Preset to 1 so the check proves GetPalette wrote null. An RGB image has no palette, and the
    // other palette calls refuse it as an invalid operation.
    void* palette = reinterpret_cast<void*>(1);
    ASSERT_EQ(TxImageGetPalette(rgb.get(), &palette), TX_OK);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(TxImageCopyPalette(rgb.get(), entry), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxImageGetPaletteEntry(rgb.get(), 0, entry), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxImageSetPalette(rgb.get(), entry, 1), TX_ERROR_INVALID_OPERATION);

    tx::ImagePtr indexed = makeImage(txpfRgbIndexed4, 2, 2);
    // For txpfRgbIndexed4, index 16 and a length of 17 are out of range, and lengths 0 and -2 are
    // refused too. After a length of 2 is set, entry 2 lies beyond it.
    EXPECT_EQ(TxImageGetPaletteEntry(indexed.get(), 16, entry), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const uint8_t two[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(TxImageSetPalette(indexed.get(), two, 0), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageSetPalette(indexed.get(), two, 17), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageSetPalette(indexed.get(), two, -2), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(TxImageSetPalette(indexed.get(), two, 2), TX_OK);
    int32_t length = 0;
    TxImageGetPaletteLength(indexed.get(), &length);
    EXPECT_EQ(length, 2);
    const uint8_t green[3] = {0, 255, 0};
    ASSERT_EQ(TxImageSetPaletteEntry(indexed.get(), 1, green), TX_OK);
    EXPECT_EQ(TxImageSetPaletteEntry(indexed.get(), 2, green), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(TxImageGetPaletteEntry(indexed.get(), 1, entry), TX_OK);
    EXPECT_EQ(entry[1], 255);
    EXPECT_EQ(TxImageCopyPalette(indexed.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(ImageCopies, CloneKeepsEverything)
{
    const uint8_t palette[4 * 3] = {1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9};  // duplicate entries
    TxImage* raw = nullptr;
    // The explicit stride of 12 is above the 8 that a 5-byte row would get by default, and the
    // resolutions differ, so the clone can be checked for keeping both.
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, palette, 4, 5, 3, 12, 72.0f, 36.0f, &raw), TX_OK);
    tx::ImagePtr source(raw);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            tx::test::rowOf(source.get(), 0, y)[x] = static_cast<uint8_t>((x + y) % 4);
    TxImage* clone = nullptr;
    // The clone must keep the stride, the resolution, the pixels, and the palette with its
    // duplicate entries as given.
    ASSERT_EQ(TxImageClone(source.get(), &clone), TX_OK);
    tx::ImagePtr copy(clone);
    uint32_t stride = 0;
    float horz = 0;
    TxImageGetStride(copy.get(), &stride);
    TxImageGetHorzResolution(copy.get(), &horz);
    EXPECT_EQ(stride, 12u);
    EXPECT_EQ(horz, 72.0f);
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(tx::test::rowOf(copy.get(), 0, y), tx::test::rowOf(source.get(), 0, y), 5), 0);
    std::vector<uint8_t> copied(12);
    ASSERT_EQ(TxImageCopyPalette(copy.get(), copied.data()), TX_OK);
    EXPECT_EQ(std::memcmp(copied.data(), palette, 12), 0);

    TxImage* part = nullptr;
    // Pixel values are (x + y) % 4. The 3 x 2 rectangle at (1, 1) has source (1, 1) = 2 at its
    // origin and source (3, 2) = 5 % 4 = 1 at its (2, 1).
    ASSERT_EQ(TxImageCloneRect(source.get(), 1, 1, 3, 2, &part), TX_OK);
    tx::ImagePtr rect(part);
    EXPECT_EQ(tx::test::rowOf(rect.get(), 0, 0)[0], 2);
    EXPECT_EQ(tx::test::rowOf(rect.get(), 0, 1)[2], 1);
    EXPECT_EQ(TxImageCloneRect(source.get(), 0, 0, 1, 1, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageClone(nullptr, &part), TX_ERROR_NULL_ARGUMENT);
}

TEST(ImageCopies, FromDataCopiesCallerRows)
{
    // Two RGB rows 7 bytes apart, each 6 pixel bytes followed by a 0xEE pad byte.
    const uint8_t data[2 * 7] = {1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE};
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreateFromData(txpfRgb, 2, 2, 0, 0, 0, 7, data, &raw), TX_OK);
    tx::ImagePtr image(raw);
    EXPECT_EQ(std::memcmp(tx::test::rowOf(image.get(), 0, 1), data + 7, 6), 0);
    // Bottom-up rows through a negative stride.
    ASSERT_EQ(TxImageCreateFromData(txpfRgb, 2, 2, 0, 0, 0, -7, data + 7, &raw), TX_OK);
    // With stride -7 and the start at data + 7, the first image row is the second row in memory.
    tx::ImagePtr flipped(raw);
    EXPECT_EQ(std::memcmp(tx::test::rowOf(flipped.get(), 0, 0), data + 7, 6), 0);
    // A 2 x 1 grayscale rectangle at (3, 1) of the same bytes: row 1 starts at data[7], so its
    // first pixel is data[10] = 10.
    ASSERT_EQ(TxImageCreateFromDataRect(txpfGrayscale, 2, 1, 0, 0, 0, 7, data, 3, 1, &raw), TX_OK);
    tx::ImagePtr rect(raw);
    EXPECT_EQ(tx::test::rowOf(rect.get(), 0, 0)[0], 10);

    // Refused: an indexed target with no palette, null data and a zero stride.
    EXPECT_EQ(TxImageCreateFromData(txpfRgbIndexed8, 2, 2, 0, 0, 0, 7, data, &raw), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageCreateFromData(txpfRgb, 2, 2, 0, 0, 0, 7, nullptr, &raw), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageCreateFromData(txpfRgb, 2, 2, 0, 0, 0, 0, data, &raw), TX_ERROR_INVALID_ARGUMENT);
    const void* planes[1] = {data};
    // Conversion from an indexed source is refused here. From RGB to grayscale, pixel (1, 1) is
    // the bytes 10, 11 and 12 weighted 0.299 / 0.587 / 0.114 with rounding.
    EXPECT_EQ(TxImageCreateFromDataConverted(txpfRgb, 2, 2, 0, 0, 0, txpfRgbIndexed8, 7, planes, &raw),
              TX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(TxImageCreateFromDataConverted(txpfGrayscale, 2, 2, 0, 0, 0, txpfRgb, 7, planes, &raw), TX_OK);
    tx::ImagePtr gray(raw);
    EXPECT_EQ(tx::test::rowOf(gray.get(), 0, 1)[1], (299 * 10 + 587 * 11 + 114 * 12 + 500) / 1000);
}

TEST(ImageCopies, FromImageConvertsAndDerivesThePalette)
{
    tx::ImagePtr gray = makeImage(txpfGrayscale, 4, 1);
    const uint8_t values[4] = {0, 77, 200, 255};
    std::memcpy(tx::test::rowOf(gray.get(), 0, 0), values, 4);
    TxImage* raw = nullptr;
    // Gray converted to indexed keeps each value as its index, with a gray palette: entry 77 is
    // (77, 77, 77).
    ASSERT_EQ(TxImageCreateFromImage(txpfRgbIndexed8, 0, gray.get(), &raw), TX_OK);
    tx::ImagePtr indexed(raw);
    EXPECT_EQ(std::memcmp(tx::test::rowOf(indexed.get(), 0, 0), values, 4), 0);
    uint8_t entry[3] = {};
    ASSERT_EQ(TxImageGetPaletteEntry(indexed.get(), 77, entry), TX_OK);
    EXPECT_EQ(entry[0], 77);
    EXPECT_EQ(entry[2], 77);

    ASSERT_EQ(TxImageCreateFromImageWithResolution(txpfRgb, 0, 300.0f, 150.0f, indexed.get(), &raw), TX_OK);
    tx::ImagePtr rgb(raw);
    float vert = 0;
    TxImageGetVertResolution(rgb.get(), &vert);
    EXPECT_EQ(vert, 150.0f);
    // Back to RGB through that palette: byte 3 x 2 + 1 is the green sample of pixel 2, which was
    // 200.
    EXPECT_EQ(tx::test::rowOf(rgb.get(), 0, 0)[3 * 2 + 1], 200);
    EXPECT_EQ(TxImageCreateFromImage(txpfRgb, 0, nullptr, &raw), TX_ERROR_NULL_ARGUMENT);

    // A rectangle of the source, with a resolution or with the limits given.
    ASSERT_EQ(TxImageCreateFromImageRectWithResolution(txpfRgb, 0, 300.0f, 150.0f, gray.get(), 1, 0, 2, 1, &raw),
              TX_OK);
    tx::ImagePtr part(raw);
    const uint8_t expected[6] = {77, 77, 77, 200, 200, 200};
    EXPECT_EQ(std::memcmp(tx::test::rowOf(part.get(), 0, 0), expected, 6), 0);
    float horz = 0;
    TxImageGetHorzResolution(part.get(), &horz);
    EXPECT_EQ(horz, 300.0f);

    const TxRgb low{10, 20, 30}, high{200, 210, 220};
    // The rectangle at (2, 0) holds 200 and 255. Each channel maps v to low + v x (high - low) /
    // 255. For red, 10 + 200 x 190 / 255 = 159, and 255 maps to the high limit.
    ASSERT_EQ(TxImageCreateFromImageRectEx(txpfRgb, &low, &high, nullptr, 0, 0, 72.0f, 72.0f, gray.get(), 2, 0, 2,
                                           1, &raw),
              TX_OK);
    tx::ImagePtr limited(raw);
    // The source's 200 and 255 spread over the limits given, channel by channel.
    const uint8_t spread[6] = {159, 169, 179, 200, 210, 220};
    EXPECT_EQ(std::memcmp(tx::test::rowOf(limited.get(), 0, 0), spread, 6), 0);
    TxRgb limit{};
    // The limits given at creation are reported back. A grayscale image has no RGB limits, and a
    // null out-pointer is refused.
    ASSERT_EQ(TxImageGetRgbMinValue(limited.get(), &limit), TX_OK);
    EXPECT_EQ(limit.Red, 10);
    EXPECT_EQ(limit.Green, 20);
    EXPECT_EQ(limit.Blue, 30);
    ASSERT_EQ(TxImageGetRgbMaxValue(limited.get(), &limit), TX_OK);
    EXPECT_EQ(limit.Blue, 220);
    EXPECT_EQ(TxImageGetRgbMinValue(gray.get(), &limit), TX_ERROR_INVALID_FORMAT);
    EXPECT_EQ(TxImageGetRgbMinValue(limited.get(), nullptr), TX_ERROR_NULL_ARGUMENT);

    // A monochrome image's limits, the usual ones and the inverted ones.
    for (const uint8_t low : {uint8_t(0), uint8_t(1)}) {
        // Both low 0, high 1 and the inverted low 1, high 0 are accepted and reported back as
        // given.
        const uint8_t high = 1 - low;
        ASSERT_EQ(TxImageCreateEx(txpfMonochrome, &low, &high, nullptr, 0, 8, 1, 0, 0, 0, &raw), TX_OK);
        tx::ImagePtr mono(raw);
        int bit = -1;
        ASSERT_EQ(TxImageGetMonochromeMinValue(mono.get(), &bit), TX_OK);
        EXPECT_EQ(bit, low);
        ASSERT_EQ(TxImageGetMonochromeMaxValue(mono.get(), &bit), TX_OK);
        EXPECT_EQ(bit, high);
    }
    int bit = -1;
    EXPECT_EQ(TxImageGetMonochromeMinValue(gray.get(), &bit), TX_ERROR_INVALID_FORMAT);
}

// Every constructor that copies pixels refuses a null out-pointer like the
// others, and a size its core constructor refuses leaves the out-pointer null.
TEST(ImageCopies, CopyingConstructorsCheckAndClearTheirOutPointer)
{
    const uint8_t data[2 * 6] = {};
    const void* planes[1] = {data};
    tx::ImagePtr source = makeImage(txpfRgb, 2, 2);
    using Make = std::function<TxResultCode(uint32_t width, TxImage**)>;
    // Each case wraps one constructor as a function of the width, so the same checks run over all
    // of them; a width of 0 gives the refused case.
    const struct {
        const char* name;
        Make make;
    } cases[] = {
        {"FromData",
         [&](uint32_t w, TxImage** p) { return TxImageCreateFromData(txpfRgb, w, 2, 0, 0, 0, 6, data, p); }},
        {"FromDataRect",
         [&](uint32_t w, TxImage** p) { return TxImageCreateFromDataRect(txpfRgb, w, 2, 0, 0, 0, 6, data, 0, 0, p); }},
        {"FromDataEx",
         [&](uint32_t w, TxImage** p) {
             return TxImageCreateFromDataEx(txpfRgb, nullptr, nullptr, nullptr, 0, w, 2, 0, 0, 0, 6, planes, p);
         }},
        {"FromDataConverted",
         [&](uint32_t w, TxImage** p) {
             return TxImageCreateFromDataConverted(txpfGrayscale, w, 2, 0, 0, 0, txpfRgb, 6, planes, p);
         }},
        {"FromImageRect",
         [&](uint32_t w, TxImage** p) {
             return TxImageCreateFromImageRect(txpfGrayscale, 0, source.get(), 0, 0, w, 2, p);
         }},
        {"FromImageRectWithResolution",
         [&](uint32_t w, TxImage** p) {
             return TxImageCreateFromImageRectWithResolution(txpfGrayscale, 0, 72.0f, 72.0f, source.get(), 0, 0, w,
                                                             2, p);
         }},
        {"FromImageRectEx",
         [&](uint32_t w, TxImage** p) {
             return TxImageCreateFromImageRectEx(txpfRgb, nullptr, nullptr, nullptr, 0, 0, 0, 0, source.get(), 0, 0,
                                                 w, 2, p);
         }},
        {"FromImage", [&](uint32_t, TxImage** p) { return TxImageCreateFromImage(txpfGrayscale, 0, source.get(), p); }},
        {"Clone", [&](uint32_t, TxImage** p) { return TxImageClone(source.get(), p); }},
        {"CloneRect", [&](uint32_t w, TxImage** p) { return TxImageCloneRect(source.get(), 0, 0, w, 2, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null out-pointer is refused before any other work.
        EXPECT_EQ(c.make(2, nullptr), TX_ERROR_NULL_ARGUMENT);
        TxImage* image = reinterpret_cast<TxImage*>(0x1);
        // Width 0 is out of range for the sized forms, and the out-pointer, preset non-null, must
        // come back null. The whole-image forms ignore the width and succeed, so their image is
        // freed and the case skipped.
        const TxResultCode zeroWidth = c.make(0, &image);
        if (zeroWidth == TX_OK) {  // the whole-image forms take the source's size
            TxImageFree(image);
            continue;
        }
        EXPECT_EQ(zeroWidth, TX_ERROR_ARGUMENT_OUT_OF_RANGE);
        EXPECT_EQ(image, nullptr);
    }
}

TEST(ImageFree, NullIsAccepted)
{
    // Freeing null must do nothing; the test passes by not crashing.
    TxImageFree(nullptr);
}

}  // namespace
