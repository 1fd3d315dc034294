/*
 * Checks the library's rotate-and-flip, in-place mirrors and rectangle copy against references
 * built outside the library. rawPixel reads one pixel's bits or bytes straight from row memory,
 * gridOf collects every pixel of every plane, and rotateFlipReference turns and mirrors that grid
 * as a type code says. OpenCV's flip and rotate are a second reference for byte-aligned formats.
 * For copies, each destination pixel is compared with the source pixel converted alone through the
 * library's row converter. Every random image comes from a fixed-seed mt19937, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>
#include <random>
#include <tuple>
#include <vector>

#include "image_test_support.h"

namespace {

using tx::test::makeImage;
using tx::test::rowOf;

constexpr TxPixelFormat kGray2 = 0x101001;
constexpr TxPixelFormat kGray4 = 0x201001;
constexpr TxPixelFormat kPlanarRgb = 0x10303003;
constexpr TxPixelFormat kRgbaDouble = 0x624103;  // 32 bytes a pixel

// The getter's result code is not checked; w starts at zero and is returned as it is if the getter
// leaves it alone.
uint32_t widthOf(const TxImage* image)
{
    uint32_t w = 0;
    TxImageGetWidth(image, &w);
    return w;
}

uint32_t heightOf(const TxImage* image)
{
    uint32_t h = 0;
    TxImageGetHeight(image, &h);
    return h;
}

// Same unchecked pattern as widthOf; the format drives the bit depth and the plane count in the
// helpers below.
TxPixelFormat formatOf(const TxImage* image)
{
    TxPixelFormat f = 0;
    TxImageGetPixelFormat(image, &f);
    return f;
}

// The raw bits or bytes of pixel (x, y) of one plane, read independently of the library.
std::vector<uint8_t> rawPixel(TxImage* image, int plane, uint32_t x, uint32_t y)
{
    const int bits = TxPixelFormatGetBitsPerPixel(formatOf(image));
    const uint8_t* row = rowOf(image, plane, y);
    // Sub-byte formats pack pixels from the most significant bit down, so pixel x starts at bit x
    // * bits and is shifted down by 8 - bits - bit % 8. For 4-bit pixels, x = 3 gives bit 12, byte
    // 1, shift 0 and mask 0x0F. The result is one right-aligned byte, which assumes a sub-byte
    // pixel never straddles two bytes.
    if (bits < 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        return {static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1))};
    }
    // Whole-byte pixels come back as their bits / 8 raw bytes in memory order, so multi-byte
    // samples compare byte for byte whatever their endianness.
    const size_t n = static_cast<size_t>(bits / 8);
    return {row + x * n, row + x * n + n};
}

// pixels[plane][y][x]
using Grid = std::vector<std::vector<std::vector<std::vector<uint8_t>>>>;

Grid gridOf(TxImage* image)
{
    const uint32_t w = widthOf(image), h = heightOf(image);
    // One entry per plane. Grids are compared with ==, which also compares sizes, so an output
    // with the wrong width, height or plane count fails.
    Grid grid(static_cast<size_t>(tx::test::planeCount(formatOf(image))));
    for (size_t p = 0; p < grid.size(); ++p) {
        grid[p].resize(h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                grid[p][y].push_back(rawPixel(image, static_cast<int>(p), x, y));
    }
    return grid;
}

// The reference: q clockwise quarter turns, then the mirrors.
Grid rotateFlipReference(const Grid& in, int type)
{
    Grid g = in;
    // type & 3 is the number of clockwise quarter turns. Each turn sends (x, y) of an h-row,
    // w-column plane to row x, column h - 1 - y, so the result has w rows of h pixels: the 2 x 1
    // row A B turned once becomes A above B. Reading g[p][0] needs at least one row, and every
    // test image has one.
    for (int q = 0; q < (type & 3); ++q) {
        Grid turned(g.size());
        for (size_t p = 0; p < g.size(); ++p) {
            const size_t h = g[p].size(), w = g[p][0].size();
            turned[p].assign(w, std::vector<std::vector<uint8_t>>(h));
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    turned[p][x][h - 1 - y] = g[p][y][x];
        }
        g = turned;
    }
    // Mirrors come after the turns: bit 4 reverses each row, bit 8 reverses the row order. Both
    // mirrors together equal a half turn, so type 12 and type 2 give the same grid.
    for (auto& plane : g) {
        if (type & 4)
            for (auto& row : plane)
                std::reverse(row.begin(), row.end());
        if (type & 8)
            std::reverse(plane.begin(), plane.end());
    }
    return g;
}

// Bits after the last pixel of every packed row are zero.
void expectCleanTails(TxImage* image)
{
    // Only packed formats whose rows end mid-byte have padding bits. Monochrome at width 37 uses
    // 37 bits, so byte 4 is checked under mask 0xFF >> 5 = 0x07, its three unused low bits. Only
    // plane 0 is examined.
    const int bits = TxPixelFormatGetBitsPerPixel(formatOf(image));
    const uint64_t used = static_cast<uint64_t>(widthOf(image)) * bits;
    if (bits >= 8 || used % 8 == 0)
        return;
    for (uint32_t y = 0; y < heightOf(image); ++y)
        EXPECT_EQ(rowOf(image, 0, y)[used / 8] & (0xFF >> (used % 8)), 0) << "row " << y;
}

// ------------------------------------------------------- rotate and flip

TEST(RotateFlip, AllSixteenTypesOverEveryPixelSize)
{
    // The formats span packed, byte, multi-byte, planar and indexed layouts. Widths 1, 2, 7 and 37
    // make packed rows end at different bit offsets, and heights 1, 3 and 9 add single-row and odd
    // cases.
    const TxPixelFormat formats[] = {txpfMonochrome, kGray2, kGray4,       txpfGrayscale, 0x401001,
                                     txpfRgb,        txpfRgbAlpha, 0x503003, 0x303000 | (5 << 12), 0x303000 | (7 << 12),
                                     txpfRgbAlpha64, kPlanarRgb,   kRgbaDouble, txpfRgbIndexed4, txpfRgb48};
    // A fixed seed gives the same pixels on every run. The one generator is shared by all the
    // loops, so reordering them changes the data.
    std::mt19937 random(1);
    for (TxPixelFormat format : formats)
        for (uint32_t w : {1u, 2u, 7u, 37u})
            for (uint32_t h : {1u, 3u, 9u}) {
                tx::ImagePtr source = makeImage(format, w, h);
                tx::test::fillRandom(source.get(), random);
                const Grid before = gridOf(source.get());
                for (int type = 0; type < 16; ++type) {
                    TxImage* raw = nullptr;
                    // ASSERT stops the test at the first failing combination, and the message
                    // names its format, size and type.
                    ASSERT_EQ(TxImageRotateFlip(source.get(), type, &raw), TX_OK);
                    tx::ImagePtr result(raw);
                    ASSERT_EQ(gridOf(result.get()), rotateFlipReference(before, type))
                        << std::hex << format << std::dec << " " << w << "x" << h << " type " << type;
                    expectCleanTails(result.get());
                }
                // RotateFlip returns a new image; after all sixteen calls the source must still
                // hold its original pixels.
                ASSERT_EQ(gridOf(source.get()), before);
            }
}

TEST(RotateFlip, TurnsClockwiseAndChecksItsArguments)
{
    tx::ImagePtr pair = makeImage(txpfGrayscale, 2, 1);
    rowOf(pair.get(), 0, 0)[0] = 'A';
    rowOf(pair.get(), 0, 0)[1] = 'B';
    // One clockwise quarter turn of A B puts A on top, and three turns put B on top. Both results
    // are 1 wide and 2 tall.
    for (const auto& [type, top, bottom] : {std::tuple{1, 'A', 'B'}, std::tuple{3, 'B', 'A'}}) {
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageRotateFlip(pair.get(), type, &raw), TX_OK);
        tx::ImagePtr turned(raw);
        ASSERT_EQ(widthOf(turned.get()), 1u);
        ASSERT_EQ(heightOf(turned.get()), 2u);
        EXPECT_EQ(rowOf(turned.get(), 0, 0)[0], top);
        EXPECT_EQ(rowOf(turned.get(), 0, 1)[0], bottom);
    }
    TxImage* raw = nullptr;
    // Only types 0 to 15 are accepted: 16 and -1 are refused, and so are a null source and a null
    // out-pointer.
    EXPECT_EQ(TxImageRotateFlip(pair.get(), 16, &raw), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageRotateFlip(pair.get(), -1, &raw), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageRotateFlip(nullptr, 0, &raw), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageRotateFlip(pair.get(), 0, nullptr), TX_ERROR_NULL_ARGUMENT);

    // A monochrome 3 x 9 image turns into 9 x 3 with two bytes a row.
    tx::ImagePtr mono = makeImage(txpfMonochrome, 3, 9);
    // 0xE0 sets the three leading bits, so every pixel of the 3 x 9 image is set.
    for (uint32_t y = 0; y < 9; ++y)
        rowOf(mono.get(), 0, y)[0] = 0xE0;
    ASSERT_EQ(TxImageRotateFlip(mono.get(), 1, &raw), TX_OK);
    tx::ImagePtr turned(raw);
    for (uint32_t y = 0; y < 3; ++y) {
        // Each new row has nine set pixels: eight fill byte 0 with 0xFF, the ninth is the top bit
        // of byte 1 (0x80), and the seven padding bits after it must be zero.
        EXPECT_EQ(rowOf(turned.get(), 0, y)[0], 0xFF);
        EXPECT_EQ(rowOf(turned.get(), 0, y)[1], 0x80);
    }
}

TEST(Flip, InPlaceMirrorsMatchTheReferenceForEveryHeight)
{
    const TxPixelFormat formats[] = {txpfMonochrome, kGray4, txpfGrayscale, 0x401001, txpfRgb, txpfRgbAlpha,
                                     txpfRgb48, txpfRgbAlpha64, kPlanarRgb, kRgbaDouble};
    std::mt19937 random(2);
    // Heights 1 to 5 cover odd heights, where the vertical flip leaves a middle row in place, and
    // even ones. Width 131 spans many bytes for packed formats.
    for (TxPixelFormat format : formats)
        for (uint32_t h = 1; h <= 5; ++h)
            for (uint32_t w : {1u, 4u, 11u, 131u}) {
                tx::ImagePtr image = makeImage(format, w, h);
                tx::test::fillRandom(image.get(), random);
                const Grid original = gridOf(image.get());
                // The three calls build on each other. After the horizontal mirror the image is
                // type 4 of the original. Adding the vertical mirror gives both mirrors, which
                // equals a half turn (type 2). FlipBoth then restores the original, so reordering
                // the calls changes every expectation.
                ASSERT_EQ(TxImageFlipHorizontally(image.get()), TX_OK);
                ASSERT_EQ(gridOf(image.get()), rotateFlipReference(original, 4)) << std::hex << format;
                // The tail check follows the horizontal mirror, the step that moves bits within a
                // packed row.
                expectCleanTails(image.get());
                ASSERT_EQ(TxImageFlipVertically(image.get()), TX_OK);
                ASSERT_EQ(gridOf(image.get()), rotateFlipReference(original, 2)) << std::hex << format;
                ASSERT_EQ(TxImageFlipBoth(image.get()), TX_OK);
                ASSERT_EQ(gridOf(image.get()), original) << std::hex << format << " height " << h;
            }
    EXPECT_EQ(TxImageFlipHorizontally(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFlipVertically(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFlipBoth(nullptr), TX_ERROR_NULL_ARGUMENT);
}

// Byte formats against OpenCV's flip and rotate.
TEST(Flip, MatchesOpenCv)
{
    struct Case {
        TxPixelFormat format;
        int type;
    };
    // Only byte-aligned formats, each paired with the OpenCV element type of the same layout, so
    // the library's rows can be wrapped as cv::Mat without conversion.
    const Case cases[] = {{txpfGrayscale, CV_8UC1}, {txpfRgb, CV_8UC3}, {txpfRgbAlpha, CV_8UC4},
                          {txpfRgb48, CV_16UC3}, {0x401001, CV_16UC1}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        tx::ImagePtr image = makeImage(c.format, 67, 45);
        tx::test::fillRandom(image.get(), random);
        void* pixels = nullptr;
        uint32_t stride = 0;
        TxImageGetPixels(image.get(), &pixels);
        TxImageGetStride(image.get(), &stride);
        // The Mat wraps the library's pixels with its stride as the step. clone gives OpenCV its
        // own copy, which later calls cannot touch.
        const cv::Mat source = cv::Mat(45, 67, c.type, pixels, stride).clone();
        struct Op {
            int rotateFlipType;
            int cvFlip;     // -2: none
            int cvRotate;   // -1: none
        };
        // OpenCV flip code 1 mirrors left to right, 0 top to bottom and -1 both ways. Type 2 is
        // checked both as a flip with code -1 and as ROTATE_180.
        const Op ops[] = {{4, 1, -1}, {8, 0, -1}, {2, -1, -1}, {1, -2, cv::ROTATE_90_CLOCKWISE},
                          {3, -2, cv::ROTATE_90_COUNTERCLOCKWISE}, {2, -2, cv::ROTATE_180}};
        for (const Op& op : ops) {
            cv::Mat expected;
            // ROTATE_90_CLOCKWISE has the value 0 in OpenCV, so the no-rotate marker is -1 and the
            // test is >= 0. The -2 flip marker is never read, because rotation cases take this
            // branch.
            if (op.cvRotate >= 0)
                cv::rotate(source, expected, op.cvRotate);
            else
                cv::flip(source, expected, op.cvFlip);
            TxImage* raw = nullptr;
            ASSERT_EQ(TxImageRotateFlip(image.get(), op.rotateFlipType, &raw), TX_OK);
            tx::ImagePtr result(raw);
            TxImageGetPixels(result.get(), &pixels);
            TxImageGetStride(result.get(), &stride);
            // The result's own height and width are used, since types 1 and 3 turn the 67 x 45
            // image into 45 x 67.
            const cv::Mat ours(static_cast<int>(heightOf(result.get())), static_cast<int>(widthOf(result.get())),
                               c.type, pixels, stride);
            // NORM_INF is the largest element difference, so 0 means every sample matches.
            ASSERT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0) << std::hex << c.format << " op "
                                                                  << op.rotateFlipType;
        }
        // In place, against flip codes 1, 0 and -1.
        using FlipProc = TxResultCode (*)(TxImage*);
        const std::pair<FlipProc, int> flips[] = {
            {TxImageFlipHorizontally, 1}, {TxImageFlipVertically, 0}, {TxImageFlipBoth, -1}};
        // Each in-place flip works on a fresh clone, so image and source stay unchanged as the
        // reference for the next flip.
        for (const auto& [flip, cvCode] : flips) {
            tx::ImagePtr copy;
            TxImage* raw = nullptr;
            ASSERT_EQ(TxImageClone(image.get(), &raw), TX_OK);
            copy.reset(raw);
            ASSERT_EQ(flip(copy.get()), TX_OK);
            TxImageGetPixels(copy.get(), &pixels);
            TxImageGetStride(copy.get(), &stride);
            cv::Mat expected;
            cv::flip(source, expected, cvCode);
            EXPECT_EQ(cv::norm(cv::Mat(45, 67, c.type, pixels, stride), expected, cv::NORM_INF), 0.0);
        }
    }
}

// ----------------------------------------------------------- copy engine

TEST(CopyRect, UnalignedMonochromeColumnsChangeOnlyTheirBits)
{
    tx::ImagePtr source = makeImage(txpfMonochrome, 16, 1);
    tx::ImagePtr target = makeImage(txpfMonochrome, 16, 1);
    rowOf(source.get(), 0, 0)[0] = 0x07;  // pixels 5, 6, 7 set
    rowOf(source.get(), 0, 0)[1] = 0x00;
    rowOf(target.get(), 0, 0)[0] = 0x00;
    rowOf(target.get(), 0, 0)[1] = 0x00;
    // Source pixels 5 to 7 land at target pixels 2 to 4. The bit offsets differ, so the bits must
    // shift within the byte. Bits 2, 3 and 4 counted from the top are 0x20, 0x10 and 0x08, which
    // sum to 56.
    ASSERT_EQ(TxImageCopyRect(source.get(), 5, 0, 3, 1, target.get(), 2, 0), TX_OK);
    EXPECT_EQ(rowOf(target.get(), 0, 0)[0], 32 + 16 + 8);
    // The reverse case: the target is all ones and the source all zeros, so only those three bits
    // must clear, leaving 255 - 56 = 199.
    rowOf(target.get(), 0, 0)[0] = 0xFF;
    rowOf(source.get(), 0, 0)[0] = 0x00;
    ASSERT_EQ(TxImageCopyRect(source.get(), 5, 0, 3, 1, target.get(), 2, 0), TX_OK);
    EXPECT_EQ(rowOf(target.get(), 0, 0)[0], 0xFF - 32 - 16 - 8);
}

// Random rectangles between images wrapped over buffers with canary bytes
// around every row; the destination is compared with a pixel-by-pixel reference.
TEST(CopyRect, RandomSubByteRectanglesKeepTheirNeighbours)
{
    // kMargin canary bytes sit before the first row and after the row bytes of every row (stride =
    // rowBytes + kMargin), so any write outside the destination's pixels changes a canary.
    constexpr uint8_t kCanary = 0x5C;
    constexpr uint32_t kMargin = 4;
    const std::pair<TxPixelFormat, TxPixelFormat> pairs[] = {
        {txpfMonochrome, txpfMonochrome}, {kGray2, kGray2}, {kGray4, kGray4}, {kGray4, txpfMonochrome},
        {txpfMonochrome, kGray4},         {txpfGrayscale, kGray2}, {kGray2, txpfGrayscale}, {kGray4, txpfRgb},
        {txpfRgb, txpfMonochrome},        {kGray2, kGray4}};
    std::mt19937 random(4);
    for (const auto& [dstFormat, srcFormat] : pairs)
        for (int trial = 0; trial < 60; ++trial) {
            // Images are at most 40 x 6. The rectangle w x h fits both images, and its corners are
            // drawn so that it lies inside each.
            const uint32_t sw = 1 + random() % 40, sh = 1 + random() % 6;
            const uint32_t dw = 1 + random() % 40, dh = 1 + random() % 6;
            const uint32_t w = 1 + random() % std::min(sw, dw), h = 1 + random() % std::min(sh, dh);
            const uint32_t sx = random() % (sw - w + 1), sy = random() % (sh - h + 1);
            const uint32_t dx = random() % (dw - w + 1), dy = random() % (dh - h + 1);

            tx::ImagePtr source = makeImage(srcFormat, sw, sh);
            tx::test::fillRandom(source.get(), random);
            const uint32_t rowBytes = static_cast<uint32_t>(tx::test::rowBytes(dstFormat, dw));
            const uint32_t stride = rowBytes + kMargin;
            std::vector<uint8_t> buffer(kMargin + static_cast<size_t>(stride) * dh, kCanary);
            for (uint32_t y = 0; y < dh; ++y)
                for (uint32_t i = 0; i < rowBytes; ++i)
                    buffer[kMargin + y * stride + i] = static_cast<uint8_t>(random());
            // original keeps the random contents from before the copy. reference wraps it so
            // rawPixel can read what each destination pixel held; the const_cast only fits the
            // wrapper's signature.
            const std::vector<uint8_t> original = buffer;
            TxImage* raw = nullptr;
            ASSERT_EQ(TxImageCreateWrapper(dstFormat, dw, dh, stride, 0, 0, buffer.data() + kMargin, 0, &raw), TX_OK);
            tx::ImagePtr target(raw);
            tx::ImagePtr reference;
            ASSERT_EQ(TxImageCreateWrapper(dstFormat, dw, dh, stride, 0, 0,
                                           const_cast<uint8_t*>(original.data()) + kMargin, 0, &raw),
                      TX_OK);
            reference.reset(raw);

            ASSERT_EQ(TxImageCopyRect(source.get(), sx, sy, w, h, target.get(), dx, dy), TX_OK);

            // Bytes outside the rows never change.
            for (uint32_t i = 0; i < kMargin; ++i)
                ASSERT_EQ(buffer[i], kCanary);
            for (uint32_t y = 0; y < dh; ++y)
                for (uint32_t i = rowBytes; i < stride; ++i)
                    ASSERT_EQ(buffer[kMargin + y * stride + i], kCanary);
            // Pixels inside the rectangle are the converted source; the rest keep theirs.
            const int dstBits = TxPixelFormatGetBitsPerPixel(dstFormat);
            const uint64_t used = uint64_t{dw} * dstBits;
            for (uint32_t y = 0; y < dh; ++y) {
                for (uint32_t x = 0; x < dw; ++x) {
                    // Outside the rectangle, the expected pixel is the one from before the copy.
                    std::vector<uint8_t> expected = rawPixel(reference.get(), 0, x, y);
                    if (x >= dx && x < dx + w && y >= dy && y < dy + h) {
                        std::vector<uint8_t> value(8, 0);
                        uint8_t packed[8] = {};
                        // The source pixel is converted on its own. rawPixel returns sub-byte
                        // values right-aligned, so they are shifted to the top bits, where pixel 0
                        // of a packed row sits, before the converter reads them. The 8-byte
                        // buffers hold any pixel of the formats in the table.
                        const std::vector<uint8_t> sourcePixel = rawPixel(source.get(), 0, sx + x - dx, sy + y - dy);
                        std::memcpy(packed, sourcePixel.data(), sourcePixel.size());
                        if (TxPixelFormatGetBitsPerPixel(srcFormat) < 8)
                            packed[0] = static_cast<uint8_t>(packed[0] << (8 - TxPixelFormatGetBitsPerPixel(srcFormat)));
                        void* out[1] = {value.data()};
                        const void* in[1] = {packed};
                        ASSERT_EQ(TxPixelConvertRow(dstFormat, nullptr, nullptr, nullptr, 0, out, srcFormat, nullptr,
                                                    nullptr, nullptr, 0, in, 1, 1),
                                  TX_OK);
                        // The converted sub-byte value also sits in the top bits. Shifting it down
                        // matches rawPixel's right-aligned form, and resize keeps only as many
                        // bytes as a destination pixel has.
                        if (dstBits < 8)
                            value[0] = static_cast<uint8_t>(value[0] >> (8 - dstBits));
                        value.resize(expected.size());
                        expected = value;
                    }
                    ASSERT_EQ(rawPixel(target.get(), 0, x, y), expected)
                        << std::hex << dstFormat << " <- " << srcFormat << std::dec << " trial " << trial << " at "
                        << x << "," << y;
                }
                // Padding bits after the last pixel are not the copy's to change.
                if (dstBits < 8 && used % 8 != 0) {
                    // Unlike RotateFlip, which must zero these bits, the copy must leave the
                    // random padding bits as they were; the mask 0xFF >> (used % 8) selects them.
                    const uint8_t mask = static_cast<uint8_t>(0xFF >> (used % 8));
                    ASSERT_EQ(buffer[kMargin + y * stride + used / 8] & mask,
                              original[kMargin + y * stride + used / 8] & mask);
                }
            }
        }
}

TEST(CopyRect, IndicesAreCopiedOnlyBetweenEqualPalettes)
{
    const uint8_t palette[3 * 3] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    uint8_t changed[3 * 3];
    std::memcpy(changed, palette, sizeof changed);
    changed[3 * 1] = 254;  // entry 1 differs a little
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, palette, 3, 3, 1, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr source(raw);
    rowOf(source.get(), 0, 0)[0] = 2;
    rowOf(source.get(), 0, 0)[1] = 1;
    rowOf(source.get(), 0, 0)[2] = 7;  // beyond the palette: copied as it is
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, palette, 3, 3, 1, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr same(raw);
    // With the same palette, indices are copied as raw values, including 7, which lies beyond the
    // three entries.
    ASSERT_EQ(TxImageCopyRect(source.get(), 0, 0, 3, 1, same.get(), 0, 0), TX_OK);
    EXPECT_EQ(std::vector<uint8_t>(rowOf(same.get(), 0, 0), rowOf(same.get(), 0, 0) + 3),
              (std::vector<uint8_t>{2, 1, 7}));

    const uint8_t reordered[3 * 3] = {255, 0, 0, 254, 255, 255, 0, 0, 0};
    ASSERT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, reordered, 3, 3, 1, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr other(raw);
    // The reordered palette holds red at 0, a near-white at 1 and black at 2. Source index 2 (red)
    // becomes 0, and index 1 (white) becomes 1, the closest entry. Index 7 reads as the source's
    // entry 0 (black) and becomes 2.
    ASSERT_EQ(TxImageCopyRect(source.get(), 0, 0, 3, 1, other.get(), 0, 0), TX_OK);
    EXPECT_EQ(std::vector<uint8_t>(rowOf(other.get(), 0, 0), rowOf(other.get(), 0, 0) + 3),
              (std::vector<uint8_t>{0, 1, 2}));
}

TEST(CopyToData, ConvertsIntoCallerPlanes)
{
    tx::ImagePtr rgb = makeImage(txpfRgb, 5, 3);
    std::mt19937 random(6);
    tx::test::fillRandom(rgb.get(), random);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(rgb.get(), &pixels);
    TxImageGetStride(rgb.get(), &stride);
    const cv::Mat source(3, 5, CV_8UC3, pixels, stride);
    std::vector<cv::Mat> channels;
    cv::split(source, channels);

    // Three caller planes of 5 x 3 bytes each, 15 bytes apart, with a stride of 5 and no padding.
    std::vector<uint8_t> planes(3 * 5 * 3);
    void* planeRows[3] = {planes.data(), planes.data() + 15, planes.data() + 30};
    // Interleaved RGB copied into planar form must equal OpenCV's per-channel split.
    ASSERT_EQ(TxImageCopyToData(rgb.get(), kPlanarRgb, 5, planeRows), TX_OK);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(cv::norm(cv::Mat(3, 5, CV_8UC1, planeRows[c]), channels[static_cast<size_t>(c)], cv::NORM_INF), 0.0);

    std::vector<uint8_t> merged(3 * 16, 0);
    void* mergedRows[1] = {merged.data()};
    const void* planeIn[3] = {planeRows[0], planeRows[1], planeRows[2]};
    // The reverse direction: the planes merged into interleaved rows 16 bytes apart must equal
    // cv::merge of the channels.
    ASSERT_EQ(TxPixelsConvert(txpfRgb, 16, mergedRows, kPlanarRgb, 5, planeIn, 5, 3), TX_OK);
    cv::Mat remerged;
    cv::merge(channels, remerged);
    EXPECT_EQ(cv::norm(cv::Mat(3, 5, CV_8UC3, merged.data(), 16), remerged, cv::NORM_INF), 0.0);

    // No palette to match against.
    EXPECT_EQ(TxImageCopyToData(rgb.get(), txpfRgbIndexed8, 16, mergedRows), TX_ERROR_NULL_ARGUMENT);
    // An x of 0xFFFFFFFF is refused as out of range instead of wrapping when the width is added.
    EXPECT_EQ(TxImageCopyRectToDataEx(rgb.get(), 0xFFFFFFFF, 0, 2, 2, txpfRgb, nullptr, nullptr, nullptr, 0, 16,
                                      mergedRows, 0, 0, 0),
              TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // Converts the 2 x 2 rectangle at (1, 1) to grayscale and writes it at column 3, row 1 of the
    // stride-16 buffer, so source pixel (1, 1) lands at merged[16 + 3].
    ASSERT_EQ(TxImageCopyRectToDataEx(rgb.get(), 1, 1, 2, 2, txpfGrayscale, nullptr, nullptr, nullptr, 0, 16,
                                      mergedRows, 3, 1, 0),
              TX_OK);
    const uint8_t* p = static_cast<const uint8_t*>(pixels) + stride + 3;
    // The expected gray uses the 0.299 / 0.587 / 0.114 weights with rounding, taking p[0] as red.
    EXPECT_EQ(merged[16 + 3], (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
}

}  // namespace
