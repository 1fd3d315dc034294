// The layer's controls and the tabbed sheet: data exchange replaces a
// placeholder by the control's own window at the same place, list boxes,
// digits-only edits, the trackbar's first notification, the animation clip,
// the tabbed sheet's OK, Cancel and Apply, and the menu bar and system menu.
#include <algorithm>
#include <cstdlib>
#include <set>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "demo/custom_draw.h"
#include "demo/label.h"
#include "gui_support.h"
#include "mfc/controls.h"
#include "mfc/property_sheet.h"

// Tests the compatibility layer's dialogs and controls against real toolkit windows, all under the
// one toolkit environment this macro registers. Shown builds a dialog on a panel in a frame of its
// own without a modal loop, so a test can read its windows directly. Other tests call DoModal and
// make their checks from a CallAfter callback, which runs once the modal loop is pumping; the
// callback then ends the loop itself with a Cancel, OK or button message. Page classes log their
// callbacks into a vector, so a test can compare the exact order of kill, apply and notification
// events.
GUI_TEST_ENVIRONMENT();

namespace {

using namespace mfc;

// A dialog shown in a frame of its own, without a modal loop.
template <class Dialog>
struct Shown {
    // Arguments are passed by value to the dialog's constructor, so Shown<CDialog> takes a
    // template id and the subclasses below take none.
    template <class... Args>
    explicit Shown(Args... args) : dialog(args...)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "test");
        panel = new wxPanel(frame);
        dialog.CreateOn(panel);
        // The client area gets the template's width and height in dialog units, converted to
        // pixels, so the controls the template places fit inside it.
        frame->SetClientSize(DialogUnitsToPixels(0, 0, dialog.GetTemplate()->cx, dialog.GetTemplate()->cy)
                                 .GetSize());
        frame->Show();
        // Pumping for 100 ms lets the frame be mapped and laid out before a test reads rectangles
        // or on-screen state.
        gui::PumpFor(100);
    }
    // The frame is deleted in the destructor body, which runs before the dialog member is
    // destroyed, so the windows go before the object that wrapped them.
    ~Shown() { delete frame; }
    Dialog dialog;
    wxFrame* frame;
    wxPanel* panel;
};

class SelectDialog : public CDialog {
public:
    SelectDialog() : CDialog(demo::IDD_CAMERA_SELECT) {}
    CListBox list;
    // The argument 160 goes with the 16-point font checked below, as 175 goes with 17.5 and 130
    // with 13, so the size is given in tenths of a point.
    demo::CLabel heading{160};
    demo::CEnhMetaFileCtrl picture;
    CRect placeholderRect{};

protected:
    BOOL OnInitDialog() override
    {
        // This is read before the base OnInitDialog runs data exchange, so it holds the
        // placeholder's rectangle and lets the test check that the label's own window took the
        // same place.
        placeholderRect = rectOf(demo::IDC_HEADING);
        CDialog::OnInitDialog();
        picture.LoadEmf(demo::IDR_EMF_CAMERA);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, demo::IDC_LIST, list);
        DDX_Control(pDX, demo::IDC_HEADING, heading);
        DDX_Control(pDX, 1046, picture);
    }

public:
    CRect rectOf(int id)
    {
        const wxRect r = GetDlgItem(id)->GetWxWindow()->GetRect();
        // wxRect's right and bottom are inclusive, so one is added to make an exclusive CRect: a
        // control at left 10 with width 20 has GetRight 29 and gives right 30.
        return CRect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
    }
};

TEST(DataExchange, SwapsThePlaceholderForTheControlsOwnWindow)
{
    Shown<SelectDialog> shown;
    SelectDialog& d = shown.dialog;
    // After the exchange, looking up the id on the dialog finds the label object itself, and the
    // label carries the placeholder's id.
    EXPECT_EQ(d.GetDlgItem(demo::IDC_HEADING), &d.heading);
    EXPECT_EQ(d.heading.GetDlgCtrlID(), demo::IDC_HEADING);
    EXPECT_EQ(d.rectOf(demo::IDC_HEADING), d.placeholderRect);
    EXPECT_EQ(d.heading.GetWindowText(), "Select camera from the list below and press \"Next\" button");
    EXPECT_EQ(d.heading.GetStyle() & SS_TYPEMASK, SS_CENTER);
    EXPECT_NEAR(d.heading.GetWxWindow()->GetFont().GetFractionalPointSize(), 16.0, 0.01);
    // The other label sizes of the pages, fractional ones included.
    const demo::CLabel status(175), caption(130), cross("Arial", 1200, RGB(255, 0, 0));
    EXPECT_NEAR(status.Font().GetFractionalPointSize(), 17.5, 0.01);
    EXPECT_NEAR(caption.Font().GetFractionalPointSize(), 13.0, 0.01);
    EXPECT_NEAR(cross.Font().GetFractionalPointSize(), 120.0, 0.01);
    EXPECT_EQ(cross.Font().GetFaceName(), "Arial");
    EXPECT_EQ(d.picture.GetStyle() & SS_TYPEMASK, SS_ENHMETAFILE);
    EXPECT_EQ(d.picture.GetEnhMetaFile(), FindMetafile(demo::IDR_EMF_CAMERA));
    EXPECT_EQ(d.picture.LoadEmf(demo::IDR_EMF_COMPUTER), 1);  // a picture was shown before
    // The Next button starts disabled, as its template says.
    EXPECT_FALSE(d.GetDlgItem(demo::IDC_NEXT)->GetWxWindow()->IsEnabled());
}

// A check box or radio button keeps its template rectangle, but never less
// tall than the toolkit draws it (GTK complains on standard error of less):
// a lower row grows about its middle, where the mark and the text sit.
void ExpectTemplateRowAtLeastAsTallAsDrawn(wxWindow* control, const wxRect& row)
{
    const wxRect r = control->GetRect();
    EXPECT_EQ(r.GetX(), row.GetX());
    EXPECT_EQ(r.GetWidth(), row.GetWidth());
    // The height is the larger of the template row and the toolkit's best height, while x and
    // width stay exactly as the template gives them.
    EXPECT_EQ(r.GetHeight(), std::max(row.GetHeight(), control->GetBestSize().GetHeight()));
    // Top plus bottom is twice the centre, so a difference of at most 1 keeps the centres within
    // half a pixel. A row at top 20 with height 16 has bottom 35 and sum 55; grown to height 22 it
    // sits at top 17 and bottom 38, which is sum 55 again.
    EXPECT_LE(std::abs((r.GetTop() + r.GetBottom()) - (row.GetTop() + row.GetBottom())), 1);
}

TEST(ModalDialog, ASoleControlKeepsItsTemplateRectangle)
{
    // Dialog 142 holds one check box: it must not fill the dialog.
    CDialog dialog(demo::IDD_CAMERA_SETTINGS);
    // The callback runs once DoModal's loop is running and the dialog's windows exist; the Cancel
    // click ends that loop, so DoModal returns IDCANCEL.
    wxTheApp->CallAfter([&] {
        ExpectTemplateRowAtLeastAsTallAsDrawn(dialog.GetDlgItem(1033)->GetWxWindow(),
                                              DialogUnitsToPixels(15, 15, 150, 10));
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(Controls, ChecksAndRadiosAreAtLeastAsTallAsTheToolkitDrawsThem)
{
    Shown<CDialog> shown(demo::IDD_QV_SETTINGS);
    int rows = 0;
    for (const DialogControl& c : shown.dialog.GetTemplate()->controls) {
        if (c.kind != ControlKind::CheckBox && c.kind != ControlKind::RadioButton)
            continue;
        SCOPED_TRACE(c.text);
        ++rows;
        ExpectTemplateRowAtLeastAsTallAsDrawn(shown.dialog.GetDlgItem(c.id)->GetWxWindow(),
                                              DialogUnitsToPixels(c.x, c.y, c.cx, c.cy));
    }
    // Counting the rows shows the loop checked all five check boxes and radio buttons of the
    // template, rather than passing without checking any.
    EXPECT_EQ(rows, 5);
}

TEST(DataExchange, AStaticWindowOutlivingItsObjectStillPaints)
{
    Shown<CDialog> shown(demo::IDD_REQUIREMENTS);
    auto label = std::make_unique<demo::CLabel>(160);
    CDataExchange exchange(&shown.dialog, FALSE);
    DDX_Control(&exchange, demo::IDC_HEADING, *label);
    wxWindow* window = label->GetWxWindow();
    label.reset();  // the window stays with its dialog
    window->Refresh();
    window->Update();
    gui::PumpFor(50);
    EXPECT_EQ(CWnd::FromWindow(window), nullptr);
}

TEST(Controls, ListBoxesKeepOrderAndReportSelectionChanges)
{
    Shown<SelectDialog> shown;
    SelectDialog& d = shown.dialog;
    int changes = 0;
    // The handler counts the list's LBN_SELCHANGE notifications.
    d.OnControl(demo::IDC_LIST, LBN_SELCHANGE, [&] { ++changes; });
    for (const char* name : {"[0] Synthetic camera 0", "[1] Synthetic camera 1"})
        d.list.AddString(name);
    EXPECT_EQ(d.list.GetCount(), 2);
    EXPECT_EQ(d.list.GetText(1), "[1] Synthetic camera 1");
    // GetSel gives 0 for an item that is not selected, 1 for a selected one, and -1 for an index
    // out of range, as after ResetContent below.
    EXPECT_EQ(d.list.GetSel(0), 0);
    d.list.SetCurSel(1);
    EXPECT_EQ(d.list.GetSel(1), 1);
    // The toolkit's listbox event is fed straight to the control's handler. A count of 1
    // afterwards also shows that SetCurSel above sent no selection change.
    wxCommandEvent event(wxEVT_LISTBOX, demo::IDC_LIST);
    event.SetInt(1);
    d.list.GetWxWindow()->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(changes, 1);
    d.list.ResetContent();
    EXPECT_EQ(d.list.GetCount(), 0);
    EXPECT_EQ(d.list.GetSel(0), -1);
}

class SettingsPage : public CPropertyPage {
public:
    SettingsPage(UINT id, std::vector<std::string>& log) : CPropertyPage(id), log(log) {}
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        if (GetTemplateId() == demo::IDD_QV_SETTINGS) {
            // A local control wraps the existing slider only for these calls; Detach releases it
            // before the object leaves scope, so the window stays with the page.
            CSliderCtrl slider;
            slider.SubclassDlgItem(1051, this);
            slider.SetRange(0, 500000);
            slider.SetPos(30000);
            slider.Detach();
            // The custom-draw handler copies the slider position into control 1052 and logs it.
            // The sheet test expects this to happen once, when the page is first shown.
            OnControl(1051, NM_CUSTOMDRAW, [this] {
                CSliderCtrl slider;
                slider.SubclassDlgItem(1051, this);
                CString text;
                text.Format("%d", slider.GetPos());
                SetDlgItemText(1052, text);
                slider.Detach();
                log.push_back("trackbar " + text);
            });
        }
        OnClicked(1033, [this] {
            SetModified(TRUE);
            log.push_back("clicked");
        });
        return TRUE;
    }
    BOOL OnKillActive() override
    {
        // Each call logs the page's template id. While vetoes is positive the page refuses once
        // and counts down; otherwise the base class decides.
        log.push_back("kill " + std::to_string(GetTemplateId()));
        if (vetoes > 0) {
            --vetoes;
            return FALSE;
        }
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        log.push_back("apply " + std::to_string(GetTemplateId()));
        return CPropertyPage::OnApply();
    }
    std::vector<std::string>& log;
    int vetoes = 0;
};

TEST(TabbedSheet, OkAppliesCreatedPagesAndTheTrackbarNotifiesOnceWhenShown)
{
    std::vector<std::string> log;
    CPropertySheet sheet("Options");
    SettingsPage camera(demo::IDD_CAMERA_SETTINGS, log), algorithm(demo::IDD_QV_SETTINGS, log);
    sheet.AddPage(&camera);
    sheet.AddPage(&algorithm);
    std::string shownValue;
    bool applyEnabledAfterClick = false;
    // The click marks page 142 modified, and the test records whether child 0x3021 is then
    // enabled. Switching to page 1 kills 142, and the trackbar notifies once with its set
    // position. The first OK is refused by page 143; the second kills it again, and both created
    // pages apply in the order they were added.
    wxTheApp->CallAfter([&] {
        camera.SendMessage(WM_COMMAND, MAKEWPARAM(1033, BN_CLICKED), 0);
        applyEnabledAfterClick = sheet.GetWxWindow()->FindWindow(0x3021)->IsEnabled();
        sheet.SetActivePage(1);
        gui::PumpFor(100);  // the trackbar's first notification arrives
        shownValue = algorithm.GetDlgItemText(1052);
        // One refusal is queued for the active page, so exactly one OK press is vetoed.
        algorithm.vetoes = 1;
        sheet.PressButton(PSBTN_OK);  // vetoed by the active page
        sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(applyEnabledAfterClick);
    EXPECT_EQ(shownValue, "30000");
    const std::vector<std::string> expected = {"clicked",   "kill 142",  "trackbar 30000", "kill 143",
                                               "kill 143",  "apply 142", "apply 143"};
    EXPECT_EQ(log, expected);
}

TEST(TabbedSheet, CancelAppliesNothingAndUncreatedPagesAreNeverApplied)
{
    std::vector<std::string> log;
    CPropertySheet sheet("Options");
    SettingsPage camera(demo::IDD_CAMERA_SETTINGS, log), algorithm(demo::IDD_QV_SETTINGS, log);
    sheet.AddPage(&camera);
    sheet.AddPage(&algorithm);
    // Apply on the first page runs only that page's kill and apply. Cancel then ends the sheet
    // with no further apply, and page 143, never shown, gets neither a kill nor an apply.
    wxTheApp->CallAfter([&] { sheet.PressButton(PSBTN_APPLYNOW); });
    wxTheApp->CallAfter([&] { sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(log, (std::vector<std::string>{"kill 142", "apply 142"}));
}

class NumbersDialog : public CDialog {
public:
    NumbersDialog() : CDialog(demo::IDD_QV_SETTINGS) {}
};

TEST(Controls, EditsTakeDigitsOnlyWhereTheTemplateSaysSo)
{
    Shown<NumbersDialog> shown;
    // Each of these four edits must carry a text validator with the digits filter: "25" gives an
    // empty error and "2a" a non-empty one.
    for (int id : {1040, 1041, 1042, 1043}) {
        auto* edit = dynamic_cast<wxTextCtrl*>(shown.dialog.GetDlgItem(id)->GetWxWindow());
        ASSERT_NE(edit, nullptr);
        auto* validator = dynamic_cast<wxTextValidator*>(edit->GetValidator());
        ASSERT_NE(validator, nullptr) << id;
        EXPECT_TRUE(validator->HasFlag(wxFILTER_DIGITS));
        EXPECT_TRUE(validator->IsValid("25").empty());
        EXPECT_FALSE(validator->IsValid("2a").empty());
    }
}

class ConnectionDialog : public CDialog {
public:
    ConnectionDialog() : CDialog(demo::IDD_CAMERA_CONNECTION) {}
    CAnimateCtrl clip;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, demo::IDC_ANIMATION, clip); }
};

TEST(Controls, TheAnimationPlaysItsFramesOnATimer)
{
    Shown<ConnectionDialog> shown;
    auto* window = dynamic_cast<AnimationWindow*>(shown.dialog.clip.GetWxWindow());
    ASSERT_NE(window, nullptr);
    // An id with no clip makes Open fail and return false.
    EXPECT_FALSE(shown.dialog.clip.Open(9999));
    ASSERT_TRUE(shown.dialog.clip.Open(demo::IDR_SEARCH_CLIP));
    ASSERT_TRUE(shown.dialog.clip.Play(0, -1, -1));
    std::set<int> frames;
    // A frame is sampled on each pump pass; seeing four distinct frames within the default five
    // seconds shows that a timer is moving the clip forward.
    gui::PumpUntil([&] {
        frames.insert(window->CurrentFrame());
        return frames.size() >= 4;
    });
    EXPECT_GE(frames.size(), 4u);
    shown.dialog.clip.Stop();
}

TEST(Menus, TheMenuBarCarriesTheTemplateAndTheSystemMenuIsAModel)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(demo::IDR_MAINFRAME));
    std::vector<UINT> commands;
    // CreateMenuBar returns a bar the caller owns, held here by a unique_ptr, and fills commands
    // with each item's command id in order.
    std::unique_ptr<wxMenuBar> bar(menu.CreateMenuBar(commands));
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(commands, (std::vector<UINT>{IDCANCEL, demo::ID_TOOLS_OPTIONS, demo::ID_APP_ABOUT}));
    // Items are numbered from kFirstMenuItemId in the same order as commands, so offset 2 is the
    // third entry, ID_APP_ABOUT, labelled &About.
    EXPECT_EQ(bar->FindItem(CMenu::kFirstMenuItemId + 2)->GetItemLabel(), "&About");

    CPropertySheet sheet;
    // The sheet is never shown. Its system menu starts empty, as the count of two after two
    // appends shows, and keeps its items as a plain list.
    CMenu* system = sheet.GetSystemMenu(FALSE);
    system->AppendMenu(MF_STRING, SC_MINIMIZE, LoadStringText(demo::IDS_MINIMIZE));
    system->AppendMenu(MF_STRING, SC_RESTORE, LoadStringText(demo::IDS_RESTORE));
    ASSERT_EQ(system->GetMenuItemCount(), 2);
    EXPECT_EQ(system->Items()[1].id, SC_RESTORE);
    EXPECT_EQ(system->Items()[1].text, "Restore");
}

}  // namespace
