// Label formats, the string table and templates, and the version block read
// back from the built program.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo/about_dlg.h"
#include "demo/label.h"
#include "demo/resource_ids.h"
#include "gdi/draw.h"
#include "mfc/strings.h"
#include "mfc/version.h"
#include "tx_test/files.h"

namespace {

using namespace gdi;
using namespace mfc;

TEST(LabelDrawTextFormat, MapsStaticStylesToDrawTextFormats)
{
    struct Case {
        uint32_t style;
        uint32_t format;
    } cases[] = {
        {SS_LEFT, DT_WORDBREAK},
        {SS_CENTER, DT_CENTER | DT_WORDBREAK},
        {SS_RIGHT, DT_RIGHT | DT_WORDBREAK},
        {SS_CENTER | SS_CENTERIMAGE, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_NOPREFIX, DT_NOPREFIX | DT_WORDBREAK},
        {SS_ENDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS},
        {SS_PATHELLIPSIS, DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS},
        {SS_WORDELLIPSIS, DT_WORD_ELLIPSIS},
        {0x4, 0},  // a frame or rectangle kind: never wrapped
        {0x8, 0},
    };
    // Plain alignment styles add word breaking; centring the image gives one vertically centred
    // line; each ellipsis style gives word ellipsis with no word breaking, plus the end or path
    // kind where named.
    for (const Case& c : cases)
        EXPECT_EQ(demo::LabelDrawTextFormat(c.style), c.format) << std::hex << c.style;
}

TEST(LabelDrawTextFormat, CentredImageStyleDrawsOneCentredLine)
{
    const uint32_t format = demo::LabelDrawTextFormat(SS_CENTER | SS_CENTERIMAGE);
    // Each character measures 10 units, so the first line alone, 24 characters or 240 units, is
    // three times the 80-unit width, yet single-line layout keeps everything on one line.
    const auto lines = LayoutText(L"Application requirements\nsecond", 80, format,
                                  [](const std::wstring& s) { return int(s.size()) * 10; });
    ASSERT_EQ(lines.size(), 1u);
}

TEST(VersionTextForDisplay, CommaSpacesBecomeDots)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"2, 0, 0, 0", "2.0.0.0"}, {"2.0.0.0", "2.0.0.0"}, {"1,2", "1,2"}, {"", ""}, {"a, ", "a."}};
    // Only a comma followed by a space becomes a dot: "1,2" stays, and "a, " becomes "a.".
    for (const Case& c : cases)
        EXPECT_EQ(demo::VersionTextForDisplay(c.in), c.out);
}

class Resources : public ::testing::Test {
protected:
    // Installing the program's resources before each test is what lets LoadStringText, LoadString
    // and the Find functions see these tables.
    void SetUp() override { SetResources(demo::DemoResources()); }
};

TEST_F(Resources, StringTableIsSortedAndHoldsTheTitles)
{
    const auto table = demo::DemoResources().strings;
    // Each id must be strictly greater than the one before, which a search by halves needs and
    // which also rules out duplicate ids.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].id, table[i].id);
    EXPECT_EQ(LoadStringText(AFX_IDS_APP_TITLE), "Quorvane demo Lite");
    EXPECT_EQ(LoadStringText(demo::IDS_ABOUT_VERSION), "Quorvane demo Lite v1.1");
    CString text;
    // An id missing from the table makes LoadString return false.
    EXPECT_FALSE(text.LoadString(99999));
    text.FormatId(demo::IDS_SSE2_SUPPORT, LoadStringText(demo::IDS_NO).c_str());
    EXPECT_EQ(text, "SSE2 processor instruction support: No");
}

TEST_F(Resources, EveryTemplateExistsAndItsControlsLieInside)
{
    for (UINT id : {100u, 101u, 107u, 132u, 134u, 135u, 137u, 138u, 139u, 140u, 141u, 142u, 143u, 144u, 145u}) {
        const DialogTemplate* dialog = FindDialogTemplate(id);
        ASSERT_NE(dialog, nullptr) << id;
        // Every control's rectangle must lie within its dialog's width and height, measured from
        // the dialog's own origin.
        for (const DialogControl& c : dialog->controls) {
            EXPECT_GE(c.x, 0) << id << " control " << c.id;
            EXPECT_GE(c.y, 0) << id << " control " << c.id;
            EXPECT_LE(c.x + c.cx, dialog->cx) << id << " control " << c.id;
            EXPECT_LE(c.y + c.cy, dialog->cy) << id << " control " << c.id;
        }
    }
    EXPECT_STREQ(FindDialogTemplate(demo::IDD_REQUIREMENTS)->title, "Quorvane demo: Application requirements");
    EXPECT_NE(FindMenu(demo::IDR_MAINFRAME), nullptr);
    EXPECT_NE(FindIcon(demo::IDR_MAINFRAME), nullptr);
    EXPECT_NE(FindMetafile(demo::IDR_EMF_CAMERA), nullptr);
    EXPECT_NE(FindMetafile(demo::IDR_EMF_COMPUTER), nullptr);
    EXPECT_NE(FindAnimation(demo::IDR_SEARCH_CLIP), nullptr);
}

// Returns "<absent>" when the key is not in the block; otherwise the reported length must count
// the text plus its terminating NUL.
std::string queryText(const std::vector<char>& block, const std::string& key)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), &value, &length))
        return "<absent>";
    EXPECT_EQ(length, std::string(static_cast<char*>(value)).size() + 1);
    return static_cast<char*>(value);
}

TEST(VersionBlock, IsFoundInTheBuiltProgram)
{
    // Starting the handle at 1 proves that the size query writes 0 into it.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA(TX_DEMO_PROGRAM, &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(TX_DEMO_PROGRAM, handle, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    // The translation value is two 16-bit words, language then code page, and those same two words
    // name the string block's key below.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<uint16_t*>(value)[0], 0x0409);
    EXPECT_EQ(static_cast<uint16_t*>(value)[1], 1252);

    char prefix[64];
    // Each word is written as four hex digits, so the block's name is eight digits long.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", 0x0409, 1252);
    const std::string p = prefix;
    EXPECT_EQ(queryText(block, p + "CompanyName"), "Tarvenica");
    EXPECT_EQ(queryText(block, p + "FileDescription"), "Quorvane demo Lite 2.0");
    EXPECT_EQ(queryText(block, p + "FileVersion"), "2.0.0.0");
    EXPECT_EQ(queryText(block, p + "InternalName"), "QuorvaneDemoLite.exe");
    EXPECT_EQ(queryText(block, p + "OriginalFilename"), "QuorvaneDemoLite.exe");
    EXPECT_EQ(queryText(block, p + "ProductName"), "Quorvane demo Lite 2.0");
    EXPECT_EQ(queryText(block, p + "ProductVersion"), "2.0.0.0");
    // A key the block doesn't carry, or a language block it doesn't have, comes back absent.
    EXPECT_EQ(queryText(block, p + "Comments"), "<absent>");
    EXPECT_EQ(queryText(block, "\\StringFileInfo\\040704b0\\CompanyName"), "<absent>");
    // A buffer one byte smaller than the reported size makes the read fail.
    EXPECT_FALSE(GetFileVersionInfoA(TX_DEMO_PROGRAM, 0, size - 1, block.data()));
}

TEST(VersionBlock, FilesWithoutABlockGiveNothing)
{
    const tx::test::TempDir scratch;
    // An ELF header whose section table points past the end of the file.
    const std::string broken = scratch.file("broken_elf");
    {
        std::ofstream out(broken, std::ios::binary);
        std::string header(64, '\0');
        header.replace(0, 6, "\x7f" "ELF\x02\x01", 6);
        header[0x28] = char(0xF0);
        header[0x3A] = 64;
        header[0x3C] = 5;
        header[0x3E] = 1;
        out << header;
    }
    const std::string text = scratch.file("not_a_program.txt");
    std::ofstream(text) << "TXVERSION1 is not enough";
    // Neither a missing file, an ELF file with a broken section table, a text file, a shell
    // executable nor null arguments yields a size.
    for (const std::string& file : {std::string("/nonexistent/QuorvaneStandaloneDemoLite.exe"), broken, text,
                                    std::string("/bin/sh")}) {
        DWORD handle = 0;
        EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), &handle), 0u) << file;
    }
    EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
}

TEST(AboutDlg, ListsOneRowFromTheProgramsBlock)
{
    demo::AboutDlg about;
    about.CollectVersionInfo(TX_DEMO_PROGRAM);
    ASSERT_EQ(about.rowCount, 1);
    EXPECT_EQ(about.component[0], "Quorvane demo Lite 2.0");
    EXPECT_EQ(about.version[0], "2.0.0.0");
    EXPECT_EQ(about.notice[0], "Copyright (C) 2026 Tarvenica. All rights reserved.");

    demo::AboutDlg empty;
    empty.CollectVersionInfo("/bin/sh");
    EXPECT_EQ(empty.rowCount, 0);
}

TEST(AboutDlg, RowsPastTenAreDropped)
{
    demo::AboutDlg about;
    // Twelve rows are offered; the count stops at kMaxRows, and index 9 still holds the tenth row
    // given, so the earliest rows are the ones kept.
    for (int i = 0; i < 12; ++i)
        about.AddRow("component " + std::to_string(i), "1.0", "notice");
    EXPECT_EQ(about.rowCount, demo::AboutDlg::kMaxRows);
    EXPECT_EQ(about.component[9], "component 9");
}

}  // namespace
