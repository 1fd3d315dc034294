// Tool.hpp - an interaction mode of the image view: it receives the view's
// mouse and key events and draws its own overlay over the picture.
#pragma once

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/object.h>
#include <wx/string.h>

class ImageSelections;
class QVView;

// Tools are the toolbar buttons' client data, hence wxObject.
class Tool : public wxObject {
public:
    explicit Tool(QVView* view) : view(view) {}
    ~Tool() override = default;

    virtual wxString GetName() const = 0;
    virtual wxString GetDescription() const = 0;
    virtual wxImage GetImage() const = 0;
    virtual void Activate(ImageSelections* selections) = 0;
    virtual void Deactivate() {}
    virtual void OnMouse(wxMouseEvent& event) = 0;
    // true when the key was used.
    virtual bool OnKeyDown(wxKeyEvent&) { return false; }
    // Overlay at the image origin (x, y) of the zoomed drawing.
    virtual void Draw(wxDC&, int /*x*/, int /*y*/) {}

protected:
    QVView* view;
};
