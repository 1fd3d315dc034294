// Input as the user gives it: the pointer moved onto a window's screen
// rectangle and clicked, keys typed; all through the window system
// (wxUIActionSimulator over XTest), so the toolkit's own handling runs.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace input {

// Lets the window system deliver what was sent and the toolkit handle it.
inline void Settle(int ms = 120)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void ClickAt(const wxPoint& screen)
{
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    Settle(60);
    sim.MouseClick();
    Settle();
}

// A click in the middle of the window (a button, a list item's row).
inline bool ClickOn(wxWindow* window)
{
    if (!window || !window->IsShownOnScreen())
        return false;
    const wxRect rect = window->GetScreenRect();
    ClickAt(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
    return true;
}

// Where the tab of a notebook page is on the screen: the middle of the
// points the notebook says lie on that tab.
inline bool TabCentre(wxNotebook* book, int page, wxPoint* screen)
{
    const wxSize size = book->GetSize();
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < size.y / 2; y += 2)
        for (int x = 0; x < size.x; x += 2)
            if (book->HitTest(wxPoint(x, y)) == page)
                sumX += x, sumY += y, ++count;
    if (count == 0)
        return false;
    *screen = book->ClientToScreen(wxPoint(int(sumX / count), int(sumY / count)));
    return true;
}

inline bool ClickTab(wxNotebook* book, int page)
{
    wxPoint screen;
    if (!book || !TabCentre(book, page, &screen))
        return false;
    ClickAt(screen);
    return true;
}

// Keys go to the window that has the keyboard focus.
inline void Key(int keycode, int modifiers = wxMOD_NONE)
{
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
    Settle();
}

inline void Type(const std::string& text)
{
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
    Settle();
}

}  // namespace input
