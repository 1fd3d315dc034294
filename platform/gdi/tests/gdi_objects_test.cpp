// The GDI stand-in: sections, descriptions, colour tables and handle checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi/gdi.h"

namespace {

// A BITMAPINFO with room for a full colour table.
struct InfoWithTable {
    // Laid out like a BITMAPINFO whose table has 256 entries, so any mask or colour read after the
    // 40-byte header stays inside this object.
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// A 40-byte, one-plane header; fields not set here stay zero from info{}.
InfoWithTable makeInfo(LONG width, LONG height, WORD bits, DWORD compression = BI_RGB, DWORD colorsUsed = 0)
{
    InfoWithTable info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    info.header.biCompression = compression;
    info.header.biClrUsed = colorsUsed;
    return info;
}

// The leading bytes match BITMAPINFO, so the whole buffer can be passed where one is expected.
const BITMAPINFO* asInfo(const InfoWithTable& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

TEST(GdiObjects, SectionDescriptionReportsRowsAndHeader)
{
    // Top-down 3x2 at 24 bits: rows of 12 bytes, 24 bytes in all, and a description height of 2.
    InfoWithTable info = makeInfo(3, -2, 24);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, asInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(bits)[0], 0) << "bits start zeroed";

    // A size query with null output ignores count.
    EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), int(sizeof(DIBSECTION)));
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 3);
    EXPECT_EQ(section.dsBm.bmHeight, 2);
    EXPECT_EQ(section.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(section.dsBm.bmBits, bits);
    EXPECT_EQ(section.dsBmih.biSize, 40u);
    EXPECT_EQ(section.dsBmih.biHeight, -2) << "the header keeps the row order";
    EXPECT_EQ(section.dsBmih.biSizeImage, 24u);

    BITMAP plain{};
    // A BITMAP-sized count gets the plain description even for a section.
    EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), int(sizeof plain));
    EXPECT_EQ(plain.bmBitsPixel, 24);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectW(bitmap, sizeof section, &section), 0) << "a deleted handle is unknown";
}

TEST(GdiObjects, BitFieldsComeFromTheHeaderOrTheDefaults)
{
    struct {
        WORD bits;
        DWORD compression;
        DWORD masks[3];
        DWORD expected[3];
    } const cases[] = {
        {16, BI_RGB, {}, {0x7C00, 0x3E0, 0x1F}},
        {32, BI_RGB, {}, {0xFF0000, 0xFF00, 0xFF}},
        {16, BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, {0xF800, 0x7E0, 0x1F}},
    };
    for (const auto& c : cases) {
        InfoWithTable info = makeInfo(2, 2, c.bits, c.compression);
        // Masks go right after the header, where a 40-byte BI_BITFIELDS header keeps them; the
        // BI_RGB cases leave zeros there, which must not replace the defaults.
        std::memcpy(info.colors, c.masks, sizeof c.masks);
        HBITMAP bitmap = CreateDIBSection(nullptr, asInfo(info), DIB_RGB_COLORS, nullptr, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(section.dsBitfields[i], c.expected[i]) << c.bits << " bits, mask " << i;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST(GdiObjects, ColourTableIsReadThroughASelectingContext)
{
    // Three entries used out of 256; entry 2 has red 20 + 2 = 22.
    InfoWithTable info = makeInfo(4, 4, 8, BI_RGB, 3);
    for (int i = 0; i < 3; ++i)
        info.colors[i] = RGBQUAD{BYTE(i), BYTE(10 + i), BYTE(20 + i), 0};
    HBITMAP bitmap = CreateDIBSection(nullptr, asInfo(info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);

    HDC context = CreateCompatibleDC(nullptr);
    ASSERT_NE(context, nullptr);
    RGBQUAD table[8]{};
    // A new context holds the stock bitmap, which is no section.
    EXPECT_EQ(GetDIBColorTable(context, 0, 8, table), 0u) << "nothing selected yet";
    HGDIOBJ previous = SelectObject(context, bitmap);
    // The stock bitmap's handle comes back and is kept to be selected again later.
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(GetDIBColorTable(context, 0, 8, table), 3u);
    EXPECT_EQ(table[2].rgbRed, 22);
    EXPECT_EQ(GetDIBColorTable(context, 2, 8, table), 1u);
    EXPECT_EQ(GetDIBColorTable(context, 5, 8, table), 0u);

    // Selecting the stock bitmap again releases the section, and only then can it be deleted.
    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap stays alive";
    EXPECT_EQ(SelectObject(context, previous), bitmap);
    EXPECT_TRUE(DeleteDC(context));
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiObjects, ForeignHandlesAreRefusedWithoutBeingRead)
{
    // Addresses this layer never handed out, including a real one.
    int local = 0;
    // A local's address, a small value and all ones: none of them came from the table.
    HGDIOBJ foreign[] = {&local, reinterpret_cast<HGDIOBJ>(uintptr_t(0x10)), reinterpret_cast<HGDIOBJ>(~uintptr_t(0))};
    for (HGDIOBJ handle : foreign) {
        DIBSECTION section{};
        EXPECT_EQ(GetObjectW(handle, sizeof section, &section), 0);
        EXPECT_FALSE(DeleteObject(handle));
        EXPECT_FALSE(DeleteDC(static_cast<HDC>(handle)));
        EXPECT_EQ(SelectObject(static_cast<HDC>(handle), handle), nullptr);
    }
    HDC context = CreateCompatibleDC(nullptr);
    // A context handle fails the bitmap lookup, so even the size query returns 0.
    EXPECT_EQ(GetObjectW(context, sizeof(BITMAP), nullptr), 0) << "a context is not a bitmap";
    EXPECT_FALSE(DeleteObject(context));
    EXPECT_TRUE(DeleteDC(context));
}

TEST(GdiObjects, DeviceBitmapsHaveNoAddressableBits)
{
    HBITMAP bitmap = CreateBitmap(5, 3, 1, 24, nullptr);
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION section{};
    // A DIBSECTION-sized count still yields a BITMAP for a device bitmap; 5 pixels at 24 bits are
    // 120 bits, padded to 128.
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof(BITMAP)));
    EXPECT_EQ(section.dsBm.bmBits, nullptr);
    EXPECT_EQ(section.dsBm.bmWidthBytes, 16) << "device rows are padded to 16 bits";
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiObjects, UnusableHeadersMakeNoSection)
{
    struct {
        LONG width, height;
        WORD bits;
        DWORD compression;
    } const cases[] = {
        {0, 4, 24, BI_RGB}, {4, 0, 24, BI_RGB}, {4, 4, 3, BI_RGB},
        {4, 4, 8, BI_RLE8}, {4, 4, 24, BI_BITFIELDS}, {1 << 20, 1 << 20, 32, BI_RGB},
    };
    for (const auto& c : cases) {
        InfoWithTable info = makeInfo(c.width, c.height, c.bits, c.compression);
        // Preset to a non-null value to show that failure clears it.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, asInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << c.width << "x" << c.height << " " << c.bits << " bits";
        EXPECT_EQ(bits, nullptr);
    }
}

}  // namespace
