// The wizard sheet: switching with veto, presses queued during a switch and
// from other threads, titles from templates, closing; the tabbed sheet's
// pages reached by tab clicks and keys; the requirements page with and
// without SSE2; the About box in its window.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "demo/about_dlg.h"
#include "demo/system_requirements.h"
#include "demo/wizard_page.h"
#include "gui_support.h"
#include "mfc/message_box.h"
#include "user_input.h"

// Drives the wizard and tabbed property sheets, and a few dialogs, through their modal loops.
// Pages are TestPage objects that log set, kill and veto events into a shared Log, and each test
// compares that log in full with the expected order; a page's vetoes make its OnKillActive refuse
// a set number of times. Work is queued with CallAfter to run inside DoModal. Some tests also
// press buttons from worker threads, posted or sent, to check that the presses run one at a time
// on the GUI thread. The tabbed-sheet test uses real window-system input from user_input.h.
GUI_TEST_ENVIRONMENT();

namespace {

using namespace mfc;

// depth counts the OnSetActive calls running at the moment and deepest keeps its maximum, so a
// deepest of 1 means no switch ran inside another.
struct Log {
    std::vector<std::string> events;
    int depth = 0;
    int deepest = 0;
};

class TestPage : public demo::CWizardPage {
public:
    TestPage(UINT templateId, int index, Log& log) : CWizardPage(templateId), index(index), log(log) {}

    BOOL OnSetActive() override
    {
        ++log.depth;
        log.deepest = std::max(log.deepest, log.depth);
        CWizardPage::OnSetActive();
        log.events.push_back("set " + std::to_string(index));
        active = true;
        if (pressNextOnSetActive) {
            PressNext();
            // A press made inside a switch must not run before it ends.
            log.events.push_back("pressed " + std::to_string(index));
        }
        --log.depth;
        return TRUE;
    }
    BOOL OnKillActive() override
    {
        log.events.push_back((vetoes > 0 ? "veto " : "kill ") + std::to_string(index));
        if (vetoes > 0) {
            --vetoes;
            return FALSE;
        }
        active = false;
        return CWizardPage::OnKillActive();
    }

    int index;
    Log& log;
    int vetoes = 0;
    bool pressNextOnSetActive = false;
    // This is atomic because the worker thread reads it while the GUI thread sets it.
    std::atomic<bool> active{false};
};

// A sheet of pages over the given templates, each wired as the program does.
struct Wizard {
    Wizard(std::initializer_list<UINT> templates)
    {
        sheet.SetWizardMode();
        int i = 0;
        for (UINT id : templates) {
            pages.push_back(std::make_unique<TestPage>(id, i++, log));
            sheet.AddPage(pages.back().get());
            // The sheet pointer and page index are set by hand after AddPage, the way the program
            // wires its pages.
            pages.back()->sheet = &sheet;
            pages.back()->pageIndex = sheet.GetPageIndex(pages.back().get());
        }
    }
    CPropertySheet sheet;
    Log log;
    std::vector<std::unique_ptr<TestPage>> pages;
};

// The found template is dereferenced, so the id must name a template that exists.
std::string titleOf(UINT templateId) { return FindDialogTemplate(templateId)->title; }

TEST(WizardSheet, AVetoingKillActiveKeepsThePage)
{
    Wizard w({demo::IDD_FIXATE_CAMERA, demo::IDD_EXPLAIN_HAND, demo::IDD_REQUIREMENTS});
    w.pages[0]->vetoes = 1;
    std::vector<std::pair<int, std::string>> seen;
    // With page 0 refusing once, the first Next leaves the index and title unchanged. The second
    // Next kills page 0 and shows page 1, and SetActivePage then moves to page 2, with each switch
    // logging kill and then set.
    wxTheApp->CallAfter([&] {
        seen.emplace_back(w.sheet.GetActiveIndex(), w.sheet.GetTitle());
        w.sheet.PressButton(PSBTN_NEXT);  // vetoed
        seen.emplace_back(w.sheet.GetActiveIndex(), w.sheet.GetTitle());
        w.sheet.PressButton(PSBTN_NEXT);
        seen.emplace_back(w.sheet.GetActiveIndex(), w.sheet.GetTitle());
        w.sheet.SetActivePage(w.pages[2].get());
        seen.emplace_back(w.sheet.GetActiveIndex(), w.sheet.GetTitle());
        w.sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(w.sheet.DoModal(), IDCANCEL);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, titleOf(demo::IDD_FIXATE_CAMERA)},
        {0, titleOf(demo::IDD_FIXATE_CAMERA)},
        {1, titleOf(demo::IDD_EXPLAIN_HAND)},
        {2, titleOf(demo::IDD_REQUIREMENTS)},
    };
    EXPECT_EQ(seen, expected);
    const std::vector<std::string> events = {"set 0", "veto 0", "kill 0", "set 1", "kill 1", "set 2"};
    EXPECT_EQ(w.log.events, events);
}

// The user's ways to another tab, each seen on the screen: the notebook
// shows the page and its panel is the one on screen; the old page's
// OnKillActive runs before the new page's OnSetActive, and a refusing page
// keeps the sheet where it is.
TEST(TabbedSheet, TabClicksKeysAndSetActivePageShowThePageUnlessTheOldPageRefuses)
{
    CPropertySheet sheet("Options");
    Log log;
    std::vector<std::unique_ptr<TestPage>> pages;
    for (UINT id : {demo::IDD_CAMERA_SETTINGS, demo::IDD_QV_SETTINGS, demo::IDD_REQUIREMENTS}) {
        pages.push_back(std::make_unique<TestPage>(id, int(pages.size()), log));
        sheet.AddPage(pages.back().get());
    }
    struct Case {
        const char* how;
        std::function<void(wxNotebook*)> act;
        int refusals;  // of the page shown before
        int shown;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"tab clicked", [](wxNotebook* book) { EXPECT_TRUE(input::ClickTab(book, 1)); }, 0, 1, {"kill 0", "set 1"}},
        {"Ctrl+PageDown", [](wxNotebook*) { input::Key(WXK_PAGEDOWN, wxMOD_CONTROL); }, 0, 2, {"kill 1", "set 2"}},
        {"Ctrl+PageUp", [](wxNotebook*) { input::Key(WXK_PAGEUP, wxMOD_CONTROL); }, 0, 1, {"kill 2", "set 1"}},
        {"SetActivePage", [&](wxNotebook*) { sheet.SetActivePage(0); }, 0, 0, {"kill 1", "set 0"}},
        {"tab clicked, refused", [](wxNotebook* book) { EXPECT_TRUE(input::ClickTab(book, 2)); }, 1, 0, {"veto 0"}},
        {"tab clicked again", [](wxNotebook* book) { EXPECT_TRUE(input::ClickTab(book, 2)); }, 0, 2,
         {"kill 0", "set 2"}},
    };
    wxTheApp->CallAfter([&] {
        // The notebook is found as the parent of page 0's window.
        auto* book = dynamic_cast<wxNotebook*>(pages[0]->GetWxWindow()->GetParent());
        ASSERT_NE(book, nullptr);
        ASSERT_TRUE(gui::PumpUntil([&] { return book->IsShownOnScreen(); }));
        // Settle lets the window system finish mapping the sheet, so the synthetic clicks and keys
        // land on it.
        input::Settle(300);
        for (const Case& c : cases) {
            // Refusals go to the page the notebook has selected before the action. The refused
            // click therefore keeps page 0, and the next click, with no refusal, reaches page 2.
            pages[size_t(book->GetSelection())]->vetoes = c.refusals;
            log.events.clear();
            c.act(book);
            // The input goes through the X server, late on a busy machine;
            // then a moment for anything that should not follow.
            gui::PumpUntil([&] { return log.events == c.events; }, 30000);
            gui::PumpFor(100);
            EXPECT_EQ(book->GetSelection(), c.shown) << c.how;
            EXPECT_EQ(sheet.GetActiveIndex(), c.shown) << c.how;
            EXPECT_TRUE(book->GetPage(size_t(c.shown))->IsShownOnScreen()) << c.how;
            EXPECT_EQ(log.events, c.events) << c.how;
        }
        sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST(WizardSheet, PressesDuringASwitchAndFromOtherThreadsRunOnceInOrder)
{
    // Page 0 presses Next from its own OnSetActive, and the worker posts two presses and then
    // sends two more; these five switches end on page 5 of the seven.
    Wizard w({134, 140, 141, 107, 137, 138, 145});
    w.pages[0]->pressNextOnSetActive = true;  // runs after page 0's switch
    std::atomic<bool> workerDone{false};
    std::vector<int> activeAfterSend;
    std::thread worker;
    wxTheApp->CallAfter([&] {
        worker = std::thread([&] {
            // Posted presses return at once and run later, in order.
            w.sheet.PressButton(PSBTN_NEXT);
            w.sheet.PressButton(PSBTN_NEXT);
            // A sent press returns once the GUI thread has switched pages.
            for (int i = 0; i < 2; ++i) {
                // SendMessage blocks the worker until the switch is done, so after the two sends
                // only page 4, and then only page 5, is found active.
                w.sheet.SendMessage(PSM_PRESSBUTTON, PSBTN_NEXT, 0);
                for (size_t p = 0; p < w.pages.size(); ++p)
                    if (w.pages[p]->active)
                        activeAfterSend.push_back(int(p));
            }
            workerDone = true;
        });
    });
    wxTheApp->CallAfter([&] {
        // Pumping here lets the GUI thread keep serving the worker's presses while this callback
        // waits, and Cancel comes only after the worker has finished.
        gui::PumpUntil([&] { return workerDone.load(); });
        w.sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(w.sheet.DoModal(), IDCANCEL);
    worker.join();
    const std::vector<std::string> events = {"set 0", "pressed 0", "kill 0", "set 1", "kill 1", "set 2",
                                             "kill 2", "set 3",     "kill 3", "set 4", "kill 4", "set 5"};
    EXPECT_EQ(w.log.events, events);
    EXPECT_EQ(w.log.deepest, 1);  // no switch ran inside another
    EXPECT_EQ(activeAfterSend, (std::vector<int>{4, 5}));
}

TEST(WizardSheet, ExitButtonAndMenuExitCloseTheSheet)
{
    for (bool viaMenu : {false, true}) {
        Wizard w({demo::IDD_REQUIREMENTS, demo::IDD_FIXATE_CAMERA});
        wxTheApp->CallAfter([&] {
            // Both ways end DoModal with IDCANCEL: a cancel command sent to the sheet, or the
            // page's exit button clicked.
            if (viaMenu)
                w.sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            else
                w.pages[0]->SendMessage(WM_COMMAND, MAKEWPARAM(demo::IDC_EXIT, BN_CLICKED), 0);
        });
        EXPECT_EQ(w.sheet.DoModal(), IDCANCEL);
        // Closing never kills page 0, and the wizard buttons stay as page 0 left them, with Next
        // only.
        EXPECT_EQ(w.log.events, std::vector<std::string>{"set 0"});
        EXPECT_EQ(w.sheet.GetWizardButtons(), PSWIZB_NEXT);
    }
}

TEST(WizardSheet, SentPressesAreReleasedWhenTheSheetCloses)
{
    Wizard w({demo::IDD_FIXATE_CAMERA, demo::IDD_REQUIREMENTS});
    std::atomic<bool> returned{false};
    std::thread worker;
    wxTheApp->CallAfter([&] {
        w.sheet.PressButton(PSBTN_CANCEL);
        // Sent while the sheet goes away: the sender is not left waiting.
        worker = std::thread([&] {
            // The send is made after Cancel is queued; the returned flag, together with the join,
            // shows that the call came back once the sheet closed.
            w.sheet.SendMessage(PSM_PRESSBUTTON, PSBTN_NEXT, 0);
            returned = true;
        });
    });
    EXPECT_EQ(w.sheet.DoModal(), IDCANCEL);
    worker.join();
    EXPECT_TRUE(returned);
}

// Builds a one-page wizard around the requirements page, reads the page's text and the sheet's
// title while the modal loop runs, then cancels.
std::string requirementsText()
{
    CPropertySheet sheet;
    sheet.SetWizardMode();
    demo::CSystemRequirements page;
    sheet.AddPage(&page);
    page.sheet = &sheet;
    std::string text;
    std::string title;
    wxTheApp->CallAfter([&] {
        text = page.GetDlgItemText(demo::IDC_TEXT);
        title = sheet.GetTitle();
        sheet.PressButton(PSBTN_CANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(title, "Quorvane demo: Application requirements");
    return text;
}

TEST(SystemRequirements, SaysWhetherTheProcessorRunsSse2)
{
    // With TX_TEST_NO_SSE2 unset the page reports Ok, and with it set to 1 it reports No. The
    // variable is cleared at the end so that later tests run without it.
    unsetenv("TX_TEST_NO_SSE2");
    EXPECT_EQ(requirementsText(), "SSE2 processor instruction support: Ok");
    setenv("TX_TEST_NO_SSE2", "1", 1);
    EXPECT_EQ(requirementsText(), "SSE2 processor instruction support: No");
    unsetenv("TX_TEST_NO_SSE2");
}

TEST(AboutDlg, ShowsTheRunningProgramsVersionInItsList)
{
    demo::AboutDlg about;
    about.CollectVersionInfo();  // this test program carries the block too
    std::vector<std::string> cells;
    std::string versionLine;
    wxTheApp->CallAfter([&] {
        // The list is read inside the modal loop, where the dialog's windows exist: one row of
        // three cells, with each column at least 40 pixels wide.
        auto* list = dynamic_cast<wxListCtrl*>(about.GetDlgItem(demo::IDC_LIST)->GetWxWindow());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetColumnCount(), 3);
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            cells.push_back(list->GetItemText(0, column).utf8_string());
            EXPECT_GE(list->GetColumnWidth(column), 40);
        }
        versionLine = about.GetDlgItemText(demo::IDC_VERSION);
        about.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(cells, (std::vector<std::string>{"Quorvane demo Lite 2.0", "2.0.0.0",
                                               "Copyright (C) 2026 Tarvenica. All rights reserved."}));
    EXPECT_EQ(versionLine, "Quorvane demo Lite v1.1");
}

TEST(MessageBox, CarriesTheApplicationTitleFromAnyThread)
{
    std::vector<std::string> captions;
    // The hook takes the place of the real box: it records each caption and answers IDOK.
    SetMessageBoxHook([&](const char*, const char* caption, UINT) {
        captions.push_back(caption);
        return IDOK;
    });
    EXPECT_EQ(AfxMessageBox("on the GUI thread"), IDOK);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        AfxMessageBox("from the player thread");
        done = true;
    });
    // The GUI thread keeps pumping while the worker's call runs, so a box handed over to that
    // thread can still be served; both captions must be the application's title.
    EXPECT_TRUE(gui::PumpUntil([&] { return done.load(); }));
    worker.join();
    // The hook is cleared after the join, when no call can still reach the captured vector.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(captions, (std::vector<std::string>{"Quorvane demo Lite", "Quorvane demo Lite"}));
}

}  // namespace
