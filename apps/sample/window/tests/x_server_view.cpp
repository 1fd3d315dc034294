/*
 * Opens the default X display to drive and read the screen under test: the cursor shown at a
 * point, through XFixes, a key pressed and released, through XTest, and how many pixels of a
 * root-window rectangle are not black. When the display is missing, or XFixes is below version 2,
 * calls give an empty cursor, do nothing or return -1.
 */
#include "x_server_view.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace guitest {

XServerView::XServerView() : display(XOpenDisplay(nullptr))
{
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
    // Syncing after the warp makes the server move the pointer before the cursor image is asked
    // for.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, p.x, p.y);
    XSync(display, False);
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        cursor.width = image->width;
        cursor.height = image->height;
        cursor.xhot = image->xhot;
        cursor.yhot = image->yhot;
        // The pixels are copied out before XFree releases the image.
        cursor.pixels.assign(image->pixels, image->pixels + image->width * image->height);
        if (image->name != nullptr)
            cursor.name = image->name;
        XFree(image);
    }
    return cursor;
}

void XServerView::PressKey(unsigned long keysym)
{
    if (display == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

int XServerView::NotBlack(const wxRect& r)
{
    if (display == nullptr)
        return -1;
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int count = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            count += (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return count;
}

}  // namespace guitest
