// The wizard driven by the user's own input (pointer and keys through the
// window system): Next on the camera selection with no camera chosen, and
// the Options sheet's algorithm page reached by its tab, its threshold
// moved and kept with OK; the sheet's pages changed with Ctrl+Tab and the
// sheet and the About box closed with Escape; a camera whose picture file is
// missing, which fails as a camera does.
#include "v4l2/synthetic_cameras.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/slider.h>

#include "demo/application_settings.h"
#include "demo/settings_lock.h"
#include "user_input.h"
#include "wizard_script.h"

WIZARD_TEST_ENVIRONMENT();

namespace {

using wiz::Step;

constexpr int kSelect = 1, kFixate = 2;
constexpr int kThresholdSlider = 1051;
constexpr int kUseTracking = 1035;

int Active(demo::CQuorvaneDemoLiteApp& app) { return app.runningSheet ? app.runningSheet->GetActiveIndex() : -1; }
demo::CWizardSheet& Sheet(demo::CQuorvaneDemoLiteApp& app) { return *app.runningSheet; }

demo::CApplicationSettings* Options() { return demo::CApplicationSettings::Running(); }

wxWindow* OptionsControl(int page, int id)
{
    mfc::CPropertyPage* p = Options() ? Options()->GetPage(page) : nullptr;
    mfc::CWnd* item = p && p->IsWindow() ? p->GetDlgItem(id) : nullptr;
    return item ? item->GetWxWindow() : nullptr;
}

wxNotebook* OptionsTabs()
{
    mfc::CPropertyPage* first = Options() ? Options()->GetPage(0) : nullptr;
    return first && first->IsWindow() ? dynamic_cast<wxNotebook*>(first->GetWxWindow()->GetParent()) : nullptr;
}

// The shown top-level dialog with this title, or null.
wxDialog* ShownDialog(const wxString& title)
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsShown() && dialog->GetTitle() == title)
            return dialog;
    return nullptr;
}

// Keys go to the window under the pointer on a display without a window
// manager: the pointer is put over the window's middle first.
void PointAt(wxWindow* window)
{
    const wxRect rect = window->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
    input::Settle(100);
}

// The camera chosen by its row and Next, both clicked.
Step ChooseFirstCameraByHand(demo::CQuorvaneDemoLiteApp& app)
{
    auto list = [&app] { return dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kSelect, demo::IDC_LIST)); };
    return {"the camera's row and Next clicked",
            [&app, list] {
                return Active(app) == kSelect && list() && list()->GetCount() == 1 && list()->IsShownOnScreen();
            },
            [&app, list] {
                input::Settle(300);
                const wxRect row = list()->GetScreenRect();
                input::ClickAt(row.GetPosition() + wxSize(row.width / 2, 8));
                EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), kSelect, demo::IDC_NEXT)));
            }};
}

// Once frames flow, Tools > Options by its mnemonics; the sheet opens
// modally once this step has returned.
Step OpenOptionsOnceFramesFlow(demo::CQuorvaneDemoLiteApp& app)
{
    return {"frames flow",
            [&app] { return Active(app) == kFixate && wiz::Control(Sheet(app), kFixate, demo::IDC_NEXT); },
            [] {
                input::Settle(500);
                wxUIActionSimulator sim;
                sim.Char('t', wxMOD_ALT);
                sim.Char('o');
            }};
}

// On the Options sheet, Ctrl+Tab and Ctrl+Shift+Tab go round the pages; a
// box ticked there and Escape: the sheet closes the Cancel way, and its
// working copy, tick included, is the application's record afterwards. The
// About box closes with Escape too.
TEST(WizardByHand, EscapeClosesOptionsAndAboutAndCtrlTabTurnsTheSheetsPages)
{
    wiz::Watchdog watchdog(90);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    const int32_t trackingBefore = app.settings.useTracking;
    std::vector<int> pagesShown;
    bool ticked = false, aboutSeen = false;
    auto shownPage = [] {
        wxNotebook* book = OptionsTabs();
        const int active = Options()->GetActiveIndex();
        return book->GetSelection() == active && book->GetPage(size_t(active))->IsShownOnScreen() ? active : -1;
    };
    std::vector<Step> steps = {
        ChooseFirstCameraByHand(app),
        OpenOptionsOnceFramesFlow(app),
        {"the sheet's pages by keys", [&] { return OptionsTabs() && OptionsTabs()->IsShownOnScreen(); },
         [&] {
             input::Settle(300);
             PointAt(Options()->GetWxWindow());
             pagesShown.push_back(shownPage());
             const struct {
                 int modifiers;
                 int page;  // the page the key leads to
             } keys[] = {{wxMOD_CONTROL, 1}, {wxMOD_CONTROL, 0}, {wxMOD_CONTROL | wxMOD_SHIFT, 1}};
             for (const auto& key : keys) {
                 input::Key(WXK_TAB, key.modifiers);
                 gui::PumpUntil([&] { return shownPage() == key.page; }, 5000);
                 pagesShown.push_back(shownPage());
             }
             auto* box = dynamic_cast<wxCheckBox*>(OptionsControl(1, kUseTracking));
             ticked = box && input::ClickOn(box);
             wiz::Shot("options-after-ctrl-tab");
             PointAt(Options()->GetWxWindow());
             input::Key(WXK_ESCAPE);
             // The sheet hides once it has ended; its loop ends after this step.
             if (!gui::PumpUntil([] { return !Options()->GetWxWindow()->IsShown(); }, 10000)) {
                 ADD_FAILURE() << "Escape left the Options sheet open";
                 Options()->PressButton(mfc::PSBTN_CANCEL);
             }
         }},
        {"the sheet closed; About by its menu", [&] { return !Options(); },
         [&] {
             input::Settle(200);
             wxUIActionSimulator sim;
             sim.Char('h', wxMOD_ALT);
             sim.Char('a');
         }},
        {"the About box", [&] { return ShownDialog("About QuorvaneDemo") != nullptr; },
         [&] {
             aboutSeen = true;
             input::Settle(300);
             wiz::Shot("about-before-escape");
             PointAt(ShownDialog("About QuorvaneDemo"));
             input::Key(WXK_ESCAPE);
             if (!gui::PumpUntil([] { return ShownDialog("About QuorvaneDemo") == nullptr; }, 10000)) {
                 ADD_FAILURE() << "Escape left the About box open";
                 ShownDialog("About QuorvaneDemo")->EndModal(mfc::IDOK);
             }
         }},
        {"About closed", [&] { return ShownDialog("About QuorvaneDemo") == nullptr; },
         [&] { Sheet(app).PressButton(mfc::PSBTN_CANCEL); }},
    };
    wiz::Script script(app, steps);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(pagesShown, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(app.settings.useTracking, trackingBefore == 0 ? 1 : 0) << "the working copy replaced the record";
    EXPECT_TRUE(aboutSeen);
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
}

// A camera showing a picture file that is not there: it is reported when the
// cameras are read, and choosing it fails as a camera that cannot capture
// does; the wizard stays on the selection page.
TEST(WizardByHand, ACameraWhosePictureIsMissingIsReportedAndFailsWhenChosen)
{
    wiz::Watchdog watchdog(60);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Tour|rgb24:320x240@30|scene=tour:/no/such.png");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    testing::internal::CaptureStderr();
    int stayedOn = -1;
    std::vector<Step> steps = {
        ChooseFirstCameraByHand(app),
        {"the failure's box", [&] { return boxes.Count() > 0; },
         [&] {
             input::Settle(300);
             stayedOn = Active(app);
             wiz::Shot("missing-picture");
             Sheet(app).PressButton(mfc::PSBTN_CANCEL);
         }},
    };
    wiz::Script script(app, steps);
    EXPECT_FALSE(app.InitInstance());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_NE(printed.find("Synthetic camera \"Tour\": scene=tour:/no/such.png cannot be made: cannot open "
                           "/no/such.png: No such file or directory"),
              std::string::npos)
        << printed;
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Camera is used by another program!");
    EXPECT_EQ(boxes.captions[0], "Error!");
    EXPECT_EQ(stayedOn, kSelect);
}

TEST(WizardByHand, NextWithoutACameraStaysAndTheAlgorithmTabSetsTheThreshold)
{
    wiz::Watchdog watchdog(90);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    const int32_t before = wiz::Threshold(app);
    int stayedOn = -1, afterRefusedSwitch = -1, sliderValue = -1;
    bool sliderClicked = false;
    auto list = [&] { return dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kSelect, demo::IDC_LIST)); };
    std::vector<Step> steps = {
        {"selection page lists the camera",
         [&] { return Active(app) == kSelect && list() && list()->GetCount() == 1 && list()->IsShownOnScreen(); },
         [&] {
             input::Settle(300);
             EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), kSelect, demo::IDC_NEXT)));
             stayedOn = Active(app);
             // Nor can the sheet be moved on from code: the page refuses.
             Sheet(app).SetActivePage(kFixate);
             afterRefusedSwitch = Active(app);
             // The camera's row, then Next.
             const wxRect row = list()->GetScreenRect();
             input::ClickAt(row.GetPosition() + wxSize(row.width / 2, 8));
             EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), kSelect, demo::IDC_NEXT)));
         }},
        OpenOptionsOnceFramesFlow(app),
        {"the algorithm tab clicked", [&] { return OptionsTabs() && OptionsTabs()->IsShownOnScreen(); },
         [&] {
             input::Settle(300);
             EXPECT_TRUE(input::ClickTab(OptionsTabs(), 1));
             auto slider = [] { return dynamic_cast<wxSlider*>(OptionsControl(1, kThresholdSlider)); };
             for (int wait = 0; wait < 20 && !(slider() && slider()->IsShownOnScreen()); ++wait)
                 input::Settle(100);
             if (!slider() || !slider()->IsShownOnScreen()) {
                 ADD_FAILURE() << "the tab click left the algorithm page hidden";
                 Options()->PressButton(mfc::PSBTN_CANCEL);
                 return;
             }
             // The slider taken and moved to its end with the keyboard.
             sliderClicked = input::ClickOn(slider());
             input::Key(WXK_END);
             sliderValue = slider()->GetValue();
             wiz::Shot("options-algorithm");
             EXPECT_TRUE(input::ClickOn(Options()->GetWxWindow()->FindWindow(mfc::IDOK)));
         }},
        {"closed", [&] { return !Options(); }, [&] { Sheet(app).PressButton(mfc::PSBTN_CANCEL); }},
    };
    wiz::Script script(app, steps);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(stayedOn, kSelect);
    EXPECT_EQ(afterRefusedSwitch, kSelect);
    EXPECT_TRUE(sliderClicked);
    EXPECT_EQ(before, 30000);
    EXPECT_EQ(sliderValue, 500000);
    EXPECT_EQ(wiz::Threshold(app), 500000) << "the application record the recognition page reads";
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
}

}  // namespace
