// The TIFF reader: every storage, coding and sample kind against its
// uncompressed twin and ImageMagick's decode, pages, metadata, refusals,
// and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_tiff_test_support.h"

using namespace tx::test;

namespace {

// Loads through the Ex entry point and records a failed expectation when the result differs from
// expected. image starts null, so a call that writes nothing gives back an empty pointer.
// Otherwise the pointer owns whatever image the call wrote.
tx::ImagePtr loadTiff(const std::vector<uint8_t>& bytes, TxResultCode expected = TX_OK, int32_t flags = 0,
               TxTiffInfo* info = nullptr)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxTiffLoadImageFromMemoryEx(bytes.data(), uint32_t(bytes.size()), flags, info, &image), expected);
    return tx::ImagePtr(image);
}

// Fixture names are relative to the tiff folder, e.g. "gray8.tif" reads tiff/gray8.tif. A load
// failure is reported by loadTiff's expectation, not here.
tx::ImagePtr loadFixture(const std::string& name)
{
    return loadTiff(readBytes(fixturePath("tiff/" + name)));
}

// The getter's result is ignored. format starts at 0, so an image the call cannot describe reads
// as format 0, and none of the expected formats in this file equals 0.
TxPixelFormat formatOf(const TxImage* image)
{
    TxPixelFormat format = 0;
    TxImageGetPixelFormat(image, &format);
    return format;
}

// ------------------------------------------------------- variants and peers

struct Variant {
    // Fixture under tiff/. It is also cut down to form the test's name.
    const char* file;
    const char* twin;  // same samples stored plainly; null: none
    // The pixel format the reader must report exactly.
    TxPixelFormat format;
    double tolerance;  // against ImageMagick; negative: not compared
};

// For decodes that must equal ImageMagick's up to floating-point rounding.
constexpr double kExact = 1e-9;
// One step of a 16-bit quantum plus rounding slack. Samples finer than 16 bits may differ from the
// peer's decode by up to this much.
constexpr double kQuantum = 1.0 / 65535 + 1e-9;  // ImageMagick's 16-bit quantum
// The same channels as txpfRgb with the flag for separately stored planes. Both separate-plane
// fixtures must report it.
constexpr TxPixelFormat kRgbPlanar = txpfRgb | TX_PIXEL_FORMAT_PLANAR_FLAG;
// Raw format codes for kinds with no named constant. They are compared exactly, so a change to the
// format encoding must change them too.
constexpr TxPixelFormat kGray16 = 0x401001;
constexpr TxPixelFormat kGray4 = 0x201001;
constexpr TxPixelFormat kGray2 = 0x101001;
constexpr TxPixelFormat kRgbFloat = 0x523003;
constexpr TxPixelFormat kRgbDouble = 0x623003;
constexpr TxPixelFormat kRgbSigned16 = 0x413003;
constexpr TxPixelFormat kRgb32 = 0x503003;
constexpr TxPixelFormat kGrayAlpha = 0x302101;
constexpr TxPixelFormat kPalette4Short = 0x3403003;
constexpr TxPixelFormat kPalette8Short = 0x4403003;

// Each compressed, byte-swapped, tiled, separated or re-stripped fixture names a plain file as its
// twin. A decoding fault then shows as a nonzero difference even without ImageMagick. Rows with a
// null twin are the plain references themselves.
const Variant kVariants[] = {
    {"rgb8_none.tif", nullptr, txpfRgb, kExact},
    {"rgb8_lzw.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb8_lzw2.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb8_packbits.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb8_mm_lzw2.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb8_lsb2msb_lzw.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb8_tiles.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb8_tiles_separate_lzw.tif", "rgb8_none.tif", kRgbPlanar, kExact},
    {"rgb8_separate_packbits.tif", "rgb8_none.tif", kRgbPlanar, kExact},
    {"rgb8_rows5.tif", "rgb8_none.tif", txpfRgb, kExact},
    {"rgb16_none.tif", nullptr, txpfRgb48, kExact},
    {"rgb16_mm_lzw2.tif", "rgb16_none.tif", txpfRgb48, kExact},
    {"gray16_ii.tif", nullptr, kGray16, kExact},
    {"gray16_mm.tif", "gray16_ii.tif", kGray16, kExact},
    {"gray16_mm_lzw2.tif", "gray16_ii.tif", kGray16, kExact},
    {"gray8.tif", nullptr, txpfGrayscale, kExact},
    {"gray8_miniswhite.tif", "gray8.tif", txpfGrayscale, kExact},
    {"gray4.tif", nullptr, kGray4, kExact},
    {"gray2.tif", nullptr, kGray2, kExact},
    {"mono_none.tif", nullptr, txpfMonochrome, kExact},
    {"mono_packbits_lsb2msb.tif", "mono_none.tif", txpfMonochrome, kExact},
    {"float32_none.tif", nullptr, kRgbFloat, kQuantum},
    {"float32_lzw3.tif", "float32_none.tif", kRgbFloat, kQuantum},
    {"float32_mm_lzw3.tif", "float32_none.tif", kRgbFloat, kQuantum},
    {"float64_none.tif", nullptr, kRgbDouble, kQuantum},
    {"float64_mm_lzw3.tif", "float64_none.tif", kRgbDouble, kQuantum},
    // ImageMagick reads signed samples as their unsigned bit patterns: compared below.
    {"int16_signed.tif", nullptr, kRgbSigned16, -1},
    {"uint32.tif", nullptr, kRgb32, kQuantum},
    {"rgba8_straight.tif", nullptr, txpfRgbAlpha, kExact},
    {"rgba8_associated.tif", nullptr, txpfRgbPremultipliedAlpha, 1.0 / 255 + 1e-9},
    {"graya8_straight.tif", nullptr, kGrayAlpha, kExact},
    {"palette4.tif", nullptr, kPalette4Short, kExact},
    {"palette8_lzw.tif", nullptr, kPalette8Short, kExact},
};

// Empty fixture. The instantiation below runs its one test once for each kVariants row.
class TiffVariant : public testing::TestWithParam<Variant> {};

TEST_P(TiffVariant, DecodesLikeItsTwinAndLikeImageMagick)
{
    const Variant& v = GetParam();
    tx::ImagePtr image = loadFixture(v.file);
    // Stops here, since every later read needs the image.
    ASSERT_TRUE(image);
    EXPECT_EQ(formatOf(image.get()), v.format) << std::hex << formatOf(image.get());
    Pixels ours = readPixels(image.get(), true);
    // Twins hold the same samples, so they must agree exactly, with a difference of 0.0.
    if (v.twin != nullptr) {
        tx::ImagePtr twin = loadFixture(v.twin);
        ASSERT_TRUE(twin);
        EXPECT_EQ(maxDifference(ours, readPixels(twin.get(), true)), 0.0) << "against " << v.twin;
    }
    // A negative tolerance ends the test before the peer decode. int16_signed.tif is compared
    // against ImageMagick in its own test instead.
    if (v.tolerance < 0)
        return;
    // The format and twin checks above still count when the test is reported skipped.
    if (!havePeer())
        GTEST_SKIP() << "ImageMagick is not installed";
    std::optional<Pixels> peer = peerDecode(fixturePath(std::string("tiff/") + v.file));
    ASSERT_TRUE(peer.has_value());
    EXPECT_LE(maxDifference(ours, *peer), v.tolerance);
}

TEST(TiffSamples, SignedSamplesKeepTheirBitsAndRange)
{
    tx::ImagePtr image = loadFixture("int16_signed.tif");
    ASSERT_TRUE(image);
    // Three int16_t per pixel, matching the fixture's signed 16-bit RGB. Minimum and maximum are
    // read per channel.
    int16_t low[3] = {}, high[3] = {};
    TxImageGetMinValue(image.get(), low);
    TxImageGetMaxValue(image.get(), high);
    // The range reaches both ends of int16_t, so signed samples are not folded into an unsigned
    // range.
    EXPECT_EQ(low[0], INT16_MIN);
    EXPECT_EQ(high[2], INT16_MAX);
    if (!havePeer())
        GTEST_SKIP() << "ImageMagick is not installed";
    std::optional<Pixels> peer = peerDecode(fixturePath("tiff/int16_signed.tif"));
    ASSERT_TRUE(peer.has_value());
    uint32_t width = 0, height = 0;
    TxImageGetWidth(image.get(), &width);
    TxImageGetHeight(image.get(), &height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            int16_t value[3] = {};
            TxImageGetPixel(image.get(), x, y, value);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(uint16_t(value[c]) / 65535.0, peer->at(x, y)[c], kExact) << x << "," << y;
        }
}

// Test names are the file names cut at the first dot, e.g. "rgb8_tiles_separate_lzw.tif" gives
// rgb8_tiles_separate_lzw. The names must stay distinct and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, TiffVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// ------------------------------------------------------------------ pages

TEST(TiffPages, ReaderGivesEveryPageThenNoImage)
{
    const TxImageFormat* tiff = nullptr;
    ASSERT_EQ(TxImageFormatGetTiff(&tiff), TX_OK);
    std::string path = fixturePath("tiff/two_pages.tif");
    TxImageReader* reader = nullptr;
    ASSERT_EQ(TxImageReaderCreateFromFileA(path.c_str(), nullptr, &reader), TX_OK);
    // Page 0 of two_pages.tif holds the same picture as rgb8_lzw.tif, and page 1 holds
    // gray16_mm.tif's, so each page read is compared with that file.
    const char* twins[] = {"rgb8_lzw.tif", "gray16_mm.tif"};
    for (int page = 0; page < 2; ++page) {
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageReaderRead(reader, &raw), TX_OK) << "page " << page;
        tx::ImagePtr image(raw);
        ASSERT_TRUE(image);
        tx::ImagePtr twin = loadFixture(twins[page]);
        EXPECT_EQ(maxDifference(readPixels(image.get()), readPixels(twin.get())), 0.0) << "page " << page;
        if (havePeer()) {
            // The second argument picks the page, so ImageMagick decodes the same directory.
            std::optional<Pixels> peer = peerDecode(path, page);
            ASSERT_TRUE(peer.has_value());
            EXPECT_LE(maxDifference(readPixels(image.get()), *peer), kExact) << "page " << page;
        }
    }
    // Seeded with a non-null value to prove that a read past the last page writes nullptr rather
    // than leaving the pointer alone.
    TxImage* none = reinterpret_cast<TxImage*>(&reader);
    // Running out of pages is TX_OK with no image, not an error code.
    EXPECT_EQ(TxImageReaderRead(reader, &none), TX_OK);
    EXPECT_EQ(none, nullptr);
    TxImageReaderFree(reader);
}

TEST(TiffPages, ReadExGivesEachPagesInfo)
{
    std::vector<uint8_t> bytes = readBytes(fixturePath("tiff/two_pages.tif"));
    const TxImageFormat* tiff = nullptr;
    TxImageFormatGetTiff(&tiff);
    TxImageReader* reader = nullptr;
    ASSERT_EQ(TxImageFormatOpenReaderFromMemory(tiff, bytes.data(), uint32_t(bytes.size()), &reader), TX_OK);
    TxTiffInfo info{};
    TxImage* raw = nullptr;
    // Each ReadEx call moves to the next directory and fills info for it.
    ASSERT_EQ(TxTiffReaderReadEx(reader, 0, &info, &raw), TX_OK);
    tx::ImagePtr first(raw);
    // In TIFF, compression 5 is LZW and 1 is none, matching the twins rgb8_lzw and gray16_mm.
    EXPECT_EQ(info.Compression, 5u);
    EXPECT_EQ(info.SamplesPerPixel, 3u);
    // Freed before the record is filled again for the next page.
    TxTiffInfoFree(&info);
    ASSERT_EQ(TxTiffReaderReadEx(reader, 0, &info, &raw), TX_OK);
    tx::ImagePtr second(raw);
    EXPECT_EQ(info.Compression, 1u);
    EXPECT_EQ(info.Channels[0].Bits, 16u);
    TxTiffInfoFree(&info);
    // A third read finds no directory: TX_OK with raw set to nullptr.
    ASSERT_EQ(TxTiffReaderReadEx(reader, 0, &info, &raw), TX_OK);
    EXPECT_EQ(raw, nullptr);
    ASSERT_EQ(TxImageReaderClose(reader), TX_OK);
    // After Close the reader refuses reads with TX_ERROR_INVALID_OPERATION, yet it must still be
    // freed.
    EXPECT_EQ(TxTiffReaderReadEx(reader, 0, &info, &raw), TX_ERROR_INVALID_OPERATION);
    TxImageReaderFree(reader);

    const TxImageFormat* bmp = nullptr;
    TxImageFormatGetBmp(&bmp);
    std::vector<uint8_t> bitmap = readBytes(fixturePath("bmp/rgb24_info.bmp"));
    ASSERT_EQ(TxImageFormatOpenReaderFromMemory(bmp, bitmap.data(), uint32_t(bitmap.size()), &reader), TX_OK);
    // A reader opened for BMP is refused by the TIFF-specific read with TX_ERROR_INVALID_ARGUMENT
    // rather than read as TIFF.
    EXPECT_EQ(TxTiffReaderReadEx(reader, 0, &info, &raw), TX_ERROR_INVALID_ARGUMENT);
    TxImageReaderFree(reader);
    EXPECT_EQ(TxTiffReaderReadEx(nullptr, 0, &info, &raw), TX_ERROR_NULL_ARGUMENT);
}

// ------------------------------------------------------- values and metadata

TEST(TiffValues, WhiteIsZeroSwapsTheRangeAndPalettesKeepTheirEntryFormat)
{
    tx::ImagePtr white = loadFixture("gray8_miniswhite.tif");
    ASSERT_TRUE(white);
    uint8_t low = 0, high = 0;
    TxImageGetGrayscaleMinValue(white.get(), &low);
    TxImageGetGrayscaleMaxValue(white.get(), &high);
    // The file is MinIsWhite, so the darkest value is 255 and the brightest is 0: the range is
    // reversed.
    EXPECT_EQ(low, 255);
    EXPECT_EQ(high, 0);

    tx::ImagePtr palette = loadFixture("palette8_lzw.tif");
    ASSERT_TRUE(palette);
    int32_t length = 0;
    TxImageGetPaletteLength(palette.get(), &length);
    EXPECT_EQ(length, 256);
    uint16_t entry[3] = {};
    // Entries come back as three uint16_t, the width of a TIFF colour map, without being reduced
    // to 8 bits.
    ASSERT_EQ(TxImageGetPaletteEntry(palette.get(), 1, entry), TX_OK);
    TxTiffInfo info{};
    // Loaded again only for its info record. The image returned here is discarded at once.
    loadTiff(readBytes(fixturePath("tiff/palette8_lzw.tif")), TX_OK, 0, &info);
    ASSERT_EQ(info.ColorMap.Type, 3);
    // A TIFF colour map stores all reds, then all greens, then all blues: 3 × 256 = 768 values.
    // Entry 1 therefore sits at map[1], map[257] and map[513].
    ASSERT_EQ(info.ColorMap.Count, 768u);
    const auto* map = static_cast<const uint16_t*>(info.ColorMap.Data);
    EXPECT_EQ(entry[0], map[1]);
    EXPECT_EQ(entry[1], map[256 + 1]);
    EXPECT_EQ(entry[2], map[512 + 1]);
    TxTiffInfoFree(&info);
}

TEST(TiffValues, InfoRecordDescribesTheDirectory)
{
    TxTiffInfo info{};
    tx::ImagePtr image = loadTiff(readBytes(fixturePath("tiff/rgb8_tiles_separate_lzw.tif")), TX_OK,
                           TX_TIFF_LOAD_KEEP_OTHER_TAGS, &info);
    ASSERT_TRUE(image);
    // 21 × 19 pixels in 16-pixel tiles gives ceil(21/16) = 2 tiles across and ceil(19/16) = 2
    // down.
    EXPECT_EQ(info.Width, 21u);
    EXPECT_EQ(info.Height, 19u);
    EXPECT_EQ(info.StorageKind, TX_TIFF_STORAGE_TILES);
    EXPECT_EQ(info.TileWidth, 16u);
    EXPECT_EQ(info.TilesAcross, 2u);
    EXPECT_EQ(info.TilesDown, 2u);
    EXPECT_EQ(info.ChunkCount, 12u) << "four tiles for each of three planes";
    // PlanarConfiguration 2 stores each plane separately, hence three sets of tiles.
    EXPECT_EQ(info.PlanarConfiguration, 2u);
    ASSERT_NE(info.Channels, nullptr);
    EXPECT_EQ(info.Channels[2].ExtraKind, -1);
    EXPECT_EQ(info.Orientation, 1u);
    EXPECT_EQ(info.ResolutionUnit, 2u);
    EXPECT_GT(info.OtherTagCount, 0u) << "kept on request";
    TxTiffInfoFree(&info);
    // Free must reset Channels to null, leaving the record reusable, and it must accept a null
    // record.
    EXPECT_EQ(info.Channels, nullptr);
    TxTiffInfoFree(nullptr);

    TxTiffInfo plain{};
    tx::ImagePtr again = loadTiff(readBytes(fixturePath("tiff/rgb8_tiles_separate_lzw.tif")), TX_OK, 0, &plain);
    EXPECT_EQ(plain.OtherTagCount, 0u) << "not kept without the flag";
    TxTiffInfoFree(&plain);
}

// ------------------------------------------------------------- hand-made

void put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    // Little-endian, to match the 'II' header that build writes. For example, put16(out, 2, 42)
    // stores 2A 00. Only the low 16 bits of v are written.
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    // Lowest byte first, e.g. put32(out, 4, 0x0102) stores 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// A little-endian TIFF with one directory. Strips are placed after the
// header; StripOffsets and StripByteCounts are filled in unless given.
class TiffBuilder {
public:
    // Stores values at their type's width, low byte first. Setting a tag again replaces its values
    // but keeps its place in the order. Rationals take numerator and denominator pairs, so {300,
    // 1} gives count 1 and 8 bytes of data.
    TiffBuilder& set(uint16_t tag, uint16_t type, std::vector<uint64_t> values)
    {
        // Bytes per value for TIFF field types 1 to 12: BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE,
        // UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT, DOUBLE. Index 0 is unused, and type must
        // stay within 1 to 12.
        static const int kWidth[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        Entry& entry = entry_(tag);
        entry.type = type;
        entry.count = uint32_t(type == 5 ? values.size() / 2 : values.size());
        // Each half of a rational is a 4-byte LONG, so width is 4 per element rather than the
        // table's 8 per pair.
        int width = type == 5 ? 4 : kWidth[type];
        entry.data.assign(values.size() * width, 0);
        for (size_t i = 0; i < values.size(); ++i)
            for (int b = 0; b < width; ++b)
                entry.data[i * width + b] = uint8_t(values[i] >> (8 * b));
        return *this;
    }
    // Stored as ASCII (type 2), NUL-terminated unless terminate is false. The count includes the
    // NUL, so "2008:01:02 03:04:05" gives 20.
    TiffBuilder& text(uint16_t tag, const std::string& value, bool terminate = true)
    {
        Entry& entry = entry_(tag);
        entry.type = 2;
        entry.data.assign(value.begin(), value.end());
        if (terminate)
            entry.data.push_back(0);
        entry.count = uint32_t(entry.data.size());
        return *this;
    }
    // Writes the count and the 4-byte value field verbatim with no data behind them. This lets a
    // row claim counts or offsets the file does not hold.
    TiffBuilder& raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset)
    {
        Entry& entry = entry_(tag);
        entry.type = type;
        entry.count = count;
        entry.forced = true;
        entry.forcedValue = valueOrOffset;
        return *this;
    }
    TiffBuilder& remove(uint16_t tag)
    {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.tag == tag; }),
                       entries_.end());
        return *this;
    }
    // Strips are laid out in call order right after the 8-byte header.
    TiffBuilder& strip(std::vector<uint8_t> bytes)
    {
        strips_.push_back(std::move(bytes));
        return *this;
    }
    // A gray 8-bit picture of width x height in one uncompressed strip.
    static TiffBuilder gray(uint32_t width, uint32_t height)
    {
        TiffBuilder b;
        std::vector<uint8_t> pixels(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7);
        // Tags 256 and 257 give width and length, 258 gives 8 bits, 259 compression 1 (none), 262
        // photometric 1 (BlackIsZero), 277 one sample and 278 all rows in one strip. Pixel i holds
        // i·7 modulo 256.
        b.set(256, 3, {width}).set(257, 3, {height}).set(258, 3, {8}).set(259, 3, {1}).set(262, 3, {1});
        b.set(277, 3, {1}).set(278, 3, {height}).strip(pixels);
        return b;
    }

    // unsorted keeps the order the tags were set in; nextDirectory of ~0u
    // points the chain back at this directory.
    std::vector<uint8_t> build(bool sorted = true, uint32_t nextDirectory = 0) const
    {
        // The header is byte order 'II' and magic 42. The first directory's offset at byte 4 is
        // patched once the directory's place is known.
        std::vector<uint8_t> out(8, 0);
        out[0] = 'I';
        out[1] = 'I';
        put16(out, 2, 42);
        std::vector<uint64_t> offsets, counts;
        for (const auto& s : strips_) {
            offsets.push_back(out.size());
            counts.push_back(s.size());
            out.insert(out.end(), s.begin(), s.end());
        }
        // Works on a copy so the filled-in strip tags never stay in the builder. build can be
        // called again, or after further changes.
        TiffBuilder copy = *this;
        // StripOffsets (273) are filled only when neither they nor TileOffsets (324) were given.
        // StripByteCounts (279) are filled only inside that case, so a row that sets 273 itself
        // gets no automatic 279.
        if (!strips_.empty() && !copy.has(273) && !copy.has(324)) {
            copy.set(273, 4, offsets);
            if (!copy.has(279))
                copy.set(279, 4, counts);
        }
        std::vector<Entry> entries = copy.entries_;
        // stable_sort keeps the set order among equal tags. Unsorted output lets a row put tags
        // out of ascending order.
        if (sorted)
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        // A TIFF directory starts on a word boundary, so an odd-length strip area gets one pad
        // byte.
        if (out.size() % 2)
            out.push_back(0);
        uint32_t ifd = uint32_t(out.size());
        put32(out, 4, ifd);
        // A directory takes 2 + 12·n + 4 bytes: the entry count, n entries of 12 bytes and the
        // next-directory offset. Values too big for an entry follow it.
        size_t dataAt = ifd + 2 + 12 * entries.size() + 4;
        out.resize(dataAt, 0);
        put16(out, ifd, uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            size_t at = ifd + 2 + 12 * i;
            put16(out, at, e.tag);
            put16(out, at + 2, e.type);
            put32(out, at + 4, e.count);
            if (e.forced) {
                put32(out, at + 8, e.forcedValue);
            } else if (e.data.size() <= 4) {
                std::copy(e.data.begin(), e.data.end(), out.begin() + long(at + 8));
            } else {
                // Longer values are appended at the current end, and the entry points there. out
                // grows each time, so each such value gets its own offset.
                put32(out, at + 8, uint32_t(out.size()));
                out.insert(out.end(), e.data.begin(), e.data.end());
            }
        }
        // 0 ends the chain. ~0u makes the directory its own successor, the loop that
        // ChainThatLoopsBackEnds reads.
        put32(out, ifd + 2 + 12 * entries.size(), nextDirectory == ~0u ? ifd : nextDirectory);
        return out;
    }

private:
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        std::vector<uint8_t> data;
        // Marks an entry from raw. Its data stays empty and forcedValue is written instead.
        bool forced = false;
        uint32_t forcedValue = 0;
    };
    bool has(uint16_t tag) const
    {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.tag == tag; });
    }
    // Returning the existing entry makes a second set replace the first instead of duplicating the
    // tag. A new tag goes to the end of the order.
    Entry& entry_(uint16_t tag)
    {
        for (Entry& e : entries_)
            if (e.tag == tag)
                return e;
        entries_.emplace_back();
        entries_.back().tag = tag;
        return entries_.back();
    }
    std::vector<Entry> entries_;
    std::vector<std::vector<uint8_t>> strips_;
};

TEST(TiffHandMade, TheBuilderMakesFilesThatLoad)
{
    // In the 5×3 image, pixel (4, 2) is index 2·5 + 4 = 14 and holds 14·7 = 98.
    tx::ImagePtr image = loadTiff(TiffBuilder::gray(5, 3).build());
    ASSERT_TRUE(image);
    uint8_t value = 0;
    TxImageGetGrayscalePixel(image.get(), 4, 2, &value);
    EXPECT_EQ(value, uint8_t(14 * 7));
}

TEST(TiffHandMade, DateTimeMustFollowItsPattern)
{
    // DateTime (306) must read "YYYY:MM:DD HH:MM:SS" plus its NUL, 20 bytes in all. Dashes, or a
    // missing terminator, make the file invalid.
    EXPECT_TRUE(loadTiff(TiffBuilder::gray(2, 2).text(306, "2008:01:02 03:04:05").build()));
    loadTiff(TiffBuilder::gray(2, 2).text(306, "2008-01-02 03:04:05").build(), TX_ERROR_INVALID_FORMAT);
    loadTiff(TiffBuilder::gray(2, 2).text(306, "2008:01:02 03:04:05", false).build(), TX_ERROR_INVALID_FORMAT);
}

TEST(TiffHandMade, PhotometricAboveThreeLoadsOnlyWhenAskedFor)
{
    // Photometric 5 with one sample is refused by default. TX_TIFF_LOAD_UNKNOWN_PHOTOMETRIC loads
    // it anyway as a format without a colour model.
    std::vector<uint8_t> bytes = TiffBuilder::gray(2, 2).set(262, 3, {5}).build();
    loadTiff(bytes, TX_ERROR_NOT_SUPPORTED);
    tx::ImagePtr image = loadTiff(bytes, TX_OK, TX_TIFF_LOAD_UNKNOWN_PHOTOMETRIC);
    ASSERT_TRUE(image);
    EXPECT_EQ(formatOf(image.get()), 0x301000) << "one channel without colour model";
}

TEST(TiffHandMade, ShortLastStripsAndResolutionUnits)
{
    // Seven rows in strips of three: the last strip holds one row.
    TiffBuilder b;
    // RowsPerStrip 3 over 7 rows of width 2 gives strips of 6, 6 and 2 bytes.
    b.set(256, 3, {2}).set(257, 3, {7}).set(258, 3, {8}).set(259, 3, {1}).set(262, 3, {1}).set(278, 3, {3});
    for (int s = 0; s < 3; ++s) {
        std::vector<uint8_t> rows(s < 2 ? 6 : 2);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(10 * s + i);
        b.strip(rows);
    }
    // XResolution 300/1 and YResolution 254/2 with ResolutionUnit 3, centimetres. The expected
    // values are each ratio times 2.54: 300 × 2.54 = 762 and 127 × 2.54 ≈ 322.6.
    b.set(282, 5, {300, 1}).set(283, 5, {254, 2}).set(296, 3, {3});
    tx::ImagePtr image = loadTiff(b.build());
    ASSERT_TRUE(image);
    uint8_t value = 0;
    TxImageGetGrayscalePixel(image.get(), 1, 6, &value);
    EXPECT_EQ(value, 21);
    float horz = 0, vert = 0;
    TxImageGetHorzResolution(image.get(), &horz);
    TxImageGetVertResolution(image.get(), &vert);
    EXPECT_FLOAT_EQ(horz, float(300 * double(2.54f)));
    EXPECT_FLOAT_EQ(vert, float(254 * double(2.54f) / 2));
}

TEST(TiffHandMade, HorizontalDifferencesOfSixtyFourBitSamples)
{
    // Differences 5, 2^40 and -1 (as 64-bit two's complement) add up to 5,
    // 5 + 2^40 and 4 + 2^40.
    const uint64_t stored[3] = {5, uint64_t(1) << 40, ~uint64_t(0)};
    // memcpy keeps the host's byte order, which matches the 'II' file only on a little-endian
    // host.
    std::vector<uint8_t> strip(sizeof stored);
    std::memcpy(strip.data(), stored, sizeof stored);
    TiffBuilder b;
    // A 3×1 gray image with 64 bits per sample and Predictor 2 (horizontal differencing). Each
    // stored value is added to the pixel on its left, wrapping modulo 2^64.
    b.set(256, 3, {3}).set(257, 3, {1}).set(258, 3, {64}).set(259, 3, {1}).set(262, 3, {1}).set(317, 3, {2});
    tx::ImagePtr image = loadTiff(b.strip(strip).build());
    ASSERT_TRUE(image);
    EXPECT_EQ(formatOf(image.get()), 0x601001);
    uint64_t value = 0;
    TxImageGetPixel(image.get(), 2, 0, &value);
    // Pixel 2 is 5 + 2^40 + (2^64 − 1), which wraps to 4 + 2^40.
    EXPECT_EQ(value, (uint64_t(1) << 40) + 4);
}

// An LZW stream that adds entries past the table's 4096 without a Clear.
std::vector<uint8_t> lzwWithoutClear(size_t codes)
{
    std::vector<uint8_t> out;
    uint64_t buffer = 0;
    int bits = 0;
    // Packs codes most significant bit first, as TIFF LZW does, sending whole bytes from the top
    // of buffer. Fewer than 8 bits stay pending between calls.
    auto emit = [&](uint32_t code, int width) {
        buffer = buffer << width | code;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(buffer >> (bits - 8)));
            bits -= 8;
        }
    };
    // newest tracks the highest code in the table. 257 is End of Information, and the first new
    // entry (258) appears only after the second code, hence the i > 0 test.
    uint32_t newest = 257;
    for (size_t i = 0; i < codes; ++i) {
        // Widths step up at 510, 1022 and 2046, one code before 511, 1023 and 2047 would fill the
        // width. This is the early change TIFF LZW uses.
        int width = newest < 510 ? 9 : newest < 1022 ? 10 : newest < 2046 ? 11 : 12;
        // Every code is a literal below 200, so each decodes to one byte and pixel i equals i mod
        // 200.
        emit(uint32_t(i % 200), width);
        // The table stops at 4095. Later codes keep 12 bits, and no Clear (256) resets the table.
        if (i > 0 && newest < 4095)
            ++newest;
    }
    // End of Information follows. The final partial byte is then padded with zero bits on the
    // right.
    emit(257, 12);
    if (bits > 0)
        out.push_back(uint8_t(buffer << (8 - bits)));
    return out;
}

TEST(TiffHandMade, LzwTableOverflowStaysInsideTable)
{
    // 6000 codes: newest reaches 4095 after 3838 of them, so the remaining 2162 decode against a
    // full table.
    const uint32_t width = 100, height = 60;
    std::vector<uint8_t> data = lzwWithoutClear(width * height);
    TiffBuilder b;
    b.set(256, 3, {width}).set(257, 3, {height}).set(258, 3, {8}).set(259, 3, {5}).set(262, 3, {1}).strip(data);
    tx::ImagePtr image = loadTiff(b.build());
    ASSERT_TRUE(image);
    uint8_t value = 0;
    TxImageGetGrayscalePixel(image.get(), width - 1, height - 1, &value);
    // The last pixel is 5999 mod 200 = 199.
    EXPECT_EQ(value, uint8_t((width * height - 1) % 200)) << "codes past a full table still decode";
}

// --------------------------------------------------------------- refusals

struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
    TxResultCode code;
};

std::vector<Refusal> refusals()
{
    // Each row starts from a fresh 4×4 builder, so one row's changes never reach another.
    auto gray = [] { return TiffBuilder::gray(4, 4); };
    std::vector<Refusal> rows;
    std::vector<uint8_t> good = gray().build();
    std::vector<uint8_t> bytes = good;
    // 43 is the BigTIFF magic; a classic header needs 42.
    put16(bytes, 2, 43);
    rows.push_back({"Magic43", bytes, TX_ERROR_INVALID_FORMAT});
    bytes = good;
    // The byte order must be 'II' or 'MM'. Mixed letters in either order are invalid.
    bytes[0] = 'I';
    bytes[1] = 'M';
    rows.push_back({"ByteOrderIM", bytes, TX_ERROR_INVALID_FORMAT});
    bytes[0] = 'M';
    bytes[1] = 'I';
    rows.push_back({"ByteOrderMI", bytes, TX_ERROR_INVALID_FORMAT});
    // Offset 0 points at the header itself, which is no directory: a small
    // file would end inside it, a larger one read its own bytes as tags.
    bytes = good;
    put32(bytes, 4, 0);
    rows.push_back({"FirstDirectoryAtZero", bytes, TX_ERROR_INVALID_FORMAT});
    rows.push_back({"FirstDirectoryAtZeroSmallFile", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
                    TX_ERROR_INVALID_FORMAT});
    // One byte cannot hold the header, so the reader runs out of data before judging the content.
    rows.push_back({"HeaderCutShort", std::vector<uint8_t>(good.begin(), good.begin() + 1), TX_ERROR_END_OF_STREAM});
    // Deflate and JPEG (compression 7) files are well-formed but unsupported.
    rows.push_back({"Deflate", readBytes(fixturePath("tiff/rgb8_deflate.tif")), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"Jpeg", gray().set(259, 3, {7}).build(), TX_ERROR_NOT_SUPPORTED});
    // Orientation 3 is unsupported. FillOrder allows only 1 and 2.
    rows.push_back({"Orientation3", gray().set(274, 3, {3}).build(), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"FillOrder3", gray().set(266, 3, {3}).build(), TX_ERROR_NOT_SUPPORTED});
    // NewSubfileType (254) is set last and build(false) keeps that order. It lands after larger
    // tags, breaking the ascending order TIFF requires.
    rows.push_back({"TagsDescending", gray().set(254, 4, {0}).build(false), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"WidthZero", gray().set(256, 3, {0}).build(), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"NoPhotometric", gray().remove(262).build(), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"WidthAsRational", gray().set(256, 5, {4, 1}).build(), TX_ERROR_INVALID_FORMAT});
    // BitsPerSample with a count of 0 and no values.
    rows.push_back({"BitsPerSampleWithoutValues", gray().raw(258, 3, 0, 0).build(), TX_ERROR_INVALID_FORMAT});
    // SamplesPerPixel 2 against a single BitsPerSample value.
    rows.push_back({"SamplesDisagreeWithBits", gray().set(277, 3, {2}).build(), TX_ERROR_INVALID_FORMAT});
    // Tile dimensions must be multiples of 16.
    rows.push_back({"TileWidthNotMultipleOf16", gray().set(322, 3, {20}).set(323, 3, {16}).build(),
                    TX_ERROR_INVALID_FORMAT});
    // RowsPerStrip 1 over 4 rows calls for 4 strips, but only one offset is given.
    rows.push_back({"StripCountWrong", gray().set(278, 3, {1}).build(), TX_ERROR_INVALID_FORMAT});
    // 4×4 8-bit pixels need 16 bytes, one more than claimed.
    rows.push_back({"StripByteCountTooSmall", gray().set(279, 4, {15}).build(), TX_ERROR_INVALID_FORMAT});
    rows.push_back({"TwelveBits", gray().set(258, 3, {12}).build(), TX_ERROR_NOT_SUPPORTED});
    // SampleFormat (339) 2 is signed and 3 is floating point. Signed 4-bit samples and 16-bit
    // floats are refused as unsupported.
    rows.push_back({"SignedFourBits", gray().set(258, 3, {4}).set(339, 3, {2}).build(), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"Float16", gray().set(258, 3, {16}).set(339, 3, {3}).build(), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"MixedBits", gray().set(258, 3, {8, 16}).set(277, 3, {2}).build(), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"SixteenSamples",
                    gray().set(258, 3, std::vector<uint64_t>(16, 8)).set(277, 3, {16}).set(262, 3, {5}).build(),
                    TX_ERROR_NOT_SUPPORTED});
    // Photometric 3 (palette) is limited to 8 bits and requires a ColorMap.
    rows.push_back({"PaletteAbove8Bits", gray().set(258, 3, {16}).set(262, 3, {3}).build(), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"PaletteWithoutColorMap", gray().set(262, 3, {3}).build(), TX_ERROR_INVALID_FORMAT});
    // ExtraSamples 0 marks the extra sample as unspecified data.
    rows.push_back({"ExtraSampleUnspecified",
                    gray().set(258, 3, {8, 8}).set(277, 3, {2}).set(338, 3, {0}).build(), TX_ERROR_NOT_SUPPORTED});
    // Photometric 2 (RGB) with only two samples.
    rows.push_back({"RgbWithTwoSamples", gray().set(262, 3, {2}).set(258, 3, {8, 8}).set(277, 3, {2}).build(),
                    TX_ERROR_INVALID_FORMAT});
    // Predictor 2 on 4-bit samples, and Predictor 3 (floating point) on integer samples.
    rows.push_back({"PredictorOnFourBits", gray().set(258, 3, {4}).set(317, 3, {2}).build(), TX_ERROR_NOT_SUPPORTED});
    rows.push_back({"FloatPredictorOnIntegers", gray().set(317, 3, {3}).build(), TX_ERROR_NOT_SUPPORTED});
    // SMinSampleValue (340) given as a LONG.
    rows.push_back({"SampleBoundOfTheWrongType", gray().set(340, 4, {0}).build(), TX_ERROR_INVALID_FORMAT});
    // StripOffsets far beyond the end of the file.
    rows.push_back({"StripDataPastTheEnd", gray().set(273, 4, {100000}).build(), TX_ERROR_END_OF_STREAM});
    // Counts that would ask for gigabytes: refused before anything is allocated.
    rows.push_back({"HugeTagCount", gray().raw(269, 2, 0x7FFFFFFF, 8).build(), TX_ERROR_END_OF_STREAM});
    rows.push_back({"HugeStripCount", gray().raw(273, 4, 0x40000000, 8).build(), TX_ERROR_END_OF_STREAM});
    // 60000² = 3.6·10^9 pixels claimed from a 16-byte LZW strip.
    rows.push_back({"HugePictureFromATinyLzwStrip",
                    gray().set(256, 4, {60000}).set(257, 4, {60000}).set(278, 4, {60000}).set(259, 3, {5}).build(),
                    TX_ERROR_INVALID_FORMAT});
    // The byte count matches the picture's size but runs past the end of the file.
    rows.push_back({"HugeUncompressedPicture", gray().set(256, 4, {60000}).set(257, 4, {60000}).set(278, 4, {60000})
                                                   .set(279, 4, {3600000000u}).build(),
                    TX_ERROR_END_OF_STREAM});
    // Square tiles 2^20 pixels on a side. RowsPerStrip is removed.
    rows.push_back({"HugeTiles", gray().set(322, 4, {1u << 20}).set(323, 4, {1u << 20}).set(259, 3, {5})
                                     .remove(278).build(),
                    TX_ERROR_NOT_SUPPORTED});
    return rows;
}

TEST(TiffRefusals, MalformedOrUnsupportedFilesGiveTheirCodes)
{
    for (const Refusal& row : refusals()) {
        SCOPED_TRACE(row.name);
        TxTiffInfo info{};
        // Gives the record content before the call, which must still leave no allocation in
        // Channels.
        info.Width = 77;
        // Seeded with a non-null sentinel. A failing load may leave it alone or set it to null,
        // but never hand out an image.
        TxImage* image = reinterpret_cast<TxImage*>(&info);
        EXPECT_EQ(TxTiffLoadImageFromMemoryEx(row.bytes.data(), uint32_t(row.bytes.size()), 0, &info, &image),
                  row.code);
        EXPECT_TRUE(image == reinterpret_cast<TxImage*>(&info) || image == nullptr) << "no image on failure";
        EXPECT_EQ(info.Channels, nullptr) << "nothing kept on failure";
    }
}

TEST(TiffRefusals, ChainThatLoopsBackEnds)
{
    // The single directory names itself as its successor.
    std::vector<uint8_t> bytes = TiffBuilder::gray(3, 3).build(true, ~0u);
    EXPECT_TRUE(loadTiff(bytes)) << "the first directory itself is fine";
    const TxImageFormat* tiff = nullptr;
    TxImageFormatGetTiff(&tiff);
    TxImageReader* reader = nullptr;
    ASSERT_EQ(TxImageFormatOpenReaderFromMemory(tiff, bytes.data(), uint32_t(bytes.size()), &reader), TX_OK);
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageReaderRead(reader, &raw), TX_OK);
    tx::ImagePtr first(raw);
    raw = nullptr;
    // The second read meets a directory it has already read and reports the loop rather than
    // returning the page again.
    EXPECT_EQ(TxImageReaderRead(reader, &raw), TX_ERROR_INVALID_FORMAT);
    EXPECT_EQ(raw, nullptr);
    // After that error the reader treats the chain as over.
    EXPECT_EQ(TxImageReaderRead(reader, &raw), TX_OK) << "and then the chain is over";
    EXPECT_EQ(raw, nullptr);
    TxImageReaderFree(reader);
}

TEST(TiffRefusals, NullArguments)
{
    std::vector<uint8_t> bytes = readBytes(fixturePath("tiff/gray8.tif"));
    TxImage* image = nullptr;
    // A null path, a null output and a null wide path each give TX_ERROR_NULL_ARGUMENT.
    EXPECT_EQ(TxTiffLoadImage(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxTiffLoadImageFromMemory(bytes.data(), uint32_t(bytes.size()), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxTiffLoadImageFromFileW(nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    std::string path = fixturePath("tiff/gray8.tif");
    ASSERT_EQ(TxTiffLoadImageFromFileA(path.c_str(), &image), TX_OK);
    TxImageFree(image);
    // Each char is widened on its own, which keeps the path intact only while it is ASCII.
    std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(TxTiffLoadImageFromFileW(wide.c_str(), &image), TX_OK);
    TxImageFree(image);
}

// Every prefix of a file, and files with single bits flipped, give a code or
// an image: never a crash, an overrun or a leak (the sanitizer run checks).
TEST(TiffDamage, PrefixesAndFlippedBitsGiveCodesOrImages)
{
    // Covers LZW with predictors, separate-plane tiles, big-endian floats, palettes, PackBits with
    // reversed bit order, several pages and associated alpha.
    const char* files[] = {"rgb8_lzw2.tif", "rgb8_tiles_separate_lzw.tif", "float32_mm_lzw3.tif", "palette4.tif",
                           "mono_packbits_lsb2msb.tif", "two_pages.tif", "gray16_mm_lzw2.tif", "rgba8_associated.tif"};
    auto check = [](const std::vector<uint8_t>& bytes) {
        TxImage* image = nullptr;
        TxTiffInfo info{};
        TxResultCode result = TxTiffLoadImageFromMemoryEx(bytes.data(), uint32_t(bytes.size()),
                                                          TX_TIFF_LOAD_KEEP_OTHER_TAGS, &info, &image);
        // Success must bring an image, and failure a negative code with no image.
        ASSERT_TRUE(result == TX_OK ? image != nullptr : result < 0 && image == nullptr) << result;
        TxImageFree(image);
        // Freed on every outcome, failures included, so leaks show in the sanitizer run.
        TxTiffInfoFree(&info);
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = readBytes(fixturePath(std::string("tiff/") + file));
        // Every prefix below 64 bytes is tried. After that the step is 1 + length/64, e.g. 11
        // bytes at length 640, which keeps large files quick.
        for (size_t length = 0; length < bytes.size(); length += 1 + length / 64)
            check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
        for (size_t i = 0; i < bytes.size(); ++i)
            for (int bit : {0, 5}) {
                std::vector<uint8_t> flipped = bytes;
                flipped[i] ^= uint8_t(1 << bit);
                check(flipped);
            }
    }
}

}  // namespace
