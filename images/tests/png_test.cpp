// The PNG codec: real files against OpenCV's decoder, every colour type and
// depth both ways, the conversions made before writing, pngcheck on what we
// write, resolutions, and damaged or hostile input.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "files_test_support.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using namespace tx::test;

// Adapts the PNG memory loader to the (bytes, size, out image) shape that loadFromBytes,
// expectCodes and expectCodeAndNoLeak take, so the shared bad-input helpers can drive this
// decoder.
TxResultCode loadPng(const void* p, uint32_t n, TxImage** ph)
{
    return TxPngLoadImageFromMemory(p, n, ph);
}

// Returns the palette as raw bytes, entry count times the value size of the image's format. An
// image without a palette gives an empty vector, and the copy is then skipped.
Bytes paletteOf(const TxImage* image)
{
    int32_t length = 0;
    EXPECT_EQ(TxImageGetPaletteLength(image, &length), TX_OK);
    // The length is widened to size_t before the multiply, so the byte count is computed in
    // size_t.
    Bytes palette(static_cast<size_t>(length) * TxPixelFormatGetValueSize(formatOf(image)));
    if (length > 0) {
        EXPECT_EQ(TxImageCopyPalette(image, palette.data()), TX_OK);
    }
    return palette;
}

// Encodes through the options form of the saver and hands the encoder's block to takeBlock, which
// returns it as bytes. The aggregate sets interlace first, then level, in the struct's field
// order.
Bytes savePng(const TxImage* image, int32_t level = TX_PNG_DEFAULT_COMPRESSION_LEVEL, int32_t interlace = 0)
{
    const TxPngSaveOptions options{interlace, level};
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(TxPngSaveImageToMemoryEx(image, &options, &block, &size), TX_OK);
    return takeBlock(block, size);
}

// On failure the expectation fails and an empty pointer comes back, so callers that go on to use
// the image assert it is non-null first.
tx::ImagePtr loadPngBytes(const Bytes& bytes)
{
    tx::ImagePtr image;
    EXPECT_EQ(loadFromBytes(loadPng, bytes, &image), TX_OK);
    return image;
}

// Fills every byte of the rows with a pattern; indices stay below paletteLength.
tx::ImagePtr makeImage(TxPixelFormat format, uint32_t width, uint32_t height, int32_t paletteLength = 0,
                   float resolution = 0.0f)
{
    // Builds an image whose bytes follow a fixed pattern, so a round trip can be compared byte for
    // byte; the resolution applies to both axes.
    TxImage* image = nullptr;
    std::vector<uint8_t> palette;
    // The palette has paletteLength entries of the format's value size; byte i is i * 37 + 11
    // truncated to 8 bits, so entries differ from one another.
    if (paletteLength > 0) {
        for (int32_t i = 0; i < paletteLength * TxPixelFormatGetValueSize(format); ++i)
            palette.push_back(static_cast<uint8_t>(i * 37 + 11));
    }
    // A null palette pointer is passed when no palette is asked for, rather than the data of an
    // empty vector.
    EXPECT_EQ(TxImageCreateEx(format, nullptr, nullptr, palette.empty() ? nullptr : palette.data(), paletteLength,
                              width, height, 0, resolution, resolution, &image),
              TX_OK);
    uint32_t stride = 0;
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    // Planes and stride are fetched after creation, because the pattern is written straight into
    // the image's memory.
    EXPECT_EQ(TxImageGetStride(image, &stride), TX_OK);
    EXPECT_EQ(TxImageGetPlanes(image, planes), TX_OK);
    // A planar format has one plane per channel, each filled in turn; any other format has a
    // single interleaved plane.
    const int planeCount = TX_PIXEL_FORMAT_IS_PLANAR(format) ? TX_PIXEL_FORMAT_CHANNEL_COUNT(format) : 1;
    for (int p = 0; p < planeCount; ++p) {
        for (uint32_t y = 0; y < height; ++y) {
            auto* row = static_cast<uint8_t*>(planes[p]) + static_cast<size_t>(y) * stride;
            // Every byte up to the stride is written, padding included. Mixing in the plane number
            // makes planes differ: byte 8 of row 0 in plane 0 is (8 * 29) ^ (8 >> 3) = 232 ^ 1 =
            // 233.
            for (uint32_t i = 0; i < stride; ++i)
                row[i] = static_cast<uint8_t>((i * 29 + y * 7 + p * 5) ^ (i >> 3));
        }
    }
    // The pattern can exceed the palette, so indexed images get their indices rewritten as (x +
    // 3y) modulo the palette length. With three entries, pixel (2, 1) gets 5 % 3 = 2. Indexed
    // formats therefore need a palette length above zero.
    if (TX_PIXEL_FORMAT_IS_INDEXED(format)) {
        // Keep 8-bit indices inside the palette.
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x)
                EXPECT_EQ(TxImageSetPixelIndex(image, x, y, static_cast<int32_t>((x + 3 * y) % paletteLength)), TX_OK);
        }
    }
    return tx::ImagePtr(image);
}

// The fields of the IHDR chunk of a file.
struct PngHeader {
    // Width and height as stored in the file, big-endian.
    uint32_t width, height;
    // The single bytes that follow the dimensions in IHDR; interlace is 0 for none and 1 for
    // Adam7.
    int bitDepth, colorType, interlace;
};

// Reads four bytes, most significant first: 00 00 0B 13 gives 2835.
uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

PngHeader headerOf(const Bytes& png)
{
    // A signature of 8 bytes plus an IHDR chunk of 4 + 4 + 13 + 4 bytes makes 33, the least a file
    // with a full header can be.
    EXPECT_GE(png.size(), 33u);
    // IHDR's data begins after the 8-byte signature and the chunk's length and type, at offset 16:
    // width at 16, height at 20, depth at 24, colour type at 25, and interlace at 28, after the
    // compression and filter bytes.
    return {bigEndian32(&png[16]), bigEndian32(&png[20]), png[24], png[25], png[28]};
}

// The data of the first chunk of the type; empty when there is none.
Bytes chunkData(const Bytes& png, const char* type, bool* found = nullptr)
{
    // Chunks are walked from just after the signature; each has 12 bytes of overhead (length,
    // type, CRC) around its data, and the loop stops once a full overhead no longer fits.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian32(&png[at]);
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            if (found != nullptr)
                *found = true;
            return Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        // The length field counts only the data, so the step adds the 12 overhead bytes to it.
        at += 12 + length;
    }
    if (found != nullptr)
        *found = false;
    return {};
}

// The offset just after the last IDAT chunk.
size_t endOfImageData(const Bytes& png)
{
    // Stays 0 when the file has no IDAT chunk. With several IDAT chunks, the end of the last one
    // is kept.
    size_t end = 0;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t next = at + 12 + bigEndian32(&png[at]);
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            end = next;
        at = next;
    }
    return end;
}

// ----------------------------------------------- hand-made PNG streams

void putBigEndian32(Bytes& out, uint32_t value)
{
    // Writes the most significant byte first, the inverse of bigEndian32.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Assembles length, type, data and CRC. The CRC covers the type and the data but not the length,
// which is why type and data are first gathered in one buffer.
Bytes chunk(const char* type, const Bytes& data)
{
    Bytes out;
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // zlib's crc32 started from 0 gives the CRC-32 that PNG chunks carry.
    putBigEndian32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    return out;
}

// Compression method, filter method and interlace are written as 0.
Bytes ihdr(uint32_t width, uint32_t height, int depth, int colorType)
{
    Bytes data;
    putBigEndian32(data, width);
    putBigEndian32(data, height);
    data.insert(data.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), 0, 0, 0});
    return chunk("IHDR", data);
}

// A PNG of the given header, extra chunks, and rows of zero bytes.
Bytes handMadePng(uint32_t width, uint32_t height, int depth, int colorType, const Bytes& extra = {},
                  size_t rowBytes = 0)
{
    // The 8-byte PNG signature.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes header = ihdr(width, height, depth, colorType);
    png.insert(png.end(), header.begin(), header.end());
    png.insert(png.end(), extra.begin(), extra.end());
    // Each row is one filter byte (0, none) plus rowBytes zero bytes, capped at 64 KiB so a header
    // claiming a huge picture still makes a small file. With the default rowBytes of 0 a row is
    // only its filter byte: a height of 16000 gives 16000 bytes, far short of what the header
    // claims.
    const Bytes raw(std::min<size_t>((rowBytes + 1) * height, 1 << 16), 0);
    // compress needs room for its worst case, so the buffer starts at compressBound and is cut to
    // the length compress reports.
    Bytes compressed(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(compressed.size());
    EXPECT_EQ(compress(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    compressed.resize(size);
    // The image data goes in a single IDAT chunk, then an empty IEND ends the file.
    for (const Bytes& c : {chunk("IDAT", compressed), chunk("IEND", {})})
        png.insert(png.end(), c.begin(), c.end());
    return png;
}

// ---------------------------------------------------------- real files

// What cv::imread(IMREAD_UNCHANGED) gives for a PNG: 1-, 2- and 4-bit gray
// widened to 8 bits, gray + alpha as BGRA, colour as BGR(A), a palette
// expanded to BGR, 16-bit samples kept.
cv::Mat asImreadWould(const TxImage* image)
{
    const TxPixelFormat format = formatOf(image);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(TxImageGetWidth(image, &width), TX_OK);
    EXPECT_EQ(TxImageGetHeight(image, &height), TX_OK);
    const int model = TX_PIXEL_FORMAT_COLOR_MODEL(format);
    const bool alpha = TX_PIXEL_FORMAT_ALPHA_KIND(format) != 0;
    const int bits = TX_PIXEL_FORMAT_BITS_PER_CHANNEL(format);
    const bool indexed = TX_PIXEL_FORMAT_IS_INDEXED(format);
    // Gray without alpha gives one channel, anything with alpha four, everything else three; so
    // gray with alpha is widened to BGRA, as imread does.
    const int channels = model == TX_COLOR_MODEL_GRAYSCALE && !alpha ? 1 : alpha ? 4 : 3;
    // Only 16-bit samples stay 16-bit; every other depth is compared as 8 bits.
    const int depth = bits == 16 ? CV_16U : CV_8U;
    cv::Mat mat(static_cast<int>(height), static_cast<int>(width), CV_MAKETYPE(depth, channels));
    const Bytes palette = indexed ? paletteOf(image) : Bytes();
    uint8_t value[16] = {};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The pixel buffer is cleared for each pixel, so bytes a narrow format does not write
            // read as 0.
            std::memset(value, 0, sizeof value);
            EXPECT_EQ(TxImageGetPixel(image, x, y, value), TX_OK);
            // Samples narrower than 8 bits are scaled to 0..255 by value * 255 / max: at 2 bits
            // the max is 3, so 2 becomes 170.
            const int maxValue = (1 << std::min(bits, 8)) - 1;
            auto sample = [&](int c) -> int {
                // 16-bit samples are joined from two bytes, low byte first.
                if (bits == 16)
                    return value[2 * c] | (value[2 * c + 1] << 8);
                return bits < 8 ? value[c] * 255 / maxValue : value[c];
            };
            int bgra[4];
            if (model == TX_COLOR_MODEL_GRAYSCALE) {
                bgra[0] = bgra[1] = bgra[2] = sample(0);
                // When there is no alpha the fourth value is set but never stored, since the Mat
                // then has fewer channels.
                bgra[3] = alpha ? sample(1) : 0;
            } else {
                // Colour images are read R, G, B and stored B, G, R, OpenCV's channel order.
                bgra[0] = sample(2);
                bgra[1] = sample(1);
                bgra[2] = sample(0);
                bgra[3] = alpha ? sample(3) : 0;
            }
            for (int c = 0; c < channels; ++c) {
                if (depth == CV_16U)
                    mat.ptr<uint16_t>(static_cast<int>(y))[x * channels + c] = static_cast<uint16_t>(bgra[c]);
                else
                    mat.ptr<uint8_t>(static_cast<int>(y))[x * channels + c] = static_cast<uint8_t>(bgra[c]);
            }
        }
    }
    return mat;
}

void expectSameAsOpenCv(const TxImage* image, const std::string& path)
{
    // IMREAD_UNCHANGED keeps OpenCV from adding or dropping channels or depth, so the mapping in
    // asImreadWould has to match it exactly.
    const cv::Mat peer = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(peer.empty());
    const cv::Mat mine = asImreadWould(image);
    // Types are checked first, since norm needs matching depth and channel count; an infinity norm
    // of 0 then means every sample is equal.
    ASSERT_EQ(mine.type(), peer.type());
    EXPECT_EQ(cv::norm(mine, peer, cv::NORM_INF), 0.0);
}

TEST(PngRealFiles, DecodeExactlyAsOpenCv)
{
    // Runs over every installed .png sample and skips the test when none is found.
    const std::vector<std::string> names = samplesEndingIn(".png");
    if (names.empty())
        GTEST_SKIP() << "opencv-doc samples not installed";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = samplePath(name);
        TxImage* raw = nullptr;
        TxPngInfo info{};
        ASSERT_EQ(TxPngLoadImageFromFileExA(path.c_str(), &info, &raw), TX_OK);
        const tx::ImagePtr image(raw);
        uint32_t width = 0;
        ASSERT_EQ(TxImageGetWidth(image.get(), &width), TX_OK);
        // The info block filled by the Ex loader must report the same width as the decoded image.
        EXPECT_EQ(info.Width, width);
        expectSameAsOpenCv(image.get(), path);
    }
}

TEST(PngRealFiles, PaletteAndResolutionOfSamples)
{
    TX_REQUIRE_SAMPLE("imageTextN.png");
    const std::string path = samplePath("imageTextN.png");
    const Bytes file = readBytes(path);
    const tx::ImagePtr image = loadPngBytes(file);
    EXPECT_EQ(formatOf(image.get()), txpfRgbIndexed8);
    // An 8-bit palette picture keeps the file's PLTE bytes unchanged as its palette.
    EXPECT_EQ(paletteOf(image.get()), chunkData(file, "PLTE"));
    const Bytes phys = chunkData(file, "pHYs");
    ASSERT_EQ(phys.size(), 9u);
    // A unit byte of 1 means the pHYs values are pixels per metre.
    ASSERT_EQ(phys[8], 1) << "metres";
    // Pixels per metre times 2.54 (the float constant widened to double) is a hundred times the
    // dots per inch; adding 0.5 and truncating rounds it, and dividing by 100 leaves two decimals.
    // 2835 ppm gives 7200.9, rounded to 7201, so 72.01, the value expected for the 2835 ppm
    // fixture.
    const float expected = static_cast<float>(
        std::trunc(bigEndian32(phys.data()) * static_cast<double>(2.54f) + 0.5) / 100);
    EXPECT_EQ(resolutionOf(image.get()).first, expected);
}

// ------------------------------------------------------------ fixtures

struct FixtureRow {
    const char* name;
    TxPixelFormat format;
};

TEST(PngDecoding, EveryColourTypeAndDepth)
{
    // Every fixture is 37 x 23 pixels; each row names the format its colour type and depth must
    // load into.
    const FixtureRow rows[] = {
        {"gray1.png", txpfMonochrome},
        {"gray2.png", 0x101001},
        {"gray4.png", 0x201001},
        {"gray8.png", txpfGrayscale},
        {"gray16.png", 0x401001},
        {"graya8.png", 0x302101},
        {"graya16.png", 0x402101},
        {"rgb8.png", txpfRgb},
        {"rgb16.png", txpfRgb48},
        {"rgba8.png", txpfRgbAlpha},
        {"rgba16.png", txpfRgbAlpha64},
        {"palette1.png", txpfRgbIndexed1},
        {"palette2.png", txpfRgbIndexed2},
        {"palette4.png", txpfRgbIndexed4},
        {"palette8.png", txpfRgbIndexed8},
        {"rgb8_interlaced.png", txpfRgb},
    };
    for (const FixtureRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes file = readBytes(jpegPngFixture(row.name));
        const tx::ImagePtr image = loadPngBytes(file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(formatOf(image.get()), row.format);
        uint32_t width = 0, height = 0;
        ASSERT_EQ(TxImageGetWidth(image.get(), &width), TX_OK);
        ASSERT_EQ(TxImageGetHeight(image.get(), &height), TX_OK);
        EXPECT_EQ(width, 37u);
        EXPECT_EQ(height, 23u);
        if (TX_PIXEL_FORMAT_IS_INDEXED(row.format)) {
            // Indexed fixtures must carry the file's own palette bytes, not a widened or padded
            // one.
            EXPECT_EQ(paletteOf(image.get()), chunkData(file, "PLTE")) << "the file's own palette";
        }
        expectSameAsOpenCv(image.get(), jpegPngFixture(row.name));
    }
}

TEST(PngDecoding, InterlacedLoadsAsPlain)
{
    const tx::ImagePtr plain = loadPngBytes(readBytes(jpegPngFixture("rgb8.png")));
    const tx::ImagePtr interlaced = loadPngBytes(readBytes(jpegPngFixture("rgb8_interlaced.png")));
    // Interlacing only changes the order of the stored data, so the rows must match the plain file
    // row for row.
    EXPECT_EQ(imageRows(interlaced.get()), imageRows(plain.get()));
}

TEST(PngDecoding, SixteenBitSamplesInMachineOrder)
{
    const tx::ImagePtr image = loadPngBytes(readBytes(jpegPngFixture("gray16_1234.png")));
    uint16_t first = 0, last = 0;
    ASSERT_EQ(TxImageGetPixel(image.get(), 0, 0, &first), TX_OK);
    ASSERT_EQ(TxImageGetPixel(image.get(), 2, 1, &last), TX_OK);
    // The fixture's first sample is the bytes 12 34 in the file; read back as a native 16-bit
    // value it must be 0x1234.
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(last, 0x00FF);
}

TEST(PngDecoding, ResolutionFromPhysicalSize)
{
    const tx::ImagePtr withPhys = loadPngBytes(readBytes(jpegPngFixture("rgb8_2835ppm.png")));
    EXPECT_EQ(resolutionOf(withPhys.get()), std::make_pair(72.01f, 72.01f));
    const tx::ImagePtr without = loadPngBytes(readBytes(jpegPngFixture("rgb8_nophys.png")));
    EXPECT_EQ(resolutionOf(without.get()), std::make_pair(0.0f, 0.0f));
    // A physical size without unit is an aspect ratio only.
    Bytes phys;
    // Both axes are 2835 per unit, and the unit byte after them is 0, not 1.
    putBigEndian32(phys, 2835);
    putBigEndian32(phys, 2835);
    phys.push_back(0);
    // A 2 x 2 gray 8-bit picture whose rows hold 2 data bytes, with the pHYs chunk placed right
    // after IHDR.
    const tx::ImagePtr aspect = loadPngBytes(handMadePng(2, 2, 8, 0, chunk("pHYs", phys), 2));
    EXPECT_EQ(resolutionOf(aspect.get()), std::make_pair(0.0f, 0.0f));
}

TEST(PngDecoding, EveryLoadFormGivesTheSameImage)
{
    const std::string path = jpegPngFixture("palette4.png");
    const Bytes bytes = readBytes(path);
    const tx::ImagePtr reference = loadPngBytes(bytes);
    const auto expected = imageRows(reference.get());
    TxImage* image = nullptr;
    // One info block serves both Ex loaders; only the file load is checked for height, 23, the
    // fixture's.
    TxPngInfo info{};
    ASSERT_EQ(TxPngLoadImageFromFileW(widen(path).c_str(), &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    ASSERT_EQ(TxPngLoadImageFromFileA(path.c_str(), &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    ASSERT_EQ(TxPngLoadImageFromFileExW(widen(path).c_str(), &info, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    EXPECT_EQ(info.Height, 23u);
    // The memory Ex form also takes a null info pointer.
    ASSERT_EQ(TxPngLoadImageFromMemoryEx(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    HTxStream raw = nullptr;
    ASSERT_EQ(TxMemoryStreamCreateFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw), TX_OK);
    const tx::StreamPtr stream(raw);
    ASSERT_EQ(TxPngLoadImageEx(stream.get(), &info, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    // The first load has consumed the stream, so it is rewound before the registry procedure reads
    // it again.
    ASSERT_EQ(TxStreamSetPosition(stream.get(), 0), TX_OK);
    ASSERT_EQ(TxPngReadImageProc(stream.get(), nullptr, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
}

// ----------------------------------------------------------- bad input

TEST(PngDecoding, BadInputGivesCodeAndNoImage)
{
    const TempDir scratch;
    const Bytes good = readBytes(jpegPngFixture("rgb8.png"));
    Bytes badCrc = good;
    badCrc[29] ^= 0x01;  // last byte of IHDR's CRC
    const Bytes signature(good.begin(), good.begin() + 8);
    // A palette of four entries, 3 bytes each, every byte 0x80: the most a 2-bit index can reach.
    const Bytes plte = chunk("PLTE", Bytes(3 * 4, 0x80));
    const BadInputRow rows[] = {
        {"empty", {}, TX_ERROR_GENERAL},
        {"signature only", signature, TX_ERROR_GENERAL},
        {"not a PNG", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, TX_ERROR_GENERAL},
        {"IHDR CRC wrong", badCrc, TX_ERROR_GENERAL},
        {"cut before the image data", Bytes(good.begin(), good.begin() + 40), TX_ERROR_GENERAL},
        {"cut inside the image data", Bytes(good.begin(), good.end() - 30), TX_ERROR_GENERAL},
        {"zero width", handMadePng(0, 4, 8, 0), TX_ERROR_GENERAL},
        {"width 2^31", handMadePng(0x80000000u, 1, 8, 0), TX_ERROR_GENERAL},
        {"colour type 5", handMadePng(4, 4, 8, 5, {}, 4), TX_ERROR_GENERAL},
        {"gray + alpha of 4 bits", handMadePng(4, 4, 4, 4, {}, 4), TX_ERROR_GENERAL},
        {"palette image without palette", handMadePng(4, 4, 8, 3, {}, 4), TX_ERROR_GENERAL},
        // libpng would keep the first four entries silently; an image cannot
        // hold more entries than its indices reach, so the file is refused.
        {"2-bit palette of five entries", readBytes(jpegPngFixture("palette2_five_entries.png")),
         TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {"2-bit palette of four entries", handMadePng(4, 1, 2, 3, plte, 1), TX_OK},
        // Beyond what an image can hold: refused before any allocation.
        {"1000000 x 1000000 RGBA 16", handMadePng(1000000, 1000000, 16, 6), TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        // 131076 bytes a row times 32768 rows wraps to 128 KB in 32 bits.
        {"size wrapping in 32 bits", handMadePng(43692, 32768, 8, 2), TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        // 9 * 10^8 pixels, beyond the decoders' limit of 2^28, in a file of
        // less than a hundred bytes.
        {"30000 x 30000 RGB", handMadePng(30000, 30000, 8, 2), TX_ERROR_GENERAL},
    };
    // Each row's bytes go through loadPng; the row's code must come back, and an image only on
    // TX_OK.
    expectCodes(loadPng, rows);
    TxImage* image = nullptr;
    // A null stream or a null output pointer is refused before any reading.
    EXPECT_EQ(TxPngLoadImage(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngLoadImage(TxStreamGetNull(), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngLoadImageFromMemory(nullptr, 10, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngLoadImageFromFileA(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    // A missing file is reported with the platform-error code, not the decoder's general error.
    EXPECT_EQ(TxPngLoadImageFromFileW(widen(scratch.file("missing.png")).c_str(), &image), TX_ERROR_WIN32);
}

// A chunk header that claims 1.6 GB, and then the file ends. libpng would
// allocate and clear a buffer of the claimed length for the ancillary chunks
// it knows; the decoder skips those it does not use, unread.
TEST(PngDecoding, ChunkClaimingGigabytesAsksForNoMemory)
{
    // ru_maxrss is the peak resident size in kilobytes on Linux; because it is a peak, memory
    // taken and freed during the loads still shows.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    // Chunk types the decoder does not use, one of them unknown to PNG (lower-case first letter:
    // ancillary), so each is skipped.
    for (const char* type : {"sPLT", "iCCP", "zTXt", "iTXt", "tEXt", "eXIf", "sCAL", "abCd"}) {
        Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const Bytes header = ihdr(13, 11, 8, 2);
        png.insert(png.end(), header.begin(), header.end());
        // The claimed length is 0x60000000 bytes, yet only 16 bytes follow, so every file must
        // fail with the general error.
        putBigEndian32(png, 0x60000000u);
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), 16, 0x20);
        tx::ImagePtr image;
        EXPECT_EQ(loadFromBytes(loadPng, png, &image), TX_ERROR_GENERAL) << type;
    }
    getrusage(RUSAGE_SELF, &usage);
    // 64 * 1024 kilobytes allows 64 MB of growth, far below the claimed length.
    EXPECT_LT(usage.ru_maxrss - before, 64 * 1024) << "kilobytes";
}

// A header within the pixel limit (16000 x 16000 RGB, 768 MB) whose data ends
// before its first row does: the image is made only once that row decodes, so
// the file fails without taking the memory its header asks for.
TEST(PngDecoding, ImageIsMadeOnlyAfterTheFirstRowDecodes)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    // Rows of 16000 * 3 + 1 bytes, so the 16000 bytes of data cover about a third of the first
    // row; the header asks for 16000 * 16000 * 3 = 768,000,000 bytes.
    const Bytes png = handMadePng(16000, 16000, 8, 2);   // 16000 zero bytes of data: a third of a row
    tx::ImagePtr image;
    EXPECT_EQ(loadFromBytes(loadPng, png, &image), TX_ERROR_GENERAL);
    EXPECT_EQ(image, nullptr);
    getrusage(RUSAGE_SELF, &usage);
    // A 16 MB allowance: allocating the full image would raise the peak far beyond it.
    EXPECT_LT(usage.ru_maxrss - before, 16 * 1024) << "kilobytes";
}

TEST(PngDecoding, FailingStreamGivesCode)
{
    // The helper's stream is built over the bytes of a valid file; the decoder must turn its
    // failure into the general error and leave no image.
    const tx::StreamPtr stream = FailingStream::create(true, false, readBytes(jpegPngFixture("rgb8.png")));
    TxImage* image = nullptr;
    EXPECT_EQ(TxPngLoadImage(stream.get(), &image), TX_ERROR_GENERAL);
    EXPECT_EQ(image, nullptr);
}

// Every prefix and random bit flips of real files: a code, never a crash,
// and an image only on success (the sanitizer build checks for leaks).
TEST(PngDecoding, TruncationsAndBitFlipsOfRealFiles)
{
    struct Source {
        std::string path;
        // The prefix step; 97 for box.png takes fewer of its prefixes.
        size_t step;
    };
    // The two fixtures always run; the two samples join only when installed.
    std::vector<Source> sources = {{jpegPngFixture("palette4.png"), 1}, {jpegPngFixture("rgba16.png"), 1}};
    for (const char* name : {"templ.png", "box.png"}) {
        if (haveSample(name))
            sources.push_back({samplePath(name), std::string(name) == "box.png" ? 97u : 1u});
    }
    for (const Source& source : sources) {
        SCOPED_TRACE(source.path);
        const Bytes file = readBytes(source.path);
        // The decoder reads up to the end of the image data, and no further.
        const size_t imageDataEnd = endOfImageData(file);
        for (size_t length : prefixLengths(file.size(), 64, source.step)) {
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            // Prefixes that reach the end of the image data may decode, as the chunks after it are
            // never read, so only a code and no leak are required there.
            if (length >= imageDataEnd) {
                expectCodeAndNoLeak(loadPng, prefix, "prefix of " + std::to_string(length));
                continue;
            }
            tx::ImagePtr image;
            // Shorter prefixes lack image data and must fail with the general error and no image.
            EXPECT_EQ(loadFromBytes(loadPng, prefix, &image), TX_ERROR_GENERAL) << length;
            EXPECT_EQ(image, nullptr) << length;
        }
        int index = 0;
        // Each variant with flipped bits must give some code, never a crash, and leak nothing.
        for (const Bytes& flipped : bitFlipped(file, 300))
            expectCodeAndNoLeak(loadPng, flipped, "bit flips #" + std::to_string(index++));
    }
}

// ---------------------------------------------------------------- saving

struct RoundTripRow {
    const char* what;
    TxPixelFormat format;
    int32_t paletteLength;
    // The IHDR colour type and bit depth the saved file must carry.
    int colorType;
    int bitDepth;
};

// Palette lengths 2, 3, 16 and 200 each fit the indices of their depth: 2^1, 2^2, 2^4 and 2^8
// entries.
const RoundTripRow kRoundTrips[] = {
    {"gray 1", txpfMonochrome, 0, 0, 1},
    {"gray 2", 0x101001, 0, 0, 2},
    {"gray 4", 0x201001, 0, 0, 4},
    {"gray 8", txpfGrayscale, 0, 0, 8},
    {"gray 16", 0x401001, 0, 0, 16},
    {"gray + alpha 8", 0x302101, 0, 4, 8},
    {"gray + alpha 16", 0x402101, 0, 4, 16},
    {"RGB 8", txpfRgb, 0, 2, 8},
    {"RGB 16", txpfRgb48, 0, 2, 16},
    {"RGBA 8", txpfRgbAlpha, 0, 6, 8},
    {"RGBA 16", txpfRgbAlpha64, 0, 6, 16},
    {"palette 1", txpfRgbIndexed1, 2, 3, 1},
    {"palette 2", txpfRgbIndexed2, 3, 3, 2},
    {"palette 4", txpfRgbIndexed4, 16, 3, 4},
    {"palette 8", txpfRgbIndexed8, 200, 3, 8},
};

TEST(PngEncoding, RoundTripOfEveryColourTypeAndDepth)
{
    const TempDir scratch;
    // pngcheck is optional; without it the files are still reloaded and compared with OpenCV.
    const bool check = toolAvailable("pngcheck");
    for (int32_t interlace : {0, 1}) {
        for (const RoundTripRow& row : kRoundTrips) {
            SCOPED_TRACE(std::string(row.what) + (interlace ? " interlaced" : ""));
            // 254 pixels per inch are 10000 per metre: a resolution that survives the trip.
            const tx::ImagePtr image = makeImage(row.format, 13, 7, row.paletteLength, 254.0f);
            const auto before = imageRows(image.get());
            // Level 6, once plain and once interlaced, as the outer loop picks.
            const Bytes png = savePng(image.get(), 6, interlace);
            // Saving must not alter the caller's pixels.
            EXPECT_EQ(imageRows(image.get()), before) << "the caller's image is left as it was";
            const PngHeader header = headerOf(png);
            EXPECT_EQ(header.colorType, row.colorType);
            EXPECT_EQ(header.bitDepth, row.bitDepth);
            EXPECT_EQ(header.interlace, interlace);
            const tx::ImagePtr loaded = loadPngBytes(png);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(formatOf(loaded.get()), row.format);
            EXPECT_EQ(imageRows(loaded.get()), before);
            EXPECT_EQ(paletteOf(loaded.get()), paletteOf(image.get()));
            // 254 dpi is exactly 10000 pixels per metre, so the stored integer converts back to
            // 254 with nothing lost.
            EXPECT_EQ(resolutionOf(loaded.get()), std::make_pair(254.0f, 254.0f));
            if (check) {
                // Each row and interlace mode gets its own file, named by the row's index in the
                // table, so a refusal names the file that failed.
                const std::string path = scratch.file(std::string("check_") + std::to_string(&row - kRoundTrips) + "_" +
                                                  std::to_string(interlace) + ".png");
                writeBytes(path, png);
                EXPECT_EQ(runCommand("pngcheck -q '" + path + "' >/dev/null"), 0) << "pngcheck refused " << path;
            }
            // The OpenCV peer file is rewritten on every pass.
            const std::string path = scratch.file("peer.png");
            writeBytes(path, png);
            expectSameAsOpenCv(image.get(), path);
        }
    }
}

struct ConversionRow {
    const char* what;
    TxPixelFormat format;
    int32_t paletteLength;
    TxPixelFormat writtenAs;  // the format the file loads into
};

// Formats PNG cannot hold are written through a converted copy; the file then
// holds exactly what the image library's own conversion gives.
TEST(PngEncoding, FormatsPngCannotHoldAreConvertedFirst)
{
    const ConversionRow rows[] = {
        {"premultiplied RGBA", txpfRgbPremultipliedAlpha, 0, txpfRgbAlpha},
        {"premultiplied RGBA 64", txpfRgbPremultipliedAlpha64, 0, txpfRgbAlpha64},
        {"planar RGB", 0x10303003, 0, txpfRgb},
        {"planar RGBA 16", 0x10404103, 0, txpfRgbAlpha64},
        {"float gray", 0x521001, 0, 0x401001},
        {"gray 32", 0x501001, 0, 0x401001},
        {"RGB 64", 0x603003, 0, txpfRgb48},
        {"palette of 16-bit entries", 0x4403003, 7, txpfRgb},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.what);
        const tx::ImagePtr image = makeImage(row.format, 11, 5, row.paletteLength);
        // Planar images are not compared before and after, since imageRows is not used on them;
        // before stays empty.
        const bool planar = TX_PIXEL_FORMAT_IS_PLANAR(row.format);
        const auto before = planar ? std::vector<Bytes>() : imageRows(image.get());
        const Bytes png = savePng(image.get());
        if (!planar) {
            EXPECT_EQ(imageRows(image.get()), before) << "the caller's image is left as it was";
        }
        const tx::ImagePtr loaded = loadPngBytes(png);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(formatOf(loaded.get()), row.writtenAs);
        TxImage* converted = nullptr;
        // The expected pixels come from the library's own conversion to the format the file loads
        // into, so the test checks only that the saver converts the same way.
        ASSERT_EQ(TxImageCreateFromImage(row.writtenAs, 0, image.get(), &converted), TX_OK);
        EXPECT_EQ(imageRows(loaded.get()), imageRows(tx::ImagePtr(converted).get()));
    }
}

TEST(PngEncoding, NonDefaultRangeIsWrittenAsConverted)
{
    const uint8_t minimum = 0, maximum = 127;
    TxImage* raw = nullptr;
    // A gray image whose range is 0..127 instead of the format's full range.
    ASSERT_EQ(TxImageCreateEx(txpfGrayscale, &minimum, &maximum, nullptr, 0, 4, 1, 0, 0.0f, 0.0f, &raw), TX_OK);
    const tx::ImagePtr image(raw);
    // Pixels 0, 40, 80 and 120, all within 0..127.
    for (uint32_t x = 0; x < 4; ++x)
        ASSERT_EQ(TxImageSetGrayscalePixel(image.get(), x, 0, static_cast<int32_t>(x * 40)), TX_OK);
    const tx::ImagePtr loaded = loadPngBytes(savePng(image.get()));
    uint8_t last = 0;
    ASSERT_EQ(TxImageGetGrayscalePixel(loaded.get(), 3, 0, &last), TX_OK);
    EXPECT_EQ(last, 241) << "120 of 0..127 is 241 of 0..255";
}

TEST(PngEncoding, RefusesWhatItCannotWrite)
{
    TxImage* raw = nullptr;
    // A format created with no colour model to save, for which TxPngCanSave must return
    // NOT_SUPPORTED rather than a result of 0.
    ASSERT_EQ(TxImageCreate(0x302000, 4, 4, 0, 0.0f, 0.0f, &raw), TX_OK);
    const tx::ImagePtr noColour(raw);
    const tx::ImagePtr alphaPalette = makeImage(txpfRgbAlphaIndexed8, 4, 4, 2);
    const tx::ImagePtr rgb = makeImage(txpfRgb, 4, 4);
    int result = 0;
    // Interlace 0 and level 6, in the struct's field order.
    const TxPngSaveOptions options{0, 6};
    ASSERT_EQ(TxPngCanSave(rgb.get(), &result, &options), TX_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(TxPngCanSave(noColour.get(), &result, &options), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxPngSaveImage(noColour.get(), 6, TxStreamGetNull()), TX_ERROR_NOT_SUPPORTED);
    // libpng refuses a palette with alpha in its header check, and a level zlib does not know.
    EXPECT_EQ(TxPngSaveImage(alphaPalette.get(), 6, TxStreamGetNull()), TX_ERROR_GENERAL);
    // Levels 10 and -2 lie outside the levels zlib takes, and the save must fail with the general
    // error.
    EXPECT_EQ(TxPngSaveImage(rgb.get(), 10, TxStreamGetNull()), TX_ERROR_GENERAL);
    EXPECT_EQ(TxPngSaveImage(rgb.get(), -2, TxStreamGetNull()), TX_ERROR_GENERAL);

    // Every required pointer of every save form is checked, each giving the null-argument code.
    EXPECT_EQ(TxPngCanSave(nullptr, &result, &options), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngCanSave(rgb.get(), nullptr, &options), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngCanSave(rgb.get(), &result, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngSaveImage(nullptr, 6, TxStreamGetNull()), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngSaveImage(rgb.get(), 6, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngSaveImageEx(rgb.get(), nullptr, TxStreamGetNull()), TX_ERROR_NULL_ARGUMENT);
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(TxPngSaveImageToMemory(rgb.get(), 6, nullptr, &size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngSaveImageToMemory(rgb.get(), 6, &block, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxPngSaveImageToFileW(rgb.get(), 6, nullptr), TX_ERROR_NULL_ARGUMENT);
}

struct PhysRow {
    // Horizontal and vertical dots per inch given to the image.
    float resolution[2];
    // Whether a pHYs chunk must appear; it is written only when both values are above zero.
    bool written;
    // The pixels-per-metre values expected in the chunk, rounded: 300 dpi is 11811.02, giving
    // 11811, and 150 dpi is 5905.5, giving 5906.
    uint32_t value[2];
};

TEST(PngEncoding, ResolutionBecomesPhysicalSizeInMetres)
{
    const TempDir scratch;
    const PhysRow rows[] = {
        {{72.0f, 72.0f}, true, {2835, 2835}},
        {{300.0f, 150.0f}, true, {11811, 5906}},
        {{0.0f, 0.0f}, false, {}},
        {{72.0f, 0.0f}, false, {}},  // both or none
        // PNG's integers stop at 2^31 - 1: a resolution beyond is stored as 0.
        {{6.0e7f, 6.0e7f}, true, {0, 0}},
        {{1.0e30f, 72.0f}, true, {0, 2835}},
    };
    const bool check = toolAvailable("pngcheck");
    for (const PhysRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.resolution[0]));
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageCreate(txpfGrayscale, 3, 3, 0, row.resolution[0], row.resolution[1], &raw), TX_OK);
        const tx::ImagePtr image(raw);
        const Bytes png = savePng(image.get());
        bool found = false;
        const Bytes phys = chunkData(png, "pHYs", &found);
        // A chunk must appear exactly when the row expects one.
        ASSERT_EQ(found, row.written);
        if (found) {
            ASSERT_EQ(phys.size(), 9u);
            EXPECT_EQ(bigEndian32(&phys[0]), row.value[0]);
            EXPECT_EQ(bigEndian32(&phys[4]), row.value[1]);
            // The unit byte is always 1 when written, so the values are per metre.
            EXPECT_EQ(phys[8], 1);
        }
        if (check) {
            const std::string path = scratch.file("phys.png");
            writeBytes(path, png);
            EXPECT_EQ(runCommand("pngcheck -q '" + path + "' >/dev/null"), 0);
        }
    }
}

TEST(PngEncoding, CompressionLevels)
{
    // The installed sample is used when present, otherwise a 200 x 100 patterned image.
    const tx::ImagePtr image =
        haveSample("graf1.png") ? loadPngBytes(readBytes(samplePath("graf1.png"))) : makeImage(txpfRgb, 200, 100);
    const Bytes stored = savePng(image.get(), 0);
    // After the two bytes of the zlib header, the first deflate block says
    // whether it is stored (type 00 in bits 1 and 2).
    const Bytes idat = chunkData(stored, "IDAT");
    ASSERT_GT(idat.size(), 3u);
    // The deflate block header's lowest bit is BFINAL and the next two are BTYPE; a zero under
    // mask 0x06 means the level 0 stream is stored, not compressed.
    EXPECT_EQ(idat[2] & 0x06, 0);
    const size_t level6 = savePng(image.get(), 6).size();
    const size_t level9 = savePng(image.get(), 9).size();
    // Level 9 is not larger than level 6, and level 6 is smaller than the stored stream, which
    // must still decode to the same rows.
    EXPECT_LE(level9, level6);
    EXPECT_LT(level6, stored.size());
    EXPECT_EQ(imageRows(loadPngBytes(stored).get()), imageRows(image.get()));
}

TEST(PngEncoding, PalettePngKeepsItsDepthAndPalette)
{
    const Bytes file = readBytes(jpegPngFixture("palette4.png"));
    const tx::ImagePtr image = loadPngBytes(file);
    EXPECT_EQ(formatOf(image.get()), txpfRgbIndexed4);
    const Bytes saved = savePng(image.get());
    // A 4-bit palette picture is saved back with colour type 3 and depth 4, not widened to 8.
    const PngHeader header = headerOf(saved);
    EXPECT_EQ(header.colorType, 3);
    EXPECT_EQ(header.bitDepth, 4);
    EXPECT_EQ(chunkData(saved, "PLTE"), chunkData(file, "PLTE"));
}

TEST(PngEncoding, EverySaveFormWritesTheSameBytes)
{
    const TempDir scratch;
    const tx::ImagePtr image = makeImage(txpfRgbAlpha, 21, 13, 0, 96.0f);
    // Level 3 without interlace is the reference every other save form must match byte for byte.
    const Bytes expected = savePng(image.get(), 3);
    const TxPngSaveOptions options{0, 3};
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(TxPngSaveImageToMemory(image.get(), 3, &block, &size), TX_OK);
    EXPECT_EQ(takeBlock(block, size), expected);
    const std::string path = scratch.file("forms.png");
    ASSERT_EQ(TxPngSaveImageToFileA(image.get(), 3, path.c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);
    ASSERT_EQ(TxPngSaveImageToFileW(image.get(), 3, widen(path).c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);
    // The file forms write to the same path each time; each write replaces the previous file,
    // which is read back before the next.
    ASSERT_EQ(TxPngSaveImageToFileExA(image.get(), &options, path.c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);
    ASSERT_EQ(TxPngSaveImageToFileExW(image.get(), &options, widen(path).c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);

    HTxStream raw = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&raw), TX_OK);
    const tx::StreamPtr stream(raw);
    ASSERT_EQ(TxPngSaveImage(image.get(), 3, stream.get()), TX_OK);
    // The detached buffer goes to takeBlock, as a block from the memory saver does.
    ASSERT_EQ(TxMemoryStreamDetachBuffer(stream.get(), &block, &size), TX_OK);
    EXPECT_EQ(takeBlock(block, size), expected);

    // The registry's procedure writes non-interlaced at level 6.
    ASSERT_EQ(TxMemoryStreamCreate(&raw), TX_OK);
    const tx::StreamPtr registryStream(raw);
    ASSERT_EQ(TxPngSaveImageProc(image.get(), registryStream.get()), TX_OK);
    ASSERT_EQ(TxMemoryStreamDetachBuffer(registryStream.get(), &block, &size), TX_OK);
    EXPECT_EQ(takeBlock(block, size), savePng(image.get(), 6));
}

TEST(PngEncoding, FailingStreamGivesCode)
{
    const tx::ImagePtr image = makeImage(txpfRgb, 64, 64);
    // The helper's stream fails on writing, and the save must report the general error.
    const tx::StreamPtr stream = FailingStream::create(false, true);
    EXPECT_EQ(TxPngSaveImage(image.get(), 6, stream.get()), TX_ERROR_GENERAL);
}

}  // namespace
