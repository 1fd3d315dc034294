// Property pages, wizard sheets and tabbed sheets.
#include "mfc/property_sheet.h"

#include <algorithm>
#include <cassert>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "mfc/resources.h"

namespace mfc {
namespace {

// Private message of the sheet: run the queued requests.
constexpr UINT kDrainRequests = 0x04FF;
// Command id of the Apply button in tabbed sheets, which OnCommand turns into PSBTN_APPLYNOW.
constexpr int kApplyId = 0x3021;

}  // namespace

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId) {}

BOOL CPropertyPage::OnSetActive() { return TRUE; }

// Saves the controls into the members and lets the page be left. An override that returns FALSE
// keeps the page shown, and it also stops OK and Apply.
BOOL CPropertyPage::OnKillActive()
{
    UpdateData(TRUE);
    return TRUE;
}

BOOL CPropertyPage::OnApply()
{
    // applyAll calls this only for pages that have been created.
    m_modified = FALSE;
    return TRUE;
}

void CPropertyPage::SetModified(BOOL changed)
{
    m_modified = changed;
    if (m_sheet)
        m_sheet->SendMessage(PSM_SETWIZBUTTONS + 0x100, 0, 0);  // refresh Apply (tabbed sheets)
}

CPropertySheet::CPropertySheet(const char* caption) : m_title(caption ? caption : "") {}

// m_top is cleared before the delete, so anything run while the window is destroyed finds no
// window.
CPropertySheet::~CPropertySheet()
{
    if (m_top) {
        wxWindow* top = m_top;
        m_top = nullptr;
        delete top;
    }
}

// m_created is kept in step with m_pages, one flag per page. A null page is ignored. A page added
// twice is listed twice, but GetPageIndex always finds the first one.
void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page)
        return;
    page->m_sheet = this;
    m_pages.push_back(page);
    m_created.push_back(false);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return (index >= 0 && index < GetPageCount()) ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)] == page)
            return i;
    return -1;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

// An index out of range returns FALSE. Off the GUI thread, inside a switch or before the window
// exists, the request is queued and TRUE means queued, not switched. With requests already
// waiting, it goes behind them so that order is kept. Otherwise it runs at once, and FALSE means
// the current page refused to be left.
BOOL CPropertySheet::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (!wxIsMainThread() || m_switching || !m_book) {
        queue(Request{Request::Activate, index});
        return TRUE;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (!m_queue.empty()) {
            m_queue.push_back(Request{Request::Activate, index});
            return TRUE;
        }
    }
    return switchTo(index) ? TRUE : FALSE;
}

// Queues under the same conditions as SetActivePage, so presses and page changes run in the order
// they were asked for.
void CPropertySheet::PressButton(int button)
{
    if (!wxIsMainThread() || m_switching || !m_book) {
        queue(Request{Request::Press, button});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (!m_queue.empty()) {
            m_queue.push_back(Request{Request::Press, button});
            return;
        }
    }
    run(Request{Request::Press, button});
}

// A drain is posted unless this is the GUI thread in the middle of a switch; switchTo then posts
// one itself when it finishes.
void CPropertySheet::queue(Request request)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(request);
    }
    // m_switching belongs to the GUI thread: other threads always post.
    if (!wxIsMainThread() || !m_switching)
        postDrain();
}

void CPropertySheet::postDrain() { PostMessage(kDrainRequests, 0, 0); }

// Runs one request at a time and releases the lock before each one, so a running request can queue
// more. It stops while switching, after the end, or without a book, leaving the rest queued.
void CPropertySheet::drain()
{
    assert(wxIsMainThread());
    while (!m_switching && !m_ended && m_book) {
        Request next;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty())
                return;
            next = m_queue.front();
            m_queue.pop_front();
        }
        run(next);
    }
}

// Next and Back stop at the last and first page without wrapping. OK and Apply first need the
// active page's OnKillActive to agree; Cancel and Finish end without asking.
void CPropertySheet::run(Request request)
{
    if (m_ended)
        return;
    if (request.kind == Request::Activate) {
        switchTo(request.value);
        return;
    }
    switch (request.value) {
    case PSBTN_NEXT:
        if (m_active + 1 < GetPageCount())
            switchTo(m_active + 1);
        break;
    case PSBTN_BACK:
        if (m_active > 0)
            switchTo(m_active - 1);
        break;
    case PSBTN_CANCEL:
        EndDialog(IDCANCEL);
        break;
    case PSBTN_FINISH:
        EndDialog(ID_WIZFINISH);
        break;
    case PSBTN_OK:
        if (!GetActivePage() || GetActivePage()->OnKillActive()) {
            applyAll();
            EndDialog(IDOK);
        }
        break;
    case PSBTN_APPLYNOW:
        if (!GetActivePage() || GetActivePage()->OnKillActive())
            applyAll();
        break;
    default:
        break;
    }
}

// Pages that were never shown have no controls and are not applied. Apply is disabled until a page
// is modified again.
void CPropertySheet::applyAll()
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_created[static_cast<size_t>(i)])
            m_pages[static_cast<size_t>(i)]->OnApply();
    if (m_applyButton)
        m_applyButton->Disable();
}

void CPropertySheet::createPage(CPropertyPage* page)
{
    const int index = GetPageIndex(page);
    // The flag is set before CreateOn, so a nested request for the same page does not build its
    // controls twice.
    if (index < 0 || m_created[static_cast<size_t>(index)])
        return;
    m_created[static_cast<size_t>(index)] = true;
    page->CreateOn(m_book->GetPage(static_cast<size_t>(index)));
}

// m_switching makes requests issued from the page callbacks wait in the queue instead of running
// inside this switch. If the old page refuses, nothing changes and the result is false. A wizard
// takes the new page's template title as its caption.
bool CPropertySheet::switchTo(int index)
{
    if (index < 0 || index >= GetPageCount() || m_ended)
        return false;
    m_switching = true;
    CPropertyPage* old = GetActivePage();
    bool switched = false;
    if (!old || old->OnKillActive()) {
        CPropertyPage* page = m_pages[static_cast<size_t>(index)];
        createPage(page);
        m_active = index;
        m_book->ChangeSelection(static_cast<size_t>(index));
        page->OnSetActive();
        if (m_wizard && page->GetTemplate())
            SetTitle(page->GetTemplate()->title);
        switched = true;
    }
    m_switching = false;
    bool pending;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        pending = !m_queue.empty();
    }
    // Requests queued during the switch are run from a posted drain, after this call has returned.
    if (pending)
        postDrain();
    return switched;
}

void CPropertySheet::SetTitle(const std::string& title)
{
    m_title = title;
    if (m_top)
        m_top->SetLabel(wxString::FromUTF8(title));
}

BOOL CPropertySheet::SetMenu(const CMenu* menu)
{
    auto* frame = dynamic_cast<wxFrame*>(m_top);
    if (!frame || !menu)
        return FALSE;
    frame->SetMenuBar(menu->CreateMenuBar(m_menuCommands));
    return TRUE;
}

CMenu* CPropertySheet::GetSystemMenu(BOOL revert)
{
    if (revert)
        m_systemMenu.DestroyMenu();
    return &m_systemMenu;
}

void CPropertySheet::SetIcon(UINT iconId)
{
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_top);
    const PictureResource* icon = FindIcon(iconId);
    if (!top || !icon)
        return;
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxIcon sized;
        sized.CopyFromBitmap(RenderPicture(*icon, size, size, top->GetBackgroundColour()));
        icons.AddIcon(sized);
    }
    top->SetIcons(icons);
}

// PSM_SETWIZBUTTONS only records the flags. The message 0x100 above it is the sheet's own Apply
// refresh, sent by SetModified.
LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kDrainRequests:
        drain();
        return 0;
    case PSM_SETWIZBUTTONS:
        m_wizardButtons = static_cast<uint32_t>(lParam);
        return 0;
    case PSM_SETWIZBUTTONS + 0x100: {
        bool modified = false;
        for (CPropertyPage* page : m_pages)
            modified = modified || page->IsModified();
        if (m_applyButton)
            m_applyButton->Enable(modified);
        return 0;
    }
    case PSM_PRESSBUTTON:
        PressButton(static_cast<int>(wParam));
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Buttons and menu commands both arrive here as WM_COMMAND and become button presses; any other id
// returns FALSE.
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDCANCEL:
        PressButton(PSBTN_CANCEL);
        return TRUE;
    case IDOK:
        PressButton(PSBTN_OK);
        return TRUE;
    case kApplyId:
        PressButton(PSBTN_APPLYNOW);
        return TRUE;
    default:
        return FALSE;
    }
}

// A wizard is a frame, so that SetMenu can give it a menu bar, around a tabless book. A menu event
// is turned back into its command through the list filled by SetMenu.
void CPropertySheet::createWizardWindow()
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(m_title), wxDefaultPosition, wxDefaultSize,
                              wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX);
    m_top = frame;
    auto* book = new wxSimplebook(frame, wxID_ANY);
    m_book = book;
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        // An id below the base wraps to a huge unsigned value and fails the bound check;
        // kFirstMenuItemId + 1, for example, gives item 1.
        const size_t item = static_cast<size_t>(event.GetId() - CMenu::kFirstMenuItemId);
        if (item < m_menuCommands.size())
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(m_menuCommands[item]), 0), 0);
    });
}

void CPropertySheet::createTabbedWindow()
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(m_title), wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE);
    m_top = dialog;
    auto* notebook = new wxNotebook(dialog, wxID_ANY);
    m_book = notebook;
    notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        // Every change goes through switchTo, which may refuse. The toolkit's
        // own change (a tab clicked, Ctrl+PageDown) is refused here and asked
        // for again once its signal is over: a page selected from inside the
        // signal is undone by the refusal, leaving the old page shown.
        event.Veto();
        queue(Request{Request::Activate, event.GetSelection()});
    });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto addButton = [&](int id, const char* text) {
        auto* button = new wxButton(dialog, id, text);
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); });
        buttons->Add(button, 0, wxLEFT, 6);
        return button;
    };
    addButton(IDOK, "OK")->SetDefault();
    addButton(IDCANCEL, "Cancel");
    m_applyButton = addButton(kApplyId, "&Apply");
    m_applyButton->Disable();
    // Escape presses Cancel; Ctrl+Tab and Ctrl+Shift+Tab go to the next and
    // the previous page, round the ends, as Ctrl+PageDown and PageUp do.
    dialog->SetEscapeId(IDCANCEL);
    dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
        if (event.GetKeyCode() != WXK_TAB || modifiers != wxMOD_CONTROL || GetPageCount() == 0) {
            event.Skip();
            return;
        }
        // A step of count minus 1 goes one page back round the ends. With 4 pages, Shift from page
        // 0 gives (0 + 3) % 4 = 3. An active index of -1 counts as page 0.
        const int step = event.ShiftDown() ? GetPageCount() - 1 : 1;
        queue(Request{Request::Activate, (std::max(m_active, 0) + step) % GetPageCount()});
    });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(notebook, 1, wxEXPAND | wxALL, 6);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    dialog->SetSizer(column);
}

INT_PTR CPropertySheet::DoModal()
{
    // Gives -1 without pages or while a run is already going. Every page gets its panel now, but
    // its controls are built only when it is first shown.
    assert(wxIsMainThread());
    if (m_pages.empty() || m_running)
        return -1;
    m_running = true;
    m_ended = false;
    if (m_wizard)
        createWizardWindow();
    else
        createTabbedWindow();
    m_book->SetFont(DialogFont());
    m_book->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    wxSize pageSize;
    for (CPropertyPage* page : m_pages) {
        const DialogTemplate* dialog = page->GetTemplate();
        auto* panel = new wxPanel(m_book, wxID_ANY);
        const wxString label = wxString::FromUTF8(dialog ? dialog->title : "");
        m_book->AddPage(panel, label);
        if (dialog)
            pageSize.IncTo(DialogUnitsToPixels(0, 0, dialog->cx, dialog->cy).GetSize());
    }
    // A notebook's tabs take room of their own: the pages keep the template's
    // size below them.
    const wxSize bookSize = m_wizard ? pageSize : m_book->CalcSizeFromPage(pageSize);
    // The page area is never made smaller than the largest template among the pages.
    m_book->SetMinClientSize(bookSize);
    m_book->SetClientSize(bookSize);
    if (m_wizard)
        m_top->SetClientSize(m_book->GetSize());
    else
        m_top->GetSizer()->SetSizeHints(m_top);
    m_top->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto())
            event.Veto();
        PressButton(PSBTN_CANCEL);
    });
    Attach(m_top);
    // Posted, so the requests run only once an event loop is turning.
    postDrain();  // requests made before the window existed

    OnInitDialog();
    // If OnInitDialog chose a page, it stays; otherwise the first page is shown.
    if (m_active < 0)
        switchTo(0);
    // The page area keeps its size whatever OnInitDialog added (a menu bar).
    if (m_wizard)
        m_top->SetClientSize(pageSize);
    m_top->Centre();

    // A tabbed sheet runs the dialog's modal loop. A wizard frame runs its own loop with every
    // other window disabled. Either loop is skipped when the sheet already ended, for example when
    // OnInitDialog pressed Cancel.
    if (auto* dialog = dynamic_cast<wxDialog*>(m_top)) {
        if (!m_ended)
            dialog->ShowModal();
    } else {
        m_top->Show();
        wxWindowDisabler others(m_top);
        wxGUIEventLoop loop;
        m_loop = &loop;
        drain();
        if (!m_ended)
            loop.Run();
        m_loop = nullptr;
    }

    // The pointers are cleared before the window is deleted. The queue and the created flags are
    // reset, so the sheet can run again, with its pages rebuilt when shown.
    wxWindow* top = m_top;
    m_top = nullptr;
    m_book = nullptr;
    m_applyButton = nullptr;
    top->Hide();
    delete top;  // WM_DESTROY of the sheet and its pages
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    for (size_t i = 0; i < m_created.size(); ++i)
        m_created[i] = false;
    m_active = -1;
    m_running = false;
    return m_result;
}

// Only the first call counts. Before any loop runs, m_ended alone keeps DoModal from starting one.
void CPropertySheet::EndDialog(int result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_result = result;
    if (auto* dialog = dynamic_cast<wxDialog*>(m_top)) {
        if (dialog->IsModal())
            dialog->EndModal(result);
    } else if (m_loop) {
        m_loop->Exit(0);
    }
}

}  // namespace mfc
