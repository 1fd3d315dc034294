// Line layout of DrawText and conversion of bitmap blocks, with text measured
// as 10 units a character so that the expected lines can be read off.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi/draw.h"

namespace {

// Each character measures 10 units, so a width of N fits N/10 characters.
int tenPerChar(const std::wstring& s) { return static_cast<int>(s.size()) * 10; }

struct LayoutCase {
    const wchar_t* text;
    int width;
    uint32_t format;
    std::vector<std::wstring> lines;
};

class LayoutTextTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTextTest, GivesTheLinesDrawn)
{
    const LayoutCase& c = GetParam();
    // The layout is tested without a dc, with tenPerChar as the measure.
    EXPECT_EQ(gdi::LayoutText(c.text, c.width, c.format, tenPerChar), c.lines);
}

using namespace gdi;
// For example, "unbreakable x" at 50 keeps the 110-wide word on its own line. "one two three" at
// 90 with word ellipsis rejects "one two..." (100) and gives "one..." (60). Empty text still
// yields one empty line.
INSTANTIATE_TEST_SUITE_P(
    Formats, LayoutTextTest,
    ::testing::Values(
        LayoutCase{L"one two three", 80, DT_WORDBREAK, {L"one two", L"three"}},
        LayoutCase{L"one two three", 80, DT_LEFT, {L"one two three"}},
        LayoutCase{L"one two three", 80, DT_SINGLELINE | DT_CENTER | DT_VCENTER, {L"one two three"}},
        LayoutCase{L"a\r\nb c", 30, DT_WORDBREAK, {L"a", L"b c"}},
        LayoutCase{L"a\r\nb", 100, DT_SINGLELINE, {L"ab"}},
        LayoutCase{L"unbreakable x", 50, DT_WORDBREAK, {L"unbreakable", L"x"}},
        LayoutCase{L"abcdefghij", 60, DT_END_ELLIPSIS, {L"abc..."}},
        LayoutCase{L"one two three", 90, DT_WORD_ELLIPSIS, {L"one..."}},
        LayoutCase{L"c:\\dir\\sub\\file.txt", 150, DT_PATH_ELLIPSIS, {L"c:\\...\\file.txt"}},
        LayoutCase{L"E&xit", 100, DT_LEFT, {L"Exit"}},
        LayoutCase{L"Fish && Chips", 200, DT_LEFT, {L"Fish & Chips"}},
        LayoutCase{L"E&xit", 100, DT_NOPREFIX, {L"E&xit"}},
        LayoutCase{L"", 100, DT_WORDBREAK, {L""}}));

// A bitmap header followed by its colour table, as callers lay it out.
struct Info8 {
    // The table sits directly after the header, where DibToImage looks for it at biSize bytes.
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

BITMAPINFOHEADER header(int width, int height, int bits, uint32_t used = 0)
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biClrUsed = used;
    return h;
}

TEST(DibToImage, ReadsBgrRowsTopDownOrBottomUp)
{
    // 2 x 2 pixels, rows padded to 8 bytes.
    const uint8_t bits[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // A sign of -1 makes the rows top-down. With 1, the first row in memory is image row 1, the
    // bottom row.
    for (int sign : {-1, 1}) {
        Info8 info{};
        info.header = header(2, 2 * sign, 24);
        const wxImage image = gdi::DibToImage(bits, reinterpret_cast<const BITMAPINFO*>(&info));
        ASSERT_TRUE(image.IsOk());
        const int firstRow = sign < 0 ? 0 : 1;
        // The first pixel's bytes 1, 2, 3 are read as B, G, R, so red is 3.
        EXPECT_EQ(image.GetRed(0, firstRow), 3);
        EXPECT_EQ(image.GetGreen(0, firstRow), 2);
        EXPECT_EQ(image.GetBlue(0, firstRow), 1);
        // The other row's second pixel holds bytes 10, 11, 12, giving blue 10 and red 12.
        EXPECT_EQ(image.GetRed(1, 1 - firstRow), 12);
        EXPECT_EQ(image.GetBlue(1, 1 - firstRow), 10);
    }
}

TEST(DibToImage, EightBitsGoThroughTheColourTable)
{
    Info8 info{};
    // A 3x1 top-down bitmap; its row is padded to 4 bytes, which is why bits has four.
    info.header = header(3, -1, 8, 256);
    // A grey ramp, so each output channel equals the pixel's index.
    for (int i = 0; i < 256; ++i)
        info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    const uint8_t bits[4] = {0, 128, 255, 0};
    const wxImage image = gdi::DibToImage(bits, reinterpret_cast<const BITMAPINFO*>(&info));
    ASSERT_TRUE(image.IsOk());
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(image.GetRed(x, 0), bits[x]);
        EXPECT_EQ(image.GetGreen(x, 0), bits[x]);
        EXPECT_EQ(image.GetBlue(x, 0), bits[x]);
    }
}

TEST(DibToImage, RefusesOtherLayouts)
{
    const uint8_t bits[64] = {};
    struct {
        BITMAPINFOHEADER h;
    } cases[] = {{header(2, 2, 32)}, {header(0, 2, 24)}, {header(2, 0, 24)}, {header(2, 2, 8, 257)}};
    cases[0].h.biCompression = BI_RGB;
    for (auto& c : cases) {
        Info8 info{};
        info.header = c.h;
        EXPECT_FALSE(gdi::DibToImage(bits, reinterpret_cast<const BITMAPINFO*>(&info)).IsOk());
    }
    // Null bits and a null header are refused without being read.
    EXPECT_FALSE(gdi::DibToImage(nullptr, nullptr).IsOk());
}

}  // namespace
