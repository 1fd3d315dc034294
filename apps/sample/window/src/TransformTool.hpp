// TransformTool.hpp - moves, scales and rotates the active outline.
#pragma once

#include <wx/cursor.h>

#include "Tool.hpp"

class TransformTool : public Tool {
public:
    enum DragMode { kNone = 0, kTranslate = 1, kScale = 2, kRotate = 3 };

    explicit TransformTool(QVView* view);
    wxString GetName() const override { return "Transform Tool"; }
    wxString GetDescription() const override { return "Translate, Rotate, Scale shapes"; }
    wxImage GetImage() const override;
    void Activate(ImageSelections* selections) override;
    void OnMouse(wxMouseEvent& event) override;

    // The drag mode a press at image position p would start.
    DragMode Classify(const wxPoint& p, int* pointIndex) const;

private:
    void Step(const wxPoint& p);
    void ActivateAt(const wxPoint& p);

    ImageSelections* selections = nullptr;
    DragMode dragMode = kNone;
    wxPoint lastPos;
    wxPoint center;
    double angle = 0.0;
    int moves = 0;
    int pointIndex = -1;
    wxCursor cross;
    wxCursor move;
    wxCursor rotate;
};
