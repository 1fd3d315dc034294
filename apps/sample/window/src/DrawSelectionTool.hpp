// DrawSelectionTool.hpp - outlines new objects as polygons and edits the
// points of existing outlines.
#pragma once

#include <vector>

#include <wx/cursor.h>

#include "Tool.hpp"

class ObjectSelection;

class DrawSelectionTool : public Tool {
public:
    explicit DrawSelectionTool(QVView* view);
    wxString GetName() const override { return "Shape Edit Tool"; }
    wxString GetDescription() const override { return "Create or edit shapes"; }
    wxImage GetImage() const override;
    void Activate(ImageSelections* selections) override;
    void OnMouse(wxMouseEvent& event) override;
    bool OnKeyDown(wxKeyEvent& event) override;
    void Draw(wxDC& dc, int x, int y) override;

    // True while a polygon is in progress, that is, from the first corner placed until it is
    // finished or cleared.
    bool IsDrawing() const { return !points.empty(); }
    const ObjectSelection* GetPickedSelection() const { return editSelection; }
    int GetPickedIndex() const { return editIndex; }

private:
    void PickOrInsert(const wxPoint& p);
    void FinishPolygon();
    bool PickedPointValid() const;
    wxPoint ImagePosition(const wxMouseEvent& event) const;

    // Corners of the polygon in progress, in image coordinates.
    std::vector<wxPoint> points;
    ImageSelections* selections = nullptr;
    // The outline and point index picked or inserted by a press; null and -1 when nothing is
    // picked. After a removal the index can be past the outline's end.
    ObjectSelection* editSelection = nullptr;
    int editIndex = -1;
    // Image position at the last drag step; moves are measured from it.
    wxPoint dragPos;
    wxPoint mousePos;
    wxCursor cross;
    wxCursor move;
};
