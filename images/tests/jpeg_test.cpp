// The JPEG codec: real files against OpenCV's decoder, our files against
// libjpeg-turbo's own cjpeg and djpeg, resolutions both ways, and damaged or
// hostile input.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "files_test_support.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using namespace tx::test;

// Has the signature that the memory-loading helpers (loadFromBytes, expectCodes,
// expectCodeAndNoLeak) take, so every bad-input and round-trip test reaches the JPEG decoder
// through plain memory.
TxResultCode loadJpeg(const void* p, uint32_t n, TxImage** ph)
{
    return TxJpegLoadImageFromMemory(p, n, ph);
}

// Holds the result code, the owned image and the info of one file load together, so a test can
// check all three even when the load fails.
struct Loaded {
    TxResultCode result;
    tx::ImagePtr image;
    TxJpegInfo info;
};

// Loads through the Ex form so the info is filled as well; the image pointer is handed to the
// ImagePtr whether or not the load succeeded.
Loaded loadJpegFile(const std::string& path)
{
    Loaded loaded{};
    // Marker values: FixturesByKind checks that Width still reads 0xDEAD after a failed load,
    // which proves the loader wrote nothing to the info.
    loaded.info = {0xDEAD, 0xBEEF};
    TxImage* image = nullptr;
    loaded.result = TxJpegLoadImageFromFileExA(path.c_str(), &loaded.info, &image);
    // If the loader leaves image null, the smart pointer stays empty, which the failure checks
    // compare with nullptr.
    loaded.image.reset(image);
    return loaded;
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void; on
// failure the test goes on with whatever block and size hold.
Bytes saveJpeg(const TxImage* image, int32_t quality)
{
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(TxJpegSaveImageToMemory(image, quality, &block, &size), TX_OK);
    return takeBlock(block, size);
}

// Gives a deterministic image of the given resolution in both directions, so two calls with equal
// arguments give equal pixels; the byte-for-byte comparisons with cjpeg and between save forms
// depend on this.
tx::ImagePtr makeImage(TxPixelFormat format, uint32_t width, uint32_t height, float resolution = 0.0f)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreate(format, width, height, 0, resolution, resolution, &image), TX_OK);
    void* pixels = nullptr;
    uint32_t stride = 0;
    EXPECT_EQ(TxImageGetPixels(image, &pixels), TX_OK);
    EXPECT_EQ(TxImageGetStride(image, &stride), TX_OK);
    // Fills the whole stride, padding included, whatever the format; e.g. byte i=2 of row y=3 is
    // (14+33)^6 = 47^6 = 41.
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * stride;
        for (uint32_t i = 0; i < stride; ++i)
            row[i] = static_cast<uint8_t>((i * 7 + y * 11) ^ (i * y));
    }
    return tx::ImagePtr(image);
}

// The image as a binary PGM or PPM, the input cjpeg reads.
Bytes toPnm(const TxImage* image)
{
    // Only grayscale gives P5; every other format is written as P6, so callers pass 8-bit gray or
    // RGB images whose rows are already in PNM order. For 37 x 23 RGB the header is "P6\n37
    // 23\n255\n", 13 bytes.
    uint32_t width = 0, height = 0;
    EXPECT_EQ(TxImageGetWidth(image, &width), TX_OK);
    EXPECT_EQ(TxImageGetHeight(image, &height), TX_OK);
    const bool gray = formatOf(image) == txpfGrayscale;
    const std::string header =
        std::string(gray ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes pnm(header.begin(), header.end());
    for (const Bytes& row : imageRows(image))
        pnm.insert(pnm.end(), row.begin(), row.end());
    return pnm;
}

// The pixels of a binary PGM or PPM such as djpeg writes.
Bytes pnmPixels(const Bytes& pnm)
{
    // Skips four whitespace-separated fields (magic, width, height, maxval), leaving at on the
    // single whitespace byte after maxval, which the +1 steps over. For "P6\n37 23\n255\n" at
    // stops at 12 and the pixels start at 13.
    size_t at = 0;
    for (int fields = 0; fields < 4; ++fields) {
        while (at < pnm.size() && std::isspace(pnm[at]))
            ++at;
        while (at < pnm.size() && !std::isspace(pnm[at]))
            ++at;
    }
    return Bytes(pnm.begin() + static_cast<std::ptrdiff_t>(at + 1), pnm.end());
}

// Rows back to back give the same layout as the pixel data of a PNM, which DjpegDecodesWhatWeWrite
// compares against.
Bytes concatRows(const TxImage* image)
{
    Bytes all;
    for (const Bytes& row : imageRows(image))
        all.insert(all.end(), row.begin(), row.end());
    return all;
}

// Copies a file's bytes with its first frame header's size replaced.
Bytes withFrameSize(Bytes jpeg, uint16_t width, uint16_t height)
{
    // Walks marker segments from offset 2, just past the start-of-image marker; each segment's
    // big-endian length counts its own two length bytes but not the marker, hence i += 2 + length
    // (an APP0 of length 16 at i=2 moves i to 20). The bound i + 9 keeps the width bytes at i+7
    // and i+8 inside the file.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        const uint8_t marker = jpeg[i + 1];
        const size_t length = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        // 0xC0 and 0xC2 are the baseline and progressive start-of-frame markers; after the length
        // comes one precision byte at i+4, then height and width, both big-endian.
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            // jpeg was taken by value, so the caller's bytes stay as they were.
            return jpeg;
        }
        i += 2 + length;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// ---------------------------------------------------------- real files

// What cv::imread(IMREAD_UNCHANGED) gives for a JPEG: gray, or BGR.
cv::Mat asImreadWould(const TxImage* image)
{
    // cv::imread gives three-channel colour images in BGR order, so swapping bytes 0 and 2 of each
    // pixel turns our RGB rows into what OpenCV holds.
    uint32_t width = 0, height = 0;
    EXPECT_EQ(TxImageGetWidth(image, &width), TX_OK);
    EXPECT_EQ(TxImageGetHeight(image, &height), TX_OK);
    const bool gray = formatOf(image) == txpfGrayscale;
    cv::Mat mat(static_cast<int>(height), static_cast<int>(width), gray ? CV_8UC1 : CV_8UC3);
    const std::vector<Bytes> rows = imageRows(image);
    for (uint32_t y = 0; y < height; ++y) {
        auto* out = mat.ptr<uint8_t>(static_cast<int>(y));
        // Copies rows[y].size() bytes, which matches the Mat row only while the image rows hold
        // exactly width times channel-count bytes.
        std::memcpy(out, rows[y].data(), rows[y].size());
        if (!gray) {
            for (uint32_t x = 0; x < width; ++x)
                std::swap(out[3 * x], out[3 * x + 2]);
        }
    }
    return mat;
}

// Both decoders run libjpeg-turbo with its default settings (slow integer
// DCT, fancy upsampling), so the pixels must agree exactly.
TEST(JpegRealFiles, DecodeExactlyAsOpenCv)
{
    const std::vector<std::string> names = samplesEndingIn(".jpg");
    if (names.empty())
        GTEST_SKIP() << "opencv-doc samples not installed";
    // Counts grayscale samples so that the final check proves the one-channel path was compared,
    // not only colour files.
    int gray = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = samplePath(name);
        const Loaded ours = loadJpegFile(path);
        ASSERT_EQ(ours.result, TX_OK);
        const cv::Mat peer = cv::imread(path, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(peer.empty());
        EXPECT_EQ(ours.info.Width, static_cast<uint32_t>(peer.cols));
        EXPECT_EQ(ours.info.Height, static_cast<uint32_t>(peer.rows));
        const cv::Mat mine = asImreadWould(ours.image.get());
        ASSERT_EQ(mine.type(), peer.type());
        // An infinity norm of 0 means the largest difference of any sample is zero, so every byte
        // matches.
        EXPECT_EQ(cv::norm(mine, peer, cv::NORM_INF), 0.0);
        gray += peer.channels() == 1 ? 1 : 0;
    }
    EXPECT_GT(gray, 0) << "the samples include grayscale files";
}

// A sample's name and the resolution expected on both axes, in dots per inch.
struct ResolutionRow {
    const char* name;
    float expected;
};

TEST(JpegRealFiles, ResolutionFromJfifDensity)
{
    // The centimetre case is built from the float 2.54 widened to double, times 29, then narrowed,
    // because EXPECT_EQ compares floats exactly and any other rounding order could differ in the
    // last bit.
    const ResolutionRow rows[] = {
        {"aero1.jpg", static_cast<float>(29 * static_cast<double>(2.54f))},  // dots per centimetre
        {"building.jpg", 96.0f},                                             // dots per inch
        {"baboon.jpg", 0.0f},                                                // aspect ratio only
    };
    for (const ResolutionRow& row : rows) {
        TX_REQUIRE_SAMPLE(row.name);
        const std::string path = samplePath(row.name);
        const Loaded loaded = loadJpegFile(path);
        ASSERT_EQ(loaded.result, TX_OK) << row.name;
        EXPECT_EQ(resolutionOf(loaded.image.get()), std::make_pair(row.expected, row.expected)) << row.name;
    }
}

// ------------------------------------------------------------ fixtures

struct FixtureRow {
    // The expected code; the format and resolution are checked only when that code is TX_OK.
    const char* name;
    TxResultCode result;
    TxPixelFormat format;
    float resolution;
};

TEST(JpegDecoding, FixturesByKind)
{
    // Every fixture that loads is 37 x 23, which the loop checks for each of them.
    const FixtureRow rows[] = {
        {"rgb_unit0.jpg", TX_OK, txpfRgb, 0.0f},
        {"rgb_progressive.jpg", TX_OK, txpfRgb, 0.0f},
        {"gray.jpg", TX_OK, txpfGrayscale, 0.0f},
        {"rgb_300dpi.jpg", TX_OK, txpfRgb, 300.0f},
        {"rgb_28dpcm.jpg", TX_OK, txpfRgb, static_cast<float>(28 * static_cast<double>(2.54f))},  // 71.12
        // libjpeg converts no CMYK to RGB.
        {"cmyk.jpg", TX_ERROR_GENERAL, 0, 0.0f},
        // Two components: no colour space is known for them.
        {"two_components.jpg", TX_ERROR_INVALID_FORMAT, 0, 0.0f},
    };
    for (const FixtureRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = loadJpegFile(jpegPngFixture(row.name));
        ASSERT_EQ(loaded.result, row.result);
        // On failure no image may be returned and the info must still hold the marker set by
        // loadJpegFile.
        if (row.result != TX_OK) {
            EXPECT_EQ(loaded.image, nullptr);
            EXPECT_EQ(loaded.info.Width, 0xDEADu) << "info is left alone on failure";
            continue;
        }
        EXPECT_EQ(formatOf(loaded.image.get()), row.format);
        EXPECT_EQ(loaded.info.Width, 37u);
        EXPECT_EQ(loaded.info.Height, 23u);
        EXPECT_EQ(resolutionOf(loaded.image.get()), std::make_pair(row.resolution, row.resolution));
    }
}

TEST(JpegDecoding, EveryLoadFormGivesTheSameImage)
{
    const std::string path = jpegPngFixture("rgb_progressive.jpg");
    const Bytes bytes = readBytes(path);
    // The memory load is the reference; each other entry point must give equal rows.
    tx::ImagePtr reference;
    ASSERT_EQ(loadFromBytes(loadJpeg, bytes, &reference), TX_OK);
    const auto expected = imageRows(reference.get());

    // image is reused for every form; each result is wrapped in a temporary ImagePtr inside the
    // check, so it is released at the end of that statement.
    TxImage* image = nullptr;
    ASSERT_EQ(TxJpegLoadImageFromFileW(widen(path).c_str(), &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    ASSERT_EQ(TxJpegLoadImageFromFileA(path.c_str(), &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    TxJpegInfo info{};
    ASSERT_EQ(TxJpegLoadImageFromFileExW(widen(path).c_str(), &info, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    EXPECT_EQ(info.Width, 37u);
    ASSERT_EQ(TxJpegLoadImageFromMemoryEx(bytes.data(), static_cast<uint32_t>(bytes.size()), &info, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    // A memory stream over the file bytes, for the stream-based entry points.
    HTxStream raw = nullptr;
    ASSERT_EQ(TxMemoryStreamCreateFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw), TX_OK);
    const tx::StreamPtr stream(raw);
    ASSERT_EQ(TxJpegLoadImage(stream.get(), &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
    // The registry's procedure reads the same.
    ASSERT_EQ(TxStreamSetPosition(stream.get(), 0), TX_OK);
    ASSERT_EQ(TxJpegReadImageProc(stream.get(), nullptr, &image), TX_OK);
    EXPECT_EQ(imageRows(tx::ImagePtr(image).get()), expected);
}

// ----------------------------------------------------------- bad input

TEST(JpegDecoding, BadInputGivesCodeAndNoImage)
{
    const TempDir scratch;
    const Bytes gray = readBytes(jpegPngFixture("gray.jpg"));
    const Bytes rgb = readBytes(jpegPngFixture("rgb_unit0.jpg"));
    const Bytes progressive = readBytes(jpegPngFixture("rgb_progressive.jpg"));
    // The last row sits just above the limit: 16385 squared is 268,468,225, 32,769 pixels more
    // than 2^28 = 268,435,456. By contrast 65500 x 65500 x 3 is about 1.29 * 10^10 bytes, well
    // past 32 bits.
    const BadInputRow rows[] = {
        {"empty", {}, TX_ERROR_GENERAL},
        {"one byte", {0xFF}, TX_ERROR_GENERAL},
        {"start marker only", {0xFF, 0xD8}, TX_ERROR_GENERAL},
        {"not a JPEG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, TX_ERROR_GENERAL},
        {"header cut short", Bytes(gray.begin(), gray.begin() + 100), TX_ERROR_GENERAL},
        {"zero width", withFrameSize(gray, 0, 23), TX_ERROR_GENERAL},
        // Beyond what an image can hold: refused before any allocation.
        {"65500 x 65500 RGB", withFrameSize(rgb, 65500, 65500), TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        // 131076 bytes a row times 32768 rows wraps to 128 KB in 32 bits.
        {"size wrapping in 32 bits", withFrameSize(rgb, 43692, 32768), TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        // 9 * 10^8 pixels, beyond the decoders' limit of 2^28: a file of a few
        // hundred bytes would otherwise decode into an image of 2.7 GB.
        {"progressive 30000 x 30000, 400 bytes",
         withFrameSize(Bytes(progressive.begin(), progressive.begin() + 400), 30000, 30000), TX_ERROR_GENERAL},
        {"baseline 30000 x 30000", withFrameSize(rgb, 30000, 30000), TX_ERROR_GENERAL},
        {"baseline 16385 x 16385", withFrameSize(rgb, 16385, 16385), TX_ERROR_GENERAL},
    };
    expectCodes(loadJpeg, rows);
    TxImage* image = nullptr;
    // Each null argument is checked before any input is read; a null stream with a valid output
    // and a valid stream with a null output both give TX_ERROR_NULL_ARGUMENT.
    EXPECT_EQ(TxJpegLoadImage(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegLoadImage(TxStreamGetNull(), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegLoadImageFromMemory(nullptr, 10, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegLoadImageFromFileW(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    // A missing file reports the platform error category rather than a general decoding error.
    EXPECT_EQ(TxJpegLoadImageFromFileA(scratch.file("missing.jpg").c_str(), &image), TX_ERROR_WIN32);
    EXPECT_EQ(TxJpegLoadImage(TxStreamGetNull(), &image), TX_ERROR_GENERAL) << "an empty stream";
}

TEST(JpegDecoding, FileCutShortAfterItsStartStillLoads)
{
    const Bytes whole = readBytes(jpegPngFixture("rgb_unit0.jpg"));
    // Keeps three quarters of the file, e.g. 750 of 1000 bytes: the headers are whole, the scan
    // data is cut.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4));
    tx::ImagePtr image;
    ASSERT_EQ(loadFromBytes(loadJpeg, cut, &image), TX_OK);
    uint32_t height = 0;
    ASSERT_EQ(TxImageGetHeight(image.get(), &height), TX_OK);
    // The image keeps the full height of 23 rows, so a scan that ends early still yields an image
    // of the size the header declares.
    EXPECT_EQ(height, 23u);
}

TEST(JpegDecoding, FailingStreamGivesCode)
{
    // A FailingStream built over the progressive file's bytes; the load must end with a general
    // code and leave the output null.
    const tx::StreamPtr stream = FailingStream::create(true, false, readBytes(jpegPngFixture("rgb_progressive.jpg")));
    TxImage* image = nullptr;
    EXPECT_EQ(TxJpegLoadImage(stream.get(), &image), TX_ERROR_GENERAL);
    EXPECT_EQ(image, nullptr);
}

// Every prefix and random bit flips of a real file: a code, never a crash,
// and an image only on success (the sanitizer build checks for leaks).
TEST(JpegDecoding, TruncationsAndBitFlipsOfRealFiles)
{
    // The fixture is always tested; the OpenCV sample is added only where it is installed.
    std::vector<Bytes> files = {readBytes(jpegPngFixture("rgb_progressive.jpg"))};
    if (haveSample("LinuxLogo.jpg"))
        files.push_back(readBytes(samplePath("LinuxLogo.jpg")));
    for (const Bytes& file : files) {
        for (size_t length : prefixLengths(file.size(), file.size(), 1))
            expectCodeAndNoLeak(loadJpeg, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)),
                                "prefix of " + std::to_string(length));
        // Numbers the flipped copies so a failing message names which one.
        int index = 0;
        for (const Bytes& flipped : bitFlipped(file, 300))
            expectCodeAndNoLeak(loadJpeg, flipped, "bit flips #" + std::to_string(index++));
    }
}

// ---------------------------------------------------------------- saving

TEST(JpegEncoding, CheckRefusesWhatCannotBeSaved)
{
    const tx::ImagePtr rgb = makeImage(txpfRgb, 8, 8);
    TxImage* raw = nullptr;
    // Built from a raw format code that TxJpegCanSave refuses with TX_ERROR_NOT_SUPPORTED, as
    // checked below.
    ASSERT_EQ(TxImageCreate(0x301000, 8, 8, 0, 0.0f, 0.0f, &raw), TX_OK);
    const tx::ImagePtr noColour(raw);
    int result = 0;
    TxJpegSaveOptions options{TX_JPEG_DEFAULT_QUALITY};
    ASSERT_EQ(TxJpegCanSave(rgb.get(), &options, &result), TX_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(TxJpegCanSave(noColour.get(), &options, &result), TX_ERROR_NOT_SUPPORTED);
    // 0 and 101 lie just outside the qualities 1 and 100 that other tests save with, and -5 checks
    // negatives; both the check and the save reject them.
    for (int32_t quality : {0, 101, -5}) {
        options.Quality = quality;
        EXPECT_EQ(TxJpegCanSave(rgb.get(), &options, &result), TX_ERROR_INVALID_ARGUMENT) << quality;
        EXPECT_EQ(TxJpegSaveImage(rgb.get(), quality, TxStreamGetNull()), TX_ERROR_INVALID_ARGUMENT) << quality;
    }
    // The image is judged before the quality.
    EXPECT_EQ(TxJpegSaveImage(noColour.get(), 0, TxStreamGetNull()), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxJpegCanSave(nullptr, &options, &result), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegCanSave(rgb.get(), nullptr, &result), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegCanSave(rgb.get(), &options, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegSaveImage(nullptr, 75, TxStreamGetNull()), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegSaveImage(rgb.get(), 75, nullptr), TX_ERROR_NULL_ARGUMENT);
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(TxJpegSaveImageToMemory(rgb.get(), 75, nullptr, &size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegSaveImageToMemory(rgb.get(), 75, &block, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxJpegSaveImageToFileA(rgb.get(), 75, nullptr), TX_ERROR_NULL_ARGUMENT);
}

// Resolution given to the image, and the JFIF unit and densities expected in the written file;
// unit 1 is dots per inch, 0 means no unit, only an aspect ratio.
struct DensityRow {
    float horz;
    float vert;
    int unit;
    int xDensity;
    int yDensity;
};

// The JFIF header of what we write: unit at byte 13, densities at 14 and 16.
TEST(JpegEncoding, ResolutionBecomesJfifDensity)
{
    // 72.9 becomes 72, so densities are truncated, not rounded; with no unit both densities are 1,
    // the plain 1:1 aspect ratio.
    const DensityRow rows[] = {
        {72.9f, 72.9f, 1, 72, 72},
        {300.0f, 150.0f, 1, 300, 150},
        {0.0f, 0.0f, 0, 1, 1},
        {72.0f, 0.0f, 0, 1, 1},  // both or none
        // Values no 16-bit density holds are clamped, never cast out of range.
        {1.0e6f, 70000.0f, 1, 65535, 65535},
        {3.0e38f, 65536.0f, 1, 65535, 65535},
        {0.5f, 0.25f, 1, 1, 1},  // a density of 0 would be no density at all
    };
    for (const DensityRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.horz) + " x " + std::to_string(row.vert));
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageCreate(txpfGrayscale, 9, 9, 0, row.horz, row.vert, &raw), TX_OK);
        const tx::ImagePtr image(raw);
        const Bytes jpeg = saveJpeg(image.get(), 75);
        // The offsets follow from the layout: start marker (2), APP0 marker (2), length (2),
        // "JFIF\0" at 6 to 10, version at 11 and 12, then the unit at 13 and two big-endian
        // densities.
        ASSERT_GT(jpeg.size(), 18u);
        ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
        EXPECT_EQ(jpeg[13], row.unit);
        EXPECT_EQ((jpeg[14] << 8) | jpeg[15], row.xDensity);
        EXPECT_EQ((jpeg[16] << 8) | jpeg[17], row.yDensity);
    }
}

TEST(JpegEncoding, ResolutionRoundTrip)
{
    const tx::ImagePtr image = makeImage(txpfRgb, 10, 6, 300.0f);
    const Bytes jpeg = saveJpeg(image.get(), 90);
    tx::ImagePtr loaded;
    ASSERT_EQ(loadFromBytes(loadJpeg, jpeg, &loaded), TX_OK);
    // 300 dpi fits a 16-bit density exactly, so it comes back unchanged.
    EXPECT_EQ(resolutionOf(loaded.get()), std::make_pair(300.0f, 300.0f));
}

// An image to save, named for trace output, and the format it must have when loaded back.
struct ComponentRow {
    const char* what;
    tx::ImagePtr image;
    TxPixelFormat loadedAs;
};

TEST(JpegEncoding, GrayAsOneComponentEverythingElseAsThree)
{
    // Two palette entries: index 0 is pure red, index 1 pure blue.
    const uint8_t palette[] = {255, 0, 0, 0, 0, 255};
    TxImage* indexed = nullptr;
    EXPECT_EQ(TxImageCreateEx(txpfRgbIndexed8, nullptr, nullptr, palette, 2, 16, 16, 0, 0.0f, 0.0f, &indexed),
              TX_OK);
    void* pixels = nullptr;
    EXPECT_EQ(TxImageGetPixels(indexed, &pixels), TX_OK);
    // Writes 256 contiguous bytes, treating each 16-pixel row as 16 bytes with no padding.
    for (int i = 0; i < 16 * 16; ++i)
        static_cast<uint8_t*>(pixels)[i] = (i % 16) < 8 ? 0 : 1;  // red left, blue right
    ComponentRow rows[] = {
        {"gray 8", makeImage(txpfGrayscale, 16, 16), txpfGrayscale},
        {"gray 16", makeImage(0x401001, 16, 16), txpfGrayscale},
        {"RGB", makeImage(txpfRgb, 16, 16), txpfRgb},
        {"RGB + alpha", makeImage(txpfRgbAlpha, 16, 16), txpfRgb},
        {"RGB 48", makeImage(txpfRgb48, 16, 16), txpfRgb},
        {"palette", tx::ImagePtr(indexed), txpfRgb},
    };
    for (const ComponentRow& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes jpeg = saveJpeg(row.image.get(), 95);
        tx::ImagePtr loaded;
        ASSERT_EQ(loadFromBytes(loadJpeg, jpeg, &loaded), TX_OK);
        EXPECT_EQ(formatOf(loaded.get()), row.loadedAs);
        // The same file as for the image converted by the image library.
        TxImage* converted = nullptr;
        // Converting to the loaded format first and saving must give identical bytes, so the
        // encoder's own conversion matches TxImageCreateFromImage.
        ASSERT_EQ(TxImageCreateFromImage(row.loadedAs, 0, row.image.get(), &converted), TX_OK);
        EXPECT_EQ(saveJpeg(tx::ImagePtr(converted).get(), 95), jpeg);
    }
    // A palette of red and blue comes back red and blue.
    tx::ImagePtr loaded;
    // rows[5] is the palette image; pixel (0, 0) lies in the red half. The bounds 200 and 60 leave
    // room for JPEG loss and colour bleeding across the red-blue edge at column 8.
    ASSERT_EQ(loadFromBytes(loadJpeg, saveJpeg(rows[5].image.get(), 100), &loaded), TX_OK);
    TxRgb first{};
    ASSERT_EQ(TxImageGetRgbPixel(loaded.get(), 0, 0, &first), TX_OK);
    EXPECT_GT(first.Red, 200);
    EXPECT_LT(first.Blue, 60);
}

TEST(JpegEncoding, EverySaveFormWritesTheSameBytes)
{
    const TempDir scratch;
    const tx::ImagePtr image = makeImage(txpfRgb, 21, 13, 96.0f);
    // The memory save at quality 60 is the reference every other save form must equal.
    const Bytes expected = saveJpeg(image.get(), 60);
    const TxJpegSaveOptions options{60};
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(TxJpegSaveImageToMemoryEx(image.get(), &options, &block, &size), TX_OK);
    EXPECT_EQ(takeBlock(block, size), expected);

    // All file forms write to one path; each read comes before the next write overwrites it.
    const std::string path = scratch.file("forms.jpg");
    ASSERT_EQ(TxJpegSaveImageToFileA(image.get(), 60, path.c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);
    ASSERT_EQ(TxJpegSaveImageToFileW(image.get(), 60, widen(path).c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);
    ASSERT_EQ(TxJpegSaveImageToFileExA(image.get(), &options, path.c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);
    ASSERT_EQ(TxJpegSaveImageToFileExW(image.get(), &options, widen(path).c_str()), TX_OK);
    EXPECT_EQ(readBytes(path), expected);

    HTxStream raw = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&raw), TX_OK);
    const tx::StreamPtr stream(raw);
    ASSERT_EQ(TxJpegSaveImageEx(image.get(), &options, stream.get()), TX_OK);
    ASSERT_EQ(TxMemoryStreamDetachBuffer(stream.get(), &block, &size), TX_OK);
    EXPECT_EQ(takeBlock(block, size), expected);

    // The registry's procedure writes quality 75.
    ASSERT_EQ(TxMemoryStreamCreate(&raw), TX_OK);
    const tx::StreamPtr registryStream(raw);
    // Saved without a quality argument, and compared with an explicit quality-75 save.
    ASSERT_EQ(TxJpegSaveImageProc(image.get(), registryStream.get()), TX_OK);
    ASSERT_EQ(TxMemoryStreamDetachBuffer(registryStream.get(), &block, &size), TX_OK);
    EXPECT_EQ(takeBlock(block, size), saveJpeg(image.get(), 75));
}

TEST(JpegEncoding, FailingStreamGivesCode)
{
    const tx::ImagePtr image = makeImage(txpfRgb, 64, 64);
    // A stream that fails on write; the save must report TX_ERROR_GENERAL.
    const tx::StreamPtr stream = FailingStream::create(false, true);
    EXPECT_EQ(TxJpegSaveImage(image.get(), 75, stream.get()), TX_ERROR_GENERAL);
}

// ----------------------------------------------------------------- peers

// With the same libjpeg-turbo and the same steps as cjpeg (defaults, quality
// with baseline tables, all tables written), the files must be identical.
TEST(JpegPeers, Quality75MatchesCjpegByteForByte)
{
    const TempDir scratch;
    if (!toolAvailable("cjpeg"))
        GTEST_SKIP() << "cjpeg not installed";
    std::vector<tx::ImagePtr> images;
    images.push_back(makeImage(txpfRgb, 37, 23));
    images.push_back(makeImage(txpfGrayscale, 37, 23));
    // Decoded samples are added when installed, so real photographs are compared too, not only the
    // synthetic pattern.
    for (const char* name : {"baboon.jpg", "ellipses.jpg"}) {
        if (!haveSample(name))
            continue;
        Loaded loaded = loadJpegFile(samplePath(name));
        ASSERT_EQ(loaded.result, TX_OK);
        // cjpeg writes density unit 0: compare images without resolution.
        TxImage* plain = nullptr;
        // Copies the image in its own format with resolution 0, which our encoder writes as
        // density unit 0, as cjpeg does.
        ASSERT_EQ(TxImageCreateFromImageWithResolution(formatOf(loaded.image.get()), 0, 0.0f, 0.0f,
                                                       loaded.image.get(), &plain),
                  TX_OK);
        images.emplace_back(plain);
    }
    int index = 0;
    for (const tx::ImagePtr& image : images) {
        SCOPED_TRACE(index);
        const std::string pnm = scratch.file("peer" + std::to_string(index) + ".pnm");
        const std::string theirs = scratch.file("peer" + std::to_string(index++) + ".jpg");
        writeBytes(pnm, toPnm(image.get()));
        // Paths are single-quoted so the shell takes them whole.
        ASSERT_EQ(runCommand("cjpeg -quality 75 -baseline -outfile '" + theirs + "' '" + pnm + "'"), 0);
        // Equality here covers headers, tables and entropy-coded data alike.
        EXPECT_EQ(saveJpeg(image.get(), 75), readBytes(theirs));
    }
}

// djpeg reads every file we write and sees the pixels we decode.
TEST(JpegPeers, DjpegDecodesWhatWeWrite)
{
    const TempDir scratch;
    if (!toolAvailable("djpeg"))
        GTEST_SKIP() << "djpeg not installed";
    // Format, size, quality and resolution of one image to write and hand to djpeg.
    struct Row {
        TxPixelFormat format;
        uint32_t width, height;
        int32_t quality;
        float resolution;
    };
    // The rows cover a 1 x 1 image, the extreme qualities 1 and 100, a resolution far beyond 16
    // bits that gets clamped, and RGBA, which is written with three components.
    const Row rows[] = {
        {txpfRgb, 1, 1, 75, 0.0f},   {txpfRgb, 17, 9, 1, 72.0f},       {txpfRgb, 64, 48, 100, 300.0f},
        {txpfGrayscale, 33, 7, 50, 0.0f}, {txpfGrayscale, 8, 8, 100, 1e9f}, {txpfRgbAlpha, 15, 15, 75, 0.0f},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index);
        const tx::ImagePtr image = makeImage(row.format, row.width, row.height, row.resolution);
        const Bytes jpeg = saveJpeg(image.get(), row.quality);
        const std::string file = scratch.file("ours" + std::to_string(index) + ".jpg");
        const std::string decoded = scratch.file("ours" + std::to_string(index++) + ".pnm");
        writeBytes(file, jpeg);
        // djpeg's messages are discarded; only its exit code is checked.
        ASSERT_EQ(runCommand("djpeg -pnm -outfile '" + decoded + "' '" + file + "' 2>/dev/null"), 0);
        tx::ImagePtr ours;
        ASSERT_EQ(loadFromBytes(loadJpeg, jpeg, &ours), TX_OK);
        // Our decoder's rows laid end to end must equal djpeg's pixel bytes, so both decoders
        // agree on every file we write.
        EXPECT_EQ(pnmPixels(readBytes(decoded)), concatRows(ours.get()));
    }
}

}  // namespace
