// The About box through the frame's About command: six rows as the modules
// report themselves, the logo, the white background, and the row of a
// module whose information call fails.
#include <wx/dcclient.h>
#include <wx/statbmp.h>

#include "AboutDlg.hpp"
#include "CheckResult.h"
#include "CsmCameraManager.h"
#include "QVEngine.h"
#include "TxImages.h"
#include "TxVideo.h"
#include "dialog_ids.hpp"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

using AboutTest = ProgramTest;

std::vector<std::string> Row(wxListCtrl* list, long row)
{
    std::vector<std::string> texts;
    for (int column = 0; column < 3; ++column)
        texts.push_back(list->GetItemText(row, column).ToStdString());
    return texts;
}

// The hook runs on the About box that Menu(ID_ABOUT) opens, and inspects and closes it from
// within. The test then checks that hook.seen is 1, so these checks count only if the script
// actually reached the box.
TEST_F(AboutTest, SixRowsAsTheModulesReportThemselves)
{
    DialogScript hook([](wxDialog& dialog) {
        auto& about = static_cast<AboutDlg&>(dialog);
        EXPECT_EQ(about.GetTitle(), "About");
        wxListCtrl* list = about.GetComponents();
        ASSERT_EQ(list->GetItemCount(), 6);
        ASSERT_EQ(list->GetColumnCount(), 3);
        const char* headers[] = {"Component", "Version", "Copyright"};
        for (int column = 0; column < 3; ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, item);
            EXPECT_EQ(item.GetText(), headers[column]);
        }
        // Row 0 is the program itself. Rows 1 to 5 follow the order of calls[] below, so the
        // modules' order in the list is part of what is checked.
        EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"Quorvane 2.0 Algorithm Demo", "2.0.0.0",
                                                            AboutDlg::kProgramNotice.ToStdString()}));
        // The modules in their order, with the versions their own calls give.
        const struct {
            const char* title;
            const char* version;
        } modules[] = {{"Tarvenic Quorvane 2.0", "2.0.0.0"}, {"Tarvenic Core 2.4", "2.4.2.1"},
                       {"Tarvenic Images 2.4", "2.4.0.0"},   {"Tarvenic Camera Manager 1.0", "1.0.2.1"},
                       {"Tarvenic Video 2.0", "2.0.1.0"}};
        // Titles and versions are compared with fixed texts. The notice column is compared with
        // what each module's own info call returns now, so a module's notice can change without
        // breaking this test, but it must never be empty.
        AboutDlg::ModuleInfoCall calls[] = {&QVEngineGetInfoW, &TxCoreGetInfoW, &TxImagesGetInfoW, &CsmGetInfoW,
                                            &TxVideoGetInfoW};
        for (int i = 0; i < 5; ++i) {
            TxModuleInfoW info{};
            ASSERT_EQ(calls[i](&info), TX_OK);
            const std::vector<std::string> row = Row(list, i + 1);
            EXPECT_EQ(row[0], modules[i].title);
            EXPECT_EQ(row[1], modules[i].version);
            EXPECT_EQ(row[2], wxString(info.Notice).ToStdString());
            EXPECT_FALSE(row[2].empty());
        }
        // The program's notice names no maker but the program's own authors.
        EXPECT_EQ(AboutDlg::kProgramNotice.Find("Tarvenic"), wxNOT_FOUND);

        EXPECT_EQ(about.GetBackgroundColour(), *wxWHITE);
        EXPECT_GE(list->GetSize().x, 580);
        EXPECT_GE(list->GetSize().y, 160);
        EXPECT_NE(wxWindow::FindWindowByLabel("Quorvane 2.0 Algorithm Demo", &about), nullptr);
        EXPECT_EQ(about.FindWindow(ID_DIALOG_OK)->GetLabel(), "&OK");
        // Every column wide enough for its texts.
        wxClientDC dc(list);
        dc.SetFont(list->GetFont());
        for (int column : {0, 2})
            for (int row = 0; row < 6; ++row)
                EXPECT_GE(list->GetColumnWidth(column), dc.GetTextExtent(list->GetItemText(row, column)).x)
                    << row << "," << column;
        // The three column widths together must fit inside the list's client width, so all columns
        // show side by side.
        int columns = 0;
        for (int column = 0; column < 3; ++column)
            columns += list->GetColumnWidth(column);
        EXPECT_GE(list->GetClientSize().x, columns);
        // Child rectangles are in the dialog's client coordinates, so each one must lie between
        // (0,0) and the client size.
        const wxRect inside(wxPoint(0, 0), about.GetClientSize());
        bool logoFound = false;
        for (wxWindow* child : about.GetChildren()) {
            EXPECT_TRUE(inside.Contains(child->GetRect()));
            // Any wxStaticBitmap child counts as the logo. Its 230 x 80 size matches what
            // MakeAboutLogo is required to give in the last test.
            if (auto* logo = dynamic_cast<wxStaticBitmap*>(child)) {
                logoFound = true;
                EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(230, 80));
            }
        }
        EXPECT_TRUE(logoFound);
        SaveScreenshot("qvsample_about.png");
        ClickButton(&about, ID_DIALOG_OK);
        EXPECT_EQ(about.GetReturnCode(), wxID_OK);
    });
    Menu(ID_ABOUT);
    EXPECT_EQ(hook.seen, 1);
}

TEST_F(AboutTest, TheCloseBoxEndsTheBox)
{
    // Close() stands for the title bar's close box. Reaching the check on hook.seen shows the
    // modal loop ended without OK.
    DialogScript hook([](wxDialog& dialog) { dialog.Close(); });
    Menu(ID_ABOUT);
    EXPECT_EQ(hook.seen, 1);
}

TEST_F(AboutTest, AFailedInformationCallShowsAnEmptyTitleAndTheCode)
{
    // Built directly rather than through the menu, so that AddModuleRow can be given a failing
    // call while the collecting reporter catches the report.
    auto* about = new AboutDlg(frame, "About");
    CollectingReporter reporter;
    // The call returns -5 without filling the info. The expected row is then an empty title, the
    // code "-5" as the version, and an empty notice.
    AboutDlg::AddModuleRow(about->GetComponents(), [](TxModuleInfoW*) -> TxResultCode { return -5; });
    // Six rows from construction plus the added one make 7, so the new row is index 6.
    ASSERT_EQ(about->GetComponents()->GetItemCount(), 7);
    EXPECT_EQ(Row(about->GetComponents(), 6), (std::vector<std::string>{"", "-5", ""}));
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_TRUE(reporter.texts[0].Contains("Function: AboutDlg::RefreshComponents\nResult: -5\n")) << reporter.texts[0];
    // Refreshing gives the six rows again.
    about->RefreshComponents();
    EXPECT_EQ(about->GetComponents()->GetItemCount(), 6);
    // Destroy rather than delete, as wx top-level windows expect.
    about->Destroy();
}

TEST(AboutLogo, IsOurOwnDrawingOfTheRightSize)
{
    const wxImage logo = MakeAboutLogo().ConvertToImage();
    ASSERT_EQ(logo.GetSize(), wxSize(230, 80));
    // White ground with drawing on it, not an empty picture.
    int white = 0, other = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 230; ++x)
            (logo.GetRed(x, y) == 255 && logo.GetGreen(x, y) == 255 && logo.GetBlue(x, y) == 255 ? white : other)++;
    EXPECT_GT(white, 230 * 80 / 2);
    EXPECT_GT(other, 500);
}

}  // namespace
