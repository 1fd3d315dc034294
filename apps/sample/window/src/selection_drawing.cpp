/*
 * Draws one outlined object onto a device context in three steps. First comes the closed outline
 * through its transform points, then a filled square on each point, then the label centred on the
 * selection's centre with a black shadow. Colours come from the active or inactive shape colour,
 * and every position is offset by (x, y).
 */
#include "selection_drawing.hpp"

#include <vector>

#include <wx/font.h>

#include "Selections.h"
#include "draw_colours.hpp"
#include "selection_points.hpp"

namespace {

constexpr int kOutlineWidth = 2;
constexpr int kPointMarkSize = 7;
constexpr int kLabelPointSize = 8;

}  // namespace

void DrawObjectSelection(wxDC& dc, const ObjectSelection& selection, int x, int y, bool active)
{
    const wxColour colour = ToWxColour(active ? g_activeShapeColor : g_inactiveShapeColor);
    const std::vector<wxPoint> points = OutlinePoints(selection);
    const size_t n = points.size();

    dc.SetPen(wxPen(colour, kOutlineWidth, selection.modified ? wxPENSTYLE_SOLID : wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (size_t i = 0; i < n; ++i) {
        const wxPoint& a = points[i];
        // The modulo joins the last point back to the first and so closes the outline; with a
        // single point it draws a zero-length line, and with none the loop does not run.
        const wxPoint& b = points[(i + 1) % n];
        dc.DrawLine(x + a.x, y + a.y, x + b.x, y + b.y);
    }

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    for (const wxPoint& p : points)
        dc.DrawRectangle(x + p.x - kPointMarkSize / 2, y + p.y - kPointMarkSize / 2, kPointMarkSize, kPointMarkSize);

    if (selection.label.empty())
        return;
    dc.SetFont(wxFont(kLabelPointSize, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    const wxSize extent = dc.GetTextExtent(selection.label);
    const wxPoint centre = ToWxPoint(selection.GetCenter());
    const int tx = x + centre.x - extent.x / 2, ty = y + centre.y - extent.y / 2;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    // The black copy shifted by (1, 1) goes down first, so the coloured text drawn over it keeps a
    // dark edge on light parts of the image.
    dc.DrawText(selection.label, tx + 1, ty + 1);
    dc.SetTextForeground(ToWxColour(g_activeShapeColor));
    dc.DrawText(selection.label, tx, ty);
}
