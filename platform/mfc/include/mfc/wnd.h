// mfc/wnd.h - CWnd, a window object over a wxWindow.
//
// Handlers keep their Windows names and are bound per message (OnMessage)
// instead of through message maps. PostMessage may be called from any thread
// (it queues a wx event); SendMessage from the GUI thread calls the handler
// directly, from another thread it queues the message and waits until the GUI
// thread has handled it or the window is gone. Everything else runs on the GUI
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <wx/window.h>

#include "mfc/strings.h"
#include "mfc/types.h"

class wxTimer;

namespace mfc {

class CMenu;
struct PostTarget;

constexpr int LOWORD(WPARAM w) { return static_cast<int>(w & 0xFFFF); }
constexpr int HIWORD(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(int low, int high) { return (static_cast<WPARAM>(high & 0xFFFF) << 16) | (low & 0xFFFF); }

// The template style bits of a window made from a template (0 otherwise).
uint32_t GetWindowStyleBits(const wxWindow* window);
void SetWindowStyleBits(wxWindow* window, uint32_t style);

class CWnd {
public:
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;

    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Binds this object to a window (GUI thread).
    void Attach(wxWindow* window);
    wxWindow* Detach();
    wxWindow* GetWxWindow() const { return m_wnd; }
    bool IsWindow() const { return m_wnd != nullptr; }
    // The object bound to a window, or null.
    static CWnd* FromWindow(const wxWindow* window);

    int GetDlgCtrlID() const;
    uint32_t GetStyle() const;
    void ModifyStyle(uint32_t remove, uint32_t add);
    void SetWindowText(const std::string& text);
    CString GetWindowText() const;
    void SetFont(const wxFont& font, BOOL redraw = TRUE);
    void EnableWindow(BOOL enable = TRUE);
    // Repaints the whole window; GUI thread only (checked: a call from another
    // thread is reported and posted instead).
    void Invalidate(BOOL erase = TRUE);
    // Asks for a repaint from any thread; requests made before the repaint
    // ran are merged into one.
    void PostInvalidate();
    CRect GetClientRect() const;

    // Controls by id among this window's descendants; the returned object
    // belongs to this window (or is the control's own object).
    CWnd* GetDlgItem(int id);
    void SetDlgItemText(int id, const std::string& text);
    CString GetDlgItemText(int id);

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void OnMessage(UINT message, MessageHandler handler);

    // Timers deliver WM_TIMER with the timer id on the GUI thread.
    UINT SetTimer(UINT id, UINT periodMs);
    BOOL KillTimer(UINT id);

    // Message box owned by this window; caption null: the application title.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // Binds this object to the control id of parent (data exchange). The base
    // takes the control as it is; static controls that paint themselves
    // replace it (CStatic).
    virtual BOOL SubclassDlgItem(UINT id, CWnd* parent);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_DESTROY: the window is about to go; messages sent to it from other
    // threads have been released.
    virtual void OnDestroy() {}
    virtual void PreSubclassWindow() {}

    wxWindow* m_wnd = nullptr;

private:
    void onWindowDestroyed();

    std::shared_ptr<PostTarget> m_target;
    std::map<UINT, MessageHandler> m_handlers;
    std::map<int, std::unique_ptr<CWnd>> m_itemWrappers;
    std::map<UINT, std::unique_ptr<wxTimer>> m_timers;
};

}  // namespace mfc
