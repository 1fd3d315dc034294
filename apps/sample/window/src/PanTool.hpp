// PanTool.hpp - drags the view's visible area with the mouse.
#pragma once

#include <wx/cursor.h>

#include "Tool.hpp"

class PanTool : public Tool {
public:
    explicit PanTool(QVView* view);
    wxString GetName() const override { return "Pan Tool"; }
    wxString GetDescription() const override { return "Allows panning the view"; }
    wxImage GetImage() const override;
    void Activate(ImageSelections* selections) override;
    void OnMouse(wxMouseEvent& event) override;

private:
    wxPoint startView;   // view start at the press, in window pixels (one per scroll unit)
    wxPoint startMouse;  // window position of the press
    wxCursor openHand;
    wxCursor closedHand;
};
