/*
 * Tests the pixel-format code: the validity rules for packed format codes, bits per pixel and
 * value sizes, and the default minimum and maximum values built for each format. The internal
 * image header supplies TX_PIXEL_FORMAT_IS_PLANAR and TX_PIXEL_FORMAT_IS_INDEXED, and the test
 * support provides formatOf and allValidFormats. Defaults are heap values released with TxFree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "../src/object/image_internal.h"
#include "image_test_support.h"

namespace {

using tx::test::formatOf;

// A format code and its expected TxPixelFormatIsValid result, 1 or 0.
struct ValidityCase {
    TxPixelFormat code;
    int valid;
};

TEST(PixelFormatValidity, RulesDecideInOrder)
{
    // txpfRgb | 0x40000000 sets a bit in the reserved range (bits 29 to 31), which must not affect
    // validity.
    const ValidityCase cases[] = {
        {txpfMonochrome, 1},
        {0x1101, 0},            // one channel with alpha
        {0x2001, 0},            // two 1-bit channels
        {0x301000, 1},          // model 0, one 8-bit channel
        {0x302100, 0},          // model 0 with alpha
        {0x302001, 0},          // gray with two colour channels
        {0x302101, 1},          // gray + alpha
        {0x1301001, 0},         // paletted gray
        {0x5303003, 0},         // 16-bit indices
        {txpfRgbIndexed8, 1},
        {0x10303003, 1},        // planar RGB
        {0x10301001, 0},        // planar with one channel
        {0x211001, 0},          // signed 4-bit
        {0x421001, 0},          // 16-bit float
        {0x521001, 1},          // 32-bit float gray
        {txpfRgb | 0x40000000, 1},
        {0, 0},
        {0x703003, 0},          // 128-bit channels
        {0x331001, 0},          // sample type 3
        {0x303303, 0},          // alpha kind 3
        {0x303002, 0},          // colour model 2
        {0x11303003, 0},        // planar and paletted
        {0x1103003, 0},         // indices into 2-bit entries
        {0xF303103, 0},         // index code 15 (with a nonsense alpha too)
    };
    for (const ValidityCase& c : cases)
        EXPECT_EQ(TxPixelFormatIsValid(c.code), c.valid) << std::hex << c.code;
}

TEST(PixelFormatValidity, NamedFormatsAreValid)
{
    for (TxPixelFormat f : {txpfMonochrome, txpfGrayscale, txpfRgb, txpfRgbAlpha, txpfRgbPremultipliedAlpha,
                            txpfRgb48, txpfRgbAlpha64, txpfRgbPremultipliedAlpha64, txpfRgbIndexed1,
                            txpfRgbIndexed2, txpfRgbIndexed4, txpfRgbIndexed8, txpfRgbAlphaIndexed1,
                            txpfRgbAlphaIndexed4, txpfRgbAlphaIndexed8})
        EXPECT_EQ(TxPixelFormatIsValid(f), 1) << std::hex << f;
    // Pins the named formats to their numeric codes, so table codes such as 0x303003 can be read
    // as RGB.
    EXPECT_EQ(txpfRgb, 0x303003);
    EXPECT_EQ(txpfGrayscale, 0x301001);
}

// Counted by hand from the rules: interleaved 216 (model 0: 13 + 14 x 10; gray 13;
// gray + alpha 20; RGB 10; RGB + alpha 20), planar 190 (model 0: 14 x 10; gray +
// alpha 20; RGB 10; RGB + alpha 20), paletted 4 index sizes x 30 entry formats.
TEST(PixelFormatValidity, EveryValidCodeIsFoundAndReservedBitsAreIgnored)
{
    const auto& formats = tx::test::allValidFormats();
    // 216 interleaved + 190 planar + 120 paletted = 526.
    EXPECT_EQ(formats.size(), 526u);
    size_t planar = 0, indexed = 0;
    for (TxPixelFormat f : formats) {
        planar += TX_PIXEL_FORMAT_IS_PLANAR(f) ? 1 : 0;
        indexed += TX_PIXEL_FORMAT_IS_INDEXED(f) ? 1 : 0;
        // Reserved values 1 to 7 shifted into bits 29 to 31 leave every valid code valid.
        for (int reserved = 1; reserved < 8; ++reserved)
            ASSERT_EQ(TxPixelFormatIsValid(f | (reserved << 29)), 1) << std::hex << f;
    }
    EXPECT_EQ(planar, 190u);
    EXPECT_EQ(indexed, 120u);
}

TEST(PixelFormatSizes, BitsPerPixelAndValueSize)
{
    struct Case {
        TxPixelFormat code;
        int bitsPerPixel;
        int valueSize;
    };
    // For indexed formats the value size is the size of a palette entry, not of the index: 4 bits
    // per pixel but 3 bytes per value. 960 bits per pixel equals 120 bytes times 8.
    const Case cases[] = {
        {txpfRgb, 24, 3},          {txpfRgbAlpha, 32, 4},          {txpfRgbIndexed4, 4, 3},
        {txpfMonochrome, 1, 1},    {0x10303003, 8, 3},             {txpfRgbAlpha64, 64, 8},
        {txpfRgbAlphaIndexed8, 8, 4}, {formatOf(0, 0, 15, 2, 6, 0, false), 960, 120},
        {formatOf(1, 0, 1, 0, 2, 0, false), 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TxPixelFormatGetBitsPerPixel(c.code), c.bitsPerPixel) << std::hex << c.code;
        EXPECT_EQ(TxPixelFormatGetValueSize(c.code), c.valueSize) << std::hex << c.code;
    }
}

// Expected bytes of the default minimum and maximum values.
struct RangeCase {
    TxPixelFormat code;
    std::vector<uint8_t> min;
    std::vector<uint8_t> max;
};

// Copies n bytes starting at p for byte-wise comparison.
std::vector<uint8_t> bytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

TEST(PixelFormatRanges, DefaultMinimumAndMaximum)
{
    // The float maximum is compared by bytes, and this order is the little-endian layout.
    const uint8_t f1[4] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
    // Unsigned maxima have every bit set, and sub-byte maxima are 1, 3 and 15. Signed ranges put
    // 0x80 or 0x7F in the top byte: 00 80 and FF 7F are -32768 and 32767 in little-endian order.
    // The indexed case gets the RGB entry range.
    const RangeCase cases[] = {
        {formatOf(1, 0, 1, 0, 0, 0, false), {0}, {1}},
        {formatOf(1, 0, 1, 0, 1, 0, false), {0}, {3}},
        {formatOf(1, 0, 1, 0, 2, 0, false), {0}, {15}},
        {txpfRgb, {0, 0, 0}, {255, 255, 255}},
        {formatOf(1, 0, 1, 0, 4, 0, false), {0, 0}, {0xFF, 0xFF}},
        {formatOf(1, 0, 1, 0, 6, 0, false), std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0xFF)},
        {formatOf(1, 0, 1, 1, 3, 0, false), {0x80}, {0x7F}},
        {formatOf(1, 0, 1, 1, 4, 0, false), {0x00, 0x80}, {0xFF, 0x7F}},
        {formatOf(1, 0, 1, 1, 5, 0, false), {0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}},
        {formatOf(1, 0, 1, 1, 6, 0, false), {0, 0, 0, 0, 0, 0, 0, 0x80},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {0x521001, {0, 0, 0, 0}, {f1[0], f1[1], f1[2], f1[3]}},
        {txpfRgbIndexed4, {0, 0, 0}, {255, 255, 255}},
    };
    for (const RangeCase& c : cases) {
        void* min = nullptr;
        void* max = nullptr;
        ASSERT_EQ(TxPixelFormatCreateMinValue(&min, nullptr, c.code), TX_OK);
        ASSERT_EQ(TxPixelFormatCreateMaxValue(&max, nullptr, c.code), TX_OK);
        EXPECT_EQ(bytesOf(min, c.min.size()), c.min) << std::hex << c.code;
        EXPECT_EQ(bytesOf(max, c.max.size()), c.max) << std::hex << c.code;
        int isDefault = 0;
        ASSERT_EQ(TxPixelFormatIsDefaultMinValue(min, c.code, &isDefault), TX_OK);
        EXPECT_EQ(isDefault, 1);
        // The minimum is passed on purpose and must not count as the default maximum.
        ASSERT_EQ(TxPixelFormatIsDefaultMaxValue(min, c.code, &isDefault), TX_OK);
        EXPECT_EQ(isDefault, 0);
        TxFree(min);
        TxFree(max);
    }
}

TEST(PixelFormatRanges, SubByteValuesMustFitTheirBits)
{
    const TxPixelFormat gray2 = formatOf(1, 0, 1, 0, 1, 0, false);
    void* value = nullptr;
    // Four does not fit in 2 bits, whose maximum is 3; on failure the output stays null.
    const uint8_t four = 4, three = 3;
    EXPECT_EQ(TxPixelFormatCreateMaxValue(&value, &four, gray2), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(value, nullptr);
    ASSERT_EQ(TxPixelFormatCreateMaxValue(&value, &three, gray2), TX_OK);
    EXPECT_EQ(*static_cast<uint8_t*>(value), 3);
    TxFree(value);
}

TEST(PixelFormatRanges, GivenValuesAreCopiedAndComparedBytewise)
{
    const uint8_t given[3] = {16, 17, 18};
    const uint8_t other[3] = {16, 17, 19};
    void* value = nullptr;
    ASSERT_EQ(TxPixelFormatCreateMinValue(&value, given, txpfRgb), TX_OK);
    int equal = -1;
    // Equality compares the format's value size in bytes, so one differing byte makes the values
    // unequal.
    ASSERT_EQ(TxPixelFormatValuesEqual(value, given, txpfRgb, &equal), TX_OK);
    EXPECT_EQ(equal, 1);
    ASSERT_EQ(TxPixelFormatValuesEqual(value, other, txpfRgb, &equal), TX_OK);
    EXPECT_EQ(equal, 0);
    int isDefault = -1;
    // A null value counts as the default minimum.
    ASSERT_EQ(TxPixelFormatIsDefaultMinValue(nullptr, txpfRgb, &isDefault), TX_OK);
    EXPECT_EQ(isDefault, 1);
    // A copied non-default value is not reported as default.
    ASSERT_EQ(TxPixelFormatIsDefaultMinValue(value, txpfRgb, &isDefault), TX_OK);
    EXPECT_EQ(isDefault, 0);
    TxFree(value);
}

TEST(PixelFormatRanges, EveryValidFormatHasDefaults)
{
    for (TxPixelFormat f : tx::test::allValidFormats()) {
        void* min = nullptr;
        void* max = nullptr;
        ASSERT_EQ(TxPixelFormatCreateMinValue(&min, nullptr, f), TX_OK) << std::hex << f;
        ASSERT_EQ(TxPixelFormatCreateMaxValue(&max, nullptr, f), TX_OK) << std::hex << f;
        int equal = 1;
        // Minimum and maximum differ for every valid format, so no default range is empty.
        ASSERT_EQ(TxPixelFormatValuesEqual(min, max, f, &equal), TX_OK);
        EXPECT_EQ(equal, 0) << std::hex << f;
        TxFree(min);
        TxFree(max);
    }
}

}  // namespace
