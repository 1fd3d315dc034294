// The X server's own answers, asked on a connection of the test's own, so
// that they may be asked while the program's thread is busy and cannot
// answer, or while the program runs in a process of its own: the cursor the
// pointer shows, the screen's pixels, the windows on screen; and a hand's
// input through XTest. One object per thread.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

struct _XDisplay;

namespace tx::test {

class XServerView {
public:
    struct Cursor {
        int width = 0, height = 0, xhot = 0, yhot = 0;
        std::vector<unsigned long> pixels;  // ARGB
        std::string name;                   // the cursor theme's name, when it has one
        // The same picture: what a user sees.
        bool operator==(const Cursor& o) const
        {
            return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot && pixels == o.pixels;
        }
        friend void PrintTo(const Cursor& c, std::ostream* out)
        {
            *out << "cursor \"" << c.name << "\" " << c.width << "x" << c.height;
        }
    };
    // A top-level window on screen.
    struct ShownWindow {
        std::string title;   // UTF-8
        wxRect rect;         // on the screen
        bool popup = false;  // a menu, a drop-down list, a tooltip (no window of its own to a window manager)
    };

    XServerView();
    ~XServerView();
    XServerView(const XServerView&) = delete;
    XServerView& operator=(const XServerView&) = delete;
    // The server answers about cursors (XFixes).
    bool Ok() const { return fixes; }

    // The cursor the pointer shows once put at p (screen coordinates).
    Cursor CursorAt(wxPoint p);
    // Puts the pointer at p (screen coordinates), as a hand moves it.
    void MovePointer(wxPoint p);
    // Presses and releases the key with this X key symbol through XTest,
    // modifier keys (XK_Alt_L, XK_Control_L, ...) held down around it, and
    // leaves the rest to whatever loop the program runs: a hand pressing a
    // key pumps no toolkit events.
    void PressKey(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});
    // The pixels of a rectangle of the screen, row by row, as 0xRRGGBB;
    // empty when they cannot be read.
    std::vector<unsigned long> Pixels(const wxRect& r);
    // How many pixels of a rectangle of the screen are not black; -1 when it
    // cannot be read.
    int NotBlack(const wxRect& r);
    // The top-level windows on screen now, bottom first. Under a bare X
    // server (no window manager) they are the root window's mapped children.
    std::vector<ShownWindow> ShownWindows();
    // Where the window (not a popup) with this title shows; empty while none does.
    wxRect WindowTitled(const std::string& title);

private:
    _XDisplay* display;
    bool fixes = false;
};

}  // namespace tx::test
