/*
 * Turns mouse and key input into new polygon outlines and into edits of the points of existing
 * outlines in an ImageSelections. Activate hands the tool the selections and clears its state.
 * While points (the polygon in progress) is empty, a press may pick a point of an existing outline
 * or insert one on an edge; the pick is kept in editSelection and editIndex and moved by later
 * drags. Otherwise presses add corners, and the polygon becomes a new ObjectSelection when the
 * user presses on its first corner, double-clicks or presses Enter. Draw paints the polygon in
 * progress, a mark on its last or on the picked point, and a line to the mouse.
 */
#include "DrawSelectionTool.hpp"

#include <wx/dc.h>

#include "Selections.h"
#include "Prompt.h"
#include "QVView.hpp"
#include "draw_colours.hpp"
#include "selection_points.hpp"
#include "tool_pictures.hpp"
#include "view_geometry.hpp"

namespace {

// FinishPolygon drops polygons with fewer corners than this, and shows no message when it does.
constexpr int kMinimumPolygonPoints = 3;

}  // namespace

DrawSelectionTool::DrawSelectionTool(QVView* view)
    : Tool(view), cross(ToolPictures::CrossCursor()), move(ToolPictures::MoveCursor())
{
}

wxImage DrawSelectionTool::GetImage() const
{
    return ToolPictures::ShapeTool();
}

void DrawSelectionTool::Activate(ImageSelections* newSelections)
{
    selections = newSelections;
    points.clear();
    editSelection = nullptr;
    editIndex = -1;
}

wxPoint DrawSelectionTool::ImagePosition(const wxMouseEvent& event) const
{
    return view->ClientToImage(event.GetPosition());
}

// The index is checked against the outline's current point count because RemovePoint can shrink
// the outline while editIndex stays as it was.
bool DrawSelectionTool::PickedPointValid() const
{
    return editSelection != nullptr && editIndex >= 0 && editIndex < editSelection->GetTransformPointCount();
}

void DrawSelectionTool::PickOrInsert(const wxPoint& p)
{
    // Picking and inserting happen only when no polygon is in progress. The first pass looks
    // through all outlines for a point near p. Only when none is found does the second pass look
    // for an edge, so a point of any outline wins over an edge of an earlier one.
    if (points.empty()) {
        editSelection = nullptr;
        editIndex = -1;
        for (const auto& owned : selections->selections) {
            ObjectSelection* selection = owned.get();
            const std::vector<wxPoint> outline = OutlinePoints(*selection);
            for (size_t i = 0; i < outline.size(); ++i) {
                if (qvview::IsNear(ToIntPoint(outline[i]), ToIntPoint(p))) {
                    editSelection = selection;
                    editIndex = static_cast<int>(i);
                    dragPos = p;
                    view->Refresh(false);
                    return;
                }
            }
        }
        for (const auto& owned : selections->selections) {
            ObjectSelection* selection = owned.get();
            const std::vector<wxPoint> outline = OutlinePoints(*selection);
            std::vector<qvview::IntPoint> corners;
            for (const wxPoint& q : outline)
                corners.push_back(ToIntPoint(q));
            if (const auto hit = qvview::FindEdgeInsertion(corners, ToIntPoint(p))) {
                editSelection = selection;
                editIndex = hit->index;
                const wxPoint q(static_cast<int>(hit->point.x), static_cast<int>(hit->point.y));
                // The point is inserted at hit->index and then becomes the picked point, so the
                // drag that follows moves the new point.
                selection->InsertPoint(hit->index, q.x, q.y);
                dragPos = q;
                view->Refresh(false);
                return;
            }
        }
    }
    // A press near a corner of the polygon in progress adds no corner. Near the first corner it
    // closes the polygon, and near any other corner it is ignored.
    for (size_t i = 0; i < points.size(); ++i) {
        if (qvview::IsNear(ToIntPoint(points[i]), ToIntPoint(p))) {
            if (i == 0)
                FinishPolygon();
            view->Refresh(false);
            return;
        }
    }
    // A press anywhere else drops any pick and starts or extends the polygon.
    editSelection = nullptr;
    editIndex = -1;
    points.push_back(p);
    view->Refresh(false);
}

void DrawSelectionTool::FinishPolygon()
{
    editSelection = nullptr;
    editIndex = -1;
    // Without selections, or with fewer than three corners, nothing is created, but the corners
    // are cleared in every case.
    if (selections != nullptr && points.size() >= kMinimumPolygonPoints) {
        std::vector<SelectionPoint> corners;
        for (const wxPoint& q : points)
            corners.push_back({q.x, q.y});
        HShape shape = ObjectSelection::CreateShapeFromPoints(corners);
        if (shape == nullptr) {
            GetPrompt().ShowMessage("Could not create selection. Selected area is invalid.", "Message");
        } else {
            // The new outline becomes the active selection through the value Append returns.
            selections->active = selections->Append(std::make_unique<ObjectSelection>(shape));
        }
    }
    points.clear();
}

void DrawSelectionTool::OnMouse(wxMouseEvent& event)
{
    if (selections == nullptr) {
        event.Skip();
        return;
    }
    const wxPoint p = ImagePosition(event);
    if (event.LeftDown()) {
        PickOrInsert(p);
    } else if (event.LeftDClick()) {
        // While a point is picked, a double-click does nothing.
        if (editSelection == nullptr) {
            FinishPolygon();
            view->Refresh(false);
        }
    } else if (event.Dragging()) {
        if (PickedPointValid()) {
            // The point moves by the change since the last drag event, and dragPos then follows,
            // so the steps add up. For example, dragPos (10,10) and p (13,8) move the point by
            // (3,-2).
            editSelection->TransformPoint(editIndex, p.x - dragPos.x, p.y - dragPos.y);
            dragPos = p;
            view->Refresh(false);
        }
    } else if (event.Moving()) {
        // The cursor becomes the move cursor when p is near any point of any outline.
        bool nearPoint = false;
        for (const auto& selection : selections->selections) {
            for (const wxPoint& q : OutlinePoints(*selection))
                nearPoint = nearPoint || qvview::IsNear(ToIntPoint(q), ToIntPoint(p));
        }
        view->SetCursor(nearPoint ? move : cross);
        mousePos = p;
        view->Refresh(false);
    }
}

bool DrawSelectionTool::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    bool handled = false;
    // Backspace and Delete first take back the last corner of the polygon in progress. Only when
    // no polygon is in progress do they remove the picked outline point; editIndex is kept, and
    // PickedPointValid checks it again later.
    if (key == WXK_BACK || key == WXK_DELETE) {
        if (!points.empty()) {
            points.pop_back();
            handled = true;
        } else if (PickedPointValid()) {
            editSelection->RemovePoint(editIndex);
            handled = true;
        }
    } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        if (!points.empty()) {
            FinishPolygon();
            handled = true;
        }
    } else if (key == WXK_ESCAPE) {
        if (!points.empty()) {
            points.clear();
            handled = true;
        }
    }
    if (handled)
        view->Refresh(false);
    // The return value tells the caller whether the key was used; keys not used here are left to
    // it.
    return handled;
}

void DrawSelectionTool::Draw(wxDC& dc, int x, int y)
{
    const wxColour colour = ToWxColour(g_activeShapeColor);
    const wxPen pen(colour, 1, wxPENSTYLE_SOLID);
    const wxBrush brush(colour, wxBRUSHSTYLE_SOLID);
    dc.SetPen(pen);
    dc.SetBrush(brush);
    // Lines join consecutive corners. Each corner but the last gets a 5x5 square centred on it
    // (x-2 to x+2); the last corner gets the larger mark below.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        dc.DrawLine(x + points[i].x, y + points[i].y, x + points[i + 1].x, y + points[i + 1].y);
        dc.DrawRectangle(x + points[i].x - 2, y + points[i].y - 2, 5, 5);
    }
    bool haveMark = false;
    wxPoint mark;
    if (!points.empty()) {
        mark = points.back();
        haveMark = true;
    } else if (PickedPointValid()) {
        mark = OutlinePoints(*editSelection)[static_cast<size_t>(editIndex)];
        haveMark = true;
    }
    if (haveMark) {
        // With a transparent pen, the 11x11 mark is filled with the brush alone.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(x + mark.x - 5, y + mark.y - 5, 11, 11);
    }
    if (!points.empty()) {
        dc.SetPen(pen);
        // The line follows mousePos, which only plain mouse moves update, not drags.
        dc.DrawLine(x + points.back().x, y + points.back().y, x + mousePos.x, y + mousePos.y);
    }
}
