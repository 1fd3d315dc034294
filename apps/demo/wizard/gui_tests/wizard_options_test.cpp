// The wizard driven by the user's own input (pointer and keys through the
// window system): Next on the camera selection with no camera chosen, and
// the Options sheet's algorithm page reached by its tab, its threshold
// moved and kept with OK.
#include "v4l2/synthetic_cameras.h"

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
        {"frames flow", [&] { return Active(app) == kFixate && wiz::Control(Sheet(app), kFixate, demo::IDC_NEXT); },
         [&] {
             input::Settle(500);
             // Tools > Options by its mnemonics; the sheet opens modally
             // once this step has returned.
             wxUIActionSimulator sim;
             sim.Char('t', wxMOD_ALT);
             sim.Char('o');
         }},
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
