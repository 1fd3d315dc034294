/*
 * Moves, scales and rotates the active outline of the selections that Activate hands over. A left
 * press goes through Classify: near an outline point it scales, inside the outline it translates,
 * and elsewhere it rotates about the centre. Drags then go through Step, which applies the change
 * since the last position and repaints the view. A press that ends with fewer than two steps makes
 * the outline under the point whose centre is nearest the active one instead. Plain mouse moves
 * only pick the cursor.
 */
#include "TransformTool.hpp"

#include <cmath>
#include <limits>

#include "Selections.h"
#include "QVView.hpp"
#include "selection_points.hpp"
#include "tool_pictures.hpp"
#include "view_geometry.hpp"

TransformTool::TransformTool(QVView* view)
    : Tool(view),
      cross(ToolPictures::CrossCursor()),
      move(ToolPictures::MoveCursor()),
      rotate(ToolPictures::RotateCursor())
{
}

wxImage TransformTool::GetImage() const
{
    return ToolPictures::TransformTool();
}

void TransformTool::Activate(ImageSelections* newSelections)
{
    selections = newSelections;
    // A new set of selections never inherits a drag begun over the old one.
    dragMode = kNone;
}

TransformTool::DragMode TransformTool::Classify(const wxPoint& p, int* index) const
{
    *index = -1;
    if (selections == nullptr || selections->active == nullptr)
        return kNone;
    ObjectSelection& active = *selections->active;
    // Points are tested in outline order, so where two lie within reach of p, the first one
    // decides and its index is reported.
    const std::vector<wxPoint> outline = OutlinePoints(active);
    for (size_t i = 0; i < outline.size(); ++i) {
        if (qvview::IsNear(ToIntPoint(outline[i]), ToIntPoint(p))) {
            *index = static_cast<int>(i);
            return kScale;
        }
    }
    // A press that is neither near a point nor inside the outline still rotates, so any press
    // starts a drag while an outline is active.
    return active.HitTest(p.x, p.y) ? kTranslate : kRotate;
}

void TransformTool::Step(const wxPoint& p)
{
    ObjectSelection* active = selections->active;
    if (active != nullptr) {
        switch (dragMode) {
        case kTranslate:
            // Moves by the change since the last event, not since the press; lastPos is updated
            // below even when nothing moved.
            active->Translate(p.x - lastPos.x, p.y - lastPos.y);
            ++moves;
            break;
        case kScale:
            // A step from the centre itself has no ratio: it is left out and
            // the outline stays as it is.
            if (const auto factor = qvview::ScaleStepFactor(ToIntPoint(p), ToIntPoint(lastPos), ToIntPoint(center))) {
                // Scaling happens about the outline's centre: shift it to the origin, scale, then
                // shift it back.
                active->Translate(-center.x, -center.y);
                active->Scale(*factor);
                active->Translate(center.x, center.y);
            }
            ++moves;
            break;
        case kRotate: {
            // Rotates by the change in angle about the centre. For example, a pointer going from
            // straight right of the centre (0) to straight below it (pi/2 in image coordinates)
            // turns the outline by pi/2.
            const double a = std::atan2(p.y - center.y, p.x - center.x);
            active->Rotate(a - angle);
            angle = a;
            ++moves;
            break;
        }
        case kNone:
            break;
        }
    }
    lastPos = p;
    view->Refresh(false);
}

void TransformTool::ActivateAt(const wxPoint& p)
{
    ObjectSelection* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& owned : selections->selections) {
        ObjectSelection* selection = owned.get();
        if (!selection->HitTest(p.x, p.y))
            continue;
        const wxPoint c = ToWxPoint(selection->GetCenter());
        // Squared distance is enough to compare, so no square root is taken; on a tie the earlier
        // outline is kept.
        const double d = double(c.x - p.x) * (c.x - p.x) + double(c.y - p.y) * (c.y - p.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = selection;
        }
    }
    if (best != nullptr) {
        selections->active = best;
        view->Refresh(false);
    }
}

void TransformTool::OnMouse(wxMouseEvent& event)
{
    if (selections == nullptr) {
        event.Skip();
        return;
    }
    const wxPoint p = view->ClientToImage(event.GetPosition());
    if (event.LeftDown()) {
        dragMode = Classify(p, &pointIndex);
        // Without an active outline nothing starts, and the press is not skipped to others either.
        if (dragMode == kNone)
            return;
        lastPos = p;
        // Classify only returns a mode other than kNone when selections->active is set, so this
        // dereference has an outline.
        center = ToWxPoint(selections->active->GetCenter());
        if (dragMode == kRotate)
            angle = std::atan2(lastPos.y - center.y, lastPos.x - center.x);
        moves = 0;
    } else if (event.Dragging()) {
        Step(p);
    } else if (event.Moving()) {
        int index = -1;
        const DragMode mode = Classify(p, &index);
        view->SetCursor(mode == kScale ? move : mode == kRotate ? rotate : cross);
    } else if (event.LeftUp()) {
        // Fewer than two steps counts as a click, not a drag, and picks the outline under the
        // pointer.
        if (dragMode != kNone && moves < 2)
            ActivateAt(p);
    }
}
