// mfc/property_sheet.h - property pages and the two kinds of sheet:
// - wizard: a frame (only frames carry a menu bar) showing one page at a
//   time in a book, run modally by disabling other windows and running a
//   nested event loop; it has no buttons of its own, pages move it;
// - tabbed: a dialog with a notebook and OK, Cancel and Apply; Escape is
//   Cancel, Ctrl+Tab and Ctrl+Shift+Tab move to the next and the previous
//   page.
//
// Moving a sheet: a switch runs the old page's OnKillActive (which may veto),
// creates the new page on its first activation, runs its OnSetActive and then
// takes the sheet's title from the page's template. Presses and page changes
// asked for during a switch, or from another thread, are queued and run in
// order once the switch is over; they never run inside another switch. A tab
// the user picks (click or Ctrl+PageDown/PageUp) is queued the same way, so
// that its switch runs after the toolkit's own page-change signal; so is
// Ctrl+Tab's.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mfc/dialog.h"
#include "mfc/menu.h"

class wxFrame;
class wxDialog;
class wxBookCtrlBase;
class wxGUIEventLoop;

namespace mfc {

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId);

    virtual BOOL OnSetActive();
    // FALSE keeps the page active.
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_modified; }

private:
    friend class CPropertySheet;
    CPropertySheet* m_sheet = nullptr;
    BOOL m_modified = FALSE;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const char* caption = nullptr);
    ~CPropertySheet() override;

    void SetWizardMode() { m_wizard = true; }

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }

    // GUI thread: switches now unless a switch is running (then queued).
    // Another thread: queued. TRUE when the switch ran or was queued.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    // PSBTN_NEXT, PSBTN_BACK, PSBTN_CANCEL, PSBTN_FINISH, PSBTN_OK,
    // PSBTN_APPLYNOW; same rules as SetActivePage.
    void PressButton(int button);

    // Runs the sheet until a page or the user ends it: IDCANCEL, IDOK or
    // ID_WIZFINISH. The first page becomes active unless OnInitDialog made
    // another one active.
    INT_PTR DoModal();
    void EndDialog(int result);

    void SetTitle(const std::string& title);
    CString GetTitle() const { return m_title; }
    // The menu bar of a wizard sheet (a copy of the menu is shown).
    BOOL SetMenu(const CMenu* menu);
    // The system menu model (see mfc/menu.h).
    CMenu* GetSystemMenu(BOOL revert = FALSE);
    void SetIcon(UINT iconId);
    // The last PSM_SETWIZBUTTONS flags; the sheet shows no buttons.
    uint32_t GetWizardButtons() const { return m_wizardButtons; }

protected:
    // Runs once the window exists, before the first page is shown.
    virtual BOOL OnInitDialog() { return TRUE; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Menu commands; IDCANCEL closes the sheet.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct Request {
        enum Kind { Press, Activate } kind;
        int value;
    };

    void queue(Request request);
    void postDrain();
    void drain();
    void run(Request request);
    bool switchTo(int index);
    void createPage(CPropertyPage* page);
    void applyAll();
    void createWizardWindow();
    void createTabbedWindow();

    std::vector<CPropertyPage*> m_pages;
    std::vector<bool> m_created;
    int m_active = -1;
    bool m_wizard = false;
    bool m_switching = false;
    bool m_ended = false;
    bool m_running = false;
    int m_result = IDCANCEL;
    uint32_t m_wizardButtons = 0;
    CString m_title;
    CMenu m_systemMenu;
    std::vector<UINT> m_menuCommands;
    wxWindow* m_top = nullptr;  // the frame or dialog
    wxBookCtrlBase* m_book = nullptr;
    wxGUIEventLoop* m_loop = nullptr;
    wxWindow* m_applyButton = nullptr;

    std::mutex m_queueMutex;
    std::deque<Request> m_queue;
};

}  // namespace mfc
