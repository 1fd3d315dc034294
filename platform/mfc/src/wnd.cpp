// CWnd over a wxWindow: message handlers, thread-safe posting, timers.
#include "mfc/wnd.h"

#include <cassert>
#include <condition_variable>
#include <algorithm>
#include <mutex>
#include <vector>

#include <wx/clntdata.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/event.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "mfc/message_box.h"

namespace mfc {

// A message sent from another thread: the sender waits until done.
struct SendWaiter {
    std::mutex mutex;
    std::condition_variable changed;
    // Set only under the mutex by finish, and SendMessage's wait checks it as its predicate, so a
    // spurious wakeup or a notify that comes before the wait began cannot lose the result.
    bool done = false;
    LRESULT result = 0;

    // Either the message handler calls this with WindowProc's result, or PostTarget::close calls
    // it with 0 when the window goes before the message is handled.
    void finish(LRESULT value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        result = value;
        changed.notify_all();
    }
};

// What other threads may reach of a window: cleared (under the mutex) before
// the window goes, so a post after that is refused instead of reaching freed
// memory.
struct PostTarget {
    std::mutex mutex;
    wxWindow* window = nullptr;
    // Senders on other threads still waiting for a reply, kept here so that close can release them
    // with 0 instead of leaving them blocked.
    std::vector<std::shared_ptr<SendWaiter>> waiters;
    // True while a repaint event is queued, so that PostInvalidate calls made between deliveries
    // collapse into one Refresh.
    std::atomic<bool> repaintPosted{false};
    CWnd* owner = nullptr;  // GUI thread only

    // Waiters are moved out under the lock and finished after it is released, so finish never
    // takes a waiter's mutex while the target's mutex is held. After this, PostMessage,
    // SendMessage and PostInvalidate see a null window and return without queuing.
    void close()
    {
        std::vector<std::shared_ptr<SendWaiter>> released;
        {
            std::lock_guard<std::mutex> lock(mutex);
            window = nullptr;
            released.swap(waiters);
        }
        for (auto& waiter : released)
            waiter->finish(0);
    }
};

namespace {

// Payload of EVT_MFC_MESSAGE: waiter is null for PostMessage and set for a SendMessage from
// another thread.
struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SendWaiter> waiter;
};

wxDEFINE_EVENT(EVT_MFC_MESSAGE, wxThreadEvent);
wxDEFINE_EVENT(EVT_MFC_REPAINT, wxThreadEvent);

// Maps each attached wxWindow to its CWnd for FromWindow; a function-local static, built on first
// use.
std::map<const wxWindow*, CWnd*>& boundWindows()
{
    static std::map<const wxWindow*, CWnd*> windows;
    return windows;
}

// Carries style bits as the window's client object, which is where GetWindowStyleBits looks for
// them.
class StyleData : public wxClientData {
public:
    explicit StyleData(uint32_t style) : style(style) {}
    uint32_t style;
};

class CallbackTimer : public wxTimer {
public:
    explicit CallbackTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}
    // wxTimer calls this on each tick; for SetTimer the callback dispatches WM_TIMER through
    // WindowProc.
    void Notify() override { m_onTick(); }

private:
    std::function<void()> m_onTick;
};

}  // namespace

// Gives 0 when the window is null, has no client object, or holds a client object of another type.
uint32_t GetWindowStyleBits(const wxWindow* window)
{
    const auto* data = window ? dynamic_cast<const StyleData*>(window->GetClientObject()) : nullptr;
    return data ? data->style : 0;
}

void SetWindowStyleBits(wxWindow* window, uint32_t style)
{
    // Replaces any earlier client object; the window then owns the new StyleData.
    if (window)
        window->SetClientObject(new StyleData(style));
}

// A target with no window makes PostMessage, SendMessage and PostInvalidate refuse until Attach.
CWnd::CWnd() : m_target(std::make_shared<PostTarget>()) {}

CWnd::~CWnd()
{
    // Timers go first so none fires into an object being torn down; Detach then unbinds the window
    // without destroying it.
    m_timers.clear();
    Detach();
}

CWnd* CWnd::FromWindow(const wxWindow* window)
{
    auto it = boundWindows().find(window);
    return it == boundWindows().end() ? nullptr : it->second;
}

void CWnd::Attach(wxWindow* window)
{
    assert(wxIsMainThread());
    // Detach first drops any earlier window and its target, so a CWnd is bound to at most one
    // window.
    Detach();
    if (!window)
        return;
    m_wnd = window;
    boundWindows()[window] = this;
    // The handlers reach this object through the target, whose owner is
    // cleared on Detach: a window outliving its object calls nothing.
    auto target = std::make_shared<PostTarget>();
    target->window = window;
    target->owner = this;
    // Handlers still bound to a previous window keep the old target, whose owner Detach has
    // cleared.
    m_target = target;
    window->Bind(EVT_MFC_MESSAGE, [target](wxThreadEvent& event) {
        PostedMessage posted = event.GetPayload<PostedMessage>();
        LRESULT result = 0;
        // owner is null after Detach or destruction, so a message queued before that is dropped
        // with result 0.
        if (target->owner)
            result = target->owner->WindowProc(posted.message, posted.wParam, posted.lParam);
        // The waiter is removed from the list under the target's mutex before its result is
        // delivered, so a later close does not find it.
        if (posted.waiter) {
            {
                std::lock_guard<std::mutex> lock(target->mutex);
                auto& waiters = target->waiters;
                waiters.erase(std::remove(waiters.begin(), waiters.end(), posted.waiter), waiters.end());
            }
            posted.waiter->finish(result);
        }
    });
    window->Bind(EVT_MFC_REPAINT, [target](wxThreadEvent&) {
        // Cleared before refreshing, so a PostInvalidate that arrives during the repaint queues
        // another one.
        target->repaintPosted = false;
        if (target->owner && target->owner->m_wnd)
            target->owner->m_wnd->Refresh(false);
    });
    window->Bind(wxEVT_DESTROY, [target, window](wxWindowDestroyEvent& event) {
        // Skip lets other destroy handlers and the toolkit see the event too.
        event.Skip();
        // wxEVT_DESTROY also arrives for child windows; only the bound window itself, still bound
        // to this owner, starts the cleanup.
        if (event.GetEventObject() == window && target->owner && target->owner->m_wnd == window)
            target->owner->onWindowDestroyed();
    });
}

void CWnd::onWindowDestroyed()
{
    // Closing the target first refuses further posts and releases blocked senders before OnDestroy
    // runs.
    m_target->close();
    m_timers.clear();
    OnDestroy();
    boundWindows().erase(m_wnd);
    m_itemWrappers.clear();
    m_target->owner = nullptr;
    m_wnd = nullptr;
}

wxWindow* CWnd::Detach()
{
    wxWindow* window = m_wnd;
    if (!window)
        return nullptr;
    // Unlike onWindowDestroyed, this leaves the window alive and its handlers bound, with owner
    // cleared so they do nothing, and OnDestroy is not called.
    m_target->close();
    m_target->owner = nullptr;
    boundWindows().erase(window);
    m_itemWrappers.clear();
    m_wnd = nullptr;
    return window;
}

int CWnd::GetDlgCtrlID() const { return m_wnd ? m_wnd->GetId() : 0; }
uint32_t CWnd::GetStyle() const { return GetWindowStyleBits(m_wnd); }

void CWnd::ModifyStyle(uint32_t remove, uint32_t add)
{
    // Read-modify-write: for example, style 0b0110 with remove 0b0010 and add 0b1000 becomes
    // 0b1100.
    if (m_wnd)
        SetWindowStyleBits(m_wnd, (GetStyle() & ~remove) | add);
}

void CWnd::SetWindowText(const std::string& text)
{
    const wxString value = wxString::FromUTF8(text);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(m_wnd)) {
        edit->SetValue(value);  // sends EN_CHANGE, as setting an edit's text does
    } else if (auto* label = dynamic_cast<wxStaticText*>(m_wnd)) {
        label->SetLabel(value);
        // Without SS_CENTERIMAGE the label is wrapped to its current width, so long text breaks
        // into lines.
        if (!(GetStyle() & SS_CENTERIMAGE))
            label->Wrap(label->GetSize().GetWidth());
    } else if (m_wnd) {
        m_wnd->SetLabel(value);
        m_wnd->Refresh();
    }
}

CString CWnd::GetWindowText() const
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(m_wnd))
        return CString(edit->GetValue().utf8_string());
    return m_wnd ? CString(m_wnd->GetLabel().utf8_string()) : CString();
}

void CWnd::SetFont(const wxFont& font, BOOL redraw)
{
    if (!m_wnd)
        return;
    m_wnd->SetFont(font);
    if (redraw)
        m_wnd->Refresh();
}

void CWnd::EnableWindow(BOOL enable)
{
    if (m_wnd)
        m_wnd->Enable(enable != 0);
}

void CWnd::Invalidate(BOOL erase)
{
    // GTK windows belong to the GUI thread. A call from elsewhere is a
    // programming error: reported, and turned into a posted repaint.
    if (!wxIsMainThread()) {
        wxFAIL_MSG("Invalidate runs on the GUI thread; other threads use PostInvalidate");
        PostInvalidate();
        return;
    }
    if (m_wnd)
        m_wnd->Refresh(erase != 0);
}

void CWnd::PostInvalidate()
{
    // The lock keeps close from clearing the window between the check and wxQueueEvent.
    std::lock_guard<std::mutex> lock(m_target->mutex);
    // exchange sets the flag and returns its old value, so the second of two calls made before
    // delivery sees true and queues nothing.
    if (!m_target->window || m_target->repaintPosted.exchange(true))
        return;
    wxQueueEvent(m_target->window, new wxThreadEvent(EVT_MFC_REPAINT));
}

CRect CWnd::GetClientRect() const
{
    if (!m_wnd)
        return CRect{};
    const wxSize size = m_wnd->GetClientSize();
    return CRect{0, 0, size.GetWidth(), size.GetHeight()};
}

CWnd* CWnd::GetDlgItem(int id)
{
    if (!m_wnd)
        return nullptr;
    wxWindow* window = m_wnd->FindWindow(id);
    // The parent itself is refused so that it is never wrapped as one of its own items.
    if (!window || window == m_wnd)
        return nullptr;
    // A window already attached to some CWnd is returned as it is. Otherwise this parent owns one
    // wrapper per id, reused and re-attached when the id now finds a different window.
    if (CWnd* bound = FromWindow(window))
        return bound;
    auto& wrapper = m_itemWrappers[id];
    if (!wrapper)
        wrapper = std::make_unique<CWnd>();
    if (wrapper->m_wnd != window)
        wrapper->Attach(window);
    return wrapper.get();
}

void CWnd::SetDlgItemText(int id, const std::string& text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

CString CWnd::GetDlgItemText(int id)
{
    CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText() : CString();
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_target->mutex);
    if (!m_target->window)
        return FALSE;
    auto* event = new wxThreadEvent(EVT_MFC_MESSAGE);
    event->SetPayload(PostedMessage{message, wParam, lParam, nullptr});
    // wxQueueEvent takes ownership of the event and may be called from any thread; the handler
    // runs later on the GUI thread.
    wxQueueEvent(m_target->window, event);
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // On the GUI thread the message runs at once: queuing it and waiting here would block the loop
    // that must handle it.
    if (wxIsMainThread())
        return m_wnd ? WindowProc(message, wParam, lParam) : 0;
    auto waiter = std::make_shared<SendWaiter>();
    {
        std::lock_guard<std::mutex> lock(m_target->mutex);
        if (!m_target->window)
            return 0;
        // Registered before queuing and under the same lock, so a close that comes afterwards is
        // sure to find and release this waiter.
        m_target->waiters.push_back(waiter);
        auto* event = new wxThreadEvent(EVT_MFC_MESSAGE);
        event->SetPayload(PostedMessage{message, wParam, lParam, waiter});
        wxQueueEvent(m_target->window, event);
    }
    std::unique_lock<std::mutex> lock(waiter->mutex);
    // Gives 0 when the window is destroyed or detached before the message is handled, because
    // close finishes waiters with 0.
    waiter->changed.wait(lock, [&] { return waiter->done; });
    return waiter->result;
}

void CWnd::OnMessage(UINT message, MessageHandler handler) { m_handlers[message] = std::move(handler); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND goes to OnCommand first; only a FALSE answer falls through to the handler table,
    // and an unhandled message gives 0.
    if (message == WM_COMMAND && OnCommand(wParam, lParam))
        return 0;
    auto it = m_handlers.find(message);
    return it == m_handlers.end() ? 0 : it->second(wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

UINT CWnd::SetTimer(UINT id, UINT periodMs)
{
    assert(wxIsMainThread());
    // The callback captures this. The timer lives in m_timers, which the destructor and
    // onWindowDestroyed clear.
    auto timer = std::make_unique<CallbackTimer>([this, id] { WindowProc(WM_TIMER, id, 0); });
    // A failed Start returns 0 and leaves any existing timer with this id in place.
    if (!timer->Start(static_cast<int>(periodMs)))
        return 0;
    // A second SetTimer with the same id replaces the first timer, and destroying it stops it.
    m_timers[id] = std::move(timer);
    return id;
}

// TRUE only when a timer with this id existed; destroying it stops it.
BOOL CWnd::KillTimer(UINT id) { return m_timers.erase(id) ? TRUE : FALSE; }

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    return ShowMessageBox(this, text, caption, type);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent || !parent->m_wnd)
        return FALSE;
    wxWindow* window = parent->m_wnd->FindWindow(static_cast<int>(id));
    if (!window)
        return FALSE;
    // Erased before Attach: the wrapper's destructor detaches it and erases the window's entry in
    // boundWindows, which would otherwise remove this object's entry later.
    parent->m_itemWrappers.erase(static_cast<int>(id));
    Attach(window);
    // Called after Attach, so an override already sees the window.
    PreSubclassWindow();
    return TRUE;
}

}  // namespace mfc
