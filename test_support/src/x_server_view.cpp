/*
 * Answers questions about the X server and fakes input on a connection opened in the constructor,
 * which every method first checks for. Cursor reads also need the XFixes flag set there.
 * MovePointer and PressKey end with XSync, so the server has acted before they return. CursorAt
 * moves the pointer before reading the cursor. NotBlack builds on Pixels, and WindowTitled on
 * ShownWindows, which holds the server grabbed while it walks the root window's children.
 */
#include "tx_test/x_server_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace tx::test {

// XOpenDisplay(nullptr) connects to the server named by DISPLAY; on failure display stays null and
// every method returns its empty answer.
XServerView::XServerView() : display(XOpenDisplay(nullptr))
{
    // major and minor go in as the version this client asks for and come back as the server's.
    int event = 0, error = 0, major = 2, minor = 0;
    // Version 2 names the cursors of a theme.
    fixes = display != nullptr && XFixesQueryExtension(display, &event, &error) &&
            XFixesQueryVersion(display, &major, &minor) && major >= 2;
}

XServerView::~XServerView()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

XServerView::Cursor XServerView::CursorAt(wxPoint p)
{
    Cursor cursor;
    if (!fixes)
        return cursor;
    // The pointer is moved first and synced, so the image asked for next is the cursor shown at p.
    MovePointer(p);
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        cursor.width = image->width;
        cursor.height = image->height;
        cursor.xhot = image->xhot;
        cursor.yhot = image->yhot;
        // The image holds width * height ARGB values, copied before XFree releases them.
        cursor.pixels.assign(image->pixels, image->pixels + image->width * image->height);
        if (image->name != nullptr)
            cursor.name = image->name;
        XFree(image);
    }
    return cursor;
}

void XServerView::MovePointer(wxPoint p)
{
    if (display == nullptr)
        return;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, p.x, p.y);
    // XSync waits until the server has handled the warp, so a query right after sees the pointer
    // at p.
    XSync(display, False);
}

void XServerView::PressKey(unsigned long keysym, std::initializer_list<unsigned long> modifiers)
{
    if (display == nullptr)
        return;
    // Modifiers go down in the given order and come up in reverse, as nested key presses do.
    for (unsigned long modifier : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *modifier), False, CurrentTime);
    XSync(display, False);
}

std::vector<unsigned long> XServerView::Pixels(const wxRect& r)
{
    std::vector<unsigned long> pixels;
    if (display == nullptr || r.IsEmpty())
        return pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

int XServerView::NotBlack(const wxRect& r)
{
    const std::vector<unsigned long> pixels = Pixels(r);
    if (pixels.empty())
        return -1;
    // After the mask, 0 is exactly black.
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](unsigned long p) { return p != 0; }));
}

std::vector<XServerView::ShownWindow> XServerView::ShownWindows()
{
    std::vector<ShownWindow> shown;
    if (display == nullptr)
        return shown;
    const Window root = DefaultRootWindow(display);
    const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The program under test may close a window while it is looked at (a
    // BadWindow error ends this process): the server is held still meanwhile.
    XGrabServer(display);
    // XQueryTree lists children in stacking order, bottom-most first, which gives the documented
    // order.
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
        XUngrabServer(display);
        return shown;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // IsViewable needs the window and all its ancestors mapped.
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        ShownWindow window;
        window.rect = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
        window.popup = attributes.override_redirect != 0;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* text = nullptr;
        // Reads up to 1024 32-bit units of the UTF-8 title; with format 8, items is its byte
        // count. A name of another type is freed unread.
        if (XGetWindowProperty(display, children[i], utf8Name, 0, 1024, False, utf8String, &type, &format, &items,
                               &left, &text) == Success &&
            text != nullptr) {
            if (type == utf8String)
                window.title.assign(reinterpret_cast<const char*>(text), items);
            XFree(text);
        }
        char* name = nullptr;
        // Windows without a UTF-8 title fall back to WM_NAME.
        if (window.title.empty() && XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            window.title = name;
            XFree(name);
        }
        shown.push_back(window);
    }
    XUngrabServer(display);
    // XFlush sends the ungrab at once, so the server serves other clients again without waiting
    // for this connection's next request.
    XFlush(display);
    if (children != nullptr)
        XFree(children);
    return shown;
}

wxRect XServerView::WindowTitled(const std::string& title)
{
    // The first match in bottom-first order wins; an empty wxRect means no window has the title.
    for (const ShownWindow& shown : ShownWindows())
        if (!shown.popup && shown.title == title)
            return shown.rect;
    return wxRect();
}

}  // namespace tx::test
