// Images and device-independent bitmaps: DIB sections both ways, bit-field
// rows into images, and images into raw DIB rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bmp_tiff_test_support.h"
#include "gdi/gdi.h"

using namespace tx::test;

namespace {

// Deletes the section when a Section goes out of scope; a failed delete counts as a test failure.
struct SectionDelete {
    void operator()(TxGdiBitmapHandle* bitmap) const { EXPECT_TRUE(DeleteObject(bitmap)); }
};
using Section = std::unique_ptr<TxGdiBitmapHandle, SectionDelete>;

// Uses EXPECT rather than ASSERT, so a failed load returns a null image, which callers then check.
tx::ImagePtr loadBmpFixture(const char* name)
{
    std::vector<uint8_t> bytes = readBytes(fixturePath(std::string("bmp/") + name));
    TxImage* image = nullptr;
    EXPECT_EQ(TxBmpLoadImageFromMemory(bytes.data(), uint32_t(bytes.size()), &image), TX_OK) << name;
    return tx::ImagePtr(image);
}

// Fills a gradient with red 10 + 40x, green 20 + 50y and blue xy + 3. For the 3-by-2 and 2-by-2
// images used here, every value stays below 256.
tx::ImagePtr rgbImage(uint32_t width, uint32_t height)
{
    TxImage* raw = nullptr;
    EXPECT_EQ(TxImageCreate(txpfRgb, width, height, 0, 0, 0, &raw), TX_OK);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            TxRgb rgb{uint8_t(10 + 40 * x), uint8_t(20 + 50 * y), uint8_t(x * y + 3)};
            TxImageSetRgbPixel(raw, x, y, &rgb);
        }
    return tx::ImagePtr(raw);
}

// The expected code lets tests check refusals too. The returned pointer is whatever the call left
// in image, which starts out null.
tx::ImagePtr imageFromSection(HBITMAP bitmap, TxResultCode expected = TX_OK)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateFromHBitmap(bitmap, &image), expected);
    return tx::ImagePtr(image);
}

// Fails the test unless GetObjectW fills a whole DIBSECTION, as it does for a DIB section.
DIBSECTION describe(HBITMAP bitmap)
{
    DIBSECTION section{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
    return section;
}

// A positive biHeight means bottom-up rows, so bits[0] to bits[2] are pixel (0, 1) in blue, green,
// red order.
TEST(DibSection, RgbImageBecomesABottomUpSectionAndComesBack)
{
    tx::ImagePtr image = rgbImage(3, 2);
    HBITMAP raw = nullptr;
    ASSERT_EQ(TxImageToHBitmap(image.get(), &raw), TX_OK);
    Section section(raw);
    DIBSECTION d = describe(raw);
    EXPECT_EQ(d.dsBmih.biBitCount, 24);
    EXPECT_EQ(d.dsBmih.biHeight, 2) << "bottom-up";
    // The first stored row is the image's last row, blue first.
    const auto* bits = static_cast<const uint8_t*>(d.dsBm.bmBits);
    TxRgb last{};
    TxImageGetRgbPixel(image.get(), 0, 1, &last);
    EXPECT_EQ(bits[0], last.Blue);
    EXPECT_EQ(bits[1], last.Green);
    EXPECT_EQ(bits[2], last.Red);

    // Reading the section back must give the same pixels exactly.
    tx::ImagePtr back = imageFromSection(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(maxDifference(readPixels(back.get()), readPixels(image.get())), 0.0);
}

// rgb24 saved as type 9 loses low colour bits, hence its 8/255 tolerance. The 5-6-5 fixture
// already fits type 9 and must come back exactly.
TEST(DibSection, SaveTypesRoundTripInBothRowOrders)
{
    struct {
        const char* fixture;
        int32_t type;
        double tolerance;
    } const cases[] = {
        {"pal1_info.bmp", 1, 0}, {"pal4_info.bmp", 2, 0}, {"pal8_info.bmp", 3, 0},
        {"rgb24_info.bmp", 11, 0}, {"rgb24_info.bmp", 12, 0}, {"rgb24_info.bmp", 13, 0},
        {"rgb24_info.bmp", 9, 8.0 / 255}, {"rgb565_v5.bmp", 9, 0},
    };
    for (const auto& c : cases)
        for (int32_t bottomUp : {1, 0}) {
            SCOPED_TRACE(std::string(c.fixture) + " type " + std::to_string(c.type) + (bottomUp ? " up" : " down"));
            tx::ImagePtr image = loadBmpFixture(c.fixture);
            TxBmpSaveOptions options{c.type, bottomUp};
            HBITMAP raw = nullptr;
            ASSERT_EQ(TxImageToHBitmapEx(image.get(), &options, &raw), TX_OK);
            Section section(raw);
            // A negative biHeight marks top-down rows, which bottomUp 0 asks for.
            EXPECT_EQ(describe(raw).dsBmih.biHeight < 0, bottomUp == 0);
            tx::ImagePtr back = imageFromSection(raw);
            ASSERT_TRUE(back);
            EXPECT_LE(maxDifference(readPixels(back.get()), readPixels(image.get())), c.tolerance);
        }
}

TEST(DibSection, PaletteGoesIntoTheColourTableAndBack)
{
    tx::ImagePtr image = loadBmpFixture("pal8_info.bmp");
    HBITMAP raw = nullptr;
    ASSERT_EQ(TxImageToHBitmap(image.get(), &raw), TX_OK);
    Section section(raw);
    EXPECT_EQ(describe(raw).dsBmih.biBitCount, 8);

    int32_t length = 0;
    TxImageGetPaletteLength(image.get(), &length);
    // GetDIBColorTable reads the table of the bitmap selected into a device context. So the
    // section is selected into a memory DC, and the previous object is put back before the DC is
    // deleted.
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, raw);
    std::vector<RGBQUAD> table(static_cast<size_t>(length));
    ASSERT_EQ(GetDIBColorTable(context, 0, UINT(length), table.data()), UINT(length));
    SelectObject(context, previous);
    DeleteDC(context);
    // Red and blue are compared separately, which catches a swapped channel order in the quads.
    for (int32_t i = 0; i < length; ++i) {
        uint8_t entry[3];
        TxImageGetPaletteEntry(image.get(), uint32_t(i), entry);
        ASSERT_EQ(table[size_t(i)].rgbRed, entry[0]) << i;
        ASSERT_EQ(table[size_t(i)].rgbBlue, entry[2]) << i;
    }
    // The 8-bit section comes back as an indexed image whose palette has the same length.
    tx::ImagePtr back = imageFromSection(raw);
    TxPixelFormat format = 0;
    TxImageGetPixelFormat(back.get(), &format);
    EXPECT_EQ(format, txpfRgbIndexed8);
    int32_t backLength = 0;
    TxImageGetPaletteLength(back.get(), &backLength);
    EXPECT_EQ(backLength, length);
    EXPECT_EQ(maxDifference(readPixels(back.get()), readPixels(image.get())), 0.0);
}

TEST(DibSection, OpaqueAlphaIsStoredAsZero)
{
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreate(txpfRgbAlpha, 2, 2, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr image(raw);
    // Four pixels with alpha 255 and red 0, 60, 120 and 180.
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t value[4] = {uint8_t(60 * i), 7, 9, 255};
        TxImageSetPixel(image.get(), i % 2, i / 2, value);
    }
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(TxImageToHBitmap(image.get(), &bitmap), TX_OK);
    Section section(bitmap);
    DIBSECTION d = describe(bitmap);
    EXPECT_EQ(d.dsBmih.biBitCount, 32);
    const auto* bits = static_cast<const uint8_t*>(d.dsBm.bmBits);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bits[4 * i + 3], 0) << "alpha 255 is stored as transparency 0";
    // A section's description has no alpha mask: the colours come back opaque.
    tx::ImagePtr back = imageFromSection(bitmap);
    ASSERT_TRUE(back);
    // The comparison is exact, alpha included, because the source alpha is 255 throughout.
    EXPECT_EQ(maxDifference(readPixels(back.get()), readPixels(image.get())), 0.0);
}

// A memory DC handle and a pointer to a local int are not bitmaps and give INVALID_FORMAT. A
// device-dependent bitmap from CreateBitmap is a bitmap but not a DIB section, and gives
// NOT_SUPPORTED.
TEST(DibSection, WhatIsNotADibSectionIsRefused)
{
    HDC context = CreateCompatibleDC(nullptr);
    imageFromSection(reinterpret_cast<HBITMAP>(context), TX_ERROR_INVALID_FORMAT);
    DeleteDC(context);
    int local = 0;
    imageFromSection(reinterpret_cast<HBITMAP>(&local), TX_ERROR_INVALID_FORMAT);
    HBITMAP device = CreateBitmap(4, 4, 1, 32, nullptr);
    imageFromSection(device, TX_ERROR_NOT_SUPPORTED);
    DeleteObject(device);
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateFromHBitmap(nullptr, &image), TX_ERROR_NULL_ARGUMENT);

    tx::ImagePtr rgb = rgbImage(2, 2);
    HBITMAP out = nullptr;
    EXPECT_EQ(TxImageToHBitmap(rgb.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    // Types 4, 6 and 15 are refused for a plain RGB image as invalid arguments.
    for (int32_t type : {4, 6, 15}) {
        TxBmpSaveOptions options{type, 1};
        EXPECT_EQ(TxImageToHBitmapEx(rgb.get(), &options, &out), TX_ERROR_INVALID_ARGUMENT) << type;
    }
}

TEST(DibSection, SectionsMadeByOthersAreRead)
{
    // A 5-6-5 section filled by hand, top-down.
    struct {
        BITMAPINFOHEADER header;
        // The masks follow the header directly, where a BITMAPINFO colour table would start.
        DWORD masks[3];
    } info{};
    // The fields are size 40, width 2, height -1 for one top-down row, one plane, 16 bits,
    // BI_BITFIELDS and 3780 pixels per metre each way. That is about 96.01 per inch, as checked
    // below.
    info.header = BITMAPINFOHEADER{40, 2, -1, 1, 16, BI_BITFIELDS, 0, 3780, 3780, 0, 0};
    info.masks[0] = 0xF800;
    info.masks[1] = 0x7E0;
    info.masks[2] = 0x1F;
    void* bits = nullptr;
    Section section(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                     nullptr, 0));
    ASSERT_TRUE(section);
    // 0xF800 sets every red bit and 0x07E0 every green bit, so the left pixel reads full red and
    // the right one full green.
    uint16_t pixels[2] = {0xF800, 0x07E0};
    std::memcpy(bits, pixels, sizeof pixels);
    tx::ImagePtr image = imageFromSection(section.get());
    ASSERT_TRUE(image);
    TxRgb left{}, right{};
    TxImageGetRgbPixel(image.get(), 0, 0, &left);
    TxImageGetRgbPixel(image.get(), 1, 0, &right);
    EXPECT_EQ(left.Red, 255);
    EXPECT_EQ(right.Green, 255);
    float resolution = 0;
    TxImageGetHorzResolution(image.get(), &resolution);
    EXPECT_FLOAT_EQ(resolution, 96.01f);
}

// ------------------------------------------------------------ bit fields

TEST(BitFieldData, RowsDecodeWithTheirMasksAndAlphaAsStored)
{
    // The 16-byte stride exceeds the 12 bytes of a 3-pixel row, so each row but the last is
    // followed by 4 unused bytes.
    const uint32_t width = 3, height = 2, stride = 16;
    // Exactly the bytes the rows need: reading one more would be caught.
    std::vector<uint8_t> rows((height - 1) * stride + width * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Alpha is 40x, red 10y, green 255 and blue x. Pixel (2, 1) thus gives alpha 80, red
            // 10, green 255 and blue 2, which the loop checks.
            uint32_t pixel = uint32_t(40 * x) << 24 | uint32_t(10 * y) << 16 | 0x0000FF00u | x;
            std::memcpy(&rows[y * stride + 4 * x], &pixel, 4);
        }
    // The premultiplied flag only changes the format; the samples, alpha included, come back as
    // stored.
    for (int32_t premultiplied : {0, 1}) {
        TxImage* raw = nullptr;
        ASSERT_EQ(TxImageCreateFromBitFieldData(32, premultiplied, 0, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, width,
                                                height, stride, rows.data(), 0, 0, &raw),
                  TX_OK);
        tx::ImagePtr image(raw);
        TxPixelFormat format = 0;
        TxImageGetPixelFormat(image.get(), &format);
        EXPECT_EQ(format, premultiplied ? txpfRgbPremultipliedAlpha : txpfRgbAlpha);
        uint8_t value[4] = {};
        TxImageGetPixel(image.get(), 2, 1, value);
        EXPECT_EQ(value[0], 10);
        EXPECT_EQ(value[1], 255);
        EXPECT_EQ(value[2], 2);
        EXPECT_EQ(value[3], 80) << "alpha as stored";
    }
    TxImage* raw = nullptr;
    // With no alpha mask and bottomUp 1, the first stored row, whose red is 10 × 0, becomes image
    // row 1.
    ASSERT_EQ(TxImageCreateFromBitFieldData(32, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 1, width, height, stride,
                                            rows.data(), 0, 0, &raw),
              TX_OK);
    tx::ImagePtr bottomUp(raw);
    TxRgb rgb{};
    TxImageGetRgbPixel(bottomUp.get(), 0, 1, &rgb);
    EXPECT_EQ(rgb.Red, 0) << "the first row is the bottom one";
}

TEST(BitFieldData, ArgumentsAreCheckedBeforeAnyRead)
{
    // The buffer holds 64 bytes. The last case claims 0x10000000 rows of 256 bytes, so only a
    // check of the arguments keeps it from reading past the end.
    std::vector<uint8_t> rows(64);
    const uint8_t* p = rows.data();
    TxImage* image = nullptr;
    // Every call runs while the array is built, before any result is compared. None may set image,
    // which stays null to the end.
    struct {
        const char* name;
        TxResultCode code;
        TxResultCode result;
    } const cases[] = {
        {"24 bits", TX_ERROR_INVALID_ARGUMENT,
         TxImageCreateFromBitFieldData(24, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0, 2, 2, 8, p, 0, 0, &image)},
        {"bottomUp 2", TX_ERROR_INVALID_ARGUMENT,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 2, 2, 2, 8, p, 0, 0, &image)},
        {"width 0", TX_ERROR_ARGUMENT_OUT_OF_RANGE,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 0, 0, 2, 8, p, 0, 0, &image)},
        {"stride below the row", TX_ERROR_INVALID_ARGUMENT,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 0, 5, 2, 8, p, 0, 0, &image)},
        {"no pixels", TX_ERROR_NULL_ARGUMENT,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 0, 2, 2, 8, nullptr, 0, 0, &image)},
        {"no out-pointer", TX_ERROR_NULL_ARGUMENT,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 0, 2, 2, 8, p, 0, 0, nullptr)},
        {"overlapping masks", TX_ERROR_INVALID_FORMAT,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x7C00, 0x7E0, 0x1F, 0, 2, 2, 8, p, 0, 0, &image)},
        {"mask beyond 16 bits", TX_ERROR_INVALID_FORMAT,
         TxImageCreateFromBitFieldData(16, 0, 0, 0, 0x17C00, 0x3E0, 0x1F, 0, 2, 2, 8, p, 0, 0, &image)},
        {"mask wider than 16 bits", TX_ERROR_NOT_SUPPORTED,
         TxImageCreateFromBitFieldData(32, 0, 0, 0, 0x1FFFF, 0x3E0000, 0, 0, 2, 2, 8, p, 0, 0, &image)},
        {"rows larger than memory can hold", TX_ERROR_ARGUMENT_OUT_OF_RANGE,
         TxImageCreateFromBitFieldData(32, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0, 4, 0x10000000, 0x100, p, 0, 0,
                                       &image)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.code) << c.name;
    EXPECT_EQ(image, nullptr);
}

// -------------------------------------------------------------- DIB data

TEST(DibData, RowsFollowTheTypeWithAlphaAsIs)
{
    // Pixel i gets red 10i, green 20i, blue 30i and alpha 50i + 5, at (i % 2, i / 2).
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreate(txpfRgbAlpha, 2, 2, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr image(raw);
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t value[4] = {uint8_t(10 * i), uint8_t(20 * i), uint8_t(30 * i), uint8_t(50 * i + 5)};
        TxImageSetPixel(image.get(), i % 2, i / 2, value);
    }
    const uint32_t stride = 12;
    // Filled with 0xEE to show which bytes are written. The 12-byte stride holds two 4-byte pixels
    // and 4 spare bytes.
    std::vector<uint8_t> rows(stride * 2, 0xEE);
    // Non-null and negative start values show that the call overwrites palette, length and
    // hasAlpha.
    void* palette = reinterpret_cast<void*>(1);
    int32_t length = -1, hasAlpha = -1;
    ASSERT_EQ(TxImageToDibData(image.get(), 14, 1, stride, rows.data(), &palette, &length, &hasAlpha), TX_OK);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(hasAlpha, 0);
    // Bottom-up: the first stored row is image row 1 (pixels 2 and 3).
    EXPECT_EQ(rows[0], 60) << "blue of pixel 2";
    EXPECT_EQ(rows[3], 105) << "alpha of pixel 2, not inverted";
    EXPECT_EQ(rows[8], 0xEE) << "bytes after the row are left alone";

    // Top-down, row 0 now holds pixel 0, whose alpha 5 is written unchanged.
    ASSERT_EQ(TxImageToDibData(image.get(), 15, 0, stride, rows.data(), &palette, &length, &hasAlpha), TX_OK);
    EXPECT_EQ(rows[3], 5) << "premultiplied alpha of pixel 0, top-down";

    // A 7-byte stride cannot hold two 4-byte pixels.
    EXPECT_EQ(TxImageToDibData(image.get(), 14, 1, 7, rows.data(), &palette, &length, &hasAlpha),
              TX_ERROR_INVALID_ARGUMENT);
    // Type 16 is recognised but refused as not implemented.
    EXPECT_EQ(TxImageToDibData(image.get(), 16, 1, stride, rows.data(), &palette, &length, &hasAlpha),
              TX_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(TxImageToDibData(image.get(), 14, 1, stride, rows.data(), nullptr, &length, &hasAlpha),
              TX_ERROR_NULL_ARGUMENT);
}

TEST(DibData, AlphaPalettesGoOutWithTheirAlpha)
{
    // Four RGBA palette entries. The pixels below use indices 3, 2, 1 and 0 from left to right.
    const uint8_t entries[4 * 4] = {1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 64};
    TxImage* raw = nullptr;
    ASSERT_EQ(TxImageCreateEx(txpfRgbAlphaIndexed8, nullptr, nullptr, entries, 4, 4, 1, 0, 0, 0, &raw), TX_OK);
    tx::ImagePtr image(raw);
    for (uint32_t x = 0; x < 4; ++x)
        TxImageSetPixelIndex(image.get(), x, 0, int32_t(3 - x));
    int32_t best = 0;
    TxBmpGetBestSaveType(image.get(), &best);
    // For an alpha palette the best save type is 6.
    EXPECT_EQ(best, 6);
    std::vector<uint8_t> rows(4);
    void* palette = nullptr;
    int32_t length = 0, hasAlpha = 0;
    // With 8-bit indices and four pixels, the single row fills all 4 bytes and equals the indices.
    ASSERT_EQ(TxImageToDibData(image.get(), 6, 1, 4, rows.data(), &palette, &length, &hasAlpha), TX_OK);
    // The returned palette belongs to the caller and is freed by owner.
    tx::BlockPtr<> owner(palette);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(hasAlpha, 1);
    const auto* quads = static_cast<const uint8_t*>(palette);
    // Entry 1 is red 4, green 5, blue 6 and alpha 128, written as blue, green, red, alpha.
    EXPECT_EQ(quads[4 + 0], 6) << "blue first";
    EXPECT_EQ(quads[4 + 2], 4);
    EXPECT_EQ(quads[4 + 3], 128) << "alpha as is";
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 2, 1, 0}));
}

}  // namespace
