// The X server's own answers, asked on a connection of the test's own, so
// that they may be asked while the program's thread is busy and cannot
// answer: the cursor the pointer shows, the screen's pixels. One object per
// thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

struct _XDisplay;

namespace guitest {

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

    XServerView();
    ~XServerView();
    XServerView(const XServerView&) = delete;
    XServerView& operator=(const XServerView&) = delete;
    // The server answers about cursors (XFixes).
    bool Ok() const { return fixes; }

    // The cursor the pointer shows once put at p (screen coordinates).
    Cursor CursorAt(wxPoint p);
    // Presses and releases the key with this X key symbol through XTest, and
    // leaves the rest to whatever loop the program runs: a hand pressing a
    // key pumps no toolkit events.
    void PressKey(unsigned long keysym);
    // How many pixels of a rectangle of the screen are not black; -1 when it
    // cannot be read.
    int NotBlack(const wxRect& r);

private:
    _XDisplay* display;
    bool fixes = false;
};

}  // namespace guitest
