// The BMP codec: every header kind and coding against its uncompressed twin
// and ImageMagick's decode, the stated edge cases, refusals, writing, and
// damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_tiff_test_support.h"

using namespace tx::test;

namespace {

// Loads the bytes from memory and expects the given code. info, when given, receives the header
// record.
tx::ImagePtr loadBmp(const std::vector<uint8_t>& bytes, TxResultCode expected = TX_OK, TxBmpInfo* info = nullptr)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxBmpLoadImageFromMemoryEx(bytes.data(), uint32_t(bytes.size()), info, &image), expected);
    return tx::ImagePtr(image);
}

// Fixtures live under bmp/ in the fixture folder and must load.
tx::ImagePtr loadFixture(const std::string& name, TxBmpInfo* info = nullptr)
{
    return loadBmp(readBytes(fixturePath("bmp/" + name)), TX_OK, info);
}

// ----------------------------------------------------------------- building

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first, as BMP stores its fields.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    // The same for 32-bit fields, byte 0 lowest.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A "BM" file with a 40-byte (or longer, zero-filled) header, optional masks
// after it, a palette of quads and the given pixel bytes.
struct BmpFields {
    // A value above 40 pads the header with zeros after any masks; longer headers are built that
    // way.
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    // Used for both the horizontal and the vertical resolution field.
    int32_t ppm = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    std::vector<uint32_t> masks{};  // written after a 40-byte header, or into a longer one
    std::vector<uint8_t> palette{};  // quads
    std::vector<uint8_t> pixels{};
};

// Writes the 14-byte file header, then the info header, masks, palette and pixels. With the
// defaults and no palette, the pixel offset is 14 + 40 = 54, and the size field is 54 plus the
// pixel bytes.
std::vector<uint8_t> build(const BmpFields& fields)
{
    std::vector<uint8_t> header;
    put32(header, fields.headerSize);
    put32(header, uint32_t(fields.width));
    put32(header, uint32_t(fields.height));
    put16(header, fields.planes);
    put16(header, fields.bits);
    put32(header, fields.compression);
    put32(header, fields.imageSize);
    put32(header, uint32_t(fields.ppm));
    put32(header, uint32_t(fields.ppm));
    put32(header, fields.colorsUsed);
    put32(header, fields.colorsImportant);
    // With headerSize 40 the masks follow the header. With a longer header they fill its slots
    // from byte 40 on, red mask first.
    for (uint32_t mask : fields.masks)
        put32(header, mask);
    // resize only grows the header. With 56 bytes and four masks, the bytes already reach 56; with
    // 108 bytes and five masks, 60 bytes grow to 108.
    if (fields.headerSize > 40)
        header.resize(std::max<size_t>(header.size(), fields.headerSize), 0);
    // The pixels start right after the palette.
    uint32_t offset = uint32_t(14 + header.size() + fields.palette.size());
    std::vector<uint8_t> file = {'B', 'M'};
    put32(file, uint32_t(offset + fields.pixels.size()));
    // The reserved field stays zero.
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), fields.palette.begin(), fields.palette.end());
    file.insert(file.end(), fields.pixels.begin(), fields.pixels.end());
    return file;
}

// ------------------------------------------------------- variants and peers

struct Variant {
    const char* file;
    const char* twin;   // same pixels, written plainly; null: none
    bool peerReads;     // ImageMagick reads this kind
    // The pixel format the loader is expected to pick.
    TxPixelFormat format;
    double tolerance;   // against the peer
};

// Allows only for rounding in the conversion to doubles.
constexpr double kExact = 1e-9;
// One 8-bit level plus slack, for channels stored in five or six bits.
constexpr double kFiveBits = 1.0 / 255 + 1e-9;

// Each row names a fixture, the plainly written file it must match exactly, whether ImageMagick
// reads its kind, the expected format and the tolerance against ImageMagick.
const Variant kVariants[] = {
    {"rgb24_info.bmp", nullptr, true, txpfRgb, kExact},
    {"rgb24_v5.bmp", "rgb24_info.bmp", true, txpfRgb, kExact},
    {"rgb24_core.bmp", "rgb24_info.bmp", true, txpfRgb, kExact},
    {"rgb24_topdown.bmp", "rgb24_info.bmp", true, txpfRgb, kExact},
    {"rgb24_unpadded.bmp", "rgb24_info.bmp", false, txpfRgb, kExact},
    {"rgb24_os2v2_rle24.bmp", "rgb24_info.bmp", false, txpfRgb, kExact},
    {"rgb24_os2_ppmtobmp.bmp", "rgb24_info.bmp", true, txpfRgbIndexed8, kExact},
    {"pal8_ppmtobmp.bmp", "rgb24_info.bmp", true, txpfRgbIndexed8, kExact},
    {"pal8_info.bmp", nullptr, true, txpfRgbIndexed8, kExact},
    {"pal8_rle8.bmp", "pal8_info.bmp", true, txpfRgbIndexed8, kExact},
    // ImageMagick 6 reads OS/2 2.x colour tables as three-byte entries.
    {"pal8_os2v2_64.bmp", "pal8_info.bmp", false, txpfRgbIndexed8, kExact},
    {"pal8_os2v2_20.bmp", "pal8_info.bmp", false, txpfRgbIndexed8, kExact},
    {"pal4_info.bmp", nullptr, true, txpfRgbIndexed4, kExact},
    {"pal4_rle4.bmp", "pal4_info.bmp", true, txpfRgbIndexed4, kExact},
    {"pal1_info.bmp", nullptr, true, txpfRgbIndexed1, kExact},
    {"pal1_old.bmp", "pal1_info.bmp", false, txpfRgbIndexed1, kExact},
    {"rgb555_v5.bmp", nullptr, true, txpfRgb, kFiveBits},
    {"rgb565_v5.bmp", nullptr, true, txpfRgb, kFiveBits},
};

class BmpVariant : public testing::TestWithParam<Variant> {};

// A fixture is compared exactly with its twin whenever it has one. The ImageMagick comparison runs
// only for kinds it reads, and is skipped when ImageMagick is missing.
TEST_P(BmpVariant, DecodesLikeItsTwinAndLikeImageMagick)
{
    const Variant& v = GetParam();
    tx::ImagePtr image = loadFixture(v.file);
    ASSERT_TRUE(image);
    TxPixelFormat format = 0;
    TxImageGetPixelFormat(image.get(), &format);
    EXPECT_EQ(format, v.format);
    Pixels ours = readPixels(image.get());
    if (v.twin != nullptr) {
        tx::ImagePtr twin = loadFixture(v.twin);
        ASSERT_TRUE(twin);
        EXPECT_EQ(maxDifference(ours, readPixels(twin.get())), 0.0) << "against " << v.twin;
    }
    if (!v.peerReads)
        return;
    if (!havePeer())
        GTEST_SKIP() << "ImageMagick is not installed";
    std::optional<Pixels> peer = peerDecode(fixturePath(std::string("bmp/") + v.file));
    ASSERT_TRUE(peer.has_value());
    EXPECT_LE(maxDifference(ours, *peer), v.tolerance);
}

// The test name is the file name up to its first dot, so "rgb24_v5.bmp" runs as rgb24_v5.
INSTANTIATE_TEST_SUITE_P(Fixtures, BmpVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(BmpAlpha, StoredAlphaIsATransparency)
{
    // ImageMagick stores opacity; this codec's files store 255 - alpha, and
    // the reader keeps reading them that way because saved files rely on it.
    tx::ImagePtr image = loadFixture("argb32_v5.bmp");
    ASSERT_TRUE(image);
    TxPixelFormat format = 0;
    TxImageGetPixelFormat(image.get(), &format);
    EXPECT_EQ(format, txpfRgbAlpha);
    if (!havePeer())
        GTEST_SKIP() << "ImageMagick is not installed";
    std::optional<Pixels> peer = peerDecode(fixturePath("bmp/argb32_v5.bmp"));
    ASSERT_TRUE(peer.has_value());
    Pixels ours = readPixels(image.get());
    ASSERT_EQ(ours.values.size(), peer->values.size());
    // Alpha is then checked pixel by pixel, each value being one minus the peer's.
    EXPECT_LE(maxDifference(ours, *peer, false), kExact);
    for (size_t i = 0; i < ours.values.size(); ++i)
        ASSERT_NEAR(ours.values[i][3], 1.0 - peer->values[i][3], kExact) << "pixel " << i;
}

// ---------------------------------------------------------------- decoding

TxRgb rgbAt(const TxImage* image, uint32_t x, uint32_t y)
{
    // A failed read fails the test and returns black.
    TxRgb rgb{};
    EXPECT_EQ(TxImageGetRgbPixel(image, x, y, &rgb), TX_OK);
    return rgb;
}

int32_t paletteIndexAt(const TxImage* image, uint32_t x, uint32_t y)
{
    // Starts at -1 so that a failed read cannot pass for index 0.
    int32_t index = -1;
    EXPECT_EQ(TxImageGetPixelIndex(image, x, y, &index), TX_OK);
    return index;
}

// Entry i is gray level i in all three colour bytes, with a zero fourth byte. Byte order inside a
// quad therefore does not matter, and each index reads as its own level.
std::vector<uint8_t> grayQuads(int count)
{
    std::vector<uint8_t> quads;
    for (int i = 0; i < count; ++i)
        quads.insert(quads.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return quads;
}

// The samples of pixel (0, 0), red first: bytes of an 8-bit format, words of
// a 16-bit one.
std::vector<int> firstPixelSamples(const TxImage* image, TxPixelFormat format)
{
    uint8_t value[16] = {};
    EXPECT_EQ(TxImageGetPixel(image, 0, 0, value), TX_OK);
    // size is in bytes. With 16-bit channels, two bytes make one sample, read in host order.
    const int size = TxPixelFormatGetValueSize(format);
    std::vector<int> samples;
    if (TX_PIXEL_FORMAT_BITS_PER_CHANNEL(format) == 16) {
        for (int i = 0; i + 1 < size; i += 2) {
            uint16_t word = 0;
            std::memcpy(&word, value + i, sizeof word);
            samples.push_back(word);
        }
    } else {
        samples.assign(value, value + size);
    }
    return samples;
}

// Each case builds a one-pixel file and checks the format chosen and the first pixel's samples.
TEST(BmpDecode, OnePixelRowsGiveTheirFormatAndSamples)
{
    struct Case {
        const char* what;
        BmpFields fields;
        TxPixelFormat format;
        std::vector<int> samples;
    };
    // Red 0x3FF, green 0x200 and blue 0x001 in 10-bit fields. Scaled by 65535 / 1023, they give
    // 65535, 0x200 * 65535 / 1023 = 32799, and 64.
    const uint32_t tenBits = 0x3FFu << 20 | 0x200u << 10 | 0x001u;
    // 32-bit rows store blue, green, red and an ignored byte, so 10, 20, 30, 99 read as red 30,
    // green 20, blue 10. In 16-bit rows, 0x7FFF, stored as FF 7F, sets all three 5-bit fields to
    // 31, which scale to 255. The 56-byte header holds four masks, the last, alpha, being zero.
    const Case cases[] = {
        {"32-bit rows without bit fields drop the fourth byte", {.bits = 32, .pixels = {10, 20, 30, 99}}, txpfRgb,
         {30, 20, 10}},
        {"16-bit rows without bit fields are 5-5-5", {.bits = 16, .pixels = {0xFF, 0x7F, 0, 0}}, txpfRgb,
         {255, 255, 255}},
        {"10-bit masks give 16-bit samples, red first",
         {.bits = 32,
          .compression = 3,
          .masks = {0x3FF00000, 0xFFC00, 0x3FF},
          .pixels = {uint8_t(tenBits), uint8_t(tenBits >> 8), uint8_t(tenBits >> 16), uint8_t(tenBits >> 24)}},
         txpfRgb48, {65535, 0x200 * 65535 / 1023, 65535 / 1023}},
        {"a zero alpha mask means no alpha",
         {.headerSize = 56, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0}, .pixels = {1, 2, 3, 4}},
         txpfRgb, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        tx::ImagePtr image = loadBmp(build(c.fields));
        ASSERT_TRUE(image) << c.what;
        TxPixelFormat format = 0;
        TxImageGetPixelFormat(image.get(), &format);
        ASSERT_EQ(format, c.format) << c.what;
        EXPECT_EQ(firstPixelSamples(image.get(), format), c.samples) << c.what;
    }
}

// Red must be 0 everywhere, while green and blue equal those of the full 5-6-5 fixture.
TEST(BmpDecode, ZeroColourMaskReadsAsZero)
{
    // A zero colour mask used to divide by zero.
    tx::ImagePtr zeroRed = loadFixture("zero_red_mask.bmp");
    tx::ImagePtr full = loadFixture("rgb565_v5.bmp");
    ASSERT_TRUE(zeroRed && full);
    Pixels a = readPixels(zeroRed.get()), b = readPixels(full.get());
    for (size_t i = 0; i < a.values.size(); ++i) {
        ASSERT_EQ(a.values[i][0], 0.0) << "pixel " << i;
        ASSERT_EQ(a.values[i][1], b.values[i][1]) << "pixel " << i;
        ASSERT_EQ(a.values[i][2], b.values[i][2]) << "pixel " << i;
    }
}

TEST(BmpDecode, EmptyPictureLoadsAsOneBlackPixel)
{
    // A zero width or height loads as one black pixel rather than failing.
    for (auto [width, height] : {std::pair{0, 5}, std::pair{5, 0}}) {
        BmpFields fields;
        fields.width = width;
        fields.height = height;
        tx::ImagePtr image = loadBmp(build(fields));
        ASSERT_TRUE(image) << width << "x" << height;
        uint32_t w = 0, h = 0;
        TxImageGetWidth(image.get(), &w);
        TxImageGetHeight(image.get(), &h);
        EXPECT_EQ(w, 1u);
        EXPECT_EQ(h, 1u);
        TxRgb rgb = rgbAt(image.get(), 0, 0);
        EXPECT_EQ(rgb.Red + rgb.Green + rgb.Blue, 0);
    }
}

// Run-length data: each row gives the stored lines (bottom line first) as
// palette indices.
struct RunCase {
    const char* name;
    uint16_t bits;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> data;
    std::vector<std::vector<int>> storedLines;
};

// A nonzero count repeats the next byte; for 4 bits, its two nibbles alternate. 0 0 ends a line, 0
// 1 ends the picture, 0 2 dx dy moves, and 0 n copies n literal pixels padded to an even byte
// count. In RunsPastThePaddedLine, the 2-pixel line is padded to 4 bytes, so a run of 6 covers 2
// pixels, 2 pad positions and 2 pixels of the next stored line. DeltaMovesRightAndDown moves from
// (0, 0) to (1, 1) before its two 9s.
const RunCase kRunCases[] = {
    {"EndOfBitmapLeavesTheRestZero", 4, 4, 2, {4, 0x12, 0, 1, 4, 0x33}, {{1, 2, 1, 2}, {0, 0, 0, 0}}},
    {"EndOfLineAfterAFullLineIsNotCountedTwice", 8, 4, 2, {4, 5, 0, 0, 4, 6, 0, 1}, {{5, 5, 5, 5}, {6, 6, 6, 6}}},
    {"EndOfLineAfterAShortLine", 8, 3, 2, {3, 5, 0, 0, 3, 6, 0, 1}, {{5, 5, 5}, {6, 6, 6}}},
    {"RunsPastThePaddedLineContinueBelow", 8, 2, 2, {6, 7, 0, 1}, {{7, 7}, {7, 7}}},
    {"DeltaMovesRightAndDown", 8, 3, 3, {0, 2, 1, 1, 2, 9, 0, 1}, {{0, 0, 0}, {0, 9, 9}, {0, 0, 0}}},
    {"AbsoluteRunsSkipTheirPadByte", 8, 4, 1, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {{1, 2, 3, 4}}},
    {"AbsoluteNibblesAlternate", 4, 4, 1, {0, 4, 0x12, 0x34, 0, 1}, {{1, 2, 3, 4}}},
    {"DataThatStopEarlyLeaveZeros", 8, 3, 2, {2, 8}, {{8, 8, 0}, {0, 0, 0}}},
};

class BmpRunLength : public testing::TestWithParam<RunCase> {};

TEST_P(BmpRunLength, DecodesStoredLines)
{
    const RunCase& c = GetParam();
    BmpFields fields;
    fields.width = c.width;
    fields.height = c.height;
    fields.bits = c.bits;
    // Compression 1 is 8-bit run-length coding and 2 the 4-bit kind.
    fields.compression = c.bits == 8 ? 1 : 2;
    // The data size is given because a run-length file without one is refused, as
    // RunLengthWithoutSize shows.
    fields.imageSize = uint32_t(c.data.size());
    fields.palette = grayQuads(16);
    fields.colorsUsed = 16;
    fields.pixels = c.data;
    tx::ImagePtr image = loadBmp(build(fields));
    ASSERT_TRUE(image);
    // Stored line n is image row height - 1 - n.
    for (size_t line = 0; line < c.storedLines.size(); ++line)
        for (size_t x = 0; x < c.storedLines[line].size(); ++x)
            EXPECT_EQ(paletteIndexAt(image.get(), uint32_t(x), uint32_t(c.height - 1 - line)), c.storedLines[line][x])
                << "stored line " << line << ", x " << x;
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpRunLength, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Every fixture here is 13 by 9. The record gives its header kind, header size and row order; for
// the V5 alpha fixture it also gives the alpha mask and colour space kind.
TEST(BmpDecode, HeaderKindsAndValuesGoToTheInfoRecord)
{
    struct {
        const char* file;
        int32_t kind;
        uint32_t headerSize;
        int32_t bottomUp;
    } const cases[] = {
        {"pal1_old.bmp", txbhkOldBitmap, 10, 1}, {"rgb24_core.bmp", txbhkCore, 12, 1},
        {"pal8_os2v2_20.bmp", txbhkOs2, 20, 1},  {"pal8_os2v2_64.bmp", txbhkOs2, 64, 1},
        {"rgb24_info.bmp", txbhkInfo, 40, 1},    {"rgb24_topdown.bmp", txbhkInfo, 40, 0},
        {"rgb24_v5.bmp", txbhkV5, 124, 1},
    };
    for (const auto& c : cases) {
        TxBmpInfo info{};
        tx::ImagePtr image = loadFixture(c.file, &info);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(info.HeaderKind, c.kind) << c.file;
        EXPECT_EQ(info.HeaderSize, c.headerSize) << c.file;
        EXPECT_EQ(info.BottomUp, c.bottomUp) << c.file;
        EXPECT_EQ(info.Width, 13) << c.file;
        EXPECT_EQ(info.Height, 9) << c.file;
    }
    TxBmpInfo info{};
    tx::ImagePtr alpha = loadFixture("argb32_v5.bmp", &info);
    EXPECT_EQ(info.AlphaMask, 0xFF000000u);
    EXPECT_EQ(info.ColorSpaceKind, txbcskSrgb);
}

// --------------------------------------------------------------- refusals

std::vector<uint8_t> withHeaderSize(std::vector<uint8_t> bytes, uint32_t size)
{
    // Overwrites the header-size field, which starts right after the 14-byte file header, and
    // leaves every other byte alone.
    std::memcpy(&bytes[14], &size, 4);
    return bytes;
}

struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
    TxResultCode code;
};

std::vector<Refusal> refusals()
{
    std::vector<Refusal> rows;
    // A fresh default record for each case.
    auto fields = [] { return BmpFields{}; };
    std::vector<uint8_t> plain = build(fields());
    // Sizes 13 and 41 are refused while the rest of the 40-byte header stays valid.
    rows.push_back({"HeaderSize13", withHeaderSize(plain, 13), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"HeaderSize41", withHeaderSize(plain, 41), TX_ERROR_INVALID_FORMAT});
    BmpFields s = fields();
    // Compression 6 is above five.
    s.compression = 6;
    rows.push_back({"CompressionAboveFive", build(s), TX_ERROR_INVALID_FORMAT});
    s = fields();
    // A 64-byte header with compression 3 on a one-bit picture is the Os2Huffman case. It is
    // refused as not implemented rather than read as bit fields.
    s.headerSize = 64;
    s.bits = 1;
    s.compression = 3;
    s.imageSize = 4;
    s.palette = grayQuads(2);
    s.pixels = {0, 0, 0, 0};
    rows.push_back({"Os2Huffman", build(s), TX_ERROR_NOT_IMPLEMENTED});
    s = fields();
    // Compressions 4 and 5 with zero bits per pixel are the embedded JPEG and PNG cases; both are
    // refused as not implemented.
    s.bits = 0;
    s.compression = 4;
    s.imageSize = 4;
    s.pixels = {0xFF, 0xD8, 0xFF, 0xD9};
    rows.push_back({"EmbeddedJpeg", build(s), TX_ERROR_NOT_IMPLEMENTED});
    s.compression = 5;
    rows.push_back({"EmbeddedPng", build(s), TX_ERROR_NOT_IMPLEMENTED});
    s = fields();
    s.bits = 4;
    s.compression = 1;
    // 8-bit run-length coding on a 4-bit picture.
    rows.push_back({"Rle8WithFourBits", build(s), TX_ERROR_INVALID_FORMAT});
    s = fields();
    // 24 uncompressed bits per pixel behind a 64-byte header are refused, though the same fields
    // load behind the default 40-byte header.
    s.headerSize = 64;
    s.pixels = {1, 2, 3, 0};
    rows.push_back({"Os2UncompressedTwentyFourBits", build(s), TX_ERROR_INVALID_FORMAT});
    s = fields();
    // A negative width is refused.
    s.width = -1;
    rows.push_back({"NegativeWidth", build(s), TX_ERROR_INVALID_FORMAT});
    s = fields();
    // Planes must be 1.
    s.planes = 2;
    rows.push_back({"TwoPlanes", build(s), TX_ERROR_INVALID_FORMAT});
    s = fields();
    s.bits = 4;
    s.pixels = {0, 0, 0, 0};
    // 17 colours are more than 4-bit indices can reach. The 4 pixel bytes are one padded row.
    s.colorsUsed = 17;
    rows.push_back({"MoreColoursThanIndices", build(s), TX_ERROR_INVALID_FORMAT});
    s.colorsUsed = 2;
    // Important colours may not outnumber used colours.
    s.colorsImportant = 3;
    rows.push_back({"MoreImportantColoursThanUsed", build(s), TX_ERROR_INVALID_FORMAT});
    s = fields();
    s.bits = 16;
    s.pixels = {0, 0, 0, 0};
    // A 16-bit picture does not index its table, yet 257 entries are refused.
    s.colorsUsed = 257;
    rows.push_back({"UnusedTableAbove256", build(s), TX_ERROR_INVALID_FORMAT});
    // Fixtures with overlapping masks, a mask with a gap and a 16-bit mask above bit 15 are all
    // refused as invalid.
    rows.push_back({"OverlappingMasks", readBytes(fixturePath("bmp/bad_masks_overlap.bmp")), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"MaskWithAGap", readBytes(fixturePath("bmp/bad_masks_gap.bmp")), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"SixteenBitMaskAbove16Bits", readBytes(fixturePath("bmp/bad_masks_wide16.bmp")),
                    TX_ERROR_INVALID_FORMAT});
    s = fields();
    s.bits = 32;
    s.compression = 3;
    // Red's 17-bit mask is wider than 16 bits, which is refused as not supported rather than
    // invalid.
    s.masks = {0x1FFFF, 0x7FE0000, 0xF8000000};
    s.pixels = {0, 0, 0, 0};
    rows.push_back({"MaskWiderThan16Bits", build(s), TX_ERROR_NOT_SUPPORTED});
    s = fields();
    // With a 108-byte header, the fifth value follows the four mask slots and lands in the colour
    // space type field, where this value is refused.
    s.headerSize = 108;
    s.bits = 32;
    s.compression = 3;
    s.masks = {0xFF0000, 0xFF00, 0xFF, 0, 0x12345678};
    s.pixels = {0, 0, 0, 0};
    rows.push_back({"UnknownColourSpace", build(s), TX_ERROR_INVALID_FORMAT});
    // In the 124-byte header the same slot gets another value. The zero-filled rest leaves the
    // rendering intent 0, which is refused.
    s.headerSize = 124;
    s.masks = {0xFF0000, 0xFF00, 0xFF, 0, 0x73524742};
    rows.push_back({"V5IntentZero", build(s), TX_ERROR_INVALID_FORMAT});
    // Two bytes that are not "BM".
    rows.push_back({"NotABitmap", {'X', 'Y', 0, 0, 0, 0}, TX_ERROR_INVALID_FORMAT});
    // Empty input ends the stream before any header.
    rows.push_back({"Empty", {}, TX_ERROR_END_OF_STREAM});
    std::vector<uint8_t> cut = readBytes(fixturePath("bmp/rgb24_info.bmp"));
    // Dropping the last 40 bytes cuts the pixel data short.
    cut.resize(cut.size() - 40);
    rows.push_back({"PixelsCutShort", cut, TX_ERROR_END_OF_STREAM});
    s = fields();
    // 60000 by 60000 pixels at 32 bits would need 14.4 billion bytes while the file holds none, so
    // reading ends with END_OF_STREAM.
    s.width = 60000;
    s.height = 60000;
    s.bits = 32;
    rows.push_back({"HugePictureInATinyFile", build(s), TX_ERROR_END_OF_STREAM});
    // The same 60000-by-60000 header now claims 8-bit run-length data of 4 bytes, which is refused
    // as invalid.
    s.bits = 8;
    s.compression = 1;
    s.imageSize = 4;
    s.palette = grayQuads(2);
    s.colorsUsed = 2;
    s.pixels = {0, 1, 0, 0};
    rows.push_back({"HugeRunLengthPictureFromFourBytes", build(s), TX_ERROR_INVALID_FORMAT});
    // Even a 2-by-2 run-length picture with a zero data size is refused.
    s.imageSize = 0;
    s.width = 2;
    s.height = 2;
    rows.push_back({"RunLengthWithoutSize", build(s), TX_ERROR_INVALID_FORMAT});
    return rows;
}

TEST(BmpRefusals, MalformedHeadersGiveTheirCodes)
{
    // The pointer starts aimed at itself, so any write to it on failure shows.
    for (const Refusal& row : refusals()) {
        SCOPED_TRACE(row.name);
        TxImage* image = reinterpret_cast<TxImage*>(&image);
        EXPECT_EQ(TxBmpLoadImageFromMemory(row.bytes.data(), uint32_t(row.bytes.size()), &image), row.code);
        EXPECT_EQ(image, reinterpret_cast<TxImage*>(&image)) << "no image on failure";
    }
}

TEST(BmpRefusals, NullArguments)
{
    TxImage* image = nullptr;
    std::vector<uint8_t> bytes = readBytes(fixturePath("bmp/rgb24_info.bmp"));
    // Each entry point refuses a null stream, output or file name.
    EXPECT_EQ(TxBmpLoadImage(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxBmpLoadImageFromMemory(bytes.data(), uint32_t(bytes.size()), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxBmpLoadImageFromFileA(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxBmpSaveImage(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
}

// Every prefix of a file, and files with single bits flipped, give a code or
// an image: never a crash, an overrun or a leak (the sanitizer run checks).
TEST(BmpDamage, PrefixesAndFlippedBitsGiveCodesOrImages)
{
    // Files of several header kinds and codings, including the run-length ones.
    const char* files[] = {"rgb24_v5.bmp",  "pal8_rle8.bmp",     "pal4_rle4.bmp",     "rgb24_os2v2_rle24.bmp",
                           "argb32_v5.bmp", "pal1_old.bmp",      "rgb565_v5.bmp",     "pal8_os2v2_64.bmp",
                           "rgb24_core.bmp", "rgb24_unpadded.bmp"};
    // Success must give an image, and failure a negative code with no image. Any image made is
    // freed, so leaks would show.
    auto check = [](const std::vector<uint8_t>& bytes) {
        TxImage* image = nullptr;
        TxResultCode result = TxBmpLoadImageFromMemory(bytes.data(), uint32_t(bytes.size()), &image);
        ASSERT_TRUE(result == TX_OK ? image != nullptr : result < 0 && image == nullptr) << result;
        TxImageFree(image);
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = readBytes(fixturePath(std::string("bmp/") + file));
        // Every proper prefix, from the empty one up to all but the last byte.
        for (size_t length = 0; length < bytes.size(); ++length)
            check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        for (size_t i = 0; i < bytes.size(); ++i)
            for (int bit : {0, 4, 7}) {
                std::vector<uint8_t> flipped = bytes;
                flipped[i] ^= uint8_t(1 << bit);
                check(flipped);
            }
    }
}

// ----------------------------------------------------------------- writing

tx::ImagePtr makeRgbAlpha(uint32_t width, uint32_t height)
{
    // Channels vary with position. Alpha 31x + 11y passes 255 and wraps, so pixel (12, 8) of a
    // 13-by-9 picture gets 460 - 256 = 204.
    TxImage* raw = nullptr;
    EXPECT_EQ(TxImageCreate(txpfRgbAlpha, width, height, 0, 0, 0, &raw), TX_OK);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t value[4] = {uint8_t(20 * x), uint8_t(25 * y), uint8_t(7 * (x + y)), uint8_t(31 * x + 11 * y)};
            TxImageSetPixel(raw, x, y, value);
        }
    return tx::ImagePtr(raw);
}

std::vector<uint8_t> saveToMemory(const TxImage* image, int32_t type, int32_t bottomUp)
{
    // The options are the save type and the row order.
    TxBmpSaveOptions options{type, bottomUp};
    void* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(TxBmpSaveImageToMemoryEx(image, &options, &buffer, &size), TX_OK) << "type " << type;
    // The saved block is freed when owner leaves scope, after its bytes are copied.
    tx::BlockPtr<> owner(buffer);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // A failed save leaves buffer null and gives an empty vector.
    return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + size);
}

uint32_t field32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Reads a 32-bit header field at the given byte offset.
    uint32_t v = 0;
    std::memcpy(&v, &bytes[offset], 4);
    return v;
}

// What a channel becomes when only its high bits are stored.
double quantised(double value, int bits)
{
    // Keeps the top bits of the 8-bit value, scales them to 16 bits and drops the low byte. For
    // 200 / 255 with 5 bits: 200 >> 3 = 25, 25 * 65535 / 31 = 52850, and 52850 >> 8 = 206, so 206
    // / 255.
    int stored = int(std::lround(value * 255)) >> (8 - bits);
    return double((uint32_t(stored) * 65535 / ((1u << bits) - 1)) >> 8) / 255;
}

struct SaveCase {
    int32_t type;
    const char* source;  // fixture, or null for an RGBA picture
    uint16_t bits;
    uint32_t compression;
    uint32_t headerSize;
    int channelBits[4];  // bits kept of red, green, blue, alpha; 8 for all
};

// Each row gives the save type, the fixture (null for the 13-by-9 RGBA picture), and the bits per
// pixel, compression and header size the file must carry. Type 10 keeps 5 bits per colour and a
// one-bit alpha.
const SaveCase kSaveCases[] = {
    {1, "pal1_info.bmp", 1, 0, 40, {8, 8, 8, 8}},   {2, "pal4_info.bmp", 4, 0, 40, {8, 8, 8, 8}},
    {3, "pal8_info.bmp", 8, 0, 40, {8, 8, 8, 8}},   {7, "rgb24_info.bmp", 16, 0, 40, {5, 5, 5, 8}},
    {8, "rgb24_info.bmp", 16, 3, 40, {5, 5, 5, 8}}, {9, "rgb24_info.bmp", 16, 3, 40, {5, 6, 5, 8}},
    {10, nullptr, 16, 3, 108, {5, 5, 5, 1}},        {11, "rgb24_info.bmp", 24, 0, 40, {8, 8, 8, 8}},
    {12, "rgb24_info.bmp", 32, 0, 40, {8, 8, 8, 8}}, {13, "rgb24_info.bmp", 32, 3, 40, {8, 8, 8, 8}},
    {14, nullptr, 32, 3, 108, {8, 8, 8, 8}},
};

class BmpSave : public testing::TestWithParam<SaveCase> {};

TEST_P(BmpSave, RoundTripsInBothRowOrdersAndReadsInImageMagick)
{
    const SaveCase& c = GetParam();
    const TempDir scratch;
    tx::ImagePtr source = c.source != nullptr ? loadFixture(c.source) : makeRgbAlpha(13, 9);
    ASSERT_TRUE(source);
    Pixels expected = readPixels(source.get());
    // Each expected channel is cut to what its stored width keeps. A one-bit alpha becomes 1 from
    // 128 / 255 up and 0 below.
    for (Rgba& value : expected.values)
        for (int ch = 0; ch < 4; ++ch)
            if (c.channelBits[ch] < 8 && !(ch == 3 && c.channelBits[3] == 1))
                value[ch] = quantised(value[ch], c.channelBits[ch]);
            else if (ch == 3 && c.channelBits[3] == 1)
                value[ch] = value[ch] >= 128.0 / 255 ? 1.0 : 0.0;
    for (int32_t bottomUp : {1, 0}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        std::vector<uint8_t> bytes = saveToMemory(source.get(), c.type, bottomUp);
        // More than 54 bytes leaves room for the 14-byte file header and a 40-byte header.
        ASSERT_GT(bytes.size(), 54u);
        // The header size is at byte 14, the height at 22, the bit count at 28 and the compression
        // at 30. The picture is 9 rows high, written negative for top-down.
        EXPECT_EQ(field32(bytes, 14), c.headerSize);
        EXPECT_EQ(int32_t(field32(bytes, 22)), bottomUp ? 9 : -9);
        EXPECT_EQ(bytes[28], c.bits);
        EXPECT_EQ(field32(bytes, 30), c.compression);
        tx::ImagePtr back = loadBmp(bytes);
        ASSERT_TRUE(back);
        EXPECT_LE(maxDifference(readPixels(back.get()), expected), 1e-9);

        // Without ImageMagick, only the round trip is checked.
        if (!havePeer())
            continue;
        const std::string path = scratch.file("bmp_save_type" + std::to_string(c.type) + ".bmp");
        // The options go through a one-element array built in place.
        ASSERT_EQ(TxBmpSaveImageToFileExA(source.get(), std::array<TxBmpSaveOptions, 1>{{{c.type, bottomUp}}}.data(),
                                          path.c_str()),
                  TX_OK);
        std::optional<Pixels> peer = peerDecode(path);
        ASSERT_TRUE(peer.has_value());
        EXPECT_LE(maxDifference(*peer, expected, false), 1e-9);
        // Alpha is stored as 255 - alpha, which ImageMagick reads as an
        // opacity. It scales a one-bit field to 128 rather than 255.
        for (size_t i = 0; i < expected.values.size() && (c.type == 10 || c.type == 14); ++i) {
            if (c.type == 10)
                ASSERT_EQ(peer->values[i][3] > 0.25, expected.values[i][3] < 0.5) << "pixel " << i;
            else
                ASSERT_NEAR(peer->values[i][3], 1.0 - expected.values[i][3], 1e-9) << "pixel " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, BmpSave, testing::ValuesIn(kSaveCases),
                         [](const testing::TestParamInfo<SaveCase>& info) {
                             return "Type" + std::to_string(info.param.type);
                         });

// The default for an RGBA image is type 14, bottom-up. The one row starts at the offset stored at
// byte 10, and byte 3 of each pixel holds 255 minus alpha.
TEST(BmpSave, AlphaIsStoredAsTransparency)
{
    tx::ImagePtr source = makeRgbAlpha(3, 1);
    TxBmpSaveOptions options{};
    ASSERT_EQ(TxBmpGetDefaultSaveOptions(source.get(), &options), TX_OK);
    EXPECT_EQ(options.Type, 14);
    EXPECT_EQ(options.BottomUp, 1);
    std::vector<uint8_t> bytes = saveToMemory(source.get(), options.Type, 1);
    uint32_t offset = field32(bytes, 10);
    for (uint32_t x = 0; x < 3; ++x) {
        uint8_t alpha[4];
        TxImageGetPixel(source.get(), x, 0, alpha);
        EXPECT_EQ(bytes[offset + 4 * x + 3], 255 - alpha[3]) << "pixel " << x;
    }
}

// 300 dpi over 0.0254 metres per inch is 11811.02, stored as 11811, and 72 dpi is 2834.6, stored
// as 2835. Read back, 2835 × 0.0254 = 72.009, which is expected as 72.01.
TEST(BmpSave, ResolutionIsWrittenInPixelsPerMetre)
{
    tx::ImagePtr source = loadFixture("rgb24_info.bmp");
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreateFromImageWithResolution(txpfRgb, 0, 300.0f, 72.0f, source.get(), &raw), TX_OK);
    tx::ImagePtr image(raw);
    std::vector<uint8_t> bytes = saveToMemory(image.get(), 11, 1);
    EXPECT_EQ(field32(bytes, 38), 11811u);
    EXPECT_EQ(field32(bytes, 42), 2835u);
    tx::ImagePtr back = loadBmp(bytes);
    float horz = 0, vert = 0;
    TxImageGetHorzResolution(back.get(), &horz);
    TxImageGetVertResolution(back.get(), &vert);
    EXPECT_FLOAT_EQ(horz, 300.0f);
    EXPECT_FLOAT_EQ(vert, 72.01f);
}

// The default and best types differ only for the premultiplied and alpha-indexed formats: default
// 14 against best 15, 6 and 4.
TEST(BmpSave, DefaultAndBestTypes)
{
    struct {
        TxPixelFormat format;
        int32_t defaultType;
        int32_t bestType;
    } const cases[] = {
        {txpfRgb, 11, 11},
        {txpfRgbAlpha, 14, 14},
        {txpfRgbPremultipliedAlpha, 14, 15},
        {txpfGrayscale, 3, 3},
        {txpfMonochrome, 1, 1},
        {0x201001, 2, 2},  // 4-bit gray
        {txpfRgbIndexed4, 2, 2},
        {txpfRgbIndexed8, 3, 3},
        {txpfRgbAlphaIndexed8, 14, 6},
        {txpfRgbAlphaIndexed1, 14, 4},
        {txpfRgb48, 11, 11},
    };
    for (const auto& c : cases) {
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageCreate(c.format, 2, 2, 0, 0, 0, &raw), TX_OK);
        tx::ImagePtr image(raw);
        TxBmpSaveOptions options{};
        int32_t best = 0;
        EXPECT_EQ(TxBmpGetDefaultSaveOptions(image.get(), &options), TX_OK);
        EXPECT_EQ(TxBmpGetBestSaveType(image.get(), &best), TX_OK);
        EXPECT_EQ(options.Type, c.defaultType) << std::hex << c.format;
        EXPECT_EQ(best, c.bestType) << std::hex << c.format;
    }
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreate(0x302000, 2, 2, 0, 0, 0, &raw), TX_OK);  // two channels, no colour model
    tx::ImagePtr unspecified(raw);
    TxBmpSaveOptions options{};
    EXPECT_EQ(TxBmpGetDefaultSaveOptions(unspecified.get(), &options), TX_ERROR_NOT_SUPPORTED);
    void* buffer = nullptr;
    uint32_t size = 0;
    // Saving without options uses the default and is refused the same way.
    EXPECT_EQ(TxBmpSaveImageToMemory(unspecified.get(), &buffer, &size), TX_ERROR_NOT_SUPPORTED);
}

// TxBmpCanSave sets result to 1 or 0 for a valid request and leaves -1 when it refuses the
// arguments. A 4-bit palette image may be saved as type 3 but not as 1 or 5, while type 0, type 16
// and bottomUp 2 are invalid.
TEST(BmpSave, CheckRefusesTypesTheImageCannotTake)
{
    tx::ImagePtr rgb = loadFixture("rgb24_info.bmp");
    tx::ImagePtr indexed8 = loadFixture("pal8_info.bmp");
    tx::ImagePtr indexed4 = loadFixture("pal4_info.bmp");
    struct {
        const TxImage* image;
        TxBmpSaveOptions options;
        TxResultCode code;
        int32_t result;
    } const cases[] = {
        {rgb.get(), {1, 1}, TX_OK, 0},        {indexed8.get(), {2, 1}, TX_OK, 0},
        {indexed4.get(), {3, 1}, TX_OK, 1},   {indexed4.get(), {1, 1}, TX_OK, 0},
        {indexed4.get(), {5, 1}, TX_OK, 0},   {rgb.get(), {15, 1}, TX_OK, 0},
        {rgb.get(), {11, 0}, TX_OK, 1},       {rgb.get(), {0, 1}, TX_ERROR_INVALID_ARGUMENT, -1},
        {rgb.get(), {16, 1}, TX_ERROR_INVALID_ARGUMENT, -1}, {rgb.get(), {11, 2}, TX_ERROR_INVALID_ARGUMENT, -1},
    };
    for (const auto& c : cases) {
        int32_t result = -1;
        EXPECT_EQ(TxBmpCanSave(c.image, &c.options, &result), c.code) << c.options.Type << "/" << c.options.BottomUp;
        EXPECT_EQ(result, c.result) << c.options.Type << "/" << c.options.BottomUp;
        void* buffer = nullptr;
        uint32_t size = 0;
        // Any request that CanSave does not answer with 1 must also fail in a save and leave no
        // buffer.
        if (c.result != 1) {
            EXPECT_EQ(TxBmpSaveImageToMemoryEx(c.image, &c.options, &buffer, &size), TX_ERROR_INVALID_ARGUMENT);
            EXPECT_EQ(buffer, nullptr);
        }
    }
}

// Narrow and wide file names both save and load the same pixels.
TEST(BmpFiles, NarrowAndWideNamesSaveAndLoad)
{
    const TempDir scratch;
    const std::filesystem::path& folder = scratch.path();
    std::filesystem::path narrow = folder / "bmp_files_narrow.bmp";
    std::filesystem::path wide = folder / "bmp_files_wide.bmp";
    tx::ImagePtr source = loadFixture("pal4_info.bmp");
    ASSERT_EQ(TxBmpSaveImageToFileA(source.get(), narrow.c_str()), TX_OK);
    ASSERT_EQ(TxBmpSaveImageToFileW(source.get(), wide.wstring().c_str()), TX_OK);
    TxImage* a = nullptr;
    TxImage* b = nullptr;
    ASSERT_EQ(TxBmpLoadImageFromFileA(narrow.c_str(), &a), TX_OK);
    ASSERT_EQ(TxBmpLoadImageFromFileW(wide.wstring().c_str(), &b), TX_OK);
    tx::ImagePtr first(a), second(b);
    EXPECT_EQ(maxDifference(readPixels(first.get()), readPixels(source.get())), 0.0);
    EXPECT_EQ(maxDifference(readPixels(second.get()), readPixels(source.get())), 0.0);
    TxImage* missing = nullptr;
    // A missing file gives a negative code.
    EXPECT_LT(TxBmpLoadImageFromFileA((folder / "no_such_file.bmp").c_str(), &missing), 0);
    // A refused save creates no file.
    std::filesystem::path refused = folder / "bmp_files_refused.bmp";
    TxBmpSaveOptions palette{1, 1};
    EXPECT_EQ(TxBmpSaveImageToFileExA(loadFixture("rgb24_info.bmp").get(), &palette, refused.c_str()),
              TX_ERROR_INVALID_ARGUMENT);
    EXPECT_FALSE(std::filesystem::exists(refused));
}

// The stream forms: a save with options into a memory stream, read back from
// it with the header's record.
TEST(BmpFiles, StreamsSaveWithOptionsAndLoadWithTheRecord)
{
    tx::ImagePtr source = loadFixture("rgb24_info.bmp");
    HTxStream raw = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&raw), TX_OK);
    const tx::StreamPtr stream(raw);
    // Type 11, top-down.
    const TxBmpSaveOptions topDown24{11, 0};
    ASSERT_EQ(TxBmpSaveImageEx(source.get(), &topDown24, stream.get()), TX_OK);
    // The stream is rewound so that loading starts at the saved header.
    ASSERT_EQ(TxStreamSetPosition(stream.get(), 0), TX_OK);
    TxBmpInfo info{};
    TxImage* loaded = nullptr;
    ASSERT_EQ(TxBmpLoadImageEx(stream.get(), &info, &loaded), TX_OK);
    tx::ImagePtr back(loaded);
    uint32_t width = 0, height = 0;
    TxImageGetWidth(source.get(), &width);
    TxImageGetHeight(source.get(), &height);
    EXPECT_EQ(info.Width, int32_t(width));
    EXPECT_EQ(info.Height, int32_t(height));
    // The record shows the top-down order and 24 bits asked for.
    EXPECT_EQ(info.BottomUp, 0);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(maxDifference(readPixels(back.get()), readPixels(source.get())), 0.0);

    TxImage* none = nullptr;
    EXPECT_EQ(TxBmpSaveImageEx(source.get(), &topDown24, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxBmpLoadImageEx(nullptr, &info, &none), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(none, nullptr);
}

// Loading and saving through the format registry must give back the run-length fixture's pixels
// exactly.
TEST(BmpFiles, RegistryReadsAndWritesThroughTheCodec)
{
    const TxImageFormat* bmp = nullptr;
    ASSERT_EQ(TxImageFormatGetBmp(&bmp), TX_OK);
    std::vector<uint8_t> bytes = readBytes(fixturePath("bmp/pal8_rle8.bmp"));
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageFormatLoadImageFromMemory(bmp, bytes.data(), uint32_t(bytes.size()), &raw), TX_OK);
    tx::ImagePtr image(raw);
    void* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(TxImageFormatSaveImageToMemory(bmp, image.get(), &buffer, &size), TX_OK);
    tx::BlockPtr<> owner(buffer);
    tx::ImagePtr back = loadBmp(std::vector<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size));
    EXPECT_EQ(maxDifference(readPixels(back.get()), readPixels(image.get())), 0.0);
}

}  // namespace
