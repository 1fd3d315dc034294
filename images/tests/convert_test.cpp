/*
 * Tests the pixel conversion API: TxPixelConvertRow for single rows, TxPixelsConvert for whole
 * images, and the TxPixelConversionCreate, ConvertRow and Free trio for walking rows by stride. A
 * sweep runs every ordered pair of valid formats, with force off and on, and checks the result
 * code against rules worked out in this file. It also checks canary bytes past each destination
 * plane and the zeroed tail of packed rows. Later tests pin exact values for luma, palettes,
 * ranges, signed shifts, alpha, saturation, sub-byte packing and planar split or merge. They also
 * check that vector kernels match pixel-by-pixel calls. Each test builds its own buffers and
 * seeded generators, so none depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "image_test_support.h"

namespace {

using tx::test::formatOf;

// Format codes used beside the library's named txpf constants; the tests rely on them only through
// the behaviour they check.
constexpr TxPixelFormat kGray1 = 0x001001;
constexpr TxPixelFormat kGray2 = 0x101001;
constexpr TxPixelFormat kGray4 = 0x201001;
constexpr TxPixelFormat kGray16 = 0x401001;
constexpr TxPixelFormat kGray32 = 0x501001;
constexpr TxPixelFormat kGray64 = 0x601001;
constexpr TxPixelFormat kGrayFloat = 0x521001;
constexpr TxPixelFormat kGrayDouble = 0x621001;
constexpr TxPixelFormat kGraySigned8 = 0x311001;
constexpr TxPixelFormat kPlanarRgb = 0x10303003;

// Converts one row between two formats with default ranges and no palettes.
template <class Dst, class Src>
TxResultCode convert(TxPixelFormat dstFormat, std::vector<Dst>& dst, TxPixelFormat srcFormat,
                     const std::vector<Src>& src, uint32_t count, int force = 0)
{
    // Each row array has a single element, so this helper only suits single-plane formats; a
    // planar format would read or write past it.
    void* dstRows[1] = {dst.data()};
    const void* srcRows[1] = {src.data()};
    return TxPixelConvertRow(dstFormat, nullptr, nullptr, nullptr, 0, dstRows, srcFormat, nullptr, nullptr,
                             nullptr, 0, srcRows, count, force);
}

// ------------------------------------------------------------- the sweep

int32_t paletteCapacity(TxPixelFormat f)
{
    // An indexed format with 8 index bits gives 256 entries. Non-indexed formats give 0, which
    // leaves their palette vectors empty so the sweep passes nullptr for them.
    return TX_PIXEL_FORMAT_IS_INDEXED(f) ? 1 << TX_PIXEL_FORMAT_INDEX_BITS(f) : 0;
}

// Predicts when the library should copy samples unchanged, the one path that needs no colour model
// on either side.
bool directCopyExpected(TxPixelFormat dst, TxPixelFormat src, int force)
{
    const bool di = TX_PIXEL_FORMAT_IS_INDEXED(dst), si = TX_PIXEL_FORMAT_IS_INDEXED(src);
    // Two indexed formats copy only when their index widths match and force is 0; force 1 makes
    // even equal widths go through the palettes.
    if (di && si)
        return force == 0 && TX_PIXEL_FORMAT_INDEX_BITS(dst) == TX_PIXEL_FORMAT_INDEX_BITS(src);
    if (di || si)
        return false;
    const int mask = 0x00FFFFFF;  // everything but index and planar flag
    return (dst & mask) == (src & mask);
}

// The outcome the conversion rules give: converting paths need a colour model
// on both sides (-6 for an unspecified source, -5 for an unspecified destination).
TxResultCode expectedResult(TxPixelFormat dst, TxPixelFormat src, int force)
{
    // The direct-copy check comes first, so equal formats without a colour model still succeed.
    // The source is checked before the destination, so a pair where neither has a model reports
    // the source's code. Indexed sides skip the model check.
    if (directCopyExpected(dst, src, force))
        return TX_OK;
    if (!TX_PIXEL_FORMAT_IS_INDEXED(src) && TX_PIXEL_FORMAT_COLOR_MODEL(src) == 0)
        return TX_ERROR_NOT_SUPPORTED;
    if (!TX_PIXEL_FORMAT_IS_INDEXED(dst) && TX_PIXEL_FORMAT_COLOR_MODEL(dst) == 0)
        return TX_ERROR_NOT_IMPLEMENTED;
    return TX_OK;
}

TEST(ConvertSweep, EveryOrderedPairConvertsOrFailsWithItsCode)
{
    // Five pixels make packed rows end mid-byte; for a 1-bit format 5 bits are used and 3 are left
    // over.
    constexpr uint32_t kPixels = 5;
    // Eight bytes of 0xA5 after each destination plane expose any write past the row.
    constexpr size_t kCanary = 8;
    constexpr uint8_t kCanaryByte = 0xA5;
    const auto& formats = tx::test::allValidFormats();
    // A fixed seed keeps every run's data and failures reproducible.
    std::mt19937 random(7);

    // Random source planes (tails of packed rows zero) and palettes per format.
    struct Source {
        std::vector<std::vector<uint8_t>> planes;
        std::vector<uint8_t> palette;
    };
    std::vector<Source> sources(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        const TxPixelFormat f = formats[i];
        const size_t bytes = tx::test::rowBytes(f, kPixels);
        sources[i].planes.resize(static_cast<size_t>(tx::test::planeCount(f)));
        for (auto& plane : sources[i].planes) {
            plane.resize(bytes);
            for (auto& b : plane)
                b = static_cast<uint8_t>(random());
            // Clears the unused low bits of the last byte. For 5 one-bit pixels, usedBits % 8 is
            // 5, and 0xFF00 >> 5 is 0x7F8, which becomes 0xF8 as a byte, keeping the 5 most
            // significant bits.
            const uint64_t usedBits = uint64_t{kPixels} * TxPixelFormatGetBitsPerPixel(f);
            if (usedBits % 8)
                plane.back() &= static_cast<uint8_t>(0xFF00u >> (usedBits % 8));
        }
        // Palette bytes are entries times value size; a non-indexed format gets an empty vector.
        sources[i].palette.resize(static_cast<size_t>(paletteCapacity(f)) * TxPixelFormatGetValueSize(f));
        for (auto& b : sources[i].palette)
            b = static_cast<uint8_t>(random());
    }

    size_t converted = 0;
    for (size_t di = 0; di < formats.size(); ++di) {
        const TxPixelFormat dst = formats[di];
        const size_t bytes = tx::test::rowBytes(dst, kPixels);
        const int planes = tx::test::planeCount(dst);
        // Destination planes are reallocated per destination format and refilled before every
        // call.
        std::vector<std::vector<uint8_t>> dstPlanes(static_cast<size_t>(planes));
        void* dstRows[TX_IMAGE_MAX_PLANES] = {};
        for (size_t si = 0; si < formats.size(); ++si) {
            const TxPixelFormat src = formats[si];
            const void* srcRows[TX_IMAGE_MAX_PLANES] = {};
            for (size_t p = 0; p < sources[si].planes.size(); ++p)
                srcRows[p] = sources[si].planes[p].data();
            for (int force = 0; force <= 1; ++force) {
                for (int p = 0; p < planes; ++p) {
                    // A fresh fill before every call stops an earlier conversion's bytes from
                    // hiding an overrun or a dirty tail in this one.
                    dstPlanes[static_cast<size_t>(p)].assign(bytes + kCanary, kCanaryByte);
                    dstRows[p] = dstPlanes[static_cast<size_t>(p)].data();
                }
                // The destination palette is the same random palette used when that format is a
                // source; conversions into indexed formats match colours against it.
                const TxResultCode result = TxPixelConvertRow(
                    dst, nullptr, nullptr, sources[di].palette.empty() ? nullptr : sources[di].palette.data(),
                    paletteCapacity(dst), dstRows, src, nullptr, nullptr,
                    sources[si].palette.empty() ? nullptr : sources[si].palette.data(), paletteCapacity(src),
                    srcRows, kPixels, force);
                // ASSERT stops the whole sweep at the first wrong code and prints the pair and
                // force flag in hex.
                ASSERT_EQ(result, expectedResult(dst, src, force))
                    << std::hex << "dst " << dst << " src " << src << " force " << force;
                // Failed conversions promise nothing about the buffer, so only successful ones are
                // checked and counted.
                if (result != TX_OK)
                    continue;
                ++converted;
                const uint64_t usedBits = uint64_t{kPixels} * TxPixelFormatGetBitsPerPixel(dst);
                for (int p = 0; p < planes; ++p) {
                    const auto& plane = dstPlanes[static_cast<size_t>(p)];
                    // Every canary byte must still hold 0xA5.
                    for (size_t c = bytes; c < bytes + kCanary; ++c)
                        ASSERT_EQ(plane[c], kCanaryByte) << std::hex << "dst " << dst << " src " << src;
                    if (usedBits % 8) {
                        // The low bits past the last pixel must be written as zero. With 5 used
                        // bits, 0xFF >> 5 is 0x07, so the bottom 3 bits must be clear.
                        ASSERT_EQ(plane[bytes - 1] & (0xFFu >> (usedBits % 8)), 0u)
                            << std::hex << "packed tail, dst " << dst << " src " << src;
                    }
                }
            }
        }
    }
    // 293 of the 526 formats have no colour model and convert only by direct copy.
    EXPECT_GT(converted, 100000u);
}

// ------------------------------------------------------ fixed converters

TEST(ConvertFixed, RgbToGrayUsesIntegerLuma)
{
    // Red, green and blue at full strength, then white and black. With (299R + 587G + 114B + 500)
    // / 1000, red gives 76745 / 1000 = 76, green gives 150185 / 1000 = 150 and blue gives 29570 /
    // 1000 = 29.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0};
    std::vector<uint8_t> gray(5);
    ASSERT_EQ(convert(txpfGrayscale, gray, txpfRgb, rgb, 5), TX_OK);
    EXPECT_EQ(gray, (std::vector<uint8_t>{76, 150, 29, 255, 0}));
}

// Every one of the 2^24 colours, against the exact formula and OpenCV.
TEST(ConvertFixed, RgbToGrayMatchesOpenCvOverEveryColour)
{
    // 4096 × 4096 is exactly 2^24 pixels, one per colour.
    constexpr int kSide = 4096;
    cv::Mat rgb(kSide, kSide, CV_8UC3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Pixel c holds R = c >> 16, G = c >> 8 and B = c, each cut to 8 bits by the casts.
            const uint32_t c = static_cast<uint32_t>(y) * kSide + static_cast<uint32_t>(x);
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                static_cast<uint8_t>(c));
        }
    cv::Mat ours(kSide, kSide, CV_8UC1);
    void* dst[1] = {ours.data};
    const void* src[1] = {rgb.data};
    // Row strides come from cv::Mat::step, so any padding OpenCV adds to rows is honoured.
    ASSERT_EQ(TxPixelsConvert(txpfGrayscale, static_cast<int32_t>(ours.step), dst, txpfRgb,
                              static_cast<int32_t>(rgb.step), src, kSide, kSide),
              TX_OK);
    cv::Mat theirs;
    cv::cvtColor(rgb, theirs, cv::COLOR_RGB2GRAY);
    cv::Mat difference;
    cv::absdiff(ours, theirs, difference);
    double worst = 0;
    cv::minMaxLoc(difference, nullptr, &worst);
    // OpenCV's result is allowed to differ by 1, while the sampled rows below must match the exact
    // formula.
    EXPECT_LE(worst, 1.0);
    for (int y = 0; y < kSide; y += 7)
        for (int x = 0; x < kSide; ++x) {
            const cv::Vec3b p = rgb.at<cv::Vec3b>(y, x);
            // For grey 128 this is 1000 × 128 + 500 = 128500, and dividing by 1000 gives 128.
            const int exact = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
            ASSERT_EQ(ours.at<uint8_t>(y, x), exact);
        }
}

TEST(ConvertFixed, IndexedToRgbAndGrayReadThePalette)
{
    // Three palette entries. Indices 3 and 255 lie past them and come out as zero, and the 0xEE
    // prefill shows that those bytes were still written.
    const uint8_t palette[3 * 3] = {10, 20, 30, 200, 100, 50, 255, 255, 255};
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 255};
    std::vector<uint8_t> rgb(15, 0xEE), gray(5, 0xEE);
    void* dstRgb[1] = {rgb.data()};
    void* dstGray[1] = {gray.data()};
    const void* src[1] = {indices.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfRgb, nullptr, nullptr, nullptr, 0, dstRgb, txpfRgbIndexed8, nullptr, nullptr,
                                palette, 3, src, 5, 0),
              TX_OK);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30, 200, 100, 50, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, nullptr, nullptr, nullptr, 0, dstGray, txpfRgbIndexed8, nullptr,
                                nullptr, palette, 3, src, 5, 0),
              TX_OK);
    // Entry 0 gives 18650 / 1000 = 18 and entry 1 gives 124700 / 1000 = 124.
    EXPECT_EQ(gray, (std::vector<uint8_t>{(299 * 10 + 587 * 20 + 114 * 30 + 500) / 1000,
                                          (299 * 200 + 587 * 100 + 114 * 50 + 500) / 1000, 255, 0, 0}));
}

// The fast converters read the palette without checks of their own, so it is
// checked before one is chosen.
TEST(ConvertFixed, MissingOrOversizedPaletteIsRefusedBeforeTheFastPath)
{
    const std::vector<uint8_t> indices(4, 200);
    std::vector<uint8_t> rgb(12);
    void* dst[1] = {rgb.data()};
    const void* src[1] = {indices.data()};
    // 300 entries of 3 bytes, so a length of 300 is readable but larger than the 256 an 8-bit
    // index can address.
    std::vector<uint8_t> palette(3 * 300, 1);
    struct Case {
        const void* palette;
        int32_t length;
        TxResultCode expected;
    };
    // A null palette yields the null error even when its length is also bad, so the null check
    // comes first. Lengths of 0, 300 and -3 are all out of range.
    const Case cases[] = {{nullptr, 0, TX_ERROR_NULL_ARGUMENT},
                          {nullptr, 256, TX_ERROR_NULL_ARGUMENT},
                          {palette.data(), 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
                          {palette.data(), 300, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
                          {palette.data(), -3, TX_ERROR_ARGUMENT_OUT_OF_RANGE}};
    for (const Case& c : cases)
        EXPECT_EQ(TxPixelConvertRow(txpfRgb, nullptr, nullptr, nullptr, 0, dst, txpfRgbIndexed8, nullptr, nullptr,
                                    c.palette, c.length, src, 4, 0),
                  c.expected)
            << c.length;
}

TEST(ConvertFixed, PlanarRgbUsesTheSameConverters)
{
    const std::vector<uint8_t> r = {255, 0}, g = {0, 255}, b = {0, 0};
    std::vector<uint8_t> gray(2);
    void* dst[1] = {gray.data()};
    // The planar source passes one pointer per channel, R then G then B. The two pixels are pure
    // red and pure green, giving 76 and 150 as in the interleaved test.
    const void* src[3] = {r.data(), g.data(), b.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, nullptr, nullptr, nullptr, 0, dst, kPlanarRgb, nullptr, nullptr,
                                nullptr, 0, src, 2, 0),
              TX_OK);
    EXPECT_EQ(gray, (std::vector<uint8_t>{76, 150}));
}

// Long rows run through the vector kernels, single pixels through the plain
// code: both must give the same bytes.
TEST(ConvertFixed, LongRowsMatchPixelByPixel)
{
    const std::pair<TxPixelFormat, TxPixelFormat> pairs[] = {
        {txpfGrayscale, txpfRgb},   {txpfRgb, txpfGrayscale},   {kPlanarRgb, txpfRgb},
        {txpfRgb, kPlanarRgb},      {txpfRgb, txpfRgbAlpha},    {txpfRgb, txpfRgbPremultipliedAlpha},
        {txpfRgb48, txpfRgb},       {txpfRgb, txpfRgb48},       {txpfGrayscale, txpfRgb48},
        {kGray16, txpfGrayscale},   {txpfGrayscale, kGray16},   {txpfRgbAlpha, txpfRgbAlpha64},
        {kPlanarRgb, txpfRgb48},    {txpfRgbAlpha64, 0x10304103}};
    // 1055 pixels in total.
    constexpr uint32_t kCount = 1000 + 32 + 16 + 7;  // every kernel width and a tail
    std::mt19937 random(9);
    for (const auto& [dst, src] : pairs) {
        const int srcPlanes = tx::test::planeCount(src), dstPlanes = tx::test::planeCount(dst);
        const size_t srcBytes = tx::test::rowBytes(src, kCount), dstBytes = tx::test::rowBytes(dst, kCount);
        // Random bytes, so floating or wide samples may take any bit pattern.
        std::vector<std::vector<uint8_t>> in(srcPlanes, std::vector<uint8_t>(srcBytes));
        for (auto& plane : in)
            for (auto& b : plane)
                b = static_cast<uint8_t>(random());
        std::vector<std::vector<uint8_t>> whole(dstPlanes, std::vector<uint8_t>(dstBytes));
        std::vector<std::vector<uint8_t>> single(dstPlanes, std::vector<uint8_t>(dstBytes));
        const void* inRows[4] = {};
        void* outRows[4] = {};
        for (int p = 0; p < srcPlanes; ++p)
            inRows[p] = in[p].data();
        for (int p = 0; p < dstPlanes; ++p)
            outRows[p] = whole[p].data();
        // One call over the whole row first.
        ASSERT_EQ(TxPixelConvertRow(dst, nullptr, nullptr, nullptr, 0, outRows, src, nullptr, nullptr, nullptr, 0,
                                    inRows, kCount, 0),
                  TX_OK);
        // Each one-pixel call then points every plane i × (bits per pixel / 8) bytes in, so every
        // pair here uses whole-byte pixels.
        const size_t srcPixel = TxPixelFormatGetBitsPerPixel(src) / 8, dstPixel = TxPixelFormatGetBitsPerPixel(dst) / 8;
        for (uint32_t i = 0; i < kCount; ++i) {
            for (int p = 0; p < srcPlanes; ++p)
                inRows[p] = in[p].data() + i * srcPixel;
            for (int p = 0; p < dstPlanes; ++p)
                outRows[p] = single[p].data() + i * dstPixel;
            ASSERT_EQ(TxPixelConvertRow(dst, nullptr, nullptr, nullptr, 0, outRows, src, nullptr, nullptr, nullptr,
                                        0, inRows, 1, 0),
                      TX_OK);
        }
        // Both buffers were fully written, so the whole plane vectors are compared.
        EXPECT_EQ(whole, single) << std::hex << dst << " <- " << src;
    }
}

// ----------------------------------------------------------- properties

TEST(ConvertProperties, WidenThenNarrowIsTheIdentity)
{
    // Unsigned grey formats in order of width; every narrower-to-wider pair is tried.
    const TxPixelFormat unsignedGrays[] = {kGray1, kGray2, kGray4, txpfGrayscale, kGray16, kGray32, kGray64};
    std::mt19937_64 random(11);
    for (size_t a = 0; a < std::size(unsignedGrays); ++a)
        for (size_t b = a + 1; b < std::size(unsignedGrays); ++b) {
            const TxPixelFormat narrow = unsignedGrays[a], wide = unsignedGrays[b];
            const int bits = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(narrow);
            // Every value of narrow formats up to 16 bits, a random sample beyond.
            const uint32_t count = bits <= 16 ? (1u << bits) : 4096u;
            // Buffers are sized for 8 bytes per value so the widest format fits. The zero-filled
            // tails of values and back must also stay equal.
            std::vector<uint8_t> values(count * 8, 0), wideRow(count * 8), back(count * 8, 0);
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t v = bits <= 16 ? i : random();
                // Packs most significant first. With bits = 2 and i = 1, the value goes in byte 0
                // shifted left by 8 − 2 − 2 = 4.
                if (bits < 8)
                    values[i * bits / 8] |= static_cast<uint8_t>(v << (8 - bits - (i * bits) % 8));
                else
                    std::memcpy(&values[i * (bits / 8)], &v, static_cast<size_t>(bits / 8));
            }
            ASSERT_EQ(convert(wide, wideRow, narrow, values, count), TX_OK);
            // Narrowing must give back the exact bytes, so widening has to keep every value
            // distinct and narrowing has to round back onto it.
            ASSERT_EQ(convert(narrow, back, wide, wideRow, count), TX_OK);
            EXPECT_EQ(back, values) << std::hex << narrow << " via " << wide;
        }
}

TEST(ConvertProperties, EightToSixteenBitsIsTimes257AndBackRounds)
{
    // All 256 eight-bit values.
    std::vector<uint8_t> bytes(256);
    for (int v = 0; v < 256; ++v)
        bytes[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
    std::vector<uint16_t> words(256);
    ASSERT_EQ(convert(kGray16, words, txpfGrayscale, bytes, 256), TX_OK);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(words[static_cast<size_t>(v)], v * 257);

    std::vector<uint16_t> all(65536);
    for (uint32_t w = 0; w < 65536; ++w)
        all[w] = static_cast<uint16_t>(w);
    std::vector<uint8_t> narrowed(65536);
    ASSERT_EQ(convert(txpfGrayscale, narrowed, kGray16, all, 65536), TX_OK);
    for (uint32_t w = 0; w < 65536; ++w)
        ASSERT_EQ(narrowed[w], (w * 255 + 32767) / 65535) << w;  // nearest, halves never occur
}

TEST(ConvertProperties, GrayThroughRgbIsTheIdentity)
{
    struct Case {
        TxPixelFormat gray;
        TxPixelFormat rgb;
        int bytesPerSample;
    };
    // Each case pairs a grey format with an RGB format of the same sample size, including a planar
    // one and a floating one.
    const Case cases[] = {{txpfGrayscale, txpfRgb, 1}, {kGray16, txpfRgb48, 2}, {txpfGrayscale, kPlanarRgb, 1},
                          {kGrayFloat, 0x523003, 4}};
    for (const Case& c : cases) {
        const uint32_t count = 1024;
        std::vector<uint8_t> gray(count * c.bytesPerSample), back(gray.size());
        // Reseeded per case, so each case sees the same random sequence.
        std::mt19937 random(3);
        for (uint32_t i = 0; i < count; ++i) {
            if (c.bytesPerSample == 4) {
                // Floats run evenly from 0 to 1, all inside the unit range, so they come back
                // without clamping.
                const float v = static_cast<float>(i) / (count - 1);
                std::memcpy(&gray[i * 4], &v, 4);
            } else {
                for (int k = 0; k < c.bytesPerSample; ++k)
                    gray[i * c.bytesPerSample + k] = static_cast<uint8_t>(c.bytesPerSample == 1 ? i : random());
            }
        }
        // Planar RGB gets three planes; interleaved uses only the first vector.
        const int planes = TX_PIXEL_FORMAT_IS_PLANAR(c.rgb) ? 3 : 1;
        std::vector<std::vector<uint8_t>> rgb(planes, std::vector<uint8_t>(count * c.bytesPerSample * 3));
        void* rgbRows[3] = {rgb[0].data(), planes > 1 ? rgb[1].data() : nullptr, planes > 1 ? rgb[2].data() : nullptr};
        const void* rgbIn[3] = {rgbRows[0], rgbRows[1], rgbRows[2]};
        void* backRows[1] = {back.data()};
        const void* grayRows[1] = {gray.data()};
        ASSERT_EQ(TxPixelConvertRow(c.rgb, nullptr, nullptr, nullptr, 0, rgbRows, c.gray, nullptr, nullptr, nullptr,
                                    0, grayRows, count, 0),
                  TX_OK);
        ASSERT_EQ(TxPixelConvertRow(c.gray, nullptr, nullptr, nullptr, 0, backRows, c.rgb, nullptr, nullptr,
                                    nullptr, 0, rgbIn, count, 0),
                  TX_OK);
        if (c.bytesPerSample == 4) {
            for (uint32_t i = 0; i < count; ++i) {
                float a, b;
                std::memcpy(&a, &gray[i * 4], 4);
                std::memcpy(&b, &back[i * 4], 4);
                // Floats go through the luma weights and may differ in the last bits, so they are
                // compared within 1e-6.
                ASSERT_NEAR(a, b, 1e-6) << i;
            }
        } else {
            EXPECT_EQ(back, gray) << std::hex << c.rgb;
        }
    }
}

// -------------------------------------------------------- general path

TEST(ConvertGeneral, RgbToRgb48Widens)
{
    const std::vector<uint8_t> rgb = {255, 128, 0};
    std::vector<uint16_t> wide(3);
    ASSERT_EQ(convert(txpfRgb48, wide, txpfRgb, rgb, 1), TX_OK);
    // Each sample is multiplied by 257, so 128 becomes 32896.
    EXPECT_EQ(wide, (std::vector<uint16_t>{65535, 32896, 0}));
}

TEST(ConvertGeneral, RangesMapOntoTheDestinationRange)
{
    // A flat source range gives the destination minimum.
    const uint8_t flat = 9, low = 16, high = 235;
    const std::vector<uint8_t> samples = {0, 16, 17, 125, 235, 255};
    std::vector<uint8_t> out(6);
    void* dst[1] = {out.data()};
    const void* src[1] = {samples.data()};
    // The same pointer serves as source minimum and maximum, a flat range of 9 to 9.
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, nullptr, nullptr, nullptr, 0, dst, txpfGrayscale, &flat, &flat,
                                nullptr, 0, src, 6, 0),
              TX_OK);
    EXPECT_EQ(out, std::vector<uint8_t>(6, 0));
    // 16..235 stretches to 0..255 and everything outside is clamped.
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, nullptr, nullptr, nullptr, 0, dst, txpfGrayscale, &low, &high,
                                nullptr, 0, src, 6, 0),
              TX_OK);
    // The range 16 to 235 maps through (v − 16) × 255 / 219 and is rounded: 17 gives 1.16, so 1,
    // and 125 gives 126.9, so 127. 0 and 255 clamp to the ends.
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 1, 127, 255, 255}));
    // A reversed destination range counts down.
    const uint8_t top = 255, bottom = 0;
    // A destination range of 255 down to 0 with the default source range maps v to 255 − v: 16
    // becomes 239 and 125 becomes 130.
    ASSERT_EQ(TxPixelConvertRow(txpfGrayscale, &top, &bottom, nullptr, 0, dst, txpfGrayscale, nullptr, nullptr,
                                nullptr, 0, src, 6, 0),
              TX_OK);
    EXPECT_EQ(out, (std::vector<uint8_t>{255, 239, 238, 130, 20, 0}));
}

TEST(ConvertGeneral, SignedSamplesShiftByTheirMinimum)
{
    const std::vector<int8_t> s = {-128, -1, 0, 127};
    std::vector<uint8_t> u(4);
    ASSERT_EQ(convert(txpfGrayscale, u, kGraySigned8, s, 4), TX_OK);
    // Adding 128 maps -128 to 0 and 127 to 255; converting back subtracts it.
    EXPECT_EQ(u, (std::vector<uint8_t>{0, 127, 128, 255}));
    std::vector<int8_t> back(4);
    ASSERT_EQ(convert(kGraySigned8, back, txpfGrayscale, u, 4), TX_OK);
    EXPECT_EQ(back, s);
}

TEST(ConvertGeneral, AlphaIsAppliedOrRemovedBetweenKinds)
{
    // Straight alpha 0 onto a format without alpha: black.
    const std::vector<uint8_t> straight = {200, 100, 50, 0, 200, 100, 50, 255};
    std::vector<uint8_t> rgb(6);
    ASSERT_EQ(convert(txpfRgb, rgb, txpfRgbAlpha, straight, 2), TX_OK);
    // Straight alpha is applied on the way into a format without alpha: alpha 0 gives black and
    // alpha 255 keeps the colour.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0, 0, 0, 200, 100, 50}));
    // Premultiplied to straight: alpha 0 keeps the colour, alpha 128 divides.
    const std::vector<uint8_t> premultiplied = {20, 10, 5, 0, 64, 32, 0, 128};
    std::vector<uint8_t> out(8);
    ASSERT_EQ(convert(txpfRgbAlpha, out, txpfRgbPremultipliedAlpha, premultiplied, 2), TX_OK);
    // Dividing by alpha 128 scales by 255 / 128: 64 becomes 127.5, rounded to 128, and 32 becomes
    // 63.75, rounded to 64.
    EXPECT_EQ(out, (std::vector<uint8_t>{20, 10, 5, 0, 128, 64, 0, 128}));
    // Straight to premultiplied multiplies.
    ASSERT_EQ(convert(txpfRgbPremultipliedAlpha, out, txpfRgbAlpha, std::vector<uint8_t>{255, 128, 2, 128, 9, 9, 9, 255}, 2), TX_OK);
    // Multiplying by 128 / 255: 255 becomes 128, 128 becomes 64.25, so 64, and 2 becomes 1.004, so
    // 1.
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 64, 1, 128, 9, 9, 9, 255}));
}

// Values outside 0..1 after alpha division, NaN floats and 64-bit white must
// saturate rather than wrap around.
TEST(ConvertGeneral, PackingClampsAndSaturates)
{
    const std::vector<uint8_t> premultiplied = {200, 255, 0, 100};  // colour above its alpha
    std::vector<uint8_t> straight(4);
    ASSERT_EQ(convert(txpfRgbAlpha, straight, txpfRgbPremultipliedAlpha, premultiplied, 1), TX_OK);
    // 200 divided by alpha 100 gives 510 and 255 gives 255 × 2.55; both clamp to 255.
    EXPECT_EQ(straight, (std::vector<uint8_t>{255, 255, 0, 100}));

    const std::vector<float> floats = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                                       1.5f, 0.5f, std::numeric_limits<float>::infinity()};
    std::vector<uint8_t> bytes(5);
    ASSERT_EQ(convert(txpfGrayscale, bytes, kGrayFloat, floats, 5), TX_OK);
    // NaN and minus infinity give 0, 1.5 and infinity clamp to 255, and 0.5 gives 127.5, rounded
    // to 128.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 255, 128, 255}));
    std::vector<double> doubles(5);
    ASSERT_EQ(convert(kGrayDouble, doubles, kGrayFloat, floats, 5), TX_OK);
    // The float-to-double path clamps into 0 to 1 in the same way.
    EXPECT_EQ(doubles, (std::vector<double>{0.0, 0.0, 1.0, 0.5, 1.0}));

    const std::vector<uint8_t> white = {255, 0};
    // The 12345 prefill shows both samples were overwritten.
    std::vector<uint64_t> wide(2, 12345);
    ASSERT_EQ(convert(kGray64, wide, txpfGrayscale, white, 2), TX_OK);
    EXPECT_EQ(wide, (std::vector<uint64_t>{std::numeric_limits<uint64_t>::max(), 0}));
    const std::vector<uint8_t> signedWhite = {255, 0};
    std::vector<int64_t> signedWide(2);
    // A signed 64-bit grey: white reaches the largest int64 and black the smallest, as the
    // shift-by-minimum rule gives.
    ASSERT_EQ(convert(formatOf(1, 0, 1, 1, 6, 0, false), signedWide, txpfGrayscale, signedWhite, 2), TX_OK);
    EXPECT_EQ(signedWide, (std::vector<int64_t>{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}));
    std::vector<uint32_t> wide32(2);
    ASSERT_EQ(convert(kGray32, wide32, txpfGrayscale, white, 2), TX_OK);
    EXPECT_EQ(wide32, (std::vector<uint32_t>{0xFFFFFFFFu, 0}));
}

TEST(ConvertGeneral, SubByteSamplesPackMostSignificantFirst)
{
    const std::vector<uint8_t> gray = {0, 255, 255, 0, 255, 0, 0, 255, 255};
    std::vector<uint8_t> bits(2, 0xFF);
    ASSERT_EQ(convert(kGray1, bits, txpfGrayscale, gray, 9), TX_OK);
    // 0, 255, 255, 0, 255, 0, 0, 255 packs as 0110 1001 = 0x69. The ninth pixel sets the top bit
    // of 0x80, and the rest of that byte is cleared despite the 0xFF prefill.
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x69, 0x80}));
    std::vector<uint8_t> nibbles(2, 0xFF);
    const std::vector<uint8_t> three = {0, 17, 255};
    ASSERT_EQ(convert(kGray4, nibbles, txpfGrayscale, three, 3), TX_OK);
    // 17 × 15 / 255 = 1 and 255 gives 15, so the nibbles are 0, 1 and 15.
    EXPECT_EQ(nibbles, (std::vector<uint8_t>{0x01, 0xF0}));
    std::vector<uint8_t> back(3);
    ASSERT_EQ(convert(txpfGrayscale, back, kGray4, nibbles, 3), TX_OK);
    // Widening multiplies by 17, which restores 0, 17 and 255 exactly.
    EXPECT_EQ(back, three);
}

TEST(ConvertGeneral, UnspecifiedColourModelNeedsEqualFormats)
{
    const TxPixelFormat twoChannels = formatOf(0, 0, 2, 0, 3, 0, false);
    const TxPixelFormat twoChannels16 = formatOf(0, 0, 2, 0, 4, 0, false);
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    std::vector<uint8_t> out(8);
    // Equal formats copy even without a colour model.
    EXPECT_EQ(convert(twoChannels, out, twoChannels, data, 2), TX_OK);
    // Different formats without a source colour model fail with the source's code.
    EXPECT_EQ(convert(twoChannels16, out, twoChannels, data, 2), TX_ERROR_NOT_SUPPORTED);
    // The source has a colour model but the destination lacks one, so the destination's code is
    // returned.
    EXPECT_EQ(convert(twoChannels, out, txpfGrayscale, data, 2), TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(convert(txpfGrayscale, out, twoChannels, data, 2), TX_ERROR_NOT_SUPPORTED);
}

TEST(ConvertGeneral, InterleavedAndPlanarSplitAndMerge)
{
    // Exponents 3 to 6 give samples of 1, 2, 4 and 8 bytes.
    for (int exponent = 3; exponent <= 6; ++exponent) {
        const TxPixelFormat interleaved = formatOf(3, 1, 4, 0, exponent, 0, false);
        // Setting only the planar flag keeps every other property of the format the same.
        const TxPixelFormat planar = interleaved | TX_PIXEL_FORMAT_PLANAR_FLAG;
        const int sample = (1 << exponent) / 8;
        const uint32_t count = 7;
        std::vector<uint8_t> pixels(count * 4 * sample), back(pixels.size());
        std::mt19937 random(static_cast<unsigned>(exponent));
        for (auto& b : pixels)
            b = static_cast<uint8_t>(random());
        std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(count * sample));
        void* planeRows[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
        const void* planeIn[4] = {planeRows[0], planeRows[1], planeRows[2], planeRows[3]};
        void* backRows[1] = {back.data()};
        const void* pixelRows[1] = {pixels.data()};
        ASSERT_EQ(TxPixelConvertRow(planar, nullptr, nullptr, nullptr, 0, planeRows, interleaved, nullptr, nullptr,
                                    nullptr, 0, pixelRows, count, 0),
                  TX_OK);
        for (uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(std::memcmp(&planes[c][i * sample], &pixels[(i * 4 + c) * sample], sample), 0);
        ASSERT_EQ(TxPixelConvertRow(interleaved, nullptr, nullptr, nullptr, 0, backRows, planar, nullptr, nullptr,
                                    nullptr, 0, planeIn, count, 0),
                  TX_OK);
        EXPECT_EQ(back, pixels);
    }
}

// ---------------------------------------------------------------- palettes

TEST(ConvertPalette, GrayBecomesIndicesDirectlyOrByRounding)
{
    const std::vector<uint8_t> gray = {0, 7, 200, 255};
    std::vector<uint8_t> indices(4);
    std::vector<uint8_t> palette(256 * 3, 0);
    void* dst[1] = {indices.data()};
    const void* src[1] = {gray.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfRgbIndexed8, nullptr, nullptr, palette.data(), 256, dst, txpfGrayscale, nullptr,
                                nullptr, nullptr, 0, src, 4, 0),
              TX_OK);
    // Eight-bit grey into 8-bit indices copies the values unchanged; the all-zero palette plays no
    // part.
    EXPECT_EQ(indices, gray);

    // 16-bit gray into 4-bit indices: trunc(gray * 15 + 0.5).
    const std::vector<uint16_t> wide = {0, 2184, 2185, 65535};
    std::vector<uint8_t> packed(2, 0xFF);
    void* packedRows[1] = {packed.data()};
    const void* wideRows[1] = {wide.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfRgbIndexed4, nullptr, nullptr, palette.data(), 16, packedRows, kGray16, nullptr,
                                nullptr, nullptr, 0, wideRows, 4, 0),
              TX_OK);
    // Indices 0, 0, 1, 15 pack two per byte as 0x00 and 0x1F.
    EXPECT_EQ(packed, (std::vector<uint8_t>{0x00, 0x1F}));
}

TEST(ConvertPalette, IndicesBeyondThePaletteBecomeBlackOrZero)
{
    const uint8_t palette[2 * 3] = {9, 9, 9, 200, 200, 200};
    const std::vector<uint8_t> indices = {1, 5};
    std::vector<uint8_t> rgb48(12);
    void* dst[1] = {rgb48.data()};
    const void* src[1] = {indices.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfRgb48, nullptr, nullptr, nullptr, 0, dst, txpfRgbIndexed8, nullptr, nullptr,
                                palette, 2, src, 2, 0),
              TX_OK);
    // Index 1 becomes 200 × 257 = 51400 per channel, whose two bytes are both 200. Index 5 lies
    // past the two entries and gives zeros.
    EXPECT_EQ(rgb48, (std::vector<uint8_t>{200, 200, 200, 200, 200, 200, 0, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> out(2, 0xEE);
    void* outRows[1] = {out.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfRgbIndexed4, nullptr, nullptr, palette, 2, outRows, txpfRgbIndexed8, nullptr,
                                nullptr, palette, 2, src, 2, 0),
              TX_OK);
    // The in-range index 1 stays 1 and the out-of-range 5 becomes 0, so the first packed byte is
    // 0x10.
    EXPECT_EQ(out[0], 0x10);
}

TEST(ConvertPalette, ColoursAreMatchedToTheNearestEntry)
{
    const uint8_t palette[3 * 3] = {0, 0, 0, 255, 255, 255, 127, 127, 127};
    const std::vector<uint8_t> rgb = {128, 128, 128, 250, 240, 255, 10, 0, 0};
    std::vector<uint8_t> indices(3);
    void* dst[1] = {indices.data()};
    const void* src[1] = {rgb.data()};
    ASSERT_EQ(TxPixelConvertRow(txpfRgbIndexed8, nullptr, nullptr, palette, 3, dst, txpfRgb, nullptr, nullptr,
                                nullptr, 0, src, 3, 0),
              TX_OK);
    // Grey 128 is nearest entry 2 (127), near-white is nearest entry 1, and dark red is nearest
    // black at entry 0.
    EXPECT_EQ(indices, (std::vector<uint8_t>{2, 1, 0}));
}

// --------------------------------------------------------- row walking

TEST(ConvertRows, StridesWalkRowsAndAreChecked)
{
    // Three rows of 3 RGB pixels, walked upwards through a negative stride.
    std::vector<uint8_t> rgb(27);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 9);
    std::vector<uint8_t> gray(9);
    void* dst[1] = {gray.data()};
    // Starts at the last row, 18 bytes in; the stride of -9 then steps back one row of 3 RGB
    // pixels on each call.
    const void* src[1] = {rgb.data() + 18};
    TxPixelConversion* conversion = nullptr;
    ASSERT_EQ(TxPixelConversionCreate(txpfGrayscale, nullptr, nullptr, nullptr, 0, dst, 3, txpfRgb, nullptr,
                                      nullptr, nullptr, 0, src, -9, 3, 0, &conversion),
              TX_OK);
    for (int row = 0; row < 3; ++row)
        ASSERT_EQ(TxPixelConversionConvertRow(conversion), TX_OK);
    // The conversion object is owned by the caller and freed here.
    TxPixelConversionFree(conversion);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = &rgb[static_cast<size_t>((2 - row) * 9 + x * 3)];
            EXPECT_EQ(gray[static_cast<size_t>(row * 3 + x)], (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
        }

    const void* srcTop[1] = {rgb.data()};
    // A destination stride of 1 is shorter than one row of 3 RGB pixels (9 bytes) and is refused.
    EXPECT_EQ(TxPixelConversionCreate(txpfRgb, nullptr, nullptr, nullptr, 0, dst, 1, txpfRgb, nullptr, nullptr,
                                      nullptr, 0, srcTop, 0, 3, 0, &conversion),
              TX_ERROR_INVALID_ARGUMENT);
    // A stride of -9 is accepted, as is a source stride of 0 that keeps rereading one row.
    ASSERT_EQ(TxPixelConversionCreate(txpfRgb, nullptr, nullptr, nullptr, 0, dst, -9, txpfRgb, nullptr, nullptr,
                                      nullptr, 0, srcTop, 0, 3, 0, &conversion),
              TX_OK);
    TxPixelConversionFree(conversion);
    // Freeing a null conversion is accepted.
    TxPixelConversionFree(nullptr);
}

TEST(ConvertRows, ArgumentsAreCheckedInOrder)
{
    uint8_t buffer[16] = {};
    void* rows[1] = {buffer};
    const void* in[1] = {buffer};
    void* nullRows[1] = {nullptr};
    TxPixelConversion* conversion = nullptr;
    // An unusable format is reported before the null destination rows.
    EXPECT_EQ(TxPixelConversionCreate(0x1101, nullptr, nullptr, nullptr, 0, nullptr, 0, txpfRgb, nullptr, nullptr,
                                      nullptr, 0, in, 0, 1, 0, &conversion),
              TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxPixelConversionCreate(txpfRgb, nullptr, nullptr, nullptr, 0, nullptr, 0, txpfRgb, nullptr, nullptr,
                                      nullptr, 0, in, 0, 1, 0, &conversion),
              TX_ERROR_NULL_ARGUMENT);
    // A null output pointer is reported once the rows are valid.
    EXPECT_EQ(TxPixelConversionCreate(txpfRgb, nullptr, nullptr, nullptr, 0, rows, 0, txpfRgb, nullptr, nullptr,
                                      nullptr, 0, in, 0, 1, 0, nullptr),
              TX_ERROR_NULL_ARGUMENT);
    // A row array whose plane pointer is null is invalid rather than a null argument.
    EXPECT_EQ(TxPixelConversionCreate(txpfRgb, nullptr, nullptr, nullptr, 0, nullRows, 0, txpfRgb, nullptr,
                                      nullptr, nullptr, 0, in, 0, 1, 0, &conversion),
              TX_ERROR_INVALID_ARGUMENT);
    // No failed call wrote a conversion through the output pointer.
    EXPECT_EQ(conversion, nullptr);
    EXPECT_EQ(TxPixelConversionConvertRow(nullptr), TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
