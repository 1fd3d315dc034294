// Message boxes over wxMessageDialog.
#include "mfc/message_box.h"

#include <condition_variable>
#include <mutex>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "mfc/strings.h"
#include "mfc/wnd.h"

namespace mfc {
namespace {

// When a hook is set, it takes the place of the dialog entirely. The mutex guards it because
// message boxes can be asked for from any thread.
std::mutex g_hookMutex;
MessageBoxHook g_hook;

// The low four bits choose the buttons: anything but MB_YESNO gets a single OK. Bits 4 to 7 choose
// the icon, and MB_DEFBUTTON2 makes No the default.
long styleFor(UINT type)
{
    long style = wxCENTRE;
    style |= (type & 0xF) == MB_YESNO ? wxYES_NO : wxOK;
    if (type & MB_DEFBUTTON2)
        style |= wxNO_DEFAULT;
    switch (type & 0xF0) {
    case MB_ICONHAND: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONEXCLAMATION: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
    }
    return style;
}

int showOnGuiThread(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The hook runs with the lock held, so the hook cannot itself change the hook.
        if (g_hook)
            return g_hook(text.c_str(), caption.c_str(), type);
    }
    wxWindow* parent = owner ? owner->GetWxWindow() : nullptr;
    wxMessageDialog dialog(parent, wxString::FromUTF8(text), wxString::FromUTF8(caption), styleFor(type));
    switch (dialog.ShowModal()) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    // Every result other than Yes, No and Cancel is reported as OK.
    default: return IDOK;
    }
}

}  // namespace

// A null caption shows the application title from the string table. On another thread, the box is
// shown on the GUI thread without an owner, and this thread blocks until it has been answered.
int ShowMessageBox(CWnd* owner, const char* text, const char* caption, UINT type)
{
    const std::string shownText = text ? text : "";
    const std::string shownCaption = caption ? std::string(caption) : std::string(LoadStringText(AFX_IDS_APP_TITLE));
    if (wxIsMainThread())
        return showOnGuiThread(owner, shownText, shownCaption, type);

    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        int button = IDOK;
    };
    // Shared ownership keeps the answer alive for the queued call, which holds its own copy of the
    // pointer and of the two texts.
    auto answer = std::make_shared<Answer>();
    wxTheApp->CallAfter([=] {
        const int button = showOnGuiThread(nullptr, shownText, shownCaption, type);
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->button = button;
        answer->done = true;
        answer->ready.notify_all();
    });
    std::unique_lock<std::mutex> lock(answer->mutex);
    // The predicate makes a wakeup count only once the GUI thread has stored the button.
    answer->ready.wait(lock, [&] { return answer->done; });
    return answer->button;
}

int AfxMessageBox(const char* text, UINT type) { return ShowMessageBox(nullptr, text, nullptr, type); }

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

}  // namespace mfc
