/*
 * Pans the view by dragging. A press records the view start and the mouse position and shows the
 * closed hand. Each drag scrolls by the mouse's movement since the press. Releasing the button
 * shows the open hand again.
 */
#include "PanTool.hpp"

#include "QVView.hpp"
#include "tool_pictures.hpp"

PanTool::PanTool(QVView* view)
    : Tool(view), openHand(ToolPictures::OpenHandCursor()), closedHand(ToolPictures::ClosedHandCursor())
{
}

wxImage PanTool::GetImage() const
{
    return ToolPictures::PanOpen();
}

void PanTool::Activate(ImageSelections*)
{
    view->SetCursor(openHand);
}

void PanTool::OnMouse(wxMouseEvent& event)
{
    if (event.LeftDown()) {
        startView = view->GetViewStart();
        startMouse = event.GetPosition();
        view->SetCursor(closedHand);
    } else if (event.Dragging()) {
        const wxPoint p = event.GetPosition();
        // The view moves against the mouse. For example, a start of (10,20), a press at (100,100)
        // and the mouse at (90,105) scroll to (20,15).
        view->Scroll(startView.x + startMouse.x - p.x, startView.y + startMouse.y - p.y);
    } else if (event.LeftUp()) {
        view->SetCursor(openHand);
    }
}
